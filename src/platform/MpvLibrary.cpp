#include "platform/MpvLibrary.h"

#include "platform/PlatformLog.h"

#include <dlfcn.h>
#include <optional>

namespace {

std::optional<MpvLibrary> open()
{
    // The major version fixes the interface the headers describe; the unversioned name is a development link.
    void* handle = dlopen(ALTIVARDEN_MPV_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qCWarning(platformLog, "libmpv: %s", dlerror());
        return std::nullopt;
    }
    MpvLibrary lib;
    // Never closed: libmpv keeps threads and atexit handlers of its own.
    bool all = true;
#define X(name)                                                                                                        \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, "mpv_" #name));                                      \
    all = all && lib.name;
    ALTIVARDEN_MPV_FUNCTIONS
#undef X
    if (!all) {
        qCWarning(platformLog, "libmpv: %s", dlerror());
        return std::nullopt;
    }
    return lib;
}

} // namespace

const MpvLibrary* MpvLibrary::get()
{
    static const std::optional<MpvLibrary> lib = open();
    return lib ? &*lib : nullptr;
}
