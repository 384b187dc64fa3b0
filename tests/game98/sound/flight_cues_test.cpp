/*
 * Checks that each cue of the flight reaches the function registered for it, and that a cue
 * without a complete registration ends the program. The functions below form a full table that
 * writes its calls into g_heard; the death tests use variants of it with one entry empty. The
 * registration is global, so the first two tests set it back to null, and the last one leaves that
 * to FlightCueLog.
 */
#include "game98/sound/flight_cues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game98/sound/flight_cues_log.h"

namespace {

// The table's entries are plain functions with no context argument, so what they record has to be
// global. The test clears it before use.
std::vector<std::string> g_heard;

void Sound(int32_t effect, int32_t object) {
  g_heard.push_back("sound " + std::to_string(effect) + " " + std::to_string(object));
}
void Laser(int32_t object) { g_heard.push_back("laser " + std::to_string(object)); }
void Voice(int32_t voice) { g_heard.push_back("voice " + std::to_string(voice)); }
int Speaker() { return 1; }
void Gunsight(int32_t state) { g_heard.push_back("gunsight " + std::to_string(state)); }
void LoadEffects(const char* path, int32_t type) {
  g_heard.push_back("effects " + std::string(path) + " " + std::to_string(type));
}
void UnloadEffects() { g_heard.push_back("unload effects"); }
void Stop(int32_t effect) { g_heard.push_back("stop " + std::to_string(effect)); }
// Answers 2 for one effect and 0 for the rest, so the test can tell that the number is passed on
// as it is and not turned into yes or no.
int32_t Playing(int32_t effect) { return effect == 27 ? 2 : 0; }

// Each cue reaches the registered entry with its arguments, and the answer
// of the speaker query comes back.
TEST(FlightCues, EachCueReachesTheRegisteredSoundSystem) {
  static const KsFlightCues kCues = {Sound, Laser, Voice, Speaker, Gunsight, LoadEffects, UnloadEffects, Stop, Playing};
  g_heard.clear();
  KsFlightCues_Register(&kCues);
  KsFlightCues_Sound(12, -1);
  KsFlightCues_Laser(40);
  KsFlightCues_Voice(43);
  KsFlightCues_Gunsight(3);
  KsFlightCues_LoadEffects("BLAST.VRF", 9);
  KsFlightCues_UnloadEffects();
  KsFlightCues_Stop(24);
  EXPECT_EQ(KsFlightCues_SpeakerAvailable(), 1);
  EXPECT_EQ(KsFlightCues_Playing(27), 2);
  EXPECT_EQ(KsFlightCues_Playing(28), 0);
  KsFlightCues_Register(nullptr);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"sound 12 -1", "laser 40", "voice 43", "gunsight 3",
                                               "effects BLAST.VRF 9", "unload effects", "stop 24"}));
}

// A cue with nothing registered, or with an entry of the registered cues
// empty, stops the program and names the cue: a flight never goes silent
// because the binding missed a step.
TEST(FlightCues, ACueWithNoSoundSystemStopsTheProgram) {
  // The threadsafe style starts the test binary again for a death check, and the child repeats
  // this test up to its own case.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static const KsFlightCues kNoVoice = {Sound, Laser, nullptr, Speaker, Gunsight, LoadEffects, UnloadEffects, Stop,
                                        Playing};
  static const KsFlightCues kNoGunsight = {Sound, Laser, Voice, Speaker, nullptr, LoadEffects, UnloadEffects, Stop,
                                           Playing};
  static const KsFlightCues kNoUnload = {Sound, Laser, Voice, Speaker, Gunsight, LoadEffects, nullptr, Stop, Playing};
  static const KsFlightCues kNoStop = {Sound, Laser, Voice, Speaker, Gunsight, LoadEffects, UnloadEffects, nullptr,
                                       Playing};
  static const KsFlightCues kNoPlaying = {Sound, Laser, Voice, Speaker, Gunsight, LoadEffects, UnloadEffects, Stop,
                                          nullptr};
  // Some rows call a cue whose own entry is filled while another is empty: with kNoVoice the sound
  // cue still stops the program, and the message names 'sound', the cue that was called. The table
  // is thus judged as a whole and not entry by entry.
  struct Case {
    const KsFlightCues* cues;
    void (*cue)();
    const char* named;
  } cases[] = {
      {nullptr, [] { KsFlightCues_Sound(12, -1); }, "'sound'"},
      {nullptr, [] { KsFlightCues_Laser(40); }, "'laser'"},
      {nullptr, [] { KsFlightCues_SpeakerAvailable(); }, "'speaker_available'"},
      {&kNoVoice, [] { KsFlightCues_Voice(43); }, "'voice'"},
      {&kNoVoice, [] { KsFlightCues_Sound(12, -1); }, "'sound'"},
      {nullptr, [] { KsFlightCues_Gunsight(3); }, "'gunsight'"},
      {&kNoGunsight, [] { KsFlightCues_Gunsight(3); }, "'gunsight'"},
      {&kNoGunsight, [] { KsFlightCues_Laser(40); }, "'laser'"},
      {nullptr, [] { KsFlightCues_LoadEffects("BLAST.VRF", 9); }, "'load_effects'"},
      {&kNoUnload, [] { KsFlightCues_UnloadEffects(); }, "'unload_effects'"},
      {&kNoUnload, [] { KsFlightCues_LoadEffects("BLAST.VRF", 9); }, "'load_effects'"},
      {nullptr, [] { KsFlightCues_Stop(24); }, "'stop'"},
      {&kNoStop, [] { KsFlightCues_Stop(24); }, "'stop'"},
      {&kNoPlaying, [] { KsFlightCues_Playing(27); }, "'playing'"},
      {&kNoPlaying, [] { KsFlightCues_Sound(12, -1); }, "'sound'"},
  };
  for (const Case& c : cases) {
    KsFlightCues_Register(c.cues);
    // The cue runs in a child process, so its end leaves this loop going.
    EXPECT_DEATH(c.cue(), std::string("sound cue ") + c.named) << c.named;
  }
  KsFlightCues_Register(nullptr);
}

// A test's log takes the place of the one registered before it and gives
// it back when it goes.
TEST(FlightCues, ATestsLogStandsInForTheOneBeforeIt) {
  // The two logs answer the speaker query differently, 0 outside and 1 inside, so the answer shows
  // which one is registered.
  vantis_test::FlightCueLog outer;
  {
    vantis_test::FlightCueLog inner(nullptr, 1);
    KsFlightCues_Voice(7);
    EXPECT_EQ(KsFlightCues_SpeakerAvailable(), 1);
    EXPECT_EQ(inner.lines, std::vector<std::string>{"voice 7"});
  }
  KsFlightCues_Laser(3);
  EXPECT_EQ(KsFlightCues_SpeakerAvailable(), 0);
  // The laser stands alone here: the voice went to the inner log and was not passed on.
  EXPECT_EQ(outer.lines, std::vector<std::string>{"laser 3"});
}

}  // namespace
