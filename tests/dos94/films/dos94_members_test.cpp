// The DOS film modules over their member table: each scene's library and
// film for each speed class, its backdrop, where its end and Enter lead,
// and the music closes of the DOS twins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos94/films/dos94_brdg1.h"
#include "dos94/films/dos94_brdg2.h"
#include "dos94/films/dos94_death640.h"
#include "dos94/films/dos94_film.h"
#include "dos94/films/dos94_flet640.h"
#include "dos94/films/dos94_ghbay.h"
#include "dos94/films/dos94_gov2.h"
#include "dos94/films/dos94_intro1.h"
#include "dos94/films/dos94_intro2.h"
#include "dos94/films/dos94_klogo.h"
#include "dos94/films/dos94_logo640.h"
#include "dos94/films/dos94_med640.h"
#include "dos94/films/dos94_rescue64.h"
#include "dos94/films/dos94_tort640.h"
#include "dos_film_fixture.h"
#include "game98/films/brdg1.h"
#include "game98/films/brdg2.h"
#include "game98/films/death640.h"
#include "game98/films/flet640.h"
#include "game98/films/gh_bay.h"
#include "game98/films/gov2.h"
#include "game98/films/intro1.h"
#include "game98/films/intro2.h"
#include "game98/films/klogo.h"
#include "game98/films/logo640.h"
#include "game98/films/med640.h"
#include "game98/films/rescue64.h"
#include "game98/films/tort640.h"
#include "game98/frontend/shellext.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

namespace vantis_test {
namespace {

// Adds nothing to the host; it only gives these tests a suite name of their own.
class Dos94Members : public DosFilmHost {};

// Stays 0 and serves the rows that have no backdrop handle to watch. Those rows set with_backdrop
// to false, so both backdrop checks hold for them.
VarnelHandle g_none;

// One row: a scene opened at one speed class, the film it must load and where it must lead. The
// pointers refer to the module's own globals, so the test sees what the module loaded and freed.
struct Member {
  int scene;
  // DosEntry wraps a module's entry, and the entry's result is then read from g_dosEntryResult.
  void (*entry)(ShellContext*);
  int16_t speed;  // 2 full speed, 1 slower than 2, 0 slower than 1
  const char* library;
  const char* film;
  VarnelFilm** loaded;
  VarnelHandle* backdrop;  // the module's backdrop handle
  // The exit scene when the film runs out, and the one when Enter cuts it short.
  int next, skip;
  // Rows that leave this out expect a backdrop.
  bool with_backdrop = true;
};

// Plays each row twice, once to the film's end and once with Enter, and checks the film, the
// backdrop, the exit scene and what is left behind.
TEST_F(Dos94Members, EachSceneLoadsItsFilmAndLeadsOn) {
  SetPreferences(0, 0);
  // These two numbers come back as exits in several rows, such as 225, 220 and 425.
  SetPending(245, 190);
  // The speed at which the slow film takes over differs by scene: 13 keeps "brdg1_f" at speed 1
  // and changes to "brdg1_s" at 0, 14 already changes at 1, and 225 plays "medic_f" even at 0. The
  // backdrop does not simply follow the slow form either: 230 has one at full speed, while 231 has
  // one at speed 0 but not at 2.
  const Member members[] = {
      {13, DosEntry<Dos94_Brdg1_Play>, 2, "bridge1.vrf", "brdg1_f", &g_bridge1Film, &g_bridge1BackgroundHandle, 11,
       26},
      {13, DosEntry<Dos94_Brdg1_Play>, 1, "bridge1.vrf", "brdg1_f", &g_bridge1Film, &g_bridge1BackgroundHandle, 11,
       26},
      {13, DosEntry<Dos94_Brdg1_Play>, 0, "bridge1.vrf", "brdg1_s", &g_bridge1Film, &g_bridge1BackgroundHandle, 11,
       26},
      {14, DosEntry<Dos94_Brdg2_Play>, 2, "bridge2.vrf", "brdg2_f", &g_bridge2Film, &g_bridge2BackgroundHandle, 16,
       26},
      {14, DosEntry<Dos94_Brdg2_Play>, 1, "bridge2.vrf", "brdg2_s", &g_bridge2Film, &g_bridge2BackgroundHandle, 16,
       26},
      {225, DosEntry<Dos94_Med640_Play>, 2, "medical.vrf", "medic_f", &g_med640Film, &g_med640BackgroundHandle, 190,
       190},
      {225, DosEntry<Dos94_Med640_Play>, 0, "medical.vrf", "medic_f", &g_med640Film, &g_med640BackgroundHandle, 190,
       190},
      {222, DosEntry<Dos94_Tort640_Play>, 2, "torture.vrf", "trfilm_f", &g_tort640Film, &g_tort640BackgroundHandle,
       28, 28},
      {222, DosEntry<Dos94_Tort640_Play>, 1, "torture.vrf", "trfilm_s", &g_tort640Film, &g_tort640BackgroundHandle,
       28, 28},
      {230, DosEntry<Dos94_Death640_Play>, 2, "funeral.vrf", "fun1_f", &g_death640Film,
       &g_death640BackgroundHandle, 231, 28},
      {231, DosEntry<Dos94_Death640_Play>, 2, "funeral.vrf", "fun2_f", &g_death640Film,
       &g_death640BackgroundHandle, 28, 28, false},
      {231, DosEntry<Dos94_Death640_Play>, 0, "funeral.vrf", "fun2_s", &g_death640Film,
       &g_death640BackgroundHandle, 28, 28},
      {6, DosEntry<Dos94_Logo640_Play>, 2, "logo.vrf", "logo_f", &g_logo640Film, &g_logo640BackgroundHandle, 7,
       7, false},
      {6, DosEntry<Dos94_Logo640_Play>, 0, "logo.vrf", "logo_s", &g_logo640Film, &g_logo640BackgroundHandle, 7, 7},
      {10, DosEntry<Dos94_Intro1_Opening>, 2, "intro.vrf", "intro1_f", &g_intro1Film,
       &g_dos94Intro1BackgroundHandle, 13, 26, false},
      {10, DosEntry<Dos94_Intro1_Opening>, 1, "intro.vrf", "intro1_s", &g_intro1Film,
       &g_dos94Intro1BackgroundHandle, 13, 26},
      {24, DosEntry<Dos94_KLogo_KLogo>, 0, "klogo.vrf", "klogo_f", &g_klogoFilm, &g_none, 25, 26, false},
      {82, DosEntry<Dos94_Flet640_Play>, 2, "fleets.vrf", "totour_f", &g_flet640Film, &g_flet640BackgroundHandle,
       112, 112, false},
      {85, DosEntry<Dos94_Flet640_Play>, 0, "fleets.vrf", "con_s", &g_flet640Film, &g_flet640BackgroundHandle, 225,
       190},
      {86, DosEntry<Dos94_Flet640_Play>, 1, "fleets.vrf", "hegf_f", &g_flet640Film, &g_flet640BackgroundHandle, 222,
       28, false},
      {188, DosEntry<Dos94_Flet640_Play>, 2, "fleets.vrf", "plans3_f", &g_flet640Film, &g_flet640BackgroundHandle,
       189, 245, false},
      {220, DosEntry<Dos94_Rescue64_Play>, 2, "rescue.vrf", "rescr_f", &g_rescue64Film, &g_rescue64BackgroundHandle,
       85, 190, false},
      {221, DosEntry<Dos94_Rescue64_Play>, 0, "rescue.vrf", "resci_s", &g_rescue64Film, &g_rescue64BackgroundHandle,
       86, 28},
      {421, DosEntry<Dos94_Gov2_Play>, 1, "gov2.vrf", "gov2_f", &g_gov2Film, &g_gov2BackgroundHandle, 422, 245},
      {422, DosEntry<Dos94_Gov2_Play>, 1, "gov2.vrf", "gov3_s", &g_gov2Film, &g_gov2BackgroundHandle, 423, 245},
      {425, DosEntry<Dos94_Gov2_Play>, 2, "gov2.vrf", "gov6_f", &g_gov2Film, &g_gov2BackgroundHandle, 245, 245},
      {11, DosEntry<Dos94_Intro2_Attack>, 2, "intro.vrf", "intro2_f", &g_intro2Film, &g_none, 15, 26, false},
      {161, DosEntry<Dos94_GhBay>, 0, "ghbay.vrf", "ghbay_f", &g_ghbayFilm, &g_none, 162, 245, false},
  };
  for (const Member& m : members) {
    for (int key : {0, 13}) {
      const std::string label = std::to_string(m.scene) + " speed " + std::to_string(m.speed) + " key " +
                                std::to_string(key);
      SetSpeed(m.speed);
      // Only the row's film is put into the library, so a module that asks for another name finds
      // nothing and fails the load check below.
      PutCodedFilm(m.library, m.film, 6, {{10, 0}, {50, 0}, {20, 0}});
      *m.loaded = nullptr;
      // Neither success nor failure, so a result left from the previous row cannot pass for this
      // one's.
      g_dosEntryResult = -1;
      Open(m.scene, m.entry);
      EXPECT_EQ(g_dosEntryResult, 1) << label;
      ASSERT_NE(*m.loaded, nullptr) << label << ": " << m.film << " not loaded";
      EXPECT_EQ(*m.backdrop > 0, m.with_backdrop) << label << ": the backdrop";
      // The film has 6 frames, so reaching the limit of 60 means that it never left.
      EXPECT_LT(RunToEnd(60, key), 60) << label;
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key ? m.skip : m.next) << label;
      // The backdrop must be freed by the film's own end, before the scene is closed below.
      EXPECT_EQ(*m.backdrop, 0) << label << ": the backdrop was left";
      // An update function left on the view could still be called for a scene that is over.
      EXPECT_EQ(xview_Get_View_Update_Function(), nullptr) << label;
      shellext_Close_Varnel_Scene(m.scene);
    }
  }
}

// A module whose library is missing opens nothing and reports it.
TEST_F(Dos94Members, AMissingLibraryIsReported) {
  // The entries are called directly, without DosEntry, so their return value can be read. No
  // library is put in place beforehand, and the unchanged task depth shows that the failed open
  // left no task level behind.
  for (int16_t (*entry)(ShellContext*) : {Dos94_Brdg1_Play, Dos94_Med640_Play, Dos94_Tort640_Play, Dos94_GhBay}) {
    const int depth = varnel_task_depth();
    EXPECT_EQ(entry(&shell_), 0);
    EXPECT_EQ(varnel_task_depth(), depth);
  }
}

// The DOS close of each film's music fades its own piece; the funeral
// interior hands its music on to the exterior; without music nothing.
TEST_F(Dos94Members, TheDosMusicClosesFadeTheirPieces) {
  PutMusicLibrary("rsmusic.vrf", {"rescue", "torture", "death"});
  PutMusicLibrary("pnmusic.vrf", {"plans"});
  struct Case {
    int scene;
    void (*close)(void);
    std::vector<std::string> calls;
  };
  // Scenes 230 and 231 share one close function but expect different calls, as do 82 and 85, so
  // the close has to go by the open scene.
  const Case cases[] = {
      {225, Dos94_Med640_CloseMusic, {"fade rescue 0 400"}},
      {222, Dos94_Tort640_CloseMusic, {"fade torture 0 300"}},
      {231, Dos94_Death640_CloseMusic, {"fade death 0 300"}},
      {230, Dos94_Death640_CloseMusic, {}},
      {82, Dos94_Flet640_CloseMusic, {"fade plans 0 120"}},
      {85, Dos94_Flet640_CloseMusic, {}},
  };
  for (const Case& c : cases) {
    // All four pieces are loaded for each case, so a close that fades the wrong one shows up in
    // the calls. Pieces still loaded from an earlier case are not loaded again.
    for (const char* name : {"rescue", "torture", "death", "plans"}) {
      if (!xsound_Find_Gmid(name)) {
        ASSERT_NE(Cutscene_LoadMusic(name, std::string(name) == "plans" ? "pnmusic.vrf" : "rsmusic.vrf"), nullptr)
            << name;
      }
    }
    // Only the scene is opened, without its film, because the close function is called by hand.
    shellext_Open_Varnel_Scene(c.scene);
    calls_.clear();
    c.close();
    EXPECT_EQ(calls_, c.calls) << c.scene;
    // The same close is repeated with music off and effects on, and must then make no call.
    SetPreferences(0, 1);
    calls_.clear();
    c.close();
    EXPECT_TRUE(calls_.empty()) << c.scene << ": music off";
    // Music goes back on, since the next case expects its fade first.
    SetPreferences(1, 1);
    shellext_Close_Varnel_Scene(c.scene);
  }
}

// The second opening film's music follows the film's frames; only the
// first swell waits for the effects to be on.
TEST_F(Dos94Members, TheSecondOpeningFilmsMusicFollowsItsFrames) {
  // A bare film is enough, as the test sets nothing but its current frame.
  VarnelFilm film = {};
  g_intro2MusicState.film = &film;
  PutMusicLibrary("inmusic.vrf", {"inattack"});
  VarnelSound* music = Cutscene_LoadMusic("inattack", "inmusic.vrf");
  ASSERT_NE(music, nullptr);
  for (int sfx : {1, 0}) {
    SetPreferences(1, sfx);
    calls_.clear();
    // Both passes start again at frame 1 with the same sound, so the handler must make its calls
    // afresh when the frame goes back.
    for (uint16_t frame : {1, 63, 80, 110, 155, 260}) {
      film.current_frame = frame;
      Dos94_Intro2_user_Music(music, 0);
    }
    std::vector<std::string> expected = {"hook inattack 2", "fade inattack 110 180", "hook inattack 3",
                                         "hook inattack 4", "fade inattack 128 60"};
    // With effects off the second call, the fade to 110, drops out. The three hooks and the fade
    // to 128 remain, in the same order.
    if (!sfx) expected.erase(expected.begin() + 1);
    EXPECT_EQ(calls_, expected) << sfx;
  }
  // The state still points to the local film, which is gone once the test returns.
  g_intro2MusicState = {};
}

}  // namespace
}  // namespace vantis_test
