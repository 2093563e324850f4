#include "platform/FfmpegLibrary.h"

#include "platform/PlatformLog.h"

#include <QtGlobal>
#include <dlfcn.h>
#include <optional>
#include <string_view>

namespace {

// The major versions that the headers describe; libavformat brings the libavcodec and libavutil it was built
// with, and its handle finds their functions too.
#define ALTIVARDEN_SONAME(base, major) base ".so." AV_STRINGIFY(major)

std::optional<FfmpegLibrary> open()
{
    // Never closed: decoders may still run on other threads when the program ends.
    void* format = dlopen(ALTIVARDEN_SONAME("libavformat", LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* scale =
        format ? dlopen(ALTIVARDEN_SONAME("libswscale", LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!format || !scale) {
        qCWarning(platformLog, "FFmpeg: %s", dlerror());
        return std::nullopt;
    }
    FfmpegLibrary lib;
    bool all = true;
#define X(name)                                                                                                        \
    lib.name = reinterpret_cast<decltype(lib.name)>(                                                                   \
        dlsym(std::string_view(#name).starts_with("sws_") ? scale : format, #name));                                   \
    all = all && lib.name;
    ALTIVARDEN_FFMPEG_FUNCTIONS
#undef X
    if (!all) {
        qCWarning(platformLog, "FFmpeg: %s", dlerror());
        return std::nullopt;
    }
    return lib;
}

} // namespace

const FfmpegLibrary* FfmpegLibrary::get()
{
    static const std::optional<FfmpegLibrary> lib = open();
    return lib ? &*lib : nullptr;
}
