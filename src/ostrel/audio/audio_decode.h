// Compressed audio files decoded to interleaved stereo signed 16-bit frames
// at the file's own rate, read through the virtual file system.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/files/vfs.h"

struct AVIOContext;
struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVPacket;
struct AVFrame;
struct SwrContext;

struct OstrelAudioDecoder {
  OstrelVfsFile* file;
  char name[1024];
  AVFormatContext* format;
  AVIOContext* io;
  AVCodecContext* codec;
  AVStream* stream;
  AVPacket* packet;
  AVFrame* frame;
  SwrContext* resampler;
  int16_t* pending;  // converted frames not handed out yet
  unsigned int pending_bytes;
  int32_t pending_frames;
  int32_t pending_offset;
  int32_t stream_index;
  int32_t sample_rate;
  int64_t duration_us;  // -1 unknown
  int64_t seek_target_us;  // -1 none
  int32_t flushing;
  int32_t drained;
  int32_t failed;
};

struct OstrelAudioDecoderInfo {
  int32_t sample_rate;
  int32_t channels;
  int64_t duration_us;
};

OstrelAudioDecoder* Ostrel_AudioDecoderOpen(OstrelVfs* vfs, OstrelVfsRoot root, const char* path);
OstrelAudioDecoder* Ostrel_AudioDecoderOpenFile(OstrelVfsFile* file, const char* name);
void Ostrel_AudioDecoderGetInfo(const OstrelAudioDecoder* decoder, OstrelAudioDecoderInfo* out_info);
size_t Ostrel_AudioDecoderRead(OstrelAudioDecoder* decoder, int16_t* buffer, size_t frames);
int Ostrel_AudioDecoderSeekUs(OstrelAudioDecoder* decoder, int64_t time_us);
void Ostrel_AudioDecoderClose(OstrelAudioDecoder* decoder);

// The FFmpeg IO adapter over an open file.
AVIOContext* OstrelFfmpegVfs_CreateIo(OstrelVfsFile* file);
int OstrelFfmpegVfs_Read(void* file, uint8_t* buffer, int size);
int64_t OstrelFfmpegVfs_Seek(void* file, int64_t offset, int whence);
void OstrelFfmpegVfs_DestroyIo(AVIOContext** context);
