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

std::string ServiceConfig::MediaDir() const {
    if (!mediaDir.empty()) return mediaDir;
    if (dbPath.empty() || dbPath == ":memory:") return "media";
    std::filesystem::path p(dbPath);
    return (p.parent_path() / "media").string();
}

nlohmann::json Err(std::string_view message) {
    return nlohmann::json{{"err", std::string(message)}};
}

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

void RouteRegistry::Register(std::string path, RouteHandler handler, bool needsSession) {
    routes_[std::move(path)] = Entry{std::move(handler), needsSession};
}

const RouteRegistry::Entry* RouteRegistry::Find(std::string_view path) const {
    auto it = routes_.find(path);
    return it == routes_.end() ? nullptr : &it->second;
}

void RouteRegistry::AddLoginDecorator(LoginDecorator decorator) {
    decorators_.push_back(std::move(decorator));
}

}  // namespace ab::service
