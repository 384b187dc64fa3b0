#include "port/legacy/winmm.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "ostrel/audio/audio_decode.h"
#include "ostrel/audio/audio_mixer.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/threads.h"

static const char* const kWinmmCategory = "ostrel.winmm";

enum : int32_t { CD_REQUEST_NONE = 0, CD_REQUEST_PLAY = 1, CD_REQUEST_STOP = 2, CD_REQUEST_QUIT = 3 };
enum : uint32_t { CD_CHUNK_FRAMES = 4096, CD_FRAMES_PER_SECOND = 75 };

// Lock order: the mutex below, then the mixer's. Every request field, the
// stream handle and the volume are read and written only under the mutex;
// the condition carries both "a new request" and "a request completed".
struct CdAudioState {
  OstrelVfs* vfs;
  OstrelVfsRoot root;
  char folder[OSTREL_WINMM_FOLDER_CAPACITY];
  int32_t configured;
  MCIDEVICEID device_id;  // 0: closed
  MCIDEVICEID last_id;
  int32_t tmsf;  // the caller selected the track/minute/second/frame format
  int32_t track_count;
  int32_t track_present[OSTREL_WINMM_MAX_TRACKS + 1];  // by track number 1..30
  int64_t track_duration_us[OSTREL_WINMM_MAX_TRACKS + 1];
  DWORD volume = 0xFFFFFFFFu;  // as last set
  OstrelMutex* mutex;
  OstrelCondition* condition;
  OstrelThread* worker;
  int32_t request_kind;
  uint64_t request_serial;
  uint64_t completed_serial;
  OstrelVfsFile* request_file;  // opened by MCI_PLAY, taken by the worker
  char request_path[OSTREL_WINMM_PATH_CAPACITY];
  int64_t request_start_us;
  int64_t request_end_us;
  OstrelAudioStream stream;
};

static CdAudioState g_cd;

// The worker's decode buffer: interleaved stereo.
static int16_t s_chunk[CD_CHUNK_FRAMES * 2];

static float GainOfVolume(DWORD volume) { return (float)(volume & 0xFFFFu) / 65535.0f; }

static int BuildTrackPath(char* buffer, size_t capacity, const char* folder, int track) {
  int length = std::snprintf(buffer, capacity, "%s/Track%02d.ogg", folder, track);
  return length > 0 && (size_t)length < capacity;
}

static void ClearTracks(void) {
  g_cd.track_count = 0;
  std::memset(g_cd.track_present, 0, sizeof g_cd.track_present);
  std::memset(g_cd.track_duration_us, 0, sizeof g_cd.track_duration_us);
}

// Mutex held.
static void DropUntakenFile(void) {
  if (g_cd.request_file) OstrelVfs_Close(g_cd.request_file);
  g_cd.request_file = nullptr;
}

// Mutex held. Pausing wakes a worker asleep in the stream's wait for space;
// flushing drops what the old request queued.
static void SilenceStream(void) {
  if (!g_cd.stream) return;
  Ostrel_AudioStreamPause(g_cd.stream);
  Ostrel_AudioStreamFlush(g_cd.stream);
}

// Mutex held. Posts a request and wakes the worker; returns its serial.
static uint64_t PostRequest(int32_t kind) {
  g_cd.request_kind = kind;
  ++g_cd.request_serial;
  Ostrel_ConditionBroadcast(g_cd.condition);
  return g_cd.request_serial;
}

static int IsCurrent(uint64_t serial) {
  Ostrel_MutexLock(g_cd.mutex);
  int current = g_cd.request_serial == serial;
  Ostrel_MutexUnlock(g_cd.mutex);
  return current;
}

// Stops playback and returns once the worker has acknowledged the stop, so
// no decode of an older request runs afterwards and its decoder is closed.
// The worker may be asleep in the mixer waiting for room in a full stream,
// which only the mixer's reads would end: pausing the stream wakes it
// before we wait, or this wait would never end.
static void StopAndWait(void) {
  Ostrel_MutexLock(g_cd.mutex);
  DropUntakenFile();
  SilenceStream();
  uint64_t serial = PostRequest(CD_REQUEST_STOP);
  if (g_cd.worker)
    while (g_cd.completed_serial < serial) Ostrel_ConditionWait(g_cd.condition, g_cd.mutex);
  Ostrel_MutexUnlock(g_cd.mutex);
}

// Takes the stream out under the mutex and closes it outside.
static void CloseStream(void) {
  Ostrel_MutexLock(g_cd.mutex);
  OstrelAudioStream stream = g_cd.stream;
  g_cd.stream = 0;
  Ostrel_MutexUnlock(g_cd.mutex);
  if (stream) Ostrel_AudioStreamClose(stream);
}

// ---------------------------------------------------------------------------
// The worker

static void DecodeRequest(uint64_t serial, OstrelVfsFile* file, const char* path, int64_t start_us,
                          int64_t end_us) {
  OstrelAudioDecoder* decoder = Ostrel_AudioDecoderOpenFile(file, path);
  if (!decoder) return;
  if (!IsCurrent(serial)) {
    Ostrel_AudioDecoderClose(decoder);
    return;
  }
  OstrelAudioDecoderInfo info = {};
  Ostrel_AudioDecoderGetInfo(decoder, &info);
  if (info.sample_rate <= 0 || info.channels != 2 || !Ostrel_AudioDecoderSeekUs(decoder, start_us)) {
    Ostrel_AudioDecoderClose(decoder);
    return;
  }

  Ostrel_MutexLock(g_cd.mutex);
  int current = g_cd.request_serial == serial;
  float gain = GainOfVolume(g_cd.volume);
  Ostrel_MutexUnlock(g_cd.mutex);
  OstrelAudioStream stream = 0;
  if (current)
    stream = Ostrel_AudioStreamOpen(info.sample_rate, 2, OSTREL_AUDIO_FORMAT_S16, (uint64_t)info.sample_rate, gain);
  if (!stream) {  // superseded, or the mixer has no room or is not running
    Ostrel_AudioDecoderClose(decoder);
    return;
  }

  OstrelAudioStream previous = 0;
  Ostrel_MutexLock(g_cd.mutex);
  current = g_cd.request_serial == serial;
  if (current) {
    previous = g_cd.stream;
    g_cd.stream = stream;
    Ostrel_AudioStreamPlay(stream);
  }
  Ostrel_MutexUnlock(g_cd.mutex);
  if (!current) {
    Ostrel_AudioStreamClose(stream);
    Ostrel_AudioDecoderClose(decoder);
    return;
  }
  if (previous) Ostrel_AudioStreamClose(previous);

  uint64_t frames = (uint64_t)(end_us - start_us) * (uint64_t)info.sample_rate / 1000000u;
  while (frames > 0 && IsCurrent(serial)) {
    uint64_t count = frames < (uint64_t)CD_CHUNK_FRAMES ? frames : (uint64_t)CD_CHUNK_FRAMES;
    // A stop, a newer play or shutdown pauses the stream first, which ends
    // this wait; a closed stream ends it too.
    if (!Ostrel_AudioStreamWaitWritable(stream, count)) break;
    if (!IsCurrent(serial)) break;
    size_t decoded = Ostrel_AudioDecoderRead(decoder, s_chunk, (size_t)count);
    if (decoded == 0) break;
    if (!IsCurrent(serial)) break;
    uint64_t written = Ostrel_AudioStreamWrite(stream, s_chunk, decoded);
    if (written < decoded) break;
    frames -= written;
  }
  Ostrel_AudioDecoderClose(decoder);
}

static int CdWorker(void*) {
  uint64_t seen = 0;
  char path[OSTREL_WINMM_PATH_CAPACITY];
  Ostrel_MutexLock(g_cd.mutex);
  for (;;) {
    while (g_cd.request_serial == seen) Ostrel_ConditionWait(g_cd.condition, g_cd.mutex);
    uint64_t serial = g_cd.request_serial;
    int32_t kind = g_cd.request_kind;
    if (kind == CD_REQUEST_QUIT) {
      g_cd.completed_serial = serial;
      Ostrel_ConditionBroadcast(g_cd.condition);
      break;
    }
    if (kind == CD_REQUEST_PLAY) {
      OstrelVfsFile* file = g_cd.request_file;
      g_cd.request_file = nullptr;
      std::memcpy(path, g_cd.request_path, sizeof path);
      int64_t start_us = g_cd.request_start_us;
      int64_t end_us = g_cd.request_end_us;
      Ostrel_MutexUnlock(g_cd.mutex);
      // A play posted and then superseded before the worker woke has had
      // its file closed by the newer request: nothing to decode.
      if (file) DecodeRequest(serial, file, path, start_us, end_us);
      Ostrel_MutexLock(g_cd.mutex);
    }
    if (g_cd.completed_serial < serial) g_cd.completed_serial = serial;
    Ostrel_ConditionBroadcast(g_cd.condition);
    seen = serial;
  }
  Ostrel_MutexUnlock(g_cd.mutex);
  return 0;
}

// ---------------------------------------------------------------------------
// Configuration and shutdown

int OstrelWinmm_ConfigureCdAudio(const OstrelWinmmCdConfig* config) {
  if (!config || !config->vfs || !config->folder || !config->folder[0]) return 0;
  if (!g_cd.mutex) g_cd.mutex = Ostrel_MutexCreate();
  if (!g_cd.condition) g_cd.condition = Ostrel_ConditionCreate();
  if (!g_cd.mutex || !g_cd.condition) {
    OstrelWinmm_Shutdown();
    return 0;
  }
  if (std::strlen(config->folder) >= OSTREL_WINMM_FOLDER_CAPACITY) return 0;
  g_cd.vfs = config->vfs;
  g_cd.root = config->root;
  std::snprintf(g_cd.folder, sizeof g_cd.folder, "%s", config->folder);
  Ostrel_MutexLock(g_cd.mutex);
  g_cd.volume = 0xFFFFFFFFu;
  Ostrel_MutexUnlock(g_cd.mutex);
  g_cd.configured = 1;
  return 1;
}

// The worker is woken (its stream paused) before it is told to quit and
// joined, and the stream is closed only after it is gone: neither a decoder
// nor a stream outlives the device.
void OstrelWinmm_Shutdown(void) {
  if (g_cd.mutex && g_cd.condition) {
    if (g_cd.device_id) {
      if (g_cd.worker) StopAndWait();
      CloseStream();
      ClearTracks();
      g_cd.device_id = 0;
    }
    if (g_cd.worker) {
      Ostrel_MutexLock(g_cd.mutex);
      DropUntakenFile();
      SilenceStream();
      PostRequest(CD_REQUEST_QUIT);
      Ostrel_MutexUnlock(g_cd.mutex);
      Ostrel_ThreadJoin(g_cd.worker);
      g_cd.worker = nullptr;
    }
    CloseStream();
  }
  if (g_cd.request_file) OstrelVfs_Close(g_cd.request_file);
  if (g_cd.condition) Ostrel_ConditionDestroy(g_cd.condition);
  if (g_cd.mutex) Ostrel_MutexDestroy(g_cd.mutex);
  g_cd = CdAudioState{};
}

OstrelAudioStream OstrelWinmm_CdStream(void) {
  if (!g_cd.mutex) return 0;
  Ostrel_MutexLock(g_cd.mutex);
  OstrelAudioStream stream = g_cd.stream;
  Ostrel_MutexUnlock(g_cd.mutex);
  return stream;
}

// ---------------------------------------------------------------------------
// MCI

// Finds the tracks: missing numbers are skipped, but a track file that does
// not decode or has no length fails the whole scan.
static int ScanTracks(void) {
  ClearTracks();
  char path[OSTREL_WINMM_PATH_CAPACITY];
  for (int track = 1; track <= (int)OSTREL_WINMM_MAX_TRACKS; ++track) {
    if (!BuildTrackPath(path, sizeof path, g_cd.folder, track)) break;
    if (!OstrelVfs_Exists(g_cd.vfs, g_cd.root, path)) continue;
    OstrelAudioDecoder* decoder = Ostrel_AudioDecoderOpen(g_cd.vfs, g_cd.root, path);
    OstrelAudioDecoderInfo info = {};
    if (decoder) Ostrel_AudioDecoderGetInfo(decoder, &info);
    Ostrel_AudioDecoderClose(decoder);
    if (!decoder || info.duration_us < 1) {
      ClearTracks();
      return 0;
    }
    g_cd.track_present[track] = 1;
    g_cd.track_duration_us[track] = info.duration_us;
    g_cd.track_count = track;
  }
  return g_cd.track_count >= 1;
}

static void CloseDevice(void) {
  StopAndWait();
  CloseStream();
  ClearTracks();
  g_cd.tmsf = 0;
  g_cd.device_id = 0;
}

static MCIERROR MciOpen(MCI_OPEN_PARMSA* parameters, DWORD_PTR flags) {
  if (!parameters || !(flags & MCI_OPEN_TYPE) || !parameters->lpstrDeviceType ||
      strcasecmp(parameters->lpstrDeviceType, "cdaudio") != 0 || !g_cd.configured)
    return MCIERR_INVALID_DEVICE_ID;
  if (g_cd.device_id) CloseDevice();
  if (!ScanTracks()) return MCIERR_INVALID_DEVICE_ID;
  if (!g_cd.worker) g_cd.worker = Ostrel_ThreadCreate("ostrel-cdaudio", CdWorker, nullptr);
  if (!g_cd.worker) {
    ClearTracks();
    return MCIERR_INVALID_DEVICE_ID;
  }
  g_cd.last_id = g_cd.last_id == 0xFFFFFFFFu ? 1 : g_cd.last_id + 1;
  g_cd.device_id = g_cd.last_id;
  parameters->wDeviceID = g_cd.device_id;
  return 0;
}

// A TMSF position's minutes, seconds and frames in microseconds.
static int64_t TmsfToUs(DWORD tmsf) {
  return ((int64_t)MCI_TMSF_MINUTE(tmsf) * 60 + MCI_TMSF_SECOND(tmsf)) * 1000000 +
         (int64_t)MCI_TMSF_FRAME(tmsf) * 1000000 / CD_FRAMES_PER_SECOND;
}

static MCIERROR MciPlay(MCIDEVICEID device, const MCI_PLAY_PARMS* parameters, DWORD_PTR flags) {
  if (!parameters || device != g_cd.device_id || !g_cd.tmsf) return MCIERR_INVALID_DEVICE_ID;
  if (!(flags & MCI_FROM)) return MCIERR_UNSUPPORTED_FUNCTION;
  int track = MCI_TMSF_TRACK(parameters->dwFrom);
  if (track < 1 || track > g_cd.track_count || !g_cd.track_present[track]) return MCIERR_OUTOFRANGE;
  int64_t start_us = TmsfToUs(parameters->dwFrom);
  int64_t end_us = g_cd.track_duration_us[track];
  if (flags & MCI_TO) {
    int64_t to_us = TmsfToUs(parameters->dwTo);  // its track byte is not read
    if (to_us < end_us) end_us = to_us;
  }
  if (start_us >= end_us) return MCIERR_OUTOFRANGE;
  char path[OSTREL_WINMM_PATH_CAPACITY];
  if (!BuildTrackPath(path, sizeof path, g_cd.folder, track)) return MCIERR_INVALID_DEVICE_ID;
  OstrelVfsFile* file = nullptr;
  if (!OstrelVfs_Open(g_cd.vfs, g_cd.root, path, OSTREL_VFS_READ, &file)) return MCIERR_INVALID_DEVICE_ID;

  Ostrel_MutexLock(g_cd.mutex);
  DropUntakenFile();
  SilenceStream();
  g_cd.request_file = file;
  std::memcpy(g_cd.request_path, path, sizeof path);
  g_cd.request_start_us = start_us;
  g_cd.request_end_us = end_us;
  PostRequest(CD_REQUEST_PLAY);
  Ostrel_MutexUnlock(g_cd.mutex);
  return 0;  // MCI_NOTIFY is accepted; no completion message is ever posted
}

static MCIERROR MciStatus(MCIDEVICEID device, MCI_STATUS_PARMS* parameters, DWORD_PTR flags) {
  if (!parameters || device != g_cd.device_id) return MCIERR_INVALID_DEVICE_ID;
  if (!(flags & MCI_STATUS_ITEM)) return MCIERR_UNSUPPORTED_FUNCTION;
  if (parameters->dwItem == MCI_STATUS_NUMBER_OF_TRACKS) {
    parameters->dwReturn = (DWORD_PTR)g_cd.track_count;
    return 0;
  }
  if (parameters->dwItem != MCI_STATUS_LENGTH || !(flags & MCI_TRACK)) return MCIERR_UNSUPPORTED_FUNCTION;
  DWORD track = parameters->dwTrack;
  if (track < 1 || track > (DWORD)g_cd.track_count) return MCIERR_OUTOFRANGE;
  int64_t duration_us = g_cd.track_duration_us[track];
  DWORD minutes = (DWORD)(duration_us / 60000000);
  DWORD seconds = (DWORD)(duration_us / 1000000 % 60);
  DWORD frames = (DWORD)(duration_us % 1000000 * CD_FRAMES_PER_SECOND / 1000000);
  parameters->dwReturn = (DWORD_PTR)((minutes & 0xFF) | ((seconds & 0xFF) << 8) | ((frames & 0xFF) << 16));
  return 0;
}

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
  switch (message) {
    case MCI_OPEN:
      return MciOpen(reinterpret_cast<MCI_OPEN_PARMSA*>(parameters), flags);
    case MCI_CLOSE:
      if (!g_cd.device_id || device != g_cd.device_id) return MCIERR_INVALID_DEVICE_ID;
      CloseDevice();
      return 0;
    case MCI_PLAY:
      return MciPlay(device, reinterpret_cast<const MCI_PLAY_PARMS*>(parameters), flags);
    case MCI_STOP:
      if (!g_cd.device_id || device != g_cd.device_id) return MCIERR_INVALID_DEVICE_ID;
      StopAndWait();
      return 0;
    case MCI_SET:
      if (!g_cd.device_id || device != g_cd.device_id) return MCIERR_INVALID_DEVICE_ID;
      if ((flags & MCI_SET_TIME_FORMAT) && parameters &&
          reinterpret_cast<const MCI_SET_PARMS*>(parameters)->dwTimeFormat == MCI_FORMAT_TMSF) {
        g_cd.tmsf = 1;
        return 0;
      }
      return MCIERR_UNSUPPORTED_FUNCTION;
    case MCI_STATUS:
      if (!g_cd.device_id) return MCIERR_INVALID_DEVICE_ID;
      return MciStatus(device, reinterpret_cast<MCI_STATUS_PARMS*>(parameters), flags);
    default:
      Ostrel_LogWarn(kWinmmCategory, "unsupported MCI message 0x%x", message);
      return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

// ---------------------------------------------------------------------------
// Auxiliary audio

UINT auxGetNumDevs(void) { return g_cd.configured ? 1 : 0; }

MMRESULT auxGetDevCapsA(UINT_PTR device, LPAUXCAPSA caps, UINT size) {
  if (device != 0) return MMSYSERR_BADDEVICEID;
  if (!caps || size < sizeof(AUXCAPSA)) return MCIERR_OUTOFRANGE;
  std::memset(caps, 0, sizeof(AUXCAPSA));
  std::snprintf(caps->szPname, sizeof caps->szPname, "%s", "Ostrel CD Audio");
  caps->wTechnology = AUXCAPS_CDAUDIO;
  caps->dwSupport = AUXCAPS_VOLUME | AUXCAPS_LRVOLUME;
  return MMSYSERR_NOERROR;
}

MMRESULT auxGetVolume(UINT device, LPDWORD volume) {
  if (device != 0) return MMSYSERR_BADDEVICEID;
  if (!volume) return MCIERR_OUTOFRANGE;
  if (!g_cd.mutex) {
    *volume = g_cd.volume;
    return MMSYSERR_NOERROR;
  }
  Ostrel_MutexLock(g_cd.mutex);
  *volume = g_cd.volume;
  Ostrel_MutexUnlock(g_cd.mutex);
  return MMSYSERR_NOERROR;
}

MMRESULT auxSetVolume(UINT device, DWORD volume) {
  if (device != 0) return MMSYSERR_BADDEVICEID;
  if (!g_cd.mutex) {
    g_cd.volume = volume;
    return MMSYSERR_NOERROR;
  }
  Ostrel_MutexLock(g_cd.mutex);
  g_cd.volume = volume;
  if (g_cd.stream) Ostrel_AudioStreamSetGain(g_cd.stream, GainOfVolume(volume));
  Ostrel_MutexUnlock(g_cd.mutex);
  return MMSYSERR_NOERROR;
}
