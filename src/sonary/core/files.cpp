/*
 * Reaches sound data through the callbacks in the instance's host table and walks the chunks of a
 * container already in memory. Each host wrapper tests its id and callback slot before the call
 * and falls back to null or 0. The chunk walk needs no instance, only the bytes and their size.
 */
#include "sonary/core/files.h"

#include <cstring>

#include "sonary/core/debug.h"
#include "sonary/core/instance.h"
#include "sonary/core/utils.h"

const uint8_t* SnFiles_GetSoundPtr(SonaryInstance* instance, SonarySoundId sound) {
  if (!instance) return nullptr;
  const uint8_t* data = nullptr;
  if (SnSound_IsValid(sound) && instance->host.sound_address) data = instance->host.sound_address(sound);
  if (!data) SnDebug_LogMsg(instance, "ERR: soundAddrFunc failure in files.c...");
  return data;
}

int64_t SnFiles_GetSoundSize(SonaryInstance* instance, SonarySoundId sound) {
  if (!instance || !SnSound_IsValid(sound) || !instance->host.sound_size) return 0;
  int64_t size = instance->host.sound_size(sound);
  // A negative answer from the host becomes 0, the same as an unknown size.
  return size > 0 ? size : 0;
}

int64_t SnFiles_SeekSound(SonaryInstance* instance, SonarySoundId sound, int64_t offset, int32_t origin) {
  if (!instance) return 0;
  if (!SnSound_IsValid(sound) || !instance->host.seek) {
    SnDebug_LogMsg(instance, "ERR: seekFunc failure in files.c...");
    return 0;
  }
  return instance->host.seek(sound, offset, origin);
}

int64_t SnFiles_ReadSound(SonaryInstance* instance, SonarySoundId sound, void* destination, int64_t count) {
  if (!instance) return 0;
  if (!SnSound_IsValid(sound) || !instance->host.read || !destination) {
    SnDebug_LogMsg(instance, "ERR: readFunc failure in files.c...");
    return 0;
  }
  return instance->host.read(sound, destination, count);
}

const SonaryBufferInfo* SnFiles_GetBufInfo(SonaryInstance* instance, int64_t buffer_id) {
  if (!instance) return nullptr;
  if (buffer_id == 0 || !instance->host.buffer_info) {
    SnDebug_LogMsg(instance, "ERR: bufInfoFunc failure in files.c...");
    return nullptr;
  }
  return instance->host.buffer_info(buffer_id);
}

const uint8_t* SnFiles_GotoChunk(const uint8_t* data, int64_t size, const char* tag, int32_t n) {
  if (!data || !tag || n < 0 || size < 8) return nullptr;
  // The container's own length is checked against the bytes the host holds.
  int64_t end = 8 + (int64_t)SnUtils_Swap32(data + 4);
  // The stored length leaves out the 8 header bytes: a length of 20 puts the end at 28, so size
  // must be at least 28.
  if (end > size) return nullptr;
  int64_t at = 8;
  while (end - at >= 8) {
    int64_t chunk = SnUtils_Swap32(data + at + 4);
    // Testing against the bytes left keeps the position from passing the end: at 8 with an end of
    // 28, a chunk may hold at most 12 bytes.
    if (chunk > end - at - 8) return nullptr;
    if (memcmp(data + at, tag, 4) == 0) {
      if (n == 0) return data + at;
      --n;
    }
    // No padding is skipped after an odd length; a 5-byte chunk moves the position by 13.
    at += 8 + chunk;
  }
  return nullptr;
}
