// The pilot file's record: one pilot's career in 1,705 packed little-endian
// bytes, with no header or checksum. This is the one layout of the record:
// the reader below, the front end's screens and the flight's update after a
// mission all use it. Tours t are 0-based (0..7); a training course k is the
// training craft + 1; a historic-combat entry C is 0..3 for the four craft
// and 4 for the bonus missions.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t KS_PILOT_RECORD_SIZE = 1705;
// Files hold one record, or two identical copies (written at a launch);
// files of 1,706 and 3,412 bytes carry one extra byte at this offset.
constexpr size_t KS_PILOT_EXTRA_BYTE_OFFSET = 735;

#pragma pack(push, 1)
struct KsPilotRecord {
  uint8_t kind;                      // 0 in every pilot this program creates
  uint8_t unlisted;                  // not 0: left out of the registration list
  uint8_t status;                    // 0 alive, 1 captured, 2 killed
  uint8_t rank;                      // 0..5
  uint32_t points;                   // tour-of-duty points
  uint16_t rating;
  uint8_t tour_completed[7];         // per tour t (the eighth tour's byte is medals)
  uint8_t score_medals;              // mission-score medals won, 0..6
  uint8_t unused18[16];
  uint32_t course_best[24];          // index k: course k's best training score (1..23 used)
  uint8_t unused130[3];
  uint8_t course_level[25];          // index k: highest training level completed in course k
  uint8_t combat_entry;              // historic-combat entry of the last launch
  uint8_t combat_mission;            // mission within that entry
  uint32_t combat_best[5][16];       // best score of historic mission [C][m]
  uint8_t unused480[64];
  uint8_t combat_completed[5][16];   // 1 once historic mission [C][m] was completed
  uint8_t unused624[16];
  uint8_t current_tour;
  uint8_t tour_flights;              // tour flights since the current tour was chosen
  uint8_t tour_mission;              // mission chosen for the next tour flight
  uint8_t tour_operation;            // current operation index in the current tour
  uint8_t unused644[3];
  uint8_t operation_first;           // first mission of the current operation
  uint8_t operation_second;          // second mission, 255 when it has one
  uint8_t unused649[86];
  uint8_t tour_status[8];            // 0 inactive, 1 active, 2 interrupted, 3 complete
  uint8_t tour_last_mission[8];      // last mission completed per tour, 255 none
  uint8_t tour_operations_done[8];
  uint32_t tour_best[8][25];         // best score of tour mission [t][m]
  uint8_t unused1559[24];
  uint16_t victories;                // tour flights only from here on
  uint16_t captures;
  uint16_t surface_victories;
  uint16_t victories_by_type[24];
  uint16_t captures_by_type[24];
  uint32_t lasers_fired;
  uint32_t laser_hits;
  uint32_t laser_surface_hits;
  uint16_t warheads_fired;
  uint16_t warhead_hits;
  uint16_t warhead_surface_hits;
  uint16_t craft_lost;
};
#pragma pack(pop)

static_assert(sizeof(KsPilotRecord) == KS_PILOT_RECORD_SIZE, "a pilot record is 1,705 bytes");
static_assert(offsetof(KsPilotRecord, status) == 2 && offsetof(KsPilotRecord, rank) == 3);
static_assert(offsetof(KsPilotRecord, points) == 4 && offsetof(KsPilotRecord, rating) == 8);
static_assert(offsetof(KsPilotRecord, tour_completed) == 10 && offsetof(KsPilotRecord, score_medals) == 17);
static_assert(offsetof(KsPilotRecord, course_best) == 34 && offsetof(KsPilotRecord, course_level) == 133);
static_assert(offsetof(KsPilotRecord, combat_entry) == 158 && offsetof(KsPilotRecord, combat_mission) == 159);
static_assert(offsetof(KsPilotRecord, combat_best) == 160 && offsetof(KsPilotRecord, combat_completed) == 544);
static_assert(offsetof(KsPilotRecord, current_tour) == 640 && offsetof(KsPilotRecord, tour_operation) == 643);
static_assert(offsetof(KsPilotRecord, operation_first) == 647 && offsetof(KsPilotRecord, operation_second) == 648);
static_assert(offsetof(KsPilotRecord, tour_status) == 735 && offsetof(KsPilotRecord, tour_last_mission) == 743);
static_assert(offsetof(KsPilotRecord, tour_operations_done) == 751 && offsetof(KsPilotRecord, tour_best) == 759);
static_assert(offsetof(KsPilotRecord, victories) == 1583 && offsetof(KsPilotRecord, surface_victories) == 1587);
static_assert(offsetof(KsPilotRecord, victories_by_type) == 1589 && offsetof(KsPilotRecord, captures_by_type) == 1637);
static_assert(offsetof(KsPilotRecord, lasers_fired) == 1685 && offsetof(KsPilotRecord, laser_surface_hits) == 1693);
static_assert(offsetof(KsPilotRecord, warheads_fired) == 1697 && offsetof(KsPilotRecord, craft_lost) == 1703);

// The record in a pilot file's bytes: files of 1,705 or 3,410 bytes give
// their first 1,705 bytes; files of 1,706 or 3,412 bytes give their first
// 1,706 bytes without the byte at offset 735. 1, or 0 with the record
// untouched for any other length.
int KsPilotRecord_Decode(const void* bytes, size_t length, KsPilotRecord* out);
// The bytes a reader needs of a file of this length (0 for a length no
// pilot file has).
size_t KsPilotRecord_BytesNeeded(size_t file_length);
// A new pilot: all zero but the last mission of every tour, which is 255.
void KsPilotRecord_New(KsPilotRecord* out);

// ---- records a save could not write ----
// A pilot's record whose save failed (the disk full, the folder read-only)
// stays here, by its file's name, until a save of that pilot succeeds: the
// front end reads it in place of the older file, so a flight's result is
// neither lost nor shown as undone, and the next save writes it. A few
// pilots at most (those of one flight); the oldest goes when more come.
void KsPilotRecord_KeepUnsaved(const char* path, const KsPilotRecord* record);
// 1 and the record when one is held for the file `path` names (its file
// name, in any case, whatever folder the path spells).
int KsPilotRecord_Unsaved(const char* path, KsPilotRecord* out);
// The file was saved (or removed): the held record goes.
void KsPilotRecord_ForgetUnsaved(const char* path);
// The record each pilot's file was last saved with in this run (by its
// file's name, as above): a file that vanishes while its pilot flies
// (removed from the user folder behind the game's back) is written again
// from it with the flight added, rather than losing the flight.
void KsPilotRecord_RememberSaved(const char* path, const KsPilotRecord* record);
int KsPilotRecord_LastSaved(const char* path, KsPilotRecord* out);
