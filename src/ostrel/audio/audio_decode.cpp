/*
 * Decodes compressed audio, pulled through an open virtual file, into stereo 16-bit frames at the
 * source's own rate. Opening builds a chain of IO adapter, demuxer, codec and resampler. Reading
 * works backwards along it: hand out pending frames, else convert the next decoded frame, else
 * feed the codec another packet. The flags flushing, drained and failed steer that loop across
 * calls until a successful seek clears them. The decoder takes over the file as soon as it is
 * passed in, even when opening fails.
 */
#include "ostrel/audio/audio_decode.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/audio/ffmpeg_library.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

// FFmpeg is loaded on first use; every call goes through its table.
static OstrelFfmpegLibrary& av = g_ostrelFfmpeg;

static const int kIoBufferSize = 32768;
// The time base of the public times. Rescaling 22050 ticks of a 1/44100 stream to it gives 500000.
static const AVRational kMicroseconds = {1, 1000000};

// ---------------------------------------------------------------------------
// IO adapter

int OstrelFfmpegVfs_Read(void* opaque, uint8_t* buffer, int size) {
  OstrelVfsFile* file = (OstrelVfsFile*)opaque;
  if (size < 1) return 0;
  size_t count = 0;
  // The byte count decides the result, so data that arrives before an error is still delivered and
  // the error shows on the next call, when the count is 0.
  OstrelVfs_Read(file, buffer, (size_t)size, &count);
  if (count > 0) return (int)count;
  if (OstrelVfs_HasError(file) && !OstrelVfs_Eof(file)) return AVERROR(EIO);
  // FFmpeg expects this code at the end of the data, not a 0.
  return AVERROR_EOF;
}

int64_t OstrelFfmpegVfs_Seek(void* opaque, int64_t offset, int whence) {
  OstrelVfsFile* file = (OstrelVfsFile*)opaque;
  // FFmpeg asks for the total size this way, and the read position must not move.
  if (whence & AVSEEK_SIZE) return OstrelVfs_GetSize(file);
  // The force flag is only a hint mixed into whence; without it, 0 to 2 remain for start, current
  // and end.
  whence &= ~AVSEEK_FORCE;
  if (whence < 0 || whence > 2) return AVERROR(EINVAL);
  if (!OstrelVfs_Seek(file, offset, whence)) return AVERROR(EIO);
  return OstrelVfs_Tell(file);
}

// The file is only borrowed: destroying the adapter leaves it open.
AVIOContext* OstrelFfmpegVfs_CreateIo(OstrelVfsFile* file) {
  char error[512];
  if (!OstrelFfmpegLibrary_Load(error, sizeof error)) {
    Ostrel_LogError("ostrel.audio_decode", "%s", error);
    return nullptr;
  }
  // The buffer has to come from FFmpeg's allocator, since FFmpeg may free or replace it while
  // probing.
  unsigned char* buffer = (unsigned char*)av.av_malloc(kIoBufferSize);
  if (!buffer) return nullptr;
  AVIOContext* context =
      av.avio_alloc_context(buffer, kIoBufferSize, 0, file, OstrelFfmpegVfs_Read, nullptr, OstrelFfmpegVfs_Seek);
  // A failed allocation does not take the buffer over, so it is freed here.
  if (!context) av.av_free(buffer);
  return context;
}

void OstrelFfmpegVfs_DestroyIo(AVIOContext** context) {
  if (!context || !*context) return;
  // Freeing the context does not free its buffer. The pointer is taken from the context because
  // FFmpeg may have swapped the buffer created with it.
  av.av_freep(&(*context)->buffer);
  av.avio_context_free(context);
}

// ---------------------------------------------------------------------------
// Decoder

static void LogFailure(const OstrelAudioDecoder* decoder, const char* step, int code) {
  char text[64];
  if (av.av_strerror(code, text, sizeof text) < 0) Ostrel_CopyString(text, sizeof text, "unknown error");
  Ostrel_LogError("ostrel.audio_decode", "%s: %s failed: %s", decoder->name, step, text);
}

// Works on a half-built decoder too, as the fields start at zero and the free functions accept
// null pointers.
static void FreeContexts(OstrelAudioDecoder* decoder) {
  av.av_frame_free(&decoder->frame);
  av.av_packet_free(&decoder->packet);
  av.swr_free(&decoder->resampler);
  av.avcodec_free_context(&decoder->codec);
  // The demuxer is closed before the IO context it reads through. With the custom IO flag set it
  // leaves that context alone, so the next step frees it.
  if (decoder->format) av.avformat_close_input(&decoder->format);
  OstrelFfmpegVfs_DestroyIo(&decoder->io);
  av.av_freep(&decoder->pending);
  decoder->pending_bytes = 0;
}

void Ostrel_AudioDecoderClose(OstrelAudioDecoder* decoder) {
  if (!decoder) return;
  FreeContexts(decoder);
  // The file goes after the contexts, because the IO adapter holds a pointer to it.
  OstrelVfs_Close(decoder->file);
  std::free(decoder);
}

static int OpenResampler(OstrelAudioDecoder* decoder) {
  // Copying into a layout first frees what it holds, so both start empty.
  AVChannelLayout input = {};
  if (av.av_channel_layout_copy(&input, &decoder->codec->ch_layout) < 0) return AVERROR(ENOMEM);
  // Some streams state a channel count but no speaker order. The default layout for that count
  // stands in, so that the resampler has something to map from.
  if (input.order == AV_CHANNEL_ORDER_UNSPEC) {
    int channels = input.nb_channels;
    av.av_channel_layout_uninit(&input);
    av.av_channel_layout_default(&input, channels);
  }
  AVChannelLayout stereo = {};
  av.av_channel_layout_default(&stereo, 2);
  // Input and output rates are equal, so this changes just the sample format and the channel
  // layout.
  int code = av.swr_alloc_set_opts2(&decoder->resampler, &stereo, AV_SAMPLE_FMT_S16, decoder->sample_rate, &input,
                                 decoder->codec->sample_fmt, decoder->sample_rate, 0, nullptr);
  // A mono source plays at full level on both sides.
  static const double kMonoToStereo[2] = {1.0, 1.0};
  // The matrix must be set before swr_init. With 1.0 for each side, a mono sample of 1000 comes
  // out as 1000 left and 1000 right.
  if (code >= 0 && input.nb_channels == 1) code = av.swr_set_matrix(decoder->resampler, kMonoToStereo, 1);
  // Both layouts are released before the result is checked, so the failure path frees them as
  // well.
  av.av_channel_layout_uninit(&input);
  av.av_channel_layout_uninit(&stereo);
  if (code < 0) return code;
  return av.swr_init(decoder->resampler);
}

OstrelAudioDecoder* Ostrel_AudioDecoderOpenFile(OstrelVfsFile* file, const char* name) {
  if (!file) return nullptr;
  char error[512];
  if (!OstrelFfmpegLibrary_Load(error, sizeof error)) {
    Ostrel_LogError("ostrel.audio_decode", "%s: %s", name && name[0] ? name : "<audio>", error);
    // The caller has given the file away, so each early return has to close it.
    OstrelVfs_Close(file);
    return nullptr;
  }
  // Zeroed memory lets the close function run after a failure at any later step.
  OstrelAudioDecoder* decoder = (OstrelAudioDecoder*)std::calloc(1, sizeof(OstrelAudioDecoder));
  if (!decoder) {
    OstrelVfs_Close(file);
    return nullptr;
  }
  decoder->file = file;
  Ostrel_CopyString(decoder->name, sizeof decoder->name, name && name[0] ? name : "<audio>");
  // 0 is a valid stream index and a valid seek time, so -1 stands for none.
  decoder->stream_index = -1;
  decoder->duration_us = -1;
  decoder->seek_target_us = -1;

  int code = 0;
  const AVCodec* codec = nullptr;
  decoder->io = OstrelFfmpegVfs_CreateIo(file);
  decoder->format = decoder->io ? av.avformat_alloc_context() : nullptr;
  if (!decoder->format) {
    code = AVERROR(ENOMEM);
    goto fail;
  }
  decoder->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  decoder->format->pb = decoder->io;
  code = av.avformat_open_input(&decoder->format, nullptr, nullptr, nullptr);
  if (code < 0) goto fail;  // the context is freed on failure
  code = av.avformat_find_stream_info(decoder->format, nullptr);
  if (code < 0) goto fail;
  // The two -1 arguments leave the choice of stream to FFmpeg, which also returns the matching
  // codec.
  decoder->stream_index = av.av_find_best_stream(decoder->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (decoder->stream_index < 0 || !codec) {
    code = AVERROR_DECODER_NOT_FOUND;
    goto fail;
  }
  // The stream belongs to the format context and is not freed separately.
  decoder->stream = decoder->format->streams[decoder->stream_index];
  decoder->codec = av.avcodec_alloc_context3(codec);
  if (!decoder->codec) {
    code = AVERROR(ENOMEM);
    goto fail;
  }
  code = av.avcodec_parameters_to_context(decoder->codec, decoder->stream->codecpar);
  if (code < 0) goto fail;
  code = av.avcodec_open2(decoder->codec, codec, nullptr);
  if (code < 0) goto fail;
  decoder->sample_rate = decoder->codec->sample_rate;
  if (decoder->sample_rate < 1 || decoder->codec->ch_layout.nb_channels < 1) {
    code = AVERROR_INVALIDDATA;
    goto fail;
  }
  code = OpenResampler(decoder);
  if (code < 0) goto fail;
  decoder->packet = av.av_packet_alloc();
  decoder->frame = av.av_frame_alloc();
  if (!decoder->packet || !decoder->frame) {
    code = AVERROR(ENOMEM);
    goto fail;
  }
  // The container's length is preferred and the stream's own is the fallback; with neither, the
  // duration stays -1. A stream length of 441000 ticks of 1/44100 becomes 10000000.
  if (decoder->format->duration != AV_NOPTS_VALUE && decoder->format->duration > 0)
    decoder->duration_us = av.av_rescale_q(decoder->format->duration, AV_TIME_BASE_Q, kMicroseconds);
  else if (decoder->stream->duration != AV_NOPTS_VALUE && decoder->stream->duration > 0)
    decoder->duration_us = av.av_rescale_q(decoder->stream->duration, decoder->stream->time_base, kMicroseconds);
  return decoder;

fail:
  // The log needs the decoder's name, so it comes before the close, which frees the decoder and
  // the file.
  LogFailure(decoder, "open", code);
  Ostrel_AudioDecoderClose(decoder);
  return nullptr;
}

OstrelAudioDecoder* Ostrel_AudioDecoderOpen(OstrelVfs* vfs, OstrelVfsRoot root, const char* path) {
  OstrelVfsFile* file = nullptr;
  if (!OstrelVfs_Open(vfs, root, path, OSTREL_VFS_READ, &file)) return nullptr;
  return Ostrel_AudioDecoderOpenFile(file, path);
}

void Ostrel_AudioDecoderGetInfo(const OstrelAudioDecoder* decoder, OstrelAudioDecoderInfo* out_info) {
  if (!out_info) return;
  std::memset(out_info, 0, sizeof *out_info);
  out_info->duration_us = -1;
  if (!decoder) return;
  out_info->sample_rate = decoder->sample_rate;
  // The output is stereo whatever the source has.
  out_info->channels = 2;
  out_info->duration_us = decoder->duration_us;
}

static int EnsurePending(OstrelAudioDecoder* decoder, int frames) {
  // Four bytes hold one stereo frame. A large enough buffer is kept, but its contents are not
  // preserved on growth, so call this when the pending frames have been used up.
  av.av_fast_malloc(&decoder->pending, &decoder->pending_bytes, (size_t)frames * 4);
  return decoder->pending != nullptr;
}

// Converts one decoded frame into the pending buffer, dropping what lies
// before a seek target.
static int ConvertFrame(OstrelAudioDecoder* decoder) {
  AVFrame* frame = decoder->frame;
  // An upper bound that includes samples the resampler still holds from earlier frames.
  int capacity = av.swr_get_out_samples(decoder->resampler, frame->nb_samples);
  if (capacity < 0) return capacity;
  if (capacity == 0) return 0;
  if (!EnsurePending(decoder, capacity)) return AVERROR(ENOMEM);
  uint8_t* out = (uint8_t*)decoder->pending;
  int converted = av.swr_convert(decoder->resampler, &out, capacity, (const uint8_t**)frame->extended_data,
                              frame->nb_samples);
  if (converted < 0) return converted;
  decoder->pending_frames = converted;
  decoder->pending_offset = 0;
  if (decoder->seek_target_us >= 0 && converted > 0) {
    int64_t timestamp = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    // Without a timestamp the frame can't be placed against the target, so trimming ends and the
    // frame plays whole.
    if (timestamp == AV_NOPTS_VALUE) {
      decoder->seek_target_us = -1;
    } else {
      int64_t start = decoder->stream->start_time != AV_NOPTS_VALUE ? decoder->stream->start_time : 0;
      // Stream timestamps may start above zero; subtracting the start puts them on the scale of
      // the seek target.
      int64_t time_us = av.av_rescale_q(timestamp - start, decoder->stream->time_base, kMicroseconds);
      if (time_us < decoder->seek_target_us) {
        // Rounds up to whole frames. At 44100 Hz a gap of 10001 microseconds is 441.04 frames, so
        // 442 are skipped.
        int64_t skip = ((decoder->seek_target_us - time_us) * decoder->sample_rate + 999999) / 1000000;
        if (skip >= converted) {
          // The whole frame lies before the target. It is marked as used, and the target stays set
          // for the next one.
          decoder->pending_offset = converted;
        } else {
          decoder->pending_offset = (int32_t)skip;
          decoder->seek_target_us = -1;
        }
      } else {
        decoder->seek_target_us = -1;
      }
    }
  }
  return 0;
}

// Feeds the next packet of the chosen stream, or the end-of-input marker.
static int FeedPacket(OstrelAudioDecoder* decoder) {
  for (;;) {
    int code = av.av_read_frame(decoder->format, decoder->packet);
    if (code == AVERROR_EOF) {
      // A null packet tells the codec to hand out what it still holds. An end-of-file reply means
      // it was told before, which counts as success.
      decoder->flushing = 1;
      code = av.avcodec_send_packet(decoder->codec, nullptr);
      return code == AVERROR_EOF ? 0 : code;
    }
    if (code < 0) return code;
    if (decoder->packet->stream_index != decoder->stream_index) {
      av.av_packet_unref(decoder->packet);
      continue;
    }
    code = av.avcodec_send_packet(decoder->codec, decoder->packet);
    // The codec keeps its own reference, so the packet is released whether or not sending worked.
    av.av_packet_unref(decoder->packet);
    return code;
  }
}

size_t Ostrel_AudioDecoderRead(OstrelAudioDecoder* decoder, int16_t* buffer, size_t frames) {
  if (!decoder || !buffer || frames == 0 || decoder->failed) return 0;
  size_t produced = 0;
  while (produced < frames) {
    // With 1000 frames wanted and 600 pending, 600 are copied here and the loop goes on to decode
    // for the other 400.
    if (decoder->pending_offset < decoder->pending_frames) {
      size_t available = (size_t)(decoder->pending_frames - decoder->pending_offset);
      size_t take = frames - produced < available ? frames - produced : available;
      std::memcpy(buffer + produced * 2, decoder->pending + (size_t)decoder->pending_offset * 2, take * 4);
      decoder->pending_offset += (int32_t)take;
      produced += take;
      continue;
    }
    if (decoder->drained) break;
    int code = av.avcodec_receive_frame(decoder->codec, decoder->frame);
    if (code == 0) {
      code = ConvertFrame(decoder);
      av.av_frame_unref(decoder->frame);
      if (code < 0) {
        LogFailure(decoder, "decode", code);
        decoder->failed = 1;
        break;
      }
      // Trimming may have left nothing pending, so the loop checks again rather than assuming
      // there is data.
      continue;
    }
    if (code == AVERROR(EAGAIN)) {
      // After the end marker there is nothing more to feed. A codec that still asks for input is
      // treated as failed, otherwise the loop would not end.
      code = decoder->flushing ? AVERROR(EAGAIN) : FeedPacket(decoder);
      if (code < 0) {
        LogFailure(decoder, "decode", code);
        decoder->failed = 1;
        break;
      }
      continue;
    }
    if (code == AVERROR_EOF) {
      // The resampler may still hold frames.
      int left = av.swr_get_out_samples(decoder->resampler, 0);
      int converted = 0;
      if (left > 0 && EnsurePending(decoder, left)) {
        uint8_t* out = (uint8_t*)decoder->pending;
        // Null input flushes the resampler. Once these frames are handed out, the codec reports
        // its end again and this step repeats until nothing is left.
        converted = av.swr_convert(decoder->resampler, &out, left, nullptr, 0);
      }
      if (converted > 0) {
        decoder->pending_frames = converted;
        decoder->pending_offset = 0;
        continue;
      }
      decoder->drained = 1;
      break;
    }
    LogFailure(decoder, "decode", code);
    decoder->failed = 1;
    break;
  }
  // A count below the request means the end or a failure; frames produced before a failure are
  // still returned.
  return produced;
}

int Ostrel_AudioDecoderSeekUs(OstrelAudioDecoder* decoder, int64_t time_us) {
  if (!decoder || time_us < 0) return 0;
  if (decoder->duration_us >= 0 && time_us > decoder->duration_us) return 0;
  // The time becomes stream ticks: 2000000 microseconds at 1/44100 is 88200, plus the stream's
  // start time.
  int64_t target = av.av_rescale_q(time_us, kMicroseconds, decoder->stream->time_base);
  if (decoder->stream->start_time != AV_NOPTS_VALUE) target += decoder->stream->start_time;
  // Lands at or before the target; ConvertFrame then drops the frames in between.
  int code = av.av_seek_frame(decoder->format, decoder->stream_index, target, AVSEEK_FLAG_BACKWARD);
  if (code < 0) {
    LogFailure(decoder, "seek", code);
    return 0;
  }
  av.avcodec_flush_buffers(decoder->codec);
  // Closing and initialising again discards samples from before the seek but keeps the options and
  // the matrix.
  av.swr_close(decoder->resampler);
  if (av.swr_init(decoder->resampler) < 0) return 0;
  // Clearing all three lets a decoder that reached its end or failed be read again.
  decoder->flushing = 0;
  decoder->drained = 0;
  decoder->failed = 0;
  decoder->pending_frames = 0;
  decoder->pending_offset = 0;
  // Kept without the stream's start time, since ConvertFrame subtracts that from the timestamps it
  // compares.
  decoder->seek_target_us = time_us;
  return 1;
}
