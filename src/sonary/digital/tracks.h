// The digital tracks: up to sixteen tracks (the first wave-mix-count are
// used), each playing one VOC sound through its dispatch record, kept in a
// list of playing tracks with the most recently started first. Starting,
// preempting, stopping, the parameters, the paused state and the wave tick
// that mixes every playing track into one wave frame.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;
struct SnTrack;
struct SnStream;

enum : int32_t {
  SN_TRACK_COUNT = 16,
  SN_TRACK_LARGEST_READ = 2048,  // the largest block a track reads from its stream at once
};

enum : int32_t {
  SN_LOOP_WHOLE = 1,        // the sound restarts at its first data block
  SN_LOOP_FIRST_BLOCK = 2,  // with SN_LOOP_WHOLE: only the first data block repeats
};

struct SnDispatch {
  SnTrack* track;
  int32_t full_rate;     // the current block's time constant is above 196
  int64_t offset;        // next byte to read in the sound data
  int64_t remaining;     // sample bytes left in the current block
  int64_t repeat_point;  // offset of the last repeat-start block, 0 none
  SnStream* stream;
  int64_t stream_buffer_id;
  const uint8_t* fade_saved;  // next saved byte of a switched-away sound, null when no crossfade runs
  int64_t fade_left;
  int64_t fade_skip;
  int32_t fade_level;  // 16.16, 0..0x7F0000
  int32_t fade_slope;
  int64_t loop_start;  // offset of the first data block when looping
  int32_t own_rate;    // Hz of the current block
  uint32_t phase;      // 16-bit fraction
  uint32_t step;       // playback rate x 65,536 / wave rate, 0 when not resampling
};

struct SnTrack {
  SnTrack* previous;
  SnTrack* next;
  SnDispatch* dispatch;
  SonarySoundId sound;  // 0 when free
  int32_t last_marker;
  int32_t group;
  int32_t priority;
  int32_t volume;
  int32_t effective_volume;
  int32_t pan;
  int32_t detune;
  int32_t transpose;
  int32_t user_value;
  int32_t loop_flags;
  int32_t playback_rate;  // 0: the sound's own rate
  uint32_t generation;    // rises whenever the track is taken or freed
};

int32_t SnTracks_Init(SonaryInstance* instance);
int32_t SnTracks_Deinit(SonaryInstance* instance);
// The wave tick: one wave frame when the ring has room.
void SnTracks_Update(SonaryInstance* instance);
int32_t SnTracks_Pause(SonaryInstance* instance);
int32_t SnTracks_Resume(SonaryInstance* instance);
// 0 running, 1 paused, 2 first tick after the pause, 3 later ticks.
int32_t SnTracks_PausedState(void);

// Buffer id 0: the sound plays from memory; otherwise from a stream.
int32_t SnTracks_StartSound(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int64_t buffer_id,
                            int32_t loop_flags);
int32_t SnTracks_StopSoundById(SonaryInstance* instance, SonarySoundId sound);
int32_t SnTracks_StopAllSounds(SonaryInstance* instance);
int32_t SnTracks_IsPlaying(SonarySoundId sound);
SonarySoundId SnTracks_GetNextSound(SonarySoundId after);
int32_t SnTracks_SetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value);
int32_t SnTracks_GetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id);
void SnTracks_ApplyGroupVol(SonaryInstance* instance);
// Among the streamed tracks, the smallest sound id above `after` and its
// stream's ring size, low-water mark and available bytes; 0 when none.
SonarySoundId SnTracks_QueryNextStream(SonarySoundId after, int32_t* ring_size, int32_t* low_water, int32_t* available);
// The first playing track (list order) with the sound, or null.
SnTrack* SnTracks_Find(SonarySoundId sound);
// The playing list's head, for walking it.
SnTrack* SnTracks_Head(void);
// Unlinks the track, releases its stream, cancels the sound's fades and triggers, frees it.
void SnTracks_Clear(SonaryInstance* instance, SnTrack* track);
