#pragma once
// Test clips (made once per build by scripts/make-test-clip.sh) and a cpp-httplib server on a
// free loopback port that serves them, over TLS when given a certificate.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/unit/platform/test_certs.hpp"

namespace ab::testing {

// 100 s, 160 x 90 at 10 frames per second, with a sine tone: long enough for a clip window
// of 30 to 90 s inside it.
inline std::string WindowClipPath() {
    return ANNEBABA_TEST_CLIP_DIR "/window.mp4";
}

class ClipServer {
  public:
    // Serves /clip.mp4 with range requests and /stream.mp4 without (sent in chunks of unknown
    // length, so it cannot seek).
    explicit ClipServer(const std::string& file, const CertFiles* tls = nullptr) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        body_ = std::make_shared<std::string>(ss.str());
        if (tls) {
            server_ = std::make_unique<httplib::SSLServer>(tls->cert.c_str(), tls->key.c_str());
        } else {
            server_ = std::make_unique<httplib::Server>();
        }
        auto body = body_;
        server_->Get("/clip.mp4", [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(*body, "video/mp4");
        });
        server_->Get("/stream.mp4", [body](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "video/mp4", [body](size_t offset, httplib::DataSink& sink) {
                    size_t n = std::min<size_t>(64 * 1024, body->size() - offset);
                    if (n > 0) sink.write(body->data() + offset, n);
                    if (offset + n >= body->size()) sink.done();
                    return true;
                });
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ClipServer() {
        server_->stop();
        thread_.join();
    }
    ClipServer(const ClipServer&) = delete;
    ClipServer& operator=(const ClipServer&) = delete;

    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
        std::string scheme = dynamic_cast<httplib::SSLServer*>(server_.get()) ? "https" : "http";
        return scheme + "://" + host + ":" + std::to_string(port_) + path;
    }
    bool HasBody() const { return !body_->empty(); }

  private:
    std::shared_ptr<std::string> body_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace ab::testing
