#pragma once
// For benchmarks of the real scenes: in-memory stores holding a sign-in, so the Login scene
// signs in at once and opens the main menu, against a scripted service (every other route
// answers an empty list). Returns the service; keep it installed while the app runs.
#include <memory>

#include "core/network_constants.hpp"
#include "platform/fake_http.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"

namespace ab::bench {

inline std::shared_ptr<platform::FakeHttp> SignedInWithScriptedService() {
    platform::Prefs::SetApp(std::make_unique<platform::Prefs>(""));
    platform::SecureStore::SetApp(std::make_unique<platform::MemorySecureStore>());
    platform::Prefs::App().SetInt("loginType", 6);
    platform::SecureStore::App().Set("authToken", "demo@annebaba.test");
    platform::SecureStore::App().Set("secretKey", "Demo1234");
    auto fake = std::make_shared<platform::FakeHttp>();
    fake->Always("yrdqr",
                 platform::FakeAnswer::Service(
                     R"({"apiUri":"https://svc.test/api/","staticUri":"https://svc.test/s/",)"
                     R"("velKey":"k","curVer":1210,"hasKid":true,)"
                     R"("imageUri":"https://svc.test/img/","feed":0,"aR":false})"));
    fake->SetFallback(platform::FakeAnswer::Service(R"({"a":[]})"));
    NetworkConstants::GetInstance().hostUrl = "https://login.test/api/";
    return fake;
}

}  // namespace ab::bench
