/*
 * Accepts TCP connections and copies bytes between each one and a backend, starting with the next
 * backend in turn. RunBalancer checks the addresses, listens and runs the event loop; an accepted
 * socket is handed to a Pipe, which finds a backend and then runs two independent copy loops. A
 * Pipe lives as long as a pending handler holds it. The handlers run on the single thread inside
 * ioc.run(), so the shared turn counter and the sockets need no locks.
 */
#include "service/balancer.hpp"

// Asio's headers of this Boost version use std::exchange without including it.
#include <utility>

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "common/log.hpp"

namespace ab::service {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

std::optional<tcp::endpoint> ParseEndpoint(const std::string& text) {
    // The last colon separates the port, so "[::1]:8080" gives the host "::1" and port 8080. Names
    // are not resolved, apart from "localhost", which stands for 127.0.0.1.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    error_code ec;
    auto address = net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) return std::nullopt;
    try {
        // An empty, non-numeric or far too large port makes stoi throw, which ends as nullopt
        // below.
        int port = std::stoi(text.substr(colon + 1));
        if (port < 0 || port > 65535) return std::nullopt;
        return tcp::endpoint(address, static_cast<unsigned short>(port));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One client connection and its backend; each direction copies until its end, then passes the
// end on, so both sides see a clean close.
class Pipe : public std::enable_shared_from_this<Pipe> {
  public:
    // Must be owned by a shared_ptr before Start, since the handlers call shared_from_this. The
    // backend list is kept by reference and has to outlive the Pipe.
    Pipe(tcp::socket client, const std::vector<tcp::endpoint>& backends, size_t first)
        : client_(std::move(client)),
          server_(client_.get_executor()),
          backends_(backends),
          next_(first) {}

    void Start() { TryBackend(0); }

  private:
    // `tried` counts the backends that have failed for this client. With three backends and next_
    // at 4 the order is 1, 2, 0, and then the client is closed. The test also comes before the
    // modulo, so an empty list never divides by zero.
    void TryBackend(size_t tried) {
        if (tried == backends_.size()) {
            ab::log::Line("balancer: no backend accepts connections");
            error_code ignored;
            client_.close(ignored);
            return;
        }
        const tcp::endpoint& to = backends_[(next_ + tried) % backends_.size()];
        server_.async_connect(to, [self = shared_from_this(), tried](error_code ec) {
            if (ec) {
                error_code ignored;
                self->server_.close(ignored);
                // A fresh socket for the next attempt: the state after a failed connect is not
                // dependable, and the next endpoint may be of another address family.
                self->server_ = tcp::socket(self->client_.get_executor());
                return self->TryBackend(tried + 1);
            }
            // Small pieces are passed on at once instead of being held back to fill a packet. A
            // failure to set the option is ignored, as forwarding works without it.
            self->server_.set_option(tcp::no_delay(true), ec);
            self->client_.set_option(tcp::no_delay(true), ec);
            self->Copy(self->client_, self->server_, self->up_);
            self->Copy(self->server_, self->client_, self->down_);
        });
    }

    // Reads again only when the previous write is complete, so the buffer is never overwritten
    // while in use and a slow receiver slows the sender down. The captured references point to
    // members, which `self` keeps alive.
    void Copy(tcp::socket& from, tcp::socket& to, std::array<char, 16384>& buf) {
        from.async_read_some(net::buffer(buf), [self = shared_from_this(), &from, &to, &buf](
                                                   error_code ec, size_t n) {
            if (ec) {
                error_code ignored;
                // Only the sending side is closed, so the other direction goes on: a client that
                // has finished its request can still receive the answer.
                to.shutdown(tcp::socket::shutdown_send, ignored);
                return;
            }
            net::async_write(to, net::buffer(buf.data(), n),
                             [self, &from, &to, &buf](error_code wec, size_t) {
                                 if (wec) {
                                     error_code ignored;
                                     // Closing both sockets also cancels the pending operation of
                                     // the opposite loop, so that one ends too and the Pipe is
                                     // freed.
                                     from.close(ignored);
                                     to.close(ignored);
                                     return;
                                 }
                                 self->Copy(from, to, buf);
                             });
        });
    }

    tcp::socket client_, server_;
    const std::vector<tcp::endpoint>& backends_;
    size_t next_;
    std::array<char, 16384> up_{}, down_{};
};

}  // namespace

// Returns 2 for bad arguments, 1 when it cannot listen and 0 after a stop signal.
int RunBalancer(const std::string& listen, const std::vector<std::string>& backendTexts) {
    auto at = ParseEndpoint(listen);
    if (!at) {
        std::cerr << "annebaba-service: balance: bad address " << listen << " (HOST:PORT)\n";
        return 2;
    }
    std::vector<tcp::endpoint> backends;
    for (const auto& b : backendTexts) {
        auto e = ParseEndpoint(b);
        if (!e) {
            std::cerr << "annebaba-service: balance: bad backend " << b << " (HOST:PORT)\n";
            return 2;
        }
        backends.push_back(*e);
    }
    if (backends.empty()) {
        std::cerr << "annebaba-service: balance: no backends\n";
        return 2;
    }
    // Declared after `backends` and therefore destroyed before it: handlers still pending, with
    // the Pipes they hold, go while the list they refer to exists.
    net::io_context ioc;
    tcp::acceptor acceptor(ioc);
    error_code ec;
    acceptor.open(at->protocol(), ec);
    // Each step runs only if the ones before it succeeded, so `ec` keeps the first failure for the
    // message.
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(*at, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        std::cerr << "annebaba-service: balance: cannot listen on " << listen << ": "
                  << ec.message() << "\n";
        return 1;
    }
    size_t turn = 0;
    std::function<void()> accept = [&] {
        acceptor.async_accept([&](error_code aec, tcp::socket s) {
            if (aec == net::error::operation_aborted) return;
            // A failed accept costs no turn and does not stop the loop; only the cancelled
            // operation does.
            if (!aec) std::make_shared<Pipe>(std::move(s), backends, turn++)->Start();
            accept();
        });
    };
    accept();
    net::signal_set stop(ioc, SIGINT, SIGTERM);
    // Stops at once: open connections are cut, not drained.
    stop.async_wait([&](error_code, int) { ioc.stop(); });
    // Asked from the socket, because with port 0 the system chose the real one.
    auto local = acceptor.local_endpoint();
    std::cout << "balancing on " << local.address().to_string() << ":" << local.port() << std::endl;
    ioc.run();
    return 0;
}

}  // namespace ab::service
