#include "app/game_links.h"

#include "game98/flight/flight.h"
#include "game98/flight/flight_display.h"
#include "game98/input/dinput_keyboard.h"
#include "game98/input/joystick.h"
#include "game98/sound/cdaudio.h"
#include "game98/sound/frontend_audio.h"
#include "port/music/music_policy.h"
#include "port/present/display_surfaces.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/session/varnel_host.h"

namespace {

// The emulated 1998 display as the framework's host reaches it.
KsVarnelServices Display(void) {
  KsVarnelServices s = {};
  s.display_set_palette_entries = FlightDisplay_SetPaletteEntries;
  s.display_rebuild_for_mode = FlightDisplay_RebuildForMode;
  s.display_lock_surface = FlightDisplay_LockSurface;
  s.display_unlock_surface = FlightDisplay_UnlockSurface;
  s.display_surface_lock_count = FlightDisplay_GetSurfaceLockCount;
  s.display_flip = [] { FlightDisplay_Flip(); };
  s.display_bind_varnel_video = KsDisplay_BindVarnelVideo;
  s.display_lock_back_buffer = KsDisplay_LockBackBuffer;
  s.display_unlock_back_buffer = KsDisplay_UnlockBackBuffer;
  // The front end's streamed audio is topped up by the framework's pump.
  s.audio_update_playback = [] { FrontendAudio_UpdatePlayback(); };
  return s;
}

KsStartupHooks Startup(void) {
  KsStartupHooks h = {};
  h.create_main_window = Flight_CreateMainWindow;
  h.open_display = FlightDisplay_Init;
  h.close_display = FlightDisplay_Release;
  h.probe_joystick = [] {
    int32_t x = 0, y = 0, z = 0;
    uint32_t buttons = 0;
    Joystick_PollRawAxes(0, &x, &y, &z, &buttons);
  };
  h.open_input = DInput_Init;
  h.close_input = DInput_Shutdown;
  h.open_media = [](void* window) -> int { return KsMediaDevice_Init(static_cast<HWND>(window)); };
  h.close_media = KsMediaDevice_Shutdown;
  return h;
}

// What the music policy closes and forgets when CD music fails.
void BindCdMusicHooks(bool bind) {
  static const KsMusicPolicyCdHooks hooks = {CDAudio_CloseDevice, [] { g_musicCdTrackCount = 0; }};
  KsMusicPolicy_BindCdHooks(bind ? &hooks : nullptr);
}

const KsVarnelServices kDisplay = Display();
const KsStartupHooks kStartup = Startup();

}  // namespace

void KsGameLinks_Install(void) {
  KsPortServices services = {};
  services.varnel = &kDisplay;
  services.startup = &kStartup;
  services.restore_palette_after_activation = FlightDisplay_RestorePaletteAfterActivation;
  services.clear_display = [] {
    FlightDisplay_ClearBackAndAuxiliarySurfaces();
    FlightDisplay_Flip();
  };
  KsPort_SetServices(&services);

  KsDisplayHost display = {};
  display.main_window = [] { return g_flightMainWindowHandle; };
  KsDisplay_SetHost(&display);
  BindCdMusicHooks(true);
}

void KsGameLinks_Remove(void) {
  KsPort_SetServices(nullptr);
  KsDisplay_SetHost(nullptr);
  BindCdMusicHooks(false);
}
