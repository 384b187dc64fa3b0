#include "app/links/flight_code_links.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/links/link_install.h"
#include "app/links/sound_links.h"
#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_create.h"
#include "dos94/flight/dos94_draw.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_hyperspace.h"
#include "dos94/flight/dos94_starship.h"
#include "dos94/flight/dos94_transform.h"
#include "dos94/flight/dos94_vga.h"
#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/flight_panel.h"
#include "game98/flight/cockpit/cockpit_shell.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/flight/cockpit/user_command.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/combat/static.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/course/gate_guns.h"
#include "game98/flight/motion/move.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/station/grimhold.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/opt_model.h"
#include "game98/render/render_scene.h"
#include "game98/render/rotscale.h"
#include "game98/render/rtsvga2.h"
#include "game98/sound/flight_cues.h"
#include "game98/sound/lolevel.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/startup_settings.h"
#include "port/world/flight_world.h"
#include "port/record/replay_io.h"
#include "sonary/core/commands.h"
#include "sonary/sound/fscript.h"

namespace {

// The flight's sound cues and the clock work.
void BindMessagesGoalsAndClock(bool bind) {
  // The flight's sound cues play through the DOS engine's flight sounds; an
  // effect is stopped and counted in the game's music system.
  BIND(KsFlightCues_Register, bind, [] {
    KsFlightCues c = {};
    c.sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    c.laser = [](int32_t object) { fsfx_triggerlasersfx(object); };
    c.voice = [](int32_t voice) { fsfx_triggervoicesfx(voice); };
    c.speaker_available = [] { return static_cast<int>(fsfx_speakeravailable()); };
    c.gunsight = fsfx_triggergunsightsfx;
    c.load_effects = [](const char* path, int32_t type) { fsfx_loadsfx(path, type); };
    c.unload_effects = j_Sound_UnloadAllEffects;
    c.stop = [](int32_t effect) {
      if (g_dos94Sonary) sonary_stop_sound(g_dos94Sonary, static_cast<SonarySoundId>(effect));
    };
    c.playing = [](int32_t effect) -> int32_t {
      return g_dos94Sonary ? sonary_get_param(g_dos94Sonary, static_cast<SonarySoundId>(effect), SONARY_PARAM_INSTANCES)
                           : 0;
    };
    return c;
  });
}

// The player's views, targeting and commands.
void BindPlayer(bool bind) {
  // The shell as the cockpit reaches it: the preferences a switch in flight
  // saves, and a course level's mission path again for a replay's rewind.
  BIND(KsCockpitShell_Register, bind, [] {
    KsCockpitShell s = {};
    s.save_preferences = [] { ShellPreferences_Save(); };
    s.rebuild_level_path = [] {
      if (!g_missionRuntimeState.courseActive) return;
      char base[16];
      std::snprintf(base, sizeof base, "level%d", static_cast<int>(g_missionRuntimeState.courseLevel));
      shipext_Get_Mission_Path(g_currentMissionFile, sizeof g_currentMissionFile, base, 1);
    };
    return s;
  });
}

// The frame capture's readers of the flight objects, the panel and the fonts.
void BindCaptureReaders(bool bind) {
  if (bind) {
    flightobj_bindcapture();
    panel_bindcapture();
    festring_bindfontsource();
  } else {
    panel_unbindcapture();
    flightobj_unbindcapture();
    festring_unbindfontsource();
  }
}

}  // namespace

// The 1998 flight code's own modules: the cockpit's instruments, radar and
// text, weapons, movement, large ships and
// mission objects, the message band, the goals, the clock work, the
// animations, the craft AI and the player's commands, and the frame
// capture's readers.
void KsFlightCodeLinks_Bind(bool bind) {
  BindMessagesGoalsAndClock(bind);
  BindPlayer(bind);
  BindCaptureReaders(bind);
}
