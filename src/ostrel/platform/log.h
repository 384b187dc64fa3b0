// Logging front end over SDL's log, and the process-wide fatal request.
#pragma once
#include <cstdarg>
#include <cstdint>

typedef uint32_t OstrelLogLevel;
enum : uint32_t {
  OSTREL_LOG_TRACE = 0,
  OSTREL_LOG_VERBOSE = 1,
  OSTREL_LOG_DEBUG = 2,
  OSTREL_LOG_INFO = 3,
  OSTREL_LOG_WARNING = 4,
  OSTREL_LOG_ERROR = 5,
  OSTREL_LOG_CRITICAL = 6,
};

// SDL log priority used for a level: the level plus one; invalid levels log at info.
int Ostrel_LogPriorityForLevel(OstrelLogLevel level);

void Ostrel_LogMessageV(OstrelLogLevel level, const char* category, const char* format, va_list args);
void Ostrel_LogMessage(OstrelLogLevel level, const char* category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void Ostrel_LogVerbose(const char* category, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Ostrel_LogInfo(const char* category, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Ostrel_LogWarn(const char* category, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Ostrel_LogError(const char* category, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Ostrel_LogCritical(const char* category, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Shows a modal error box over the library's window; sets no flag and logs nothing.
bool Ostrel_FatalError(const char* title, const char* text);

// Ends the run: only the first request of a run logs and shows its box.
bool Ostrel_RequestFatalError(const char* title, const char* text);
