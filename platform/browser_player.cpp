/*
 * Loads pages over HTTP without blocking and picks title, text and links out of the raw HTML with
 * simple string scanning instead of a parsed tree. Open starts a fresh chain of requests through
 * Load, and Poll later collects the response and either loads the redirect target or stores the
 * page. The readers work on the stored html_ anew at each call, so they show the previous page
 * until Poll accepts the next one. Links resolves addresses against url_, and Follow feeds a
 * matching one back into Open.
 */
#include "platform/browser_player.hpp"

#include <cctype>

namespace ab::platform {
namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 become where char is signed.
char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The position of `needle` in `hay` from `from`, ASCII case-insensitive.
size_t FindNoCase(std::string_view hay, std::string_view needle, size_t from = 0) {
    // An empty needle counts as not found, unlike with std::string_view::find, so Follow with an
    // empty text matches no link.
    if (needle.empty() || hay.size() < needle.size()) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && Lower(hay[i + k]) == Lower(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// Replaces the few entities listed here, matched with exact case; any other stays as written. It
// makes a single pass, so "&amp;lt;" becomes "&lt;" and not "<".
std::string DecodeEntities(std::string_view s) {
    static const std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'},  {"&lt;", '<'},    {"&gt;", '>'},  {"&quot;", '"'},
        {"&#39;", '\''}, {"&apos;", '\''}, {"&nbsp;", ' '}};
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        bool replaced = false;
        if (s[i] == '&') {
            for (auto [name, ch] : kNamed) {
                if (s.substr(i, name.size()) == name) {
                    out += ch;
                    // The loop adds the last step itself: for "&lt;" at 0, i becomes 3 here and
                    // then 4, just past the entity.
                    i += name.size() - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += s[i];
    }
    return out;
}

std::string Collapse(std::string_view s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            // A run of whitespace is only remembered here and written as one space before the next
            // visible character. Leading and trailing runs therefore vanish: " a \n b " becomes "a
            // b".
            space = !out.empty();
        } else {
            if (space) out += ' ';
            space = false;
            out += c;
        }
    }
    return out;
}

// The tag's name, lower case, without '/' ("a", "/a" -> "a").
std::string TagName(std::string_view tag) {
    // The tag must not be empty, since front() reads its first character; Blocks checks that
    // before calling.
    size_t i = tag.front() == '/' ? 1 : 0;
    std::string name;
    while (i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i]))) {
        name += Lower(tag[i++]);
    }
    return name;
}

// Tags that end the current run of text. Others, such as span or b, leave the text flowing on in
// the same block.
bool IsBlock(std::string_view name) {
    for (std::string_view b : {"p", "h1", "h2", "h3", "div", "br", "a", "small", "li", "main",
                               "body", "title", "section", "header", "footer"}) {
        if (name == b) return true;
    }
    return false;
}

// The value of attribute `name` in a tag's text (double or single quotes).
std::string Attribute(std::string_view tag, std::string_view name) {
    size_t pos = 0;
    while ((pos = FindNoCase(tag, name, pos)) != std::string_view::npos) {
        // Whitespace must stand before the name, so that looking for "href" does not stop at
        // "data-href".
        bool startOk =
            pos > 0 && (tag[pos - 1] == ' ' || tag[pos - 1] == '\t' || tag[pos - 1] == '\n');
        size_t eq = pos + name.size();
        while (eq < tag.size() && tag[eq] == ' ') ++eq;
        if (startOk && eq < tag.size() && tag[eq] == '=') {
            size_t v = eq + 1;
            while (v < tag.size() && tag[v] == ' ') ++v;
            if (v < tag.size() && (tag[v] == '"' || tag[v] == '\'')) {
                // The value ends at the same kind of quote that opened it, so the other kind may
                // appear inside. Unquoted values are not read.
                size_t end = tag.find(tag[v], v + 1);
                if (end != std::string_view::npos) {
                    return DecodeEntities(tag.substr(v + 1, end - v - 1));
                }
            }
        }
        pos += name.size();
    }
    return {};
}

// Text between tags of the body, split into blocks, each with the tag it stands in;
// <head>, <style> and <script> are skipped.
std::vector<BrowserPlayer::Block> Blocks(std::string_view html) {
    std::vector<BrowserPlayer::Block> blocks;
    std::string current;
    std::string tag = "body";
    // Stores the collected text under the current tag, so it has to run before tag changes.
    // Entities are decoded here, after the tags were split off, so that a "&lt;" in the text is
    // not taken for the start of a tag.
    auto flush = [&] {
        std::string t = Collapse(DecodeEntities(current));
        if (!t.empty()) blocks.push_back({tag, t});
        current.clear();
    };
    size_t body = FindNoCase(html, "<body");
    // Starting at "<body" leaves out the head; a fragment without a body tag is read from its
    // beginning.
    size_t i = body == std::string_view::npos ? 0 : body;
    while (i < html.size()) {
        if (html[i] != '<') {
            current += html[i++];
            continue;
        }
        size_t end = html.find('>', i);
        if (end == std::string_view::npos) break;
        std::string_view inside = html.substr(i + 1, end - i - 1);
        std::string name = inside.empty() ? "" : TagName(inside);
        bool closing = !inside.empty() && inside.front() == '/';
        if ((name == "style" || name == "script" || name == "head") && !closing) {
            size_t close = FindNoCase(html, "</" + name, end);
            i = close == std::string_view::npos ? html.size() : html.find('>', close) + 1;
            continue;
        }
        if (IsBlock(name)) {
            flush();
            // Text after a closing tag belongs to the enclosing block; a link's parts stay
            // with the link.
            if (!closing) {
                // A line break splits the text but keeps the element: "<h1>A<br>B</h1>" gives two
                // "h1" blocks, "A" and "B".
                tag = name == "br" ? tag : name;
            } else if (name == "small") {
                tag = "a";
            } else {
                tag = "body";
            }
        }
        i = end + 1;
    }
    flush();
    return blocks;
}

}  // namespace

void BrowserPlayer::Open(std::string url) {
    // The count is reset here and not in Load, because Poll also calls Load for each redirect and
    // the limit must hold over the whole chain.
    redirects_ = 0;
    error_.clear();
    Load(std::move(url));
}

void BrowserPlayer::Load(std::string url) {
    request_.Cancel();
    // Copied before url is moved away below. Poll needs it to resolve a relative Location and to
    // set url_ when the page arrives.
    loading_ = url;
    HeaderTable h{{"Accept", "text/html,application/xhtml+xml,*/*;q=0.8"},
                  {"User-Agent", "annebaba-automation-browser"}};
    request_ = Http::Get(std::move(url), std::move(h));
}

bool BrowserPlayer::Follow(std::string_view text, std::string* why) {
    // The first match in page order wins, ignoring ASCII case. True only means that loading has
    // started; the page itself arrives in a later Poll.
    for (const Link& l : Links()) {
        if (FindNoCase(l.text, text) != std::string_view::npos) {
            Open(l.href);
            return true;
        }
    }
    if (why) *why = "no link reads \"" + std::string(text) + "\" on " + url_;
    return false;
}

void BrowserPlayer::Poll() {
    if (!request_.valid() || !request_.done()) return;
    // Copied out because the handle is cleared next, which also makes busy() false unless a
    // redirect starts another request.
    const HttpResponse r = request_.response();
    request_ = {};
    if (!r.ok()) {
        error_ = std::string(OutcomeName(r.outcome)) + (r.error.empty() ? "" : ": " + r.error);
        return;
    }
    auto location = r.headers.Get("Location");
    // A 3xx answer without a Location is kept as an ordinary page.
    if (r.httpCode >= 300 && r.httpCode < 400 && location && !location->empty()) {
        // With a limit of 5, five redirects are followed and the sixth ends in an error, with the
        // previous page still in place.
        if (++redirects_ > kMaxRedirects) {
            error_ = "too many redirects";
            return;
        }
        Load(Resolve(loading_, *location));
        return;
    }
    // After redirects this is the last address requested, which is the right base for the page's
    // relative links.
    url_ = loading_;
    status_ = r.httpCode;
    html_ = r.body;
}

std::string BrowserPlayer::Title() const {
    size_t open = FindNoCase(html_, "<title");
    if (open == std::string::npos) return {};
    size_t start = html_.find('>', open);
    size_t end = FindNoCase(html_, "</title", open);
    // Without a complete opening tag and a closing tag after it, the title counts as empty.
    if (start == std::string::npos || end == std::string::npos || end < start) return {};
    return Collapse(DecodeEntities(std::string_view(html_).substr(start + 1, end - start - 1)));
}

std::vector<BrowserPlayer::Block> BrowserPlayer::TextBlocks() const {
    return Blocks(html_);
}

std::vector<std::string> BrowserPlayer::TextLines() const {
    std::vector<std::string> out;
    for (auto& b : Blocks(html_)) out.push_back(std::move(b.text));
    return out;
}

std::vector<BrowserPlayer::Link> BrowserPlayer::Links() const {
    std::vector<Link> out;
    std::string_view html = html_;
    size_t pos = 0;
    while ((pos = FindNoCase(html, "<a", pos)) != std::string_view::npos) {
        size_t tagEnd = html.find('>', pos);
        if (tagEnd == std::string_view::npos) break;
        if (pos + 2 < html.size() && std::isalpha(static_cast<unsigned char>(html[pos + 2]))) {
            pos += 2;  // another tag, such as <abbr>
            continue;
        }
        std::string href = Attribute(html.substr(pos, tagEnd - pos), "href");
        size_t close = FindNoCase(html, "</a", tagEnd);
        if (close == std::string_view::npos) break;
        std::string inner;
        // Blocks strips the markup inside the link, and the pieces are joined with spaces: "Sign
        // in<small>by mail</small>" reads "Sign in by mail". The "<body>" in front gives Blocks
        // its starting point.
        for (const auto& b :
             Blocks("<body>" + std::string(html.substr(tagEnd + 1, close - tagEnd - 1)))) {
            if (!inner.empty()) inner += ' ';
            inner += b.text;
        }
        // Anchors without an address are left out, so Follow cannot pick them.
        if (!href.empty()) out.push_back({Resolve(url_, href), inner});
        pos = close + 3;
    }
    return out;
}

std::string BrowserPlayer::Resolve(std::string_view base, std::string_view href) {
    if (href.starts_with("http://") || href.starts_with("https://")) return std::string(href);
    size_t scheme = base.find("://");
    if (scheme == std::string_view::npos) return std::string(href);
    size_t pathStart = base.find('/', scheme + 3);
    std::string origin(base.substr(0, pathStart));
    if (href.starts_with("/")) return origin + std::string(href);
    // A relative path: beside the base's last segment.
    std::string_view path = pathStart == std::string_view::npos ? "/" : base.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    return origin + std::string(path.substr(0, path.rfind('/') + 1)) + std::string(href);
}

}  // namespace ab::platform
