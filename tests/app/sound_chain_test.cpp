// The game's sound through the program's own chain: the application's frames
// tick the port, which advances the music system, whose output thread feeds
// the platform's mixer. Each step is the program's whole frame, presentation
// included, so a fault anywhere in the frame (a fatal renderer request) fails
// the test too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/game_links.h"
#include "dos94/sound/gamesnd.h"
#include "ostrel/audio/audio_mixer.h"
#include "ostrel/audio/audio_stream.h"
#include "port/music/midi_backend.h"
#include "port/present/render_snapshot.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "session_fixture.h"
#include "sonary/digital/audio_output.h"
#include "linked_game.h"
#include "support/framework_sound.h"
#include "support/midi_sound_writer.h"
#include "support/voc_writer.h"
#include "varnel/task.h"
#include "varnel/xmemhdl.h"
#include "varnel/xsound.h"

using namespace vantis_test;

namespace {

void StayingScreen(ShellContext*) {
  static const VarnelTaskOps kStay = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr,
                                      nullptr, nullptr};
  varnel_task_push(&kStay);
}

class SoundChain : public GameHost {
 protected:
  void TearDown() override {
    vantis_test::StopLinkedGame();
    KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, nullptr);
    GameHost::TearDown();
  }
  // The program over `config`, its front end staying in its first scene,
  // and a platform mixer that this test renders in place of a device.
  void Start(const std::string& config) {
    Ostrel_AudioShutdown();
    ASSERT_EQ(Ostrel_AudioInitWithoutDevice(), 1);
    RunSetup(config, true);
    KsFrontend_SetSceneEntry(KS_SCENE_LOGO640, StayingScreen);
    vantis_test::StartLinkedGame();
    for (int i = 0; i < 20 && !(g_shellContext && g_shellContext->step == 1); ++i)
      ASSERT_EQ(KsApplication_RunFrameAt(10000), 1);
    ASSERT_TRUE(g_shellContext && g_shellContext->step == 1) << "the front end shows its first scene";
  }
  // Runs the program for `rounds` frames of 10 ms, mixing what the platform
  // plays meanwhile; the largest sample heard.
  static int Loudest(int rounds) {
    int loudest = 0;
    std::vector<int16_t> mix(2 * 480);
    for (int round = 0; round < rounds; ++round) {
      EXPECT_EQ(KsApplication_RunFrameAt(10000), 1) << "the frame loop ended";
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (Ostrel_AudioStreamQueuedFrames(KsAudioOutput_Stream()) < 480 &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      EXPECT_EQ(Ostrel_AudioRender(mix.data(), 480), 1);
      for (int16_t sample : mix) loudest = std::max(loudest, std::abs((int)sample));
    }
    return loudest;
  }
};

}  // namespace

TEST_F(SoundChain, AMidiSoundOnTheFm4BackEndIsHeard) {
  Start("version: 1\nmusic:\n  arrangement: \"gmid\"\n  backend: \"fm4\"\n");
  ASSERT_EQ(KsMidiBackend_UsesSonary(), 1);
  FrameworkSound song(VARNEL_SOUND_KIND_MUSIC, MidiContainer("GMD ", {MidiTrackWriter()
                                                                          .Program(0, 0, 74)
                                                                          .NoteOn(0, 0, 60, 110)
                                                                          .NoteOff(1920, 0, 60)
                                                                          .EndOfTrack(0)
                                                                          .Bytes()}));
  ASSERT_EQ(Dos94_soundext_Start_Resource_Sound(song.sound), 0);
  EXPECT_GT(Loudest(60), 500);
}

// The shipped configuration plays the recorded soundtrack: no MIDI back end,
// the music system's digital sounds only.
TEST_F(SoundChain, ADigitalSoundUnderTheRecordedSoundtrackIsHeard) {
  Start("");
  ASSERT_EQ(KsMidiBackend_UsesSonary(), 0);
  FrameworkSound effect(VARNEL_SOUND_KIND_DIGITAL,
                        VocWriter().Data(VOC_RATE_22K, VocRamp(0, 20000)).Terminator().Bytes());
  ASSERT_EQ(Dos94_soundext_Start_Resource_Sound(effect.sound), 0);
  EXPECT_GT(Loudest(60), 500);
}
