/*
 * Opens the DirectSound device and plays one file at a time on it, from a whole buffer or from a
 * streamed ring. FrontendAudio_PlayFile picks the way by file length; a stream is chained, its
 * header read, half the ring filled and playback started. From then on
 * FrontendAudio_UpdatePlayback has to be called regularly: it measures the room behind the play
 * cursor and has FrontendAudio_RefillStreamBuffer fill it through the read area. The globals hold
 * the state of the one current sound, and FrontendAudio_StopAndRelease clears it both before a new
 * file and after a failure.
 */
#include "game98/sound/frontend_audio.h"

#include <cstdio>
#include <cstring>

#include "game98/sound/directsound_wave.h"
#include "game98/world/flight_display.h"
#include "ostrel/platform/log.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/music/music_policy.h"
#include "port/legacy/dsound.h"
#include "port/session/startup.h"
#include "port/session/varnel.h"
#include "port/storage/storage.h"
#include "varnel/xfile.h"
#include "varnel/xstream.h"

LPDIRECTSOUNDBUFFER g_frontendAudioBuffer = nullptr;
int32_t g_frontendUsesStreamBuffer = 0;
int32_t g_frontendLoopAsSfx = 0;
VarnelHandle g_frontendStreamReadHandle = 0;
// Where the next stream bytes go in the ring, kept within 0..499,999.
uint32_t g_frontendStreamWriteOffset = 0;
// Bytes from the start of the stream file to its first sample; a loop skips this many when it
// starts over.
uint32_t g_frontendWaveDataOffset = 0;
uint32_t g_frontendPlayCursor = 0;
uint32_t g_frontendPreviousPlayCursor = 0;
uint32_t g_frontendBytesPlayed = 0;
// The distance from the last update. A smaller one while draining shows that the cursor crossed
// the write offset.
int32_t g_frontendPreviousCursorDistance = 0;
int32_t g_frontendRefillEnabled = 0;
// Holds the refill flag during a pause, so a stream that had already ended does not start
// refilling on resume.
int32_t g_frontendSavedRefillEnabled = 0;
uint32_t g_frontendRefillRequestBytes = 0;
// Set when a stream that doesn't loop has no more bytes but the ring still holds unplayed ones.
int32_t g_frontendDrainPending = 0;
int32_t g_frontendPlaybackStarted = 0;
// Counts nested pauses; playback runs at 0.
int8_t g_frontendPauseDepth = 0;

namespace {

constexpr int16_t kStream = 1;

LPDIRECTSOUNDBUFFER g_primary = nullptr;
uint32_t g_pausedCursor = 0;

// Builds the little-endian value byte by byte, because a chunk may start at an unaligned address.
uint32_t ReadU32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Copies `bytes` from the read area into the ring at the write offset and
// moves the offset on, wrapping at the ring's end.
bool WriteRing(const uint8_t* source, uint32_t bytes) {
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD length1 = 0, length2 = 0;
  // Near the ring's end the lock comes back in two parts: 50,000 bytes at offset 480,000 give
  // 20,000 at the end and 30,000 at the start.
  if (!DirectSound_LockBufferRegion(g_frontendAudioBuffer, g_frontendStreamWriteOffset, bytes, &part1, &length1,
                                    &part2, &length2))
    return false;
  if (length1 + length2 < bytes) {  // never more than the parts hold
    DirectSound_UnlockBufferRegion(g_frontendAudioBuffer, part1, length1, part2, length2);
    return false;
  }
  memcpy(part1, source, length1);
  if (length2) memcpy(part2, source + length1, bytes - length1);
  // A second part begins at the ring's start, so its length is the new offset, 30,000 in that
  // case. Without one, the modulo turns a write that ends exactly at 500,000 into offset 0.
  g_frontendStreamWriteOffset =
      length2 ? (uint32_t)length2 : (g_frontendStreamWriteOffset + bytes) % KS_FRONTEND_RING_BYTES;
  DirectSound_UnlockBufferRegion(g_frontendAudioBuffer, part1, length1, part2, length2);
  return true;
}

// Reads up to `count` bytes of the stream into the read area: the count read.
int32_t ReadStream(uint32_t count) {
  return xstream_Read_From_Stream_Buffer(kStream, g_frontendStreamReadHandle, 0, (int32_t)count);
}

// Moves the bytes ReadStream just left in the read area into the ring. The handle is unlocked on
// failure too.
bool CopyReadArea(uint32_t bytes) {
  const uint8_t* source = (const uint8_t*)xmemhdl_Lock_Handle(g_frontendStreamReadHandle);
  const bool done = source && WriteRing(source, bytes);
  xmemhdl_Unlock_Handle(g_frontendStreamReadHandle);
  return done;
}

void Warn(const char* text) { Ostrel_LogWarn("ks.audio", "%s", text); }

}  // namespace

// --- Media device -------------------------------------------------------------

int KsMediaDevice_Init(HWND window) {
  // A repeated call keeps the existing device and ignores the new window.
  if (g_directSound) return 1;
  if (DirectSoundCreate(nullptr, &g_directSound, nullptr) != DS_OK || !g_directSound) {
    g_directSound = nullptr;
    return 0;
  }
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  if (g_directSound->lpVtbl->SetCooperativeLevel(g_directSound, window, DSSCL_PRIORITY) != DS_OK ||
      g_directSound->lpVtbl->CreateSoundBuffer(g_directSound, &desc, &g_primary, nullptr) != DS_OK) {
    // Undoes the half-finished start, leaving g_directSound null so that a later call can try
    // again.
    KsMediaDevice_Shutdown();
    return 0;
  }
  return 1;
}

void KsMediaDevice_Shutdown(void) {
  // Buffers go before the device that created them.
  FrontendAudio_StopAndRelease();
  DirectSound_ReleaseBuffer(&g_primary);
  if (g_directSound) g_directSound->lpVtbl->Release(g_directSound);
  g_directSound = nullptr;
}

LPDIRECTSOUNDBUFFER KsMediaDevice_Primary(void) { return g_primary; }

// --- Volume -------------------------------------------------------------------

int32_t KsFrontendAudio_Volume(void) {
  const ShellPreferences& prefs = g_shellPreferences;
  const int32_t on = g_frontendLoopAsSfx ? prefs.sfx_enabled : prefs.music_enabled;
  const int32_t level = g_frontendLoopAsSfx ? prefs.sfx_volume : prefs.music_volume;
  // Level 1 gives 7 and level 16 gives 127. Zero is handled apart, since the formula would give
  // -1.
  return on && level ? level * 8 - 1 : 0;
}

// Brings a changed preference to the sound already playing. Without a buffer nothing is lost, as
// the next start reads the preferences itself.
void KsFrontendAudio_ApplyVolume(void) {
  if (g_frontendAudioBuffer)
    g_frontendAudioBuffer->lpVtbl->SetVolume(g_frontendAudioBuffer,
                                             Sound_MapVolumeToAttenuation(KsFrontendAudio_Volume()));
}

// --- Playing a file -----------------------------------------------------------

int32_t FrontendAudio_PlayFile(const char* path, int32_t loop_as_sfx) {
  if (loop_as_sfx && KsProfile_DosFrontend()) return 1;
  // Music belongs to the interactive music system while it plays; the
  // audio already playing here is left alone.
  if (!loop_as_sfx && KsMusicPolicy_UsesSonary()) return 1;
  if (!KsStorage_HasInstallation(KS_EDITION_98)) return 0;
  // Has to come before the loop flag is set, because the release clears that flag. The returns
  // above it leave the current sound playing.
  FrontendAudio_StopAndRelease();
  g_frontendPauseDepth = 0;
  g_frontendLoopAsSfx = loop_as_sfx ? 1 : 0;
  if (!path || !*path || !g_installDriveLetter) return 0;
  char full[300];
  snprintf(full, sizeof full, "%c:\\%s", g_installDriveLetter, path);
  void* file = xfile_Open_File(0, full, "rb");
  if (!file) return 0;
  // Stays -1 when the seek fails, so an unknown length is not taken for a short file.
  int32_t length = -1;
  if (xfile_Seek_File(file, 0, SEEK_END) == 0) length = xfile_Tell_File(file);
  xfile_Close_File(file);
  if (length < 0) return 0;
  // A file of exactly 251,000 bytes still loads whole.
  if ((uint32_t)length > KS_FRONTEND_WHOLE_FILE_MAX) {
    g_frontendUsesStreamBuffer = 1;
    if (!FrontendAudio_StartStreamFile(path)) {
      char shown[1024];
      Ostrel_LogWarn("ks.audio", "Cannot start frontend stream: %s", KsVarnel_FilePath(path, shown, sizeof shown));
      return 0;
    }
    return 1;
  }
  DirectSound_LoadFileBuffer(&g_frontendAudioBuffer, full, 1);
  g_frontendUsesStreamBuffer = 0;
  if (g_frontendAudioBuffer) {
    DirectSound_PlayBufferAtOffset(g_frontendAudioBuffer, 0, g_frontendLoopAsSfx, KsFrontendAudio_Volume());
    g_frontendPlaybackStarted = 1;
  }
  return 0;
}

// Walks the RIFF chunks in the first 90 bytes. Reading them moves the stream on, so the samples
// among them must go into the new buffer at once or they would be lost. With a 16-byte fmt chunk
// followed directly by the data, the samples start at 44 and 46 of them are placed; the caller
// writes on from there.
int32_t KsFrontendAudio_CreateBufferFromStreamHeader(LPDIRECTSOUNDBUFFER* out, uint32_t capacity,
                                                     uint32_t* data_offset, int16_t stream) {
  if (!out) return -1;
  *out = nullptr;
  const VarnelHandle handle = xmemhdl_Alloc_Handle(KS_FRONTEND_HEADER_BYTES, 0);
  if (!handle) return -1;
  int32_t answer = -1;
  const uint32_t got = (uint32_t)xstream_Read_From_Stream_Buffer(stream, handle, 0, KS_FRONTEND_HEADER_BYTES);
  const uint8_t* h = (const uint8_t*)xmemhdl_Lock_Handle(handle);
  if (h && got == KS_FRONTEND_HEADER_BYTES && memcmp(h, "RIFF", 4) == 0 && ReadU32(h + 4) > 3 &&
      memcmp(h + 8, "WAVE", 4) == 0) {
    // Kept in 64 bits so that adding 8 or a chunk's size to an offset cannot wrap.
    const uint64_t riff_size = ReadU32(h + 4);
    WAVEFORMATEX format = {};
    bool have_format = false;
    uint64_t offset = 12;
    // Every header, and every chunk before the data, lies inside the 90 bytes.
    while (offset < riff_size + 8 && offset + 8 <= KS_FRONTEND_HEADER_BYTES) {
      const uint8_t* chunk = h + offset;
      const uint64_t size = ReadU32(chunk + 4);
      if (size > riff_size) break;
      if (memcmp(chunk, "data", 4) == 0) {
        // The buffer is created from the format, so a data chunk ahead of the fmt chunk is
        // refused, as is an empty one.
        if (!have_format || size == 0) break;
        const uint64_t inside = KS_FRONTEND_HEADER_BYTES - (offset + 8);
        const uint32_t n = (uint32_t)(size < inside ? size : inside);
        if (capacity < n) break;
        if (DirectSound_CreateStreamBuffer(out, capacity, &format, 0) != DS_OK || !*out) break;
        if (n && !DirectSound_CopyWaveDataToBuffer(*out, chunk + 8, n)) {
          DirectSound_ReleaseBuffer(out);
          break;
        }
        if (data_offset) *data_offset = (uint32_t)offset + 8;
        answer = (int32_t)n;
        break;
      }
      // A chunk before the data that runs past the 90 bytes ends the search with -1, since the
      // next header can't be seen.
      if (offset + 8 + size > KS_FRONTEND_HEADER_BYTES) break;
      if (memcmp(chunk, "fmt ", 4) == 0) {
        if (size < 16) break;
        // A plain PCM fmt chunk has 16 bytes and lacks the cbSize field, which stays 0 from this
        // clearing.
        memset(&format, 0, sizeof format);
        memcpy(&format, chunk + 8, size < sizeof format ? size : sizeof format);
        have_format = true;
      }
      // RIFF pads odd chunks to an even length: a size of 17 moves on by 26.
      offset += 8 + size + (size & 1);
    }
  }
  xmemhdl_Unlock_Handle(handle);
  xmemhdl_Free_Handle(handle);
  if (answer < 0) *out = nullptr;
  return answer;
}

// Creates only what is missing, and answers 0 placed bytes when the ring already exists. On -1 a
// ring made here is left for the caller to release.
int32_t FrontendAudio_CreateStreamBuffers(void) {
  int32_t placed = 0;
  if (!g_frontendAudioBuffer) {
    placed = KsFrontendAudio_CreateBufferFromStreamHeader(&g_frontendAudioBuffer, KS_FRONTEND_RING_BYTES,
                                                          &g_frontendWaveDataOffset, kStream);
    if (placed < 0) return -1;
  }
  if (!g_frontendStreamReadHandle) {
    g_frontendStreamReadHandle = xmemhdl_Alloc_Handle(KS_FRONTEND_READ_BYTES, 0);
    if (!g_frontendStreamReadHandle) return -1;
  }
  return placed;
}

int32_t FrontendAudio_StartStreamFile(const char* path) {
  int32_t chained = 0;
  if (!path || !xstream_Chain_Stream_File(kStream, path)) return 0;
  ++chained;
  // A loop chains the same file twice, so that a second copy is ready when the first ends. The
  // count rises only after a success, which lets the failure path unchain exactly what was
  // chained.
  bool ok = !g_frontendLoopAsSfx || (xstream_Chain_Stream_File(kStream, path) && ++chained);
  ok = ok && xstream_Use_Stream_File(kStream, path);
  if (!ok) {
    while (chained--) xstream_Unchain_Current_Stream_File(kStream);
    return 0;
  }
  const int32_t placed = FrontendAudio_CreateStreamBuffers();
  if (placed < 0) {
    FrontendAudio_StopAndRelease();
    return 0;
  }
  g_frontendStreamWriteOffset = (uint32_t)placed;
  // The rest of the ring starts as 8-bit silence.
  const uint32_t rest = KS_FRONTEND_RING_BYTES - g_frontendStreamWriteOffset;
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD length1 = 0, length2 = 0;
  if (rest) {
    if (!DirectSound_LockBufferRegion(g_frontendAudioBuffer, g_frontendStreamWriteOffset, rest, &part1, &length1,
                                      &part2, &length2)) {
      FrontendAudio_StopAndRelease();
      return 0;
    }
    if (part1) memset(part1, 0x80, length1);
    if (part2) memset(part2, 0x80, length2);
    DirectSound_UnlockBufferRegion(g_frontendAudioBuffer, part1, length1, part2, length2);
  }
  g_frontendRefillEnabled = 1;
  // Fills the first half before playback. From 46 placed bytes, full reads bring the offset to
  // 64,046, 128,046 and 192,046, and a last one of 57,954 reaches 250,000.
  while (g_frontendStreamWriteOffset < KS_FRONTEND_RING_HALF) {
    const uint32_t want = KS_FRONTEND_RING_HALF - g_frontendStreamWriteOffset;
    const int32_t got = ReadStream(want < KS_FRONTEND_READ_BYTES ? want : KS_FRONTEND_READ_BYTES);
    if (got == 0) {  // the data has already ended
      g_frontendRefillEnabled = 0;
      break;
    }
    if (got < 0 || !CopyReadArea((uint32_t)got)) {
      FrontendAudio_StopAndRelease();
      return 0;
    }
  }
  // The ring itself always loops, even for music that plays once; the drain in
  // FrontendAudio_UpdatePlayback ends that.
  DirectSound_PlayBufferAtOffset(g_frontendAudioBuffer, 0, 1, KsFrontendAudio_Volume());
  g_frontendPlaybackStarted = 1;
  // Matches a cursor at 0 and a write offset at 250,000, the state playback starts from.
  g_frontendPreviousCursorDistance = KS_FRONTEND_RING_HALF;
  g_frontendPlayCursor = g_frontendPreviousPlayCursor = 0;
  g_frontendBytesPlayed = 0;
  return 1;
}

uint32_t FrontendAudio_UpdatePlayback(void) {
  if (!g_frontendAudioBuffer) return g_frontendBytesPlayed;
  const uint32_t p = DirectSound_GetPlayCursor(g_frontendAudioBuffer);
  g_frontendPlayCursor = p;
  // Counts the bytes from the write offset forward to the cursor, which is the room for new data.
  // Cursor 100,000 and offset 250,000 give -150,000, so 350,000 after wrapping. Equal positions
  // count as a whole free ring.
  int32_t distance = (int32_t)p - (int32_t)g_frontendStreamWriteOffset;
  if (distance <= 0) distance += (int32_t)KS_FRONTEND_RING_BYTES;
  // A cursor behind the previous one has wrapped: from 490,000 to 10,000 is 20,000 bytes. Updates
  // must come more often than the ring takes to play, or whole turns go uncounted.
  g_frontendBytesPlayed += p >= g_frontendPreviousPlayCursor ? p - g_frontendPreviousPlayCursor
                                                             : p + KS_FRONTEND_RING_BYTES - g_frontendPreviousPlayCursor;
  g_frontendPreviousPlayCursor = p;
  // With nothing more written the distance grows until the cursor crosses the offset, then drops:
  // at offset 300,000, a move from 299,000 to 301,000 takes it from 499,000 to 1,000.
  if (g_frontendDrainPending && g_frontendPreviousCursorDistance > distance) {
    DirectSound_StopBuffer(g_frontendAudioBuffer);  // the cursor passed the last byte written
    g_frontendPlaybackStarted = 0;
    g_frontendDrainPending = 0;
  }
  if (g_frontendRefillEnabled) {
    // Aims to keep half a ring of data ahead of the cursor. A distance of 300,000 asks for 50,000
    // bytes, and anything over 64,000 is cut to the read area's size and made up in later updates.
    int32_t r = distance - (int32_t)KS_FRONTEND_RING_HALF;
    // Rounds down to a multiple of 4 on both sides of zero: 10 becomes 8 and -5 becomes -8.
    r = r >= 0 ? r & ~3 : -((-r + 3) & ~3);
    if (r > (int32_t)KS_FRONTEND_READ_BYTES) {
      g_frontendRefillRequestBytes = KS_FRONTEND_READ_BYTES;
      FrontendAudio_RefillStreamBuffer();
    } else if (r <= 999) {
      g_frontendRefillRequestBytes = 1000;
      // Even a ring at or above its target gets small reads, but only while 1,000 bytes fit
      // without reaching the cursor.
      if (distance > 1000) FrontendAudio_RefillStreamBuffer();
    } else {
      g_frontendRefillRequestBytes = (uint32_t)r;
      FrontendAudio_RefillStreamBuffer();
    }
  }
  g_frontendPreviousCursorDistance = distance;
  return g_frontendBytesPlayed;
}

// Makes one read of the requested size. A negative count ends playback, a positive one goes into
// the ring, and zero means the end of the file, where music drains and a loop turns to its other
// copy.
void FrontendAudio_RefillStreamBuffer(void) {
  if (!g_frontendAudioBuffer || !g_frontendStreamReadHandle) return;
  const int32_t got = ReadStream(g_frontendRefillRequestBytes);
  if (got < 0) {
    Warn("Cannot refill frontend audio stream");
    FrontendAudio_StopAndRelease();
  } else if (got > 0) {
    if (!CopyReadArea((uint32_t)got)) {
      Warn("Cannot write frontend audio buffer");
      FrontendAudio_StopAndRelease();
    }
  } else if (!g_frontendLoopAsSfx) {
    g_frontendDrainPending = 1;  // stop once the cursor passes what was written
    g_frontendRefillEnabled = 0;
  } else {
    // A loop goes on with the next chained copy, from its data on.
    xstream_Rotate_Current_Stream_File(kStream);
    // Reads the header only to step over it; these bytes never reach the ring, where they would be
    // heard as noise. Samples follow with the next refill.
    if (ReadStream(g_frontendWaveDataOffset) != (int32_t)g_frontendWaveDataOffset) {
      Warn("Cannot restart frontend audio stream");
      FrontendAudio_StopAndRelease();
    }
  }
}

// Can run at any stage of a start, as the buffer and the read handle are tested first. The pause
// depth and the count of played bytes are left as they are.
void FrontendAudio_StopAndRelease(void) {
  g_frontendRefillEnabled = 0;
  g_frontendStreamWriteOffset = 0;
  g_frontendLoopAsSfx = 0;
  g_frontendDrainPending = 0;
  xstream_Unchain_Current_Stream_File(kStream);
  // A looping stream has two chained copies, hence the second call.
  xstream_Unchain_Current_Stream_File(kStream);
  if (g_frontendAudioBuffer) {
    DirectSound_StopBuffer(g_frontendAudioBuffer);
    DirectSound_ReleaseBuffer(&g_frontendAudioBuffer);
  }
  g_frontendPlaybackStarted = 0;
  if (g_frontendStreamReadHandle) xmemhdl_Free_Handle(g_frontendStreamReadHandle);
  g_frontendStreamReadHandle = 0;
}

// --- Pause --------------------------------------------------------------------

void FrontendAudio_Pause(void) {
  if (g_frontendPauseDepth == 0) {
    if (g_frontendAudioBuffer && g_frontendPlaybackStarted) {
      // The cursor is taken before the stop, so that resuming continues from the place last heard.
      g_pausedCursor = DirectSound_GetPlayCursor(g_frontendAudioBuffer);
      DirectSound_StopBuffer(g_frontendAudioBuffer);
    }
    g_frontendSavedRefillEnabled = g_frontendRefillEnabled;
    g_frontendRefillEnabled = 0;
  }
  ++g_frontendPauseDepth;
}

void FrontendAudio_Resume(void) {
  // The count is read once, before unlocking, so the same number of locks can be taken back at the
  // end.
  const int locks = FlightDisplay_GetSurfaceLockCount();
  for (int i = 0; i < locks; ++i) FlightDisplay_UnlockSurface();
  // Only the resume that matches the outermost pause restarts the sound, so each pause needs
  // exactly one resume.
  const int8_t depth = g_frontendPauseDepth--;
  if (depth == 1) {
    if (g_frontendAudioBuffer && g_frontendPlaybackStarted)
      DirectSound_PlayBufferAtOffset(g_frontendAudioBuffer, g_pausedCursor,
                                     g_frontendLoopAsSfx || g_frontendUsesStreamBuffer, KsFrontendAudio_Volume());
    g_frontendRefillEnabled = g_frontendSavedRefillEnabled;
  }
  for (int i = 0; i < locks; ++i) FlightDisplay_LockSurface();
}
