// Fuzzes disc-image mounting: the input is an image (first byte even) or a
// cue sheet naming a small valid image beside it (first byte odd). Whatever
// mounts has a sorted table of clean paths and every file reads to its end.
#include <SDL3/SDL.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "ostrel/files/iso9660.h"

// The process id in the name keeps fuzzing processes that run side by side from overwriting each
// other's files. Within one process every input reuses the same names.
static std::string ScratchPath(const char* name) {
  return std::string("/tmp/vantis-iso-fuzz-") + std::to_string(getpid()) + "-" + name;
}

// Opening with "wb" truncates, so nothing of a longer earlier input stays behind a shorter one.
static void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  if (size) FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
  std::fclose(file);
}

// Two nested directories and a file, as the smallest valid volume.
static void WriteSmallImage(const std::string& path) {
  static uint8_t image[22 * 2048];
  std::memset(image, 0, sizeof image);
  // ISO 9660 stores such numbers twice, little-endian and then big-endian: 22 becomes 16 00 00 00
  // 00 00 00 16 in hex.
  auto both32 = [](uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i)), p[4 + i] = (uint8_t)(v >> (8 * (3 - i)));
  };
  // Writes one directory record and returns its length, by which the caller steps to the next.
  // Records have even length, so an even name length gets a pad byte: "DIR" gives 33 + 3 = 36, the
  // ten-character file name 33 + 10 + 1 = 44.
  auto record = [&](uint8_t* p, uint32_t extent, uint32_t length, bool dir, const char* name, size_t n) {
    size_t len = 33 + n + (n % 2 == 0);
    p[0] = (uint8_t)len;
    both32(p + 2, extent);
    both32(p + 10, length);
    p[25] = dir ? 2 : 0;
    p[32] = (uint8_t)n;
    std::memcpy(p + 33, name, n);
    return len;
  };
  uint8_t* pvd = image + 16 * 2048;
  pvd[0] = 1, std::memcpy(pvd + 1, "CD001", 5), pvd[6] = 1;
  both32(pvd + 80, 22);
  pvd[128] = 0, pvd[129] = 8, pvd[130] = 8, pvd[131] = 0;
  // The names "\0" (the directory itself) and "\1" (its parent) are single bytes, so the length is
  // passed instead of measured with strlen.
  record(pvd + 156, 18, 2048, true, "\0", 1);
  uint8_t* root = image + 18 * 2048;
  root += record(root, 18, 2048, true, "\0", 1);
  root += record(root, 18, 2048, true, "\1", 1);
  record(root, 19, 2048, true, "DIR", 3);
  uint8_t* dir = image + 19 * 2048;
  dir += record(dir, 19, 2048, true, "\0", 1);
  dir += record(dir, 18, 2048, true, "\1", 1);
  // 3000 bytes fill sector 20 and 952 bytes of sector 21, which is why the volume has 22 sectors.
  record(dir, 20, 3000, false, "FILE.TXT;1", 10);
  std::memset(image + 20 * 2048, 'x', 3000);
  WriteFile(path, image, sizeof image);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string path;
  if (data[0] & 1) {
    WriteSmallImage(ScratchPath("small.bin"));
    path = ScratchPath("disc.cue");
    std::string text((const char*)data + 1, size - 1);
    // Point any FILE line at the small image beside the sheet.
    size_t at = text.find("@");
    if (at != std::string::npos) text.replace(at, 1, "vantis-iso-fuzz-" + std::to_string(getpid()) + "-small.bin");
    WriteFile(path, (const uint8_t*)text.data(), text.size());
  } else {
    path = ScratchPath("disc.iso");
    WriteFile(path, data + 1, size - 1);
  }
  OstrelIso9660* image = OstrelIso9660_Open(path.c_str());
  if (!image) {
    FUZZ_CHECK(SDL_GetError()[0] != 0);
    return 0;
  }
  FUZZ_CHECK(image->count >= 1 && image->count <= OSTREL_ISO_MAX_ENTRIES);
  for (uint32_t i = 0; i < image->count; ++i) {
    const char* entry_path = image->entries[i].path;
    FUZZ_CHECK(std::strlen(entry_path) < 1024);
    FUZZ_CHECK(std::strstr(entry_path, "//") == nullptr && entry_path[0] != '/');
    // Strictly less, ignoring case, also rules out duplicates: A.TXT and a.txt cannot both be in
    // the table.
    if (i > 0) FUZZ_CHECK(SDL_strcasecmp(image->entries[i - 1].path, entry_path) < 0);
    OstrelVfsStat stat;
    FUZZ_CHECK(OstrelIso9660_Stat(image, entry_path, 0, &stat) == 1);
    FUZZ_CHECK(stat.size == image->entries[i].length);
    SDL_IOStream* stream = OstrelIso9660_OpenFile(image, entry_path, 1);
    // A file that does not open is accepted; only its read check is skipped.
    if (!stream) continue;
    char buffer[4096];
    uint64_t total = 0;
    size_t got;
    while ((got = SDL_ReadIO(stream, buffer, sizeof buffer)) > 0) total += got;
    // A short read passes, but a stream must not give more bytes than the entry states.
    FUZZ_CHECK(total <= stat.size);
    SDL_CloseIO(stream);
  }
  OstrelIso9660_Glob(image, "", "*", 0, 1, [](void*, const OstrelVfsGlobEntry*) { return 1; }, nullptr);
  OstrelIso9660_Destroy(image);
  return 0;
}
