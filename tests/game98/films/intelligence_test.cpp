// The intelligence films: the outpost, the plans and the probe.
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "game98/films/outpost.h"
#include "game98/films/plans.h"
#include "game98/films/probe.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

constexpr int kMedal = 240;  // the pending medal scene

const std::vector<FilmScene> kFilms = {
    {180, Outpost_Play, "outpost.vrf", "out1_f", &g_outpostFilm, 181, kMedal},
    {181, Outpost_Play, "outpost.vrf", "out2a_f", &g_outpostFilm, 182, kMedal},
    {182, Outpost_Play, "outpost.vrf", "out2b_f", &g_outpostFilm, 183, kMedal},
    {183, Outpost_Play, "outpost.vrf", "out3_f", &g_outpostFilm, 184, kMedal},
    {184, Outpost_Play, "outpost.vrf", "out4_f", &g_outpostFilm, 185, kMedal},
    {185, Outpost_Play, "outpost.vrf", "out5_f", &g_outpostFilm, kMedal, kMedal},
    {186, Plans_Play, "plans.vrf", "plans1_f", &g_plansFilm, 187, kMedal},
    {187, Plans_Play, "plans.vrf", "plans2_f", &g_plansFilm, 188, kMedal},
    {189, Plans_Play, "plans.vrf", "plans4_f", &g_plansFilm, kMedal, kMedal},
    {520, Probe_Play, "probe.vrf", "probe1_f", &g_probeFilm, 521, kMedal},
    {521, Probe_Play, "probe.vrf", "probe2_f", &g_probeFilm, 522, kMedal},
    {522, Probe_Play, "probe.vrf", "probe3_f", &g_probeFilm, kMedal, kMedal},
};

class Intelligence : public FilmHost {
 protected:
  void SetUp() override {
    FilmHost::SetUp();
    SetPending(kMedal, 0);
  }
  void PutFilm(const FilmScene& f, uint16_t frames, const std::vector<FilmActorCode>& actors) {
    PutCodedFilm(f.library, f.film, frames, actors);
  }
  const FilmScene& Film(int scene) {
    for (const FilmScene& f : kFilms)
      if (f.scene == scene) return f;
    return kFilms[0];
  }
  void Close(int scene) { CloseScene(scene); }
};

}  // namespace

// Each scene leads on at its end and to the pending medal scene on Enter
// (182 with Enter goes to the medal, not to 183); without its film it
// leaves at once to where its end leads.
TEST_F(Intelligence, EachSceneLeadsOnOrSkipsToTheMedal) {
  SetPreferences(0, 0);
  ExpectScenesLeadOn(kFilms, {{10, 0}, {50, 1}, {20, 0}},
                     {&g_outpostBackgroundHandle, &g_plansBackgroundHandle, &g_probeBackgroundHandle});
}

TEST_F(Intelligence, AMissingFilmLeadsOnAtOnce) { ExpectMissingFilmsLeadOn(kFilms); }

// The plain scenes leave view erasing on; the others redraw over a
// backdrop with erasing off.
TEST_F(Intelligence, OnlyTheBackdropScenesTurnViewErasingOff) {
  SetPreferences(0, 0);
  for (const FilmScene& f : kFilms) {
    PutFilm(f, 6, {});
    Open(f.scene, f.entry);
    const bool plain = f.scene >= 181 && f.scene <= 183 ? true : f.scene == 186 || f.scene == 189;
    EXPECT_EQ(xview_Is_View_Erase(0) != 0, plain) << f.scene;
    EXPECT_LT(RunToEnd(60), 60);
    shellext_Close_Varnel_Scene(f.scene);
  }
}

// Scene 180 shows its 100-row picture in both halves of the screen; the
// other backdrops are restored row for row.
TEST_F(Intelligence, TheFirstOutpostSceneRepeatsItsHalfPicture) {
  SetPreferences(0, 0);
  const struct {
    int scene, height;
    int row_60, row_120;
  } cases[] = {{180, 100, 61, 21}, {184, 200, 61, 121}};
  for (const auto& c : cases) {
    PutFilm(Film(c.scene), 60, {});
    Open(c.scene, Outpost_Play);
    EXPECT_EQ(g_outpostRepeatBackground, c.height == 100) << c.scene;
    PaintRows(g_outpostBackgroundHandle, 320, c.height);
    xrect_Set_Rect(&g_outpostPreviousDirtyRect, 0, 50, 320, 150);
    Outpost_draw_Background(nullptr, nullptr, nullptr, 0, 0, 1);
    EXPECT_EQ(CanvasPixel(7, 60), c.row_60) << c.scene;
    EXPECT_EQ(CanvasPixel(7, 120), c.row_120) << c.scene;
    EXPECT_EQ(CanvasPixel(7, 160), 0) << c.scene << ": outside the dirty rectangle";
    Close(c.scene);
  }
}

// A dirty actor whose second word is set has the whole canvas blanked and
// redrawn that frame; the request is then cleared.
TEST_F(Intelligence, ADirtyActorCanAskForAWholeRedraw) {
  SetPreferences(0, 0);
  const struct {
    int scene;
    void (*dirty)(VarnelActor*, int32_t);
    void (*close)(VarnelActor*, int32_t);
    VarnelActor** close_actor;
  } cases[] = {{184, Outpost_user_DirtyActor, Outpost_user_Close, &g_outpostCloseActor},
               {187, Plans_user_DirtyActor, Plans_user_Close, &g_plansCloseActor}};
  for (const auto& c : cases) {
    const FilmScene& f = Film(c.scene);
    PutFilm(f, 60, {});
    Open(c.scene, f.entry);
    ASSERT_NE(*c.close_actor, nullptr);
    VarnelActor actor = {};
    for (int16_t word : {1, 0}) {
      actor.user2 = word;
      c.dirty(&actor, 1);
      c.close(*c.close_actor, 1);
      EXPECT_EQ((*c.close_actor)->user1, word) << c.scene;
    }
    Close(c.scene);
  }
}

// The probe film keeps a stamp whose second word is 1 as its tiled
// backdrop and one with another non-zero word with its own image.
TEST_F(Intelligence, ProbeStampsStayOrGoByTheirWord) {
  SetPreferences(0, 0);
  PutFilm(kFilms[9], 60, {{20, 0}, {20, 1}, {20, 2}});
  Open(520, Probe_Play);
  int tiled = 0, own = 0, stamps = 0;
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next) {
    if (a->user1 != 20) continue;
    ++stamps;
    tiled += a->draw_function == Probe_draw_TiledBackground;
    own += a->user2 == 2 && a->draw_function != Probe_draw_TiledBackground && a->draw_function != nullptr;
  }
  EXPECT_EQ(stamps, 2) << "the stamp with word 0 is dropped";
  EXPECT_EQ(tiled, 1);
  EXPECT_EQ(own, 1);
  Close(520);
}

// Each scene finds its music playing or starts it at its own part; only
// the last scene of a film fades it.
TEST_F(Intelligence, EachSceneOpensAndClosesItsMusic) {
  PutMusicLibrary("opmusic.vrf", {"sendplan"});
  PutMusicLibrary("pnmusic.vrf", {"plans"});
  // The plans music is steered by its hook however it was found.
  ExpectFilmMusic({
      {180, Outpost_OpenMusic, Outpost_CloseMusic, {"start sendplan"}, {}, {}},
      {181, Outpost_OpenMusic, Outpost_CloseMusic, {"start sendplan", "scan sendplan 21 0"}, {}, {}},
      {184, Outpost_OpenMusic, Outpost_CloseMusic, {"start sendplan", "scan sendplan 77 0"}, {}, {}},
      {185, Outpost_OpenMusic, Outpost_CloseMusic, {"start sendplan", "scan sendplan 98 0"}, {"fade sendplan 0 300"},
       {}},
      {186, Plans_OpenMusic, Plans_CloseMusic, {"start plans", "hook plans 1"}, {}, {"hook plans 1"}},
      {187, Plans_OpenMusic, Plans_CloseMusic, {"start plans", "scan plans 22 0", "hook plans 1"}, {},
       {"hook plans 1"}},
      {189, Plans_OpenMusic, Plans_CloseMusic, {"start plans", "scan plans 54 0", "hook plans 1"},
       {"fade plans 0 800"}, {"hook plans 1"}},
      {520, Probe_OpenMusic, nullptr, {"start plans"}, {}, {}},
      {522, Probe_OpenMusic, nullptr, {"start plans", "scan plans 38 0"}, {}, {}},
  });
}

// The music steps back and returns at the scenes' times: the outpost's by
// view time, the plans' by film frame and only with effects on.
TEST_F(Intelligence, TheMusicStepsBackAtTheScenesTimes) {
  PutMusicLibrary("opmusic.vrf", {"sendplan"});
  PutMusicLibrary("pnmusic.vrf", {"plans"});
  const struct {
    int scene, sfx;
    std::vector<std::string> calls;
  } cases[] = {
      {184, 1, {"fade sendplan 50 60", "fade sendplan 128 60"}},
      {185, 0, {"fade sendplan 64 60", "fade sendplan 128 60"}},
      {187, 1, {"fade plans 84 120", "fade plans 128 120"}},
      {187, 0, {}},
      {189, 1, {"fade plans 84 120", "fade plans 128 120"}},
      {522, 1, {"fade plans 0 240"}},
  };
  for (const auto& c : cases) {
    SetPreferences(1, c.sfx);
    const FilmScene& f = Film(c.scene);
    PutFilm(f, 200, {});
    Open(c.scene, f.entry);
    VarnelFilm* film = *f.loaded;
    ASSERT_NE(film, nullptr);
    VarnelSound* music = xsound_Find_Gmid(c.scene < 186 ? "sendplan" : "plans");
    ASSERT_NE(music, nullptr);
    calls_.clear();
    for (int t = 0; t < 200; ++t) {
      film->current_frame = (uint16_t)t;
      music->user_function(music, t);
    }
    EXPECT_EQ(calls_, c.calls) << c.scene << " sfx " << c.sfx;
    Close(c.scene);
    xsound_PurgeGmidSounds();
  }
}

// The cue tables; without effects nothing plays, but the outpost's message
// still fades.
TEST_F(Intelligence, CuesPlayTheirSounds) {
  PutShellSounds();
  const struct {
    int scene;
    void (*load)(void);
    void (*play)(int32_t);
    std::vector<std::string> calls, without_effects;
  } cases[] = {
      {184, Outpost_LoadSoundEffects, Outpost_PlaySoundCue,
       {"sfx message", "voice wejust", "voice sounlik1", "voice thasrite", "voice wejust", "voice sounlik1",
        "fade message 0 120"},
       {"fade message 0 120"}},
      {180, Outpost_LoadSoundEffects, Outpost_PlaySoundCue, {"sfx shuttle3", "sfx shuttle1"}, {}},
      {189, Plans_LoadSoundEffects, Plans_PlaySoundCue,
       {"sfx message", "sfx breath", "voice havunow", "voice havunow"}, {}},
      {187, Plans_LoadSoundEffects, Plans_PlaySoundCue, {"voice belcoran", "voice envoy", "voice belcoran"}, {}},
      {522, Probe_LoadSoundEffects, Probe_PlaySoundCue,
       {"sfx flyby1", "sfx flyby5", "sfx trpedo2", "sfx explofar", "sfx beep4", "fade beep4 128 0"}, {}},
      {521, Probe_LoadSoundEffects, Probe_PlaySoundCue, {"sfx hoverhum", "stop hoverhum", "sfx robot", "sfx robot4"},
       {}},
  };
  for (const auto& c : cases) {
    SetPreferences(0, 1);
    shellext_Open_Varnel_Scene(c.scene);
    c.load();
    calls_.clear();
    for (int cue = 0; cue <= 13; ++cue) c.play(cue);
    EXPECT_EQ(calls_, c.calls) << c.scene;
    SetPreferences(0, 0);
    calls_.clear();
    for (int cue = 0; cue <= 13; ++cue) c.play(cue);
    EXPECT_EQ(calls_, c.without_effects) << c.scene;
    shellext_Close_Varnel_Scene(c.scene);
    soundext_ResetSfxCache(1);
  }
}
