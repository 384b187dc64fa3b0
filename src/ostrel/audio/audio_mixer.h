// The software mixer behind the one audio device stream: 48,000 Hz stereo
// signed 16-bit, fed by clip voices (2D or placed around a listener) and PCM
// streams. Clips, voices and streams are named by handles carrying a slot
// index and the slot's generation, so stale handles are recognised and ignored.
#pragma once
#include <SDL3/SDL.h>

#include <cstdint>

#include "ostrel/audio/audio_stream.h"

// Slot index in the low 16 bits and the slot's 16-bit generation above; 0 is never valid.
typedef uint32_t OstrelAudioClip;
// Slot index in the low 16 bits and the slot's 48-bit generation above; 0 is never valid.
typedef uint64_t OstrelAudioVoice;

enum : uint32_t {
  OSTREL_AUDIO_RATE = 48000,
  OSTREL_AUDIO_CHANNELS = 2,
  OSTREL_AUDIO_MAX_CLIPS = 2048,
  OSTREL_AUDIO_MAX_VOICES = 96,
  OSTREL_AUDIO_CHUNK_FRAMES = 1024,
  OSTREL_AUDIO_FORMAT_U8 = 0,
  OSTREL_AUDIO_FORMAT_S16 = 1,
};

struct OstrelAudioClipSlot {
  int16_t* samples;  // channels interleaved
  uint64_t frames;
  int32_t rate;
  int32_t channels;
  uint32_t voice_count;
  int32_t destroy_pending;
  int32_t is_mutable;
  int32_t source_format;  // format of writes into a mutable clip
  int32_t active;
  uint16_t generation;
};

struct OstrelAudioVoiceSlot {
  int32_t active;
  uint64_t generation;  // 48 bits used
  OstrelAudioClip clip;
  double read_position;  // frames into the clip
  double advanced;       // all steps since the start or the last reposition
  uint64_t base_frame;   // where playback started or was last repositioned
  uint64_t end_mark;     // mixed-frames count after the last rendered frame
  int32_t finished;      // a non-looping voice ran past the clip's end
  float gain;
  float pan;    // -1 left .. 1 right (2D)
  float pitch;  // playback-rate factor, above 0
  int32_t looping;
  int32_t is_3d;
  float position[3];
  float velocity[3];
  float min_distance;  // 0 or less means 1
  float max_distance;  // 0 or less means none
};

struct OstrelAudioListener {
  float position[3];
  float forward[3];
  float up[3];
  float velocity[3];
};

struct OstrelAudioClipRegion {
  uint64_t offset;  // bytes in the clip's source format
  const void* data;
  uint64_t size;  // bytes
};

struct OstrelAudioState {
  int32_t initialised;             // read by other threads through std::atomic_ref
  SDL_AudioStream* device_stream;  // null for a mixer without a device
  SDL_AudioDeviceID device;
  uint32_t device_latency;  // frames at the output rate
  int32_t paused;
  uint64_t paused_at_ns;
  SDL_Mutex* mutex;
  SDL_Condition* condition;
  uint64_t mixed_frames;  // frames handed to the device since start
  OstrelAudioClipSlot clips[OSTREL_AUDIO_MAX_CLIPS];
  OstrelAudioVoiceSlot voices[OSTREL_AUDIO_MAX_VOICES];
  OstrelAudioStreamSlot streams[OSTREL_AUDIO_MAX_STREAMS];
  float master_gain;
  OstrelAudioListener listener;
  int32_t listener_set;
  float distance_factor;
  float rolloff_factor;
  float doppler_factor;
  uint32_t stream_waiters;  // writers asleep in Ostrel_AudioStreamWaitWritable
  float accumulator[OSTREL_AUDIO_CHUNK_FRAMES * OSTREL_AUDIO_CHANNELS];
  int16_t output[OSTREL_AUDIO_CHUNK_FRAMES * OSTREL_AUDIO_CHANNELS];
};

extern OstrelAudioState g_audio;

// Lifecycle.
int Ostrel_AudioInit(void);
// A mixer without a device: nothing is played, Ostrel_AudioRender produces the
// output (offline rendering and tests).
int Ostrel_AudioInitWithoutDevice(void);
void Ostrel_AudioShutdown(void);
void Ostrel_AudioSetPaused(int paused);
void Ostrel_AudioSetMasterGain(float gain);

// Clips. format: OSTREL_AUDIO_FORMAT_U8 or OSTREL_AUDIO_FORMAT_S16.
OstrelAudioClip Ostrel_AudioClipCreate(const void* data, uint64_t frames, int32_t rate, int32_t channels,
                                       int32_t format);
OstrelAudioClip Ostrel_AudioClipCreateMutable(uint64_t frames, int32_t rate, int32_t channels, int32_t format);
// Writes all regions or, when any is out of range, none.
int Ostrel_AudioClipWrite(OstrelAudioClip clip, const OstrelAudioClipRegion* regions, uint32_t count);
void Ostrel_AudioClipDestroy(OstrelAudioClip clip);

// Voices.
OstrelAudioVoice Ostrel_AudioVoicePlay(OstrelAudioClip clip, float gain, float pan, float pitch, int looping);
OstrelAudioVoice Ostrel_AudioVoicePlayFrom(OstrelAudioClip clip, float gain, float pan, float pitch, int looping,
                                           uint64_t start_frame);
OstrelAudioVoice Ostrel_AudioVoicePlay3D(OstrelAudioClip clip, float gain, float pitch, int looping,
                                         const float* position, float min_distance, float max_distance);
OstrelAudioVoice Ostrel_AudioVoicePlay3DFrom(OstrelAudioClip clip, float gain, float pitch, int looping,
                                             const float* position, float min_distance, float max_distance,
                                             uint64_t start_frame);
int Ostrel_AudioVoiceGetCursors(OstrelAudioVoice voice, uint64_t* play_frame, uint64_t* write_frame);
int Ostrel_AudioVoiceSetPosition(OstrelAudioVoice voice, uint64_t frame);
int Ostrel_AudioVoiceSetLooping(OstrelAudioVoice voice, int looping);
void Ostrel_AudioVoiceSetGain(OstrelAudioVoice voice, float gain);
void Ostrel_AudioVoiceSetPan(OstrelAudioVoice voice, float pan);
void Ostrel_AudioVoiceSetPitch(OstrelAudioVoice voice, float pitch);
void Ostrel_AudioVoiceSet3DPosition(OstrelAudioVoice voice, const float* position);
void Ostrel_AudioVoiceSet3DVelocity(OstrelAudioVoice voice, const float* velocity);
uint64_t Ostrel_AudioVoiceStopAndGetPosition(OstrelAudioVoice voice);
void Ostrel_AudioVoiceStop(OstrelAudioVoice voice);
int Ostrel_AudioVoiceIsPlaying(OstrelAudioVoice voice);

// 3D settings.
void Ostrel_AudioSetListener(const OstrelAudioListener* listener);
void Ostrel_AudioSetDistanceModel(float distance_factor, float rolloff_factor, float doppler_factor);

// The device stream's data callback (SDL's audio thread).
void SDLCALL Ostrel_AudioCallback(void* userdata, SDL_AudioStream* stream, int additional_amount, int total_amount);
// Mixes the next frames into an interleaved stereo buffer and counts them as
// handed to the device; for a mixer without a device. While paused it gives
// silence and nothing advances, as a paused device asks for nothing. Returns 1/0.
int Ostrel_AudioRender(int16_t* output, uint64_t frames);

// A voice's left and right gains and its step through the clip per output
// frame, from its settings, the clip's rate and the listener. Mutex held.
void Ostrel_AudioComputeVoiceMix(const OstrelAudioVoiceSlot* voice, int32_t clip_rate, float* left, float* right,
                                 double* step);

// Internal to the audio modules.
int Ostrel_AudioIsRunning(void);
// Takes the mixer mutex when the mixer runs; 1 when taken.
int Ostrel_AudioLockMixer(void);
void Ostrel_AudioUnlockMixer(void);
inline uint16_t Ostrel_AudioNextGeneration16(uint16_t generation) {
  return generation >= 65535 ? (uint16_t)1 : (uint16_t)(generation + 1);
}
inline uint64_t Ostrel_AudioNextVoiceGeneration(uint64_t generation) {
  return generation >= 0xFFFFFFFFFFFFull ? 1 : generation + 1;
}
