#pragma once
// A secure store that stands for a slow or locked keyring: every call waits until the test
// opens the gate (or a minute passes, so a broken test fails instead of hanging). Calls are
// recorded in the order they were carried out.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/secure_store.hpp"

namespace ab::test_support {

class Gate {
  public:
    void Open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void Pass() {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, std::chrono::minutes(1), [&] { return open_; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

class GateStore : public platform::SecureStore {
  public:
    // `reads` and `writes` say which calls wait for the gate.
    GateStore(Gate& gate, bool reads, bool writes) : gate_(gate), reads_(reads), writes_(writes) {}

    std::optional<std::string> Get(std::string_view key) override {
        if (reads_) gate_.Pass();
        std::lock_guard lock(m_);
        calls_.push_back("get " + std::string(key));
        return inner_.Get(key);
    }
    bool Set(std::string_view key, std::string_view value) override {
        if (writes_) gate_.Pass();
        std::lock_guard lock(m_);
        calls_.push_back("set " + std::string(key) + "=" + std::string(value));
        return inner_.Set(key, value);
    }
    bool Delete(std::string_view key) override {
        if (writes_) gate_.Pass();
        std::lock_guard lock(m_);
        calls_.push_back("delete " + std::string(key));
        return inner_.Delete(key);
    }
    std::string_view BackendName() const override { return "gate"; }

    // Seeds a value without going through the gate.
    void Seed(std::string_view key, std::string_view value) { inner_.Set(key, value); }
    std::vector<std::string> Calls() {
        std::lock_guard lock(m_);
        return calls_;
    }

  private:
    Gate& gate_;
    bool reads_, writes_;
    std::mutex m_;
    std::vector<std::string> calls_;
    platform::MemorySecureStore inner_;
};

// Hands every call to a GateStore the test keeps (the store under test owns this one).
class ForwardStore : public platform::SecureStore {
  public:
    explicit ForwardStore(std::shared_ptr<GateStore> to) : to_(std::move(to)) {}
    std::optional<std::string> Get(std::string_view k) override { return to_->Get(k); }
    bool Set(std::string_view k, std::string_view v) override { return to_->Set(k, v); }
    bool Delete(std::string_view k) override { return to_->Delete(k); }
    std::string_view BackendName() const override { return to_->BackendName(); }

  private:
    std::shared_ptr<GateStore> to_;
};

}  // namespace ab::test_support
