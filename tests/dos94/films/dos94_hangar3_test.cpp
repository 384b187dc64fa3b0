/*
 * Checks the DOS hangar films, which use the 1998 hangar module's globals and actor functions with
 * a 320x200 backdrop of their own. The first test walks the scene table, opening each scene once
 * at speed 0 to see the slow film and then at speed 1 with three different keys to see captions,
 * frame rate and exits. The second keeps one scene open and looks at its actors, its backdrop and
 * a sound cue called by hand.
 */
#include "dos94/films/dos94_hangar3.h"

#include <gtest/gtest.h>

#include "dos_film_fixture.h"
#include "game98/films/hangar3.h"
#include "game98/frontend/shellext.h"
#include "varnel/task.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xtimer.h"

using namespace vantis_test;

namespace {

class DosHangar3 : public DosFilmHost {
 protected:
  // The cues are heard only with the shell's effects and speech at hand.
  void SetUp() override {
    DosFilmHost::SetUp();
    PutShellSounds();
  }
  void TearDown() override {
    // The frame rate preset is global, and scene 17 sets it to 4; a test that stops early must not
    // hand that on.
    xtimer_Set_FrameRatePreset(2);
    DosFilmHost::TearDown();
  }
  void PutFilms() {
    VrfWriter hangar, dorvan;
    // Both speed versions of a row go into the same library, chosen by the row's dorvan flag.
    for (const Dos94Hangar3Film& row : g_dos94Hangar3Films)
      for (const char* film : {row.slow, row.full})
        AddCodedFilm(row.dorvan ? dorvan : hangar, film, 6, {{50, 1}, {10, 0}, {20, 0}});
    PutSceneLibrary("hanger3.vrf", hangar);
    PutSceneLibrary("dorvan.vrf", dorvan);
  }
};

}  // namespace

// Each scene plays its film by speed class (the expansion craft's from
// its own library) and leaves by the DOS exit table; the launch sets
// preset 4, which the continuation puts back, and the backdrop is freed.
TEST_F(DosHangar3, EachScenePlaysItsFilmAndLeavesByItsTable) {
  SetPreferences(0, 0);
  // The return scenes 250 to 253 are expected to skip to this 402, while the other scenes skip to
  // fixed numbers.
  SetPending(0, 402);
  PutFilms();
  const struct {
    int scene;
    const char* slow;
    const char* full;
    int next, skip, captions;
  } cases[] = {
      {17, "intro5_s", "intro5_f", 27, 26, 0},  {83, "hang3k_s", "hang3k_f", 30, 30, 1},
      {250, "rett_s", "rett_f", 255, 402, 1},   {251, "retk_s", "retk_f", 256, 402, 1},
      {252, "retp_s", "retp_f", 257, 402, 1},   {253, "retd_s", "retd_f", 258, 402, 1},
      {282, "hang3d_s", "hang3d_f", 4, 4, 1},   {286, "hang3k_s", "hang3k_f", 4, 4, 1},
      {287, "hang3p_s", "hang3p_f", 4, 4, 1},   {288, "hang3t_s", "hang3t_f", 4, 4, 1},
  };
  for (const auto& c : cases) {
    SetSpeed(0);
    OpenDos(c.scene, Dos94_Hangar3);
    EXPECT_EQ(FilmName(g_hangar3Film), c.slow) << c.scene;
    // Only the choice of film matters at speed 0, so the film is dropped here without running and
    // its tasks are cleared before the scene closes.
    varnel_task_clear_all();
    shellext_Close_Varnel_Scene(c.scene);
    SetSpeed(1);
    // Key 32 must act like no key: scene 17 exits to 27 for 0 and 32, and to 26 for 13.
    for (int key : {0, 13, 32}) {
      xfade_ClearTimedText();
      OpenDos(c.scene, Dos94_Hangar3);
      ASSERT_NE(g_dosEntryResult, 0) << c.scene;
      EXPECT_EQ(FilmName(g_hangar3Film), c.full) << c.scene;
      EXPECT_EQ(xfade_Get_Timed_Text_Count(), c.captions) << c.scene;
      EXPECT_EQ(xtimer_Get_FrameRatePreset(), c.scene == 17 ? 4 : 2) << c.scene;
      EXPECT_LT(RunToEnd(60, key), 60) << c.scene;
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key == 13 ? c.skip : c.next) << c.scene << " key " << key;
      EXPECT_EQ(g_hangar3BackgroundHandle, 0) << c.scene;
      // For scene 17 this shows the preset going from 4 back to 2 at the film's end; the other
      // scenes stay at 2 throughout.
      EXPECT_EQ(xtimer_Get_FrameRatePreset(), 2);
      shellext_Close_Varnel_Scene(c.scene);
    }
  }
  OpenDos(99, Dos94_Hangar3);
  EXPECT_EQ(g_dosEntryResult, 0);
}

// The film's stamp actors paint the 320x200 backdrop; its dirty and cue
// actors get the 1998 module's functions, and the cues are heard.
TEST_F(DosHangar3, TheFilmUsesTheTwinsFunctionsOverItsOwnBackdrop) {
  PutFilms();
  SetPreferences(0, 1);
  OpenDos(286, Dos94_Hangar3);
  EXPECT_NE(ActorWithUser(Hangar3_user_DirtyBounds), nullptr);
  VarnelActor* cue = ActorWithUser(Hangar3_user_SoundAction);
  ASSERT_NE(cue, nullptr);
  // No actor of code 20 is left in the list, because its picture now lives in the backdrop, as the
  // pixel check below shows.
  EXPECT_TRUE(WordsOfCode(20).empty());
  const uint8_t* backdrop = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(g_hangar3BackgroundHandle));
  ASSERT_NE(backdrop, nullptr);
  EXPECT_EQ(xmemhdl_Get_Handle_Size(g_hangar3BackgroundHandle), 64000u);
  EXPECT_NE(backdrop[10 * 320 + 30], 0) << "the third actor, stamped at (30, 10)";
  xmemhdl_Unlock_Handle(g_hangar3BackgroundHandle);
  PaintRows(g_hangar3BackgroundHandle, 320, 200);
  // The draw takes its area from this global, as the rectangles passed are null. Right and bottom
  // are exclusive, so the last pixel copied is (119, 198), and row 198 is painted with value 199.
  xrect_Set_Rect(&g_hangar3PreviousDirtyRect, 100, 150, 120, 199);
  Dos94_Hangar3_draw_Background(nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(CanvasPixel(100, 150), 151);
  EXPECT_EQ(CanvasPixel(119, 198), 199);
  calls_.clear();
  Hangar3_user_SoundAction(cue, 0);
  EXPECT_EQ(calls_.size(), 1u) << "effect 11 was loaded";
  // The film was never run to its end here, so its tasks are cleared by hand before closing.
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(286);
}
