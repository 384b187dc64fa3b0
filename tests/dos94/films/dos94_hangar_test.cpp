#include "dos94/films/dos94_hangar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dos_film_fixture.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/sound/soundext.h"
#include "game98/world/flightobj.h"
#include "port/legacy/crt_random.h"
#include "support/varnel_resources.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

std::string Sfx(int index) { return std::string("sfx ") + g_shellSfxEntries[index].name; }

class DosHangar : public DosFilmHost {
 protected:
  // The cues are heard only with the shell's effects and speech at hand.
  void SetUp() override {
    DosFilmHost::SetUp();
    PutShellSounds();
  }
  void TearDown() override {
    g_playerFlightState.hullDamageLevel = 0;
    DosFilmHost::TearDown();
  }
  // Every launch and repair film, the expansion craft's in their own
  // library, each with these actors.
  void PutHangar2Films(uint16_t frames, const std::vector<FilmActorCode>& actors) {
    VrfWriter hangar, dorvan;
    for (const Dos94HangarFilm& row : g_dos94HangarFilms)
      for (const char* film : {row.slow, row.full}) AddCodedFilm(row.dorvan ? dorvan : hangar, film, frames, actors);
    PutSceneLibrary("hanger2.vrf", hangar);
    PutSceneLibrary("dorvan.vrf", dorvan);
  }
  void PutHangar1Film(uint16_t frames, const std::vector<FilmActorCode>& actors) {
    PutCodedFilm("hanger1.vrf", "hang1_f", frames, actors);
  }
  void End(int scene) {
    varnel_task_clear_all();
    shellext_Close_Varnel_Scene(scene);
  }
};

}  // namespace

// Every launch and repair scene plays its row's film (the slow one below
// speed 1, the expansion craft's from its own library) and leaves by its
// exit table: the film's end and Space to the continue scene, Enter to the
// skip scene; the backdrop is freed and the library closed.
TEST_F(DosHangar, EachSceneOfModeTwoPlaysItsFilmAndLeavesByItsTable) {
  SetPreferences(0, 0);
  SetPending(0, 402);
  PutHangar2Films(6, {{50, 0}, {10, 0}, {20, 0}});
  const struct {
    int scene, next, skip;
  } exits[] = {{16, 17, 26},    {283, 286, 4},   {260, 263, 2},   {270, 273, 3},   {261, 264, 2},
               {271, 274, 3},   {262, 265, 2},   {272, 275, 3},   {266, 267, 2},   {276, 277, 3},
               {281, 282, 4},   {284, 287, 4},   {285, 288, 4},   {320, 116, 116}, {330, 115, 115},
               {321, 116, 116}, {331, 115, 115}, {322, 116, 116}, {332, 115, 115}, {323, 116, 116},
               {333, 115, 115}, {340, 402, 402}, {341, 402, 402}, {342, 402, 402}, {343, 402, 402}};
  ASSERT_EQ(sizeof exits / sizeof exits[0], (size_t)DOS94_HANGAR_FILM_COUNT);
  for (int i = 0; i < DOS94_HANGAR_FILM_COUNT; ++i) {
    const Dos94HangarFilm& row = g_dos94HangarFilms[i];
    ASSERT_EQ(row.scene, exits[i].scene);
    const bool dorvan = row.scene == 266 || row.scene == 276 || row.scene == 281 || row.scene % 10 == 3;
    EXPECT_EQ(row.dorvan != 0, dorvan && row.scene != 283) << row.scene;
    SetSpeed(0);
    OpenDos(row.scene, Dos94_Hangar2);
    EXPECT_EQ(FilmName(g_dos94Hangar.film), row.slow) << row.scene;
    End(row.scene);
    SetSpeed(1);
    for (int key : {0, 13, 32}) {
      OpenDos(row.scene, Dos94_Hangar2);
      ASSERT_NE(g_dosEntryResult, 0) << row.scene;
      EXPECT_EQ(FilmName(g_dos94Hangar.film), row.full) << row.scene;
      EXPECT_EQ(g_dos94Hangar.hangar_number, 2);
      EXPECT_LT(RunToEnd(60, key), 60) << row.scene;
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key == 13 ? exits[i].skip : exits[i].next) << row.scene << " key " << key;
      EXPECT_EQ(g_dos94Hangar.background, 0) << row.scene;
      EXPECT_EQ(g_dos94Hangar.resource, nullptr) << row.scene;
      shellext_Close_Varnel_Scene(row.scene);
    }
  }
}

// Scene 15 plays "hang1_f" in every speed class and leads to 14 (26 on
// Enter); a scene outside the table and a missing library open nothing.
TEST_F(DosHangar, ModeOneAndWhatOpensNothing) {
  SetPreferences(0, 0);
  for (int16_t speed : {0, 2}) {
    for (int key : {0, 13}) {
      SetSpeed(speed);
      PutHangar1Film(6, {{10, 0}, {20, 0}});
      OpenDos(15, Dos94_Hangar1);
      ASSERT_NE(g_dosEntryResult, 0);
      EXPECT_EQ(FilmName(g_dos94Hangar.film), "hang1_f");
      EXPECT_EQ(g_dos94Hangar.hangar_number, 1);
      EXPECT_EQ(xfade_Get_Timed_Text_Count(), 1) << "the location caption";
      EXPECT_LT(RunToEnd(60, key), 60);
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key ? 26 : 14);
      shellext_Close_Varnel_Scene(15);
    }
  }
  const int depth = varnel_task_depth();
  OpenDos(99, Dos94_Hangar2);
  EXPECT_EQ(g_dosEntryResult, 0);
  OpenDos(16, Dos94_Hangar2);
  EXPECT_EQ(g_dosEntryResult, 0) << "no library: a failure the dispatcher can act on";
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_EQ(g_dos94Hangar.background, 0);
}

// A repair film shows the damage the craft took: actors of value 10 and
// up stay only by the damage rule; other values always stay.
TEST_F(DosHangar, RepairFilmsKeepTheDamageActorsOfTheHullDamage) {
  SetPreferences(0, 0);
  std::vector<FilmActorCode> actors;
  for (int value : {0, 1, 10, 11, 12, 13, 20, 21, 22, 23}) actors.push_back({10, (int16_t)value});
  PutHangar2Films(6, actors);
  const struct {
    int scene, damage;
    std::vector<int> kept;
  } cases[] = {
      {320, 0, {0, 1, 20}},
      {331, 1, {0, 1, 10, 21}},
      {342, 2, {0, 1, 10, 11, 22}},
      {343, 3, {0, 1, 10, 11, 12, 23}},
      {16, 2, {0, 1, 10, 11, 12, 13, 20, 21, 22, 23}},  // not a repair: all stay
  };
  for (const auto& c : cases) {
    g_playerFlightState.hullDamageLevel = (uint8_t)c.damage;
    OpenDos(c.scene, Dos94_Hangar2);
    EXPECT_EQ(g_dos94Hangar.hull_damage, c.damage);
    std::vector<int> kept = WordsOfCode(10);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept) << c.scene << " damage " << c.damage;
    End(c.scene);
  }
  EXPECT_TRUE(Dos94_Hangar_KeepsDamageActor(22, 2));
  EXPECT_FALSE(Dos94_Hangar_KeepsDamageActor(12, 2));
}

// The launch sequence: the companion hides, shows after two frames with
// the launch effect, the two craft blink for six frames, then the
// companion hides and the sequence restarts after 3-18 frames, or never
// (99) within 12 frames of the film's end.
TEST_F(DosHangar, TheLaunchSequenceRestartsUntilTheFilmNearsItsEnd) {
  PutHangar2Films(40, {{10, 1}, {10, 2}});
  OpenDos(16, Dos94_Hangar2);
  ASSERT_NE(g_dos94Hangar.film, nullptr);
  VarnelActor* companion = g_dos94Hangar.companion;
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(companion->user2, 2);
  VarnelActor* launch = nullptr;
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next)
    if (a->user1 == 10 && a->user2 == 1) launch = a;
  ASSERT_NE(launch, nullptr);
  for (bool near_end : {false, true}) {
    launch->flags &= (uint16_t)~VARNEL_ACTOR_FLAG1;
    g_dos94Hangar.film->current_frame = near_end ? 30 : 5;
    KsCrtRandom_Seed(7);
    const int32_t expected_wait = 3 + (KsCrtRandom_Next() & 15);
    KsCrtRandom_Seed(7);
    Dos94_Hangar_update_actor(launch, 0);
    EXPECT_EQ(launch->tag, 2);
    EXPECT_FALSE(companion->flags & VARNEL_ACTOR_VISIBLE);
    Dos94_Hangar_update_actor(launch, 1);
    calls_.clear();
    Dos94_Hangar_update_actor(launch, 2);
    EXPECT_TRUE(companion->flags & VARNEL_ACTOR_VISIBLE);
    EXPECT_EQ(calls_, std::vector<std::string>{Sfx(23)});
    for (int i = 0; i < 6; ++i) {
      Dos94_Hangar_update_actor(launch, 3 + i);
      EXPECT_TRUE(companion->flags & VARNEL_ACTOR_VISIBLE) << i;
    }
    Dos94_Hangar_update_actor(launch, 9);
    EXPECT_FALSE(companion->flags & VARNEL_ACTOR_VISIBLE);
    EXPECT_EQ(launch->tag, near_end ? 99 : expected_wait) << "near the end " << near_end;
  }
  End(16);
}

// The cue actors: mode 1 plays its effects and speech, mode 2 only cue 2,
// and a repair without damage keeps cue 2 silent; with effects off
// nothing plays.
TEST_F(DosHangar, SoundCuesByModeAndDamage) {
  PutHangar1Film(6, {});
  PutHangar2Films(6, {});
  VarnelActor cue = {};
  const struct {
    int scene, damage, sfx_on, cue;
    std::vector<std::string> calls;
  } cases[] = {
      {15, 0, 1, 1, {Sfx(19)}},
      {15, 0, 1, 2, {Sfx(18)}},
      {15, 0, 1, 3, {Sfx(20)}},
      {15, 0, 1, 4, {std::string("sfx ") + g_shellSpeechResourceNames[25]}},
      {15, 0, 1, 5, {std::string("sfx ") + g_shellSpeechResourceNames[22]}},
      {15, 0, 1, 9, {"fade " + Sfx(19).substr(4) + " 0 120"}},
      {15, 0, 1, 10, {"fade " + Sfx(18).substr(4) + " 0 30"}},
      {15, 0, 1, 11, {"stop " + Sfx(20).substr(4)}},
      {15, 0, 1, 0, {}},
      {15, 0, 0, 1, {}},
      {16, 0, 1, 2, {Sfx(23)}},
      {16, 0, 1, 1, {}},
      {340, 0, 1, 2, {}},
      {340, 1, 1, 2, {Sfx(23)}},
  };
  for (const auto& c : cases) {
    SetPreferences(0, c.sfx_on);
    g_playerFlightState.hullDamageLevel = (uint8_t)c.damage;
    OpenDos(c.scene, c.scene == 15 ? Dos94_Hangar1 : Dos94_Hangar2);
    calls_.clear();
    cue.user1 = 50;
    cue.user2 = (int16_t)c.cue;
    Dos94_Hangar_update_sound(&cue, 0);
    EXPECT_EQ(calls_, c.calls) << c.scene << " cue " << c.cue;
    End(c.scene);
    soundext_ResetSfxCache(1);
  }
}

// Scene 15 takes over the opening's music: jumped to position 227 unless
// it is there already, then faded out at the film's frame 1 while the
// hangar music starts with its hand-over queued; without it the hangar
// music starts at once.
TEST_F(DosHangar, ModeOneTakesOverTheOpeningMusic) {
  SetPreferences(1, 0);
  PutMusicLibrary("inmusic.vrf", {"inattack"});
  PutMusicLibrary("hr1music.vrf", {"hangar"});
  const std::vector<std::string> hand_over = {
      "fade inattack 0 2100", "start hangar",  "hook hangar 1",          "clear triggers",
      "context hangar 1",     "queue 262 hangar 130 0", "queue 268 hangar 0 4", "queue end"};
  for (int32_t position : {100, 227, 300}) {
    PutHangar1Film(6, {});
    ASSERT_NE(Cutscene_LoadMusic("inattack", "inmusic.vrf"), nullptr);
    music_position_ = position;
    calls_.clear();
    OpenDos(15, Dos94_Hangar1);
    std::vector<std::string> expected = {"pause", "resume"};
    if (position < 227) expected.push_back("jump inattack 0 227 " + std::to_string(position));
    EXPECT_EQ(calls_, expected) << position;
    VarnelSound* intro = xsound_Find_Gmid("inattack");
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->user_function, Dos94_Hangar_hangar1_music);
    calls_.clear();
    g_dos94Hangar.film->current_frame = 1;
    Dos94_Hangar_hangar1_music(intro, 0);
    EXPECT_EQ(calls_, hand_over);
    End(15);
    xsound_PurgeGmidSounds();
  }
  PutHangar1Film(6, {});
  calls_.clear();
  OpenDos(15, Dos94_Hangar1);
  EXPECT_EQ(calls_, (std::vector<std::string>{"start hangar", "hook hangar 4"}));
  End(15);
}

// Mode 2's music by scene: the launch piece takes over from the training
// or combat room's piece, repairs play "swirls", scene 16 "hangar"; the
// repair's finish fades "swirls".
TEST_F(DosHangar, ModeTwoMusicByScene) {
  SetPreferences(1, 0);
  PutMusicLibrary("hr2music.vrf", {"launch"});
  PutMusicLibrary("ldmusic.vrf", {"swirls"});
  PutMusicLibrary("hr1music.vrf", {"hangar"});
  PutMusicLibrary("trmusic.vrf", {"concord", "adrift"});
  music_tick_ = 77;
  const struct {
    int scene;
    const char* previous;
    std::vector<std::string> calls;
  } cases[] = {
      {260, "concord", {"start launch", "scan launch 4 77", "jump concord 2 0 0", "fade launch 127 180"}},
      {276, "adrift", {"start launch", "scan launch 4 77", "jump adrift 1 0 0", "fade launch 127 180"}},
      {283, nullptr, {"start launch", "scan launch 70 240"}},
      {341, nullptr, {"start swirls", "scan swirls 24 240"}},
      {16, nullptr, {"start hangar", "scan hangar 70 240"}},
  };
  for (const auto& c : cases) {
    PutHangar2Films(6, {});
    if (c.previous) {
      ASSERT_NE(Cutscene_LoadMusic(c.previous, "trmusic.vrf"), nullptr);
    }
    calls_.clear();
    OpenDos(c.scene, Dos94_Hangar2);
    EXPECT_EQ(calls_, c.calls) << c.scene;
    const char* kept = c.scene == 341 ? "swirls" : c.scene == 16 ? "hangar" : "launch";
    VarnelSound* music = xsound_Find_Gmid(kept);
    ASSERT_NE(music, nullptr) << c.scene;
    EXPECT_NE(music->flags & VARNEL_SOUND_KEEP, 0) << c.scene;
    calls_.clear();
    EXPECT_LT(RunToEnd(60), 60);
    EXPECT_EQ(CallsStarting("fade swirls"),
              c.scene == 341 ? std::vector<std::string>{"fade swirls 0 120"} : std::vector<std::string>{});
    shellext_Close_Varnel_Scene(c.scene);
    xsound_PurgeGmidSounds();
  }
}

// The backdrop: a stamp actor is painted into the 320x200 buffer and
// dropped; each frame only last frame's dirty area is copied back onto
// the canvas, and in mode 2 nothing once the film has ended.
TEST_F(DosHangar, TheBackdropRestoresOnlyTheDirtyArea) {
  PutHangar2Films(6, {{20, 0, 40, 30, 0, 0, '7'}});
  OpenDos(16, Dos94_Hangar2);
  ASSERT_NE(g_dos94Hangar.background, 0);
  EXPECT_TRUE(WordsOfCode(20).empty()) << "the stamp actor is used up";
  const uint8_t* backdrop = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(g_dos94Hangar.background));
  ASSERT_NE(backdrop, nullptr);
  EXPECT_NE(backdrop[30 * 320 + 40], 0) << "stamped at its place";
  EXPECT_EQ(backdrop[30 * 320 + 43], 0);
  xmemhdl_Unlock_Handle(g_dos94Hangar.background);
  PaintRows(g_dos94Hangar.background, 320, 200);
  xcanvas_Erase_Canvas();
  xrect_Set_Rect(&g_dos94Hangar.previous_dirty, 10, 20, 30, 40);
  Dos94_Hangar_draw_Background(nullptr, nullptr, nullptr, 0, 0, 0);
  EXPECT_EQ(CanvasPixel(15, 25), 0) << "no draw pass, no copy";
  Dos94_Hangar_draw_Background(nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(CanvasPixel(10, 20), 21);
  EXPECT_EQ(CanvasPixel(29, 39), 40);
  EXPECT_EQ(CanvasPixel(30, 25), 0);
  EXPECT_EQ(CanvasPixel(15, 40), 0);
  EXPECT_EQ(CanvasPixel(9, 25), 0);
  xcanvas_Erase_Canvas();
  g_dos94Hangar.film->current_frame = g_dos94Hangar.film->length;
  Dos94_Hangar_draw_Background(nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(CanvasPixel(15, 25), 0) << "mode 2 at its end copies nothing";
  End(16);
}

// Mode 2 redraws the whole canvas in the last two frames of its film;
// mode 1 at its end or when an actor asked for it (once).
TEST_F(DosHangar, WholeRedrawsByMode) {
  PutHangar2Films(10, {});
  OpenDos(16, Dos94_Hangar2);
  VarnelActor close = {};
  xrect_Set_Rect(&g_dos94Hangar.dirty, 5, 5, 10, 10);
  for (int frame : {7, 8, 9, 10}) {
    g_dos94Hangar.film->current_frame = (uint16_t)frame;
    Dos94_Hangar_user_Close(&close, 0);
    EXPECT_EQ(close.user1, frame > 8 ? 1 : 0) << frame;
  }
  End(16);
  PutHangar1Film(10, {});
  OpenDos(15, Dos94_Hangar1);
  g_dos94Hangar.film->current_frame = 3;
  Dos94_Hangar_user_Close(&close, 0);
  EXPECT_EQ(close.user1, 0);
  g_dos94Hangar.full_refresh = 1;
  Dos94_Hangar_user_Close(&close, 0);
  EXPECT_EQ(close.user1, 1);
  EXPECT_EQ(g_dos94Hangar.full_refresh, 0);
  Dos94_Hangar_user_Close(&close, 0);
  EXPECT_EQ(close.user1, 0);
  End(15);
}
