#pragma once
// The app's process-wide state for one test: the holder reset, in-memory preferences and secure
// store, and the transport's base URL and session key (empty unless given). All of it is cleared
// again when the object goes; declare it before the test app so it outlives the app's objects.
// When it goes it also checks that no scene built during the test missed a part of a
// controller's view (core/view_check.hpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/view_check.hpp"

#include "core/game_instance_information.hpp"
#include "core/network_constants.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"

namespace ab::test_support {

class ScopedAppState {
  public:
    explicit ScopedAppState(std::string apiUri = {}, std::string velKey = {}) {
        GameInstanceInformation::ResetStateForTests();
        platform::Prefs::SetApp(std::make_unique<platform::Prefs>(""));
        platform::SecureStore::SetApp(std::make_unique<platform::MemorySecureStore>());
        auto& nc = NetworkConstants::GetInstance();
        nc.apiUri = std::move(apiUri);
        nc.velKey = std::move(velKey);
        ClearSceneBuildErrors();
    }
    ~ScopedAppState() {
        std::string errors;
        for (const auto& e : SceneBuildErrors()) errors += "\n  " + e;
        EXPECT_TRUE(SceneBuildErrors().empty()) << "scene build errors:" << errors;
        ClearSceneBuildErrors();
        GameInstanceInformation::ResetStateForTests();
        platform::Prefs::SetApp(nullptr);
        platform::SecureStore::SetApp(nullptr);
        auto& nc = NetworkConstants::GetInstance();
        nc.apiUri.clear();
        nc.velKey.clear();
    }
    ScopedAppState(const ScopedAppState&) = delete;
    ScopedAppState& operator=(const ScopedAppState&) = delete;
};

}  // namespace ab::test_support
