#pragma once
// The provider stand-ins behind a small HTTP server of their own on a free loopback port.
#include <httplib.h>

#include <string>
#include <thread>

#include "service/providers/standins.hpp"

namespace ab::service::testing {

class StandInServer {
  public:
    StandInServer() {
        auto handle = [](const httplib::Request& req, httplib::Response& res) {
            providers::PlainRequest r;
            r.method = req.method;
            r.path = req.path;
            for (const auto& [name, value] : req.params) {
                if (!r.query.empty()) r.query += '&';
                r.query += httplib::detail::encode_query_param(name) + "=" +
                           httplib::detail::encode_query_param(value);
            }
            r.body = req.body;
            for (const auto& [n, v] : req.headers) r.headers.push_back({n, v});
            providers::PlainResponse out = providers::ProviderStandIns::Shared().Handle(r);
            res.status = out.status;
            for (const auto& [n, v] : out.headers) res.set_header(n, v);
            res.set_content(out.body, out.contentType);
        };
        server_.Get(".*", handle);
        server_.Post(".*", handle);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~StandInServer() { Stop(); }
    void Stop() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace ab::service::testing
