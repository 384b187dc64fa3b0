/*
 * Copies live fields, packed records and references between records to and from a snapshot image
 * through one cursor. Callers make a cursor and then pass the fields in image order; direction,
 * buffer and dry decide whether a transfer writes the image, writes live memory or only moves the
 * position. Refused values are gathered in ok, so a walk's result is known only at its end, and a
 * storing walk does not undo what it stored before a refusal. References go through the region
 * table, which turns a live pointer into an index and back.
 */
#include "game98/flight/snapshot/snapshot_cursor.h"

#include <cstring>

#include "game98/flight/mission/create.h"
#include "game98/world/flightobj.h"

// Live and legacy strides differ, so the index is what both forms share. Legacy example: craft
// index 2 is 0x634080 + 2 * 462 = 0x63441C, wherever that record lies in live memory.
const SnapshotReferenceRegion snapshotReferenceRegions[SNAPSHOT_REGIONS] = {
    {1, g_objectTable, FLIGHTOBJ_SLOTS, sizeof(KsFlightObject), 0x628640u, 83, SNAPSHOT_KIND_OBJECT},
    {2, g_craftTable, FLIGHTOBJ_CRAFT, sizeof(KsCraftState), 0x634080u, 462, SNAPSHOT_KIND_CRAFT},
    {3, g_warheadGuidanceTable, FLIGHTOBJ_GUIDANCE, sizeof(KsWarheadGuidance), 0x62B620u, 3, SNAPSHOT_KIND_GUIDANCE},
    {4, &g_grimholdRenderObject, 1, sizeof(KsFlightObject), 0x63BD00u, 83, SNAPSHOT_KIND_OBJECT},
    {5, &g_grimholdRenderCraft, 1, sizeof(KsCraftState), 0x63BD80u, 462, SNAPSHOT_KIND_CRAFT},
};

SnapshotCursor Snapshot_Cursor(const uint8_t* buffer, uint32_t direction, uint32_t dry, uint32_t native) {
  SnapshotCursor cursor = {};
  cursor.buffer = const_cast<uint8_t*>(buffer);  // only written when capturing, into the caller's own buffer
  cursor.direction = direction;
  cursor.ok = 1;
  cursor.dry = dry;
  cursor.native = native;
  return cursor;
}

// A null buffer counts as not reading whatever the direction, so a measuring walk does not take
// live values for image values.
int Snapshot_Reading(const SnapshotCursor* cursor) { return cursor->buffer && cursor->direction == SNAPSHOT_READ; }

int Snapshot_Storing(const SnapshotCursor* cursor) { return Snapshot_Reading(cursor) && !cursor->dry; }

void Snapshot_Bytes(SnapshotCursor* cursor, void* live, uint32_t size) {
  if (cursor->buffer) {
    if (cursor->direction == SNAPSHOT_CAPTURE)
      std::memcpy(cursor->buffer + cursor->position, live, size);
    else if (!cursor->dry)
      std::memcpy(live, cursor->buffer + cursor->position, size);
  }
  cursor->position += size;
}

void Snapshot_Zeros(SnapshotCursor* cursor, uint32_t size) {
  if (cursor->buffer && cursor->direction == SNAPSHOT_CAPTURE) std::memset(cursor->buffer + cursor->position, 0, size);
  cursor->position += size;
}

uint64_t Snapshot_Value(SnapshotCursor* cursor, uint64_t live, uint32_t width) {
  uint64_t value = live;
  if (cursor->buffer) {
    uint8_t* at = cursor->buffer + cursor->position;
    if (cursor->direction == SNAPSHOT_CAPTURE) {
      // Low byte first: 0x1234 in two bytes is 34 12. Bits above the width are dropped silently,
      // which is why Snapshot_Scalar tests the range before it calls this.
      for (uint32_t i = 0; i < width; ++i) at[i] = (uint8_t)(live >> (8 * i));
    } else {
      value = 0;
      for (uint32_t i = 0; i < width; ++i) value |= (uint64_t)at[i] << (8 * i);
    }
  }
  cursor->position += width;
  return value;
}

void Snapshot_Word(SnapshotCursor* cursor, uint16_t* value) {
  uint16_t read = (uint16_t)Snapshot_Value(cursor, *value, 2);
  if (Snapshot_Storing(cursor)) *value = read;
}

namespace {

uint64_t Load(const void* live, uint32_t width) {
  uint64_t value = 0;
  std::memcpy(&value, live, width);
  return value;
}

// Width 8 is split off because shifting a 64-bit value by 64 is undefined.
uint64_t Limit(uint32_t width) { return width >= 8 ? ~0ull : (1ull << (8 * width)) - 1; }

}  // namespace

void Snapshot_Scalar(SnapshotCursor* cursor, void* live, uint32_t live_width, uint32_t image_width) {
  uint64_t current = Load(live, live_width);
  // A live 257 for a one-byte field clears ok and goes in as 0; cut down to its low byte it would
  // read back as a valid 1.
  if (cursor->direction == SNAPSHOT_CAPTURE && current > Limit(image_width)) {
    cursor->ok = 0;
    current = 0;
  }
  uint64_t value = Snapshot_Value(cursor, current, image_width);
  if (!Snapshot_Reading(cursor)) return;
  if (value > Limit(live_width)) {
    cursor->ok = 0;
    return;
  }
  if (!cursor->dry) std::memcpy(live, &value, live_width);
}

void Snapshot_Runs(SnapshotCursor* cursor, void* record, const SnapshotRun* runs, size_t count) {
  for (size_t i = 0; i < count; ++i) Snapshot_Bytes(cursor, static_cast<uint8_t*>(record) + runs[i].offset, runs[i].size);
}

int Snapshot_EncodeReference(const void* pointer, uint32_t kinds, uint32_t native, uint32_t* out) {
  *out = 0;
  if (!pointer) return 1;
  const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  for (const SnapshotReferenceRegion& region : snapshotReferenceRegions) {
    if (!(region.kind & kinds)) continue;
    const uintptr_t base = reinterpret_cast<uintptr_t>(region.table);
    // The base test comes first because the unsigned difference would wrap. A pointer into the
    // middle of a record leaves a remainder and is no match.
    if (address < base || (address - base) % region.stride != 0) continue;
    const uintptr_t index = (address - base) / region.stride;
    // An index past this table is not yet a failure, since regions 1 and 4 are both of the object
    // kind. In native form index 4 of region 2 becomes 0x02000005.
    if (index >= region.count) continue;
    *out = native ? (region.number << 24) | (uint32_t)(index + 1) : region.legacy_base + (uint32_t)index * region.legacy_stride;
    return 1;
  }
  return 0;
}

int Snapshot_DecodeReference(uint32_t value, uint32_t kinds, uint32_t native, const SnapshotReferenceRegion** region,
                             uint32_t* index) {
  *region = nullptr;
  *index = 0;
  if (value == 0) return 1;
  for (const SnapshotReferenceRegion& r : snapshotReferenceRegions) {
    if (!(r.kind & kinds)) continue;
    uint32_t i;
    if (native) {
      const uint32_t low = value & 0xFFFFFFu;
      // The stored index is one higher than the real one, so 0x01000000 names no element and is
      // refused.
      if ((value >> 24) != r.number || low == 0) continue;
      i = low - 1;
    } else {
      if (value < r.legacy_base || (value - r.legacy_base) % r.legacy_stride != 0) continue;
      i = (value - r.legacy_base) / r.legacy_stride;
    }
    if (i >= r.count) continue;
    *region = &r;
    *index = i;
    return 1;
  }
  return 0;
}

void* Snapshot_Pointer(SnapshotCursor* cursor, void* current, uint32_t kinds) {
  uint32_t encoded = 0;
  if (cursor->direction == SNAPSHOT_CAPTURE && !Snapshot_EncodeReference(current, kinds, cursor->native, &encoded))
    cursor->ok = 0;  // a live pointer outside the regions: the capture fails as a whole
  const uint32_t value = (uint32_t)Snapshot_Value(cursor, encoded, 4);
  if (!Snapshot_Reading(cursor)) return current;
  const SnapshotReferenceRegion* region;
  uint32_t index;
  if (!Snapshot_DecodeReference(value, kinds, cursor->native, &region, &index)) {
    cursor->ok = 0;
    return cursor->dry ? current : nullptr;
  }
  // The dry walk hands back the current pointer, so a caller may assign the result without
  // changing live state.
  if (cursor->dry) return current;
  return region ? static_cast<uint8_t*>(region->table) + (size_t)index * region->stride : nullptr;
}
