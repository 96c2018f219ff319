/*
 * Fills a table of function pointers from libcurl at run time, through which callers reach the
 * library without linking to it. Curl() runs Load once, on its first call, and afterwards returns
 * the same table. Load either fills all the entries or ends the process, so callers need no null
 * checks.
 */
#include "platform/curl_api.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace ab::platform {

namespace {

CurlApi Load() {
    void* lib = nullptr;
    // The versioned name comes first because it fixes the binary interface; the plain name is
    // often installed just with development packages.
    for (const char* name : {"libcurl.so.4", "libcurl.so"}) {
        // RTLD_NOW brings unresolved symbols to light here instead of in the middle of a transfer,
        // and RTLD_LOCAL keeps libcurl's symbols out of the lookup for other libraries.
        lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (lib) break;
    }
    if (!lib) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "annebaba: the HTTP library (libcurl) cannot be loaded: %s\n",
                     why ? why : "not found");
        std::exit(1);
    }
    CurlApi a{};
    std::string missing;
    // Casts each address to the type of the field it fills, so the field's declaration must match
    // libcurl's signature. Missing names are gathered, so one message can list them together.
    auto get = [&](auto& fn, const char* symbol) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, symbol));
        if (!fn) missing += std::string(missing.empty() ? "" : ", ") + symbol;
    };
    get(a.global_init, "curl_global_init");
    get(a.easy_init, "curl_easy_init");
    get(a.easy_setopt, "curl_easy_setopt");
    get(a.easy_getinfo, "curl_easy_getinfo");
    get(a.easy_cleanup, "curl_easy_cleanup");
    get(a.easy_strerror, "curl_easy_strerror");
    get(a.free, "curl_free");
    get(a.multi_init, "curl_multi_init");
    get(a.multi_setopt, "curl_multi_setopt");
    get(a.multi_add_handle, "curl_multi_add_handle");
    get(a.multi_remove_handle, "curl_multi_remove_handle");
    get(a.multi_perform, "curl_multi_perform");
    get(a.multi_poll, "curl_multi_poll");
    get(a.multi_wakeup, "curl_multi_wakeup");
    get(a.multi_timeout, "curl_multi_timeout");
    get(a.multi_info_read, "curl_multi_info_read");
    get(a.multi_cleanup, "curl_multi_cleanup");
    get(a.share_init, "curl_share_init");
    get(a.share_setopt, "curl_share_setopt");
    get(a.share_cleanup, "curl_share_cleanup");
    get(a.slist_append, "curl_slist_append");
    get(a.slist_free_all, "curl_slist_free_all");
    get(a.url, "curl_url");
    get(a.url_set, "curl_url_set");
    get(a.url_get, "curl_url_get");
    get(a.url_cleanup, "curl_url_cleanup");
    if (!missing.empty()) {
        std::fprintf(stderr, "annebaba: the HTTP library (libcurl) is too old: it lacks %s\n",
                     missing.c_str());
        std::exit(1);
    }
    return a;  // the library stays loaded: transfers and their threads may run until exit
}

}  // namespace

const CurlApi& Curl() {
    static const CurlApi api = Load();
    return api;
}

}  // namespace ab::platform
