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
#include "dos94/flight/dos94_panel.h"
#include "dos94/flight/dos94_starship.h"
#include "dos94/flight/dos94_transform.h"
#include "dos94/flight/dos94_vga.h"
#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/flight_panel.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/replay.h"
#include "game98/flight/cockpit/user_command.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/dos94_collide.h"
#include "game98/flight/combat/laser.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/combat/static.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/course/gate_guns.h"
#include "game98/flight/mission/fediskio_resources.h"
#include "game98/flight/motion/move.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/station/grimhold.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/maths/transfm2.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/render/render_quad.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/rotscale.h"
#include "game98/render/rtsvga2.h"
#include "game98/sound/cdaudio.h"
#include "game98/sound/flight_cues.h"
#include "game98/sound/lolevel.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "port/flight/flight_sim.h"
#include "port/music/music_policy.h"
#include "port/world/flight_world.h"
#include "port/record/replay_io.h"
#include "sonary/core/commands.h"
#include "sonary/sound/fscript.h"

namespace {

// The cockpit: its instruments, radar, text colours and view switch.
void BindCockpit(bool bind) {
  // The instruments' sounds, radar and target displays.
  BIND(panel_SetInstrumentLinks, bind, [] {
    PanelInstrumentLinks l = {};
    l.gunsight_sound = fsfx_triggergunsightsfx;
    l.dos_display_up = [] { return Dos94_display ? 1 : 0; };
    l.dos_draw_dot = Dos94_rtsvga2_drawdotVGA;
    return l;
  });
  // The text layer asks whether a DOS-engine display is up and hands it its font.
  BIND(festring_SetHooks, bind, [] {
    FestringHooks h = {};
    h.dos_display_up = [] { return Dos94_display ? 1 : 0; };
    h.dos_set_font_size = [](int size) { Dos94_festring_setfontsize(static_cast<uint8_t>(size)); };
    return h;
  });
}

// The flight loaders and the weapons.
void BindLoadersAndWeapons(bool bind) {
  // The species loader's models, their sizes, the renderer's pools and
  // palette conversions and the flight's modes; the flight's sound effects.
  BIND(fediskio_Bind, bind, [] {
    FeDiskIoLinks l = {};
    l.convert_palettes_8bpp = [](void* set, uint32_t size) {
      rtsvga2_Convert24BppPalettesTo8Bpp(static_cast<uint8_t*>(set), size);
    };
    l.convert_palettes_16bpp = [](void* set, uint32_t size) {
      rtsvga2_Convert24BppPalettesTo16Bpp(static_cast<uint8_t*>(set), size);
    };
    l.load_model = OptModel_LoadHandle;
    l.model_max_extent = ModelMesh_GetModelMaxExtent;
    l.model_size_x = ModelMesh_GetModelSizeX;
    l.model_size_y = ModelMesh_GetModelSizeY;
    l.model_size_z = ModelMesh_GetModelSizeZ;
    // The models raise the renderer's pools from zero while they load.
    l.reset_pool_capacities = [] { g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 0; };
    l.allocate_render_buffers = RenderScene_AllocateBuffers;
    l.load_effects = [](const char* path, int32_t type) { fsfx_loadsfx(path, type); };
    l.unload_effects = j_Sound_UnloadAllEffects;
    return l;
  });
}

// Collisions and damage, large ships and mission objects.
void BindCollisionsAndObjects(bool bind) {
  // Collisions and damage: their sounds and voices, and the DOS engine's
  // ion damage and component counts.
  BIND(collide_SetLinks, bind, [] {
    CollideLinks l = {};
    l.ion_exhausted = Dos94Panel_IonExhausted;
    l.dos_component_count = [](uint16_t type) -> int32_t {
      const Dos94ModelSlot* model = Dos94Assets_Model(type);
      return model ? model->damageableComponents : 0;
    };
    return l;
  });
  // Large ships: their sounds, the DOS hit test, damage and explosions and
  // the DOS corvette's turret component, the detail setting that spaces the
  // partial explosions and the battle station's special-target mode.
  BIND(starship_SetLinks, bind, [] {
    StarshipLinks l = {};
    l.dos_gun_component = Dos94_corvetteguncomponent;
    l.dos_damage_component = Dos94_starship_damagecomponent;
    l.dos_partial_explosion = Dos94_starship_createstarshipexplo__partial;
    l.dos_final_explosion = Dos94_starship_createstarshipexplo;
    return l;
  });
}

// The flight's sound cues and the clock work.
void BindMessagesGoalsAndClock(bool bind) {
  // The flight's sound cues play through the DOS engine's flight sounds.
  BIND(KsFlightCues_Register, bind, [] {
    KsFlightCues c = {};
    c.sound = [](int32_t effect, int32_t object) { fsfx_triggersfx(effect, object); };
    c.laser = [](int32_t object) { fsfx_triggerlasersfx(object); };
    c.voice = [](int32_t voice) { fsfx_triggervoicesfx(voice); };
    c.speaker_available = [] { return static_cast<int>(fsfx_speakeravailable()); };
    return c;
  });
  // The clock work's CD music plays through the CD device.
  BIND(Ks_SetHooks, bind, [] {
    KsUpdateHooks h = {};
    h.cd_available = KsMusicPolicy_CdAvailable;
    h.cd_play = [](int32_t track, int32_t minute, int32_t second) {
      return CDAudio_PlayTrackFromTime(track, minute, second) == 1 ? 1 : 0;
    };
    h.cd_track_end_ms = CDAudio_GetTrackEndTimeMs;
    h.cd_stop = [] { CDAudio_StopTrack(); };
    return h;
  });
}

// The animations and the craft AI.
void BindAnimationsAndCraftAi(bool bind) {
  // The animations: the models' meshes, the making of debris, the picture's
  // drawing and the flight's sounds in the game's music system.
  BIND(anim_SetHooks, bind, [] {
    AnimHooks h = {};
    h.mesh_count = [](uint16_t type) { return ModelMesh_GetCachedObjectTypeMeshCount(type); };
    h.mesh_type = [](uint16_t type, int32_t mesh) { return ModelMesh_GetCachedObjectTypeMeshType(type, mesh); };
    h.mesh_center_z = [](uint16_t type, int32_t mesh) { return ModelMesh_GetCenterZ(type, mesh); };
    h.draw_model = [](KsFlightObject* object, int32_t model) { RenderScene_DrawNoAssetSourceModel(object, model); };
    h.draw_rotated_sprite = RenderQuad_DrawRotatedSprite;
    h.stop_sound = [](int32_t effect) {
      if (g_dos94Sonary) sonary_stop_sound(g_dos94Sonary, static_cast<SonarySoundId>(effect));
    };
    h.sound_playing = [](int32_t effect) -> int32_t {
      return g_dos94Sonary ? sonary_get_param(g_dos94Sonary, static_cast<SonarySoundId>(effect), SONARY_PARAM_INSTANCES)
                           : 0;
    };
    h.starship_explosion = starship_createstarshipexplo__partial;
    // The jump switches off the preferences' debris flag and gives it back.
    // A DOS flight's jump: the wing sound and the streak on the DOS mesh,
    // which grows in the jump's third phase (0) and shrinks in its fifth.
    h.dos_tessfold_sound = Dos94Hyperspace_TessfoldSound;
    h.dos_hyperspace_init = Dos94Hyperspace_Init;
    h.dos_hyperspace_streak = [](int32_t phase) { Dos94Hyperspace_Streak(phase == 0 ? 1 : 0); };
    return h;
  });
  // The craft AI's sounds, its look-ahead for starships and the target
  // display's redraw after a boarding.
  BIND(pai_SetHooks, bind, [] {
    PaiHooks h = {};
    h.starship_collision = [](uint16_t slot, int32_t seconds) {
      return collide_craftstarshipcollision(slot, static_cast<int16_t>(seconds));
    };
    return h;
  });
}

// The player's views, targeting and commands.
void BindPlayer(bool bind) {
  // The player's views, preferences and recording counters: the messages,
  // the flight's sound groups and the music, the cockpit's pilot views and
  // the collision pass's gameplay switches; the recording's blocks and replay
  // screen; a DOS flight's detail presets go to the DOS engine's own table.
  BIND(user_SetViewHooks, bind, [] {
    UserViewHooks h = {};
    h.message = [](int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); };
    h.clear_messages = msg_clearmessagequeue;
    h.set_group_volume = [](int32_t group, int32_t volume) { lolevel_SnSetGroupVol(group, volume); };
    h.get_master_volume = [] { return static_cast<int32_t>(KsSoundLinks_MasterVolume()); };
    h.set_master_volume = [](int32_t volume) { KsSoundLinks_SetMasterVolume(static_cast<int16_t>(volume)); };
    h.pause_music = KsSoundLinks_PauseMusic;
    h.set_pilot_view = [](int32_t view) { panelrts_setnewpilotview(view); };
    h.spool_input = KsReplayIo_SpoolInput;
    h.load_replay_input = replay_loadreplayinput;
    h.replay_message = replay_replaymessage;
    h.draw_replay_button = replay_drawreplaybutton;
    h.dos_set_detail_level = Dos94_user_setdetaillevel;
    return h;
  });
  // Targeting: the DOS engine's sights: how far the offset's projection
  // lies from the sight centre, across plus down.
  BIND(user_SetTargetHooks, bind, [] {
    UserTargetHooks h = {};
    // Saturated projections wrap as the engine's 32-bit sums do.
    h.dos_sight_score = [](int32_t lateral, int32_t vertical, int32_t depth) {
      const int64_t score = int64_t{Dos94_TRANSFM2_getscreenx(lateral, depth)} +
                            Dos94_TRANSFM2_getscreeny(vertical, depth) - g_flightVpHeight / 2 - g_projOffsetY -
                            g_flightVpWidth / 2;
      return static_cast<int32_t>(static_cast<uint32_t>(score));
    };
    return h;
  });
  // The command switch: the preferences it saves.
  BIND(user_SetCommandHooks, bind, [] {
    UserCommandHooks h = {};
    h.save_preferences = [] { ShellPreferences_Save(); };
    return h;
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
// text, the loaders, weapons, movement, collisions, large ships and
// mission objects, the message band, the goals, the clock work, the
// animations, the craft AI and the player's commands, and the frame
// capture's readers.
void KsFlightCodeLinks_Bind(bool bind) {
  BindCockpit(bind);
  BindLoadersAndWeapons(bind);
  BindCollisionsAndObjects(bind);
  BindMessagesGoalsAndClock(bind);
  BindAnimationsAndCraftAi(bind);
  BindPlayer(bind);
  BindCaptureReaders(bind);
}
