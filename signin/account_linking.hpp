#pragma once
// The account-linking panel of the main menu (the shell's `merger` panel) and its settings
// entry: four method rows with their check marks, the key-and-secret card for an e-mail address
// or a phone number, the busy card, the AccountMerger and the Facebook and Twitter managers
// the panel links through.
#include "shell/main_menu_shell.hpp"
#include "shell/settings_page.hpp"

namespace ab {

class AccountMerger;
class FacebookLoginManager;
class TwitterLoginManager;

struct AccountLinking {
    ui::Button* settingsRow = nullptr;  // "Hesap Bağlama" on the settings page
    engine::GameObject* panel = nullptr;
    AccountMerger* merger = nullptr;
    FacebookLoginManager* facebookLogin = nullptr;
    TwitterLoginManager* twitterLogin = nullptr;
    ui::Button* facebook = nullptr;
    ui::Button* twitter = nullptr;
    ui::Button* email = nullptr;
    ui::Button* phone = nullptr;
    engine::GameObject* inputPanel = nullptr;
    ui::InputField* key = nullptr;
    ui::InputField* secret = nullptr;
    ui::Button* confirm = nullptr;
    ui::Button* cancel = nullptr;
};

AccountLinking BuildAccountLinking(const MainMenuShell& shell, const SettingsPage& settings);

}  // namespace ab
