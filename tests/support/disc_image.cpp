/*
 * Builds disc images for tests in two ways, by running xorriso over a folder and by writing the
 * sectors directly, and reads directory records back out of an image's bytes. The direct writer
 * and the record search rely on the same layout: the primary descriptor in sector 16 with the
 * root's record at byte 156, extents in sectors of 2,048 bytes, and numbers stored little-endian
 * first and then big-endian. The raw copy and the cue sheet wrap a finished image, so the image
 * has to exist before it is converted.
 */
#include "support/disc_image.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/temp_dir.h"

namespace vantis_test {

// Makes one shell word of the text. A quote inside closes the word, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
static std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

bool BuildIsoImage(const std::string& folder, const std::string& image_path, bool keep_names) {
  size_t slash = image_path.rfind('/');
  // A path with no slash, or with its only slash in front, has no folder to make.
  if (slash != std::string::npos && slash > 0) MakeHostDirectory(image_path.substr(0, slash));
  // -D keeps deep directories where they are instead of relocating them.
  std::string command = "xorriso -abort_on FAILURE -as mkisofs -quiet -iso-level 3 -D ";
  if (keep_names) command += "-untranslated-filenames -untranslated_name_len 96 ";
  std::string log_path = image_path + ".log";
  command += "-V KESTRA -o " + Quote(image_path) + " " + Quote(folder) + " </dev/null >" + Quote(log_path) + " 2>&1";
  // Cleared so that an errno left by an earlier call is not reported, and saved below before the
  // log's reading and removal can change it.
  errno = 0;
  int status = std::system(command.c_str());
  int saved_errno = errno;
  std::string log;
  ReadHostFile(log_path, &log);
  std::remove(log_path.c_str());
  if (status == 0) return true;
  // The tool's own words go with the failure: without them a failing image is a guess.
  std::fprintf(stderr, "BuildIsoImage: xorriso for %s returned %d (errno %d: %s)\n%s\n", image_path.c_str(), status,
               saved_errno, std::strerror(saved_errno), log.c_str());
  return false;
}

bool WriteRawImage(const std::string& iso_path, const std::string& raw_path, uint32_t pregap_sectors) {
  std::string iso;
  // Only whole sectors can be converted; an empty image passes and gives just the pregap.
  if (!ReadHostFile(iso_path, &iso) || iso.size() % 2048 != 0) return false;
  std::string raw;
  raw.reserve((iso.size() / 2048 + pregap_sectors) * 2352);
  // Pregap sectors are zeros throughout, without sync or header.
  raw.append((size_t)pregap_sectors * 2352, '\0');
  static const unsigned char kSync[12] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
  for (size_t sector = 0; sector < iso.size() / 2048; ++sector) {
    std::string raw_sector(2352, '\0');
    std::memcpy(&raw_sector[0], kSync, sizeof kSync);
    // Header addresses start 150 sectors (two seconds of 75) into the disc: sector 0 without a
    // pregap is 00:02:00, and with a pregap of 150 it is 00:04:00.
    uint32_t lba = (uint32_t)sector + 150 + pregap_sectors;
    // One decimal digit to each half byte, for values below 100: 59 is stored as 0x59.
    auto bcd = [](uint32_t v) { return (char)(((v / 10) << 4) | (v % 10)); };
    raw_sector[12] = bcd(lba / 4500);
    raw_sector[13] = bcd(lba / 75 % 60);
    raw_sector[14] = bcd(lba % 75);
    raw_sector[15] = 1;  // mode 1
    // Bytes 2,064 to 2,351 keep the zeros the sector was made with.
    std::memcpy(&raw_sector[16], &iso[sector * 2048], 2048);
    raw += raw_sector;
  }
  return WriteHostFile(raw_path, raw);
}

bool WriteCueSheet(const std::string& path, const std::string& image_name, const std::string& track_mode,
                   const std::string& extra_lines) {
  // The indent stands before the first extra line only; further lines must bring their own line
  // ends and indents.
  std::string text = "FILE \"" + image_name + "\" BINARY\r\n  TRACK 01 " + track_mode + "\r\n    " + extra_lines + "\r\n";
  return WriteHostFile(path, text);
}

uint32_t GetLe32(const std::string& bytes, size_t offset) {
  // Unsigned bytes, so that one of 0x80 or more is not sign-extended into the higher ones. The
  // caller keeps offset + 4 within the string.
  const unsigned char* p = (const unsigned char*)bytes.data() + offset;
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// 0x12345678 is written as 78 56 34 12 12 34 56 78; the eight bytes must already exist.
void PutBothEndian32(std::string* bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    (*bytes)[offset + i] = (char)(value >> (8 * i));
    (*bytes)[offset + 4 + i] = (char)(value >> (8 * (3 - i)));
  }
}

static void PutBothEndian16(std::string* bytes, size_t offset, uint16_t value) {
  (*bytes)[offset] = (char)value;
  (*bytes)[offset + 1] = (char)(value >> 8);
  (*bytes)[offset + 2] = (char)(value >> 8);
  (*bytes)[offset + 3] = (char)value;
}

// Writes one directory record at `offset`; returns its length.
static size_t PutRecord(std::string* bytes, size_t offset, uint32_t extent, uint32_t length, bool directory,
                        const std::string& name) {
  // Records have even lengths: a name of 1 gives 34, a name of 8 gives 42 with its padding byte.
  // The length is stored in one byte, which limits a name to 221 characters.
  size_t record_length = 33 + name.size() + (name.size() % 2 == 0 ? 1 : 0);
  (*bytes)[offset] = (char)record_length;
  PutBothEndian32(bytes, offset + 2, extent);
  PutBothEndian32(bytes, offset + 10, length);
  (*bytes)[offset + 25] = directory ? 2 : 0;
  PutBothEndian16(bytes, offset + 28, 1);
  (*bytes)[offset + 32] = (char)name.size();
  std::memcpy(&(*bytes)[offset + 33], name.data(), name.size());
  return record_length;
}

std::string BuildDeepIsoImage(int levels, size_t name_length) {
  const uint32_t first_directory = 18;
  // With two levels the directories take sectors 18 (the root) to 20, the file 21, and the image
  // has 22 sectors.
  uint32_t file_sector = first_directory + (uint32_t)levels + 1;
  uint32_t sectors = file_sector + 1;
  std::string image((size_t)sectors * 2048, '\0');
  size_t pvd = 16 * 2048;
  image[pvd] = 1;
  std::memcpy(&image[pvd + 1], "CD001", 5);
  image[pvd + 6] = 1;
  PutBothEndian32(&image, pvd + 80, sectors);
  PutBothEndian16(&image, pvd + 128, 2048);
  PutRecord(&image, pvd + 156, first_directory, 2048, true, std::string(1, '\0'));
  size_t terminator = 17 * 2048;
  image[terminator] = (char)255;
  std::memcpy(&image[terminator + 1], "CD001", 5);
  image[terminator + 6] = 1;
  for (int level = 0; level <= levels; ++level) {
    uint32_t sector = first_directory + (uint32_t)level;
    size_t at = (size_t)sector * 2048;
    at += PutRecord(&image, at, sector, 2048, true, std::string(1, '\0'));
    // The parent's record; the root is its own parent.
    at += PutRecord(&image, at, level ? sector - 1 : sector, 2048, true, std::string(1, '\1'));
    if (level < levels)
      PutRecord(&image, at, sector + 1, 2048, true, std::string(name_length, (char)('A' + level % 26)));
    else
      PutRecord(&image, at, file_sector, 1, false, "F;1");
  }
  image[(size_t)file_sector * 2048] = 'x';
  return image;
}

static std::string CleanName(const std::string& stored) {
  // Both "README.;1" and "README." come out as "README"; without a semicolon the whole name is
  // taken.
  std::string name = stored.substr(0, stored.find(';'));
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

static bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

// Walks from the root's record down, one path component at a time, scanning the directory that the
// current record points to.
int64_t FindIsoRecord(const std::string& image, const std::string& path) {
  const size_t kPrimary = 16 * 2048;
  if (image.size() < kPrimary + 2048) return -1;
  int64_t record = (int64_t)kPrimary + 156;
  std::stringstream components(path);
  std::string component;
  while (std::getline(components, component, '/')) {
    // Skipping empty components makes "/A//F" the same as "A/F" and leaves the root's record as
    // the answer for "".
    if (component.empty()) continue;
    uint32_t extent = GetLe32(image, (size_t)record + 2);
    uint32_t length = GetLe32(image, (size_t)record + 10);
    size_t start = (size_t)extent * 2048, position = 0;
    int64_t found = -1;
    while (position < length && start + position < image.size()) {
      unsigned char record_length = (unsigned char)image[start + position];
      if (record_length == 0) {
        // A record does not cross a sector's end, so a zero length means the rest of the sector is
        // unused: from position 1,990 the scan goes on at 2,048.
        position = (position / 2048 + 1) * 2048;
        continue;
      }
      unsigned char name_length = (unsigned char)image[start + position + 32];
      std::string name = image.substr(start + position + 33, name_length);
      if (SameName(CleanName(name), component)) {
        found = (int64_t)(start + position);
        break;
      }
      position += record_length;
    }
    if (found < 0) return -1;
    record = found;
  }
  return record;
}

}  // namespace vantis_test
