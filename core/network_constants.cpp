/*
 * Builds the one shared table of service constants the first time it is asked for: the login base
 * URL comes from the platform settings and each route is copied from the protocol definitions. The
 * session key and the other base URLs start empty, and NetworkProxy refuses to send while the
 * session key is still empty.
 */
#include "core/network_constants.hpp"

#include "platform/settings.hpp"
#include "protocol/routes.hpp"

namespace ab {

// Adding a route takes both a declaration in the class and an entry here. A const string left out
// of this list still compiles and stays empty, so its request would go to the bare base URL
// followed by `?ed=`. hostUrl is a copy, so a settings change after construction does not reach
// it.
NetworkConstants::NetworkConstants()
    : hostUrl(platform::Settings::Get().hostUrl),
      apiKey_LOGIN(protocol::apiKey_LOGIN),
      apiKey_HEARTBEAT(protocol::apiKey_HEARTBEAT),
      apiKey_LOGOUT(protocol::apiKey_LOGOUT),
      apiKey_GETUSERAUTHTYPELIST(protocol::apiKey_GETUSERAUTHTYPELIST),
      apiKey_ADDAUTHBYSERVICE(protocol::apiKey_ADDAUTHBYSERVICE),
      apiKey_GETCONNECTEDKIDUSERS(protocol::apiKey_GETCONNECTEDKIDUSERS),
      apiKey_GETUSERDEVICESSTR(protocol::apiKey_GETUSERDEVICESSTR),
      apiKey_REMOVEKIDUSERFROMPARENT(protocol::apiKey_REMOVEKIDUSERFROMPARENT),
      apiKey_GETKIDDEVICEUSERS(protocol::apiKey_GETKIDDEVICEUSERS),
      apiKey_ADDCONNECTION(protocol::apiKey_ADDCONNECTION),
      apiKey_ADDBRANDNEWKIDFORDEVICE(protocol::apiKey_ADDBRANDNEWKIDFORDEVICE),
      apiKey_GETKIDDEVICECONNECTIONCODE(protocol::apiKey_GETKIDDEVICECONNECTIONCODE),
      apiKey_ADDDEVICEFORKID(protocol::apiKey_ADDDEVICEFORKID),
      apiKey_SETKIDUSERHOURLIMITS(protocol::apiKey_SETKIDUSERHOURLIMITS),
      apiKey_GETKIDONLINESTATUS(protocol::apiKey_GETKIDONLINESTATUS),
      apiKey_GETKIDFAVORITES(protocol::apiKey_GETKIDFAVORITES),
      apiKey_GETKIDSKILLGROUPDTL(protocol::apiKey_GETKIDSKILLGROUPDTL),
      apiKey_GETUSERSKILLGROUPLOG(protocol::apiKey_GETUSERSKILLGROUPLOG),
      apiKey_GETKIDACTIONLIST(protocol::apiKey_GETKIDACTIONLIST),
      apiKey_GETKIDACTIONS(protocol::apiKey_GETKIDACTIONS),
      apiKey_GETVIDEODISABLESTATUS(protocol::apiKey_GETVIDEODISABLESTATUS),
      apiKey_SETVIDEODISABLESTATUS(protocol::apiKey_SETVIDEODISABLESTATUS),
      apiKey_GETYOUTUBELINK(protocol::apiKey_GETYOUTUBELINK),
      apiKey_SETPARENTDEVICENTFTOKEN(protocol::apiKey_SETPARENTDEVICENTFTOKEN),
      apiKey_GETFEEDPARENTLIST(protocol::apiKey_GETFEEDPARENTLIST),
      apiKey_GETPARENTNEWFEEDCOUNT(protocol::apiKey_GETPARENTNEWFEEDCOUNT),
      apiKey_ADDCONTACTMESSAGE(protocol::apiKey_ADDCONTACTMESSAGE),
      apiKey_SETPARENTUSERRATED(protocol::apiKey_SETPARENTUSERRATED),
      apiKey_GETDEBUGINFO(protocol::apiKey_GETDEBUGINFO),
      apiKey_CHECKDEVICECONNECTIONCODE(protocol::apiKey_CHECKDEVICECONNECTIONCODE),
      apiKey_CHECKKIDUSERCONNECTIONCODE(protocol::apiKey_CHECKKIDUSERCONNECTIONCODE),
      apiKey_GETCONNECTIONTYPELIST(protocol::apiKey_GETCONNECTIONTYPELIST),
      apiKey_GETCONTENTLONGDESC(protocol::apiKey_GETCONTENTLONGDESC) {}

NetworkConstants& NetworkConstants::GetInstance() {
    // The language runs this initialisation once, even when several threads make the first call
    // together. Later writes to the non-const fields have no such protection.
    static NetworkConstants shared;
    return shared;
}

}  // namespace ab
