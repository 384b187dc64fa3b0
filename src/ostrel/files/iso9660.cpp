/*
 * Mounts an ISO9660 disc image and serves its files as SDL streams. Opening finds the image file,
 * directly or through a small text descriptor, settles the sector layout, then reads the whole
 * directory tree into one flat array of full paths. That array is sorted ignoring case, which the
 * binary search behind stat, glob and file opening depends on. Offsets are logical, 2,048 data
 * bytes per block, until the read helpers map them to the image's real sectors. An opened file has
 * its own handle and a copy of the geometry, so it does not refer back to the mounted image.
 */
#include "ostrel/files/iso9660.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>


// Limits what a damaged image can make a single directory allocate: 32 MiB.
static const uint32_t kMaxDirectoryLength = 33554432;
// The root is depth 0, so directories may nest 32 levels below it; anything deeper fails the
// mount.
static const uint32_t kMaxDepth = 32;
static const uint64_t kMaxDescriptorSize = 65536;

// Returns 0 so that callers can set the SDL error and fail in one statement.
static int Fail(const char* message) {
  SDL_SetError("%s", message);
  return 0;
}

// ---------------------------------------------------------------------------
// Descriptors (".cue" / ".ins")

static int HasDescriptorExtension(const char* path) {
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  // The dot must belong to the last path component: "set.cue/disc" has no extension.
  if (!dot || (slash && slash > dot) || (backslash && backslash > dot)) return 0;
  return SDL_strcasecmp(dot, ".cue") == 0 || SDL_strcasecmp(dot, ".ins") == 0;
}

static int IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The keyword must be followed by white space; returns what comes after it.
static const char* Keyword(const char* line, const char* keyword) {
  size_t length = std::strlen(keyword);
  // The blank after the keyword keeps a longer word such as FILENAME from passing as FILE. Case is
  // ignored.
  if (SDL_strncasecmp(line, keyword, length) != 0 || !IsBlank(line[length])) return nullptr;
  const char* rest = line + length;
  while (IsBlank(*rest)) ++rest;
  return rest;
}

// Fills in the image path, sector size, data offset and start offset; the image size stays unset
// until the caller opens the image. Only one FILE with one TRACK and an INDEX 01 is accepted.
static int ParseDescriptor(const char* path, OstrelIso9660Geometry* geometry) {
  SDL_IOStream* io = SDL_IOFromFile(path, "rb");
  if (!io) return 0;
  int64_t size = SDL_GetIOSize(io);
  // SDL reports a failed size query as a negative number, so this check covers that too.
  if (size < 1 || (uint64_t)size > kMaxDescriptorSize) {
    SDL_CloseIO(io);
    return Fail("disc descriptor has an invalid size");
  }
  char* text = (char*)std::malloc((size_t)size + 1);
  if (!text) {
    SDL_CloseIO(io);
    return SDL_OutOfMemory();
  }
  size_t got = SDL_ReadIO(io, text, (size_t)size);
  SDL_CloseIO(io);
  if (got != (size_t)size) {
    std::free(text);
    return Fail("disc descriptor has an invalid size");
  }
  text[size] = '\0';

  char name[1024] = "";
  char mode[32] = "";
  int files = 0, tracks = 0, index_one = 0, have_index = 0;
  unsigned minutes = 0, seconds = 0, frames = 0;
  int result = 1;
  char* cursor = text;
  while (result && *cursor) {
    // Lines are cut in place. A whole run of CR and LF is overwritten with NULs at once, so CRLF
    // endings and blank lines need no handling of their own.
    char* line = cursor;
    while (*cursor && *cursor != '\r' && *cursor != '\n') ++cursor;
    char* end = cursor;
    while (*cursor == '\r' || *cursor == '\n') *cursor++ = '\0';
    *end = '\0';
    while (IsBlank(*line)) ++line;
    size_t length = std::strlen(line);
    while (length > 0 && IsBlank(line[length - 1])) line[--length] = '\0';
    // The shortest keyword has four letters and needs a blank and a value after it, so a line this
    // short cannot be a statement.
    if (length <= 4) continue;

    const char* rest;
    if ((rest = Keyword(line, "FILE"))) {
      ++files;
      const char* open = std::strchr(line, '"');
      const char* close = open ? std::strchr(open + 1, '"') : nullptr;
      // The name must stand between two quotes and leave room for the NUL, so at most 1,023 bytes
      // fit.
      if (!close || (size_t)(close - open - 1) > sizeof name - 1) {
        result = Fail("disc descriptor has an invalid FILE statement");
        break;
      }
      std::snprintf(name, sizeof name, "%.*s", (int)(close - open - 1), open + 1);
    } else if ((rest = Keyword(line, "TRACK"))) {
      ++tracks;
      unsigned number = 0;
      char track_mode[32];
      // The width 31 matches the buffer of 32 with its NUL. "01 MODE1/2352" gives number 1 and
      // that mode.
      if (std::sscanf(rest, "%u %31s", &number, track_mode) != 2 || number == 0) {
        result = Fail("disc descriptor has an invalid TRACK statement");
        break;
      }
      SDL_strlcpy(mode, track_mode, sizeof mode);
    } else if ((rest = Keyword(line, "INDEX"))) {
      unsigned index = 0, m = 0, s = 0, f = 0;
      // An INDEX line that does not parse is passed over; if no valid INDEX 01 remains, the check
      // after the loop refuses the descriptor.
      if (std::sscanf(rest, "%u %u:%u:%u", &index, &m, &s, &f) != 4) continue;
      have_index = 1;
      minutes = m;
      seconds = s;
      frames = f;
      if (index == 1) index_one = 1;
    }
  }
  std::free(text);
  if (!result) return 0;
  if (files != 1 || tracks != 1 || !index_one || !have_index)
    return Fail("only single-track MODE1 disc descriptors are supported");
  // A time is minutes, seconds and frames with 75 frames to the second, so frames run from 0 to
  // 74.
  if (seconds >= 60 || frames > 74) return Fail("disc descriptor has an invalid TRACK statement");
  if (SDL_strcasecmp(mode, "MODE1/2048") == 0) {
    geometry->sector_size = OSTREL_ISO_BLOCK_SIZE;
    geometry->data_offset = 0;
  } else if (SDL_strcasecmp(mode, "MODE1/2352") == 0) {
    geometry->sector_size = OSTREL_ISO_RAW_SECTOR_SIZE;
    geometry->data_offset = OSTREL_ISO_RAW_DATA_OFFSET;
  } else {
    return Fail("disc descriptor track is not MODE1/2048 or MODE1/2352");
  }
  // The image must be a plain file name next to the descriptor; a name with a separator, "." or
  // ".." is refused.
  if (!name[0] || std::strchr(name, '/') || std::strchr(name, '\\') || std::strcmp(name, ".") == 0 ||
      std::strcmp(name, "..") == 0)
    return Fail("disc descriptor references an unsupported image path");
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  if (backslash && (!slash || backslash > slash)) slash = backslash;
  // The folder part keeps its separator: "discs/game.cue" with the name "game.bin" gives
  // "discs/game.bin". Without a separator the length is 0 and the name stands alone.
  int folder_length = slash ? (int)(slash - path + 1) : 0;
  int written = std::snprintf(geometry->image_path, sizeof geometry->image_path, "%.*s%s", folder_length, path, name);
  if (written < 0 || (size_t)written >= sizeof geometry->image_path)
    return Fail("disc descriptor references an unsupported image path");
  // One frame is one sector. 00:02:00 is 150 sectors, which at 2,352 bytes each starts the track
  // at byte 352,800.
  geometry->start_offset = ((uint64_t)(minutes * 60 + seconds) * 75 + frames) * geometry->sector_size;
  return 1;
}

// ---------------------------------------------------------------------------
// Reading

// Reads exactly `length` bytes at a byte offset of the image file.
static int ReadPhysical(SDL_IOStream* io, const OstrelIso9660Geometry* geometry, uint64_t offset, void* out,
                        size_t length) {
  // Comparing the length with what remains, instead of adding it to the offset, avoids a wrapped
  // sum.
  if (offset > geometry->image_size || length > geometry->image_size - offset) return 0;
  if (SDL_SeekIO(io, (int64_t)offset, SDL_IO_SEEK_SET) < 0) return 0;
  size_t done = 0;
  // A stream may return fewer bytes than asked for, so reading goes on until all have arrived; a
  // read of 0 bytes, at the end or on an error, fails the whole call.
  while (done < length) {
    size_t got = SDL_ReadIO(io, (char*)out + done, length - done);
    if (got == 0) return 0;
    done += got;
  }
  return 1;
}

// Needs `start_offset` to be no larger than `image_size`, or the unsigned subtraction wraps;
// opening checks this before any use. A partial sector at the end is not counted.
static uint64_t RawSectorCount(const OstrelIso9660Geometry* geometry) {
  return (geometry->image_size - geometry->start_offset) / geometry->sector_size;
}

// Reads logical bytes (2,048 data bytes per block) starting at a logical byte
// offset. The scratch, when given, holds 16 raw sectors.
static int ReadLogical(SDL_IOStream* io, const OstrelIso9660Geometry* geometry, uint64_t offset, void* out,
                       size_t length, unsigned char* scratch) {
  // With 2,048-byte sectors the logical bytes lie in one piece, so a single read does.
  if (geometry->sector_size == OSTREL_ISO_BLOCK_SIZE)
    return ReadPhysical(io, geometry, geometry->start_offset + offset, out, length);
  char* target = (char*)out;
  while (length > 0) {
    // In a raw image each block sits inside a 2,352-byte sector. Logical offset 5000 is byte 904
    // of block 2, whose sector begins 4,704 bytes after the track start.
    uint64_t block = offset / OSTREL_ISO_BLOCK_SIZE;
    uint32_t within = (uint32_t)(offset % OSTREL_ISO_BLOCK_SIZE);
    uint64_t physical = geometry->start_offset + block * OSTREL_ISO_RAW_SECTOR_SIZE;
    // Whole blocks are read up to 16 sectors at a time into the scratch, then their data parts are
    // packed together in the target. Without a scratch, blocks are read one at a time by the code
    // below.
    if (within == 0 && length >= OSTREL_ISO_BLOCK_SIZE && scratch) {
      size_t blocks = length / OSTREL_ISO_BLOCK_SIZE;
      if (blocks > OSTREL_ISO_CACHE_SECTORS) blocks = OSTREL_ISO_CACHE_SECTORS;
      if (!ReadPhysical(io, geometry, physical, scratch, blocks * OSTREL_ISO_RAW_SECTOR_SIZE)) return 0;
      for (size_t i = 0; i < blocks; ++i)
        std::memcpy(target + i * OSTREL_ISO_BLOCK_SIZE,
                    scratch + i * OSTREL_ISO_RAW_SECTOR_SIZE + OSTREL_ISO_RAW_DATA_OFFSET, OSTREL_ISO_BLOCK_SIZE);
      size_t bytes = blocks * OSTREL_ISO_BLOCK_SIZE;
      target += bytes;
      offset += bytes;
      length -= bytes;
      continue;
    }
    // Handles a partial block at either end, reading just the wanted data bytes and stopping at
    // the block's edge.
    size_t chunk = OSTREL_ISO_BLOCK_SIZE - within;
    if (chunk > length) chunk = length;
    if (!ReadPhysical(io, geometry, physical + OSTREL_ISO_RAW_DATA_OFFSET + within, target, chunk)) return 0;
    target += chunk;
    offset += chunk;
    length -= chunk;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Mounting

struct MountContext {
  SDL_IOStream* io;
  OstrelIso9660* image;
  unsigned char* scratch;
};

static uint32_t Le32(const unsigned char* p) {
  // Each byte is widened to unsigned first; otherwise shifting a high byte by 24 would run into
  // the sign bit of an int.
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static uint32_t Be32(const unsigned char* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}
static uint16_t Le16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static uint16_t Be16(const unsigned char* p) { return (uint16_t)((p[0] << 8) | p[1]); }

// Needs seven readable bytes: descriptor type 1, the standard identifier and version 1.
static int IsPrimaryHeader(const unsigned char* bytes) {
  return bytes[0] == 1 && std::memcmp(bytes + 1, "CD001", 5) == 0 && bytes[6] == 1;
}

static uint32_t BlocksFor(uint32_t length) {
  // Rounds up, with the sum in 64 bits so that lengths near the 32-bit limit do not wrap. 2,049
  // bytes take 2 blocks and 0 bytes take none.
  return (uint32_t)(((uint64_t)length + OSTREL_ISO_BLOCK_SIZE - 1) / OSTREL_ISO_BLOCK_SIZE);
}

static int InsideVolume(const OstrelIso9660* image, uint32_t extent, uint32_t length) {
  // The sum is done in 64 bits because an extent near the 32-bit limit would otherwise wrap and
  // pass.
  return (uint64_t)extent + BlocksFor(length) <= image->volume_blocks;
}

// Extent and length of a directory record; 0 when the both-endian halves disagree.
static int RecordValues(const unsigned char* record, uint32_t* extent, uint32_t* length) {
  // ISO9660 stores these numbers twice, little-endian and then big-endian, so a mismatch shows a
  // damaged record.
  if (Le32(record + 2) != Be32(record + 6) || Le32(record + 10) != Be32(record + 14)) return 0;
  *extent = Le32(record + 2);
  *length = Le32(record + 10);
  return 1;
}

// Copies the path, so callers may pass a local buffer. Growing may move the array, so pointers to
// entries do not hold across calls. The new entries are unsorted until opening has finished
// parsing.
static int AddEntry(OstrelIso9660* image, const char* path, uint32_t extent, uint32_t length, int is_directory) {
  if (image->count >= OSTREL_ISO_MAX_ENTRIES) return Fail("ISO9660 image contains too many entries");
  if (image->count == image->capacity) {
    uint32_t capacity = image->capacity ? image->capacity * 2 : 256;
    // The result goes into a separate variable because a failed realloc leaves the old array
    // allocated, and destroying the image still has to free it.
    void* grown = std::realloc(image->entries, capacity * sizeof(OstrelIso9660Entry));
    if (!grown) return SDL_OutOfMemory();
    image->entries = (OstrelIso9660Entry*)grown;
    image->capacity = capacity;
  }
  char* copy = (char*)std::malloc(std::strlen(path) + 1);
  if (!copy) return SDL_OutOfMemory();
  std::strcpy(copy, path);
  // The count rises only once the path copy exists, so destroying a half-built image frees just
  // what was allocated.
  OstrelIso9660Entry* entry = &image->entries[image->count++];
  entry->path = copy;
  entry->extent = extent;
  entry->length = length;
  entry->is_directory = is_directory;
  return 1;
}

// Each directory extent may be entered once per mount. A directory that points back to an ancestor
// would otherwise be walked again and again until the depth limit; two directories sharing one
// extent are refused as well.
static int MarkVisited(OstrelIso9660* image, uint32_t extent) {
  for (uint32_t i = 0; i < image->visited_count; ++i)
    if (image->visited[i] == extent) return Fail("ISO9660 directory cycle or alias detected");
  if (image->visited_count == image->visited_capacity) {
    uint32_t capacity = image->visited_capacity ? image->visited_capacity * 2 : 64;
    void* grown = std::realloc(image->visited, capacity * sizeof(uint32_t));
    if (!grown) return SDL_OutOfMemory();
    image->visited = (uint32_t*)grown;
    image->visited_capacity = capacity;
  }
  image->visited[image->visited_count++] = extent;
  return 1;
}

// Reads one directory whole, adds its records as entries and recurses into subdirectories at once.
// Its buffer stays allocated during the recursion. One bad record anywhere fails the whole mount.
static int ParseDirectory(MountContext* context, const char* prefix, uint32_t extent, uint32_t length,
                          uint32_t depth) {
  OstrelIso9660* image = context->image;
  if (length == 0 || length > kMaxDirectoryLength || depth > kMaxDepth || !InsideVolume(image, extent, length))
    return Fail("ISO9660 directory lies outside the volume or is nested too deeply");
  // Marked before the records are read, so that a child pointing back here is caught.
  if (!MarkVisited(image, extent)) return 0;
  unsigned char* data = (unsigned char*)std::malloc(length);
  if (!data) return SDL_OutOfMemory();
  if (!ReadLogical(context->io, &image->geometry, (uint64_t)extent * OSTREL_ISO_BLOCK_SIZE, data, length,
                   context->scratch)) {
    std::free(data);
    return Fail("disc image could not be read");
  }
  int result = 1;
  uint32_t position = 0;
  while (result && position < length) {
    uint32_t record_length = data[position];
    // A zero length means the rest of the block is padding, since records do not cross blocks.
    // From position 1900 the walk goes on at 2048.
    if (record_length == 0) {
      position = (position / OSTREL_ISO_BLOCK_SIZE + 1) * OSTREL_ISO_BLOCK_SIZE;
      continue;
    }
    // The record has to end inside both the directory and its block.
    if (record_length > length - position ||
        position % OSTREL_ISO_BLOCK_SIZE + record_length > OSTREL_ISO_BLOCK_SIZE) {
      result = Fail("ISO9660 directory contains an invalid record");
      break;
    }
    const unsigned char* record = data + position;
    uint32_t name_length = record[32];
    if (record_length < 34 || 33 + name_length > record_length) {
      result = Fail("ISO9660 directory contains a truncated record");
      break;
    }
    // Moves on before the checks below, because the `continue` for the special names would
    // otherwise meet the same record forever.
    position += record_length;
    // The one-byte names 0 and 1 stand for the directory itself and its parent. Following them
    // would be reported as a cycle.
    if (name_length == 1 && (record[33] == 0 || record[33] == 1)) continue;
    // An entry holds one extent and one length, so a file split over several extents or
    // interleaved with gaps cannot be described.
    if ((record[25] & 0x80) || record[26] != 0 || record[27] != 0) {
      result = Fail("ISO9660 image uses unsupported multi-extent or interleaved files");
      break;
    }
    uint32_t child_extent = 0, child_length = 0;
    char name[256];
    // The length comes from a single byte, so at most 255 characters and the NUL fit the buffer.
    std::memcpy(name, record + 33, name_length);
    name[name_length] = '\0';
    // Drops the version suffix, then a dot left at the end: "README.TXT;1" becomes "README.TXT"
    // and "MAKEFILE.;1" becomes "MAKEFILE".
    char* version = std::strchr(name, ';');
    if (version) *version = '\0';
    size_t clean_length = std::strlen(name);
    if (clean_length > 0 && name[clean_length - 1] == '.') name[--clean_length] = '\0';
    // A NUL inside the stored name would cut it short.
    int bad_name = clean_length == 0 || std::memchr(record + 33, 0, name_length) != nullptr;
    // A separator inside a name would break the paths, which lookups and globbing split at
    // slashes. Control characters are refused too, while bytes from 128 up pass.
    for (size_t i = 0; i < clean_length && !bad_name; ++i) {
      unsigned char c = (unsigned char)name[i];
      if (c == '/' || c == '\\' || c < 32 || c == 127) bad_name = 1;
    }
    // Byte 1 is the length of an extended attribute record, which would come before the data; just
    // records without one are accepted.
    if (!RecordValues(record, &child_extent, &child_length) || record[1] != 0 || bad_name ||
        !InsideVolume(image, child_extent, child_length)) {
      result = Fail("ISO9660 image contains invalid entry metadata");
      break;
    }
    char path[1024];
    int written = prefix[0] ? std::snprintf(path, sizeof path, "%s/%s", prefix, name)
                            : std::snprintf(path, sizeof path, "%s", name);
    if (written < 0 || (size_t)written >= sizeof path) {
      result = Fail("ISO9660 entry path is too long");
      break;
    }
    int is_directory = (record[25] & 0x02) != 0;
    if (!AddEntry(image, path, child_extent, child_length, is_directory)) {
      result = 0;
      break;
    }
    // The subdirectory's result becomes this loop's result, so a failure deep in the tree ends
    // every level above it.
    if (is_directory) result = ParseDirectory(context, path, child_extent, child_length, depth + 1);
  }
  std::free(data);
  return result;
}

// Finds the primary volume descriptor, checks it against the image, then parses the tree from its
// root record. The first primary descriptor decides.
static int ParseVolume(MountContext* context) {
  OstrelIso9660* image = context->image;
  unsigned char block[OSTREL_ISO_BLOCK_SIZE];
  // Descriptors start at block 16, one per block. Type 255 ends the set, and types other than 1
  // are skipped, so names from supplementary descriptors are not used.
  for (uint32_t number = 16; number < 80; ++number) {
    if (!ReadLogical(context->io, &image->geometry, (uint64_t)number * OSTREL_ISO_BLOCK_SIZE, block, sizeof block,
                     nullptr) ||
        std::memcmp(block + 1, "CD001", 5) != 0 || block[6] != 1)
      return Fail("disc image has an invalid ISO9660 volume descriptor");
    if (block[0] == 255) return Fail("disc image has an unsupported ISO9660 primary volume descriptor");
    if (block[0] != 1) continue;
    // Both-endian pairs must agree, and the block size must be 2,048 because all the offset
    // arithmetic assumes it.
    if (Le32(block + 80) != Be32(block + 84) || Le16(block + 128) != Be16(block + 130) ||
        Le16(block + 128) != OSTREL_ISO_BLOCK_SIZE)
      return Fail("disc image has an unsupported ISO9660 primary volume descriptor");
    image->volume_blocks = Le32(block + 80);
    uint64_t available = RawSectorCount(&image->geometry);
    // Holding the volume to the sectors really present lets the later extent checks compare with
    // `volume_blocks` alone.
    if (image->volume_blocks == 0 || image->volume_blocks > available)
      return Fail("ISO9660 volume extends beyond the disc image");
    const unsigned char* root = block + 156;
    uint32_t extent = 0, length = 0;
    if (root[0] < 34 || !RecordValues(root, &extent, &length) || root[1] != 0 || !(root[25] & 0x02) ||
        !InsideVolume(image, extent, length))
      return Fail("ISO9660 root directory record is invalid");
    // The root is stored under the empty path, which is what "", "/" and "." reduce to in a
    // lookup.
    if (!AddEntry(image, "", extent, length, 1)) return 0;
    return ParseDirectory(context, "", extent, length, 0);
  }
  return Fail("disc image has an unsupported ISO9660 primary volume descriptor");
}

// Orders by the case-folded path first and uses the exact bytes only to break ties, so paths that
// differ just in case end up next to each other.
static int CompareCasePaths(const char* a, const char* b) {
  int folded = SDL_strcasecmp(a, b);
  return folded != 0 ? folded : std::strcmp(a, b);
}

static int CompareEntries(const void* a, const void* b) {
  return CompareCasePaths(((const OstrelIso9660Entry*)a)->path, ((const OstrelIso9660Entry*)b)->path);
}

// Accepts null and partly built images: the structure starts zeroed and the counts cover only
// finished entries.
void OstrelIso9660_Destroy(OstrelIso9660* image) {
  if (!image) return;
  for (uint32_t i = 0; i < image->count; ++i) std::free(image->entries[i].path);
  std::free(image->entries);
  std::free(image->visited);
  std::free(image);
}

static int DetectFormat(SDL_IOStream* io, OstrelIso9660Geometry* geometry, int from_descriptor) {
  unsigned char header[7];
  if (from_descriptor) {
    // With a descriptor the layout is already known, so block 16 is only checked for a primary
    // header.
    uint64_t at = geometry->start_offset + geometry->data_offset + 16ull * geometry->sector_size;
    if (!ReadPhysical(io, geometry, at, header, sizeof header) || !IsPrimaryHeader(header))
      return Fail("disc data track does not contain an ISO9660 primary volume descriptor");
    return 1;
  }
  geometry->start_offset = 0;
  // Without a descriptor the header is tried where each layout would put it. 32768 is 16 sectors
  // of 2,048 bytes, and the seven header bytes end at 32775, hence the size limit.
  if (geometry->image_size > 32774 && ReadPhysical(io, geometry, 32768, header, sizeof header) &&
      IsPrimaryHeader(header)) {
    geometry->sector_size = OSTREL_ISO_BLOCK_SIZE;
    geometry->data_offset = 0;
    return 1;
  }
  // The raw layout: 16 sectors of 2,352 bytes are 37632, and the data begins 16 bytes into the
  // sector, at 37648.
  if (geometry->image_size > 37654 && ReadPhysical(io, geometry, 37648, header, sizeof header) &&
      IsPrimaryHeader(header)) {
    geometry->sector_size = OSTREL_ISO_RAW_SECTOR_SIZE;
    geometry->data_offset = OSTREL_ISO_RAW_DATA_OFFSET;
    return 1;
  }
  return Fail("disc image is not a supported ISO9660 MODE1 image");
}

// Returns an image the caller must destroy, or null with the SDL error set. The steps build on
// each other: image path, size, sector layout, scratch, directory tree, sorting.
OstrelIso9660* OstrelIso9660_Open(const char* path) {
  if (!path || !path[0]) {
    Fail("disc image path is empty");
    return nullptr;
  }
  // Zeroed memory lets every failure below go through the same destroy function.
  OstrelIso9660* image = (OstrelIso9660*)std::calloc(1, sizeof(OstrelIso9660));
  if (!image) {
    SDL_OutOfMemory();
    return nullptr;
  }
  OstrelIso9660Geometry* geometry = &image->geometry;
  int from_descriptor = HasDescriptorExtension(path);
  if (from_descriptor) {
    if (!ParseDescriptor(path, geometry)) {
      OstrelIso9660_Destroy(image);
      return nullptr;
    }
  } else {
    // Checked first because the copy below would cut a longer path short and could then name
    // another file.
    if (std::strlen(path) > sizeof geometry->image_path - 1) {
      Fail("disc image path is too long");
      OstrelIso9660_Destroy(image);
      return nullptr;
    }
    SDL_strlcpy(geometry->image_path, path, sizeof geometry->image_path);
  }

  MountContext context = {nullptr, image, nullptr};
  // Each step runs only while `ok` holds, so success and failure share the cleanup at the end.
  int ok = 1;
  context.io = SDL_IOFromFile(geometry->image_path, "rb");
  if (!context.io) ok = 0;
  if (ok) {
    int64_t size = SDL_GetIOSize(context.io);
    if (size < 1) ok = Fail("disc image has an invalid size");
    else geometry->image_size = (uint64_t)size;
  }
  // Has to come before anything subtracts the start offset from the image size.
  if (ok && geometry->start_offset >= geometry->image_size) ok = Fail("disc data track begins beyond the image");
  if (ok) ok = DetectFormat(context.io, geometry, from_descriptor);
  if (ok && geometry->sector_size == OSTREL_ISO_RAW_SECTOR_SIZE) {
    context.scratch = (unsigned char*)std::malloc(OSTREL_ISO_CACHE_SECTORS * OSTREL_ISO_RAW_SECTOR_SIZE);
    if (!context.scratch) ok = SDL_OutOfMemory();
  }
  if (ok) ok = ParseVolume(&context);
  if (ok && image->count > 1) {
    // Parsing adds entries in directory order; the lookups need them sorted.
    std::qsort(image->entries, image->count, sizeof(OstrelIso9660Entry), CompareEntries);
    // Comparing neighbours is enough, because equal folded paths are adjacent after the sort. Such
    // a pair is refused since a lookup ignoring case could not tell the two apart.
    for (uint32_t i = 1; i < image->count && ok; ++i)
      if (SDL_strcasecmp(image->entries[i - 1].path, image->entries[i].path) == 0)
        ok = Fail("ISO9660 image contains ambiguous case-insensitive paths");
  }
  if (context.io) SDL_CloseIO(context.io);
  std::free(context.scratch);
  std::free(image->visited);
  // Only parsing needs the visited list. Clearing the pointer keeps the destroy function from
  // freeing it a second time.
  image->visited = nullptr;
  image->visited_count = image->visited_capacity = 0;
  if (!ok) {
    OstrelIso9660_Destroy(image);
    return nullptr;
  }
  return image;
}

// ---------------------------------------------------------------------------
// Lookups

// Joins the path's components with "/", dropping "." and refusing "..".
static int CanonicalPath(const char* path, char* out, size_t capacity) {
  if (!path) path = "";
  size_t length = 0;
  out[0] = '\0';
  // Both kinds of slash separate, and empty components vanish: "\DATA//./FILE" becomes
  // "DATA/FILE". Letter case is kept.
  const char* p = path;
  while (*p) {
    while (*p == '/' || *p == '\\') ++p;
    const char* start = p;
    while (*p && *p != '/' && *p != '\\') ++p;
    size_t component = (size_t)(p - start);
    if (component == 0 || (component == 1 && start[0] == '.')) continue;
    if (component == 2 && start[0] == '.' && start[1] == '.') return 0;
    size_t needed = length + (length ? 1 : 0) + component;
    // Equality is refused too, because the NUL needs the last byte.
    if (needed >= capacity) return 0;
    if (length) out[length++] = '/';
    std::memcpy(out + length, start, component);
    length += component;
    out[length] = '\0';
  }
  return 1;
}

// The binary search finds the first entry not below the wanted path when case is ignored, matching
// the primary sort order. An exact lookup then also requires the same bytes. Null comes back for a
// missing image, a path with ".." or one that is too long.
static const OstrelIso9660Entry* FindEntry(const OstrelIso9660* image, const char* path, int case_insensitive) {
  if (!image) return nullptr;
  char wanted[1024];
  if (!CanonicalPath(path, wanted, sizeof wanted)) return nullptr;
  uint32_t low = 0, high = image->count;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    if (SDL_strcasecmp(image->entries[middle].path, wanted) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  for (uint32_t i = low; i < image->count && SDL_strcasecmp(image->entries[i].path, wanted) == 0; ++i)
    if (case_insensitive || std::strcmp(image->entries[i].path, wanted) == 0) return &image->entries[i];
  return nullptr;
}

int OstrelIso9660_Stat(const OstrelIso9660* image, const char* path, int case_insensitive, OstrelVfsStat* out) {
  if (!out) return 0;
  // Cleared before the lookup, so a missing path leaves a zeroed result, not old values.
  std::memset(out, 0, sizeof *out);
  const OstrelIso9660Entry* entry = FindEntry(image, path, case_insensitive);
  if (!entry) return 0;
  out->exists = 1;
  out->size = entry->length;
  out->is_directory = entry->is_directory;
  return 1;
}

// Matches without recursion: a mismatch goes back to the last star and lets it take one more byte.
// For "*.BIN" and "A.B.BIN" the star first stops at "A", fails at the second dot, and finally
// covers "A.B". A '?' takes one byte, not one UTF-8 character.
int OstrelIso9660_WildcardMatch(const char* pattern, const char* name, int case_insensitive) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    char p = *pattern, n = *name;
    if (case_insensitive) {
      p = (char)SDL_tolower((unsigned char)p);
      n = (char)SDL_tolower((unsigned char)n);
    }
    // The star is tried before a literal match and at first takes nothing; `resume` remembers
    // where its text would grow from.
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern && (*pattern == '?' || p == n)) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return 0;
    }
  }
  while (*pattern == '*') ++pattern;
  // Stars left over match nothing, so the name matches when the pattern is used up.
  return *pattern == '\0';
}

// Reports the direct children of a directory in sorted order. `case_insensitive` applies to
// finding the directory, while the flag in `flags` applies to the pattern. Finding no match still
// returns 1; 0 means bad arguments, no such directory or a callback that stopped the walk.
int OstrelIso9660_Glob(const OstrelIso9660* image, const char* directory, const char* pattern, uint32_t flags,
                       int case_insensitive, OstrelVfsGlobCallback callback, void* user) {
  if (!image || !callback) return 0;
  const OstrelIso9660Entry* parent = FindEntry(image, directory ? directory : "", case_insensitive);
  if (!parent || !parent->is_directory) return 0;
  if (!pattern || !pattern[0]) pattern = "*";
  uint32_t kinds = flags & (OSTREL_VFS_GLOB_FILES | OSTREL_VFS_GLOB_DIRECTORIES);
  // Asking for neither files nor directories means both.
  if (!kinds) kinds = OSTREL_VFS_GLOB_FILES | OSTREL_VFS_GLOB_DIRECTORIES;
  int pattern_insensitive = (flags & OSTREL_VFS_GLOB_CASE_INSENSITIVE) != 0;
  size_t prefix_length = std::strlen(parent->path);
  for (uint32_t i = 0; i < image->count; ++i) {
    const OstrelIso9660Entry* entry = &image->entries[i];
    if (entry == parent) continue;
    const char* name = entry->path;
    if (prefix_length) {
      // The comparison uses the directory's stored spelling, which its children share, so it may
      // be exact even when the caller wrote another case. The slash test keeps "DATA2/X" out of
      // "DATA".
      if (std::strncmp(entry->path, parent->path, prefix_length) != 0 || entry->path[prefix_length] != '/') continue;
      name = entry->path + prefix_length + 1;
    }
    // A slash left in the name means a deeper descendant.
    if (!name[0] || std::strchr(name, '/')) continue;
    if (!(kinds & (entry->is_directory ? OSTREL_VFS_GLOB_DIRECTORIES : OSTREL_VFS_GLOB_FILES))) continue;
    if (!OstrelIso9660_WildcardMatch(pattern, name, pattern_insensitive)) continue;
    // The name points into the image's own path, so it lasts only as long as the image does.
    OstrelVfsGlobEntry found = {name, entry->length, entry->is_directory};
    if (!callback(user, &found)) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Open files

struct IsoFile {
  OstrelIso9660Geometry geometry;
  // A handle of its own, so several open files do not disturb each other's position.
  SDL_IOStream* io;
  uint64_t start;  // logical byte offset of the file's first byte
  uint64_t size;
  uint64_t position;
  unsigned char* cache;  // 16 raw sectors of a 2352 image
  // First logical block in the cache; the cached range is valid only while `cache_count` is above
  // 0.
  uint64_t cache_first;
  uint32_t cache_count;
};

static Sint64 SDLCALL iso_file_size(void* user) { return (Sint64)((IsoFile*)user)->size; }

// Only moves the logical position, since each read seeks the image itself. The end of the file is
// a valid target; anything beyond it is refused and leaves the position alone.
static Sint64 SDLCALL iso_file_seek(void* user, Sint64 offset, SDL_IOWhence whence) {
  IsoFile* file = (IsoFile*)user;
  int64_t base;
  switch (whence) {
    case SDL_IO_SEEK_SET: base = 0; break;
    case SDL_IO_SEEK_CUR: base = (int64_t)file->position; break;
    case SDL_IO_SEEK_END: base = (int64_t)file->size; break;
    default: return SDL_SetError("invalid seek origin"), -1;
  }
  // base lies within 0 .. size, so the sum overflows only for offsets near the limits.
  if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base < INT64_MIN - offset)) {
    SDL_SetError("seek outside the file");
    return -1;
  }
  int64_t target = base + offset;
  if (target < 0 || (uint64_t)target > file->size) {
    SDL_SetError("seek outside the file");
    return -1;
  }
  file->position = (uint64_t)target;
  return target;
}

// Copies logical bytes of a 2352 image through the 16-sector cache.
static int ReadCachedRaw(IsoFile* file, uint64_t offset, unsigned char* out, size_t length) {
  // Bounds the read-ahead, so that filling the cache near the end of the image asks only for
  // sectors that exist.
  uint64_t sectors = RawSectorCount(&file->geometry);
  while (length > 0) {
    uint64_t block = offset / OSTREL_ISO_BLOCK_SIZE;
    uint32_t within = (uint32_t)(offset % OSTREL_ISO_BLOCK_SIZE);
    if (!(file->cache_count && block >= file->cache_first && block < file->cache_first + file->cache_count)) {
      if (block >= sectors) return 0;
      uint64_t count = sectors - block;
      if (count > OSTREL_ISO_CACHE_SECTORS) count = OSTREL_ISO_CACHE_SECTORS;
      // Emptied before the read because a failed read may already have overwritten part of the
      // buffer.
      file->cache_count = 0;
      uint64_t physical = file->geometry.start_offset + block * OSTREL_ISO_RAW_SECTOR_SIZE;
      if (!ReadPhysical(file->io, &file->geometry, physical, file->cache, (size_t)count * OSTREL_ISO_RAW_SECTOR_SIZE))
        return 0;
      file->cache_first = block;
      file->cache_count = (uint32_t)count;
    }
    // Each pass copies from one block. 100 bytes from offset 2000 take 48 from block 0 and 52 from
    // block 1.
    size_t chunk = OSTREL_ISO_BLOCK_SIZE - within;
    if (chunk > length) chunk = length;
    std::memcpy(out, file->cache + (block - file->cache_first) * OSTREL_ISO_RAW_SECTOR_SIZE + OSTREL_ISO_RAW_DATA_OFFSET + within,
                chunk);
    out += chunk;
    offset += chunk;
    length -= chunk;
  }
  return 1;
}

static size_t SDLCALL iso_file_read(void* user, void* buffer, size_t size, SDL_IOStatus* status) {
  IsoFile* file = (IsoFile*)user;
  // Cannot wrap, because the position never exceeds the size.
  uint64_t left = file->size - file->position;
  size_t count = size < left ? size : (size_t)left;
  if (count > 0) {
    // A cache exists only for raw images. With 2,048-byte sectors the read goes straight into the
    // caller's buffer and needs no scratch.
    int ok = file->cache ? ReadCachedRaw(file, file->start + file->position, (unsigned char*)buffer, count)
                         : ReadLogical(file->io, &file->geometry, file->start + file->position, buffer, count, nullptr);
    if (!ok) {
      SDL_SetError("disc image read failed");
      *status = SDL_IO_STATUS_ERROR;
      return 0;
    }
    // Moves only after success, so a failed read can be tried again from the same place.
    file->position += count;
  }
  // End of file is reported when fewer bytes than asked for remain; a read that stops exactly at
  // the end does not report it, but the next one does.
  if (count < size) *status = SDL_IO_STATUS_EOF;
  return count;
}

static bool SDLCALL iso_file_close(void* user) {
  IsoFile* file = (IsoFile*)user;
  // The result is kept while the rest is freed, so nothing leaks when closing the image handle
  // fails.
  bool result = SDL_CloseIO(file->io);
  std::free(file->cache);
  std::free(file);
  return result;
}

// Returns a read-only stream the caller must close, or null with the SDL error set. Directories
// are refused like missing paths.
SDL_IOStream* OstrelIso9660_OpenFile(const OstrelIso9660* image, const char* path, int case_insensitive) {
  const OstrelIso9660Entry* entry = FindEntry(image, path, case_insensitive);
  if (!entry || entry->is_directory) {
    SDL_SetError("'%s' is not a file on the disc image", path ? path : "");
    return nullptr;
  }
  IsoFile* file = (IsoFile*)std::calloc(1, sizeof(IsoFile));
  if (!file) {
    SDL_OutOfMemory();
    return nullptr;
  }
  // Copied, image path included, so the stream keeps working after the image is destroyed.
  file->geometry = image->geometry;
  file->start = (uint64_t)entry->extent * OSTREL_ISO_BLOCK_SIZE;
  file->size = entry->length;
  if (file->geometry.sector_size == OSTREL_ISO_RAW_SECTOR_SIZE) {
    file->cache = (unsigned char*)std::malloc(OSTREL_ISO_CACHE_SECTORS * OSTREL_ISO_RAW_SECTOR_SIZE);
    if (!file->cache) {
      std::free(file);
      SDL_OutOfMemory();
      return nullptr;
    }
  }
  // Opens the image file again by path, so it must still be there after mounting.
  file->io = SDL_IOFromFile(file->geometry.image_path, "rb");
  if (!file->io) {
    std::free(file->cache);
    std::free(file);
    return nullptr;
  }
  SDL_IOStreamInterface iface;
  // Sets the interface version and clears the callbacks; the write callback stays null.
  SDL_INIT_INTERFACE(&iface);
  iface.size = iso_file_size;
  iface.seek = iso_file_seek;
  iface.read = iso_file_read;
  iface.close = iso_file_close;
  SDL_IOStream* stream = SDL_OpenIO(&iface, file);
  // Without a stream the close callback will not run, so everything is released here.
  if (!stream) {
    SDL_CloseIO(file->io);
    std::free(file->cache);
    std::free(file);
  }
  return stream;
}
