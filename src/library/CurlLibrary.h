#pragma once

#include <curl/curl.h>

// libcurl's functions that file uploads call, resolved when the first upload starts rather than by the dynamic linker
// at start: libcurl brings some thirty libraries (TLS, Kerberos, LDAP, SSH, HTTP/2, …), all loaded and relocated
// before the first frame, and an upload is its only user. The types and constants still come from libcurl's headers.
#define ALTIVARDEN_CURL_FUNCTIONS                                                                                      \
    X(global_init)                                                                                                     \
    X(easy_init)                                                                                                       \
    X(easy_cleanup)                                                                                                    \
    X(easy_setopt)                                                                                                     \
    X(easy_getinfo)                                                                                                    \
    X(easy_strerror)                                                                                                   \
    X(multi_init)                                                                                                      \
    X(multi_cleanup)                                                                                                   \
    X(multi_add_handle)                                                                                                \
    X(multi_remove_handle)                                                                                             \
    X(multi_perform)                                                                                                   \
    X(multi_poll)                                                                                                      \
    X(multi_wakeup)                                                                                                    \
    X(multi_info_read)                                                                                                 \
    X(multi_strerror)                                                                                                  \
    X(slist_append)                                                                                                    \
    X(slist_free_all)

struct CurlLibrary {
#define X(name) decltype(&::curl_##name) name = nullptr;
    ALTIVARDEN_CURL_FUNCTIONS
#undef X

    // Opened and initialised once, on the first call, from any thread. Null when libcurl, one of the functions or its
    // initialisation is missing; loadError() then says why.
    static const CurlLibrary* get();
    static const char* loadError();
};

// For code past a successful get(): the library is open by then.
inline const CurlLibrary& curlApi()
{
    return *CurlLibrary::get();
}
