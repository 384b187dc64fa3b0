// Disc images for tests: ISO 9660 images made by xorriso from a folder,
// raw 2,352-byte sector copies, cue-sheet descriptors, and byte patches of
// directory records to build damaged images.
#pragma once
#include <cstdint>
#include <string>

namespace vantis_test {

// Builds a 2,048-byte-sector ISO 9660 image of a folder with xorriso.
// keep_names: names stay as written (mixed case, spaces, no version suffix);
// otherwise they are stored the classic way (upper case with ";1").
bool BuildIsoImage(const std::string& folder, const std::string& image_path, bool keep_names = true);

// Rewrites a 2,048-byte-sector image as raw MODE1 sectors of 2,352 bytes
// (sync, header, data, zeroed error codes), after `pregap_sectors` empty sectors.
bool WriteRawImage(const std::string& iso_path, const std::string& raw_path, uint32_t pregap_sectors = 0);

// A cue sheet naming one image file with one track.
bool WriteCueSheet(const std::string& path, const std::string& image_name, const std::string& track_mode,
                   const std::string& extra_lines = "INDEX 01 00:00:00");

// Byte offset, inside a 2,048-byte-sector image, of the directory record of
// a path ("" is the root's record in the primary descriptor); -1 when absent.
// Names compare without case and without the ";1" suffix.
int64_t FindIsoRecord(const std::string& image_bytes, const std::string& path);

// A small ISO 9660 image written byte by byte (for shapes xorriso will not
// make): a chain of `levels` nested directories, each named by `name_length`
// copies of a letter, holding one file "F" with the text "x" at the bottom.
std::string BuildDeepIsoImage(int levels, size_t name_length);

void PutBothEndian32(std::string* bytes, size_t offset, uint32_t value);
uint32_t GetLe32(const std::string& bytes, size_t offset);

}  // namespace vantis_test
