#pragma once
// Script commands that reach the media screens directly, for tours and checks by hand:
//   play-video CATEGORY KEY      plays a clip as the favourites and activity rows will
//   wait-playing SECONDS         runs frames until the clip plays (real seconds: the video
//                                streams in real time, however fast headless frames run)
//   open-screenshot LOCATION     opens a screenshot as the notification feed will
//   wait-screenshot SECONDS      runs frames until the screenshot is shown (real seconds)
namespace ab::ui {
class UiDriver;
}

namespace ab {

void AddMediaCommands(ui::UiDriver& driver);

}  // namespace ab
