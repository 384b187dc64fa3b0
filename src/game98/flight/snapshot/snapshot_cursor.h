// The walk over a flight-state snapshot image: one cursor that every block,
// record and extension serialiser advances, in one of four modes (measuring
// with no buffer, capturing the live state into the image, checking an image
// without storing, applying an image to the live state), and the references
// between records, stored as region numbers and indices (native layout) or
// as the 1998 edition's memory addresses (legacy layout).
//
// Every transfer advances the position by the field's image width in every
// mode, so all four modes walk the same offsets. A value that fails a check
// clears ok and is not stored; the walk goes on so the position stays right.
// Image values are little-endian; the live records are this machine's, also
// little-endian, so runs of a record's packed fields copy as bytes.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "snapshot runs are copied as they lie in memory");

enum : uint32_t {
  SNAPSHOT_CAPTURE = 0,
  SNAPSHOT_READ = 1,
  SNAPSHOT_KIND_OBJECT = 1,
  SNAPSHOT_KIND_CRAFT = 2,
  SNAPSHOT_KIND_GUIDANCE = 4,
  SNAPSHOT_REGIONS = 5,
};

struct SnapshotCursor {
  uint8_t* buffer;  // the section's first byte; null when measuring. Never written while reading.
  int64_t position;
  uint32_t direction;  // SNAPSHOT_CAPTURE or SNAPSHOT_READ
  uint32_t ok;         // cleared by the first invalid value, never set again
  uint32_t dry;        // reading without storing (the checking walk)
  uint32_t native;     // 1 native references, 0 legacy addresses
};

// A fresh cursor at `buffer` (may be null) with ok set.
SnapshotCursor Snapshot_Cursor(const uint8_t* buffer, uint32_t direction, uint32_t dry, uint32_t native);

// 1 when the walk reads values from an image, and when it also stores them.
int Snapshot_Reading(const SnapshotCursor* cursor);
int Snapshot_Storing(const SnapshotCursor* cursor);

// Moves `size` bytes of live memory as they lie.
void Snapshot_Bytes(SnapshotCursor* cursor, void* live, uint32_t size);
// Image bytes with no live field: written as zeros, skipped when read.
void Snapshot_Zeros(SnapshotCursor* cursor, uint32_t size);
// One unsigned value of `width` bytes (1, 2, 4 or 8): capture writes `live`;
// the result is the value read from the image when reading, else `live`.
uint64_t Snapshot_Value(SnapshotCursor* cursor, uint64_t live, uint32_t width);
void Snapshot_Word(SnapshotCursor* cursor, uint16_t* value);
// A live unsigned variable of live_width bytes stored in image_width bytes.
// A value that does not fit the narrower width clears ok, in either
// direction (a capture writes 0 for it), and is not stored.
void Snapshot_Scalar(SnapshotCursor* cursor, void* live, uint32_t live_width, uint32_t image_width);

// A packed record: runs of the in-memory record (offset, bytes), written one
// after another into the image, skipping the record's alignment gaps.
struct SnapshotRun {
  uint16_t offset;
  uint16_t size;
};
void Snapshot_Runs(SnapshotCursor* cursor, void* record, const SnapshotRun* runs, size_t count);

// The regions a reference may name: 1 the object table, 2 the craft table,
// 3 the guidance entries, 4 the battle station's render object, 5 its render
// craft.
struct SnapshotReferenceRegion {
  uint32_t number;
  void* table;
  uint32_t count;
  uint32_t stride;  // in memory
  uint32_t legacy_base;
  uint32_t legacy_stride;
  uint32_t kind;  // SNAPSHOT_KIND_*
};
extern const SnapshotReferenceRegion snapshotReferenceRegions[SNAPSHOT_REGIONS];

// Encodes a live pointer (0 when it names no element of an accepted region,
// result 0). Decodes a stored reference into region and index; 0 when no
// accepted region takes it (a stored 0 decodes to region 0, result 1).
int Snapshot_EncodeReference(const void* pointer, uint32_t kinds, uint32_t native, uint32_t* out);
int Snapshot_DecodeReference(uint32_t value, uint32_t kinds, uint32_t native, const SnapshotReferenceRegion** region,
                             uint32_t* index);
// One 4-byte reference in the cursor's direction. Returns the pointer to
// store: the live pointer when capturing or in the dry mode, the decoded one
// (null for 0 or a refused value, which clears ok) when applying.
void* Snapshot_Pointer(SnapshotCursor* cursor, void* current, uint32_t kinds);
