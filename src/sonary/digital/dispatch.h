// The VOC reader of a track: walks the sound's blocks (data, markers, repeat
// sections, embedded headers, the terminator and the loop flags), and plays
// one wave frame of the track into the digital mixer, at the sound's own
// rate or resampled to a playback rate. Every read is checked against the
// size the host reports for the sound.
#pragma once
#include <cstdint>

#include "sonary/core/types.h"

struct SonaryInstance;
struct SnTrack;

enum : int32_t {
  SN_DISPATCH_END = -1,   // the sound has ended (or its data is bad)
  SN_DISPATCH_WAIT = -3,  // a stream has no data yet
  SN_DISPATCH_GONE = -7,  // a marker's command cleared the track meanwhile
};

// Resets the dispatch record of a newly taken track.
void SnDispatch_Reset(SnTrack* track);
// Reads block headers until a sound-data block is reached: 0, or one of the codes above.
int32_t SnDispatch_SeekToNextChunk(SonaryInstance* instance, SnTrack* track);
// Mixes one wave frame of the track; the track is cleared when its sound ends.
void SnDispatch_PlaySoundFrame(SonaryInstance* instance, SnTrack* track);
// A streamed sound's loading reached the end of its current block: when a
// repeat end follows, the stream drops what lies after it and reloads from
// the repeat point.
void SnDispatch_VOCLoopCallback(SonaryInstance* instance, SonarySoundId sound);
// The streamed track playing `sound` plays `next` from now on, crossfading
// from the old sound's loaded samples saved into `save_buffer` (up to
// `save_length` bytes); with keep_offset the new sound continues where the
// old one stood, else from its start. -1 when no streamed track plays the sound.
int32_t SnDispatch_SwitchStream(SonaryInstance* instance, SonarySoundId sound, SonarySoundId next, void* save_buffer,
                                int32_t save_length, int32_t keep_offset);
// Releases the track's stream.
void SnDispatch_Release(SonaryInstance* instance, SnTrack* track);
