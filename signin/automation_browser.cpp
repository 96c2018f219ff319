/*
 * Gives automation scenarios a browser: four driver commands open the app's last recorded link,
 * follow links, check text and save a picture. They share one Browser, so the later commands work
 * on the page that browser-open or browser-choose loaded last. Each command returns an empty
 * string on success and otherwise the reason it failed.
 */
#include "signin/automation_browser.hpp"

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/driver.hpp"
#include "platform/browser_player.hpp"
#include "platform/links.hpp"
#include "signin/browser_page.hpp"

namespace ab {
namespace {

// A page load over loopback takes real time; the manual clock runs many frames meanwhile.
constexpr double kLoadSeconds = 120;

struct Browser {
    platform::LinkRecorder links;
    platform::BrowserPlayer player;
};

// The wait condition itself calls Poll, which moves the load forward; a plain wait without it
// would not do so here.
std::string Load(ui::UiDriver& d, platform::BrowserPlayer& player) {
    bool loaded = d.WaitUntil(
        [&] {
            player.Poll();
            return !player.busy();
        },
        kLoadSeconds);
    if (!loaded) return "the browser's page did not arrive";
    if (!player.error().empty()) return "the browser could not load the page: " + player.error();
    return {};
}

// The arguments as one text again ("Mehmet Kaya" may come unquoted).
std::string Joined(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) {
        if (!out.empty()) out += ' ';
        out += a;
    }
    return out;
}

}  // namespace

void InstallAutomationBrowser(ui::UiDriver& driver) {
    // Static because the commands keep the raw pointer `b`. A second call reuses this browser and
    // registers the commands on the driver it was given.
    static std::unique_ptr<Browser> browser;
    if (!browser) browser = std::make_unique<Browser>();
    Browser* b = browser.get();
    ui::UiDriver* d = &driver;
    driver.AddCommand("browser-open", [b, d](const std::vector<std::string>&) {
        // Wrapped in std::string because the lambda's return type is deduced, so each return must
        // have the type Load returns.
        if (b->links.opened().empty()) return std::string("the app has opened no link");
        b->player.Open(b->links.opened().back());
        return Load(*d, b->player);
    });
    driver.AddCommand("browser-choose", [b, d](const std::vector<std::string>& args) {
        std::string text = Joined(args);
        if (text.empty()) return std::string("browser-choose needs a link text");
        std::string why;
        if (!b->player.Follow(text, &why)) return why;
        return Load(*d, b->player);
    });
    driver.AddCommand("browser-expect", [b](const std::vector<std::string>& args) {
        std::string text = Joined(args);
        // The text must lie within a single line; one that runs over two lines is not found.
        for (const auto& line : b->player.TextLines()) {
            if (line.find(text) != std::string::npos) return std::string();
        }
        return "the browser's page does not show \"" + text + "\"";
    });
    driver.AddCommand("browser-screenshot", [b](const std::vector<std::string>& args) {
        std::string file = Joined(args);
        if (file.empty()) return std::string("browser-screenshot needs a file");
        if (!WriteBrowserPage(b->player, file)) return "could not write " + file;
        return std::string();
    });
}

}  // namespace ab
