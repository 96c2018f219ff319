#pragma once
// ScreenshotViewer: a full-screen panel showing one screenshot taken on a kid's device. The
// picture is downloaded with a plain GET of the account's picture base address followed by
// the caller's location, the whole escaped as a URI, and shown centred and whole. The viewer
// owns the picture until it closes; a picture replaced by a newer one is freed at once.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/picture.hpp"
#include "platform/http.hpp"

namespace ab {

class ScreenshotViewer : public engine::Component {
  public:
    // The scene object the viewer sits on, where callers look it up.
    static constexpr const char* kObjectName = "NTFDetailCanvas";
    // The message of a download that is not a picture.
    static constexpr const char* kFailureMessage = "Beklenmedik bir hata oluştu!";

    // Given once by the scene.
    struct View {
        engine::Ref<engine::GameObject> viewerPanel;
        engine::Ref<ui::Image> screenshotImage;
        engine::Ref<engine::GameObject> loading;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // The picture last downloaded (none when closed).
    const ui::Picture& currentTexture() const { return currentTexture_; }

    // Shows the panel and loads the picture at imageUri + imageLocation.
    void OpenViewer(std::string imageLocation);
    // Closes the panel and frees the picture (the close control; also used on failure).
    void ExitViewer();
    // The address OpenViewer fetches for a location.
    static std::string PictureAddress(std::string_view imageLocation);

  private:
    engine::Task LoadPicture(std::string imageLocation);

    View view_;
    ui::Picture currentTexture_;
    platform::RequestHandle download_;
};

}  // namespace ab
