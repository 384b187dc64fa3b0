// DirectSound as the 1998 code calls it: a device, sound buffers, their 3D
// controls and the one listener, with the published method tables, over the
// engine mixer. A secondary buffer keeps its bytes and a mutable mixer clip
// with the same samples; every Play starts a mixer voice on that clip, so a
// buffer sounds as it was last unlocked. Duplicates share the bytes, the
// clip and the lock. Every failure answers -1.
#pragma once
#include <cstdint>

#include "ostrel/audio/audio_mixer.h"
#include "ostrel/platform/threads.h"
#include "port/legacy/win_compat.h"

constexpr HRESULT KS_DSOUND_FAILED = -1;

struct DSoundDevice {
  const IDirectSoundVtbl* lpVtbl;
  uint32_t ref_count;
  DSoundBuffer* buffers;  // head of the list of its buffers
};

// What a buffer and its duplicates share. The sample bytes follow the record.
struct DSoundSharedData {
  OstrelMutex* mutex;  // recursive
  uint32_t share_count;
  OstrelAudioClip clip;
  DSoundBuffer* lock_holder;  // null: no lock outstanding
  uint32_t lock_offset;
  uint32_t lock_length1, lock_length2;
  uint8_t* bytes;
};

// A buffer does not keep its device: when the device's last release comes
// first, the buffer is cut off (its voice stopped, its share of the data
// and its 3D controls let go, its device cleared) and every call on it but
// AddRef and Release answers failure until its own last release frees it.
struct DSoundBuffer {
  const IDirectSoundBufferVtbl* lpVtbl;
  uint32_t ref_count;  // changed atomically
  DSoundDevice* device;  // null once cut off from its device
  DSoundBuffer* prev;
  DSoundBuffer* next;
  uint32_t rate;
  uint32_t channels;
  uint32_t bits;
  uint32_t length;  // bytes
  uint32_t flags;   // DSBCAPS_*
  uint32_t primary;
  DSoundSharedData* data;  // null for a primary buffer
  int32_t volume;          // hundredths of a decibel, 0 full
  int32_t pan;             // hundredths of a decibel, -10,000 left .. 10,000 right
  uint32_t frequency;      // 0: the format's rate
  OstrelAudioVoice voice;  // 0 while nothing plays
  uint32_t looping;        // of the last Play
  uint32_t position;       // bytes; where the next Play starts
  uint32_t is_3d;
  float position_3d[3];
  float velocity_3d[3];
  float min_distance, max_distance;
  DSound3DBuffer* controls;  // its 3D controls, told when the buffer goes
};

// A 3D control does not keep its buffer: when the buffer goes first (its
// last release, or its device's), the control is cut off and every call
// on it answers failure.
struct DSound3DBuffer {
  const IDirectSound3DBufferVtbl* lpVtbl;
  uint32_t ref_count;
  DSoundBuffer* buffer;  // not a reference; null once the buffer is gone
  DSound3DBuffer* next_control;
};

struct DSoundListener {
  const IDirectSound3DListenerVtbl* lpVtbl;
  uint32_t ref_count;
  float position[3], front[3], top[3], velocity[3];
  float distance_factor, rolloff_factor, doppler_factor;
};

extern const IDirectSoundVtbl g_dsoundDeviceVtbl;
extern const IDirectSoundBufferVtbl g_dsoundBufferVtbl;
extern const IDirectSound3DBufferVtbl g_dsound3DBufferVtbl;
extern const IDirectSound3DListenerVtbl g_dsoundListenerVtbl;
extern DSoundListener g_dsoundListener;

// The entry point of the 1998 code. The GUID and the outer object are not read.
HRESULT DirectSoundCreate(GUID* guid, LPDIRECTSOUND* out, LPUNKNOWN outer);

HRESULT DSoundDevice_CreateSoundBuffer(DSoundDevice* device, LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out,
                                       LPUNKNOWN outer);
HRESULT DSoundDevice_DuplicateSoundBuffer(DSoundDevice* device, LPDIRECTSOUNDBUFFER source,
                                          LPDIRECTSOUNDBUFFER* out);

// The mixer's values for the stored levels.
float DSound_GainFromVolume(int32_t volume);
float DSound_PanFromPan(int32_t pan);
float DSound_PitchFromFrequency(uint32_t frequency, uint32_t rate);
