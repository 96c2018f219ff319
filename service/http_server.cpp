// The one translation unit that includes Boost.Beast and Boost.Asio.
#include "service/http_server.hpp"

#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/log.hpp"

namespace ab::service {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
// Each connection runs on a strand of its own, named by its type: held as the type-erased
// any_io_executor, every asynchronous operation and every post allocated a copy of it.
using Strand = net::strand<net::io_context::executor_type>;
using Socket = tcp::socket::rebind_executor<Strand>::other;
using TcpStream = beast::basic_stream<tcp, Strand>;
using Timer = net::basic_waitable_timer<std::chrono::steady_clock,
                                        net::wait_traits<std::chrono::steady_clock>, Strand>;

// Upper bound for one read of a file, and so for the buffer a connection holds while sending one.
constexpr size_t kFileChunk = 64 * 1024;
// Connections taken at once when several are waiting to be accepted.
constexpr int kAcceptBatch = 64;

// Header names and values never carry a line break into the answer.
std::string Clean(std::string_view s) {
    // The NUL is dropped along with the line breaks; "a\r\nX: b" comes out as the single line "aX:
    // b".
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    }
    return out;
}

// Uses insert for the listed headers, so a repeated name, such as several cookies, yields several
// fields where set would keep just the last. A name that is empty after cleaning is skipped.
template <class Fields>
void ApplyHeaders(Fields& msg, const HttpResponse& res) {
    msg.result(static_cast<unsigned>(res.status));
    if (!res.contentType.empty()) msg.set(http::field::content_type, Clean(res.contentType));
    for (const auto& [name, value] : res.headers) {
        std::string n = Clean(name);
        if (!n.empty()) msg.insert(n, Clean(value));
    }
}

// One answer on its way from whichever thread produced it to the connection's strand. The kind
// decides which of the other members count. An open descriptor in file belongs to the reply until
// a connection takes it over or CloseFd is called.
struct Reply {
    enum Kind { Normal, File, Stream, Broken } kind = Normal;
    HttpResponse res;
    FileSlice file;
    std::shared_ptr<EventStream> stream;
};

// Setting fd to -1 makes a second call harmless, which matters because both Close and the
// destructor of a connection call this. FileSlice copies share the descriptor number, so only one
// copy may be treated as the owner.
void CloseFd(FileSlice& f) {
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
}

class ConnectionBase;

}  // namespace

// State that the server object, the I/O objects and the connections have in common. The mutex
// guards live, perAddress and total, while the two flags are atomic so that strands can read them
// without it. Connections are listed weakly: the list lets Drain reach them but does not keep them
// alive.
struct HttpServer::Shared : std::enable_shared_from_this<HttpServer::Shared> {
    HttpServerOptions opt;
    ExchangeHandler handler;
    std::optional<ssl::context> tls;
    std::atomic<bool> stopping{false};
    std::atomic<bool> ioStopped{false};

    mutable std::mutex mu;
    std::condition_variable idle;
    std::unordered_map<ConnectionBase*, std::weak_ptr<ConnectionBase>> live;
    std::unordered_map<std::string, int> perAddress;
    size_t total = 0;

    Shared(HttpServerOptions o, ExchangeHandler h) : opt(std::move(o)), handler(std::move(h)) {}

    // Counts the connection as it lets it in, so each success must be matched by one Leave, which
    // the connection's destructor provides. With a limit of 2 per address, the third finds n = 2
    // and is refused. A per-address limit of zero or less switches that check off.
    bool Admit(const std::string& remote) {
        std::lock_guard lock(mu);
        if (total >= static_cast<size_t>(opt.maxConnections)) return false;
        auto it = perAddress.find(remote);
        int n = it == perAddress.end() ? 0 : it->second;
        if (opt.maxConnectionsPerAddress > 0 && n >= opt.maxConnectionsPerAddress) return false;
        perAddress[remote] = n + 1;
        ++total;
        return true;
    }

    void Leave(ConnectionBase* c, const std::string& remote) {
        std::lock_guard lock(mu);
        live.erase(c);
        auto it = perAddress.find(remote);
        // Removing the entry at zero keeps the map from growing with each address ever seen.
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
        --total;
        // Wakes Drain, which waits for the last connection to go.
        if (total == 0) idle.notify_all();
    }
};

// The I/O objects; destroyed before Shared, which the connections point to.
struct HttpServer::Io {
    std::shared_ptr<Shared> shared;
    net::io_context ioc;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::optional<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    int port = 0;

    void DoAccept();
    void OnAccept(beast::error_code ec, Socket socket);
    void Take(Socket socket);
};

namespace {

// The part of a connection that does not depend on TLS, so exchanges and the server can hold
// either kind. Its lifetime is shared among pending handlers and exchanges; when the last of them
// lets go, the destructor gives the place in the counts back. Deliver and Shutdown touch unguarded
// state and must run on the connection's strand.
class ConnectionBase : public std::enable_shared_from_this<ConnectionBase> {
  public:
    ConnectionBase(std::shared_ptr<HttpServer::Shared> shared, std::string remote, Strand executor)
        : shared_(std::move(shared)), remote_(std::move(remote)), executor_(std::move(executor)) {}
    virtual ~ConnectionBase() { shared_->Leave(this, remote_); }

    virtual void Run() = 0;
    virtual void Deliver(Reply reply) = 0;
    virtual void Shutdown() = 0;

    const Strand& Executor() const { return executor_; }
    HttpServer::Shared& Server() { return *shared_; }

  protected:
    std::shared_ptr<HttpServer::Shared> shared_;
    std::string remote_;
    Strand executor_;
};

// Links one request to its connection and may be kept and answered later from any thread. It holds
// the connection alive until then. The first answer wins, and later ones are dropped.
class ExchangeImpl final : public Exchange {
  public:
    ExchangeImpl(std::shared_ptr<ConnectionBase> conn, HttpRequest req, bool head)
        : conn_(std::move(conn)), req_(std::move(req)), head_(head) {}
    // A handler that lets go of the exchange without answering would leave the client waiting, so
    // a 500 goes out instead. Once I/O has stopped there is nothing left to post to.
    ~ExchangeImpl() override {
        if (!answered_ && !conn_->Server().ioStopped) {
            Reply r;
            r.res = HttpResponse::Text(500, "internal error");
            Send(std::move(r));
        }
    }

    const HttpRequest& Request() const override { return req_; }
    bool IsHead() const override { return head_; }

    void Respond(HttpResponse res) override {
        Reply r;
        r.res = std::move(res);
        Send(std::move(r));
    }
    void RespondFile(HttpResponse head, FileSlice file) override {
        Reply r;
        r.kind = Reply::File;
        r.res = std::move(head);
        r.file = file;
        Send(std::move(r));
    }
    void RespondStream(HttpResponse head, std::shared_ptr<EventStream> stream) override {
        Reply r;
        r.kind = Reply::Stream;
        r.res = std::move(head);
        r.stream = std::move(stream);
        Send(std::move(r));
    }
    void RespondBroken() override {
        Reply r;
        r.kind = Reply::Broken;
        Send(std::move(r));
    }
    void After(std::chrono::milliseconds delay, std::function<void()> fn) override {
        // The timer is captured by its own handler, because it would otherwise be destroyed, and
        // its wait cancelled, as soon as this method returns. The callback runs on the
        // connection's strand, so it should not block.
        auto timer = std::make_shared<net::steady_timer>(conn_->Executor(), delay);
        timer->async_wait([timer, fn = std::move(fn)](beast::error_code) { fn(); });
    }

  private:
    void Send(Reply r) {
        // The atomic exchange settles races between threads answering at once. A refused reply
        // still owns its file, so the descriptor is closed here.
        if (answered_.exchange(true) || conn_->Server().ioStopped) {
            CloseFd(r.file);
            return;
        }
        // Work on the connection has to happen on its strand, hence the post. Even an answer given
        // inside the handler is delivered after OnRead has returned.
        auto conn = conn_;
        net::post(conn->Executor(),
                  [conn, r = std::move(r)]() mutable { conn->Deliver(std::move(r)); });
    }

    std::shared_ptr<ConnectionBase> conn_;
    HttpRequest req_;
    bool head_;
    std::atomic<bool> answered_{false};
};

// Runs one client connection as a state machine on its strand: optional handshake, then read,
// handle and write in a loop, or a switch to streaming that lasts until the close. Each
// asynchronous handler captures a shared pointer to the connection, so it lives as long as an
// operation is pending. Because handlers on the strand never overlap, the members need no lock.
template <bool kTls>
class Connection final : public ConnectionBase {
    using Stream = std::conditional_t<kTls, beast::ssl_stream<TcpStream>, TcpStream>;

  public:
    // The shared pointer is copied into the base, not moved, since MakeStream still needs it for
    // the TLS context.
    Connection(Socket&& socket, std::shared_ptr<HttpServer::Shared> shared, std::string remote)
        : ConnectionBase(shared, std::move(remote), socket.get_executor()),
          stream_(MakeStream(std::move(socket), *shared)),
          heartbeat_(executor_) {}

    ~Connection() override { CloseFd(file_); }

    void Run() override {
        net::dispatch(executor_, [self = Self()] { self->Begin(); });
    }

    void Shutdown() override {
        // An idle keep-alive connection sits in Reading, so it closes at once, as does a request
        // that is only partly read.
        switch (state_) {
            case State::Handshake:
            case State::Reading:
            case State::Streaming:
                Close();
                break;
            default:
                keepAlive_ = false;  // answer what is in flight, then close
        }
    }

    // The connection may have closed while the handler was working; the reply is then dropped, and
    // its descriptor closed with it.
    void Deliver(Reply reply) override {
        if (state_ == State::Closed) {
            CloseFd(reply.file);
            return;
        }
        switch (reply.kind) {
            case Reply::Normal:
                return WriteResponse(std::move(reply.res));
            case Reply::File:
                return WriteFile(std::move(reply.res), reply.file);
            case Reply::Stream:
                return OpenStream(std::move(reply.res), std::move(reply.stream));
            case Reply::Broken:
                return WriteBroken();
        }
    }

  private:
    enum class State { Handshake, Reading, Handling, Writing, Streaming, Closed };

    static Stream MakeStream(Socket&& socket, HttpServer::Shared& shared) {
        if constexpr (kTls) {
            return Stream(std::move(socket), *shared.tls);
        } else {
            (void)shared;
            return Stream(std::move(socket));
        }
    }

    std::shared_ptr<Connection> Self() {
        return std::static_pointer_cast<Connection>(shared_from_this());
    }
    TcpStream& Lowest() { return beast::get_lowest_layer(stream_); }
    const HttpServerOptions& Opt() const { return shared_->opt; }

    void Begin() {
        if constexpr (kTls) {
            state_ = State::Handshake;
            // The handshake gets a deadline too, or a client that connects and stays silent would
            // hold its place for good.
            Lowest().expires_after(Opt().requestTimeout);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = Self()](beast::error_code ec) {
                                        if (ec) return self->Close();
                                        self->ReadRequest();
                                    });
        } else {
            ReadRequest();
        }
    }

    void ReadRequest() {
        if (state_ == State::Closed) return;
        if (shared_->stopping) return Close();
        state_ = State::Reading;
        // A parser serves one message, so each request gets a new one. The buffer is kept, because
        // it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(Opt().maxHeaderBytes));
        parser_->body_limit(Opt().maxBodyBytes);
        // One deadline for the whole request, the wait for its first byte included: a client
        // that drips a header line now and then is still dropped in time.
        Lowest().expires_after(Opt().requestTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = Self()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        // Close can run while a read is pending, and its completion still arrives here afterwards.
        if (state_ == State::Closed) return;
        if (ec) {
            if (ec == http::error::header_limit) {
                return Reject(431, "request header fields too large");
            }
            if (ec == http::error::body_limit) return Reject(413, "request body too large");
            // Protocol errors from the HTTP parser earn a 400. The two exceptions mean that the
            // peer closed, between requests or in the middle of one, so no one is left to answer;
            // timeouts and socket errors have other categories and close as well.
            bool parseError =
                ec.category() == http::make_error_code(http::error::bad_target).category() &&
                ec != http::error::end_of_stream && ec != http::error::partial_message;
            if (parseError) return Reject(400, "bad request");
            return Close();
        }
        // The handler may take longer than the request timeout; the method that writes the answer
        // sets its own deadline.
        Lowest().expires_never();
        auto msg = parser_->release();
        parser_.reset();
        HttpRequest req;
        req.method = std::string(msg.method_string());
        std::string_view target = msg.target();
        // Splitting comes before decoding, so a question mark that appears through decoding stays
        // part of the path. The query is passed on undecoded. A target without a question mark
        // gives q = npos, and substr then takes all of it.
        size_t q = target.find('?');
        auto path = PercentDecode(target.substr(0, q), false);
        if (!path || path->empty() || path->front() != '/') return Reject(400, "bad request");
        req.path = std::move(*path);
        if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
        // Repeated headers stay separate entries in the order received.
        for (const auto& f : msg) {
            req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        }
        req.body = std::move(msg.body());
        req.remoteAddress = ClientAddress(msg["X-Forwarded-For"]);
        keepAlive_ = msg.keep_alive();
        bool head = msg.method() == http::verb::head;
        head_ = head;
        // Set before the handler is called, so that a shutdown from here on lets the answer finish
        // instead of cutting the connection.
        state_ = State::Handling;
        auto exchange = std::make_shared<ExchangeImpl>(shared_from_this(), std::move(req), head);
        try {
            shared_->handler(exchange);
        } catch (const std::exception& e) {
            ab::log::Line(std::string("request handler failed: ") + e.what());
            // Has no effect if the handler had already answered before it threw.
            exchange->Respond(HttpResponse::Text(500, "internal error"));
        }
    }

    // The peer, or behind a trusted proxy the client it names last in X-Forwarded-For (the
    // entries before that came from the client and prove nothing).
    std::string ClientAddress(std::string_view forwarded) const {
        // The header counts only when the socket's peer is listed as a proxy. Of "A, B" just B is
        // used, trimmed of spaces; if it does not parse as an address, the peer's own is returned.
        // Formatting the parsed address gives one spelling for equal addresses. The connection
        // limits use the socket's peer, not this value.
        const auto& trusted = Opt().trustedProxies;
        if (forwarded.empty() ||
            std::find(trusted.begin(), trusted.end(), remote_) == trusted.end()) {
            return remote_;
        }
        size_t comma = forwarded.rfind(',');
        std::string_view last =
            comma == std::string_view::npos ? forwarded : forwarded.substr(comma + 1);
        while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
        while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
        beast::error_code ec;
        auto address = net::ip::make_address(std::string(last), ec);
        return ec ? remote_ : address.to_string();
    }

    // After a failed parse the position in the byte stream is unknown, so the connection cannot be
    // reused. head_ may still be set from an earlier request on this connection and would suppress
    // the error text.
    void Reject(int status, const char* text) {
        keepAlive_ = false;
        head_ = false;
        WriteResponse(HttpResponse::Text(status, text));
    }

    bool KeepAlive() const { return keepAlive_ && !shared_->stopping; }

    void WriteResponse(HttpResponse res) {
        // The write refers to the message instead of copying it, so the handler holds it until the
        // write is done.
        auto msg = std::make_shared<http::response<http::string_body>>();
        msg->version(11);
        ApplyHeaders(*msg, res);
        // The decision is taken once and carried to AfterAnswer, so the connection behaves as the
        // header told the client.
        bool keep = KeepAlive();
        msg->keep_alive(keep);
        // A HEAD answer announces the length a GET would have had but sends no body.
        if (head_) {
            msg->content_length(res.body.size());
        } else {
            msg->body() = std::move(res.body);
            msg->prepare_payload();
        }
        state_ = State::Writing;
        Lowest().expires_after(Opt().writeTimeout);
        http::async_write(stream_, *msg, [self = Self(), msg, keep](beast::error_code ec, size_t) {
            self->AfterAnswer(ec, keep);
        });
    }

    void AfterAnswer(beast::error_code ec, bool keep) {
        if (state_ == State::Closed) return;
        if (ec || !keep || shared_->stopping) return Close();
        ReadRequest();
    }

    void WriteFile(HttpResponse res, FileSlice file) {
        // Taking the descriptor over first means that each later exit, including an error while
        // the header is written, closes it through Close or the destructor.
        file_ = file;
        auto msg = std::make_shared<http::response<http::empty_body>>();
        msg->version(11);
        ApplyHeaders(*msg, res);
        bool keep = KeepAlive();
        msg->keep_alive(keep);
        msg->content_length(file.length);
        // Comes after content_length, so the header still names the full size while SendChunk
        // finds nothing to send.
        if (head_) {
            file_.length = 0;
        }
        state_ = State::Writing;
        Lowest().expires_after(Opt().writeTimeout);
        http::async_write(stream_, *msg, [self = Self(), msg, keep](beast::error_code ec, size_t) {
            if (ec) return self->Close();
            self->SendChunk(keep);
        });
    }

    // Sends the rest of the slice piece by piece, each completed write starting the next. A slice
    // of 150,000 bytes goes out as 65,536, 65,536 and 18,928. A short read is fine, since offset
    // and remaining length advance by what was really read. Reaching length zero closes the file
    // and continues like any other answer.
    void SendChunk(bool keep) {
        if (state_ == State::Closed) return;
        if (file_.length == 0) {
            CloseFd(file_);
            return AfterAnswer({}, keep);
        }
        chunk_.resize(kFileChunk);
        size_t want = static_cast<size_t>(std::min<uint64_t>(file_.length, kFileChunk));
        // Reading at an explicit offset leaves the descriptor's own position alone. The buffer
        // must not be touched again until the write below completes.
        ssize_t got = ::pread(file_.fd, chunk_.data(), want, static_cast<off_t>(file_.offset));
        if (got <= 0) {
            // The file shrank or broke under us: the client sees a short body, not a hang.
            ab::log::Line("a media file could not be read to its end");
            return Close();
        }
        auto n = static_cast<size_t>(got);
        // Each chunk gets its own deadline: a long file to a slow but reading client is fine.
        Lowest().expires_after(Opt().writeTimeout);
        net::async_write(stream_, net::buffer(chunk_.data(), n),
                         [self = Self(), keep, n](beast::error_code ec, size_t) {
                             if (ec) return self->Close();
                             self->file_.offset += n;
                             self->file_.length -= n;
                             self->SendChunk(keep);
                         });
    }

    void WriteBroken() {
        // The header promises 1024 bytes, none follow, and the connection closes: the client sees
        // an answer that breaks off.
        keepAlive_ = false;
        auto text = std::make_shared<std::string>(
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1024\r\n\r\n");
        state_ = State::Writing;
        Lowest().expires_after(Opt().writeTimeout);
        net::async_write(stream_, net::buffer(*text),
                         [self = Self(), text](beast::error_code, size_t) { self->Close(); });
    }

    void OpenStream(HttpResponse res, std::shared_ptr<EventStream> stream) {
        auto msg = std::make_shared<http::response<http::empty_body>>();
        msg->version(11);
        res.contentType = "text/event-stream";
        ApplyHeaders(*msg, res);
        msg->set(http::field::cache_control, "no-cache");
        msg->set("X-Accel-Buffering", "no");  // a proxy in front must not hold events back
        // No length: the body is the stream and ends when the connection does.
        msg->keep_alive(false);
        state_ = State::Writing;
        Lowest().expires_after(Opt().writeTimeout);
        // The response body is not part of this message; it travels along and becomes the first
        // text of the stream. The handler also holds the subscription, which buffers events
        // published while the header is being written.
        http::async_write(stream_, *msg,
                          [self = Self(), msg, stream, initial = std::move(res.body)](
                              beast::error_code ec, size_t) mutable {
                              if (ec) return self->Close();
                              self->StartStreaming(std::move(stream), std::move(initial));
                          });
    }

    void StartStreaming(std::shared_ptr<EventStream> stream, std::string initial) {
        if (state_ == State::Closed) return;
        if (shared_->stopping) return Close();
        // QueueText ignores texts in other states, so this has to come first.
        state_ = State::Streaming;
        // Stream writes keep their own deadline (see Heartbeat); the socket's timer would also
        // cut the read that watches for the client going away.
        Lowest().expires_never();
        // Queued before Attach, so the initial text precedes the events that were kept since the
        // subscription began.
        if (!initial.empty()) QueueText(std::move(initial));
        events_ = std::move(stream);
        // The connection owns the subscription, which owns these callbacks; a strong pointer in
        // them would form a cycle and neither would be freed. Posting also keeps socket work out
        // of the publisher's thread and away from the hub's lock.
        std::weak_ptr<Connection> weak = Self();
        Strand exec = executor_;
        events_->Attach(
            [weak, exec](std::string text) {
                net::post(exec, [weak, text = std::move(text)]() mutable {
                    if (auto self = weak.lock()) self->QueueText(std::move(text));
                });
            },
            [weak, exec] {
                net::post(exec, [weak] {
                    if (auto self = weak.lock()) self->EndStream();
                });
            });
        // Streams opened together (a service restart, a load test) must not all write their
        // comment line in the same instant, every interval, in front of the requests: the
        // first one comes at a random point of the second half of the interval.
        thread_local std::minstd_rand spread{std::random_device{}()};
        const auto every = Opt().eventHeartbeat;
        // With an interval of 30,000 ms the first beat comes after 15,000 plus a random 0 to
        // 15,000 ms. Later beats follow at the full interval, so the spread persists.
        ArmHeartbeat(every / 2 +
                     std::chrono::milliseconds(std::uniform_int_distribution<long long>(
                         0, std::max<long long>(0, (every - every / 2).count()))(spread)));
        WatchForClose();
    }

    // Ended by the service (its session logged out): what is queued goes out first.
    void EndStream() {
        if (state_ != State::Streaming) return;
        // With nothing queued or in flight no write completion will come to do the closing, so it
        // happens here.
        if (out_.empty() && !writing_) return Close();
        endAfterWrites_ = true;
    }

    // Appends to the queue and starts a write if none is running, since a stream allows one write
    // at a time. The byte count includes the text in flight, so a client that stops reading
    // reaches the limit even if only a few large texts are waiting.
    void QueueText(std::string text) {
        if (state_ != State::Streaming) return;
        outBytes_ += text.size();
        if (outBytes_ > Opt().maxStreamBacklog) {
            ab::log::Line("an event stream client reads too slowly; it is dropped");
            return Close();
        }
        out_.push_back(std::move(text));
        if (!writing_) WriteNext();
    }

    void WriteNext() {
        writing_ = true;
        writeStarted_ = std::chrono::steady_clock::now();
        // The front text is sent in place and stays in the deque until the write completes. Adding
        // at the back of a deque leaves references to its elements valid, so texts can be queued
        // meanwhile.
        net::async_write(stream_, net::buffer(out_.front()),
                         [self = Self()](beast::error_code ec, size_t) {
                             self->writing_ = false;
                             if (self->state_ != State::Streaming) return;
                             if (ec) return self->Close();
                             self->outBytes_ -= self->out_.front().size();
                             self->out_.pop_front();
                             if (!self->out_.empty()) return self->WriteNext();
                             if (self->endAfterWrites_) self->Close();
                         });
    }

    // Sends a comment line, which event stream clients ignore, to keep the connection in use and
    // to notice stuck writes. The check happens only at a beat: with a 15 s interval and a 20 s
    // write timeout, a write stuck since just after one beat passes the next at 15 s and is closed
    // at 30 s.
    void ArmHeartbeat(std::chrono::milliseconds after) {
        heartbeat_.expires_after(after);
        heartbeat_.async_wait([self = Self()](beast::error_code ec) {
            if (ec || self->state_ != State::Streaming) return;
            if (self->writing_ &&
                std::chrono::steady_clock::now() - self->writeStarted_ > self->Opt().writeTimeout) {
                return self->Close();
            }
            self->QueueText(": keep-alive\n\n");
            self->ArmHeartbeat(self->Opt().eventHeartbeat);
        });
    }

    void WatchForClose() {
        // A stream client has nothing more to say; whatever it sends is dropped, and the end of
        // its side (or an error) ends the stream.
        stream_.async_read_some(net::buffer(sink_), [self = Self()](beast::error_code ec, size_t) {
            if (self->state_ != State::Streaming) return;
            if (ec) return self->Close();
            self->WatchForClose();
        });
    }

    // Safe to reach by several paths, as the first call wins. Dropping events_ unsubscribes from
    // the hub, which takes the hub's lock; cancelling the timer and closing the socket complete
    // the pending operations, whose handlers then release the connection. The object itself goes
    // away with the last of them.
    void Close() {
        if (state_ == State::Closed) return;
        state_ = State::Closed;
        events_.reset();
        heartbeat_.cancel();
        CloseFd(file_);
        beast::error_code ignored;
        Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        Lowest().close();
    }

    Stream stream_;
    // Carries bytes read beyond the end of one request over to the next read.
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    State state_ = State::Reading;
    bool keepAlive_ = false;
    bool head_ = false;
    // Offset and length describe what is still to be sent, not the original slice.
    FileSlice file_;
    std::vector<char> chunk_;
    std::shared_ptr<EventStream> events_;
    std::deque<std::string> out_;
    // Sum of the sizes of the texts in out_, including the one being written.
    size_t outBytes_ = 0;
    bool writing_ = false;
    bool endAfterWrites_ = false;
    std::chrono::steady_clock::time_point writeStarted_;
    Timer heartbeat_;
    std::array<char, 512> sink_{};
};

}  // namespace

// One accept is pending at a time, and each new socket gets its own strand, which becomes the
// connection's. Capturing the raw pointer works because Stop joins the threads before the I/O
// objects are destroyed.
void HttpServer::Io::DoAccept() {
    acceptor->async_accept(net::make_strand(ioc),
                           [this](beast::error_code ec, Socket s) { OnAccept(ec, std::move(s)); });
}

void HttpServer::Io::OnAccept(beast::error_code ec, Socket socket) {
    if (shared->stopping || !acceptor->is_open()) return;
    if (ec) {
        if (ec == net::error::operation_aborted) return;
        // Out of descriptors, usually: wait a moment instead of spinning on the error.
        ab::log::Line("accepting a connection failed: " + ec.message());
        // The timer holds itself alive through its handler, and no accept is pending until it
        // fires.
        auto timer = std::make_shared<net::steady_timer>(acceptor->get_executor(),
                                                         std::chrono::milliseconds(50));
        timer->async_wait([this, timer](beast::error_code) {
            if (!shared->stopping) DoAccept();
        });
        return;
    }
    Take(std::move(socket));
    // A burst of new connections (every app reconnecting after a restart, a load test) would
    // otherwise be taken one per turn of the event loop, each behind the requests of all the
    // connections already open: the last ones would wait for hundreds of milliseconds. What is
    // waiting is taken now, in a bounded batch.
    for (int i = 1; i < kAcceptBatch && !shared->stopping; ++i) {
        beast::error_code next;
        Socket more(net::make_strand(ioc));
        acceptor->accept(more, next);
        if (next) break;  // nothing more waiting (or an error, which the next async accept reports)
        Take(std::move(more));
    }
    DoAccept();
}

void HttpServer::Io::Take(Socket socket) {
    beast::error_code peerEc;
    auto peer = socket.remote_endpoint(peerEc);
    // The peer can be gone before it is looked at; the socket then closes as it goes out of scope,
    // and nothing has been counted yet.
    if (peerEc) return;
    std::string remote = peer.address().to_string();
    if (!shared->Admit(remote)) {
        beast::error_code ignored;
        socket.close(ignored);
        return;
    }
    // Small writes such as single events go out at once instead of waiting to be combined. A
    // failure here is ignored, as the connection works without it.
    socket.set_option(tcp::no_delay(true), peerEc);
    std::shared_ptr<ConnectionBase> conn;
    if (shared->tls) {
        conn = std::make_shared<Connection<true>>(std::move(socket), shared, std::move(remote));
    } else {
        conn = std::make_shared<Connection<false>>(std::move(socket), shared, std::move(remote));
    }
    {
        // Listed before it runs, so that Drain can find it. One listed after Drain has copied the
        // list still ends, because ReadRequest checks the stopping flag.
        std::lock_guard lock(shared->mu);
        shared->live.emplace(conn.get(), conn);
    }
    conn->Run();
}

HttpServer::HttpServer(HttpServerOptions options, ExchangeHandler handler)
    : shared_(std::make_shared<Shared>(std::move(options), std::move(handler))) {}

HttpServer::~HttpServer() {
    Stop();
}

// Zero before Start and after Stop; in between it is the port really bound.
int HttpServer::Port() const {
    return io_ ? io_->port : 0;
}

size_t HttpServer::OpenConnections() const {
    std::lock_guard lock(shared_->mu);
    return shared_->total;
}

// Prepares TLS, binds the address and starts the threads, in that order, and throws on failure
// with io_ unset or reset, so that a later Stop has nothing to undo.
void HttpServer::Start() {
    const HttpServerOptions& opt = shared_->opt;
    if (!opt.tlsCert.empty() || !opt.tlsKey.empty()) {
        if (opt.tlsCert.empty() || opt.tlsKey.empty()) {
            throw std::runtime_error("--tls-cert and --tls-key go together");
        }
        try {
            shared_->tls.emplace(ssl::context::tls_server);
            auto& ctx = *shared_->tls;
            ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                            ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                            ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
            ctx.use_certificate_chain_file(opt.tlsCert);
            ctx.use_private_key_file(opt.tlsKey, ssl::context::pem);
            // Idle connections (event streams above all) give their TLS buffers back.
            SSL_CTX_set_mode(ctx.native_handle(), SSL_MODE_RELEASE_BUFFERS);
        } catch (const std::exception&) {
            // Take chooses the TLS connection type by whether this is set, so a half-loaded
            // context must not remain.
            shared_->tls.reset();
            throw std::runtime_error("cannot load the TLS certificate or key");
        }
    }
    io_ = std::make_unique<Io>();
    io_->shared = shared_;
    Io& io = *io_;
    beast::error_code ec;
    tcp::endpoint endpoint;
    auto address = net::ip::make_address(opt.host, ec);
    // A host that is not a numeric address is resolved as a name, and the first result is used.
    if (ec) {
        tcp::resolver resolver(io.ioc);
        auto results = resolver.resolve(opt.host, std::to_string(opt.port), ec);
        if (ec || results.empty()) throw std::runtime_error("cannot resolve " + opt.host);
        endpoint = results.begin()->endpoint();
    } else {
        endpoint = tcp::endpoint(address, static_cast<unsigned short>(opt.port));
    }
    io.acceptor.emplace(net::make_strand(io.ioc));
    // Does not return. The error code and the options live outside the I/O objects, so the message
    // can still be built after the reset; the io reference is dead from then on.
    auto fail = [&](const char* what) {
        io_.reset();
        throw std::runtime_error(std::string(what) + " " + opt.host + ":" +
                                 std::to_string(opt.port) + ": " + ec.message());
    };
    io.acceptor->open(endpoint.protocol(), ec);
    if (ec) fail("cannot listen on");
    // Lets a restarted server bind while old connections on the port are still in their closing
    // wait.
    io.acceptor->set_option(net::socket_base::reuse_address(true), ec);
    io.acceptor->bind(endpoint, ec);
    if (ec) fail("cannot bind to");
    io.acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec) fail("cannot listen on");
    // Read back from the socket, because a configured port of 0 makes the system choose one.
    io.port = io.acceptor->local_endpoint().port();
    // The batch in OnAccept takes waiting connections without blocking.
    io.acceptor->non_blocking(true, ec);
    if (ec) fail("cannot listen on");
    // Keeps run() from returning, and its thread from ending, at a moment when no operation is
    // pending.
    io.work.emplace(io.ioc.get_executor());
    io.DoAccept();
    int n = std::max(1, opt.ioThreads);
    for (int i = 0; i < n; ++i) io.threads.emplace_back([&io] { io.ioc.run(); });
}

// Stops accepting, closes idle connections and streams, and waits up to the grace period for
// answers in progress. The threads keep running, since they have to finish those answers; Stop
// ends them. It blocks its caller, so it must not be called from an I/O thread.
void HttpServer::Drain(std::chrono::milliseconds grace) {
    if (!io_) return;
    shared_->stopping = true;
    // The acceptor may be in use on its strand, so it is closed there and not from this thread.
    net::post(io_->acceptor->get_executor(), [io = io_.get()] {
        beast::error_code ignored;
        io->acceptor->close(ignored);
    });
    std::vector<std::shared_ptr<ConnectionBase>> conns;
    {
        std::lock_guard lock(shared_->mu);
        for (auto& [raw, weak] : shared_->live) {
            if (auto c = weak.lock()) conns.push_back(std::move(c));
        }
    }
    for (auto& c : conns) {
        net::post(c->Executor(), [c] { c->Shutdown(); });
    }
    // Must happen before the lock below: if one of these pointers is the last, the connection's
    // destructor calls Leave, which takes the same mutex.
    conns.clear();
    std::unique_lock lock(shared_->mu);
    shared_->idle.wait_for(lock, grace, [this] { return shared_->total == 0; });
}

// Ends at once, dropping unfinished answers; call Drain first to let them complete. A second call
// finds io_ empty and returns. It joins the I/O threads and so cannot run on one of them.
void HttpServer::Stop() {
    if (!io_) return;
    shared_->stopping = true;
    io_->work.reset();
    io_->ioc.stop();
    for (auto& t : io_->threads) {
        if (t.joinable()) t.join();
    }
    // Set before the context is destroyed, because discarding its pending handlers can destroy
    // exchanges, whose destructors would otherwise try to post a 500 to it.
    shared_->ioStopped = true;
    // Connections still held by pending handlers go with the I/O context.
    io_.reset();
}

}  // namespace ab::service
