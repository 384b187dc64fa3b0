/*
 * Loads WAVE and Creative Voice sounds into DirectSound buffers and wraps the buffer operations
 * used to fill, play and stop them. A WAVE load reads the whole file into one shared image, finds
 * the format and data inside it, then creates or refills a buffer from those pointers before the
 * image is freed. Because every WAVE load uses that same image, loads must not overlap. Most
 * operations accept a null buffer and do nothing or return 0, so a failed load can be passed on.
 */
#include "game98/sound/directsound_wave.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game98/sound/frontend_audio.h"
#include "game98/world/fediskio.h"
#include "port/legacy/dsound.h"
#include "varnel/xfile.h"

LPDIRECTSOUND g_directSound = nullptr;

// Halving v + 1 costs 1,000, or 10 dB: entry 127 is 0, entry 63 is -1,000 and entry 31 is -2,000.
// Entry 0 departs from the curve, which would give -7,000, and uses DirectSound's minimum so that
// level 0 is silent.
const int32_t g_soundVolumeAttenuationByLevel[128] = {
    -10000, -6000, -5415, -5000, -4678, -4415, -4192, -4000, -3830, -3678, -3540, -3415,  //
    -3299,  -3192, -3093, -3000, -2912, -2830, -2752, -2678, -2607, -2540, -2476, -2415,  //
    -2356,  -2299, -2245, -2192, -2142, -2093, -2045, -2000, -1955, -1912, -1870, -1830,  //
    -1790,  -1752, -1714, -1678, -1642, -1607, -1573, -1540, -1508, -1476, -1445, -1415,  //
    -1385,  -1356, -1327, -1299, -1272, -1245, -1218, -1192, -1167, -1142, -1117, -1093,  //
    -1069,  -1045, -1022, -1000, -977,  -955,  -933,  -912,  -891,  -870,  -850,  -830,   //
    -810,   -790,  -771,  -752,  -733,  -714,  -696,  -678,  -660,  -642,  -624,  -607,   //
    -590,   -573,  -557,  -540,  -524,  -508,  -492,  -476,  -460,  -445,  -430,  -415,   //
    -400,   -385,  -370,  -356,  -341,  -327,  -313,  -299,  -285,  -272,  -258,  -245,   //
    -231,   -218,  -205,  -192,  -179,  -167,  -154,  -142,  -129,  -117,  -105,  -93,    //
    -81,    -69,   -57,   -45,   -34,   -22,   -11,   0,
};

namespace {

// The whole file read by a wave load; freed before the load returns.
uint8_t* g_waveFileDataBuffer = nullptr;
// Stays 0 while the buffer pointer is null; the two are changed together.
uint32_t g_waveFileDataLength = 0;

constexpr DWORD kStaticFlags = 0xC2;  // static, volume, pan
// Both sets include the static bit 0x02; this one adds 0x08 for software mixing and 0x20 for
// frequency control.
constexpr DWORD kStreamFlags = 0xEA;  // software, frequency, volume, pan

// Assembles a little-endian value byte by byte, so the pointer needs no alignment. Each byte is
// widened first so that the top one is not shifted into a sign bit.
uint32_t ReadU32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Freeing null does nothing, so this can be called on every exit path, whether or not a file was
// read.
void FreeWaveFile() {
  free(g_waveFileDataBuffer);
  g_waveFileDataBuffer = nullptr;
  g_waveFileDataLength = 0;
}

// Reads the whole file into g_waveFileDataBuffer. Files under 12 bytes fail;
// running out of memory is fatal.
bool ReadWaveFile(const char* path) {
  FreeWaveFile();
  if (!path) return false;
  void* file = xfile_Open_File(0, path, "rb");
  if (!file) return false;
  // Remains -1 when the seek fails, so the size check below covers that case too. The 12-byte
  // minimum also lets FindWaveFileChunks read the RIFF size and subtract 8 without wrapping.
  int32_t length = -1;
  if (xfile_Seek_File(file, 0, SEEK_END) == 0) length = xfile_Tell_File(file);
  if (length < 12 || xfile_Seek_File(file, 0, SEEK_SET) != 0) {
    xfile_Close_File(file);
    return false;
  }
  g_waveFileDataBuffer = (uint8_t*)malloc((size_t)length);
  if (!g_waveFileDataBuffer) {
    xfile_Close_File(file);
    fediskio_fatalerror(0);
    return false;
  }
  g_waveFileDataLength = (uint32_t)length;
  const bool complete = xfile_Read_Data_From_File(file, g_waveFileDataBuffer, (uint32_t)length) != 0;
  xfile_Close_File(file);
  // A partly read image is dropped, so a true result means the buffer holds the complete file.
  if (!complete) FreeWaveFile();
  return complete;
}

// The file read by ReadWaveFile with its chunks found: the RIFF size may not
// exceed the file, and the fmt chunk must lie with 16 bytes inside it. The
// format is copied into a zeroed record: a fmt chunk shorter than the record
// is never extended with the bytes of whatever follows it.
bool FindWaveFileChunks(WAVEFORMATEX* format, const uint8_t** data, uint32_t* data_size) {
  const uint8_t* image = g_waveFileDataBuffer;
  const uint32_t length = g_waveFileDataLength;
  // The RIFF size does not count its own eight header bytes: a 1,000-byte file may claim at most
  // 992.
  if (!image || ReadU32(image + 4) > length - 8) return false;
  const uint8_t* fmt = nullptr;
  uint32_t fmt_size = 0;
  if (!DirectSound_FindFormatAndDataChunks(image, length, &fmt, data, data_size, &fmt_size)) return false;
  if ((uint64_t)(fmt - image) + 16 > length) return false;
  memset(format, 0, sizeof *format);
  // A 16-byte PCM chunk leaves cbSize at 0, and a 40-byte extensible chunk is cut to the size of
  // the record.
  memcpy(format, fmt, fmt_size < sizeof *format ? fmt_size : sizeof *format);
  return true;
}

LPDIRECTSOUNDBUFFER CreateFilledBuffer(LPDIRECTSOUND device, int flag, const WAVEFORMATEX* format,
                                       const uint8_t* data, uint32_t bytes) {
  if (!device) return nullptr;
  // The descriptor takes a non-const format pointer, so it gets a local copy rather than the
  // caller's record.
  WAVEFORMATEX copy = *format;
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = flag ? kStaticFlags : kStreamFlags;
  desc.dwBufferBytes = bytes;
  desc.lpwfxFormat = &copy;
  LPDIRECTSOUNDBUFFER buffer = nullptr;
  if (device->lpVtbl->CreateSoundBuffer(device, &desc, &buffer, nullptr) != DS_OK || !buffer) return nullptr;
  // A buffer that cannot be filled is released, so the caller gets either one holding the sound or
  // null.
  if (!DirectSound_CopyWaveDataToBuffer(buffer, data, bytes)) {
    buffer->lpVtbl->Release(buffer);
    return nullptr;
  }
  return buffer;
}

}  // namespace

int DirectSound_CopyWaveDataToBuffer(LPDIRECTSOUNDBUFFER buffer, const void* data, uint32_t bytes) {
  if (!buffer || !data || bytes == 0) return 0;
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD length1 = 0, length2 = 0;
  if (buffer->lpVtbl->Lock(buffer, 0, bytes, &part1, &length1, &part2, &length2, 0) != DS_OK) return 0;
  // The parts together are never more than was asked for.
  if (part1 && length1) memcpy(part1, data, length1 < bytes ? length1 : bytes);
  // DirectSound returns a second part when a locked range wraps past the buffer's end. It
  // continues the source where the first part stopped: with 1,000 bytes and a first part of 600,
  // the last 400 go here.
  if (part2 && length2 && length1 < bytes) {
    const uint32_t rest = bytes - length1;
    memcpy(part2, (const uint8_t*)data + length1, length2 < rest ? length2 : rest);
  }
  // Unlock needs the same pointers and lengths that Lock returned, whatever amount was copied.
  buffer->lpVtbl->Unlock(buffer, part1, length1, part2, length2);
  return 1;
}

LPDIRECTSOUNDBUFFER DirectSound_LoadWaveBuffer(LPDIRECTSOUND device, const char* path, int flag) {
  LPDIRECTSOUNDBUFFER buffer = nullptr;
  WAVEFORMATEX format;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // The data pointer refers into the shared image, so the sound buffer must be filled before
  // FreeWaveFile runs. The format is read only after both steps succeed, since it is not
  // initialized here.
  if (ReadWaveFile(path) && FindWaveFileChunks(&format, &data, &size))
    buffer = CreateFilledBuffer(device, flag, &format, data, size);
  FreeWaveFile();
  return buffer;
}

LPDIRECTSOUNDBUFFER DirectSound_LoadFileBuffer(LPDIRECTSOUNDBUFFER* out, const char* path, int flag) {
  LPDIRECTSOUNDBUFFER buffer = DirectSound_LoadWaveBuffer(g_directSound, path, flag);
  if (out) *out = buffer;
  return buffer;
}

int DirectSound_LoadFileAndFindAudioData(const char* path, uint8_t** image_out, const uint8_t** fmt,
                                         const uint8_t** data, uint32_t* data_size) {
  if (image_out) *image_out = nullptr;
  WAVEFORMATEX format;
  const uint8_t* found_data = nullptr;
  uint32_t found_size = 0;
  // The read comes before the chunk search, which works on the shared image. Any failure frees
  // that image and clears the outputs, so no pointer into freed memory reaches the caller.
  if (!image_out || !ReadWaveFile(path) || !FindWaveFileChunks(&format, &found_data, &found_size)) {
    FreeWaveFile();
    if (fmt) *fmt = nullptr;
    if (data) *data = nullptr;
    if (data_size) *data_size = 0;
    return 0;
  }
  uint8_t* image = g_waveFileDataBuffer;
  // The earlier search gave only a copy of the format; this one yields its address inside the
  // image. Null data arguments make it look for the format chunk alone.
  if (fmt) DirectSound_FindFormatAndDataChunks(image, g_waveFileDataLength, fmt, nullptr, nullptr);
  if (data) *data = found_data;
  if (data_size) *data_size = found_size;
  *image_out = image;
  // Without this, the next load's FreeWaveFile would free the image while the caller still holds
  // it.
  g_waveFileDataBuffer = nullptr;  // the caller owns it now
  g_waveFileDataLength = 0;
  return 1;
}

int DirectSound_ReloadWaveBuffer(LPDIRECTSOUNDBUFFER buffer, const char* path) {
  int done = 0;
  WAVEFORMATEX format;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // The file is read and checked before the buffer is touched, so a bad file leaves the old sound
  // in place.
  if (buffer && ReadWaveFile(path) && FindWaveFileChunks(&format, &data, &size)) {
    // A lost buffer must get its memory back before it can be locked. If it is still lost, the
    // lock in the copy fails and the call returns 0.
    buffer->lpVtbl->Restore(buffer);
    done = DirectSound_CopyWaveDataToBuffer(buffer, data, size);
  }
  FreeWaveFile();
  return done;
}

LPDIRECTSOUNDBUFFER DirectSound_LoadVocBuffer(LPDIRECTSOUND device, const void* ignored, int flag,
                                              const uint8_t* image, uint32_t length) {
  (void)ignored;
  const WAVEFORMATEX* header = nullptr;
  const uint8_t* samples = nullptr;
  uint32_t bytes = 0;
  uint8_t* converted = DirectSound_AllocAndConvertVoc(&header, &samples, &bytes, image, length);
  if (!converted) return nullptr;
  // The header and samples both point into the converted block, so it can be freed only after the
  // buffer is filled.
  LPDIRECTSOUNDBUFFER buffer = CreateFilledBuffer(device, flag, header, samples, bytes);
  free(converted);
  return buffer;
}

HRESULT DirectSound_CreateStreamBuffer(LPDIRECTSOUNDBUFFER* out, uint32_t bytes, const WAVEFORMATEX* format,
                                       int flag) {
  if (!out) return KS_DSOUND_FAILED;
  *out = nullptr;
  if (!g_directSound) return KS_DSOUND_FAILED;
  WAVEFORMATEX plain = {};
  plain.wFormatTag = WAVE_FORMAT_PCM;
  plain.nChannels = 1;
  plain.nSamplesPerSec = 22050;
  // Bytes per second is rate times block size: 22,050 x 1 for mono 8-bit samples.
  plain.nAvgBytesPerSec = 22050;
  plain.nBlockAlign = 1;
  plain.wBitsPerSample = 8;
  WAVEFORMATEX copy = format ? *format : plain;
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = flag ? kStaticFlags : kStreamFlags;
  desc.dwBufferBytes = bytes;
  desc.lpwfxFormat = &copy;
  const HRESULT result = g_directSound->lpVtbl->CreateSoundBuffer(g_directSound, &desc, out, nullptr);
  // A failed creation leaves null, which ReleaseBuffer and the other helpers accept.
  if (result != DS_OK) *out = nullptr;
  return result;
}

void DirectSound_ReleaseBuffer(LPDIRECTSOUNDBUFFER* buffer) {
  if (!buffer || !*buffer) return;
  (*buffer)->lpVtbl->Release(*buffer);
  *buffer = nullptr;
}

void DirectSound_PlayBufferAtOffset(LPDIRECTSOUNDBUFFER buffer, uint32_t offset, int loop, int32_t volume) {
  if (!buffer) return;
  // The offset is in bytes and is set before Play, which starts from the current position. Volume
  // and pan are set on every start, so values from an earlier use of the buffer do not carry over.
  buffer->lpVtbl->SetCurrentPosition(buffer, offset);
  buffer->lpVtbl->SetVolume(buffer, Sound_MapVolumeToAttenuation(volume));
  buffer->lpVtbl->SetPan(buffer, 0);
  buffer->lpVtbl->Play(buffer, 0, 0, loop ? (DWORD)DSBPLAY_LOOPING : 0u);
}

void DirectSound_StopBuffer(LPDIRECTSOUNDBUFFER buffer) {
  if (buffer) buffer->lpVtbl->Stop(buffer);
}

// The range may wrap: 4,096 bytes at offset 6,144 of an 8,192-byte buffer come back as two parts
// of 2,048. After a 1, pass the same pointers and lengths to DirectSound_UnlockBufferRegion.
int DirectSound_LockBufferRegion(LPDIRECTSOUNDBUFFER buffer, uint32_t offset, uint32_t bytes, void** part1,
                                 DWORD* length1, void** part2, DWORD* length2) {
  if (!buffer) return 0;
  return buffer->lpVtbl->Lock(buffer, offset, bytes, part1, length1, part2, length2, 0) == DS_OK ? 1 : 0;
}

void DirectSound_UnlockBufferRegion(LPDIRECTSOUNDBUFFER buffer, void* part1, DWORD length1, void* part2,
                                    DWORD length2) {
  if (buffer) buffer->lpVtbl->Unlock(buffer, part1, length1, part2, length2);
}

uint32_t DirectSound_GetPlayCursor(LPDIRECTSOUNDBUFFER buffer) {
  if (!buffer) return 0;
  DWORD play = 0, write = 0;
  // A failed query also gives 0, which is a valid cursor position, so callers cannot tell the two
  // apart.
  if (buffer->lpVtbl->GetCurrentPosition(buffer, &play, &write) != DS_OK) return 0;
  return play;
}

int32_t DirectSound_CreateBufferFromStreamHeader(LPDIRECTSOUNDBUFFER* out, uint32_t capacity, uint32_t* data_offset,
                                                 int16_t stream) {
  return KsFrontendAudio_CreateBufferFromStreamHeader(out, capacity, data_offset, stream);
}

int32_t Sound_MapVolumeToAttenuation(int32_t volume) {
  // The clamp keeps the index inside the 128 entries: -5 gives -10,000 and 200 gives 0, full
  // volume.
  if (volume < 0) volume = 0;
  if (volume > 127) volume = 127;
  return g_soundVolumeAttenuationByLevel[volume];
}
