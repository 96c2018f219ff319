#pragma once
// Plays the system browser for automation (the driver's scripts and end-to-end tests): opens
// an address, follows redirects as a browser does, reads the page's title, text and links, and
// follows a link by its text. Requests go through the app's HTTP client and advance once per
// frame, so a redirect to the app's own loopback listener is answered by the app's frame loop.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.hpp"

namespace ab::platform {

class BrowserPlayer {
  public:
    struct Link {
        std::string href;  // resolved against the page's address
        std::string text;  // visible text, whitespace collapsed
    };

    // Starts loading `url` (the current page stays until the new one has arrived).
    void Open(std::string url);
    // Loads the link of the current page whose text contains `text`; false (with the reason)
    // when there is none.
    bool Follow(std::string_view text, std::string* why = nullptr);
    // Once per frame.
    void Poll();

    bool busy() const { return request_.valid(); }
    // The address, HTTP status and HTML of the last page that arrived.
    const std::string& url() const { return url_; }
    int status() const { return status_; }
    const std::string& html() const { return html_; }
    // Why the last load failed (transport failure or too many redirects); empty otherwise.
    const std::string& error() const { return error_; }

    // A run of visible text and the element it stands in ("h1", "p", "a" for a link and the
    // parts inside it, "small", "body" for loose text).
    struct Block {
        std::string tag;
        std::string text;
    };

    std::string Title() const;
    std::vector<Block> TextBlocks() const;
    // The page's visible text, one line per block (headings, paragraphs, links, line breaks).
    std::vector<std::string> TextLines() const;
    std::vector<Link> Links() const;

    // `href` against `base`: absolute http(s) addresses as they are, "/path" on base's origin.
    static std::string Resolve(std::string_view base, std::string_view href);

    static constexpr int kMaxRedirects = 5;

  private:
    void Load(std::string url);

    RequestHandle request_;
    std::string loading_;
    int redirects_ = 0;
    std::string url_;
    int status_ = 0;
    std::string html_;
    std::string error_;
};

}  // namespace ab::platform
