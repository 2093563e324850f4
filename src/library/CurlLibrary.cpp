/*
 * Loads libcurl with dlopen on the first get(), resolves every function named in
 * ALTIVARDEN_CURL_FUNCTIONS and runs its global initialisation. The outcome is held in a
 * function-local static, so this work happens once. Any failure leaves get() null and keeps its
 * reason in failure() for loadError().
 */
#include "library/CurlLibrary.h"

#include "library/LibraryLog.h"

#include <dlfcn.h>
#include <optional>
#include <string>

namespace {

std::string& failure()
{
    static std::string text;
    return text;
}

std::optional<CurlLibrary> open()
{
    // Never closed: libcurl's global state (and OpenSSL's under it) lives until the process ends.
    void* handle = dlopen(ALTIVARDEN_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        failure() = dlerror();
        qCWarning(libraryLog, "libcurl: %s", failure().c_str());
        return std::nullopt;
    }
    CurlLibrary lib;
    bool all = true;
// Each X looks up "curl_" plus the name and casts it to the member's pointer type. The loop goes
// on past a missing symbol, and all records whether every lookup succeeded.
#define X(name)                                                                                                        \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, "curl_" #name));                                     \
    all = all && lib.name;
    ALTIVARDEN_CURL_FUNCTIONS
#undef X
    if (!all) {
        failure() = dlerror();
        qCWarning(libraryLog, "libcurl: %s", failure().c_str());
        return std::nullopt;
    }
    if (const CURLcode started = lib.global_init(CURL_GLOBAL_DEFAULT); started != CURLE_OK) {
        failure() = lib.easy_strerror(started);
        qCWarning(libraryLog, "libcurl: %s", failure().c_str());
        return std::nullopt;
    }
    return lib;
}

} // namespace

const CurlLibrary* CurlLibrary::get()
{
    static const std::optional<CurlLibrary> lib = open();
    return lib ? &*lib : nullptr;
}

// Calls get() first so that any load failure is recorded before it is read. The text is empty when
// loading succeeded.
const char* CurlLibrary::loadError()
{
    get();
    return failure().c_str();
}
