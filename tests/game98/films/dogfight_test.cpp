// The three dogfight shots of the opening sequence: their exits and the
// battle music's passage from "trofight" into "runs2".
#include <gtest/gtest.h>

#include <cstring>

#include "film_fixture.h"
#include "game98/films/b1b640.h"
#include "game98/films/b2_640.h"
#include "game98/films/b3_640.h"
#include "game98/films/b4_640.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/sound/soundext.h"
#include "port/config/preferences.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"

using namespace vantis_test;

namespace {

struct Shot {
  int scene;
  void (*entry)(ShellContext*);
  const char* library;
  const char* film;
  VarnelFilm** loaded;
  int next;
};
const Shot kShots[] = {
    {21, B2_640_Play, "b2_640.vrf", "hrc2_f", &g_b2Film, 22},
    {22, B3_640_Play, "b3_640.vrf", "hrc3_f1", &g_b3Film, 23},
    {23, B4_640_Play, "b4_640.vrf", "hrc4_f", &g_b4Film, 24},
};

class Dogfight : public FilmHost {
 protected:
  void TearDown() override {
    xsound_PurgeGmidSounds();
    FilmHost::TearDown();
  }
  void PutShot(const Shot& s, uint16_t frames) {
    VrfWriter vrf;
    AddCodedFilm(vrf, s.film, frames, {{20, 1}, {50, 3}});
    PutSceneLibrary(s.library, vrf);
  }
};

}  // namespace

// Each shot leads on at its end; a key leaves to registration unless the
// intro playback mode binds the film.
TEST_F(Dogfight, EachShotLeadsOnOrToRegistration) {
  SetPreferences(0, 0);
  for (const Shot& s : kShots) {
    for (int intro_mode : {0, 1}) {
      for (int key : {0, 13}) {
        g_savedShellPreferences.intro_playback_mode = intro_mode;
        PutShot(s, 6);
        Open(s.scene, s.entry);
        ASSERT_NE(*s.loaded, nullptr) << s.scene;
        EXPECT_LT(RunToEnd(60, key), 60) << s.scene;
        EXPECT_EQ(xerror_Get_Varnel_Exit(), key && !intro_mode ? 26 : s.next) << s.scene;
        EXPECT_EQ(g_b2BackgroundHandle, 0);
        shellext_Close_Varnel_Scene(s.scene);
      }
    }
  }
}

// Shot 2 keeps the tile's stamp actor as the scrolling backdrop and gives
// the cue actor its effect cues.
TEST_F(Dogfight, TheSecondShotScrollsItsTile) {
  PutShot(kShots[0], 6);
  Open(21, B2_640_Play);
  VarnelActor* tile = nullptr;
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next)
    if (a->draw_function == B2_640_draw_Background) tile = a;
  ASSERT_NE(tile, nullptr);
  EXPECT_NE(ActorWithUser(B2_640_user_Sound), nullptr);
  const uint8_t* backdrop = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(g_b2BackgroundHandle));
  ASSERT_NE(backdrop, nullptr);
  int painted = 0, outside = 0;
  for (int i = 0; i < 640 * 480; ++i) (i < 320 * 200 ? painted : outside) += backdrop[i] != 0;
  xmemhdl_Unlock_Handle(g_b2BackgroundHandle);
  EXPECT_GT(painted, 0);
  EXPECT_EQ(outside, 0) << "the stamp lands in the 320x200 tile";
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(21);
}

// "trofight" carries from shot 2 into shot 3, which queues the change to
// "runs2" at its end; shot 4 then starts nothing while the change is
// pending, and opened on its own starts "runs2" itself.
TEST_F(Dogfight, TheBattleMusicPassesIntoTheNextPiece) {
  PutMusicLibrary("bl1music.vrf", {"trofight"});
  PutMusicLibrary("bl4music.vrf", {"runs2"});
  SetPreferences(1, 0);
  PutShot(kShots[0], 6);
  Open(21, B2_640_Play);
  EXPECT_EQ(calls_, (std::vector<std::string>{"start trofight", "scan trofight 19 0"}));
  EXPECT_LT(RunToEnd(60), 60);
  shellext_Close_Varnel_Scene(21);

  calls_.clear();
  PutShot(kShots[1], 6);
  Open(22, B3_640_Play);
  EXPECT_EQ(calls_, (std::vector<std::string>{"hook trofight 1"})) << "found playing: not restarted";
  calls_.clear();
  EXPECT_LT(RunToEnd(60), 60);
  EXPECT_EQ(calls_, (std::vector<std::string>{"clear triggers", "context trofight 1", "queue 8 runs2 0 0",
                                              "queue 9 trofight 0 0", "queue end"}));
  shellext_Close_Varnel_Scene(22);

  calls_.clear();
  PutShot(kShots[2], 6);
  Open(23, B4_640_Play);
  EXPECT_TRUE(calls_.empty()) << "the queued change is pending";
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(23);

  xsound_PurgeGmidSounds();
  calls_.clear();
  Open(23, B4_640_Play);
  EXPECT_EQ(calls_, (std::vector<std::string>{"start runs2"})) << "opened on its own";
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(23);
}

// Shot 3 with the battle music gone queues nothing at its end.
TEST_F(Dogfight, TheThirdShotWithoutBattleMusicQueuesNothing) {
  shellext_Open_Varnel_Scene(22);
  calls_.clear();
  B3_640_CloseMusic();
  EXPECT_TRUE(calls_.empty());
  shellext_Close_Varnel_Scene(22);
}

// Shot 3's spoken lines start themselves at their frames.
TEST_F(Dogfight, TheThirdShotsLinesStartAtTheirFrames) {
  VrfWriter speech;
  for (const char* name : {"shakehim", "onhim", "ambertwo"}) speech.AddText("VOIC", name, name);
  PutSceneLibrary("speech.vrf", speech);
  soundext_OpenResourceFiles();
  PutShot(kShots[1], 60);
  Open(22, B3_640_Play);
  ASSERT_NE(g_b3Film, nullptr);
  calls_.clear();
  for (int frame = 0; frame < 30; ++frame) {
    g_b3Film->current_frame = (uint16_t)frame;
    for (VarnelSound* s : g_b3SpeechState.speech)
      if (s) s->user_function(s, frame);
  }
  EXPECT_EQ(calls_, (std::vector<std::string>{"voice shakehim", "voice onhim", "voice ambertwo"}));
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(22);
  soundext_CloseResourceFiles();
}

// The tile repeats 2x2 from the actor's position, wrapping as it moves.
TEST_F(Dogfight, TheTileWrapsWithTheActorsPosition) {
  const VarnelHandle tile = xmemhdl_Alloc_Clear_Handle(320 * 200, 0);
  ASSERT_GT(tile, 0);
  uint8_t* pixels = static_cast<uint8_t*>(xmemhdl_Lock_Handle(tile));
  for (int i = 0; i < 320 * 200; ++i) pixels[i] = 1;
  pixels[5 * 320 + 5] = 9;
  xmemhdl_Unlock_Handle(tile);
  ASSERT_EQ(xcanvas_Get_Draw_Width(), 640);
  const struct {
    int16_t x, y;
    int marker_x, marker_y;  // where the tile's marked pixel shows
    int edge_x, edge_y;      // the first pixel past the copies
  } cases[] = {{100, 50, 105, 55, 420, 250}, {-30, -20, 295, 185, 610, 380}, {0, 0, 5, 5, 320, 200}};
  for (const auto& c : cases) {
    xcanvas_Erase_Canvas();
    VarnelActor actor = {};
    actor.x = c.x;
    actor.y = c.y;
    Cutscene_DrawTiledBackdrop(tile, 320, 200, &actor);
    const uint8_t* canvas = xcanvas_Get_Draw_Buffer();
    auto at = [canvas](int x, int y) { return canvas[y * 640 + x]; };
    EXPECT_EQ(at(c.marker_x, c.marker_y), 9) << c.x << "," << c.y;
    EXPECT_EQ(at(0, 0), 1) << "wrapped in from the tile's far corner";
    EXPECT_EQ(at(c.edge_x - 1, c.edge_y - 1), 1);
    if (c.edge_x < 640 && c.edge_y < 480) {
      EXPECT_EQ(at(c.edge_x, c.edge_y), 0);
    }
  }
  xmemhdl_Free_Handle(tile);
}
