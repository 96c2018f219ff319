#pragma once
// A provider sign-in proves itself: the app sends the provider's access token beside the
// provider's user id, and the id is taken only when the provider confirms that the token
// belongs to it.
#include <optional>
#include <string>
#include <string_view>

#include "service/auth.hpp"
#include "service/providers/standins.hpp"
#include "service/route_registry.hpp"

namespace ab::service::providers {

// The parameter that carries the provider's access token in the login and link requests.
inline constexpr std::string_view kTokenParam = "t";

// The refusal shown to the parent when a provider identity is not confirmed.
inline constexpr std::string_view kNotConfirmed =
    "Hesabınız doğrulanamadı. Lütfen yeniden giriş yapınız.";

std::optional<Provider> ProviderOf(LoginKind kind);

// Which user of the provider the token belongs to: asked of the provider's user endpoint in
// `cfg` (a blocking HTTPS request with a short time limit) or, when `cfg` names none, of the
// stand-ins of this process. None, with the reason, when the provider does not confirm it.
std::optional<std::string> ProviderUserId(const ServiceConfig& cfg, Provider p,
                                          std::string_view token, std::string* why = nullptr);

// None when `token` is a live token of the provider user `id`; otherwise the err text.
std::optional<std::string> RefuseUnprovenIdentity(const ServiceConfig& cfg, LoginKind kind,
                                                  std::string_view id, std::string_view token);

}  // namespace ab::service::providers
