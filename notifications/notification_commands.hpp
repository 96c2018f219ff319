#pragma once
// Script commands for tours and checks by hand:
//   open-notification [id=ID] KEY=VALUE...   the parent opens a push notification whose
//                                            additional data holds these entries (a value runs
//                                            to the next space, so JSON goes without spaces:
//                                            custom={"type":4,"data":{"inst":"shots/a.png"}});
//                                            it arrives through the push client as a click on
//                                            its desktop notification would
namespace ab::ui {
class UiDriver;
}

namespace ab {

void AddNotificationCommands(ui::UiDriver& driver);

}  // namespace ab
