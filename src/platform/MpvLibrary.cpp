#include "platform/MpvLibrary.h"

#include <QDebug>
#include <dlfcn.h>
#include <optional>

namespace {

template <typename F> bool resolve(void* handle, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    return slot != nullptr;
}

std::optional<MpvLibrary> open()
{
    // The major version fixes the interface the headers describe; the unversioned name is a development link.
    void* handle = dlopen(ALTIVARDEN_MPV_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qWarning("libmpv: %s", dlerror());
        return std::nullopt;
    }
    MpvLibrary lib;
    // Never closed: libmpv keeps threads and atexit handlers of its own.
    const bool all = resolve(handle, lib.create, "mpv_create") && resolve(handle, lib.initialize, "mpv_initialize") &&
                     resolve(handle, lib.terminate_destroy, "mpv_terminate_destroy") &&
                     resolve(handle, lib.set_option_string, "mpv_set_option_string") &&
                     resolve(handle, lib.set_property, "mpv_set_property") &&
                     resolve(handle, lib.set_property_async, "mpv_set_property_async") &&
                     resolve(handle, lib.set_property_string, "mpv_set_property_string") &&
                     resolve(handle, lib.get_property, "mpv_get_property") &&
                     resolve(handle, lib.observe_property, "mpv_observe_property") &&
                     resolve(handle, lib.command_async, "mpv_command_async") &&
                     resolve(handle, lib.command_node_async, "mpv_command_node_async") &&
                     resolve(handle, lib.request_log_messages, "mpv_request_log_messages") &&
                     resolve(handle, lib.set_wakeup_callback, "mpv_set_wakeup_callback") &&
                     resolve(handle, lib.wait_event, "mpv_wait_event") &&
                     resolve(handle, lib.error_string, "mpv_error_string") &&
                     resolve(handle, lib.render_context_create, "mpv_render_context_create") &&
                     resolve(handle, lib.render_context_free, "mpv_render_context_free") &&
                     resolve(handle, lib.render_context_render, "mpv_render_context_render") &&
                     resolve(handle, lib.render_context_update, "mpv_render_context_update") &&
                     resolve(handle, lib.render_context_set_update_callback, "mpv_render_context_set_update_callback");
    if (!all) {
        qWarning("libmpv: %s", dlerror());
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
