// The dashboard inside the MainMenu scene against the scripted HTTP backend: the shown kid,
// the selector, the online status, the first-use guidance, favourites, the skill detail with
// its gauges and games, and the history graph.
#include <gtest/gtest.h>

#include "tests/scenes/dashboard/dashboard_fixture.hpp"

namespace ab {
namespace {

using platform::FakeAnswer;
using namespace test_support;

class DashboardTest : public DashboardFixture {};

TEST_F(DashboardTest, ShowsTheFirstKid) {
    Start();
    EXPECT_EQ(dm()->currentKidID, 7);
    EXPECT_EQ(Text(v().kidNameText), "Ayşe Nur");
    fake->Queue(kDetail, FakeAnswer::Service(R"({"c":"%12|30|80|Dikkatli","d":"Oyun A:3"})"));
    EXPECT_EQ(TapCategory(1), "");
    app.RunFor(0.5);
    EXPECT_EQ(Sent(kDetail), 1u);
}

}  // namespace
}  // namespace ab
