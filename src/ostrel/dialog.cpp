/*
 * Passes a message box request to an installed hook, to the native box, or to the log when no
 * usable display exists.
 */
#include "ostrel/dialog.h"

#include <SDL3/SDL.h>
#include <cstdlib>
#include <cstring>

#include "ostrel/core.h"
#include "ostrel/log.h"

static OstrelMessageBoxHook s_hook;
static void* s_hookUser;

void Ostrel_SetMessageBoxHook(OstrelMessageBoxHook hook, void* user) {
  s_hook = hook;
  // Removing the hook drops its user pointer too, so no stale one is kept.
  s_hookUser = hook ? user : nullptr;
}

static int EnvSet(const char* name) {
  const char* value = SDL_getenv_unsafe(name);
  return value && value[0];
}

int Ostrel_DisplayAvailable(void) {
  // A running video driver outranks the environment, so "dummy" counts as no display even with
  // DISPLAY set.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return 0;
    return SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0;
  }
#if defined(_WIN32) || defined(__APPLE__)
  return 1;
#else
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
#endif
}

bool Ostrel_ShowSimpleMessageBox(uint32_t sdl_flags, const char* title, const char* text) {
  // Asked before the display check, so a hook answers on headless machines.
  if (s_hook) return s_hook(sdl_flags, title, text, s_hookUser);
  if (!Ostrel_DisplayAvailable()) {
    Ostrel_LogInfo("ostrel.dialog", "message box skipped without a display: %s: %s", title ? title : "",
                   text ? text : "");
    return false;
  }
  return SDL_ShowSimpleMessageBox(sdl_flags, title, text, g_ostrel.window.window);
}
