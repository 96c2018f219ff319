// Every answer record the app reads (the service's and the providers'): the text is mapped into
// each record type, the records that carry packed fields unpack them, and what was read must write
// back and read again to the same values. Nothing here may crash, whatever the other side sends.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "protocol/json_record.hpp"
#include "protocol/records/accounts.hpp"
#include "protocol/records/activities.hpp"
#include "protocol/records/client_info.hpp"
#include "protocol/records/connection.hpp"
#include "protocol/records/dashboard.hpp"
#include "protocol/records/error_checker.hpp"
#include "protocol/records/kids.hpp"
#include "protocol/records/notifications.hpp"
#include "protocol/records/packed.hpp"
#include "protocol/records/providers.hpp"

using namespace ab::protocol;

namespace {

template <class R>
concept Preparable = requires(R r, std::string* e) {
    { r.PrepareObject(e) } -> std::same_as<bool>;
};

template <class R>
void Prepare(R& rec) {
    if constexpr (Preparable<R>) {
        std::string why;
        if (!rec.PrepareObject(&why) && why.empty()) std::abort();  // a refusal says why
    }
}

template <class R>
void Check(const nlohmann::json& j) {
    R rec{};
    if (!FromJsonValue(j, rec)) return;
    Prepare(rec);
    // Lists of records inside an answer are prepared one by one, as the app does.
    if constexpr (std::is_same_v<R, ConnectedKids>) {
        for (auto& kid : rec.a) Prepare(kid);
    } else if constexpr (std::is_same_v<R, ActivityDetailData>) {
        for (auto& d : rec.d) Prepare(d);
    }
    nlohmann::json written = ToJsonValue(rec);
    R again{};
    if (!FromJsonValue(written, again)) std::abort();
    if (ToJsonValue(again) != written) std::abort();
}

template <class... R>
void CheckAll(const nlohmann::json& j) {
    (Check<R>(j), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    auto j = nlohmann::json::parse(input.begin(), input.end(), nullptr, false);
    if (!j.is_discarded()) {
        CheckAll<ConnectedAccountsData, ConnectAccountResult, Activity, ActivityData,
                 ActivityDetail, ActivityDetailData, VideoStatus, VideoInfo, FirebaseEventLogs,
                 ClientInfo, DeviceUser, DeviceUserData, ConnectKidResult, QRResult,
                 QRConnectionCodes, ParentDeviceCodeData, KidFavorites, UserSkillGameCount,
                 UserSkillDetail, GraphNode, GraphData, ErrorChecker, ConnectedKid, ConnectedKids,
                 ConnectedDevices, KidOnlineStatus, NotificationDetail, NotificationInfo,
                 NotificationActivityInfo, NotificationActivityData, NTFFeedInfo, GoogleAccessInfo,
                 GoogleUserInfo, OAuthTokenAnswer, TwitterUser, TwitterUserAnswer, TwitterError,
                 TwitterErrorAnswer, TwitterEmailAnswer>(j);
    }
    // The text-level entry point must agree with the value-level one.
    if (FromJson<ErrorChecker>(input).has_value() != (!j.is_discarded() && j.is_object()))
        std::abort();

    // Packed fields straight from the wire.
    for (char sep : {'|', ':'}) {
        if (JoinPacked(SplitPacked(input, sep), sep) != input) std::abort();
    }
    if (auto n = ParseInt32(input)) {
        if (ParseInt32(std::to_string(*n)) != n) std::abort();
    }
    return 0;
}
