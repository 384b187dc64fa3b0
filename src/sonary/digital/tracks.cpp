/*
 * Manages the playing sounds: it takes a track, sets up its memory or stream source, links it into
 * the playing list, and on each tick lets the dispatcher add every listed track to one mixed
 * frame. All calls share g_tracks, in which a track is free when its sound is 0 and is linked only
 * after its source is ready. SnTracks_Init must run first, because it pairs the tracks with their
 * dispatch records and starts the renderer, mixer and streamer. Parameters are looked up by sound
 * id and act on the first matching track in the list.
 */
#include "sonary/digital/tracks.h"

#include "sonary/core/debug.h"
#include "sonary/core/fades.h"
#include "sonary/core/instance.h"
#include "sonary/core/midi.h"
#include "sonary/core/triggers.h"
#include "sonary/core/utils.h"
#include "sonary/digital/digital.h"
#include "sonary/digital/dispatch.h"
#include "sonary/digital/mixer.h"
#include "sonary/digital/streamer.h"
#include "sonary/digital/wave_renderer.h"

namespace {

struct SnTracksState {
  SnTrack tracks[SN_TRACK_COUNT];
  SnDispatch dispatch[SN_TRACK_COUNT];
  SnTrack* head;
  int32_t used;
  int32_t paused;  // 0 running, 1 paused, 2 first tick paused, 3 later ticks
};

SnTracksState g_tracks;

// A group outside the table counts as full volume, 127.
int32_t GroupVolume(SonaryInstance* instance, int32_t group) {
  return group >= 0 && group < SN_GROUP_COUNT ? instance->groups.effective[group] : 127;
}

// The + 1 keeps full volume intact: 127 in a group at 127 gives 128 x 127 / 128 = 127. Volume 64
// in a group at 100 gives 65 x 100 / 128 = 50. The result is stored, so it must be recomputed
// whenever volume, group or group level changes.
void Recompute(SonaryInstance* instance, SnTrack* track) {
  track->effective_volume = (track->volume + 1) * GroupVolume(instance, track->group) / 128;
}

void Link(SnTrack* track) {
  track->previous = nullptr;
  track->next = g_tracks.head;
  if (g_tracks.head) g_tracks.head->previous = track;
  g_tracks.head = track;
}

void Unlink(SnTrack* track) {
  if (track->previous) track->previous->next = track->next;
  if (track->next) track->next->previous = track->previous;
  if (g_tracks.head == track) g_tracks.head = track->next;
  track->previous = track->next = nullptr;
}

// Does not touch the list: a linked track must go through Unlink first. The new generation tells a
// running tick that the track it noted is gone.
void Free(SnTrack* track) {
  track->sound = 0;
  ++track->generation;
}

// The track to take for a new sound: a free one, else the playing track of
// the lowest priority (the earliest started among equals) when the new
// sound's priority is not below it.
SnTrack* TakeTrack(SonaryInstance* instance, int32_t priority) {
  for (int32_t i = 0; i < g_tracks.used; ++i)
    if (g_tracks.tracks[i].sound == 0) return &g_tracks.tracks[i];
  // Pre-empting is how a full table is meant to work, not a fault: the game
  // plays on four tracks, and in a fight the engine's loop and three effects
  // fill them many times a flight (each held track is mid-sound; none is
  // left behind). The message keeps its words but goes to the trace log.
  SnDebug_LogTrace(instance, "ERR: no spare tracks, will try to preempt...");
  SnTrack* victim = nullptr;
  // The walk runs from newest to oldest, so <= lets an older track of equal priority replace the
  // choice.
  for (SnTrack* t = g_tracks.head; t; t = t->next)
    if (!victim || t->priority <= victim->priority) victim = t;
  if (!victim || priority < victim->priority) return nullptr;
  SnTracks_Clear(instance, victim);
  return victim;
}

}  // namespace

int32_t SnTracks_Init(SonaryInstance* instance) {
  SnDebug_LogMsg(instance, "TRACKS module...");
  // The core's start has already replaced a mix count outside 1..16 by 4.
  int32_t count = instance->settings.wave_mix_count;
  if (count < 1 || count > SN_TRACK_COUNT) count = 4;
  g_tracks = SnTracksState{};
  g_tracks.used = count;
  for (int32_t i = 0; i < SN_TRACK_COUNT; ++i) {
    // The pairing is made for all sixteen tracks, even though only the first `used` of them are
    // ever taken.
    g_tracks.tracks[i].dispatch = &g_tracks.dispatch[i];
    g_tracks.dispatch[i].track = &g_tracks.tracks[i];
  }
  if (SnWaveRenderer_Init(instance) != 0 || SnMixer_Init(instance) != 0) return -1;
  SnStreamer_Init();
  return 0;
}

// The loop ends because each SnTracks_Clear unlinks the head. That relies on a linked track never
// having sound 0, for which SnTracks_Clear returns at once.
int32_t SnTracks_Deinit(SonaryInstance* instance) {
  while (g_tracks.head) SnTracks_Clear(instance, g_tracks.head);
  SnMixer_Reset();
  SnWaveRenderer_Deinit();
  g_tracks.paused = 0;
  return 0;
}

int32_t SnTracks_Pause(SonaryInstance*) {
  g_tracks.paused = 1;
  return 0;
}

int32_t SnTracks_Resume(SonaryInstance*) {
  g_tracks.paused = 0;
  return 0;
}

int32_t SnTracks_PausedState(void) { return g_tracks.paused; }

void SnTracks_Update(SonaryInstance* instance) {
  // The first tick after a pause produces no frame at all. Later ones still write frames, but with
  // no track added, so they carry silence and the tracks keep their place.
  if (g_tracks.paused == 1) {
    g_tracks.paused = 2;
    return;
  }
  if (g_tracks.paused >= 2) g_tracks.paused = 3;
  SnDigital_Lock();
  SnMidi_Lock(instance);
  // Without a free frame the tick plays nothing, so no track advances.
  SnWaveFrame* frame = SnWaveRenderer_AcquireProduceFrame();
  if (frame && SnMixer_prepareDigitalOutput(frame, frame->mix) == 0) {
    if (g_tracks.paused == 0) {
      // The tracks that play when the tick begins, each played only while it
      // still holds the sound it held then (a marker's command may stop or
      // replace any of them).
      SnTrack* playing[SN_TRACK_COUNT];
      // The pointer alone cannot show a replacement, since a track may be freed and taken again
      // within the tick: generation 7 becomes 8 when freed and 9 when taken.
      uint32_t generations[SN_TRACK_COUNT];
      int32_t count = 0;
      for (SnTrack* t = g_tracks.head; t && count < SN_TRACK_COUNT; t = t->next) {
        playing[count] = t;
        generations[count++] = t->generation;
      }
      for (int32_t i = 0; i < count; ++i) {
        if (playing[i]->generation != generations[i] || playing[i]->sound == 0) continue;
        SnDispatch_PlaySoundFrame(instance, playing[i]);
        // A command may have ended the whole system; its stop reset everything.
        if (!instance->initialised) return;
      }
    }
    SnMixer_audioWriteToDriver();
  }
  SnMidi_Unlock(instance);
  SnDigital_Unlock();
}

// Returns 0, -6 when no track can be taken, or -1 for an invalid sound or a source that fails to
// open. Preempting happens before the source is set up, so the replaced sound stays stopped even
// if the new one then fails.
int32_t SnTracks_StartSound(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int64_t buffer_id,
                            int32_t loop_flags) {
  if (!SnSound_IsValid(sound)) return -1;
  priority = priority < 0 ? 0 : priority > 127 ? 127 : priority;
  SnTrack* track = TakeTrack(instance, priority);
  if (!track) return -6;
  track->sound = sound;
  ++track->generation;
  track->last_marker = 0;
  track->group = 0;
  track->priority = priority;
  track->volume = 127;
  track->pan = 64;
  track->detune = track->transpose = track->user_value = 0;
  track->loop_flags = loop_flags;
  track->playback_rate = 0;
  // Must follow the volume and group assignments, from which it derives the effective volume.
  Recompute(instance, track);
  SnDispatch_Reset(track);
  int32_t result = 0;
  if (buffer_id != 0) {
    // A streamed sound waits for its first block until the stream has loaded it.
    SnStream* stream = SnStreamer_AllocSound(instance, sound, buffer_id, SN_TRACK_LARGEST_READ);
    track->dispatch->stream = stream;
    track->dispatch->stream_buffer_id = stream ? buffer_id : 0;
    if (!stream) result = -1;
  } else {
    result = SnDispatch_SeekToNextChunk(instance, track);
  }
  if (result != 0) {
    // The track is not linked yet, so freeing it is enough.
    Free(track);
    return -1;
  }
  SnDigital_Lock();
  // Linked last, so that a walk of the playing list does not meet a track without its source.
  Link(track);
  SnDigital_Unlock();
  return 0;
}

void SnTracks_Clear(SonaryInstance* instance, SnTrack* track) {
  if (!track || track->sound == 0) return;
  // Copied because Free zeroes the track's sound, while the fades and triggers are cancelled by id
  // afterwards. They go by id alone, so another track playing the same sound loses them too.
  SonarySoundId sound = track->sound;
  Unlink(track);
  SnDispatch_Release(instance, track);
  Free(track);
  SnFades_DisableForSound(instance, sound, -1);
  SnTriggers_ClearForSound(instance, sound);
}

int32_t SnTracks_StopSoundById(SonaryInstance* instance, SonarySoundId sound) {
  int32_t cleared = 0;
  for (SnTrack* t = g_tracks.head; t;) {
    // Read before the clear, which resets the track's own links.
    SnTrack* next = t->next;
    if (t->sound == sound) {
      SnTracks_Clear(instance, t);
      ++cleared;
    }
    t = next;
  }
  return cleared ? 0 : -1;
}

int32_t SnTracks_StopAllSounds(SonaryInstance* instance) {
  while (g_tracks.head) SnTracks_Clear(instance, g_tracks.head);
  return 0;
}

SnTrack* SnTracks_Find(SonarySoundId sound) {
  if (!SnSound_IsValid(sound)) return nullptr;
  for (SnTrack* t = g_tracks.head; t; t = t->next)
    if (t->sound == sound) return t;
  return nullptr;
}

SnTrack* SnTracks_Head(void) { return g_tracks.head; }

int32_t SnTracks_IsPlaying(SonarySoundId sound) { return SnTracks_Find(sound) ? 1 : 0; }

// The list is ordered by start, not by id, so each call scans it all for the smallest id above
// `after`. Starting from 0 and passing each result back visits every playing id once: tracks with
// 7, 3 and 7 give 3, 7, then 0.
SonarySoundId SnTracks_GetNextSound(SonarySoundId after) {
  SonarySoundId best = 0;
  for (SnTrack* t = g_tracks.head; t; t = t->next)
    if (t->sound > after && (best == 0 || t->sound < best)) best = t->sound;
  return best;
}

// Returns 0 when set, -4 when the sound is not playing and -5 for an unknown parameter or a value
// out of range.
int32_t SnTracks_SetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value) {
  SnTrack* track = SnTracks_Find(sound);
  if (!track) return -4;
  auto in = [value](int32_t low, int32_t high) { return value >= low && value <= high; };
  switch (id) {
    case SONARY_PARAM_GROUP:
      if (!in(0, 15)) return -5;
      track->group = value;
      Recompute(instance, track);
      return 0;
    case SONARY_PARAM_VOLUME:
      if (!in(0, 127)) return -5;
      track->volume = value;
      Recompute(instance, track);
      return 0;
    case SONARY_PARAM_PRIORITY:
      if (!in(0, 127)) return -5;
      track->priority = value;
      return 0;
    case SONARY_PARAM_PAN:
      if (!in(0, 127)) return -5;
      track->pan = value;
      return 0;
    case SONARY_PARAM_RATE: {
      SnDispatch* d = track->dispatch;
      // The rate can be changed only for sounds played from memory.
      if (d->stream || value < 0) return -5;
      // Zero returns to the sound's own rate and drops the fraction built up while resampling.
      if (value == 0) {
        track->playback_rate = 0;
        d->step = 0;
        d->phase = 0;
        return 0;
      }
      // A 16.16 step through the source per output sample: at a wave rate of 22,050, a value of
      // 11,025 gives 32,768, half a source sample. The phase is kept, so a change of rate
      // continues from the current position.
      int64_t step = (int64_t)value * 65536 / SnWaveRenderer_WaveRate();
      if (step < 1 || step > 0xFFFFFFFFll) return -5;
      track->playback_rate = value;
      d->step = (uint32_t)step;
      return 0;
    }
    case SONARY_PARAM_DETUNE:
      if (!in(-9216, 9216)) return -5;
      track->detune = value;
      return 0;
    case SONARY_PARAM_TRANSPOSE: {
      if (!in(-12, 12)) return -5;
      // Unlike the other parameters this one adds up: setting 5 and then 4 passes 9 to the wrap.
      // Only 0 sets it outright, back to no transposition.
      track->transpose = value == 0 ? 0 : SnUtils_WrapSemitones(track->transpose + value, -12, 12);
      return 0;
    }
    case SONARY_PARAM_USER:
      track->user_value = value;
      return 0;
    default:
      SnDebug_LogMsg(instance, "ERR: TrSetParam() couldn't set param %lu...", (unsigned long)(uint32_t)id);
      return -5;
  }
}

int32_t SnTracks_GetParam(SonaryInstance*, SonarySoundId sound, int32_t id) {
  SnTrack* track = SnTracks_Find(sound);
  if (!track) return -4;
  switch (id) {
    case SONARY_PARAM_TYPE:
    case SONARY_PARAM_PENDING_STARTS:
      return -1;
    // The same sound may play on several tracks; each one counts.
    case SONARY_PARAM_INSTANCES: {
      int32_t count = 0;
      for (SnTrack* t = g_tracks.head; t; t = t->next) count += t->sound == sound;
      return count;
    }
    case SONARY_PARAM_LAST_MARKER:
      return 0;
    case SONARY_PARAM_GROUP:
      return track->group;
    case SONARY_PARAM_PRIORITY:
      return track->priority;
    case SONARY_PARAM_VOLUME:
      return track->volume;
    case SONARY_PARAM_PAN:
      return track->pan;
    case SONARY_PARAM_DETUNE:
      return track->detune;
    case SONARY_PARAM_TRANSPOSE:
      return track->transpose;
    case SONARY_PARAM_USER:
      return track->user_value;
    case SONARY_PARAM_RATE:
      // An override set through SnTracks_SetParam wins; otherwise the rate of the current block is
      // reported.
      return track->playback_rate ? track->playback_rate : track->dispatch->own_rate;
    case SONARY_PARAM_STREAMED:
      return track->dispatch->stream ? 1 : 0;
    default:
      return -5;
  }
}

// Needed after the group levels change, since tracks hold their effective volume ready-made.
void SnTracks_ApplyGroupVol(SonaryInstance* instance) {
  for (SnTrack* t = g_tracks.head; t; t = t->next) Recompute(instance, t);
}

// Steps through the ids like SnTracks_GetNextSound. For a sound streamed twice the newest track is
// reported, and when none is found the output values are left untouched.
SonarySoundId SnTracks_QueryNextStream(SonarySoundId after, int32_t* ring_size, int32_t* low_water,
                                       int32_t* available) {
  SnTrack* best = nullptr;
  for (SnTrack* t = g_tracks.head; t; t = t->next)
    if (t->dispatch->stream && t->sound > after && (!best || t->sound < best->sound)) best = t;
  if (!best) return 0;
  SnStreamer_QueryStream(best->dispatch->stream, ring_size, low_water, available);
  return best->sound;
}
