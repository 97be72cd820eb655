#pragma once

// libcurl, opened on the first transfer instead of linked: with what it pulls in (TLS, SSH,
// LDAP, Kerberos, IDN: some thirty libraries) it cost more to load and relocate at process
// start than everything else the login screen needs, and the login screen makes no transfer.
// The functions keep libcurl's names without the prefix and the header's exact types.

#include <curl/curl.h>

namespace platform::http {

struct CurlLibrary
{
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_strerror) multi_strerror;
    decltype(&::curl_url_strerror) url_strerror;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_option_by_id) easy_option_by_id;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_free) free;
};

// The library, opened and started (curl_global_init) by the first call from any thread.
// Raises Exception saying what failed when it cannot be opened, lacks a function or does not
// start; the next call tries again.
const CurlLibrary &curl();

// Whether curl() has succeeded in this process (it is never closed again).
bool curlLoaded();

} // namespace platform::http
