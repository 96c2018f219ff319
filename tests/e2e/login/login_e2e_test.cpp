// Sign-up, automatic sign-in after a restart, log-out and a refused password, through the
// Login scene's own widgets, against the running reference service over loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/log.hpp"
#include "core/authentication_script.hpp"
#include "core/error_dialog_manager.hpp"
#include "core/game_instance_information.hpp"
#include "core/login_manager.hpp"
#include "core/network_constants.hpp"
#include "engine/ui/ui_test_app.hpp"
#include "platform/http.hpp"
#include "platform/prefs.hpp"
#include "platform/secure_store.hpp"
#include "platform/settings.hpp"
#include "scenes/login_scene.hpp"
#include "tests/support/service_env.hpp"

// Drives the login flow in two ways against a service started for each test. LoginE2e runs the app
// inside the test process: AppRun holds one engine, the tests tap and type into widgets by path,
// and RunUntil turns frames until a condition holds. AppProgramE2e starts the built program as a
// child with a script and judges it by its exit status. In both, the data directory belongs to the
// ServiceEnv and outlives each app run, which is what lets a later start find the credentials an
// earlier one stored. The in-process variant also has to reset process-wide state between runs, in
// the order StartProcess and EndProcess keep.
extern char** environ;

namespace ab {
namespace {

namespace fs = std::filesystem;

// One run of the app: its engine with the Login scene and a main menu that starts the session.
struct AppRun {
    ui::UiTestApp app;
    // Answers of the HTTP client are collected once per frame in the Poll phase, so a request
    // makes progress for the app only while frames run. Declared after `app`, the subscription is
    // destroyed before the engine it hooks into.
    engine::Subscription poll =
        app.engine().AddPhaseHook(engine::Phase::Poll, [] { platform::Http::PollCompleted(); });
    AppRun() {
        RegisterLoginScene(app.engine());
        app.engine().RegisterScene("MainMenu", [](engine::Engine& e) {
            e.CreateObject("MainMenuRoot")->AddComponent<AuthenticationScript>();
        });
        app.LoadScene("Login");
    }
    // The body runs before the members are destroyed, so this last frame still has the poll hook
    // and a live engine.
    ~AppRun() { app.engine().Quit(), app.Frame(); }
    // Frames with real pauses between them: the HTTP client answers in real time.
    bool RunUntil(const std::function<bool()>& pred, double seconds = 20) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the deadline and before any frame, so one that already
        // holds returns true at once. False means only that the time ran out.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool InScene(const std::string& name) { return app.engine().ActiveSceneName() == name; }
    bool Shown(const std::string& path) {
        auto* go = app.FindPath(path);
        // A path that finds no object gives false just as an inactive object does, so a false
        // result does not prove that the object exists.
        return go && go->activeInHierarchy();
    }
    // Texts of the error dialogs currently alive, in the manager's order. Missing links on the way
    // (no manager, a destroyed dialog, no text) are skipped, so the result may be empty.
    std::vector<std::string> Dialogs() {
        std::vector<std::string> out;
        if (auto* m = ErrorDialogManager::instance.get())
            for (auto& d : m->dialogs())
                if (auto* go = d.get())
                    if (auto* b = go->GetComponent<ErrorDialogBehavior>())
                        if (auto* t = b->view().errorText.get()) out.push_back(t->text());
        return out;
    }
};

class LoginE2e : public ::testing::Test {
  protected:
    LoginE2e() {
        log::SetEnabled(true);
        env.Start();
        settings.emplace(env.settings());
        // Set once for the whole test: StartProcess clears the API address and the key but leaves
        // hostUrl, so it survives a Restart.
        NetworkConstants::GetInstance().hostUrl = env.url();
        StartProcess();
    }
    ~LoginE2e() override {
        run.reset();
        EndProcess();
    }
    // A fresh process: static state from nothing, stores read back from the data directory.
    void StartProcess() {
        // Everything up to the creation of AppRun must come first, because its constructor already
        // loads the Login scene, which has to meet clean statics and the reopened stores.
        GameInstanceInformation::ResetStateForTests();
        LoginManager::pushStarted = false;
        auto& nc = NetworkConstants::GetInstance();
        nc.apiUri.clear();
        // With the key emptied here, a non-empty velKey later in a test can only come from the
        // current run.
        nc.velKey.clear();
        platform::Prefs::SetApp(
            std::make_unique<platform::Prefs>((env.dir() / "data" / "prefs.json").string()));
        platform::SecureStore::SetApp(
            std::make_unique<platform::EncryptedFileStore>(env.dir() / "data"));
        run = std::make_unique<AppRun>();
    }
    void EndProcess() {
        // The app goes before the stores, since its destructor still runs a frame that may use
        // them.
        run.reset();
        // Written out before the store is dropped, so that the next StartProcess, which opens a
        // new store on the same directory, can read the credentials back.
        platform::SecureStore::App().Flush();
        platform::Prefs::SetApp(nullptr);
        platform::SecureStore::SetApp(nullptr);
    }
    // Replaces the AppRun, so references and pointers into the old app, its scene or its widgets
    // must not be used afterwards.
    void Restart() {
        EndProcess();
        StartProcess();
    }
    // Fills the sign-up form of a panel ("Email" or "Phone") and sends it.
    void SignUp(const std::string& panel, const std::string& id, const std::string& password) {
        auto& a = run->app;
        // `panel` names the button, the panel and the input field alike: "Email" gives LoginButton
        // path "EmailButton", prefix "LoginCanvas/EmailPanel/" and field "SignUp/Email". A failed
        // ASSERT leaves only this helper; the calling test goes on to its next line.
        const std::string p = "LoginCanvas/" + panel + "Panel/";
        ASSERT_EQ(a.TapPath("LoginCanvas/LoginPanel/" + panel + "Button"), "");
        ASSERT_EQ(a.TapPath(p + "Tabs/SignUpTab"), "");
        ASSERT_EQ(a.TypeInto(p + "SignUp/Name", "Zeynep"), "");
        ASSERT_EQ(a.TypeInto(p + "SignUp/Surname", "Çelik"), "");
        ASSERT_EQ(a.TypeInto(p + "SignUp/" + panel, id), "");
        ASSERT_EQ(a.TypeInto(p + "SignUp/Password", password), "");
        ASSERT_EQ(a.TapPath(p + "SignUp/Submit"), "");
    }

    // Declared first and so destroyed last: the service and its directory are still there while
    // the destructor flushes the stores.
    e2e::ServiceEnv env{"login-e2e", "e2e-device-1"};
    std::optional<platform::ScopedSettings> settings;
    std::unique_ptr<AppRun> run;
};

TEST_F(LoginE2e, EmailSignUpRestartSignsInByItselfLogOutShowsTheChoice) {
    ASSERT_FALSE(env.url().empty()) << "the service did not start";
    ASSERT_TRUE(run->RunUntil([&] { return run->Shown("LoginCanvas/LoginPanel"); }));
    SignUp("Email", "zeynep.celik@example.com", "Gizli&Şifre=1");
    // On a timeout the failure message lists the open error dialogs, which usually tell why the
    // sign-up was refused.
    ASSERT_TRUE(run->RunUntil([&] { return run->InScene("MainMenu"); }))
        << ::testing::PrintToString(run->Dialogs());
    EXPECT_FALSE(NetworkConstants::GetInstance().velKey.empty());
    ASSERT_TRUE(GameInstanceInformation::currentUser);
    // Copied out as a plain number, because Restart resets the static state that currentUser
    // belongs to.
    const int32_t parentId = GameInstanceInformation::currentUser->id;

    // A new process with the stored credentials goes straight to the main menu, same parent.
    Restart();
    ASSERT_TRUE(run->RunUntil([&] { return run->InScene("MainMenu"); }));
    EXPECT_EQ(GameInstanceInformation::currentUser->id, parentId);

    // Log out: the provider choice, and it stays there after a restart.
    run->app.FindPath("MainMenuRoot")->GetComponent<AuthenticationScript>()->BackToLoginMenu();
    ASSERT_TRUE(run->RunUntil([&] { return run->InScene("Login"); }));
    // The condition never holds, so this is a plain pause with running frames. It gives an
    // unwanted automatic sign-in time to happen before the checks; the false result is expected
    // and ignored.
    run->RunUntil([] { return false; }, 0.3);
    EXPECT_TRUE(run->Shown("LoginCanvas/LoginPanel"));
    Restart();
    run->RunUntil([] { return false; }, 0.5);
    EXPECT_TRUE(run->InScene("Login"));
    EXPECT_TRUE(run->Shown("LoginCanvas/LoginPanel"));
    EXPECT_FALSE(run->Shown("LoginCanvas/Loading"));

    // The password with '&' and '=' signs in through the sign-in form.
    auto& a = run->app;
    // The reference `a` is taken only after the last Restart, as each Restart destroys the
    // previous app.
    ASSERT_EQ(a.TapPath("LoginCanvas/LoginPanel/EmailButton"), "");
    ASSERT_EQ(a.TypeInto("LoginCanvas/EmailPanel/SignIn/Email", "zeynep.celik@example.com"), "");
    ASSERT_EQ(a.TypeInto("LoginCanvas/EmailPanel/SignIn/Password", "Gizli&Şifre=1"), "");
    ASSERT_EQ(a.TapPath("LoginCanvas/EmailPanel/SignIn/Submit"), "");
    ASSERT_TRUE(run->RunUntil([&] { return run->InScene("MainMenu"); }));
    EXPECT_EQ(GameInstanceInformation::currentUser->id, parentId);
}

TEST_F(LoginE2e, PhoneSignUpLandsInTheMainMenu) {
    ASSERT_FALSE(env.url().empty()) << "the service did not start";
    ASSERT_TRUE(run->RunUntil([&] { return run->Shown("LoginCanvas/LoginPanel"); }));
    SignUp("Phone", "0532 111 22 33", "telefon1");
    ASSERT_TRUE(run->RunUntil([&] { return run->InScene("MainMenu"); }))
        << ::testing::PrintToString(run->Dialogs());
    EXPECT_EQ(GameInstanceInformation::loginType, LoginService::Phone);
    // The stored token is the number exactly as typed, spaces included.
    EXPECT_EQ(platform::SecureStore::App().Get("authToken"), "0532 111 22 33");
}

TEST_F(LoginE2e, WrongPasswordShowsTheServiceMessage) {
    ASSERT_FALSE(env.url().empty()) << "the service did not start";
    auto& a = run->app;
    ASSERT_TRUE(run->RunUntil([&] { return run->Shown("LoginCanvas/LoginPanel"); }));
    ASSERT_EQ(a.TapPath("LoginCanvas/LoginPanel/EmailButton"), "");
    ASSERT_EQ(a.TypeInto("LoginCanvas/EmailPanel/SignIn/Email", "demo@annebaba.test"), "");
    ASSERT_EQ(a.TypeInto("LoginCanvas/EmailPanel/SignIn/Password", "yanlis"), "");
    ASSERT_EQ(a.TapPath("LoginCanvas/EmailPanel/SignIn/Submit"), "");
    ASSERT_TRUE(run->RunUntil([&] { return !run->Dialogs().empty(); }));
    EXPECT_EQ(run->Dialogs(), std::vector<std::string>{"E-posta adresi veya şifre hatalı."});
    EXPECT_TRUE(a.HasText("E-posta adresi veya şifre hatalı."));
    EXPECT_TRUE(run->InScene("Login"));
    EXPECT_FALSE(run->Shown("LoginCanvas/Loading"));
    // Looks at the stored preference, not the static loginType: a refused login must not leave a
    // value there for the next start.
    EXPECT_EQ(platform::Prefs::App().GetInt("loginType"), 0);

    // A refused login leaves the typed texts; the demo password then signs in.
    ASSERT_EQ(a.TapText("Tamam"), "");
    EXPECT_TRUE(run->Dialogs().empty());
    auto* password =
        a.FindPath("LoginCanvas/EmailPanel/SignIn/Password")->GetComponent<ui::InputField>();
    EXPECT_EQ(password->text(), "yanlis");
    // Only the password is replaced; the address typed before the refusal is submitted again.
    password->SetText("Demo1234");
    ASSERT_EQ(a.TapPath("LoginCanvas/EmailPanel/SignIn/Submit"), "");
    ASSERT_TRUE(run->RunUntil([&] { return run->InScene("MainMenu"); }));
}

// The app program itself, driven by an automation script, with its own data directory. Without
// a session bus the credentials go to the encrypted file there, so runs never share a keyring.
class AppProgramE2e : public ::testing::Test {
  protected:
    AppProgramE2e() { env.Start(); }
    // Runs the script; returns the exit status, with standard error in `err`.
    int RunScript(const std::string& name, const std::string& script, std::string& err) {
        const fs::path file = env.dir() / (name + ".txt");
        // The temporary stream closes at the end of the statement, so the script is complete on
        // disk before the child opens it.
        std::ofstream(file) << script;
        const fs::path errFile = env.dir() / (name + ".err");
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string_view v(*e);
            // Inherited ANNEBABA_ variables are dropped so that the test's own values below are
            // the only ones the child sees.
            if (v.starts_with("DBUS_SESSION_BUS_ADDRESS=") || v.starts_with("ANNEBABA_")) continue;
            vars.emplace_back(v);
        }
        // The program takes the service, its data folder and its device from these.
        vars.push_back("ANNEBABA_HOST_URL=" + env.settings().hostUrl);
        vars.push_back("ANNEBABA_DATA_DIR=" + env.settings().dataDir);
        vars.push_back("ANNEBABA_DEVICE_ID=" + env.settings().deviceId);
        std::vector<std::string> args = {ANNEBABA_APP_BIN, "--headless", "--script", file.string()};
        // Both arrays hold pointers into the strings of `args` and `vars`, so neither vector may
        // change until the spawn. posix_spawn needs each array to end with a null pointer.
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : vars) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        // posix_spawn returns its error number directly. Here -1 stands for a program that could
        // not be started, and `err` stays as it was.
        if (rc != 0) return -1;
        int status = 0;
        // Waits for the child to end, so its error file is complete when it is read below.
        waitpid(pid, &status, 0);
        std::ifstream in(errFile);
        err.assign(std::istreambuf_iterator<char>(in), {});
        // A child killed by a signal gives 128 plus the signal number, as shells do: signal 11
        // becomes 139, which cannot pass for the success value 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // One environment serves all the scripts of a test, so they share the data folder and device,
    // and each start continues from what the last one stored.
    e2e::ServiceEnv env{"login-app-e2e", "e2e-script-device"};
};

TEST_F(AppProgramE2e, SignUpInTheAppThenRestartSignedInThenLogOut) {
    ASSERT_FALSE(env.url().empty()) << "the service did not start";
    std::string err;
    // The surname is left empty in this sign-up. Each script must exit with 0; otherwise the
    // program's standard error is printed with the failure.
    ASSERT_EQ(RunScript("signup", R"(wait-text "Hoş geldiniz" 10
expect-inactive LoginCanvas/Loading
tap LoginCanvas/LoginPanel/PhoneButton
tap LoginCanvas/PhonePanel/Tabs/SignUpTab
type LoginCanvas/PhonePanel/SignUp/Name Deniz
type LoginCanvas/PhonePanel/SignUp/Phone 05321234567
type LoginCanvas/PhonePanel/SignUp/Password Parola123
tap LoginCanvas/PhonePanel/SignUp/Submit
wait-text "Ana Sayfa" 30
expect-active MainMenu
)",
                        err),
              0)
        << err;

    // The next start signs in with the stored credentials by itself, then logs out.
    ASSERT_EQ(RunScript("restart", R"(wait-text "Ana Sayfa" 30
expect-active MainMenu
tap MainMenu/MainPanel/TabBar/Tabs/SettButton
wait 1
tap MainMenu/MainPanel/Pages/SettPanel/Scroll/Viewport/Content/LogOut
wait-text "Hoş geldiniz" 30
expect-active LoginCanvas/LoginPanel
)",
                        err),
              0)
        << err;

    // After the log-out the choice stays.
    ASSERT_EQ(RunScript("after-logout", R"(wait-text "Hoş geldiniz" 10
wait 3
expect-active LoginCanvas/LoginPanel
expect-inactive LoginCanvas/Loading
)",
                        err),
              0)
        << err;
}

}  // namespace
}  // namespace ab
