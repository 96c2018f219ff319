#pragma once
// UiTestApp: the engine's TestApp with the UI driver, for scene and widget tests.
//
//   UiTestApp app;                       // 540 x 960, manual clock
//   BuildLogin(app.engine());            // or app.LoadScene("Login")
//   app.Frame();
//   EXPECT_EQ(app.TapText("Giriş"), "");  // "" means it worked, else the reason
//   EXPECT_EQ(app.TypeInto("Login/Canvas/Mail", "anne@example.com"), "");
//   EXPECT_EQ(app.Label("Login/Canvas/Info"), "Hoş geldiniz");
//   app.SavePng("/tmp/login.png");
#include <string>
#include <string_view>

#include "engine/core/test_app.hpp"
#include "engine/ui/driver.hpp"

namespace ab::ui {

class UiTestApp : public engine::TestApp {
  public:
    explicit UiTestApp(int width = 540, int height = 960)
        : engine::TestApp(width, height), driver_(engine(), [this] { Frame(); }) {}

    UiDriver& driver() { return driver_; }
    std::string TapPath(std::string_view path) { return driver_.TapPath(path); }
    std::string TapText(std::string_view text) { return driver_.TapText(text); }
    std::string TypeInto(std::string_view path, std::string_view text) {
        return driver_.TypeInto(path, text);
    }
    // The label text at path ("" when there is none).
    std::string Label(std::string_view path) { return driver_.LabelText(path).value_or(""); }
    bool HasText(std::string_view text) { return driver_.HasText(text); }
    bool SavePng(const std::string& file) { return driver_.Screenshot(file); }

  private:
    UiDriver driver_;
};

}  // namespace ab::ui
