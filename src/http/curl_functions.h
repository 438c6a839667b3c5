#pragma once

// The network thread's side of http/curl_library.h: the functions of
// libcurl, resolved once; the headers give the types and constants.

#include <curl/curl.h>

namespace aktenhort::http::detail {

struct CurlFunctions {
    decltype(&::curl_global_init) globalInit;
    decltype(&::curl_version_info) versionInfo;
    decltype(&::curl_free) free;
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_easy_setopt) easySetopt;
    decltype(&::curl_easy_getinfo) easyGetinfo;
    decltype(&::curl_easy_pause) easyPause;
    decltype(&::curl_slist_append) slistAppend;
    decltype(&::curl_slist_free_all) slistFreeAll;
    decltype(&::curl_multi_init) multiInit;
    decltype(&::curl_multi_cleanup) multiCleanup;
    decltype(&::curl_multi_setopt) multiSetopt;
    decltype(&::curl_multi_add_handle) multiAddHandle;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle;
    decltype(&::curl_multi_perform) multiPerform;
    decltype(&::curl_multi_info_read) multiInfoRead;
    decltype(&::curl_multi_poll) multiPoll;
    decltype(&::curl_multi_wakeup) multiWakeup;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) urlCleanup;
    decltype(&::curl_url_set) urlSet;
    decltype(&::curl_url_get) urlGet;
};

// Opens libcurl, resolves its functions and initialises it, once per
// process; a second caller waits for the first. Null when libcurl is
// missing, too old or fails to initialise. Any thread.
const CurlFunctions *loadCurl();

// The table, opening libcurl first if need be. Throws NetworkException
// with curlMissingText() when it cannot be had. Any thread.
const CurlFunctions &curl();

} // namespace aktenhort::http::detail
