/*
 * Builds the video player, the loading card of a clip request and the screenshot viewer in code,
 * and returns them with two callbacks that open them. Each of the three gets its own canvas layer,
 * which stays active while the panel inside it is switched on and off. Controls are made first,
 * then handed to their manager through SetView, then bound to it, and the panels are hidden last.
 * Button handlers hold references that are checked on each press, so a press does nothing once its
 * manager is gone.
 */
#include "activities/media_screens.hpp"

#include <string>

#include "activities/screenshot_viewer.hpp"
#include "activities/video_info_manager.hpp"
#include "activities/video_loading.hpp"
#include "activities/video_manager.hpp"
#include "activities/video_player_component.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/back_button_behavior.hpp"

namespace ab {

using engine::GameObject;
using ui::Color;
using ui::RectOf;
namespace palette = ui::palette;

namespace {

// Controls over the video: dark glass so white icons and texts read on any picture.
constexpr Color kGlass{0.0f, 0.0f, 0.0f, 0.45f};
constexpr Color kGlassButton{1.0f, 1.0f, 1.0f, 0.16f};

// Fades the controls in each time they are shown.
class FadeIn : public engine::Component {
  public:
    static constexpr double kSeconds = 0.25;

  protected:
    void OnEnable() override {
        auto* group = GetComponent<ui::CanvasGroup>();
        if (!group) return;
        // Reset on every enable: the last fade left alpha at 1, and with that value the loop in
        // Fade would end before its first step.
        group->SetAlpha(0);
        StartTask(Fade(group));
    }

  private:
    engine::Task Fade(ui::CanvasGroup* group) {
        const double start = engine().time().time();
        while (group->alpha() < 1) {
            co_await engine::NextFrame();
            // With frames 0.05 s apart, k is 0.2, 0.4, 0.6 and 0.8, and alpha goes 0.2, 0.52,
            // 0.81, 0.96. The frame at 0.25 s sets exactly 1, which ends the loop.
            double k = (engine().time().time() - start) / kSeconds;
            // Eases out: each frame closes the given share of what is left.
            group->SetAlpha(k >= 1 ? 1.0f
                                   : group->alpha() + (1 - group->alpha()) * static_cast<float>(k));
        }
    }
};

std::vector<ui::Picture> LoadingFrames() {
    return {ui::Picture::Asset("media/loading_0"), ui::Picture::Asset("media/loading_1"),
            ui::Picture::Asset("media/loading_2")};
}

// Three dots that light up in turn; shown again and again, so never destroyed when hidden.
VideoLoading* MakeLoadingDots(GameObject* parent, const std::string& name, Color tint,
                              ui::Vec2 position) {
    auto* img = ui::MakeImage(parent, name, {}, {240, 60});
    img->SetColor(tint);
    RectOf(&img->gameObject())->SetAnchoredPosition(position);
    // Wired while inactive, so it never starts without its frames.
    img->gameObject().SetActive(false);
    auto* anim = img->gameObject().AddComponent<VideoLoading>();
    anim->loadingImage = img;
    anim->animSprites = LoadingFrames();
    anim->destroyWhenHidden = false;
    // The dots are returned active. A caller that wants them hidden on their own switches them off
    // itself, as is done for the buffering dots and the viewer's; dots inside a card just follow
    // the card.
    img->gameObject().SetActive(true);
    return anim;
}

// A round glass button with a white icon.
ui::Button* MakeIconButton(GameObject* parent, const std::string& name, const char* icon,
                           float size, ui::Image** iconOut = nullptr) {
    // The corner radius of half the size turns the square into a circle: a size of 140 gives a
    // radius of 70 and an icon of 70 by 70. The button's own label is hidden, since the icon takes
    // its place. iconOut hands back the icon image for callers that need to change its picture
    // later.
    auto* b = ui::MakeButton(parent, name, "", ui::ButtonStyle::Flat, {size, size});
    auto* bg = b->GetComponent<ui::Image>();
    bg->SetColor(kGlassButton);
    bg->cornerRadius = size / 2;
    if (auto* label = b->gameObject().FindChild("Text")) label->SetActive(false);
    auto* img = ui::MakeImage(&b->gameObject(), "Icon", ui::Picture::Asset(icon),
                              {size * 0.5f, size * 0.5f});
    if (iconOut) *iconOut = img;
    return b;
}

GameObject* MakeCanvasLayer(engine::Engine& e, const std::string& name, int sortOrder) {
    GameObject* root = ui::MakeCanvas(e, name, Color::Clear());
    // The order decides what covers what: the request card at 55 lies under the player at 60, and
    // the screenshot viewer at 70 lies over both.
    root->GetComponent<ui::Canvas>()->sortOrder = sortOrder;
    // The background image of a canvas would take every tap; these layers show panels only.
    if (auto* bg = root->GetComponent<ui::Image>()) bg->raycastTarget = false;
    return root;
}

GameObject* BuildRequestLoading(engine::Engine& e) {
    GameObject* layer = MakeCanvasLayer(e, "VideoRequestCanvas", kVideoRequestSortOrder);
    auto* dim = ui::MakePanel(layer, "VideoRequestLoading", Color{0.96f, 0.97f, 0.99f, 0.82f});
    dim->raycastTarget = true;  // no taps reach the screen while the clip is asked for
    auto* card = ui::MakePanel(&dim->gameObject(), "Card", palette::kCard, 40, 36);
    RectOf(&card->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {620, 420});
    MakeLoadingDots(&card->gameObject(), "Dots", palette::kBrand, {0, 60});
    auto* text = ui::MakeText(&card->gameObject(), "Text", "Video açılıyor…", 42, palette::kText,
                              ui::TextAnchor::MiddleCenter);
    RectOf(&text->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -60}, {560, 90});
    dim->gameObject().SetActive(false);
    // The dimmed panel is returned, not the layer. The card, dots and text are its children, so
    // switching this one object shows or hides the whole request screen.
    return &dim->gameObject();
}

// The back key does what `close` does: a button without a picture, so it takes no taps.
void CloseOnBackKey(GameObject* parent, const std::function<void()>& close) {
    // As a child of the panel it goes inactive together with it, so it belongs to the panel's open
    // time only.
    GameObject* go = ui::MakeObject(parent, "BackKey");
    go->AddComponent<ui::Button>()->onClick.Bind(close);
    go->AddComponent<BackButtonBehavior>();
}

struct VideoParts {
    VideoInfoManager* info = nullptr;
    VideoManager* manager = nullptr;
    GameObject* panel = nullptr;
};

// Needs a shell with a root, which gives the engine and later carries the VideoInfoManager. The
// order inside matters: the manager's view takes pointers to the finished controls, so it is
// filled after the last of them is made.
VideoParts BuildVideoScreens(const MainMenuShell& shell) {
    engine::Engine& e = shell.root->engine();
    GameObject* requestLoading = BuildRequestLoading(e);

    GameObject* layer = MakeCanvasLayer(e, "VideoCanvas", kVideoPanelSortOrder);
    auto* panelBg = ui::MakePanel(layer, "VideoPanel", Color::Black());
    panelBg->raycastTarget = true;  // the screen below takes no taps while a video is open
    GameObject* panel = &panelBg->gameObject();
    GameObject* video = ui::MakeObject(panel, "Video");
    auto* player = video->AddComponent<VideoPlayerComponent>();

    auto* controlsGo = ui::MakeObject(panel, "Controls");
    // The group must be there before FadeIn, whose OnEnable looks for it on the same object and
    // skips the fade when it finds none.
    controlsGo->AddComponent<ui::CanvasGroup>();
    controlsGo->AddComponent<FadeIn>();
    auto* top = ui::MakePanel(controlsGo, "TopBar", kGlass);
    // The bar is only a backdrop and takes no taps itself; the Close button is its sibling, added
    // after it.
    top->raycastTarget = false;
    RectOf(&top->gameObject())->Place({0.5f, 1}, {0.5f, 1}, {0, 0}, {1920, 180});
    auto* close = MakeIconButton(controlsGo, "Close", "media/close", 130);
    RectOf(&close->gameObject())->Place({1, 1}, {1, 1}, {-40, -25}, {130, 130});

    auto* bottom = ui::MakePanel(controlsGo, "BottomBar", kGlass);
    bottom->raycastTarget = false;
    RectOf(&bottom->gameObject())->Place({0.5f, 0}, {0.5f, 0}, {0, 0}, {1920, 200});
    GameObject* bar = &bottom->gameObject();
    ui::Image* playIcon = nullptr;
    auto* playPause = MakeIconButton(bar, "PlayPause", "media/pause", 140, &playIcon);
    RectOf(&playPause->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {40, 0}, {140, 140});
    auto* current =
        ui::MakeText(bar, "CurrentTime", "00:00", 44, Color::White(), ui::TextAnchor::MiddleCenter);
    RectOf(&current->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {200, 0}, {190, 80});
    auto* slider = ui::MakeSlider(bar, "Slider", 0, 1, 0, {1150, 80});
    // Positions along the 1920 wide bar: the play button covers 40 to 180, the current time 200 to
    // 390, the slider 410 to 1560, and the duration, placed from the right edge, 1600 to 1790.
    // Widening one means moving its neighbours.
    RectOf(&slider->gameObject())->Place({0, 0.5f}, {0, 0.5f}, {410, 0}, {1150, 80});
    auto* total = ui::MakeText(bar, "Duration", "00:00", 44, Color{1, 1, 1, 0.8f},
                               ui::TextAnchor::MiddleCenter);
    RectOf(&total->gameObject())->Place({1, 0.5f}, {1, 0.5f}, {-130, 0}, {190, 80});

    auto* buffering = MakeLoadingDots(panel, "Buffering", Color::White(), {0, 0});
    buffering->gameObject().SetActive(false);

    auto* loadCard = ui::MakePanel(panel, "Loading", Color{0.12f, 0.13f, 0.16f, 0.92f}, 40);
    RectOf(&loadCard->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {680, 440});
    GameObject* load = &loadCard->gameObject();
    MakeLoadingDots(load, "Dots", Color::White(), {0, 120});
    auto* loadText = ui::MakeText(load, "Text", "Video hazırlanıyor…", 42, Color::White(),
                                  ui::TextAnchor::MiddleCenter);
    RectOf(&loadText->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 20}, {600, 80});
    auto* cancel =
        ui::MakeButton(load, "CancelLoading", "İptal", ui::ButtonStyle::Secondary, {360, 120});
    cancel->GetComponent<ui::Image>()->SetColor(Color{1, 1, 1, 0.12f});
    cancel->GetComponent<ui::Image>()->borderColor = Color::White();
    // The Secondary style is recoloured for the dark card, label included. The label is a child
    // object named "Text", so both the child and its component are checked before use.
    if (auto* t = cancel->gameObject().FindChild("Text"))
        if (auto* label = t->GetComponent<ui::Text>()) label->SetColor(Color::White());
    RectOf(&cancel->gameObject())->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -120}, {360, 120});

    auto* vm = panel->AddComponent<VideoManager>();
    VideoManager::View v;
    v.videoPlayer = player;
    v.buffering = &buffering->gameObject();
    v.loading = load;
    v.currentTime = current;
    v.durationText = total;
    v.durationSlider = slider;
    v.playSprite = ui::Picture::Asset("media/play");
    v.pauseSprite = ui::Picture::Asset("media/pause");
    // The same image gets the play or the pause picture, so the manager receives the image and
    // both pictures. The button was built showing pause.
    v.playPauseImage = playIcon;
    v.playPauseButton = playPause;
    v.videoControls = controlsGo;
    v.cancelLoading = &cancel->gameObject();
    vm->SetView(std::move(v));
    playPause->onClick.Bind([vm = engine::RefTo(vm)] {
        if (auto* m = vm.get()) m->TaskOnClick();
    });
    // One handler serves Close, Cancel and the back key, so leaving during loading and leaving
    // during playback take the same path through the manager.
    auto halt = [vm = engine::RefTo(vm)] {
        if (auto* m = vm.get()) m->HaltVideoAdjustmentProcess();
    };
    close->onClick.Bind(halt);
    cancel->onClick.Bind(halt);
    // The back key gets its own object directly under the panel, because Close sits inside the
    // controls, which start hidden and would take the key handling with them.
    CloseOnBackKey(panel, halt);
    // Cancel is hidden apart from the card around it and is a separate entry in the view, so the
    // card can be shown without it.
    cancel->gameObject().SetActive(false);
    load->SetActive(false);
    controlsGo->SetActive(false);
    panel->SetActive(false);

    // Placed on the shell's root and not on the panel, so it stays active to take requests while
    // the player is hidden.
    auto* info = shell.root->AddComponent<VideoInfoManager>();
    info->SetView({.videoPanel = panel, .loading = requestLoading});
    return {info, vm, panel};
}

ScreenshotViewer* BuildScreenshotViewer(engine::Engine& e) {
    GameObject* layer = MakeCanvasLayer(e, ScreenshotViewer::kObjectName, kScreenshotSortOrder);
    auto* bg = ui::MakePanel(layer, "ViewerPanel", Color{0.05f, 0.06f, 0.08f, 1});
    bg->raycastTarget = true;
    GameObject* panel = &bg->gameObject();
    auto* title = ui::MakeText(panel, "Title", "Ekran görüntüsü", 46, Color::White(),
                               ui::TextAnchor::MiddleLeft);
    RectOf(&title->gameObject())->Place({0, 1}, {0, 1}, {60, -60}, {700, 110});
    auto* shot = ui::MakeImage(panel, "Screenshot", {}, {0, 0});
    // Replaces the zero size given above: the picture area follows the panel's edges with fixed
    // margins.
    RectOf(&shot->gameObject())->Stretch(40, 120, 40, 200);
    shot->cornerRadius = 24;
    auto* dots = MakeLoadingDots(panel, "Loading", Color::White(), {0, 0});
    auto* close = MakeIconButton(panel, "Close", "media/close", 130);
    RectOf(&close->gameObject())->Place({1, 1}, {1, 1}, {-40, -50}, {130, 130});

    // The viewer sits on the layer, which carries the name that scripts search for, and hiding the
    // panel below does not switch it off.
    auto* viewer = layer->AddComponent<ScreenshotViewer>();
    viewer->SetView(
        {.viewerPanel = panel, .screenshotImage = shot, .loading = &dots->gameObject()});
    close->onClick.Bind([v = engine::RefTo(viewer)] {
        if (auto* s = v.get()) s->ExitViewer();
    });
    // Here Close is a direct child of the panel and shown whenever the panel is, so it can carry
    // the back key itself.
    close->gameObject().AddComponent<BackButtonBehavior>();
    dots->gameObject().SetActive(false);
    panel->SetActive(false);
    return viewer;
}

}  // namespace

MediaScreens BuildMediaScreens(const MainMenuShell& shell) {
    MediaScreens out;
    VideoParts video = BuildVideoScreens(shell);
    out.videoInfo = video.info;
    out.video = video.manager;
    out.videoPanel = video.panel;
    out.viewer = BuildScreenshotViewer(shell.root->engine());
    out.viewerPanel = out.viewer->view().viewerPanel.get();
    // Captures nothing, because PlayVideo is static; the screenshot callback below instead keeps a
    // checked reference to its viewer and does nothing once that is gone.
    out.playVideo = [](int categoryID, std::string key) {
        VideoInfoManager::PlayVideo(categoryID, std::move(key));
    };
    out.openScreenshot = [v = engine::RefTo(out.viewer)](std::string imageLocation) {
        if (auto* viewer = v.get()) viewer->OpenViewer(std::move(imageLocation));
    };
    return out;
}

}  // namespace ab
