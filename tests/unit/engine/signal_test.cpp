// Signal emission runs listeners in place; these cases change the listener list while an
// emission runs, which a list iterated without a snapshot must survive.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/signal.hpp"

namespace ab::engine {
namespace {

TEST(Signal, ListenersChangedDuringAnEmission) {
    Signal<int> sig;
    std::vector<std::string> calls;
    Subscription a, b, c, late;
    a = sig.Connect([&](int v) {
        calls.push_back("a" + std::to_string(v));
        b.Reset();  // not yet reached: skipped in this emission
        late = sig.Connect([&](int w) { calls.push_back("late" + std::to_string(w)); });
    });
    b = sig.Connect([&](int v) { calls.push_back("b" + std::to_string(v)); });
    c = sig.Connect([&](int v) {
        calls.push_back("c" + std::to_string(v));
        c.Reset();  // disconnects itself while it runs
        calls.push_back("c-after");
    });
    sig.Emit(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "c1", "c-after"}));
    EXPECT_EQ(sig.size(), 2u);  // a and late

    calls.clear();
    a.Reset();
    sig.Emit(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"late2"}));
    EXPECT_EQ(sig.size(), 1u);
}

TEST(Signal, NestedEmissionAndThrowingListenerKeepTheListIntact) {
    Signal<> sig;
    int depth = 0, outer = 0, inner = 0;
    Subscription dropped;
    Subscription s1 = sig.Connect([&] {
        ++outer;
        if (depth++ == 0) {
            dropped.Reset();
            sig.Emit();  // re-entrant: must not sweep the list under the outer emission
        }
    });
    dropped = sig.Connect([&] { ++inner; });
    Subscription s3 = sig.Connect([&] { ++inner; });
    sig.Emit();
    EXPECT_EQ(outer, 2);
    EXPECT_EQ(inner, 2);  // s3 in both emissions; `dropped` in neither
    EXPECT_EQ(sig.size(), 2u);

    Subscription thrower = sig.Connect([&] {
        thrower.Reset();
        throw std::runtime_error("listener failed");
    });
    depth = 1;
    EXPECT_THROW(sig.Emit(), std::runtime_error);
    EXPECT_EQ(sig.size(), 2u);
    outer = inner = 0;
    sig.Emit();  // the failed emission left no stale state behind
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 1);
}

TEST(Signal, ListenerMayDestroyTheSignal) {
    auto sig = std::make_unique<Signal<>>();
    int after = 0;
    Subscription killer = sig->Connect([&] { sig.reset(); });
    Subscription next = sig->Connect([&] { ++after; });
    sig->Emit();
    EXPECT_EQ(sig, nullptr);
    EXPECT_EQ(after, 1);  // the emission that was running finishes on its own reference
    killer.Reset();       // disconnecting from a dead signal is a no-op
    next.Reset();
}

}  // namespace
}  // namespace ab::engine
