/*
 * Turns the bytes of a pilot file into the packed record, makes blank records, and keeps two small
 * tables of records in memory under their file names. One table is for records a save could not
 * write, the other for those last saved, and both go through the same find, store and fetch
 * helpers. A lookup also compares the storage bind, so a record held under an earlier bind is no
 * longer found.
 */
#include "port/legacy/pilot_record.h"

#include <cctype>
#include <cstring>

#include "port/storage/storage.h"

size_t KsPilotRecord_BytesNeeded(size_t file_length) {
  // 3,410 is two records of 1,705, so the second copy is not asked for.
  if (file_length == 1705 || file_length == 3410) return KS_PILOT_RECORD_SIZE;
  if (file_length == 1706 || file_length == 3412) return KS_PILOT_RECORD_SIZE + 1;
  return 0;
}

int KsPilotRecord_Decode(const void* bytes, size_t length, KsPilotRecord* out) {
  size_t needed = KsPilotRecord_BytesNeeded(length);
  if (!bytes || !out || needed == 0) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  uint8_t* record = reinterpret_cast<uint8_t*>(out);
  std::memcpy(record, in, KS_PILOT_EXTRA_BYTE_OFFSET);
  size_t rest = needed - KS_PILOT_RECORD_SIZE;  // 1 when the extra byte is to be dropped
  // For a 1,706-byte file rest is 1: 970 bytes are read from 736 on, which ends exactly at 1,706.
  std::memcpy(record + KS_PILOT_EXTRA_BYTE_OFFSET, in + KS_PILOT_EXTRA_BYTE_OFFSET + rest,
              KS_PILOT_RECORD_SIZE - KS_PILOT_EXTRA_BYTE_OFFSET);
  return 1;
}

void KsPilotRecord_New(KsPilotRecord* out) {
  if (!out) return;
  std::memset(out, 0, sizeof *out);
  std::memset(out->tour_last_mission, 255, sizeof out->tour_last_mission);
}

namespace {

struct HeldPilot {
  char name[40];  // the file's name, without its folder
  uint32_t bind;  // the storage bind whose user folder it belongs to
  KsPilotRecord record;
};
constexpr int kHeldPilots = 8;  // a flight's pilots, at most
// Records held by their file's name: those a save could not write, and
// those last saved.
struct PilotTable {
  HeldPilot pilots[kHeldPilots];
  int next;
};
PilotTable s_unsaved;
PilotTable s_saved;

const char* FileNameOf(const char* path) {
  const char* name = path ? path : "";
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  return name;
}

bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
  // Equal only when both names ended together, so a name that merely begins the other does not
  // match.
  return *a == *b;
}

HeldPilot* Find(PilotTable& table, const char* path) {
  const char* name = FileNameOf(path);
  if (!name[0]) return nullptr;
  // A record held for another user folder (storage bound anew) is not
  // this folder's pilot.
  const uint32_t bind = KsStorage_BindGeneration();
  for (HeldPilot& pilot : table.pilots)
    if (pilot.name[0] && pilot.bind == bind && SameName(pilot.name, name)) return &pilot;
  return nullptr;
}

void Hold(PilotTable& table, const char* path, const KsPilotRecord* record) {
  const char* name = FileNameOf(path);
  // A name of 39 characters is the longest that fits with its terminator; longer ones are not
  // held.
  if (!record || !name[0] || std::strlen(name) >= sizeof table.pilots[0].name) return;
  HeldPilot* pilot = Find(table, path);
  if (!pilot) {
    // A new name takes the slot in turn, so the ninth replaces the first, even if a forgotten slot
    // stands free elsewhere.
    pilot = &table.pilots[table.next];
    table.next = (table.next + 1) % kHeldPilots;
    std::memcpy(pilot->name, name, std::strlen(name) + 1);
    pilot->bind = KsStorage_BindGeneration();
  }
  pilot->record = *record;
}

int Held(PilotTable& table, const char* path, KsPilotRecord* out) {
  const HeldPilot* pilot = Find(table, path);
  if (!pilot) return 0;
  if (out) *out = pilot->record;
  return 1;
}

}  // namespace

void KsPilotRecord_KeepUnsaved(const char* path, const KsPilotRecord* record) { Hold(s_unsaved, path, record); }
int KsPilotRecord_Unsaved(const char* path, KsPilotRecord* out) { return Held(s_unsaved, path, out); }

void KsPilotRecord_ForgetUnsaved(const char* path) {
  // An empty name is enough to free the slot, since Find skips it.
  if (HeldPilot* pilot = Find(s_unsaved, path)) pilot->name[0] = '\0';
}

void KsPilotRecord_RememberSaved(const char* path, const KsPilotRecord* record) { Hold(s_saved, path, record); }
int KsPilotRecord_LastSaved(const char* path, KsPilotRecord* out) { return Held(s_saved, path, out); }
