// The station battle's aftermath: the commander's film and the three
// victory films.
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "game98/films/moravek.h"
#include "game98/films/tolvan.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

constexpr int kMedal = 240;
constexpr int kTourFilm = 150;

const std::vector<FilmScene> kFilms = {
    {164, Moravek_Play, "moravek.vrf", "ghdn4b_f", &g_moravekFilm, 165, kTourFilm},
    {171, Tolvan1_Play, "tolvan1.vrf", "tolvn1_f", &g_tolvan1Film, 172, kMedal},
    {172, Tolvan2_Play, "tolvan2.vrf", "tolvn2_f", &g_tolvan2Film, 173, kMedal},
    {173, Tolvan3_Play, "tolvan3.vrf", "tolvn3_f", &g_tolvan3Film, 245, kMedal},
};

class Aftermath : public FilmHost {
 protected:
  void SetUp() override {
    FilmHost::SetUp();
    SetPending(kMedal, kTourFilm);
  }
  void PutFilm(const FilmScene& f, uint16_t frames, const std::vector<FilmActorCode>& actors) {
    PutCodedFilm(f.library, f.film, frames, actors);
  }
  void Close(int scene) { CloseScene(scene); }
  static int ViewFrameWidth() { return ViewFrame().right - ViewFrame().left; }
};

}  // namespace

TEST_F(Aftermath, EachFilmLeadsOnOrSkips) {
  SetPreferences(0, 0);
  ExpectScenesLeadOn(kFilms, {{10, 0}, {15, 0}, {20, 0}, {50, 1}},
                     {&g_moravekBackgroundHandle, &g_tolvan1BackgroundHandle, &g_tolvan2BackgroundHandle,
                      &g_tolvan3BackgroundHandle});
}

// Without its film a scene leaves at once to where its end leads; the
// third victory film without a scroll actor does not pan.
TEST_F(Aftermath, AMissingFilmLeadsOnAtOnce) {
  ExpectMissingFilmsLeadOn(kFilms);
  EXPECT_EQ(g_tolvan3ScrollActor, nullptr);
}

// The commander's film never blanks; a dirty actor whose second word is
// set has the frame erased and redrawn whole, and the next frame clears
// the request.
TEST_F(Aftermath, TheCommandersFilmRedrawsWholeOnRequest) {
  SetPreferences(0, 0);
  PutFilm(kFilms[0], 60, {});
  Open(164, Moravek_Play);
  ASSERT_NE(g_moravekCloseActor, nullptr);
  ASSERT_NE(g_moravekBackgroundActor, nullptr);
  EXPECT_EQ(g_moravekCloseActor->draw_function, nullptr) << "no blank last frame";
  PaintRows(g_moravekBackgroundHandle, 320, 200);
  Moravek_user_Background(g_moravekBackgroundActor, 5);
  xrect_Set_Rect(&g_moravekPreviousDirtyRect, 0, 0, 20, 20);
  VarnelActor asking = {};
  asking.user2 = 1;
  Moravek_user_DirtyActor(&asking, 5);
  Moravek_user_Close(g_moravekCloseActor, 5);
  EXPECT_EQ(ViewFrameWidth(), CanvasWidth());
  Moravek_draw_Background(nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(CanvasPixel(5, 5), 0) << "erased whole";

  Moravek_user_Background(g_moravekBackgroundActor, 6);
  EXPECT_EQ(g_moravekBackgroundActor->user1, 0);
  xrect_Set_Rect(&g_moravekPreviousDirtyRect, 0, 0, 20, 20);
  Moravek_user_Close(g_moravekCloseActor, 6);
  EXPECT_EQ(ViewFrameWidth(), 20);
  Moravek_draw_Background(nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(CanvasPixel(5, 5), 1 + 5) << "restored from the backdrop";
  Close(164);
}

// The third victory film repaints whole while its pan moves and one frame
// after; then last frame's and this frame's places.
TEST_F(Aftermath, TheThirdVictoryFilmRepaintsWholeWhilePanning) {
  SetPreferences(0, 0);
  PutFilm(kFilms[3], 60, {{15, 0}});
  Open(173, Tolvan3_Play);
  VarnelActor* scroll = g_tolvan3ScrollActor;
  ASSERT_NE(scroll, nullptr);
  const int whole = CanvasWidth();
  const struct {
    int16_t speed;
    int width;
  } frames[] = {{3, whole}, {0, whole}, {0, 40}, {0, 20}};
  int16_t left = 10;
  for (const auto& f : frames) {
    scroll->speed_x = f.speed;
    xrect_Set_Rect(&g_tolvan3CurrentDirtyRect, left, 10, (int16_t)(left + 20), 30);
    left = (int16_t)(left + (f.width == 40 ? 0 : 20));
    Tolvan3_user_Close(g_tolvan3CloseActor, 1);
    EXPECT_EQ(ViewFrameWidth(), f.width) << "speed " << f.speed;
  }
  Close(173);
}

// The victory music: each film finds it or starts it at its part; after
// the landing it is left nearly silent, queued to move on; the base raises
// it to full volume once when it reaches position 87.
TEST_F(Aftermath, TheVictoryMusicRunsThroughTheFilms) {
  PutMusicLibrary("tvmusic.vrf", {"victory"});
  PutMusicLibrary("ghmusic.vrf", {"hegemon"});
  ExpectFilmMusic({{164, Moravek_OpenMusic, nullptr, {"start hegemon", "scan hegemon 97 0"}, {}, {}},
                   {171, Tolvan1_OpenMusic, nullptr, {"start victory", "scan victory 32 0"}, {}, {}},
                   {172, Tolvan2_OpenMusic, Tolvan2_CloseMusic, {"start victory", "scan victory 50 0"},
                    {"hook victory 2", "clear triggers", "context victory 1", "queue 268 victory 0 1", "queue end",
                     "fade victory 1 300"},
                    {}},
                   {173, Tolvan3_OpenMusic, nullptr, {"start victory", "scan victory 78 0"}, {}, {}}});

  Tolvan3_OpenMusic(nullptr, nullptr);
  VarnelSound* music = g_tolvan3MusicState.music;
  ASSERT_NE(music, nullptr);
  calls_.clear();
  for (int position : {80, 86, 87, 90, 120}) {
    music_position_ = position;
    Tolvan3_user_Music(music, 0);
  }
  EXPECT_EQ(calls_, std::vector<std::string>{"fade victory 127 0"});
}

// The commander's music steps back under his words, only with effects on.
TEST_F(Aftermath, TheCommandersMusicStepsBackUnderHisWords) {
  PutMusicLibrary("ghmusic.vrf", {"hegemon"});
  for (int sfx : {1, 0}) {
    SetPreferences(1, sfx);
    PutFilm(kFilms[0], 60, {});
    Open(164, Moravek_Play);
    ASSERT_NE(g_moravekMusicState.music, nullptr);
    calls_.clear();
    for (int frame = 0; frame < 60; ++frame) {
      g_moravekFilm->current_frame = (uint16_t)frame;
      g_moravekMusicState.music->user_function(g_moravekMusicState.music, frame);
    }
    const std::vector<std::string> steps = {"fade hegemon 94 120", "fade hegemon 128 120"};
    EXPECT_EQ(calls_, sfx ? steps : std::vector<std::string>());
    Close(164);
    xsound_PurgeGmidSounds();
  }
}

TEST_F(Aftermath, CuesPlayTheirSounds) {
  PutShellSounds();
  const struct {
    int scene;
    void (*load)(void);
    void (*play)(int32_t);
    std::vector<std::string> calls;
  } cases[] = {
      {164, Moravek_LoadSpeech, Moravek_PlaySoundCue, {"voice station"}},
      {171, [] { Tolvan1_LoadSoundEffects(nullptr, nullptr); }, Tolvan1_PlaySoundCue, {"sfx flyby5"}},
      {173, [] { Tolvan3_LoadSoundEffects(nullptr, nullptr); }, Tolvan3_PlaySoundCue, {"sfx flyby1"}},
  };
  for (const auto& c : cases) {
    for (int sfx : {1, 0}) {
      SetPreferences(0, sfx);
      shellext_Open_Varnel_Scene(c.scene);
      c.load();
      calls_.clear();
      for (int cue = 0; cue <= 3; ++cue) c.play(cue);
      EXPECT_EQ(calls_, sfx ? c.calls : std::vector<std::string>{}) << c.scene << " sfx " << sfx;
      shellext_Close_Varnel_Scene(c.scene);
      soundext_ResetSfxCache(1);
    }
  }
}
