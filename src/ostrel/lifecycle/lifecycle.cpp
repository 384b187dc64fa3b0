/*
 * Brings the library up in dependency order, starts each frame and takes everything down again.
 * Init clears the shared global state, then starts SDL, the window, the GPU, audio, controllers
 * and files, undoing the earlier steps if a required one fails. The initialised flag is set near
 * its end, and the other entry points do nothing without it. BeginFrame waits for a presentation
 * slot before it gathers input and measures the time since the last frame.
 */
#include "ostrel/lifecycle/lifecycle.h"

#include <cstring>

#include "ostrel/audio/audio_mixer.h"
#include "ostrel/files/vfs.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/paths.h"

static const float kDefaultClearColor[4] = {0.035f, 0.047f, 0.071f, 1.0f};

// The state of every area the library starts, zero before a start and after
// a shutdown.
static void ClearState(void) {
  std::memset(&g_ostrel, 0, sizeof g_ostrel);
  std::memset(&g_ostrelGpu, 0, sizeof g_ostrelGpu);
  std::memset(&g_ostrelLayers, 0, sizeof g_ostrelLayers);
  std::memset(&g_ostrelRenderStats, 0, sizeof g_ostrelRenderStats);
  std::memset(&g_ostrelVfs, 0, sizeof g_ostrelVfs);
}

static int ResolveApplicationPath(const char* what, const char* relative, char* buffer, size_t capacity) {
  if (Ostrel_ApplicationPath(relative, buffer, capacity)) return 1;
  Ostrel_LogError("ostrel", "could not resolve application-relative %s path: %s", what, SDL_GetError());
  return 0;
}

int Ostrel_Init(const OstrelInitDesc* desc) {
  // A repeated start succeeds at once and ignores its desc, so new settings need a shutdown first.
  if (g_ostrel.initialised) return 1;
  ClearState();
  std::memcpy(g_ostrel.clear_color, kDefaultClearColor, sizeof kDefaultClearColor);
  if (desc && desc->has_clear_color) std::memcpy(g_ostrel.clear_color, desc->clear_color, sizeof g_ostrel.clear_color);

  const char* application = desc && desc->application ? desc->application : "ostrel";
  Ostrel_CopyString(g_ostrel.application_name, sizeof g_ostrel.application_name, application);
  SDL_SetAppMetadata(g_ostrel.application_name, nullptr, nullptr);

  if (!SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD)) {
    Ostrel_LogError("ostrel", "SDL_Init failed: %s", SDL_GetError());
    return 0;
  }
  // A null desc gets as far as the default name but fails here, which makes the dereference below
  // valid.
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
  // An explicit resource_root wins; resource_path is resolved only when the root is null or empty.
  // The resolved root lives in a local buffer, so the copy's pointer is valid only until Init
  // returns.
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
  // Pumping between the slow start-up steps keeps the system's event queue moving; the events wait
  // in SDL's queue for DrainEvents.
  SDL_PumpEvents();
  if (!Ostrel_RenderBackendInit()) {
    Ostrel_RequestFatalRendererError("GPU start-up");
    Ostrel_WindowShutdown();
    SDL_Quit();
    return 0;
  }
  SDL_PumpEvents();
  // Sound is the one subsystem here whose reported failure does not stop the start.
  if (!Ostrel_AudioInit()) Ostrel_LogWarn("ostrel", "audio subsystem unavailable; continuing without sound");
  SDL_PumpEvents();
  Ostrel_ControllersInit();
  SDL_PumpEvents();
  SDL_StartTextInput(g_ostrel.window.window);
  Ostrel_InitVfs(&copy);

  g_ostrel.input.focused = 1;
  // Taken after the slow steps, so the first frame's delta does not count them.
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
  OstrelVfs_DeinitInternal(&g_ostrelVfs);
  SDL_Quit();
  // Last, because the steps above still read this state. It also zeroes initialised, so a second
  // shutdown returns early.
  ClearState();
}

static void DrainEvents(void) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    Ostrel_HandleEvent(&event);
    Ostrel_ApplyDisplayEvent(&event);
  }
}

uint64_t Ostrel_BeginFrame(void) {
  if (!g_ostrel.initialised) return 0;
  if (!Ostrel_WaitForPresentationSlot()) {
    Ostrel_RequestFatalRendererError("waiting for the next presentation slot");
    return 0;
  }
  Ostrel_ClearRenderSubmissions();
  Ostrel_ResetRenderDataStats();
  // The input frame opens before the events are drained, so they count towards the new frame.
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

// Handles events without opening a new input frame. The result is 0 whether or not the library is
// running, so it tells the caller nothing.
int Ostrel_PumpEvents(void) {
  if (!g_ostrel.initialised) return 0;
  DrainEvents();
  return 0;
}
