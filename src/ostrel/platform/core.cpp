#include "ostrel/platform/core.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ostrel/audio/audio_mixer.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/paths.h"

OstrelState g_ostrel;

static const float kDefaultClearColor[4] = {0.035f, 0.047f, 0.071f, 1.0f};

void Ostrel_CopyString(char* destination, size_t capacity, const char* source) {
  if (!destination || capacity == 0) return;
  if (!source) source = "";
  size_t length = std::strlen(source);
  if (length > capacity - 1) length = capacity - 1;
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

void Ostrel_FormatString(char* destination, size_t capacity, const char* format, ...) {
  if (!destination || capacity == 0) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(destination, capacity, format, args);
  va_end(args);
}

static int ResolveApplicationPath(const char* what, const char* relative, char* buffer, size_t capacity) {
  if (Ostrel_ApplicationPath(relative, buffer, capacity)) return 1;
  Ostrel_LogError("ostrel", "could not resolve application-relative %s path: %s", what, SDL_GetError());
  return 0;
}

int Ostrel_Init(const OstrelInitDesc* desc) {
  if (g_ostrel.initialised) return 1;
  std::memset(&g_ostrel, 0, sizeof g_ostrel);
  std::memcpy(g_ostrel.clear_color, kDefaultClearColor, sizeof kDefaultClearColor);
  if (desc && desc->has_clear_color) std::memcpy(g_ostrel.clear_color, desc->clear_color, sizeof g_ostrel.clear_color);

  const char* application = desc && desc->application ? desc->application : "ostrel";
  Ostrel_CopyString(g_ostrel.application_name, sizeof g_ostrel.application_name, application);
  SDL_SetAppMetadata(g_ostrel.application_name, nullptr, nullptr);

  if (!SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD)) {
    Ostrel_LogError("ostrel", "SDL_Init failed: %s", SDL_GetError());
    return 0;
  }
  if (!desc || !desc->shader_path || !desc->shader_path[0]) {
    Ostrel_LogError("ostrel", "application-relative %s path is not configured", "shader");
    SDL_Quit();
    return 0;
  }
  if (!ResolveApplicationPath("shader", desc->shader_path, g_ostrel.shader_folder, sizeof g_ostrel.shader_folder)) {
    SDL_Quit();
    return 0;
  }

  OstrelInitDesc copy = *desc;
  char resource_root[1024];
  if ((!copy.resource_root || !copy.resource_root[0]) && copy.resource_path && copy.resource_path[0]) {
    if (!ResolveApplicationPath("resource", copy.resource_path, resource_root, sizeof resource_root)) {
      SDL_Quit();
      return 0;
    }
    copy.resource_root = resource_root;
  }

  if (!Ostrel_WindowInit(&copy)) {
    SDL_Quit();
    return 0;
  }
  SDL_PumpEvents();
  if (!Ostrel_RenderBackendInit()) {
    Ostrel_RequestFatalRendererError("GPU start-up");
    Ostrel_WindowShutdown();
    SDL_Quit();
    return 0;
  }
  SDL_PumpEvents();
  if (!Ostrel_AudioInit()) Ostrel_LogWarn("ostrel", "audio subsystem unavailable; continuing without sound");
  SDL_PumpEvents();
  Ostrel_ControllersInit();
  SDL_PumpEvents();
  SDL_StartTextInput(g_ostrel.window.window);
  Ostrel_InitVfs(&copy);

  g_ostrel.input.focused = 1;
  g_ostrel.frame_start_us = Ostrel_NowUs();
  g_ostrel.initialised = 1;
  Ostrel_SetPresentationVsyncDivisor(1);
  return 1;
}

void Ostrel_Shutdown(void) {
  if (!g_ostrel.initialised) return;
  Ostrel_AudioShutdown();
  if (g_ostrel.window.window) SDL_StopTextInput(g_ostrel.window.window);
  Ostrel_ControllersShutdown();
  Ostrel_RenderBackendShutdown();
  Ostrel_WindowShutdown();
  OstrelVfs_DeinitInternal(&g_ostrel.vfs);
  SDL_Quit();
  std::memset(&g_ostrel, 0, sizeof g_ostrel);
}

void Ostrel_RequestQuit(void) { g_ostrel.quit_requested = 1; }
int Ostrel_QuitRequested(void) { return g_ostrel.quit_requested; }
int Ostrel_FatalErrorRequested(void) { return g_ostrel.fatal_error_requested; }
OstrelVfs* Ostrel_GetVfs(void) { return &g_ostrel.vfs; }

uint64_t Ostrel_FrameDelta(uint64_t previous_start, uint64_t now) {
  uint64_t delta = now - previous_start;
  return delta > OSTREL_MAX_FRAME_DELTA_US ? (uint64_t)OSTREL_MAX_FRAME_DELTA_US : delta;
}

static void DrainEvents(void) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) Ostrel_HandleEvent(&event);
}

uint64_t Ostrel_BeginFrame(void) {
  if (!g_ostrel.initialised) return 0;
  if (!Ostrel_WaitForPresentationSlot()) {
    Ostrel_RequestFatalRendererError("waiting for the next presentation slot");
    return 0;
  }
  Ostrel_ClearRenderSubmissions();
  Ostrel_ResetRenderDataStats();
  Ostrel_BeginInputFrame(&g_ostrel.input);
  DrainEvents();
  Ostrel_ApplyPendingOutputHdr();
  Ostrel_UpdateControllers(&g_ostrel.input);
  Ostrel_RefreshWindowInput(&g_ostrel.input);
  uint64_t now = Ostrel_NowUs();
  uint64_t delta = Ostrel_FrameDelta(g_ostrel.frame_start_us, now);
  g_ostrel.frame_start_us = now;
  return delta;
}

int Ostrel_PumpEvents(void) {
  if (!g_ostrel.initialised) return 0;
  DrainEvents();
  return 0;
}
