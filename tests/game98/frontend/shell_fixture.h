// The 1998 front end's shell over a recording framework host: the shell
// library and game files in the host's memory, pilot files (the user area)
// in real storage, the shell record as g_shellContext and the port's host
// up, so the framework's video opens through the port as in the program
// (the software video). Each test leaves the shell, the framework and the
// fatal request as it found them.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game98/flight/storage_folders.h"
#include "port/config/preferences.h"
#include "port/config/settings_fixture.h"
#include "port/session/frontend.h"
#include "support/display_stand_in.h"
#include "support/flight_types_stand_in.h"
#include "support/ostrel_fixture.h"
#include "support/varnel_host_fake.h"
#include "support/varnel_resources.h"
#include "support/vrf_writer.h"

namespace vantis_test {

// Two-frame buttons (pictures "11" and "22") as ANIM resources of `vrf` and
// objects of `film`, each placed at (0, 0) and shown at once unless
// `script` says otherwise.
void AddTwoFrameButtons(vantis_test::VrfWriter& vrf, vantis_test::FilmBuilder& film,
                        std::initializer_list<const char*> names, const vantis_test::FilmScript* script = nullptr);

class ShellHost : public ::testing::Test {
 protected:
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override;
  void TearDown() override;
  // Puts the shell library where the shell looks first.
  void PutLibrary(const std::vector<std::string>& omit = {});
  // Puts a screen's own library ("brief640.vrf") where the front end looks
  // first: `vrf`, or without one a library of a single placeholder resource,
  // for a test that needs the room running but none of its pictures (a room
  // whose library does not open goes back to its safe screen at once).
  void PutSceneLibrary(const std::string& name, const VrfWriter& vrf);
  void PutSceneLibrary(const std::string& name);
  // The DOS front end becomes the active one (until the test ends).
  void UseDosFrontend();
  // One host frame of input: a key, or mouse buttons pressed and released.
  void Press(int key);
  void Click(uint16_t buttons);
  // One arrow key after another, each followed by view frames (`frame` runs
  // one): the pointer must reach the hot area of the control the focus
  // stands on and stay there while the frames go on (the key moves the
  // focus once); `focus`, when the room shows it, must hold the cell.
  struct ArrowStep {
    int key;
    int focus;
    int16_t left, top, right, bottom;  // the control's hot area
    const char* control;
  };
  void ExpectArrowSteps(const std::vector<ArrowStep>& steps, const std::function<void()>& frame,
                        const int16_t* focus = nullptr);
  // A room's view on the task stack: puts the pointer at (x, y), presses
  // Enter there and runs frames until the room has set its exit code and its
  // tasks have ended down to `depth`. Returns the exit code (-1: none).
  int EnterAt(int16_t x, int16_t y, int depth);
  // A room's view on the task stack: puts the pointer at (x, y) and holds
  // the left button down there for two frames, then lets it go. `held` and
  // `after` get the frame of the named ANIM actor while held and after the
  // release (-1 without the actor).
  void PressAt(int16_t x, int16_t y, const char* anim, int* held, int* after);
  // A room's view on the task stack: moves the pointer to (x, y) and runs a
  // few frames there.
  void PointAt(int16_t x, int16_t y);
  // Keeps a copy of the canvas as each frame is presented: a room's view
  // update runs after its frame went out, so the copy is taken just before
  // the room's update runs. Call once the room has set its update function.
  void WatchPresentedFrames();
  uint8_t Presented(int x, int y) const;
  // Pixels of a rectangle (left, top, right, bottom) in the last presented
  // frame that differ from `background`.
  int PresentedCount(int left, int top, int right, int bottom, uint8_t background) const;

  StorageFolders folders_{true};
  ConfigFolders config_;
  VarnelHostFake host_;
  ShellContext shell_ = {};
  LogCapture log_;
  MessageBoxRecorder boxes_;  // the fatal request's box is recorded, not shown
  QuietDisplayRegistered hosts_;  // the presentation's and the display's neighbours, quiet
  ShellPreferences saved_live_preferences_ = {};  // the live preferences, put back after the test
  // The shell's reach into the DOS edition, as the program registers it
  // (KsShellLinks): how often the music volumes were applied, and the
  // scenes whose transition the DOS front end was asked for (it keeps
  // them as they are here; the DOS tests register the DOS functions).
  static int music_volume_applies_;
  static std::vector<int> dos_transitions_;
};

// Binds the shell's sound layer to a recorder: every music call the front
// end makes lands in `calls` as "<call> <sound name> <values>" ("-" for no
// sound), with the player's effects switched on; null unbinds it.
// A voice started through it plays (one instance) until it is stopped or
// the test ends it here.
void RecordShellSoundCalls(std::vector<std::string>* calls);
void EndShellVoice(const std::string& name);
// Lets the music sounds `names` go after a test that kept them: each kept
// sound freed and its voice ended.
void FreeShellMusic(std::initializer_list<const char*> names);
// Whether the recorded shell sound calls hold `call`.
bool ShellSoundCalled(const std::vector<std::string>& calls, const char* call);

}  // namespace vantis_test
