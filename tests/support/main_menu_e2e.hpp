#pragma once
// The fixture of end-to-end tests on the main menu: the reference service with its demo data
// in a folder of its own (`ServiceEnv`, device id NAME-device) and the app on the main menu
// scene (`E2eApp`) against it, made in that order and gone in the reverse one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/log.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "scenes/main_menu_scene.hpp"
#include "tests/support/e2e_app.hpp"
#include "tests/support/service_env.hpp"

namespace ab::e2e {

class MainMenuE2e : public ::testing::Test {
  protected:
    explicit MainMenuE2e(const std::string& name) : env{name, name + "-device"} {
        log::SetEnabled(true);
        env.Start();
        e2eApp = std::make_unique<E2eApp>(env.settings(), &scene);
        app = &e2eApp->app();
    }
    bool RunUntil(const std::function<bool()>& pred, double seconds = 20) {
        return e2eApp->RunUntil(pred, seconds);
    }

    ServiceEnv env;
    MainMenuScene scene;
    std::unique_ptr<E2eApp> e2eApp;
    ui::UiTestApp* app = nullptr;
};

}  // namespace ab::e2e
