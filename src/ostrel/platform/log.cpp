/*
 * Formats printf-style messages into a fixed stack buffer and hands them to SDL's log under the
 * application category. The level-specific functions are stamped out by a macro, and they and the
 * general variadic one go through the va_list version, so cutting and null defaults live in one
 * place. A fatal request raises the shared quit and fatal flags before it logs and shows its box.
 */
#include "ostrel/platform/log.h"

#include <SDL3/SDL.h>

#include "ostrel/platform/core.h"
#include "ostrel/platform/dialog.h"

int Ostrel_LogPriorityForLevel(OstrelLogLevel level) {
  if (level > OSTREL_LOG_CRITICAL) return SDL_LOG_PRIORITY_INFO;
  // SDL numbers its priorities from 1, with 0 as invalid, so OSTREL_LOG_WARNING (4) becomes 5,
  // SDL's warn priority.
  return (int)level + 1;
}

void Ostrel_LogMessageV(OstrelLogLevel level, const char* category, const char* format, va_list args) {
  // Longer text is cut to 1023 characters. The terminator written first makes a null format log an
  // empty message.
  char message[1024];
  message[0] = '\0';
  if (format) SDL_vsnprintf(message, sizeof message, format, args);
  SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, (SDL_LogPriority)Ostrel_LogPriorityForLevel(level), "%s: %s",
                 category ? category : "ostrel", message);
}

void Ostrel_LogMessage(OstrelLogLevel level, const char* category, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Ostrel_LogMessageV(level, category, format, args);
  va_end(args);
}

#define OSTREL_LOG_AT(name, level)                                \
  void name(const char* category, const char* format, ...) {      \
    va_list args;                                                 \
    va_start(args, format);                                       \
    Ostrel_LogMessageV(level, category, format, args);            \
    va_end(args);                                                 \
  }

OSTREL_LOG_AT(Ostrel_LogVerbose, OSTREL_LOG_VERBOSE)
OSTREL_LOG_AT(Ostrel_LogInfo, OSTREL_LOG_INFO)
OSTREL_LOG_AT(Ostrel_LogWarn, OSTREL_LOG_WARNING)
OSTREL_LOG_AT(Ostrel_LogError, OSTREL_LOG_ERROR)
OSTREL_LOG_AT(Ostrel_LogCritical, OSTREL_LOG_CRITICAL)

bool Ostrel_FatalError(const char* title, const char* text) {
  return Ostrel_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title ? title : "Ostrel", text ? text : "Fatal error");
}

bool Ostrel_RequestFatalError(const char* title, const char* text) {
  if (g_ostrel.fatal_error_requested) return true;
  // Both flags go up before the modal box opens, so a request made while it is showing returns
  // true at once.
  g_ostrel.quit_requested = 1;
  g_ostrel.fatal_error_requested = 1;
  Ostrel_LogCritical("ostrel", "fatal: %s", text ? text : "Fatal error");
  return Ostrel_FatalError(title, text);
}
