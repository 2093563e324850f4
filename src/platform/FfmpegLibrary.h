/*
 * Declares a table of FFmpeg function pointers, filled at run time from libavformat and libswscale
 * with dlopen and dlsym instead of by linking. The list macro is an X-macro: each X(name) entry
 * becomes a member here and a dlsym lookup in FfmpegLibrary.cpp, which takes names starting with
 * sws_ from the libswscale handle and the rest from the libavformat handle. get() loads once and
 * gives either a table with every entry set or null. ffmpeg() then hands the table to code that
 * already knows the load succeeded.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

// The FFmpeg functions that the frame grabber calls, resolved when the first grabber is made rather than by the
// dynamic linker at start: FFmpeg's libraries bring about a hundred more, and most runs never grab a frame.
// The types, constants and inline helpers still come from FFmpeg's headers.
#define ALTIVARDEN_FFMPEG_FUNCTIONS                                                                                    \
    X(av_dict_free)                                                                                                    \
    X(av_dict_set)                                                                                                     \
    X(av_find_input_format)                                                                                            \
    X(av_display_rotation_get)                                                                                         \
    X(av_find_best_stream)                                                                                             \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_frame_move_ref)                                                                                               \
    X(av_frame_unref)                                                                                                  \
    X(av_freep)                                                                                                        \
    X(av_guess_frame_rate)                                                                                             \
    X(av_image_alloc)                                                                                                  \
    X(av_index_search_timestamp)                                                                                       \
    X(av_log_set_level)                                                                                                \
    X(av_malloc)                                                                                                       \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_unref)                                                                                                 \
    X(av_read_frame)                                                                                                   \
    X(av_seek_frame)                                                                                                   \
    X(av_stream_get_side_data)                                                                                         \
    X(av_strerror)                                                                                                     \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_flush_buffers)                                                                                           \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_parameters_to_context)                                                                                   \
    X(avcodec_receive_frame)                                                                                           \
    X(avcodec_send_packet)                                                                                             \
    X(avformat_alloc_context)                                                                                          \
    X(avformat_close_input)                                                                                            \
    X(avformat_find_stream_info)                                                                                       \
    X(avformat_index_get_entry)                                                                                        \
    X(avformat_open_input)                                                                                             \
    X(avio_alloc_context)                                                                                              \
    X(avio_context_free)                                                                                               \
    X(sws_freeContext)                                                                                                 \
    X(sws_getCachedContext)                                                                                            \
    X(sws_getCoefficients)                                                                                             \
    X(sws_scale)                                                                                                       \
    X(sws_setColorspaceDetails)

// All members start null. The loader in FfmpegLibrary.cpp fills a local copy and returns it only
// when every lookup found a symbol, so a table reached through get() holds no null entry. A call
// through ffmpeg() to a function missing from the list fails to compile, since no such member
// exists.
struct FfmpegLibrary {
// decltype(&::name) takes the pointer type from the global declaration in the headers above, so
// each pointer's signature follows the installed headers; a listed name that those headers do not
// declare stops the build.
#define X(name) decltype(&::name) name = nullptr;
    ALTIVARDEN_FFMPEG_FUNCTIONS
#undef X

    // Opened once, on the first call, from any thread. Null when a library or one of the functions is missing.
    static const FfmpegLibrary* get();
};

// For code past a successful get(): the libraries are open by then.
inline const FfmpegLibrary& ffmpeg()
{
    // Precondition: get() has already returned non-null. The table lives in a function-local
    // static, so the reference stays valid for the rest of the program.
    return *FfmpegLibrary::get();
}
