#pragma once
// libcurl, loaded when the first transfer is made rather than by the program loader: with its
// two dozen dependencies (TLS, Kerberos, LDAP, SSH, ...) mapped and relocated at exec, every
// start of the app paid for them before the first frame, which needs none of them.
//
// The functions are libcurl's own, called through this table: Curl().easy_setopt(e, ...).
#include <curl/curl.h>

namespace ab::platform {

struct CurlApi {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    void (*easy_cleanup)(CURL* handle);
    const char* (*easy_strerror)(CURLcode code);
    void (*free)(void* p);
    CURLM* (*multi_init)();
    CURLMcode (*multi_setopt)(CURLM* multi, CURLMoption option, ...);
    CURLMcode (*multi_add_handle)(CURLM* multi, CURL* handle);
    CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* handle);
    CURLMcode (*multi_perform)(CURLM* multi, int* running);
    CURLMcode (*multi_poll)(CURLM* multi, struct curl_waitfd extra[], unsigned int count,
                            int timeoutMs, int* ready);
    CURLMcode (*multi_wakeup)(CURLM* multi);
    CURLMcode (*multi_timeout)(CURLM* multi, long* timeoutMs);
    CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
    CURLMcode (*multi_cleanup)(CURLM* multi);
    CURLSH* (*share_init)();
    CURLSHcode (*share_setopt)(CURLSH* share, CURLSHoption option, ...);
    CURLSHcode (*share_cleanup)(CURLSH* share);
    struct curl_slist* (*slist_append)(struct curl_slist* list, const char* text);
    void (*slist_free_all)(struct curl_slist* list);
    CURLU* (*url)();
    CURLUcode (*url_set)(CURLU* url, CURLUPart part, const char* content, unsigned int flags);
    CURLUcode (*url_get)(const CURLU* url, CURLUPart part, char** content, unsigned int flags);
    void (*url_cleanup)(CURLU* url);
};

// Loads libcurl on the first call (thread-safe) and keeps it for the life of the process. A
// libcurl that cannot be loaded is a broken installation, as a missing library at exec would
// be: the app says so on stderr and ends.
const CurlApi& Curl();

}  // namespace ab::platform
