#pragma once
// The one shared set of service constants: the login base URL, the route table, and what the
// login answer supplies for every later request (base URL and session key).
#include <string>

namespace ab {

class NetworkConstants {
  public:
    // The shared instance, created on the first call (hostUrl from the ANNEBABA_HOST_URL
    // setting) and never replaced.
    static NetworkConstants& GetInstance();

    // Base URL of the login request; ends in "/api/", so routes are appended directly.
    std::string hostUrl;
    // Session key: empty until the first accepted login, then set from its answer.
    std::string velKey;
    // Base URL of every request after login, from the login answer.
    std::string apiUri;
    // Base URL of static content, from the login answer; the transport does not use it.
    std::string staticUri;

    // The route table: each text is appended to a base URL.
    const std::string apiKey_LOGIN;
    const std::string apiKey_HEARTBEAT;
    const std::string apiKey_LOGOUT;
    const std::string apiKey_GETUSERAUTHTYPELIST;
    const std::string apiKey_ADDAUTHBYSERVICE;
    const std::string apiKey_GETCONNECTEDKIDUSERS;
    const std::string apiKey_GETUSERDEVICESSTR;
    const std::string apiKey_REMOVEKIDUSERFROMPARENT;
    const std::string apiKey_GETKIDDEVICEUSERS;
    const std::string apiKey_ADDCONNECTION;
    const std::string apiKey_ADDBRANDNEWKIDFORDEVICE;
    const std::string apiKey_GETKIDDEVICECONNECTIONCODE;
    const std::string apiKey_ADDDEVICEFORKID;
    const std::string apiKey_SETKIDUSERHOURLIMITS;
    const std::string apiKey_GETKIDONLINESTATUS;
    const std::string apiKey_GETKIDFAVORITES;
    const std::string apiKey_GETKIDSKILLGROUPDTL;
    const std::string apiKey_GETUSERSKILLGROUPLOG;
    const std::string apiKey_GETKIDACTIONLIST;
    const std::string apiKey_GETKIDACTIONS;
    const std::string apiKey_GETVIDEODISABLESTATUS;
    const std::string apiKey_SETVIDEODISABLESTATUS;
    const std::string apiKey_GETYOUTUBELINK;
    const std::string apiKey_SETPARENTDEVICENTFTOKEN;
    const std::string apiKey_GETFEEDPARENTLIST;
    const std::string apiKey_GETPARENTNEWFEEDCOUNT;
    const std::string apiKey_ADDCONTACTMESSAGE;
    const std::string apiKey_SETPARENTUSERRATED;
    const std::string apiKey_GETDEBUGINFO;
    const std::string apiKey_CHECKDEVICECONNECTIONCODE;
    const std::string apiKey_CHECKKIDUSERCONNECTIONCODE;
    const std::string apiKey_GETCONNECTIONTYPELIST;
    const std::string apiKey_GETCONTENTLONGDESC;

    NetworkConstants(const NetworkConstants&) = delete;
    NetworkConstants& operator=(const NetworkConstants&) = delete;

  private:
    NetworkConstants();
};

}  // namespace ab
