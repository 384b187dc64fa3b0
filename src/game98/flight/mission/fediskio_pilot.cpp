#include "game98/flight/mission/fediskio_pilot.h"

#include <cstdio>
#include <cstring>

#include "game98/flight/mission/mission.h"
#include "game98/world/fediskio.h"
#include "ostrel/platform/log.h"
#include "port/edition/flight_types.h"
#include "port/legacy/pilot_record.h"
#include "port/run/run.h"
#include "port/services/legacy_services.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

namespace {
FediskioPilotLinks s_pilotLinks;
}

void fediskio_BindPilotLinks(const FediskioPilotLinks* links) {
  s_pilotLinks = links ? *links : FediskioPilotLinks{};
}

const FediskioPilotLinks* fediskio_PilotLinks(void) { return &s_pilotLinks; }

uint8_t fediskio_pilotobject(int slot) {
  uint8_t* objects = s_pilotLinks.pilot_objects ? s_pilotLinks.pilot_objects() : nullptr;
  return objects && slot >= 0 && slot < 16 ? objects[slot] : 255;
}

int fediskio_updatepilotrecord(uint16_t object, int status, int craft_lost) {
  const FediskioPilotLinks& links = s_pilotLinks;
  if (!links.update_allowed || !links.update_allowed() || !links.pilot_objects || !links.pilot_name ||
      !links.read_flight)
    return 0;
  uint8_t* objects = links.pilot_objects();
  int slot = 0;
  while (slot < 16 && !(objects && objects[slot] == object)) ++slot;
  if (slot == 16) return 0;

  // The name goes to storage as a file name of the user folder, where
  // storage keeps it (no folders, no way out of the folder).
  char path[40];
  const char* name = links.pilot_name(slot);
  std::snprintf(path, sizeof path, "%.24s.PLT", name ? name : "");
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
  if (!links.read_flight(object, &state)) return 0;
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
