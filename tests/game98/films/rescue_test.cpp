// The films after a mission the pilot did not fly home from: the recovery,
// the interrogation and the medical film.
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "game98/films/med640.h"
#include "game98/films/rescue64.h"
#include "game98/films/tort640.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"

using namespace vantis_test;

namespace {

constexpr int kTourFilm = 191;

const std::vector<FilmScene> kFilms = {
    {220, Rescue64_Play, "rescue64.vrf", "newcon", &g_rescue64Film, 85, kTourFilm},
    {221, Rescue64_Play, "rescue64.vrf", "newhegs", &g_rescue64Film, 86, 28},
    {222, Tort640_Play, "tort640.vrf", "tort640", &g_tort640Film, 28, 28},
    {225, Med640_Play, "med640.vrf", "med640", &g_med640Film, kTourFilm, kTourFilm},
};

class AfterMission : public FilmHost {
 protected:
  void SetUp() override {
    FilmHost::SetUp();
    SetPending(240, kTourFilm);
  }
  void TearDown() override {
    shipext_Set_Mission_Outcome(0);
    FilmHost::TearDown();
  }
  void PutFilm(const FilmScene& f, uint16_t frames, const std::vector<FilmActorCode>& actors) {
    PutCodedFilm(f.library, f.film, frames, actors);
  }
};

}  // namespace

// Each film leads on at its end and elsewhere on Enter; without its film a
// scene leaves at once to where its end leads.
TEST_F(AfterMission, EachFilmLeadsOnOrSkips) {
  SetPreferences(0, 0);
  ExpectScenesLeadOn(kFilms, {{10, 0}, {50, 1}, {20, 0}}, {&g_tort640BackgroundHandle, &g_med640BackgroundHandle});
}

TEST_F(AfterMission, AMissingFilmLeadsOnAtOnce) { ExpectMissingFilmsLeadOn(kFilms); }

// The recovery plays the friends' music after a rescue and the enemy's
// after a capture; the interrogation and the ward start theirs at their own
// parts and fade them when they end.
TEST_F(AfterMission, EachFilmOpensAndClosesItsMusic) {
  PutMusicLibrary("rsmusic.vrf", {"rescue", "torture"});
  // Rescued before 220 and 225, captured before the others.
  ExpectFilmMusic(
      {{220, Rescue64_OpenMusic, nullptr, {"start rescue", "scan rescue 19 0"}, {}, {}},
       {221, Rescue64_OpenMusic, nullptr, {"start torture", "scan torture 23 0"}, {}, {}},
       {222, Tort640_OpenMusic, Tort640_CloseMusic, {"start torture", "scan torture 87 0"}, {"fade torture 0 300"}, {}},
       {225, Med640_OpenMusic, Med640_CloseMusic, {"start rescue", "scan rescue 99 0"}, {"fade rescue 0 400"}, {}}},
      [](int scene) { shipext_Set_Mission_Outcome(scene == 220 || scene == 225 ? 3 : 2); });
  Tort640_OpenMusic(nullptr, nullptr);
  SetPreferences(0, 1);
  shellext_Open_Varnel_Scene(222);
  calls_.clear();
  Tort640_CloseMusic();
  EXPECT_TRUE(calls_.empty()) << "no music, no fade";
  shellext_Close_Varnel_Scene(222);
}

// The cue tables; nothing plays without effects.
TEST_F(AfterMission, CuesPlayTheirSounds) {
  PutShellSounds();
  instances_ = 0;
  const struct {
    int scene;
    void (*play)(int32_t);
    std::vector<std::string> calls;
  } cases[] = {
      {220, Rescue64_PlaySoundCue, {"sfx door-1a", "sfx dr-cls-1", "sfx tractor"}},
      {222, Tort640_PlaySoundCue, {"sfx breath", "sfx hum1", "sfx paintool", "voice location", "fade hum1 0 60"}},
      {225, Med640_PlaySoundCue, {"sfx beep4", "sfx beep5", "sfx beep6", "sfx robot", "sfx robot4"}},
  };
  for (int sfx : {1, 0}) {
    SetPreferences(0, sfx);
    for (const auto& c : cases) {
      shellext_Open_Varnel_Scene(c.scene);
      Rescue64_LoadSoundEffects(nullptr, nullptr);
      Tort640_LoadSoundEffects();
      Med640_LoadSoundEffects(nullptr);
      calls_.clear();
      for (int cue = 0; cue <= 11; ++cue) c.play(cue);
      EXPECT_EQ(calls_, sfx ? c.calls : std::vector<std::string>{}) << c.scene << " sfx " << sfx;
      shellext_Close_Varnel_Scene(c.scene);
      soundext_ResetSfxCache(1);
    }
  }
}

// The recovery loads its two speech lines for the film to start.
TEST_F(AfterMission, TheRecoveryLoadsTheSceneSpeech) {
  PutShellSounds();
  const struct {
    int scene;
    const char *first, *second;
  } cases[] = {{220, "found", "hesok"}, {221, "concord", "bring"}};
  for (const auto& c : cases) {
    shellext_Open_Varnel_Scene(c.scene);
    Rescue64_LoadSoundEffects(nullptr, nullptr);
    ASSERT_NE(g_rescue64Speech[0], nullptr);
    ASSERT_NE(g_rescue64Speech[1], nullptr);
    EXPECT_EQ(std::string(g_rescue64Speech[0]->name), c.first);
    EXPECT_EQ(std::string(g_rescue64Speech[1]->name), c.second);
    EXPECT_EQ(g_rescue64Speech[1]->unused, 1) << "the second line's value";
    shellext_Close_Varnel_Scene(c.scene);
  }
  SetPreferences(1, 0);
  Rescue64_LoadSoundEffects(nullptr, nullptr);
  EXPECT_EQ(g_rescue64Speech[0], nullptr);
}

// The prisoner breathes every 40 frames, but not over the speech.
TEST_F(AfterMission, TheInterrogationBreathesBetweenItsLines) {
  PutShellSounds();
  const struct {
    int sfx, speaking;
    size_t breaths;
  } cases[] = {{1, 0, 3}, {1, 1, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    SetPreferences(0, c.sfx);
    instances_ = c.speaking;
    PutFilm(kFilms[2], 200, {});
    Open(222, Tort640_Play);
    calls_.clear();
    for (int t = 0; t <= 100; ++t) Tort640_end_View(t);
    EXPECT_EQ(calls_, std::vector<std::string>(c.breaths, "sfx breath")) << c.sfx << " " << c.speaking;
    CloseScene(222);
  }
}

// The backdrop shows (vertical offset + scroll y) rows lower than it was
// stamped; without a scroll actor it stays where it was stamped.
TEST_F(AfterMission, TheInterrogationPansItsBackdrop) {
  SetPreferences(0, 0);
  PutFilm(kFilms[2], 60, {{10, 1}, {10, 0}});
  Open(222, Tort640_Play);
  ASSERT_NE(g_tort640ScrollActor, nullptr);
  EXPECT_EQ(g_tort640ScrollActor->user2, 1);
  PaintRows(g_tort640BackgroundHandle, 640, 480);
  xrect_Set_Rect(&g_tort640PreviousDirtyRect, 0, 0, 640, 480);
  g_tort640ScrollActor->y = -91;  // pans 10 rows
  Tort640_draw_Background(nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(CanvasPixel(5, 30), 1 + 20);
  EXPECT_EQ(CanvasPixel(5, 10), 1 + 0);
  g_tort640ScrollActor = nullptr;
  Tort640_draw_Background(nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(CanvasPixel(5, 30), 1 + 30);
  CloseScene(222);
}

// The sway runs out and back over 64 frames, two frames a step; a marked
// actor takes its place on the first frame and then moves by the offsets
// set at the end of the frame before; an unmarked one stays.
TEST_F(AfterMission, TheWardSways) {
  const struct {
    int t, index;
  } steps[] = {{0, 0}, {1, 0}, {2, 1}, {31, 15}, {32, 15}, {34, 14}, {63, 0}, {64, 0}, {66, 1}};
  for (const auto& s : steps) EXPECT_EQ(Med640_SwayIndex(s.t), s.index) << s.t;

  SetPreferences(0, 0);
  PutFilm(kFilms[3], 200, {{10, 1}, {10, 0}});
  Open(225, Med640_Play);
  VarnelActor* marked = nullptr;
  VarnelActor* still = nullptr;
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next)
    if (a->user_function == Med640_user_DirtyActor) (xactor_Is_Actor_Flag1(a) ? marked : still) = a;
  ASSERT_NE(marked, nullptr);
  ASSERT_NE(still, nullptr);
  const int16_t x = marked->x, y = marked->y, still_x = still->x;
  Med640_user_DirtyActor(marked, 0);
  EXPECT_EQ(marked->x, x);
  Med640_end_View(11);  // step 5: (5, -3)
  for (VarnelActor* a : {marked, still}) Med640_user_DirtyActor(a, 12);
  EXPECT_EQ(marked->x, x + 5);
  EXPECT_EQ(marked->y, y - 3);
  EXPECT_EQ(still->x, still_x);
  CloseScene(225);
}
