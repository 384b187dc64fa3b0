/*
 * Resolves the FFmpeg functions the engine calls into one table at run time. The first
 * OstrelFfmpegLibrary_Load runs LoadAll under a once flag; a later call gets the same table or the
 * same stored error, since a failed load is not tried again. When the last library is in, LoadAll
 * routes FFmpeg's log to LogFfmpegMessage and only then publishes the loaded flag.
 */
#include "ostrel/audio/ffmpeg_library.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/shared_library.h"

// Two steps are needed: # does not expand its argument, so OSTREL_FFMPEG_NUMBER expands it first.
// With a major of 59, "avutil" becomes avutil-59.dll on Windows and libavutil.so.59 elsewhere.
#define OSTREL_FFMPEG_TEXT(x) #x
#define OSTREL_FFMPEG_NUMBER(x) OSTREL_FFMPEG_TEXT(x)
#ifdef _WIN32
#define OSTREL_FFMPEG_FILE(name, major) name "-" OSTREL_FFMPEG_NUMBER(major) ".dll"
#else
#define OSTREL_FFMPEG_FILE(name, major) "lib" name ".so." OSTREL_FFMPEG_NUMBER(major)
#endif

OstrelFfmpegLibrary g_ostrelFfmpeg;
static std::once_flag g_ffmpegOnce;
static std::atomic<int> g_ffmpegLoaded{0};
static char g_ffmpegError[512];

#define OSTREL_FFMPEG_SYMBOL(name) {#name, (void**)&g_ostrelFfmpeg.name},
static const OstrelSharedSymbol kAvutil[] = {OSTREL_FFMPEG_AVUTIL(OSTREL_FFMPEG_SYMBOL)};
static const OstrelSharedSymbol kSwresample[] = {OSTREL_FFMPEG_SWRESAMPLE(OSTREL_FFMPEG_SYMBOL)};
static const OstrelSharedSymbol kAvcodec[] = {OSTREL_FFMPEG_AVCODEC(OSTREL_FFMPEG_SYMBOL)};
static const OstrelSharedSymbol kAvformat[] = {OSTREL_FFMPEG_AVFORMAT(OSTREL_FFMPEG_SYMBOL)};
#undef OSTREL_FFMPEG_SYMBOL

// FFmpeg writes its messages to standard error unless given a callback:
// a decoder's notes on a well-formed stream ("Could not update timestamps
// for discarded samples." at every start of an Ogg track) crowded the
// console. Each message becomes one line of our log, named by the FFmpeg
// part that wrote it.
static void LogFfmpegMessage(void* part, int level, const char* format, va_list args) {
  // Larger levels are less severe. FFmpeg applies av_log_set_level in its default callback, so
  // this one has to filter for itself.
  if (level > AV_LOG_WARNING) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = '\0';
  if (length == 0) return;
  // An FFmpeg context that logs begins with a pointer to its AVClass, hence the double
  // indirection. Both part and item_name may be null.
  const AVClass* kind = part ? *static_cast<const AVClass* const*>(part) : nullptr;
  const char* name = kind && kind->item_name ? kind->item_name(part) : nullptr;
  Ostrel_LogMessage(level <= AV_LOG_ERROR ? OSTREL_LOG_WARNING : OSTREL_LOG_VERBOSE, "ostrel.ffmpeg", "%s%s%s%s",
                    name ? "[" : "", name ? name : "", name ? "] " : "", text);
}

static void LoadAll(void) {
  struct Part {
    const char* file;
    const OstrelSharedSymbol* symbols;
    int count;
  };
  // In dependency order, so each finds what it links against already loaded.
  static const Part kParts[] = {
      {OSTREL_FFMPEG_FILE("avutil", LIBAVUTIL_VERSION_MAJOR), kAvutil, (int)std::size(kAvutil)},
      {OSTREL_FFMPEG_FILE("swresample", LIBSWRESAMPLE_VERSION_MAJOR), kSwresample, (int)std::size(kSwresample)},
      {OSTREL_FFMPEG_FILE("avcodec", LIBAVCODEC_VERSION_MAJOR), kAvcodec, (int)std::size(kAvcodec)},
      {OSTREL_FFMPEG_FILE("avformat", LIBAVFORMAT_VERSION_MAJOR), kAvformat, (int)std::size(kAvformat)},
  };
  for (const Part& part : kParts) {
    if (!OstrelSharedLibrary_Load("FFmpeg", part.file, part.symbols, part.count, g_ffmpegError,
                                  sizeof g_ffmpegError))
      return;
  }
  g_ostrelFfmpeg.av_log_set_level(AV_LOG_WARNING);
  g_ostrelFfmpeg.av_log_set_callback(LogFfmpegMessage);
  // Release pairs with the acquire loads: a thread that sees 1 through
  // OstrelFfmpegLibrary_IsLoaded, which bypasses the once flag, also sees the filled table.
  g_ffmpegLoaded.store(1, std::memory_order_release);
}

const OstrelFfmpegLibrary* OstrelFfmpegLibrary_Load(char* error, size_t error_size) {
  std::call_once(g_ffmpegOnce, LoadAll);
  if (g_ffmpegLoaded.load(std::memory_order_acquire)) return &g_ostrelFfmpeg;
  Ostrel_CopyString(error, error_size, g_ffmpegError);
  return nullptr;
}

int OstrelFfmpegLibrary_IsLoaded(void) { return g_ffmpegLoaded.load(std::memory_order_acquire); }
