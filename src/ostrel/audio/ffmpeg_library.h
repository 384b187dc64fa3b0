// FFmpeg's audio decoding calls, loaded on first use (see shared_library.h).
#pragma once
#include <cstddef>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

// Every FFmpeg function the engine calls, by library.
#define OSTREL_FFMPEG_AVUTIL(X)                                                                                  \
  X(av_malloc) X(av_free) X(av_freep) X(av_fast_malloc) X(av_strerror) X(av_rescale_q) X(av_frame_alloc)       \
  X(av_frame_free) X(av_frame_unref) X(av_channel_layout_copy) X(av_channel_layout_default)                    \
  X(av_channel_layout_uninit) X(av_log_set_level) X(av_log_set_callback)
#define OSTREL_FFMPEG_SWRESAMPLE(X) \
  X(swr_alloc_set_opts2) X(swr_set_matrix) X(swr_init) X(swr_close) X(swr_free) X(swr_convert) X(swr_get_out_samples)
#define OSTREL_FFMPEG_AVCODEC(X)                                                                                  \
  X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(avcodec_alloc_context3) X(avcodec_free_context)     \
  X(avcodec_parameters_to_context) X(avcodec_open2) X(avcodec_send_packet) X(avcodec_receive_frame)            \
  X(avcodec_flush_buffers)
#define OSTREL_FFMPEG_AVFORMAT(X)                                                                                 \
  X(avio_alloc_context) X(avio_context_free) X(avformat_alloc_context) X(avformat_open_input)                  \
  X(avformat_find_stream_info) X(avformat_close_input) X(av_find_best_stream) X(av_read_frame) X(av_seek_frame)

struct OstrelFfmpegLibrary {
#define OSTREL_FFMPEG_SLOT(name) decltype(&::name) name;
  OSTREL_FFMPEG_AVUTIL(OSTREL_FFMPEG_SLOT)
  OSTREL_FFMPEG_SWRESAMPLE(OSTREL_FFMPEG_SLOT)
  OSTREL_FFMPEG_AVCODEC(OSTREL_FFMPEG_SLOT)
  OSTREL_FFMPEG_AVFORMAT(OSTREL_FFMPEG_SLOT)
#undef OSTREL_FFMPEG_SLOT
};

// The table; its entries are set once OstrelFfmpegLibrary_Load has succeeded.
extern OstrelFfmpegLibrary g_ostrelFfmpeg;

// Loads the four libraries once per process (safe from any thread). Returns
// the table, or null with the reason in `error` (also on every later call).
// FFmpeg's own messages go to this program's log from then on (category
// "ostrel.ffmpeg"): its errors as warnings (the call that failed reports
// its failure itself), its warnings as verbose lines, the rest not at all.
const OstrelFfmpegLibrary* OstrelFfmpegLibrary_Load(char* error, size_t error_size);
// Whether the libraries are loaded (for tests of what loads when).
int OstrelFfmpegLibrary_IsLoaded(void);
