// A running game host for the session tests: the engine library with its
// 640 x 480 window, storage over the shipped configuration and a 1998
// installation written by the fixture builders, set up as at start-up.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "ostrel/files/vfs.h"
#include "port/session/frontend.h"
#include "port/session/shell_flight.h"
#include "support/display_stand_in.h"
#include "support/flight_session_stand_in.h"
#include "support/flight_types_stand_in.h"
#include "support/input_services_stand_in.h"
#include "support/installations.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

struct KsVarnelServices;

namespace vantis_test {

// Installs what the port answers in its neighbours' tables (the input
// bridge, the front end and the presentation) and registers `display` as
// the framework host's services above the port (null: none), as the
// application's binder does with the game code's.
void BindPortTables(const KsVarnelServices* display);
void UnbindPortTables();

// The front end's neighbours above the port, every entry filled as the
// program's binder fills them, doing nothing: no DOS scene opens, transitions
// are on, the tour is available, and the display, music and shell calls are
// quiet. The game host registers it; a test changes the entries it looks at.
KsFrontendHooks QuietFrontend();

// The 1998 shell the shell-flight task runs, every entry filled as the
// program's binder fills them: its memory and resets take nothing, a flight
// starts at once (its code the front end's result) and leads to no scene,
// and a flight that could not start has no screen to go back to. The game
// host registers it; a test changes the entries it looks at.
KsShellFlightHooks StandInShell();

// A test over the game host fails at its end when anything requested a
// fatal error during it (a renderer error the run would end with), unless
// the test requests one on purpose and says so first.
class GameHost : public OstrelRunning {
 protected:
  QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  void SetUp() override;
  void TearDown() override;
  void ExpectFatalRequest() { fatal_request_expected_ = true; }
  // Runs setup over the user's config.yaml text (empty: none); the 1998
  // installation is given unless `without_ks98_` is set, the 1994 and 1993
  // ones when asked for.
  // A test that needs installations of its own puts them into `ks94_tree_`,
  // `ks93_tree_` or `ks98_extra_` first (the installations are mounted at
  // setup, and files written later may not be found), or names a 1994
  // installation it wrote itself (a folder or a disc image) in `ks94_path_`.
  void RunSetup(const std::string& user_config = "", bool with_ks94 = false, bool with_ks93 = false);
  // Steps the task stack for up to `frames` host frames until it is empty.
  int RunUntilEmpty(int frames);

  TempDir dir_;
  const FileTree* ks94_tree_ = nullptr;   // the 1994 installation (null: Ks94Installation)
  const FileTree* ks93_tree_ = nullptr;   // the 1993 installation (null: Ks93Installation)
  const FileTree* ks98_extra_ = nullptr;  // files added to the 1998 installation
  OstrelVfs* vfs_ = nullptr;
  bool fatal_request_expected_ = false;
  bool without_ks98_ = false;  // a player with the DOS editions alone
  std::string ks94_path_;  // a 1994 installation the test wrote itself: a folder or a disc image
  // The flight mode's engines and sounds, quiet until a test binds its own
  // (the linked game binds the program's).
  QuietFlightModeBound flight_mode_;
  // The input bridge's neighbours, quiet until a test binds the port's.
  QuietInputRegistered input_;
  // The presentation's and the display's neighbours, quiet until a test
  // binds the port's or the program's.
  QuietDisplayRegistered hosts_;
};

}  // namespace vantis_test
