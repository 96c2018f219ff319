/*
 * Holds the tables that map a request to its handler, with the request, response and ownership
 * helpers that handlers share. Protocol routes live in a map keyed by exact path, plain HTTP
 * routes in a list searched for the longest match, and both lookups hand out pointers into those
 * tables. No lock guards the tables, so registration has to be complete before threads look routes
 * up. Requests keep their raw query and body, which are decoded anew on each call.
 */
#include "service/route_registry.hpp"

#include <filesystem>

#include "common/log.hpp"

namespace ab::service {

namespace {
std::string TrimSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}
}  // namespace

std::string ServiceConfig::ApiBase() const {
    return TrimSlash(publicUrl) + "/api/";
}
std::string ServiceConfig::StaticBase() const {
    return TrimSlash(publicUrl) + "/";
}
std::string ServiceConfig::ImageBase() const {
    return TrimSlash(publicUrl) + "/img/";
}
std::string ServiceConfig::VideoBase() const {
    return TrimSlash(publicUrl) + "/video/";
}

// An explicit mediaDir wins. A database that is unset, in memory or on PostgreSQL has no directory
// to sit beside, so the relative "media" is used; a file such as "data/ab.db" gives "data/media".
std::string ServiceConfig::MediaDir() const {
    if (!mediaDir.empty()) return mediaDir;
    if (dbPath.empty() || dbPath == ":memory:" || Db::IsPostgresTarget(dbPath)) return "media";
    std::filesystem::path p(dbPath);
    return (p.parent_path() / "media").string();
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both hex digits must lie inside the text: "%4" has size 2, so i + 2 reaches the end
            // and the whole text is refused.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
            // "%00" is refused as well, so an escape cannot put a NUL byte into a decoded string.
            if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

namespace {
// Splits at '&' and '=' before decoding, so an escaped "%26" or "%3D" stays part of its name or
// value. "a=1&b&a=2" gives a="1" and b="": a name without '=' gets an empty value, and emplace
// leaves the first "a" in place.
std::map<std::string, std::string> DecodePairs(std::string_view text) {
    std::map<std::string, std::string> out;
    while (!text.empty()) {
        size_t amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        size_t eq = pair.find('=');
        auto name = PercentDecode(pair.substr(0, eq), true);
        auto value = PercentDecode(
            eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
        // A pair with a broken escape or an empty name is dropped by itself; the other pairs still
        // count.
        if (name && value && !name->empty()) out.emplace(std::move(*name), std::move(*value));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return out;
}

// Folds only ASCII letters, independent of the locale, which is enough for header names.
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}
}  // namespace

std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (SameLetters(k, name)) return v;
    }
    return {};
}

std::map<std::string, std::string> HttpRequest::QueryParams() const {
    return DecodePairs(query);
}

// Decodes the whole query on every call; a handler that reads many parameters does better to keep
// one QueryParams() map.
std::optional<std::string> HttpRequest::Query(std::string_view name) const {
    auto all = QueryParams();
    auto it = all.find(std::string(name));
    if (it == all.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, std::string> HttpRequest::FormParams() const {
    return DecodePairs(body);
}

HttpResponse HttpResponse::Text(int status, std::string text) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(text);
    return r;
}

HttpResponse HttpResponse::Json(int status, const nlohmann::json& body) {
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json";
    // The replace handler swaps invalid UTF-8 for the replacement character, where the default
    // handler would throw and leave the request without this answer.
    r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

HttpResponse HttpResponse::Html(int status, std::string html) {
    HttpResponse r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = std::move(html);
    return r;
}

HttpResponse HttpResponse::Redirect(std::string location, int status) {
    HttpResponse r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

nlohmann::json Err(std::string_view message) {
    return nlohmann::json{{"err", std::string(message)}};
}

// Fails closed: a database error is logged and counts as "not linked". Ids of zero or less are
// refused without a query, which also covers parentId 0 of a route without a session.
bool ParentOwnsKid(RouteContext& ctx, int64_t kidId) {
    if (ctx.parentId <= 0 || kidId <= 0) return false;
    try {
        return ctx.db
            .QueryInt("SELECT 1 FROM parent_kids WHERE parent_id = ? AND kid_id = ?", ctx.parentId,
                      kidId)
            .has_value();
    } catch (const DbError& e) {
        ab::log::Line(std::string("ownership check failed: ") + e.what());
        return false;
    }
}

nlohmann::json ErrNotYourKid() {
    return Err("Bu çocuk hesabına erişim yetkiniz yok.");
}

// `answer` is written only on refusal, so a caller returns it as soon as the result is empty and
// must not read it otherwise.
std::optional<int64_t> RequireOwnKid(RouteContext& ctx, std::string_view name,
                                     nlohmann::json& answer) {
    auto id = ctx.params.GetInt(name);
    if (!id) {
        answer = Err("Çocuk bilgisi eksik ya da hatalı.");
        return std::nullopt;
    }
    if (!ParentOwnsKid(ctx, *id)) {
        answer = ErrNotYourKid();
        return std::nullopt;
    }
    return id;
}

void RouteRegistry::Register(std::string path, RouteHandler handler, bool needsSession,
                             RouteLane lane) {
    routes_[std::move(path)] = Entry{std::move(handler), needsSession, lane};
}

void RouteRegistry::AddHttpRoute(std::string method, std::string path, HttpHandler handler) {
    // Compares the method text literally here, so "*" and "GET" on one path are two separate
    // entries.
    for (auto& e : http_) {
        if (e.method == method && e.path == path) {
            e.handler = std::move(handler);
            return;
        }
    }
    http_.push_back(HttpEntry{std::move(method), std::move(path), std::move(handler)});
}

// With "/pages/" and "/pages/help" registered, a request for "/pages/help" takes the second
// because its path is longer. "/pages" without the slash does not match the prefix "/pages/".
// Between equal lengths the entry added first stays, whether its method is "*" or exact. The
// pointer goes stale when AddHttpRoute grows the list.
const RouteRegistry::HttpEntry* RouteRegistry::FindHttp(std::string_view method,
                                                        std::string_view path) const {
    const HttpEntry* best = nullptr;
    for (const auto& e : http_) {
        if (e.method != "*" && e.method != method) continue;
        bool prefix = !e.path.empty() && e.path.back() == '/';
        bool match = prefix ? path.substr(0, e.path.size()) == e.path : path == e.path;
        if (match && (!best || e.path.size() > best->path.size())) best = &e;
    }
    return best;
}

// The map's transparent comparator lets a string_view be looked up without building a string.
// Matching is exact; prefixes have no meaning here.
const RouteRegistry::Entry* RouteRegistry::Find(std::string_view path) const {
    auto it = routes_.find(path);
    return it == routes_.end() ? nullptr : &it->second;
}

void RouteRegistry::AddLoginDecorator(LoginDecorator decorator) {
    decorators_.push_back(std::move(decorator));
}

}  // namespace ab::service
