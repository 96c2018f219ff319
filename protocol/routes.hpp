/*
 * Fixes the short texts by which the app and the service name each request, and gathers them in
 * one table. The constants serve code that needs one particular route, while the table lets code
 * walk through them all with their names. The table takes its paths from the constants, so a
 * changed route text has to be edited in one place only. Everything here is a compile-time
 * constant viewing string literals, so nothing is allocated and the views stay valid for the whole
 * run.
 */
#pragma once
// The service's route table: each route text is appended directly to a base URL that ends in
// "/api/". Shared by the app (which calls them) and the service (which answers them).
#include <array>
#include <string_view>

namespace ab::protocol {

// A route text has no leading slash because the base URL already ends in one: a base ending in
// "/api/" gives "/api/yrdqr". Both sides must be built with the same text, or the service will not
// recognise the request.
inline constexpr std::string_view apiKey_LOGIN = "yrdqr";
inline constexpr std::string_view apiKey_HEARTBEAT = "heartbeat";
inline constexpr std::string_view apiKey_LOGOUT = "zjiet";
inline constexpr std::string_view apiKey_GETUSERAUTHTYPELIST = "gsmuc";
inline constexpr std::string_view apiKey_ADDAUTHBYSERVICE = "rdcct";
inline constexpr std::string_view apiKey_GETCONNECTEDKIDUSERS = "tbkhj";
inline constexpr std::string_view apiKey_GETUSERDEVICESSTR = "qrunn";
inline constexpr std::string_view apiKey_REMOVEKIDUSERFROMPARENT = "hsvvd";
inline constexpr std::string_view apiKey_GETKIDDEVICEUSERS = "gwlcp";
inline constexpr std::string_view apiKey_ADDCONNECTION = "zirgk";
inline constexpr std::string_view apiKey_ADDBRANDNEWKIDFORDEVICE = "vbwbo";
// Not to be mixed up with apiKey_CHECKDEVICECONNECTIONCODE further down, which has a different
// route text and no caller in the app.
inline constexpr std::string_view apiKey_GETKIDDEVICECONNECTIONCODE = "iebnd";
inline constexpr std::string_view apiKey_ADDDEVICEFORKID = "jdefn";
inline constexpr std::string_view apiKey_SETKIDUSERHOURLIMITS = "yzigx";
inline constexpr std::string_view apiKey_GETKIDONLINESTATUS = "toyon";
inline constexpr std::string_view apiKey_GETKIDFAVORITES = "iynzl";
inline constexpr std::string_view apiKey_GETKIDSKILLGROUPDTL = "qmmlz";
inline constexpr std::string_view apiKey_GETUSERSKILLGROUPLOG = "kqhww";
// This route and the next have nearly the same name but different texts. Both are plain string
// views, so the compiler would not notice one used for the other.
inline constexpr std::string_view apiKey_GETKIDACTIONLIST = "umcsh";
inline constexpr std::string_view apiKey_GETKIDACTIONS = "phgts";
// Reading and setting the status are told apart by the route text itself, so each has its own
// constant.
inline constexpr std::string_view apiKey_GETVIDEODISABLESTATUS = "ddunq";
inline constexpr std::string_view apiKey_SETVIDEODISABLESTATUS = "ctqbk";
inline constexpr std::string_view apiKey_GETYOUTUBELINK = "uylcu";
inline constexpr std::string_view apiKey_SETPARENTDEVICENTFTOKEN = "huypn";
inline constexpr std::string_view apiKey_GETFEEDPARENTLIST = "kqnxs";
inline constexpr std::string_view apiKey_GETPARENTNEWFEEDCOUNT = "omsba";
inline constexpr std::string_view apiKey_ADDCONTACTMESSAGE = "zerih";
inline constexpr std::string_view apiKey_SETPARENTUSERRATED = "kajfm";
inline constexpr std::string_view apiKey_GETDEBUGINFO = "qnvbw";
// From here on come the four routes marked false in the table's last column. When the app starts
// to call one, its entry there has to change too.
inline constexpr std::string_view apiKey_CHECKDEVICECONNECTIONCODE = "lwvem";
inline constexpr std::string_view apiKey_CHECKKIDUSERCONNECTIONCODE = "iwmbk";
inline constexpr std::string_view apiKey_GETCONNECTIONTYPELIST = "fvnuk";
inline constexpr std::string_view apiKey_GETCONTENTLONGDESC = "qjlqq";

// The name is typed by hand and nothing ties it to the constant, so renaming a constant means
// changing the text as well.
struct RouteEntry {
    std::string_view name;  // the constant's name, e.g. "apiKey_LOGIN"
    std::string_view path;  // the route text, e.g. "yrdqr"
    bool hasCaller;         // false for the four routes the app never calls
};

// The size is written out and must grow with each new route. One entry too many does not compile,
// but a size larger than the list compiles and leaves trailing entries with empty name and path
// and hasCaller false.
inline constexpr std::array<RouteEntry, 33> kRouteTable{{
    {"apiKey_LOGIN", apiKey_LOGIN, true},
    {"apiKey_HEARTBEAT", apiKey_HEARTBEAT, true},
    {"apiKey_LOGOUT", apiKey_LOGOUT, true},
    {"apiKey_GETUSERAUTHTYPELIST", apiKey_GETUSERAUTHTYPELIST, true},
    {"apiKey_ADDAUTHBYSERVICE", apiKey_ADDAUTHBYSERVICE, true},
    {"apiKey_GETCONNECTEDKIDUSERS", apiKey_GETCONNECTEDKIDUSERS, true},
    {"apiKey_GETUSERDEVICESSTR", apiKey_GETUSERDEVICESSTR, true},
    {"apiKey_REMOVEKIDUSERFROMPARENT", apiKey_REMOVEKIDUSERFROMPARENT, true},
    {"apiKey_GETKIDDEVICEUSERS", apiKey_GETKIDDEVICEUSERS, true},
    {"apiKey_ADDCONNECTION", apiKey_ADDCONNECTION, true},
    {"apiKey_ADDBRANDNEWKIDFORDEVICE", apiKey_ADDBRANDNEWKIDFORDEVICE, true},
    {"apiKey_GETKIDDEVICECONNECTIONCODE", apiKey_GETKIDDEVICECONNECTIONCODE, true},
    {"apiKey_ADDDEVICEFORKID", apiKey_ADDDEVICEFORKID, true},
    {"apiKey_SETKIDUSERHOURLIMITS", apiKey_SETKIDUSERHOURLIMITS, true},
    {"apiKey_GETKIDONLINESTATUS", apiKey_GETKIDONLINESTATUS, true},
    {"apiKey_GETKIDFAVORITES", apiKey_GETKIDFAVORITES, true},
    {"apiKey_GETKIDSKILLGROUPDTL", apiKey_GETKIDSKILLGROUPDTL, true},
    {"apiKey_GETUSERSKILLGROUPLOG", apiKey_GETUSERSKILLGROUPLOG, true},
    {"apiKey_GETKIDACTIONLIST", apiKey_GETKIDACTIONLIST, true},
    {"apiKey_GETKIDACTIONS", apiKey_GETKIDACTIONS, true},
    {"apiKey_GETVIDEODISABLESTATUS", apiKey_GETVIDEODISABLESTATUS, true},
    {"apiKey_SETVIDEODISABLESTATUS", apiKey_SETVIDEODISABLESTATUS, true},
    {"apiKey_GETYOUTUBELINK", apiKey_GETYOUTUBELINK, true},
    {"apiKey_SETPARENTDEVICENTFTOKEN", apiKey_SETPARENTDEVICENTFTOKEN, true},
    {"apiKey_GETFEEDPARENTLIST", apiKey_GETFEEDPARENTLIST, true},
    {"apiKey_GETPARENTNEWFEEDCOUNT", apiKey_GETPARENTNEWFEEDCOUNT, true},
    {"apiKey_ADDCONTACTMESSAGE", apiKey_ADDCONTACTMESSAGE, true},
    {"apiKey_SETPARENTUSERRATED", apiKey_SETPARENTUSERRATED, true},
    {"apiKey_GETDEBUGINFO", apiKey_GETDEBUGINFO, true},
    {"apiKey_CHECKDEVICECONNECTIONCODE", apiKey_CHECKDEVICECONNECTIONCODE, false},
    {"apiKey_CHECKKIDUSERCONNECTIONCODE", apiKey_CHECKKIDUSERCONNECTIONCODE, false},
    {"apiKey_GETCONNECTIONTYPELIST", apiKey_GETCONNECTIONTYPELIST, false},
    {"apiKey_GETCONTENTLONGDESC", apiKey_GETCONTENTLONGDESC, false},
}};

}  // namespace ab::protocol
