/*
 * Each public function fixes one level and passes its arguments to Log; SnDebug_LogMsg and
 * SnDebug_LogInfo share the info level.
 */
#include "sonary/core/debug.h"

#include <cstdarg>
#include <cstdio>

#include "sonary/core/instance.h"

namespace {

void Log(SonaryInstance* instance, int32_t level, const char* format, va_list args) {
  // Messages before the callback is set, or after termination clears it, are dropped unformatted.
  if (!instance || !instance->log || !format) return;
  char text[512];
  vsnprintf(text, sizeof text, format, args);
  // The text is on this stack frame, so a callback that keeps it must copy it.
  instance->log(instance->log_context, level, text);
}

}  // namespace

// The expansion relies on parameters named instance and format.
#define SN_DEBUG_LOG_BODY(level)      \
  va_list args;                       \
  va_start(args, format);             \
  Log(instance, level, format, args); \
  va_end(args)

void SnDebug_LogTrace(SonaryInstance* instance, const char* format, ...) { SN_DEBUG_LOG_BODY(SONARY_LOG_TRACE); }
void SnDebug_LogMsg(SonaryInstance* instance, const char* format, ...) { SN_DEBUG_LOG_BODY(SONARY_LOG_INFO); }
void SnDebug_LogInfo(SonaryInstance* instance, const char* format, ...) { SN_DEBUG_LOG_BODY(SONARY_LOG_INFO); }
void SnDebug_LogWarn(SonaryInstance* instance, const char* format, ...) { SN_DEBUG_LOG_BODY(SONARY_LOG_WARNING); }
void SnDebug_LogError(SonaryInstance* instance, const char* format, ...) { SN_DEBUG_LOG_BODY(SONARY_LOG_ERROR); }
