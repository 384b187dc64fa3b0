/*
 * Adapts the track, dispatch and streamer functions to the core's table of wave operations and
 * keeps a count of wave calls under way. SnDigital_Bind fills the table, through which the core
 * then reaches the functions here. Most of them raise the count around the call they forward, and
 * Tick does nothing while it is above zero, so it does not update the tracks in the middle of such
 * a call. The count is a plain integer that makes nobody wait: it guards against re-entry, not
 * against a second thread.
 */
#include "sonary/digital/digital.h"

#include "sonary/core/instance.h"
#include "sonary/core/wave.h"
#include "sonary/digital/dispatch.h"
#include "sonary/digital/streamer.h"
#include "sonary/digital/tracks.h"

namespace {

int32_t g_waveLock = 0;

// Every call into the tracks holds the wave lock for its duration.
template <typename Call>
auto Locked(Call call) {
  // Calls may nest: an inner one takes the count from 1 to 2 and back to 1, so Tick stays blocked
  // until the outermost returns.
  SnDigital_Lock();
  auto result = call();
  SnDigital_Unlock();
  return result;
}

int32_t Init(SonaryInstance* instance) {
  g_waveLock = 0;
  // Any nonzero result from the tracks becomes -1 here.
  return SnTracks_Init(instance) == 0 ? 0 : -1;
}

int32_t Deinit(SonaryInstance* instance) {
  int32_t result = SnTracks_Deinit(instance);
  g_waveLock = 0;
  return result;
}

int32_t Pause(SonaryInstance* instance) {
  return Locked([&] { return SnTracks_Pause(instance); });
}

int32_t Resume(SonaryInstance* instance) {
  return Locked([&] { return SnTracks_Resume(instance); });
}

void Tick(SonaryInstance* instance) {
  if (g_waveLock > 0) return;
  SnTracks_Update(instance);
}

int32_t Start(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int32_t flags) {
  // The 0 before the flags stands where StreamStart passes its buffer id.
  return Locked([&] { return SnTracks_StartSound(instance, sound, priority, 0, flags); });
}

int32_t Stop(SonaryInstance* instance, SonarySoundId sound) {
  return Locked([&] { return SnTracks_StopSoundById(instance, sound); });
}

int32_t StopAll(SonaryInstance* instance) {
  return Locked([&] { return SnTracks_StopAllSounds(instance); });
}

int32_t IsPlaying(SonaryInstance*, SonarySoundId sound) { return SnTracks_IsPlaying(sound); }

SonarySoundId NextSound(SonaryInstance*, SonarySoundId after) {
  return Locked([&] { return SnTracks_GetNextSound(after); });
}

int32_t SetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id, int32_t value) {
  return Locked([&] { return SnTracks_SetParam(instance, sound, id, value); });
}

int32_t GetParam(SonaryInstance* instance, SonarySoundId sound, int32_t id) {
  return Locked([&] { return SnTracks_GetParam(instance, sound, id); });
}

void ApplyGroupVolume(SonaryInstance* instance) {
  // Locked stores and returns a result; there is none to pass on here, so the pair is written out.
  SnDigital_Lock();
  SnTracks_ApplyGroupVol(instance);
  SnDigital_Unlock();
}

int32_t StreamStart(SonaryInstance* instance, SonarySoundId sound, int32_t priority, int64_t buffer_id) {
  // An invalid id is refused before the count is touched.
  if (!SnSound_IsValid(sound)) return -1;
  return Locked([&] { return SnTracks_StartSound(instance, sound, priority, buffer_id, 0); });
}

int32_t StreamSwitch(SonaryInstance* instance, SonarySoundId sound, SonarySoundId next, void* save_buffer,
                     int32_t save_length, int32_t keep_offset) {
  return Locked([&] { return SnDispatch_SwitchStream(instance, sound, next, save_buffer, save_length, keep_offset); });
}

int32_t StreamProcess(SonaryInstance* instance) {
  return Locked([&] { return SnStreamer_ProcessStreams(instance); });
}

SonarySoundId StreamNext(SonaryInstance*, SonarySoundId after, int32_t* ring_size, int32_t* low_water,
                         int32_t* available) {
  return Locked([&] { return SnTracks_QueryNextStream(after, ring_size, low_water, available); });
}

}  // namespace

void SnDigital_Bind(void) {
  SnWaveOps ops = {};
  ops.init = Init;
  ops.deinit = Deinit;
  ops.pause = Pause;
  ops.resume = Resume;
  ops.tick = Tick;
  ops.start = Start;
  ops.stop = Stop;
  ops.stop_all = StopAll;
  ops.is_playing = IsPlaying;
  ops.next_sound = NextSound;
  ops.set_param = SetParam;
  ops.get_param = GetParam;
  ops.apply_group_volume = ApplyGroupVolume;
  ops.stream_start = StreamStart;
  ops.stream_switch = StreamSwitch;
  ops.stream_process = StreamProcess;
  ops.stream_next = StreamNext;
  SnWave_Bind(&ops);
}

int32_t SnDigital_Lock(void) { return ++g_waveLock; }

int32_t SnDigital_Unlock(void) {
  // An unlock without a lock leaves the count at 0. If it fell to -1, the next lock would only
  // bring it to 0 and Tick would run inside that call.
  if (g_waveLock > 0) --g_waveLock;
  return g_waveLock;
}

int32_t SnDigital_LockCount(void) { return g_waveLock; }
