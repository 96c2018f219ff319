/*
 * Fetches one screenshot over HTTP and shows it in a panel of its own. OpenViewer shows the panel
 * and starts the LoadPicture task, which waits for the download, decodes it, and then either hands
 * the picture to the image widget or reports the failure and closes through ExitViewer. The
 * download handle and the picture are members, so a second open or a close can break off what is
 * still running.
 */
#include "activities/screenshot_viewer.hpp"

#include "common/log.hpp"
#include "core/game_instance_information.hpp"
#include "core/service_call.hpp"
#include "core/view_check.hpp"
#include "platform/uri.hpp"

namespace ab {

namespace {

void SetActive(const engine::Ref<engine::GameObject>& go, bool on) {
    if (auto* g = go.get()) g->SetActive(on);
}

}  // namespace

void ScreenshotViewer::SetView(View view) {
    ViewCheck("ScreenshotViewer")
        .Require("viewerPanel", view.viewerPanel)
        .Require("screenshotImage", view.screenshotImage)
        .Require("loading", view.loading);
    view_ = std::move(view);
}

std::string ScreenshotViewer::PictureAddress(std::string_view imageLocation) {
    std::string base;
    // Without a current user the base stays empty and the address is the escaped location alone.
    if (const auto& user = GameInstanceInformation::currentUser) base = user->imageUri.str();
    return platform::EscapeUri(base + std::string(imageLocation));
}

void ScreenshotViewer::OpenViewer(std::string imageLocation) {
    SetActive(view_.viewerPanel, true);
    // A newer picture replaces the one being fetched.
    StopAllTasks();
    // The task that polled this handle is stopped by now, so nothing waits on the cancelled
    // request.
    download_.Cancel();
    StartTask(LoadPicture(std::move(imageLocation)));
}

engine::Task ScreenshotViewer::LoadPicture(std::string imageLocation) {
    SetActive(view_.loading, true);
    // A plain GET: no session header and no scrambling, unlike the service's routes.
    download_ = platform::Http::GetPicture(PictureAddress(imageLocation));
    platform::RequestHandle& download = download_;
    co_await engine::WaitUntil([&download] { return download.done(); });

    ui::Picture picture;
    // r may refer into download_, so it is read only before the handle is reset below.
    const platform::HttpResponse& r = download_.response();
    if (r.picture) {
        const std::string& bytes = r.picture->bytes;
        picture = ui::Picture::FromEncoded(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    // A response without a picture leaves the default one, which tests false; a vector picture
    // counts as a failure too.
    bool ok = picture && !picture.IsVector();
    if (!ok) {
        log::Line("Screenshot could not be shown: " +
                  std::string(r.ok() ? "not a picture (HTTP " + std::to_string(r.httpCode) + ")"
                                     : platform::OutcomeName(r.outcome)));
    }
    download_ = {};  // the download is released in every case
    if (!ok) {
        SetActive(view_.loading, false);
        ShowMessage(kFailureMessage);
        // ExitViewer stops all tasks, this one included, so only the return follows it.
        ExitViewer();
        co_return;
    }
    // The replaced picture has no other owner and goes now.
    currentTexture_ = std::move(picture);
    if (auto* img = view_.screenshotImage.get()) {
        img->preserveAspect = true;  // whole and centred
        img->SetPicture(currentTexture_);
    }
    SetActive(view_.loading, false);
}

void ScreenshotViewer::ExitViewer() {
    StopAllTasks();
    download_.Cancel();
    download_ = {};
    if (currentTexture_) {
        // The widget is emptied before the member lets go, so it does not keep showing a picture
        // the viewer has dropped.
        if (auto* img = view_.screenshotImage.get()) img->SetPicture({});
        currentTexture_ = {};
    }
    SetActive(view_.viewerPanel, false);
}

}  // namespace ab
