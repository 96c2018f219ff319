#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <thread>

#include "platform/loopback.hpp"

using namespace ab::platform;
using namespace std::chrono_literals;

namespace {

// Gives a connected socket that the caller closes, or -1 when nobody listens on the port, which
// the one-shot check relies on.
int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // Bounds each recv to two seconds, so an answer that never comes fails a check instead of
    // hanging the run.
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

std::string ReadToEnd(int fd) {
    // Filled until the peer closes or recv fails, time-out included; what arrived before that is
    // still returned.
    std::string out;
    char buf[1024];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

// Frames of the app: poll until a request arrives (or give up).
std::optional<LoopbackRequest> PollFrames(LoopbackListener& l, int frames = 500) {
    for (int i = 0; i < frames; ++i) {
        if (auto r = l.Poll()) return r;
        std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
}

TEST(Loopback, FreePortCanBeListenedOn) {
    int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    LoopbackListener l;
    ASSERT_TRUE(l.Start(port));
    EXPECT_EQ(l.port(), port);
}

TEST(Loopback, AnswersOneRequestWithItsPageAndStops) {
    LoopbackListener l;
    ASSERT_TRUE(l.Start(0));
    // Port 0 lets the system choose, and port() then gives the chosen number.
    ASSERT_GT(l.port(), 0);
    EXPECT_FALSE(l.Poll());  // nothing yet, and no blocking

    // A speculative connection that never sends must not hold up the real one.
    int idle = Connect(l.port());
    ASSERT_GE(idle, 0);
    int c = Connect(l.port());
    ASSERT_GE(c, 0);
    std::string req =
        "GET /?code=4%2F0Ab&state=xyz HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: t\r\n\r\n";
    // Sent in two pieces: the listener must wait for the end of the headers.
    ASSERT_EQ(::send(c, req.data(), 20, 0), 20);
    // Twenty bytes end inside the query, just after "&s", so no request may come out yet.
    EXPECT_FALSE(PollFrames(l, 5));
    ASSERT_EQ(::send(c, req.data() + 20, req.size() - 20, 0),
              static_cast<ssize_t>(req.size() - 20));

    auto r = PollFrames(l);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "GET");
    EXPECT_EQ(r->path, "/");
    // The query stays as sent, while params holds decoded values: 4%2F0Ab becomes 4/0Ab.
    EXPECT_EQ(r->query, "code=4%2F0Ab&state=xyz");
    EXPECT_EQ(r->params["code"], "4/0Ab");
    EXPECT_EQ(r->params["state"], "xyz");

    const std::string page = "<html><body>Lütfen uygulamaya dönün.</body></html>";
    l.Respond(page);
    std::string answer = ReadToEnd(c);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_NE(answer.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    // The byte count, not the character count.
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(page.size()) + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(answer.ends_with("\r\n\r\n" + page));
    ::close(c);
    ::close(idle);

    // One-shot: nobody is listening any more.
    EXPECT_FALSE(l.listening());
    EXPECT_LT(Connect(l.port()), 0);
}

TEST(Loopback, OversizedOrMalformedRequestsAreTurnedAwayAndListeningGoesOn) {
    LoopbackListener l;
    ASSERT_TRUE(l.Start(0));
    int big = Connect(l.port());
    // These 20005 bytes hold no line end, so the request can only be refused for its size.
    std::string huge = "GET /" + std::string(20000, 'a');
    ::send(big, huge.data(), huge.size(), MSG_NOSIGNAL);
    int bad = Connect(l.port());
    std::string garbage = "hello\r\n\r\n";
    ::send(bad, garbage.data(), garbage.size(), 0);
    EXPECT_FALSE(PollFrames(l, 50));
    EXPECT_TRUE(ReadToEnd(bad).starts_with("HTTP/1.1 400"));
    EXPECT_TRUE(l.listening());
    ::close(big);
    ::close(bad);

    int good = Connect(l.port());
    std::string req = "GET /?error=access_denied HTTP/1.1\r\n\r\n";
    ::send(good, req.data(), req.size(), 0);
    auto r = PollFrames(l);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->params["error"], "access_denied");
    ::close(good);
}

}  // namespace
