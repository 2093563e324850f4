#pragma once

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>

// libmpv's functions that the player and its views call, resolved when a player is first made rather than
// by the dynamic linker at start: libmpv and the libraries it brings weigh on every start, and many runs
// never play a video. The types and constants still come from libmpv's headers.
#define ALTIVARDEN_MPV_FUNCTIONS                                                                                       \
    X(create)                                                                                                          \
    X(initialize)                                                                                                      \
    X(terminate_destroy)                                                                                               \
    X(set_option_string)                                                                                               \
    X(set_property)                                                                                                    \
    X(set_property_async)                                                                                              \
    X(set_property_string)                                                                                             \
    X(get_property)                                                                                                    \
    X(observe_property)                                                                                                \
    X(command_async)                                                                                                   \
    X(command_node_async)                                                                                              \
    X(request_log_messages)                                                                                            \
    X(set_wakeup_callback)                                                                                             \
    X(wait_event)                                                                                                      \
    X(error_string)                                                                                                    \
    X(render_context_create)                                                                                           \
    X(render_context_free)                                                                                             \
    X(render_context_render)                                                                                           \
    X(render_context_update)                                                                                           \
    X(render_context_set_update_callback)                                                                              \
    X(stream_cb_add_ro)

struct MpvLibrary {
#define X(name) decltype(&::mpv_##name) name = nullptr;
    ALTIVARDEN_MPV_FUNCTIONS
#undef X

    // Opened once, on the first call, from any thread. Null when libmpv or one of the functions is missing:
    // players then fail to start as they would without a core.
    static const MpvLibrary* get();
};

// For code that holds a handle or a render context: the library is open by then.
inline const MpvLibrary& mpvApi()
{
    return *MpvLibrary::get();
}
