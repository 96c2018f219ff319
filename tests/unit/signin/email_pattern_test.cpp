#include <gtest/gtest.h>

#include <string>

#include "core/login_manager.hpp"
#include "signin/email_login_manager.hpp"

namespace ab {
namespace {

struct Case {
    std::string text;
    bool valid;
};

TEST(IsValidEmail, AcceptsAndRefusesTheDocumentedForms) {
    const Case cases[] = {
        {"anne@example.com", true},
        {"ayse.nur.yilmaz@example.com.tr", true},       // single dots between letters
        {"\"ayse nur\"@example.com", true},             // quoted local part with a space
        {"anne@[192.168.1.20]", true},                  // bracketed numeric domain
        {"ANNE.BABA@EXAMPLE.COM", true},                // capitals
        {"a-b_c!#$%&'*+/=?^`{}|~d@example.org", true},  // every listed symbol
        {"çiğdem.öztürk@örnek.com", false},             // must start with a Latin letter
        {"açiğdem.şüa@example.com", true},              // Turkish word characters inside
        {"ayşe.gülü@example.com", false},               // but the one before @ must be Latin
        {"anne@ağaç-ev.com", true},                     // Turkish letters in a label
        {"anne@example.abcdefghijklmnopq", true},       // last label of 17
        {"ayse..nur@example.com", false},               // two dots in a row
        {".ayse@example.com", false},                   // starts with a dot
        {"ayse.@example.com", false},                   // ends with a dot
        {"anne@example.c", false},                      // last label of 1
        {"anne@example.abcdefghijklmnopqr", false},     // last label of 18
        {"anne@example.com\n", false},                  // nothing before a final newline
        {"anne@example", false},                        // no dot in the domain
        {"anne", false},
        {"anne@@example.com", false},
        {"\"\"@example.com", false},   // empty quoted part
        {"anne@[1.2.3]", false},       // three numbers
        {" anne@example.com", false},  // not trimmed
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EmailLoginManager::IsValidEmail(c.text), c.valid) << "text: [" << c.text << "]";
    }
    EXPECT_FALSE(EmailLoginManager::IsValidEmail(std::nullopt));
    // Invalid UTF-8 is no address (and no crash).
    EXPECT_FALSE(EmailLoginManager::IsValidEmail(std::string("an\xff\xfe@example.com")));
}

TEST(VersionNumber, JoinsThePiecesOrReportsWhy) {
    EXPECT_EQ(LoginManager::VersionNumber("1.2.10"), 1210);
    EXPECT_EQ(LoginManager::VersionNumber("2"), 2);
    std::string why;
    EXPECT_FALSE(LoginManager::VersionNumber("1.2.10-beta", &why));
    EXPECT_NE(why.find("1.2.10-beta"), std::string::npos);
    EXPECT_FALSE(LoginManager::VersionNumber("", &why));
    EXPECT_FALSE(LoginManager::VersionNumber("99.99.99.99.99", &why));  // past 32 bits
}

}  // namespace
}  // namespace ab
