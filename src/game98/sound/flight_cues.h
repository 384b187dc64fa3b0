// The flight's sound cues: the effects, the laser shots, the radio voices
// and the gunsight's tone the flight code starts, whether the voices can
// be heard, the flight's bank of effects loaded and unloaded, and an effect
// stopped or asked whether it still plays. The sound
// system that plays them lies above the flight code, so the program
// registers it here once at start. A cue with nothing registered is a
// binding fault: it stops the program with a message, never passes silently.
#pragma once
#include <cstdint>

struct KsFlightCues {
  void (*sound)(int32_t effect, int32_t object);  // an effect on an object (-1: on none)
  void (*laser)(int32_t object);                  // the laser shot of an object
  void (*voice)(int32_t voice);                   // a radio voice
  int (*speaker_available)(void);                 // 1 when the voices are loaded and can be heard
  void (*gunsight)(int32_t state);                // the gunsight's state 0..4, each frame the panel draws it
  void (*load_effects)(const char* path, int32_t type);  // the bank of a resource library, as the flight starts
  void (*unload_effects)(void);                          // as the flight's handles are freed
  void (*stop)(int32_t effect);                          // every instance of an effect
  int32_t (*playing)(int32_t effect);                    // the instances of an effect playing
};

// Puts the cues in place (the table is kept, not copied; null: none).
void KsFlightCues_Register(const KsFlightCues* cues);
const KsFlightCues* KsFlightCues_Registered(void);

void KsFlightCues_Sound(int32_t effect, int32_t object);
void KsFlightCues_Laser(int32_t object);
void KsFlightCues_Voice(int32_t voice);
int KsFlightCues_SpeakerAvailable(void);
void KsFlightCues_Gunsight(int32_t state);
void KsFlightCues_LoadEffects(const char* path, int32_t type);
void KsFlightCues_UnloadEffects(void);
void KsFlightCues_Stop(int32_t effect);
int32_t KsFlightCues_Playing(int32_t effect);
