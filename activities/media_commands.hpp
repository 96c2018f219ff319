#pragma once
// Script commands that reach the media screens directly, for tours and checks by hand:
//   play-video CATEGORY KEY      plays a clip as the favourites and activity rows will
//   open-screenshot LOCATION     opens a screenshot as the notification feed will
namespace ab::ui {
class UiDriver;
}

namespace ab {

void AddMediaCommands(ui::UiDriver& driver);

}  // namespace ab
