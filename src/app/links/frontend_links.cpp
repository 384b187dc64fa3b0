/*
 * Connects the front ends' scene ids and hook tables to the functions that carry them out. The
 * 1998 side goes out through three doors: a table for the shell, a hook table for the shell-flight
 * task, and one scene entry per id for its screens, rooms and films. The DOS films go into a
 * single table of named slots instead. Each function takes the same flag for setting and for
 * clearing, so one list of lines serves both directions. Nothing here runs a scene; the code only
 * hands over function addresses for others to call later.
 */
#include "app/links/frontend_links.h"

#include <cstdint>
#include <cstring>

#include "app/links/link_install.h"
#include "dos94/films/dos94_awards640.h"
#include "dos94/films/dos94_battle.h"
#include "dos94/films/dos94_brdg1.h"
#include "dos94/films/dos94_brdg2.h"
#include "dos94/films/dos94_credits.h"
#include "dos94/films/dos94_death640.h"
#include "dos94/films/dos94_flet640.h"
#include "dos94/films/dos94_ghbay.h"
#include "dos94/films/dos94_gov2.h"
#include "dos94/films/dos94_hangar.h"
#include "dos94/films/dos94_hangar3.h"
#include "dos94/films/dos94_intro1.h"
#include "dos94/films/dos94_intro2.h"
#include "dos94/films/dos94_klogo.h"
#include "dos94/films/dos94_landing.h"
#include "dos94/films/dos94_logo640.h"
#include "dos94/films/dos94_med640.h"
#include "dos94/films/dos94_title.h"
#include "dos94/films/dos94_rescue64.h"
#include "dos94/films/dos94_tort640.h"
#include "dos94/films/dos94_training_transit.h"
#include "dos94/frontend/dos94_scene.h"
#include "dos94/sound/gamesnd.h"
#include "game98/films/assault.h"
#include "game98/films/awards640.h"
#include "game98/films/b1b640.h"
#include "game98/films/b2_640.h"
#include "game98/films/b3_640.h"
#include "game98/films/b4_640.h"
#include "game98/films/boom.h"
#include "game98/films/brdg1.h"
#include "game98/films/brdg2.h"
#include "game98/films/credits.h"
#include "game98/films/death640.h"
#include "game98/films/dintro.h"
#include "game98/films/dock.h"
#include "game98/films/flet640.h"
#include "game98/films/gfire.h"
#include "game98/films/gh_bay.h"
#include "game98/films/gh_boom.h"
#include "game98/films/gh_done.h"
#include "game98/films/gh_land.h"
#include "game98/films/gov1.h"
#include "game98/films/gov2.h"
#include "game98/films/hangar3.h"
#include "game98/films/intro1.h"
#include "game98/films/intro2.h"
#include "game98/films/klogo.h"
#include "game98/films/leave.h"
#include "game98/films/logo640.h"
#include "game98/films/med640.h"
#include "game98/films/moravek.h"
#include "game98/films/ossht7.h"
#include "game98/films/outpost.h"
#include "game98/films/plans.h"
#include "game98/films/probe.h"
#include "game98/films/rescue64.h"
#include "game98/films/sabotage.h"
#include "game98/films/skarn.h"
#include "game98/films/sunshot.h"
#include "game98/films/title.h"
#include "game98/films/tolvan.h"
#include "game98/films/tort640.h"
#include "game98/films/training_transit.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/flight/mission/mission.h"
#include "game98/flight/mission/species.h"
#include "game98/frontend/blueprnt.h"
#include "game98/frontend/brief_room.h"
#include "game98/frontend/combat.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/debrief.h"
#include "game98/frontend/filmview.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/mainmenu.h"
#include "game98/frontend/pilotlog.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_flight.h"
#include "game98/frontend/shellext.h"
#include "game98/sound/frontend_audio.h"
#include "game98/world/flight_display.h"
#include "game98/frontend/shelltest.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/tourdesk.h"
#include "game98/frontend/train.h"
#include "game98/frontend/uniform.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_sim.h"
#include "port/session/frontend.h"
#include "port/session/shell_flight.h"
#include "port/world/flight_world.h"

namespace {

// The shell-flight task: the 1998 shell's legacy memory and per-scene
// resets, the flight start, and the front end that says where a finished
// flight leads.
KsShellFlightHooks ShellFlight(void) {
  // Starts with every slot empty, so a hook added to KsShellFlightHooks later stays null until a
  // line here fills it.
  KsShellFlightHooks h = {};
  h.mission_exit = shipext_Flight_Exit;
  h.refused_exit = shipext_Refused_Exit;
  // Filling a slot calls nothing. The shell-flight task decides when each hook runs, so the order
  // of these lines is not the order of the steps in a flight.
  h.begin_flight = ShellFlight_BeginFlight;
  h.allocate_legacy_memory = ShellFlight_AllocateLegacyMemory;
  h.initialize = ShellFlight_Initialize;
  h.reset_scene_state = ShellFlight_ResetSceneState;
  h.reset_legacy_block = ShellFlight_ResetLegacyBlock;
  // The wrapper gives the slot a callable without arguments or result, whatever form
  // ShellFlight_Shutdown itself has.
  h.shutdown = [] { ShellFlight_Shutdown(); };
  // Returned by value, so the caller holds its own copy and must keep it alive for as long as it
  // hands out its address.
  return h;
}

}  // namespace

// The 1998 front end's shell: the DOS game sound layer's volumes, and the
// entries of the scene test shell and the screens; the shell reads the
// flight's end from the mission runtime record and the pilot records its
// announcements.
void KsFrontendLinks_BindShell(bool bind) {
  // The table is passed as a builder, not as a finished object, so unlike the hooks further down
  // there is no local table here whose lifetime matters.
  BIND(shellext_Bind, bind, [] {
    KsShellLinks l = {};
    l.set_music_volumes = Dos94_shellext_Set_Prefs_Sound;
    // The slot's result is a plain int, so the conversion is spelled out in a wrapper. Both
    // arguments go through unchanged and the wrapper keeps no state.
    l.dos_convert_transition = [](int scene, int mark_sudden) {
      return static_cast<int>(Dos94_ConvertTransition(scene, mark_sudden));
    };
    return l;
  });
  // The flight's end as the mission runtime record holds it: the end code,
  // then the medal and the tour film to announce.
  const KsShellFlightHooks flight = ShellFlight();
  // The table is built in both directions, but only a bind passes its address; an unbind passes
  // null. The address is good only until this function returns, because the table is a local.
  INSTALL(KsShellFlight_SetHooks, bind ? &flight : nullptr);
  // From here on each line owns one scene id. With bind true, KS_SCENE_TITLE for example receives
  // title_Title; with bind false the same line hands over null. Keeping both cases in one call
  // means that a scene added here is also cleared here. No id is named twice in this function or
  // in KsFrontendLinks_BindRooms, so the lines may be reordered freely.
  KsFrontend_SetSceneEntry(KS_SCENE_SHELL_TEST, bind ? ShellTest_Show : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, bind ? register_Register : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_MAIN_MENU, bind ? mainmenu_Main_Menu : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_PILOT_LOG, bind ? PilotLog_Show : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_UNIFORM, bind ? Uniform_Uniform : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_AWARD_BOX, bind ? AwardBox_AwardBox : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_BRIEF, bind ? BriefRoom_Brief : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_INFLIGHT_UI, bind ? InflightUI_Show : nullptr);
  // The films start here, after the shell's screens. They share the scene table with the screens,
  // so a film is reached by its id in the same way.
  KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, bind ? Logo640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TITLE, bind ? title_Title : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_INTRO1, bind ? Intro1_Opening : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_INTRO2, bind ? Intro2_Attack : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_OSSHT7, bind ? Ossht7_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_SUNSHOT, bind ? SunShot_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_HANGAR3, bind ? Hangar3_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_B1B640, bind ? B1b640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_B2_640, bind ? B2_640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_B3_640, bind ? B3_640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_B4_640, bind ? B4_640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_BRDG1, bind ? Brdg1_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_BRDG2, bind ? Brdg2_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_CREDITS, bind ? credits_Credits : nullptr);
  // A separate id from KS_SCENE_AWARD_BOX above, with its own function; binding one does not cover
  // the other.
  KsFrontend_SetSceneEntry(KS_SCENE_AWARDS640, bind ? Awards640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_DEATH640, bind ? Death640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GFIRE, bind ? GFire_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GHDONE, bind ? GhDone_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GHBAY, bind ? GhBay_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GHLAND, bind ? GhLand_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GHBOOM, bind ? GhBoom_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_FLET640, bind ? Flet640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_DOCK, bind ? Dock_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GOV1, bind ? Gov1_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_GOV2, bind ? Gov2_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_BOOM, bind ? Boom_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_ASSAULT, bind ? Assault_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_DINTRO, bind ? DIntro_DorvanArrival : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_RESCUE64, bind ? Rescue64_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TORT640, bind ? Tort640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_MED640, bind ? Med640_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_OUTPOST, bind ? Outpost_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_PLANS, bind ? Plans_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_PROBE, bind ? Probe_Play : nullptr);
  // One film can own several ids. This one has a second entry for its middle scene, and each id
  // needs its own line, since setting the first does not set the second.
  KsFrontend_SetSceneEntry(KS_SCENE_SABOTAGE, bind ? Sabotage_Sabotage : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_SABOTAGE_MIDDLE, bind ? Sabotage_MiddleScene : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_MORAVEK, bind ? Moravek_Play : nullptr);
  // Three ids with three functions, one for each part; no part number is passed along.
  KsFrontend_SetSceneEntry(KS_SCENE_TOLVAN1, bind ? Tolvan1_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TOLVAN2, bind ? Tolvan2_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TOLVAN3, bind ? Tolvan3_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_LEAVE1, bind ? Leave1_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_LEAVE2, bind ? Leave2_Play : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_SKARN, bind ? Skarn_Play : nullptr);
  // The departure and the facility flight are likewise bound apart, as they are in the DOS table
  // below.
  KsFrontend_SetSceneEntry(KS_SCENE_TRAINING_DEPARTURE, bind ? TrainingTransit_PlayDeparture : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TRAINING_FACILITY_FLIGHT, bind ? TrainingTransit_PlayFacilityFlight : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_KLOGO, bind ? KLogo_KLogo : nullptr);
}

// Writes to the same scene table as KsFrontendLinks_BindShell but covers other ids. Unbinding the
// shell alone therefore leaves these rooms set; a full unbind has to call both functions with
// false.
void KsFrontendLinks_BindRooms(bool bind) {
  KsFrontend_SetSceneEntry(KS_SCENE_DEBRIEF, bind ? debrief_Debrief : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TOUR_DESK, bind ? tourdesk_TourDesk : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_COMBAT, bind ? combat_Combat : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_TRAIN, bind ? train_Train : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_BLUEPRINT, bind ? blueprnt_Blueprint : nullptr);
  KsFrontend_SetSceneEntry(KS_SCENE_FILM_VIEW, bind ? filmview_FilmView : nullptr);
}

// The DOS front end's films, which lie above its scene dispatcher.
void KsFrontendLinks_BindDos(bool bind) {
  // The DOS films do not touch the scene entries used above, so binding or unbinding them leaves
  // the 1998 films as they were. The whole table goes through one call, with no null chosen slot
  // by slot.
  BIND(Dos94Scene_Bind, bind, [] {
    // Slots without a line below stay empty, so a new film needs both a field in Dos94SceneLinks
    // and an assignment here.
    Dos94SceneLinks l = {};
    l.logo640 = Dos94_Logo640_Play;
    l.title = Dos94_title_Title;
    // Each slot takes the DOS edition's own function. The opening, for example, is
    // Dos94_Intro1_Opening here and Intro1_Opening under KS_SCENE_INTRO1 above; the prefix is what
    // tells the two apart when editing.
    l.intro1 = Dos94_Intro1_Opening;
    l.intro2 = Dos94_Intro2_Attack;
    l.klogo = Dos94_KLogo_KLogo;
    l.credits = Dos94_credits_Credits;
    l.brdg1 = Dos94_Brdg1_Play;
    l.brdg2 = Dos94_Brdg2_Play;
    l.med640 = Dos94_Med640_Play;
    l.gov2 = Dos94_Gov2_Play;
    l.awards640 = Dos94_Awards640_Play;
    l.rescue64 = Dos94_Rescue64_Play;
    l.flet640 = Dos94_Flet640_Play;
    l.tort640 = Dos94_Tort640_Play;
    l.death640 = Dos94_Death640_Play;
    l.gh_bay = Dos94_GhBay;
    // The DOS table has three hangar slots, each with its own function, while the 1998 list above
    // binds only KS_SCENE_HANGAR3.
    l.hangar1 = Dos94_Hangar1;
    l.hangar2 = Dos94_Hangar2;
    l.hangar3 = Dos94_Hangar3;
    l.training_departure = Dos94_TrainingTransit_PlayDeparture;
    l.training_facility_flight = Dos94_TrainingTransit_PlayFacilityFlight;
    l.landing = Dos94_Landing;
    l.battle = Dos94_Battle;
    // The finished table leaves the builder by value, so nothing refers back to the builder's
    // local.
    return l;
  });
}
