/*
 * Loads a mission from an open stream into the global mission tables and turns object references
 * into world coordinates. A load clears the tables, reads the header, then the flight groups, then
 * the object records, and sets the clocks last, because a course object among the records changes
 * how the clocks are set. A step that refuses the mission stores its reason through Refuse and
 * returns 0, which travels up to create_loadmission, where the tables are cleared again. Default
 * backdrops are drawn before the object records are read, so that backdrop records overwrite them
 * slot by slot.
 */
#include "game98/flight/mission/create_mission.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game98/flight/mission/species.h"
#include "game98/maths/math2.h"
#include "game98/maths/trig2.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"
#include "ostrel/platform/log.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_mode.h"
#include "port/legacy/crt_random.h"
#include "port/present/render_objects.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/world/flight_integration.h"

namespace {

// kCourseTimerType goes through KsFlightTypes_ObjectType before it is compared, while the genus
// values are compared as they stand.
enum : uint16_t {
  kMineGenus = 7,
  kAsteroidGenus = 9,
  kCourseGenus = 14,
  kCourseTimerType = 202,
};

// Holds the reason of the last refusal. create_loaderror hands out this very buffer, so a caller
// that needs the text beyond the next load must copy it.
char s_loadError[160] = "";

// The attribute lets the compiler check the arguments of each call against its format string.
void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a long reason to the buffer and still ends it with a zero.
  std::vsnprintf(s_loadError, sizeof s_loadError, format, args);
  va_end(args);
  char path[1024];
  Ostrel_LogError("ks.flight", "Mission %s: %s", KsFlightMode_FilePath(g_currentMissionFile, path, sizeof path),
                  s_loadError);
}

// First backdrop slot of each direction bucket. The gaps of 4, 4, 4, 4 and 3 agree with the counts
// that create_createbackdrop sets for the first five directions.
const uint8_t kBucketStart[CREATE_BACKDROP_BUCKETS] = {0, 4, 8, 12, 16, 19};

// The limit applies to craft types as the file numbers them, before KsFlightTypes_MissionType maps
// them, and it depends on the edition.
uint16_t MissionTypeCount() {
  return KsFlightTypes_Dos() ? (uint16_t)KS_FLIGHT_TYPES_MISSION_DOS : (uint16_t)KS_FLIGHT_TYPES_MISSION_1998;
}

// Text fields of the file need not end in a zero: each copy is ended at its
// last byte, so every reader stops inside the field.
void EndTexts() {
  for (auto& line : g_missionHeader.text) line[sizeof line - 1] = 0;
  for (KsMissionFlightGroup& group : g_missionFlightGroups) {
    group.name[sizeof group.name - 1] = 0;
    group.craftText[sizeof group.craftText - 1] = 0;
    group.specialText[sizeof group.specialText - 1] = 0;
  }
}

// Runs before each load and again after a refused one, so that objects placed before the refusal
// do not stay behind. The header, the flight groups and the backdrops are not cleared here.
void ResetTables() {
  std::memset(g_objectTable, 0, sizeof g_objectTable);
  std::memset(g_warheadGuidanceTable, 0, sizeof g_warheadGuidanceTable);
  std::memset(g_missionObjects, 0, sizeof g_missionObjects);
  g_missionAutoInspectedIff = 0;
  g_playerFlightState.slot = CREATE_NO_SLOT;
  // No player yet: nothing may reach the last flight's records through the
  // player's state.
  g_playerFlightState.object = nullptr;
  g_playerFlightState.craft = nullptr;
  g_missionRuntimeState.courseActive = 0;
  // Must follow the clearing of g_objectTable, which would set these bytes back to 0.
  for (uint32_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) g_objectTable[slot].iff = 255;
  KsFlightTypes_ClearRequiredModels();
}

// A status of 10 or more can change which model a group needs: mission type 2 then asks for object
// type 4 instead of its own. SetClocks uses the same pairing of type 2 and status 10 for a course.
void RequireGroupModels(const KsMissionFlightGroup& group) {
  uint16_t type = KsFlightTypes_MissionType(group.craftType);
  if (group.status >= 10) {
    if (type == 2)
      KsFlightTypes_RequireModel(KsFlightTypes_ObjectType(4));
    else if (type == KsFlightTypes_ObjectType(53))
      KsFlightTypes_RequireModel(KsFlightTypes_ObjectType(51));
  } else {
    KsFlightTypes_RequireModel(type);
  }
}

// Picks point 0, 4 or 5 with equal shares among the enabled ones, point 0 being always a
// candidate, and returns it with the top bit set. With both extra points enabled, r = 30000 lies
// between 21845 and 43689 and gives 0x8004; with only point 5 enabled it is below 0x8000 and gives
// 0x8005.
uint16_t StartPoint(const KsMissionFlightGroup& group, uint16_t r) {
  int four = group.pointEnabled[4] != 0, five = group.pointEnabled[5] != 0;
  if (four && five) return r <= 21844 ? 0x8000 : r <= 43689 ? 0x8004 : 0x8005;
  if (four) return r < 0x8000 ? 0x8004 : 0x8000;
  if (five) return r < 0x8000 ? 0x8005 : 0x8000;
  return 0x8000;
}

void FillObject(KsMissionObject& object, uint16_t type, int32_t x, int32_t y, int32_t z, const uint8_t orient[3],
                uint8_t flags) {
  // The whole record is zeroed first, so a null orient leaves the orientation at 0 and nothing of
  // the slot's earlier object remains.
  object = {};
  object.missionGenus = create_typegenus(type);
  object.missionType = (uint8_t)type;
  object.missionX = (int16_t)x;
  // Coordinates are kept in 16 bits, so a sum outside that range wraps.
  object.missionY = (int16_t)y;
  object.missionZ = (int16_t)z;
  if (orient) std::memcpy(object.missionOrient, orient, 3);
  object.missionFlags = flags;
}

// An asteroid field: `count` asteroids around the record's point, never two
// at one place; the objects used.
uint32_t PlaceAsteroids(uint32_t k, const KsMissionFileObject& record, uint16_t type, const uint8_t orient[3],
                        uint8_t flags) {
  uint32_t placed = 0;
  // Ends early when the object table is full; the caller advances by the number returned, not by
  // record.count.
  for (; placed < record.count && k + placed < FLIGHTOBJ_MISSION_OBJECTS; ++placed) {
    uint32_t index = k + placed;
    int16_t x, y, z;
    bool taken;
    do {
      uint16_t d1 = create_draw(), d2 = create_draw(), d3 = create_draw();
      // Each offset runs from -256 to 255: a draw of 0x3ff is masked to 511 and gives x + 255.
      x = (int16_t)(record.x + (d1 & 0x1ff) - 256);
      y = (int16_t)(record.y + (d2 & 0x1ff) - 256);
      z = (int16_t)(record.z + (d3 & 0x1ff) - 256);
      taken = false;
      // The comparison covers every object placed so far, not only this field. It stops below
      // index because the slot at k already holds the caller's own fill, which this loop replaces.
      for (uint32_t earlier = 0; earlier < index && !taken; ++earlier) {
        const KsMissionObject& other = g_missionObjects[earlier];
        taken = other.missionX == x && other.missionY == y && other.missionZ == z;
      }
    } while (taken);
    uint16_t kind = type;
    // Unless the flags are exactly 1, each asteroid gets its own random type from 100 to 105.
    // ReadObjects has asked only for the record's model, so the drawn one must be asked for here.
    if (record.flags != 1) {
      kind = KsFlightTypes_ObjectType((uint16_t)(100 + create_draw() % 6));
      KsFlightTypes_RequireModel(kind);
    }
    FillObject(g_missionObjects[index], kind, x, y, z, placed == 0 ? orient : nullptr, flags);
    // Set after FillObject, which derives the genus from the type.
    g_missionObjects[index].missionGenus = kAsteroidGenus;
    KsRenderObjects_ReplaceMission(index);
  }
  return placed;
}

// A mine field: a count x count grid centred on the record's point; the
// objects used.
uint32_t PlaceMines(uint32_t k, const KsMissionFileObject& record, uint16_t type, const uint8_t orient[3],
                    uint8_t flags) {
  // Steps per object and per row along x, y, z, by layout.
  static const int32_t kObjectStep[4][3] = {{64, 0, 0}, {0, 0, 64}, {64, 0, 0}, {0, 0, 0}};
  static const int32_t kRowStep[4][3] = {{0, 64, 0}, {0, 64, 0}, {0, 0, 64}, {0, 0, 0}};
  // The low two flag bits choose the layout; ReadObjects passes on bits 2 and 3 as the object's
  // flags.
  uint32_t layout = record.flags & 3, count = record.count;
  int32_t origin[3];
  const int32_t point[3] = {record.x, record.y, record.z};
  for (int axis = 0; axis < 3; ++axis) {
    int32_t step = kObjectStep[layout][axis] + kRowStep[layout][axis];
    // Moves back half the width of the grid so that the record's point is its centre. With count 4
    // and x = 100 in layout 0 the origin is 100 - 64 * 3 / 2 = 4, and the columns stand at 4, 68,
    // 132 and 196. The 64-bit product keeps a large count from overflowing.
    origin[axis] = point[axis] - (int32_t)((int64_t)step * ((int64_t)count - 1) / 2);
  }
  uint32_t placed = 0;
  // Both loops test the table's end, so a field that does not fit is cut off and the return value
  // counts only the mines laid.
  for (uint32_t row = 0; row < count && k + placed < FLIGHTOBJ_MISSION_OBJECTS; ++row) {
    for (uint32_t column = 0; column < count && k + placed < FLIGHTOBJ_MISSION_OBJECTS; ++column) {
      int32_t at[3];
      for (int axis = 0; axis < 3; ++axis)
        at[axis] = origin[axis] + (int32_t)column * kObjectStep[layout][axis] + (int32_t)row * kRowStep[layout][axis];
      uint32_t index = k + placed;
      FillObject(g_missionObjects[index], type, at[0], at[1], at[2], placed == 0 ? orient : nullptr, flags);
      g_missionObjects[index].missionGenus = kMineGenus;
      KsRenderObjects_ReplaceMission(index);
      ++placed;
    }
  }
  return placed;
}

// Marks the mission as a course and prepares its counters. It runs for each course object in the
// file and writes the same starting values each time, which is harmless while the mission is still
// loading.
void CourseObject(KsMissionObject& object, const KsMissionFileObject& record, uint16_t type) {
  KsMissionRuntimeState& course = g_missionRuntimeState;
  course.courseActive = 1;
  size_t length = strnlen(g_currentMissionFile, 128);
  const char* dot = static_cast<const char*>(std::memchr(g_currentMissionFile, '.', length));
  // The level is the character before the first dot of the mission's file name: a name ending in
  // "3.ksi" gives level 3 and a starting score of 20000. Without such a dot the level keeps its
  // earlier value.
  if (dot && dot > g_currentMissionFile) course.courseLevel = (uint8_t)(dot[-1] - '0');
  // The course logic owns these counters; a course starts from its level's
  // score base with no gate reached.
  course.courseGateIndex = 0xffff;
  course.courseScore = ((int32_t)course.courseLevel - 1) * 10000;
  course.courseGatesPassed = course.courseGatesMissed = course.courseTargetHits = course.courseBonus = 0;
  course.courseGatesRemaining = 110;
  if (type == KsFlightTypes_ObjectType(kCourseTimerType)) {
    // The timer's record carries the course's time limit. SetClocks leaves these two fields alone
    // when a course is active.
    g_missionCountdownClock.seconds = (uint8_t)(record.flags & 0xff);
    g_missionCountdownClock.minutes = (uint8_t)(record.count & 0xff);
  } else {
    // The low byte of the flags becomes the frame, and a count above 1 sets its top bit: flags 5
    // with count 2 give 0x85.
    object.missionFrame = (uint8_t)((record.flags & 0xff) | (record.count > 1 ? 0x80 : 0));
  }
  // Converts the file's orientation bytes for course objects, wrapping at 256: 64, 32, 16 become
  // 192, 96, 240. FillObject must have stored them already.
  object.missionOrient[0] = (uint8_t)(object.missionOrient[0] + 128);
  object.missionOrient[1] = (uint8_t)(128 - object.missionOrient[1]);
  object.missionOrient[2] = (uint8_t)(0 - object.missionOrient[2]);
}

// Reads the object records: 1, or 0 when one is short or names a backdrop
// bucket below 0.
int ReadObjects(OstrelVfsFile* stream) {
  // A bucket's cursor stops past the last slot, where further backdrops are
  // dropped: a byte cursor that ran on wrapped after a long run of backdrops
  // in one bucket and wrote over slot 0 and the slots after it.
  uint32_t cursor[CREATE_BACKDROP_BUCKETS];
  for (uint32_t b = 0; b < CREATE_BACKDROP_BUCKETS; ++b) cursor[b] = kBucketStart[b];
  uint32_t k = 0;
  // A full object table ends the reading without an error, and the records left over are ignored.
  for (uint32_t n = 0; n < g_missionHeader.objectCount && k < FLIGHTOBJ_MISSION_OBJECTS; ++n) {
    KsMissionFileObject record;
    if (!fediskio_ReadFileBlockBuffered(&record, sizeof record, 1, stream)) {
      Refuse("object record %u is short", (unsigned)n);
      return 0;
    }
    uint16_t type = KsFlightTypes_MissionType(record.type);
    KsFlightTypes_RequireModel(type);
    const uint8_t orient[3] = {(uint8_t)record.orient[0], (uint8_t)record.orient[1], (uint8_t)record.orient[2]};
    // The range test uses the canonical number so that it holds in either edition, while the slot
    // below stores the edition's own type.
    uint16_t canonical = KsFlightTypes_CanonicalType(type);
    if (canonical >= 114 && canonical <= 122) {
      // The bucket is min(z, 5); a negative z would name a cursor before
      // the six and write before the backdrop slots, so the mission is
      // refused instead.
      if (record.z < 0) {
        Refuse("object record %u places a backdrop in direction %d", (unsigned)n, (int)record.z);
        return 0;
      }
      // Directions of 5 and above share the last bucket, so z = 7 lands in bucket 5.
      uint32_t bucket = record.z < 5 ? (uint32_t)record.z : 5;
      const uint32_t slot = cursor[bucket];
      if (slot < CREATE_BACKDROPS) {
        ++cursor[bucket];
        g_backdropModelTypes[slot] = (uint8_t)type;
        // Packs x into the low four bits and y into the high four: x = 4 and y = 10 give 0xA4.
        g_backdropPackedDirections[slot] = (uint8_t)((record.x & 0xf) | (record.y << 4));
      }
      // A backdrop uses no mission object, so k stays where it is.
      continue;
    }
    uint8_t flags = (uint8_t)(record.flags & 0xc);
    KsMissionObject& object = g_missionObjects[k];
    FillObject(object, type, record.x, record.y, record.z, orient, flags);
    KsRenderObjects_ReplaceMission(k);
    uint8_t genus = object.missionGenus;
    // An asteroid record with count 0 falls through to the last branch and stays a single object
    // at its exact point.
    if (genus == kAsteroidGenus && record.count > 0) {
      k += PlaceAsteroids(k, record, type, orient, flags);
    } else if (genus == kMineGenus) {
      uint32_t placed = PlaceMines(k, record, type, orient, flags);
      if (placed == 0) object = {};  // an empty field lays no mine
      k += placed;
    } else {
      if (genus == kCourseGenus) CourseObject(object, record, type);
      ++k;
    }
  }
  return 1;
}

// The flight groups of a read header: 1, or 0 with the reason.
int CheckGroups(uint16_t r) {
  uint16_t count = g_missionHeader.flightGroupCount;
  uint8_t player = CREATE_NO_SLOT;
  for (uint16_t j = 0; j < count; ++j) {
    KsMissionFlightGroup& group = g_missionFlightGroups[j];
    if (group.craftType != 0 && group.craftType >= MissionTypeCount()) {
      Refuse("flight group %u names craft type %u", (unsigned)j, (unsigned)group.craftType);
      return 0;
    }
    // The craft AI indexes its 33-entry order tables with the group's order
    // and its 10-entry preset, station and formation tables with the order
    // parameter and the formation: a group naming a row past them is
    // refused here rather than read past a table in flight.
    if (group.order >= CREATE_ORDERS) {
      Refuse("flight group %u has order %u", (unsigned)j, (unsigned)group.order);
      return 0;
    }
    if (group.orderParameter >= CREATE_THROTTLE_PRESETS) {
      Refuse("flight group %u has order parameter %u", (unsigned)j, (unsigned)group.orderParameter);
      return 0;
    }
    if (group.formation >= CREATE_SPACINGS) {
      Refuse("flight group %u has formation %u", (unsigned)j, (unsigned)group.formation);
      return 0;
    }
    // When several groups are marked as the player's, the last one wins.
    if (group.player != 0) player = (uint8_t)j;
    RequireGroupModels(group);
    g_missionFlightGroupStates[j].startPoint = StartPoint(group, r);
    // A target past the last group becomes -1, so later users never index beyond the groups that
    // were read.
    if (group.targetGroup1 >= (int16_t)count) group.targetGroup1 = -1;
    if (group.targetGroup2 >= (int16_t)count) group.targetGroup2 = -1;
  }
  g_playerFlightState.flightGroup = player;
  // The two refusals the player can meet in a damaged or hand-made mission:
  // logged and handed back as the reason of the failed load.
  if (player == CREATE_NO_SLOT || g_missionFlightGroups[player].craftType == 0) {
    Refuse("ERROR! No player in mission");
    return 0;
  }
  const KsMissionFlightGroup& group = g_missionFlightGroups[player];
  // The player's group has to be present from the start, so any arrival condition or delay on it
  // refuses the mission.
  if (group.arrivalEvent != 0 || group.arrivalDelay != 0) {
    Refuse("ERROR! Player not created at start of mission");
    return 0;
  }
  return 1;
}

// Depends on g_grimholdSurfaceModeActive, which ReadMission sets just before the call. The DOS
// edition ignores the surface mode and uses one fixed direction.
void SetLight() {
  g_modelLightDirectionX = 18000;
  g_modelLightDirectionY = 18000;
  g_modelLightDirectionZ = 18000;
  if (KsFlightTypes_Dos()) {
    g_modelLightDirectionY = g_modelLightDirectionZ = -18000;
  } else if (g_grimholdSurfaceModeActive) {
    g_modelLightDirectionY = -18000;
  }
}

// Runs only after a complete read, since it relies on courseActive, which CourseObject sets.
void SetClocks() {
  std::memset(&g_missionElapsedClock, 0, sizeof g_missionElapsedClock);
  g_missionCountdownClock.tickByte = 0;
  if (g_missionRuntimeState.courseActive) {
    KsMissionFlightGroup& first = g_missionFlightGroups[0];
    // In a course the chosen craft replaces that of group 0. Its model must be asked for here,
    // because CheckGroups asked for the one named in the file.
    uint8_t craft = g_missionRuntimeState.courseCraft;
    if (craft == 4) {
      first.craftType = 2;
      first.status = 10;
      KsFlightTypes_RequireModel(KsFlightTypes_ObjectType(4));
    } else {
      first.craftType = craft;
      KsFlightTypes_RequireModel(KsFlightTypes_MissionType(craft));
    }
    return;
  }
  g_missionCountdownClock.seconds = 0;
  // A time limit of 0 in the header means 20 minutes.
  g_missionCountdownClock.minutes = (uint8_t)(g_missionHeader.timeLimit ? g_missionHeader.timeLimit : 20);
}

// Everything after the open: 1 when the whole mission was read.
int ReadMission(OstrelVfsFile* stream) {
  if (!fediskio_ReadFileBlockBuffered(&g_missionHeader, sizeof g_missionHeader, 1, stream)) {
    Refuse("the header is short");
    return 0;
  }
  // Must come before the groups are read, because the count decides how much is written into the
  // fixed group table.
  if (g_missionHeader.flightGroupCount > CREATE_FLIGHT_GROUPS) {
    Refuse("%u flight groups", (unsigned)g_missionHeader.flightGroupCount);
    return 0;
  }
  if (g_missionHeader.flightGroupCount &&
      !fediskio_ReadFileBlockBuffered(g_missionFlightGroups, sizeof(KsMissionFlightGroup),
                                      g_missionHeader.flightGroupCount, stream)) {
    Refuse("the flight groups are short");
    return 0;
  }
  // Comes before any use of the groups' texts.
  EndTexts();
  uint16_t r = create_draw();
  g_playerFlightState.flightGroup = CREATE_NO_SLOT;
  if (!CheckGroups(r)) return 0;
  g_grimholdSurfaceModeActive = (uint8_t)(g_missionHeader.surfaceMode & 0xff);
  SetLight();
  // Has to precede ReadObjects, whose backdrop records replace these random defaults; slots
  // without a record keep them.
  create_createbackdrop();
  return ReadObjects(stream);
}

}  // namespace

const char* create_loaderror(void) { return s_loadError; }

int32_t create_loadmission(const char* path) {
  s_loadError[0] = 0;
  ResetTables();
  OstrelVfsFile* stream = nullptr;
  // A file that cannot be opened leaves the tables cleared and the reason empty.
  if (!KsFlightMode_OpenMission(path, &stream)) return 0;
  g_stream = stream;
  int read = ReadMission(stream);
  // Closing happens before the result is examined, so a refused mission takes the same path. A
  // failed read is reported first, which keeps its reason from being replaced by that of the
  // close.
  int close_failed = fediskio_tryclosefile(0) != 0;
  if (!read) {
    ResetTables();
    return 0;
  }
  if (close_failed) {
    Refuse("the file could not be closed");
    ResetTables();
    return 0;
  }
  SetClocks();
  return 1;
}

// Resolves a reference into the g_resolvedWorld globals by its range: flight objects lowest, then
// mission objects, then points of the given group. An index out of range in any of them yields 0,
// 0, 0, which a caller cannot tell from a real position at the origin.
void create_getworldposition(uint16_t reference, uint16_t group) {
  int32_t x = 0, y = 0, z = 0;
  if (reference < CREATE_MISSION_OBJECT_BASE) {
    if (reference < FLIGHTOBJ_SLOTS) {
      const KsFlightObject& object = g_objectTable[reference];
      x = object.x, y = object.y, z = object.z;
    }
  } else if (reference < CREATE_POINT_REFERENCE) {
    uint16_t index = (uint16_t)(reference - CREATE_MISSION_OBJECT_BASE);
    if (index < FLIGHTOBJ_MISSION_OBJECTS) {
      const KsMissionObject& object = g_missionObjects[index];
      // Mission coordinates are 256 times coarser than world coordinates: missionX = -3 becomes
      // -768.
      x = object.missionX * 256, y = object.missionY * 256, z = object.missionZ * 256;
    }
  } else if (group < CREATE_FLIGHT_GROUPS) {
    uint16_t point = reference & 0x7fff;
    // The bare point reference stands for the start point that StartPoint chose: a stored 0x8005
    // loses its top bit and selects point 5.
    if (reference == CREATE_POINT_REFERENCE) point = g_missionFlightGroupStates[group].startPoint & 0x7fff;
    if (point < CREATE_POINTS) {
      const KsMissionFlightGroup& fg = g_missionFlightGroups[group];
      x = fg.pointX[point] * 256, y = fg.pointY[point] * 256, z = fg.pointZ[point] * 256;
    }
  }
  g_resolvedWorldX = x, g_resolvedWorldY = y, g_resolvedWorldZ = z;
}

// Fills every backdrop slot with a random direction and type. It draws from KsCrtRandom_Next
// directly, not through create_draw as the field placement does.
void create_createbackdrop(void) {
  g_backdropPositiveYCount = g_backdropNegativeYCount = g_backdropPositiveXCount = g_backdropNegativeXCount = 4;
  g_backdropPositiveZCount = g_backdropNegativeZCount = 3;
  auto nibble = [] {
    int32_t a;
    do a = KsCrtRandom_Next();
    while ((a & 0xe) + 4 > 12);
    return (a & 0xe) + 4;
  };
  for (uint8_t& packed : g_backdropPackedDirections) {
    int32_t low = nibble();
    int32_t high = nibble();
    packed = (uint8_t)(low | (high << 4));
  }
  for (uint8_t& type : g_backdropModelTypes) {
    int32_t v = KsCrtRandom_Next() & 0x1f;
    // Values 0 to 2 give type 123, 3 to 11 give 124 to 126 and the rest 131 or 132. For example, v
    // = 10 gives 126 and v = 13 gives 132.
    type = (uint8_t)(v <= 2 ? 123 : v <= 11 ? 123 + v / 3 : 131 + (v & 1));
    if (KsFlightTypes_Dos()) type = (uint8_t)KsFlightTypes_ObjectType(type);
  }
}
