#pragma once
// The account-linking panel: reads which sign-in methods the account has, marks them and
// disables their buttons, and links Facebook, Twitter (through their managers, with the
// provider's token as proof), an e-mail address or a phone number with a password.
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/signal.hpp"
#include "engine/core/task.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/selectables.hpp"
#include "platform/facebook_client.hpp"
#include "platform/twitter_client.hpp"

namespace ab {

class FacebookLoginManager;
class TwitterLoginManager;

inline constexpr std::string_view kLinkFieldsEmptyMessage =
    "Lütfen doldurulması gereken alanları boş bırakmayınız!";
inline constexpr std::string_view kLinkedMessage = "Hesap ekleme başarılı!";

class AccountMerger : public engine::Component {
  public:
    // The panel's widgets, given once by the builder (all required).
    struct View {
        engine::Ref<ui::Button> facebookButton, twitterButton, emailButton, phoneButton;
        engine::Ref<engine::GameObject> facebookCheck, twitterCheck, emailCheck, phoneCheck;
        engine::Ref<engine::GameObject> inputPanel;
        engine::Ref<ui::InputField> keyInputField, secretInputField;
        engine::Ref<ui::Text> placeholder;
        engine::Ref<engine::GameObject> loading;
    };
    void SetView(View view);
    const View& view() const { return view_; }

    // ---- run-time state, read only
    bool detectInput() const { return detectInput_; }
    bool initComplete() const { return initComplete_; }
    int32_t connectionID() const { return connectionID_; }
    const engine::Ref<FacebookLoginManager>& facebookManager() const { return facebookManager_; }
    const engine::Ref<TwitterLoginManager>& twitterManager() const { return twitterManager_; }

    engine::Task GetConnectedAccounts();
    void InitConnectFacebook();
    void InitConnectTwitter();
    void InitConnectEmail();
    void InitConnectPhone();
    void ConnectUsingKeyAndSecret();
    // `proof`: the provider's access token for Facebook and Twitter, empty otherwise.
    engine::Task ConnectAccount(int32_t connID, std::string key, std::string secret,
                                std::string proof = "");
    void FacebookResult(const platform::FacebookLoginResult& result);
    void TwitterResultSuccess(const platform::TwitterSession& session);
    void TwitterResultFailure(const platform::TwitterApiError& error);
    void AdjustButtons(const std::string& info);
    void ResetFields();

  protected:
    void Start() override;
    void OnEnable() override;

  private:
    void Show(const engine::Ref<engine::GameObject>& go, bool on);
    void OpenInput(int32_t connID, const char* placeholder, ui::KeyboardType keyboard, int limit);

    View view_;
    bool detectInput_ = false;
    bool initComplete_ = false;
    int32_t connectionID_ = 0;
    engine::Ref<FacebookLoginManager> facebookManager_;
    engine::Ref<TwitterLoginManager> twitterManager_;
    std::vector<engine::Subscription> clicks_;
};

}  // namespace ab
