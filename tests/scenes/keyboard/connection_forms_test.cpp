// The connection screens' fields with the on-screen keyboard up: the typed pairing code, the
// new kid's name and the add-device code, each with the button that sends it, stay between the
// keyboard and the top of the screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/scenes/connections/connections_fixture.hpp"
#include "tests/scenes/keyboard/keyboard_clearance.hpp"

namespace ab {
namespace {

using namespace test_support;

class ConnectionFormsTest : public ConnectionsFixture {
  protected:
    void SetUp() override {
        Start();
        UseCamera({}, 0, false, false);
        app.driver().touchInput = true;
    }
    void ExpectClear(const std::string& field, const std::string& button) {
        ExpectClearOfKeyboard(app, field, Obj(button));
    }
};

TEST_F(ConnectionFormsTest, TypedCodesAndTheKidsNameLieAboveTheKeyboard) {
    OpenAddKid();
    ASSERT_EQ(app.TapPath(kAddKid + "/QRPanel/ManualButton"), "");
    app.RunFor(0.3);
    ExpectClear(kAddKid + "/ManualPanel/CodeField", kAddKid + "/ManualPanel/Confirm");

    // A device without game users opens the new kid's first page.
    panels().manualPanel->SetActive(false);
    fake->Queue(kDeviceUsers, platform::FakeAnswer::Service(R"({"b":[]})"));
    wizard()->StartRequests("X1");
    SettleConnections();
    ASSERT_TRUE(Obj(kAddKid + "/Page1")->activeInHierarchy());
    ExpectClear(kAddKid + "/Page1/Name", kAddKid + "/Page1/Next");
    app.PressKey(engine::kBackKey);  // the keyboard
    app.RunFor(0.3);

    scene.shell.menu->OpenMainPanel();
    app.RunFor(0.5);
    ASSERT_EQ(app.TapPath(kActions + "/AddDeviceButton"), "");
    app.RunFor(0.3);
    ExpectClear(kAddDeviceBody + "/QRPanel/CodeRow/CodeField",
                kAddDeviceBody + "/QRPanel/CodeRow/Add");
}

}  // namespace
}  // namespace ab
