// The music system's log: printf-style messages, cut to 511 characters, passed
// to the host's log callback with the instance's log context.
#pragma once
#include "sonary/core/types.h"

struct SonaryInstance;

void SnDebug_LogTrace(SonaryInstance* instance, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SnDebug_LogMsg(SonaryInstance* instance, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SnDebug_LogInfo(SonaryInstance* instance, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SnDebug_LogWarn(SonaryInstance* instance, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SnDebug_LogError(SonaryInstance* instance, const char* format, ...) __attribute__((format(printf, 2, 3)));
