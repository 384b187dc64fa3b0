/*
 * Takes a recording apart in memory and writes the header that new ones start with. Parsing
 * decides by the first four bytes whether a header or the older headerless form describes the
 * block, fills one image from either, and then puts both through the same edition, length and
 * state checks. The block belongs to the parser from the call on: a failure frees it, a success
 * hands it to the image, whose pointers lead into it. Header fields go through the byte helpers,
 * so the host's byte order and alignment do not matter.
 */
#include "port/record/recording_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

const char kMagic[4] = {'V', 'K', 'S', 'R'};

uint16_t GetU16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would run into the sign bit.
uint32_t GetU32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, (uint16_t)v);
  PutU16(p + 2, (uint16_t)(v >> 16));
}

// Frees the block and returns 0, so that a failing check in the parser can return this call
// directly and still keep the ownership rule. The text is copied, cut to capacity if need be, so
// it may come from a local buffer.
int Fail(uint8_t* data, char* message, size_t capacity, const char* text) {
  std::free(data);
  if (message && capacity) std::snprintf(message, capacity, "%s", text);
  return 0;
}

uint64_t StateSize(const KsReplayStateRules* rules, KsEditionId edition, int32_t layout) {
  return rules->state_size(edition, layout);
}

// Reverses the header writer's year byte by trying each edition: 98 matches the one whose year is
// 1998. An unknown byte returns 0 and leaves out untouched.
int EditionFromByte(uint8_t byte, KsEditionId* out) {
  for (KsEditionId edition : {KS_EDITION_94, KS_EDITION_98, KS_EDITION_93}) {
    if (KsGameVersion_Year(edition) - 1900 == byte) {
      *out = edition;
      return 1;
    }
  }
  return 0;
}

// Whether a file without our header has the length of the 1998 edition's
// headerless recording, for which it would be taken: only then is it worth
// telling the player which flight opens it. Anything else is no recording.
bool LegacyShape(const uint8_t* data, uint64_t file_length, uint64_t present, int film,
                 const KsReplayStateRules* rules) {
  const uint64_t state = StateSize(rules, KS_EDITION_98, KS_REPLAY_LAYOUT_LEGACY);
  if (!film) return state != 0 && file_length == state;
  if (present < KS_REPLAY_LEGACY_FILM_PREFIX) return false;
  const uint64_t records = GetU32(data);
  // The count is held in 64 bits, so a huge one cannot wrap into a matching length. With 100
  // records the file must be 6 + state + 800 bytes long.
  return state != 0 && records != 0 &&
         file_length == KS_REPLAY_LEGACY_FILM_PREFIX + state + records * KS_REPLAY_LEGACY_RECORD_BYTES;
}

}  // namespace

// The image is emptied after the free, so a second call on it does nothing harmful.
void KsReplayImage_Free(KsReplayFileImage* image) {
  if (!image) return;
  std::free(image->data);
  *image = {};
}

uint64_t KsReplayImage_CheckLimit(const KsReplayStateRules* rules) {
  return StateSize(rules, KS_EDITION_98, KS_REPLAY_LAYOUT_NATIVE) + KS_REPLAY_HEADER_BYTES;
}

// Only a film gets room for records; a checkpoint's limit is the same as that of a check-only
// read.
uint64_t KsReplayImage_FileLimit(const KsReplayStateRules* rules, uint32_t kind) {
  return KsReplayImage_CheckLimit(rules) + (kind == KS_REPLAY_KIND_FILM ? (uint64_t)KS_REPLAY_RECORD_LIMIT_BYTES : 0);
}

int KsReplayImage_Parse(uint8_t* data, uint64_t file_length, uint64_t present, uint32_t kind, KsEditionId edition,
                        const KsReplayStateRules* rules, int full, KsReplayFileImage* out, char* message,
                        size_t capacity) {
  *out = {};
  const int film = kind == KS_REPLAY_KIND_FILM;
  if (full) present = file_length;
  KsReplayFileImage image = {};
  uint64_t start;
  // A block under four bytes counts as headerless, so the comparison never reads past its end.
  const bool headerless = present < 4 || std::memcmp(data, kMagic, 4) != 0;
  if (!headerless) {
    if (present < KS_REPLAY_HEADER_BYTES) return Fail(data, message, capacity, "truncated recording header");
    uint16_t version = GetU16(data + 4), record_size = GetU16(data + 18), flags = GetU16(data + 20);
    // The known flags fill the low four bits, so any value above 15 carries an unknown one. The
    // record size must be 13 for a film and 0 for a checkpoint, just as the header writer stores
    // it.
    if (version != KS_REPLAY_VERSION || data[6] != kind || GetU16(data + 22) != KS_REPLAY_HEADER_BYTES ||
        record_size != (film ? (uint16_t)KS_REPLAY_RECORD_BYTES : 0) || flags > KS_REPLAY_FLAGS_KNOWN)
      return Fail(data, message, capacity, "unsupported or invalid recording header");
    if (!EditionFromByte(data[7], &image.edition))
      return Fail(data, message, capacity, "unsupported flight version in recording");
    if ((flags & KS_REPLAY_FLAG_LEGACY_LAYOUT) && (flags & KS_REPLAY_FLAG_UNLOCKED))
      return Fail(data, message, capacity, "Windows recordings require native timing");
    if ((flags & KS_REPLAY_FLAG_LEGACY_LAYOUT) && (flags & KS_REPLAY_FLAG_CONVERGENCE))
      return Fail(data, message, capacity, "Windows recordings require parallel cannon fire");
    image.state_length = GetU32(data + 8);
    image.record_count = GetU32(data + 12);
    image.random_seed = GetU16(data + 16);
    image.flags = flags;
    image.record_size = record_size;
    image.layout = (flags & KS_REPLAY_FLAG_LEGACY_LAYOUT) ? KS_REPLAY_LAYOUT_LEGACY : KS_REPLAY_LAYOUT_NATIVE;
    image.unlocked = (flags & KS_REPLAY_FLAG_UNLOCKED) ? 1 : 0;
    start = KS_REPLAY_HEADER_BYTES;
  } else {
    image.edition = KS_EDITION_98;
    image.record_size = KS_REPLAY_LEGACY_RECORD_BYTES;
    image.layout = KS_REPLAY_LAYOUT_LEGACY;
    image.flags = (uint16_t)(KS_REPLAY_FLAG_LEGACY_LAYOUT | (rules->classic ? KS_REPLAY_FLAG_CLASSIC : 0));
    image.state_length = StateSize(rules, KS_EDITION_98, KS_REPLAY_LAYOUT_LEGACY);
    if (film) {
      // The count and seed take six bytes, which must be present before they are read.
      if (present < KS_REPLAY_LEGACY_FILM_PREFIX) return Fail(data, message, capacity, "truncated recording");
      image.record_count = GetU32(data);
      image.random_seed = GetU16(data + 4);
      start = KS_REPLAY_LEGACY_FILM_PREFIX;
    } else {
      start = 0;
    }
  }
  // This only picks the better message: a headerless file of fitting length goes on to the next
  // check, which names the flight that opens it.
  if (headerless && image.edition != edition && !LegacyShape(data, file_length, present, film, rules))
    return Fail(data, message, capacity, "not a flight recording: it has no recording header");
  if (image.edition != edition) {
    char text[96];
    int year = KsGameVersion_Year(image.edition);
    std::snprintf(text, sizeof text, "recorded for Kestra %d; select ks%d flight to open it", year, year % 100);
    return Fail(data, message, capacity, text);
  }
  const char* layout_error = "invalid recording length or state layout";
  if ((image.flags & KS_REPLAY_FLAG_LEGACY_LAYOUT) && image.edition != KS_EDITION_98)
    return Fail(data, message, capacity, layout_error);
  // The announced length must equal this size exactly, and the file must end where the last record
  // does: a film with a header and 100 records has 24 + state + 1300 bytes. Dividing the limit
  // bounds the count without a product: at 13 bytes, 5162141 records pass and one more is refused.
  uint64_t expected_state = StateSize(rules, image.edition, image.layout);
  // An edition without a snapshot has state length 0 here; a recording that
  // announces none is refused too, since there is no state to put back.
  if (expected_state == 0 || image.state_length != expected_state ||
      // A checkpoint's record size is 0: its count is held to 0 below
      // rather than divided by.
      (image.record_size && image.record_count > KS_REPLAY_RECORD_LIMIT_BYTES / image.record_size) ||
      (!film && (image.record_count != 0 || image.random_seed != 0)) || (film && image.record_count == 0) ||
      file_length != start + image.state_length + (uint64_t)image.record_count * image.record_size)
    return Fail(data, message, capacity, layout_error);
  // A check-only read holds at least the header and the whole state (the
  // state is never longer than the largest, which the read covers).
  if (present < start + image.state_length) return Fail(data, message, capacity, layout_error);
  image.state = data + start;
  if (!rules->check_state(image.state, image.state_length, image.edition, image.layout, image.unlocked))
    return Fail(data, message, capacity, "invalid checkpoint state or references");
  image.data = data;
  image.data_length = (size_t)present;
  if (full) {
    image.records = data + start + image.state_length;
    if (film && image.record_size == KS_REPLAY_LEGACY_RECORD_BYTES) {
      // Five more bytes per record: 100 records grow the block by 500.
      uint64_t grown = file_length + (uint64_t)image.record_count * (KS_REPLAY_RECORD_BYTES - KS_REPLAY_LEGACY_RECORD_BYTES);
      uint8_t* bigger = (uint8_t*)std::realloc(data, (size_t)grown);
      // A failed realloc leaves the old block allocated, so it is still freed here. Once it
      // succeeds, data is stale and must not reach Fail.
      if (!bigger) return Fail(data, message, capacity, "cannot expand legacy flight input");
      image.data = bigger;
      image.data_length = (size_t)grown;
      // The block may have moved, so both pointers are set anew from the same offsets.
      image.state = bigger + start;
      image.records = bigger + start + image.state_length;
      // From the last record to the first, so no record is overwritten
      // before it has moved.
      for (uint32_t i = image.record_count; i-- > 0;) {
        uint8_t* slot = image.records + (uint64_t)i * KS_REPLAY_RECORD_BYTES;
        // Record 1 moves from offset 8 to 13 and record 2 from 16 to 26. Old and new places can
        // overlap, hence memmove. The image's record_size stays 8 afterwards, though the records
        // now lie 13 bytes apart.
        std::memmove(slot, image.records + (uint64_t)i * KS_REPLAY_LEGACY_RECORD_BYTES, KS_REPLAY_LEGACY_RECORD_BYTES);
        std::memset(slot + KS_REPLAY_LEGACY_RECORD_BYTES, 0, KS_REPLAY_RECORD_BYTES - KS_REPLAY_LEGACY_RECORD_BYTES);
      }
    }
  }
  *out = image;
  return 1;
}

// Fills all 24 bytes, at the offsets the parser reads. The caller supplies the room and matching
// lengths; nothing is checked here.
void KsReplayImage_WriteHeader(uint8_t* out, uint32_t kind, KsEditionId edition, uint32_t state_length,
                               uint32_t record_count, uint16_t random_seed, uint16_t flags) {
  std::memcpy(out, kMagic, 4);
  PutU16(out + 4, KS_REPLAY_VERSION);
  out[6] = (uint8_t)kind;
  out[7] = (uint8_t)(KsGameVersion_Year(edition) - 1900);
  PutU32(out + 8, state_length);
  PutU32(out + 12, record_count);
  PutU16(out + 16, random_seed);
  PutU16(out + 18, kind == KS_REPLAY_KIND_FILM ? (uint16_t)KS_REPLAY_RECORD_BYTES : 0);
  PutU16(out + 20, flags);
  PutU16(out + 22, KS_REPLAY_HEADER_BYTES);
}
