// The launch roster: when the pilot takes the briefing room's launch door,
// the mission's flyable flight groups are read from its mission file, the
// local pilot takes the player's craft, the flight's pilot slots are filled
// and the pilot file is written (two copies of the record, replaced whole).
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/legacy/pilot_record.h"

enum : int {
  LAUNCH_MAX_GROUPS = 16,
  LAUNCH_CRAFT_PER_GROUP = 6,
  LAUNCH_GROUP_RECORD_SIZE = 148,
  LAUNCH_MISSION_HEADER_SIZE = 206,
};
constexpr int16_t LAUNCH_NO_PILOT = -1;
// The token of the pilot at this machine.
constexpr int16_t g_localPilotAssignmentToken = 32000;

extern char g_launchGroupNames[LAUNCH_MAX_GROUPS][16];
extern int16_t g_launchGroupCraftTypes[LAUNCH_MAX_GROUPS];
extern int16_t g_launchGroupInitialStatus[LAUNCH_MAX_GROUPS];
extern int16_t g_launchGroupCraftCounts[LAUNCH_MAX_GROUPS];
extern int16_t g_launchGroupFormations[LAUNCH_MAX_GROUPS];
extern int16_t g_launchGroupPlayerCraftOrdinals[LAUNCH_MAX_GROUPS];  // 1-based, 0: not the player's
extern int16_t g_launchGroupMissionIndices[LAUNCH_MAX_GROUPS];
extern int16_t g_launchGroupCount;
extern int16_t g_launchCraftPilotTokens[LAUNCH_MAX_GROUPS][LAUNCH_CRAFT_PER_GROUP];
extern int16_t g_launchAssignedPilotCount;
extern int16_t g_launchSelectedGroupIndex;
extern int16_t g_launchSelectedCraftIndex;

// The briefing's copy of the pilot's record: read at the room's entry and
// written at launch.
extern KsPilotRecord g_briefingPilotRecord;
// The mission of the tour operation chosen in the room (0: A, 1: B).
extern int16_t g_briefingMissionChoice;

// The launch groups from a mission file's bytes: the flight groups of craft
// type 1..3 whose word at 52 is 0 or 1. The header's group count is held to
// the 16 the tables have, and reading stops at the end of the bytes.
// Returns the number of launch groups.
int LaunchRoster_ParseMission(const uint8_t* bytes, size_t size);
// The same from the current mission's file; 0 groups when it cannot be
// opened (the result is then 0).
int LaunchRoster_LoadLaunchFlightGroups(void);
// The local pilot takes craft k of the first launch group whose player
// craft number k is not 0 (nothing when k is beyond the group's six craft).
void LaunchRoster_AssignLocalPilot(void);
// Fills the flight's pilot slots, in group and craft order, for every craft
// carrying the local pilot's token.
void LaunchRoster_BuildLaunchPilotRoster(void);
// The whole launch preparation: groups, the local pilot on the first group
// with a player craft, the roster, and the pilot file written with the
// combat craft and mission. 1, or 0 (with a message) when the pilot file
// could not be written, or was not read when the room opened; the file on
// disk is then as it was.
int LaunchRoster_PrepareLaunchAndSavePilot(char* message, size_t capacity);

// Reads the pilot file into g_briefingPilotRecord: 1, or 0 (with a message,
// may be null) when it cannot be read; the record is then a new pilot's,
// and neither write below will save it.
int LaunchRoster_LoadPilotRecord(char* message, size_t capacity);
// Writes g_briefingPilotRecord once: 1 when written, else 0 with why in
// `message` (may be null).
int LaunchRoster_WritePilotRecord(char* message, size_t capacity);
// Pilot byte 642 := the byte at 647 + the mission choice; returns it.
uint8_t LaunchRoster_CommitMissionChoice(void);
