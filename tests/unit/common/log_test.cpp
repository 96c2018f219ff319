/*
 * Checks that captures and sinks receive lines only while logging is enabled and, for a sink,
 * while it is registered. The enabled state belongs to the log namespace, not to a test, so both
 * tests set it before relying on it.
 */
#include "common/log.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Log, CaptureSeesLinesOnlyWhileEnabled) {
    ab::log::SetStderr(false);
    ab::log::Capture cap;
    ab::log::SetEnabled(true);
    ab::log::Line("first line");
    ab::log::SetEnabled(false);
    ab::log::Line("dropped line");
    ab::log::SetEnabled(true);
    ab::log::Line("first line");
    EXPECT_EQ(cap.Count("first line"), 2);
    EXPECT_FALSE(cap.Contains("dropped"));
    EXPECT_EQ(cap.Text(), "first line\nfirst line\n");
}

TEST(Log, RemovedSinkGetsNothing) {
    ab::log::SetEnabled(true);
    std::string seen;
    int id = ab::log::AddSink([&](std::string_view l) { seen += l; });
    ab::log::Line("a");
    ab::log::RemoveSink(id);
    ab::log::Line("b");
    EXPECT_EQ(seen, "a");
}

}  // namespace
