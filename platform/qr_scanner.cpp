/*
 * Hands one camera frame at a time to a worker thread, which decodes it with the lock released and
 * leaves the text for the caller to collect. One mutex guards the job slot, the flags, the
 * generation counter and the result, while the condition variable wakes the worker for a job or
 * for quitting.
 */
#include "platform/qr_scanner.hpp"

#include <utility>

#include "platform/qr.hpp"

namespace ab::platform {

QrScanner::QrScanner() : thread_([this] { Run(); }) {}

QrScanner::~QrScanner() {
    {
        std::lock_guard lock(mu_);
        quit_ = true;
    }
    wake_.notify_all();
    // Waits out a decode under way; a job still queued is dropped, because the worker checks quit_
    // first.
    thread_.join();
}

bool QrScanner::Offer(const CameraFrame& frame) {
    if (!frame.rgba || frame.width <= 0 || frame.height <= 0) return false;
    {
        std::lock_guard lock(mu_);
        if (hasJob_ || running_) return false;
        job_ = frame;
        hasJob_ = true;
    }
    wake_.notify_one();
    return true;
}

std::optional<std::string> QrScanner::TakeResult() {
    std::lock_guard lock(mu_);
    return std::exchange(result_, std::nullopt);
}

void QrScanner::Cancel() {
    std::lock_guard lock(mu_);
    ++generation_;
    hasJob_ = false;
    job_ = {};
    result_.reset();
}

bool QrScanner::Busy() const {
    std::lock_guard lock(mu_);
    return hasJob_ || running_;
}

void QrScanner::Run() {
    std::unique_lock lock(mu_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || hasJob_; });
        if (quit_) return;
        CameraFrame frame = std::move(job_);
        job_ = {};
        hasJob_ = false;
        running_ = true;
        // Cancel cannot stop a running decode, so it bumps the counter instead: a text decoded
        // under generation 5 is discarded once the counter reads 6.
        std::uint64_t generation = generation_;
        lock.unlock();
        auto text = DecodeQr(frame.rgba->data(), frame.width, frame.height);
        frame = {};
        lock.lock();
        running_ = false;
        if (text && generation == generation_) result_ = std::move(text);
    }
}

}  // namespace ab::platform
