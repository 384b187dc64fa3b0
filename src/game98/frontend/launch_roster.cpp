/*
 * Turns the current mission's file into the launch tables and the flight's pilot slots, and holds
 * the briefing's copy of the pilot's record. The launch tables are parallel arrays that share one
 * row number per launch group. Preparing a launch fills them from the file, marks the local
 * pilot's craft with a token, and then copies the marked craft into the flight's slots. Those
 * steps pass their results on through the globals, so their order matters. The pilot's record is
 * edited in memory as raw bytes and reaches the disk through the save calls.
 */
#include "game98/frontend/launch_roster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "game98/flight/mission/create.h"
#include "game98/frontend/pilot_file.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shipext.h"
#include "ostrel/platform/log.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

char g_launchGroupNames[LAUNCH_MAX_GROUPS][16];
int16_t g_launchGroupCraftTypes[LAUNCH_MAX_GROUPS];
int16_t g_launchGroupInitialStatus[LAUNCH_MAX_GROUPS];
int16_t g_launchGroupCraftCounts[LAUNCH_MAX_GROUPS];
int16_t g_launchGroupFormations[LAUNCH_MAX_GROUPS];
int16_t g_launchGroupPlayerCraftOrdinals[LAUNCH_MAX_GROUPS];
int16_t g_launchGroupMissionIndices[LAUNCH_MAX_GROUPS];
int16_t g_launchGroupCount;
int16_t g_launchCraftPilotTokens[LAUNCH_MAX_GROUPS][LAUNCH_CRAFT_PER_GROUP];
int16_t g_launchAssignedPilotCount;
int16_t g_launchSelectedGroupIndex;
int16_t g_launchSelectedCraftIndex;
KsPilotRecord g_briefingPilotRecord;
int16_t g_briefingMissionChoice;

static_assert((int)LAUNCH_MAX_GROUPS <= (int)CREATE_ROSTER, "every launch group's pilots fit the flight's roster");

namespace {

// The group count sits inside the 206-byte header, four bytes before the first group record.
constexpr size_t kCountsOffset = 202;
constexpr size_t kPilotCombatCraft = 158, kPilotCombatMission = 159;
constexpr size_t kPilotOperationMission = 642, kPilotMissionA = 647;
// A mission file never needs more than its header and 16 group records to
// give the launch groups.
constexpr size_t kMissionBytesNeeded = LAUNCH_MISSION_HEADER_SIZE + LAUNCH_MAX_GROUPS * LAUNCH_GROUP_RECORD_SIZE;

// Reads a little-endian signed word, so the bytes FF FF give -1. It checks no bounds; callers make
// sure that offset + 1 lies inside the data.
int16_t WordAt(const uint8_t* p, size_t offset) { return (int16_t)(p[offset] | p[offset + 1] << 8); }

uint8_t* PilotBytes(KsPilotRecord* record) { return reinterpret_cast<uint8_t*>(record); }

// Tries the data folder first and the CD path second, both without the first character of the
// stored path. At most 206 + 16 * 148 = 2574 bytes are read, and a shorter file gives a smaller
// `size`, which the parser relies on.
int ReadMissionFile(uint8_t* bytes, size_t* size) {
  char stored[160];
  if (!shipext_Get_Mission_Path(stored, sizeof stored, g_shellMissionName, 1)) return 0;
  char path[200];
  std::snprintf(path, sizeof path, "Kestra Data\\%s", stored + 1);
  OstrelVfsFile* file = KsStorage_OpenMission(path);
  if (!file) {
    std::snprintf(path, sizeof path, "%c:\\KestraCD\\%s", g_installDriveLetter ? g_installDriveLetter : 'D',
                  stored + 1);
    file = KsStorage_OpenMission(path);
  }
  if (!file) return 0;
  *size = KsFile_Read(bytes, 1, kMissionBytesNeeded, file);
  KsFile_Close(file);
  return 1;
}

// Resets the count, names and tokens; the other tables keep their old values, so rows at or past
// g_launchGroupCount must not be read.
void ClearGroups(void) {
  g_launchGroupCount = 0;
  std::memset(g_launchGroupNames, 0, sizeof g_launchGroupNames);
  for (auto& tokens : g_launchCraftPilotTokens)
    for (int16_t& token : tokens) token = LAUNCH_NO_PILOT;
}

}  // namespace

int LaunchRoster_ParseMission(const uint8_t* bytes, size_t size) {
  ClearGroups();
  if (!bytes || size < kCountsOffset + 4) return 0;
  // Read as unsigned: a count word of FFFF becomes 65535 and is then held to 16, where a signed -1
  // would skip the loop.
  int groups = (uint16_t)WordAt(bytes, kCountsOffset);
  // The tables hold 16 groups: a header claiming more is held to them, and
  // only whole records inside the file are read.
  if (groups > LAUNCH_MAX_GROUPS) groups = LAUNCH_MAX_GROUPS;
  for (int g = 0; g < groups; ++g) {
    const size_t at = LAUNCH_MISSION_HEADER_SIZE + (size_t)g * LAUNCH_GROUP_RECORD_SIZE;
    // With 502 bytes and a count of 3, the records end at 354, 502 and 650, so the third is not
    // read.
    if (at + LAUNCH_GROUP_RECORD_SIZE > size) break;
    const uint8_t* record = bytes + at;
    const int16_t type = WordAt(record, 50);
    const int16_t side = WordAt(record, 52);
    // A group passed over takes no row, so the row n and the mission's own number g can drift
    // apart. If groups 0 and 2 qualify, they become rows 0 and 1 with mission indices 0 and 2.
    if (type < 1 || type > 3 || (side != 0 && side != 1)) continue;
    const int n = g_launchGroupCount++;
    std::memcpy(g_launchGroupNames[n], record, 16);
    g_launchGroupNames[n][15] = '\0';
    g_launchGroupCraftTypes[n] = type;
    g_launchGroupInitialStatus[n] = WordAt(record, 54);
    g_launchGroupCraftCounts[n] = WordAt(record, 56);
    g_launchGroupFormations[n] = WordAt(record, 128);
    g_launchGroupPlayerCraftOrdinals[n] = WordAt(record, 130);
    g_launchGroupMissionIndices[n] = (int16_t)g;
  }
  return g_launchGroupCount;
}

// The result tells whether the file could be opened, not whether it held launch groups: 1 can come
// with a count of 0.
int LaunchRoster_LoadLaunchFlightGroups(void) {
  ClearGroups();
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[kMissionBytesNeeded]);
  size_t size = 0;
  if (!ReadMissionFile(bytes.get(), &size)) return 0;
  LaunchRoster_ParseMission(bytes.get(), size);
  return 1;
}

void LaunchRoster_BuildLaunchPilotRoster(void) {
  std::memset(g_PilotSlotNames, 0, sizeof g_PilotSlotNames);
  std::memset(g_pilotSlotCraftIndices, 0, sizeof g_pilotSlotCraftIndices);
  std::memset(g_pilotSlotFlightGroupIndices, 0, sizeof g_pilotSlotFlightGroupIndices);
  std::memset(g_pilotSlotSkillValues, 0, sizeof g_pilotSlotSkillValues);
  int slot = 0;
  for (int g = 0; g < g_launchGroupCount && g < LAUNCH_MAX_GROUPS; ++g) {
    // Tokens at or past the group's craft count fill no slot, and a count of 0 or less skips the
    // group.
    const int craft = std::min<int>(g_launchGroupCraftCounts[g], LAUNCH_CRAFT_PER_GROUP);
    for (int c = 0; c < craft && slot < (int)CREATE_ROSTER; ++c) {
      if (g_launchCraftPilotTokens[g][c] != g_localPilotAssignmentToken) continue;
      g_pilotSlotCraftIndices[slot] = (uint8_t)c;
      std::snprintf(g_PilotSlotNames[slot], sizeof g_PilotSlotNames[slot], "%s", g_RegisterShellPilot.name);
      g_pilotSlotSkillValues[slot] = g_RegisterShellPilot.rating;
      // The flight gets the mission's group number, not the launch row, because the two differ
      // once a group has been passed over.
      g_pilotSlotFlightGroupIndices[slot] = (uint8_t)g_launchGroupMissionIndices[g];
      ++slot;
    }
  }
}

// The room never starts a career: a pilot whose file is missing or damaged
// is briefed from a new pilot's record, and the launch, which writes the
// file, is refused (PilotFile_Save) rather than writing that record, or the
// one the room held for the pilot before, under this pilot's name.
int LaunchRoster_LoadPilotRecord(char* message, size_t capacity) {
  return PilotFile_Load(g_RegisterShellPilot.name, &g_briefingPilotRecord, PILOT_FILE_REFUSE, message, capacity) ==
         PILOT_FILE_READ;
}

int LaunchRoster_WritePilotRecord(char* message, size_t capacity) {
  return PilotFile_Save(g_RegisterShellPilot.name, &g_briefingPilotRecord, 1, message, capacity);
}

// Changes the record in memory and leaves saving to the caller. A choice other than 1 counts as 0,
// so the byte comes from 647 or 648.
uint8_t LaunchRoster_CommitMissionChoice(void) {
  uint8_t* pilot = PilotBytes(&g_briefingPilotRecord);
  const int choice = g_briefingMissionChoice == 1 ? 1 : 0;
  pilot[kPilotOperationMission] = pilot[kPilotMissionA + choice];
  return pilot[kPilotOperationMission];
}

void LaunchRoster_AssignLocalPilot(void) {
  for (int g = 0; g < g_launchGroupCount && g < LAUNCH_MAX_GROUPS; ++g) {
    const int k = g_launchGroupPlayerCraftOrdinals[g];
    if (k == 0) continue;
    // A player craft number beyond the group's six tokens takes no pilot.
    if (k >= 1 && k <= LAUNCH_CRAFT_PER_GROUP) {
      ++g_launchAssignedPilotCount;
      g_launchSelectedGroupIndex = (int16_t)g;
      g_launchSelectedCraftIndex = (int16_t)(k - 1);
      g_launchCraftPilotTokens[g][k - 1] = g_localPilotAssignmentToken;
    }
    // The search ends at the first group with a player craft number, even if that number was out
    // of range; later groups are not tried.
    return;
  }
}

int LaunchRoster_PrepareLaunchAndSavePilot(char* message, size_t capacity) {
  if (message && capacity) message[0] = '\0';
  g_launchAssignedPilotCount = 0;
  g_launchSelectedGroupIndex = 0;
  ClearGroups();
  LaunchRoster_LoadLaunchFlightGroups();
  LaunchRoster_AssignLocalPilot();
  LaunchRoster_BuildLaunchPilotRoster();
  uint8_t* pilot = PilotBytes(&g_briefingPilotRecord);
  // These bytes must be set before the save below, which writes the whole record.
  pilot[kPilotCombatCraft] = (uint8_t)shipext_Get_Combat_Ship();
  pilot[kPilotCombatMission] = (uint8_t)shipext_Get_Combat_Mission();
  return PilotFile_Save(g_RegisterShellPilot.name, &g_briefingPilotRecord, 2, message, capacity);
}
