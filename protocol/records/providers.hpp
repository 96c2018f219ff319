#pragma once
// Answers of the outside sign-in providers (and of their stand-ins in the reference service).
// They hold access tokens: never log them.
#include "protocol/json_record.hpp"

namespace ab::protocol {

// Google's token answer. Only access_token is used.
struct GoogleAccessInfo {
    Text access_token;
    Text token_type;
    int32_t expires_in = 0;
    Text refresh_token;
    Text id_token;
    AB_RECORD(GoogleAccessInfo, access_token, token_type, expires_in, refresh_token, id_token)
};

// Google's user-info answer: the standard OpenID Connect claims. Only sub is used.
struct GoogleUserInfo {
    Text sub;
    Text name;
    Text given_name;
    Text family_name;
    Text profile;
    Text picture;
    Text email;
    bool email_verified = false;
    Text locale;
    AB_RECORD(GoogleUserInfo, sub, name, given_name, family_name, profile, picture, email,
              email_verified, locale)
};

// The token answer of an OAuth 2.0 token endpoint (RFC 6749 section 5), success or error.
struct OAuthTokenAnswer {
    Text access_token;
    Text token_type;
    int32_t expires_in = 0;
    Text scope;
    Text error;
    Text error_description;
    AB_RECORD(OAuthTokenAnswer, access_token, token_type, expires_in, scope, error,
              error_description)
};

// Twitter's signed-in user ("data" of the users/me answer).
struct TwitterUser {
    Text id;  // decimal text of the 64-bit user id
    Text name;
    Text username;
    AB_RECORD(TwitterUser, id, name, username)
};
struct TwitterUserAnswer {
    TwitterUser data;
    AB_RECORD(TwitterUserAnswer, data)
};

// One entry of a Twitter error answer: {"errors":[{"code":89,"message":"..."}]}.
struct TwitterError {
    int32_t code = 0;
    Text message;
    AB_RECORD(TwitterError, code, message)
};
struct TwitterErrorAnswer {
    std::vector<TwitterError> errors;
    AB_RECORD(TwitterErrorAnswer, errors)
};

struct TwitterEmailAnswer {
    Text email;
    AB_RECORD(TwitterEmailAnswer, email)
};

}  // namespace ab::protocol
