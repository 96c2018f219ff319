#pragma once
// Where the reference service serves its stand-ins for the outside sign-in providers. The app's
// provider endpoints default to these paths on the service's origin, so every sign-in runs end
// to end on one machine; a real deployment sets the providers' own addresses.
#include <string_view>

namespace ab::protocol::provider_paths {

inline constexpr std::string_view kGoogleAuth = "/o/oauth2/v2/auth";
inline constexpr std::string_view kGoogleToken = "/oauth2/v4/token";
inline constexpr std::string_view kGoogleUserInfo = "/oauth2/v3/userinfo";

inline constexpr std::string_view kFacebookAuth = "/facebook/dialog/oauth";
inline constexpr std::string_view kFacebookToken = "/facebook/oauth/access_token";
// Graph API base: the client appends paths such as "/me?fields=id".
inline constexpr std::string_view kFacebookGraph = "/facebook/graph";

inline constexpr std::string_view kTwitterAuth = "/twitter/i/oauth2/authorize";
inline constexpr std::string_view kTwitterToken = "/twitter/2/oauth2/token";
inline constexpr std::string_view kTwitterUser = "/twitter/2/users/me";
inline constexpr std::string_view kTwitterEmail = "/twitter/2/users/me/email";

// The general page the browser is sent to after a sign-in redirect.
inline constexpr std::string_view kSignInDone = "/signin/done";

// The account choice page of every stand-in posts the choice here (a path below each
// authorization path).
inline constexpr std::string_view kChooseSuffix = "/choose";

}  // namespace ab::protocol::provider_paths
