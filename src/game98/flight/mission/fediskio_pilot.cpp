#include "game98/flight/mission/fediskio_pilot.h"

#include <cstdio>
#include <cstring>

#include "game98/flight/mission/create.h"
#include "game98/flight/mission/mission.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "ostrel/platform/log.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_sim.h"
#include "port/legacy/pilot_record.h"
#include "port/run/run.h"
#include "port/services/legacy_services.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

int fediskio_readflight(uint16_t object, FediskioFlightState* out) {
  if (object >= FLIGHTOBJ_SLOTS) return 0;
  const KsMissionRuntimeState& r = g_missionRuntimeState;
  *out = {};
  out->course_mode = r.courseActive;
  out->course_craft = r.courseCraft;
  out->course_level = r.courseLevel;
  out->mission_score = static_cast<uint32_t>(r.courseScore);
  out->mission_kind = r.flightKind;
  out->fate = r.flightEndState;
  out->outcome = r.missionComplete;
  out->surface_mode = g_grimholdSurfaceModeActive;
  out->cheats_used = g_missionCheatOptionsUsed & 1;
  out->player = object == g_playerFlightState.slot;
  const uint8_t player_side = g_playerFlightState.object ? g_playerFlightState.object->iff : 0;
  const uint8_t* counts = player_side == 0 ? r.tallyBlocks : r.categoryTallies;
  PilotTallies& t = out->tallies;
  std::memcpy(t.counts, counts, sizeof t.counts);
  // An object that is gone keeps its craft record until the slot is reused.
  const int index = flightobj_craftindex(&g_objectTable[object]);
  if (index < 0) return 1;
  const KsCraftState& c = g_craftTable[index];
  t.lasers_fired = static_cast<uint16_t>(c.laserShotsFired);
  t.laser_hits = c.statLaser[0];
  t.laser_surface_hits = c.statLaser[1];
  t.warheads_fired = c.warheadsFired;
  t.warhead_hits = c.statWarhead[0];
  t.warhead_surface_hits = c.statWarhead[1];
  static_assert(sizeof t.kills == sizeof c.killsByCategory, "a kill tally per category");
  std::memcpy(t.kills, c.killsByCategory, sizeof t.kills);
  t.static_destroyed = c.killsNoObject[0];
  t.surface_destroyed = c.killsNoObject[1];
  return 1;
}

uint8_t fediskio_pilotobject(int slot) { return slot >= 0 && slot < (int)CREATE_ROSTER ? g_PilotObjectRefs[slot] : 255; }

int fediskio_updatepilotrecord(uint16_t object, int status, int craft_lost) {
  // A pilot's record takes a flight only while the flight display is up
  // (the high byte of the display switch is another screen's) and the
  // flight is flown, not viewed from a recording.
  if (g_replayviewmode != 0 || (g_flightDisplaySurfaceMode & 0xFF) == 0) return 0;
  uint8_t* objects = g_PilotObjectRefs;
  int slot = 0;
  while (slot < (int)CREATE_ROSTER && objects[slot] != object) ++slot;
  if (slot == (int)CREATE_ROSTER) return 0;

  // The name goes to storage as a file name of the user folder, where
  // storage keeps it (no folders, no way out of the folder); the names are
  // those the briefing's launch roster gave the pilot slots.
  char path[40];
  std::snprintf(path, sizeof path, "%.24s.PLT", g_PilotSlotNames[slot]);
  KsPilotRecord record;
  // A record an earlier save could not write is newer than the file.
  int read = KsPilotRecord_Unsaved(path, &record);
  int vanished = 0;
  char shown[1024];
  if (!read && fediskio_tryopenfile(path, "rb", 0)) {
    read = KsPilot_Read(g_stream, &record);
    fediskio_tryclosefile(0);
  } else if (!read) {
    // The file went while its pilot flew (removed behind the game's back):
    // the flight is added to the record the game last saved for it, and
    // written anew below; never the end of the program.
    if (!KsPilotRecord_LastSaved(path, &record)) {
      KsRun_FileFailure(KsStorage_UserFilePath(path, shown, sizeof shown),
                        "The pilot file is missing, and the game holds no record of it: this flight could not be "
                        "added to it.",
                        "the front end");
      return 0;
    }
    read = vanished = 1;
  }
  if (!read) {
    // A file that is there but is not a pilot file is kept as it is, and
    // the player is told that this flight's result went nowhere.
    Ostrel_LogError("ks.files", "Pilot file %s is damaged; the flight is not added to it and it is kept", path);
    KsRun_FileFailure(KsStorage_UserFilePath(path, shown, sizeof shown),
                      "The pilot file is damaged (it does not read as a pilot file). It is kept as it is, and this "
                      "flight's result was not saved.",
                      "the front end");
    objects[slot] = 255;  // said once: a later call for this craft has nothing to add
    return 0;
  }

  FediskioFlightState state = {};
  if (!fediskio_readflight(object, &state)) return 0;
  PilotFlight flight = {};
  if (state.course_mode)
    flight.kind = PILOT_FLIGHT_COURSE;
  else
    flight.kind = state.mission_kind == 3 ? PILOT_FLIGHT_TOUR : state.mission_kind == 1 ? PILOT_FLIGHT_COMBAT
                                                                                      : PILOT_FLIGHT_OTHER;
  flight.own = state.player;
  flight.status = (uint8_t)status;
  flight.fate = state.fate;
  flight.completed = state.outcome == 1;
  flight.craft_lost = craft_lost != 0;
  flight.cheats_used = state.cheats_used;
  flight.course = state.course_craft;
  flight.course_level = state.course_level;
  flight.course_score = state.mission_score;
  flight.tallies = state.tallies;
  if (!state.course_mode) {
    uint8_t weights[PILOT_CATEGORIES];
    for (int i = 0; i < PILOT_CATEGORIES; ++i) weights[i] = (uint8_t)KsFlightTypes_ScoreWeight((uint16_t)i);
    flight.score = pilot_MissionScore(&state.tallies, weights, flight.craft_lost, flight.completed, state.surface_mode);
  }

  PilotNews news = {};
  Mission_ReadNews(&news);
  char message[160] = "";
  if (!pilot_ApplyFlight(&record, &flight, &news, message, sizeof message)) {
    Ostrel_LogWarn("ks.files", "%s: %s", path, message);
    return 0;
  }
  Mission_WriteNews(&news);

  if (!(state.cheats_used && state.player)) {
    // The file is replaced whole or not at all. A failed save (the disk
    // full) keeps the old file and the flight's result in memory, where the
    // front end reads it and its next save of the pilot writes it; the
    // player is told what failed and why, and the game goes on.
    if (!KsStorage_WriteAtomic(path, &record, sizeof record)) {
      KsPilotRecord_KeepUnsaved(path, &record);
      KsStorage_SaveFailureBox(path, "The flight's result is kept and saved with the pilot's next save.",
                               "the front end");
    } else {
      KsPilotRecord_ForgetUnsaved(path);
      KsPilotRecord_RememberSaved(path, &record);
      if (vanished)
        KsRun_FileFailure(KsStorage_UserFilePath(path, shown, sizeof shown),
                          "The pilot file was missing when the flight ended. It has been written again from the "
                          "record the game last saved, with this flight added.",
                          "the front end");
    }
  }
  objects[slot] = 255;
  return 1;
}
