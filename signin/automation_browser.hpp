#pragma once
// The system browser played by the automation driver, for tours and end-to-end runs of the
// sign-ins: while installed, links the app opens are recorded instead of handed to the desktop,
// and scenarios get these commands:
//   browser-open              loads the address the app opened last (a consent page)
//   browser-choose TEXT       follows the link reading TEXT (an account, "İptal"), and the
//                             redirects after it, up to the app's own redirect page
//   browser-expect TEXT       the page shows TEXT
//   browser-screenshot FILE   a picture of the browser window with the page
namespace ab {

namespace ui {
class UiDriver;
}

// Installs the recorder (for the rest of the process) and the commands on `driver`.
void InstallAutomationBrowser(ui::UiDriver& driver);

}  // namespace ab
