#pragma once
// Decodes camera frames for QR codes on a thread of its own, one frame at a time, so the frame
// that scans costs the main thread almost nothing. Frames are shared, never copied.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/camera.hpp"

namespace ab::platform {

class QrScanner {
  public:
    QrScanner();
    ~QrScanner();
    QrScanner(const QrScanner&) = delete;
    QrScanner& operator=(const QrScanner&) = delete;

    // Starts a fresh decode of `frame` unless one is running. Returns whether it was taken.
    bool Offer(const CameraFrame& frame);
    // Once per finished decode that found a code: its text. None otherwise; never waits.
    std::optional<std::string> TakeResult();
    // Forgets the decode running and any result not taken yet.
    void Cancel();
    bool Busy() const;

  private:
    void Run();

    mutable std::mutex mu_;
    std::condition_variable wake_;
    CameraFrame job_;
    bool hasJob_ = false, running_ = false, quit_ = false;
    std::uint64_t generation_ = 0;
    std::optional<std::string> result_;
    std::thread thread_;
};

}  // namespace ab::platform
