// The enemy battle station's films of the third tour.
#include <gtest/gtest.h>

#include <algorithm>

#include "film_fixture.h"
#include "game98/films/gfire.h"
#include "game98/films/gh_bay.h"
#include "game98/films/gh_boom.h"
#include "game98/films/gh_done.h"
#include "game98/films/gh_land.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/config/preferences.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"
#include "varnel/xsurface.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

// Ties a scene number to what the fixture must put on disk for it, the film global its entry
// fills, and the exit expected when the film runs out. The film is held as a pointer to that
// global because the global is set only once the scene opens, so tests read it after Open.
struct StationScene {
  int scene;
  void (*entry)(ShellContext*);
  const char* library;
  const char* film;
  VarnelFilm** loaded;
  int next;  // 0: the pending medal scene
};

// Two films appear twice: gfire3_f plays as 152 and as 166, gfire4_f as 153 and as 167, with
// different next scenes. The exit therefore follows the scene number and not the film, and a row
// must match on both.
const StationScene kScenes[] = {
    {150, GFire_Play, "gfire.vrf", "gfire1_f", &g_gfireFilm, 151},
    {151, GFire_Play, "gfire.vrf", "gfire2_f", &g_gfireFilm, 152},
    {152, GFire_Play, "gfire.vrf", "gfire3_f", &g_gfireFilm, 153},
    {153, GFire_Play, "gfire.vrf", "gfire4_f", &g_gfireFilm, 154},
    {154, GFire_Play, "gfire.vrf", "gfire5_f", &g_gfireFilm, 0},
    {163, GFire_Play, "gfire.vrf", "ghdn4a_f", &g_gfireFilm, 164},
    {165, GFire_Play, "gfire.vrf", "ghdn4c_f", &g_gfireFilm, 166},
    {166, GFire_Play, "gfire.vrf", "gfire3_f", &g_gfireFilm, 167},
    {167, GFire_Play, "gfire.vrf", "gfire4_f", &g_gfireFilm, 168},
    {168, GFire_Play, "gfire.vrf", "prison_f", &g_gfireFilm, 0},
    {160, GhDone_Play, "ghdone.vrf", "ghdone_f", &g_ghdoneFilm, 161},
    {161, GhBay_Play, "ghbay.vrf", "ghbay_f", &g_ghbayFilm, 162},
    {162, GhLand_Play, "ghland.vrf", "ghland_f", &g_ghlandFilm, 163},
    {170, GhBoom_Play, "ghboom.vrf", "ghboom_f", &g_ghboomFilm, 171},
};

int LogicalWidth(void) {
  VarnelRect bounds;
  xsurface_Get_Logical_Bounds(&bounds);
  return bounds.right - bounds.left;
}

class StationFilms : public FilmHost {
 protected:
  void TearDown() override {
    // The music outlives the scene that started it, so without this purge the next test would find
    // "hegemon" already there and see different calls.
    xsound_PurgeGmidSounds();
    shipext_Set_Pending_Medal(0, 255);
    FilmHost::TearDown();
  }
  // Writes a library that holds just this scene's film. Call it before Open, because the entry
  // loads the film from there; a later call for the same library name replaces what the scene will
  // find.
  void PutScene(const StationScene& s, uint16_t frames, const std::vector<FilmActorCode>& actors) {
    VrfWriter vrf;
    AddCodedFilm(vrf, s.film, frames, actors);
    PutSceneLibrary(s.library, vrf);
  }
  // A number that is not in the table falls back to the first row, scene 150, so a mistyped scene
  // number tests the wrong film instead of stopping.
  static const StationScene& Scene(int scene) {
    for (const StationScene& s : kScenes)
      if (s.scene == scene) return s;
    return kScenes[0];
  }
};

}  // namespace

// Each film runs at 320x200 and leaves by its rule: the next scene at its
// end, the pending medal scene on a key or at a sequence's end; the
// continuation leaves the low-resolution screen.
TEST_F(StationFilms, EachSceneLeadsOnAtLowResolution) {
  SetPreferences(0, 0);
  shipext_Set_Pending_Medal(240, 3);
  for (const StationScene& s : kScenes) {
    // Each scene runs twice, once untouched and once with key 13, Enter.
    for (int key : {0, 13}) {
      PutScene(s, 6, {{10, 0}, {50, 1}});
      Open(s.scene, s.entry);
      ASSERT_NE(*s.loaded, nullptr) << s.scene;
      EXPECT_EQ(LogicalWidth(), 320) << s.scene;
      EXPECT_LT(RunToEnd(60, key), 60) << s.scene;
      // The condition groups as (key || !s.next). Scene 150 gives 151 untouched and 240 with a
      // key; scene 154, whose next is 0, gives 240 both ways.
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key || !s.next ? 240 : s.next) << s.scene << " key " << key;
      // Checked before the scene is closed, so it is the continuation, not the close, that must
      // have brought back the 640 width.
      EXPECT_EQ(LogicalWidth(), 640) << s.scene;
      shellext_Close_Varnel_Scene(s.scene);
    }
  }
}

// "hegemon" found playing goes on untouched; a scene opened alone starts it
// at its own part; the first film sets its hook.
TEST_F(StationFilms, TheStationMusicGoesOnOrStartsAtTheScenesPart) {
  PutMusicLibrary("ghmusic.vrf", {"hegemon"});
  const struct {
    int scene;
    bool playing;
    std::vector<std::string> calls;
  } cases[] = {{152, true, {}},
               {152, false, {"start hegemon", "scan hegemon 117 0"}},
               {163, false, {"start hegemon", "scan hegemon 77 0"}},
               {150, false, {"start hegemon", "hook hegemon 4"}},
               {150, true, {"hook hegemon 4"}},
               {161, false, {"start hegemon", "scan hegemon 27 0"}},
               {162, false, {"start hegemon", "scan hegemon 61 0"}},
               {160, false, {"start hegemon", "hook hegemon 1"}}};
  SetPreferences(1, 0);
  for (const auto& c : cases) {
    const StationScene& s = Scene(c.scene);
    PutScene(s, 6, {});
    if (c.playing) {
      // Starts the piece ahead of the scene. The call log is cleared afterwards, so this start
      // does not count as one made by the scene itself.
      ASSERT_NE(Cutscene_FindOrStartMusic("hegemon", "ghmusic.vrf", -1, 0), nullptr);
    }
    calls_.clear();
    Open(s.scene, s.entry);
    EXPECT_EQ(calls_, c.calls) << c.scene << " playing " << c.playing;
    // The film was opened but never run to its end, so its tasks are removed by hand. The purge
    // then lets a following case with playing false begin without the music.
    varnel_task_clear_all();
    xsound_PurgeGmidSounds();
    shellext_Close_Varnel_Scene(s.scene);
  }
}

// The music's hooks follow the films; it is lowered under the speech only
// with effects on; it fades out after the sequences' last films.
TEST_F(StationFilms, TheStationMusicsHooksAndFades) {
  PutMusicLibrary("ghmusic.vrf", {"hegemon"});
  const struct {
    int scene, sfx;
    std::vector<std::string> calls;
  } cases[] = {{154, 1, {"hook hegemon 9", "hook hegemon 8"}},
               {168, 0, {"hook hegemon 9", "hook hegemon 8"}},
               {163, 1, {"fade hegemon 94 120", "fade hegemon 128 120"}},
               {163, 0, {}},
               {165, 1, {"fade hegemon 84 120", "fade hegemon 128 120"}}};
  for (const auto& c : cases) {
    SetPreferences(1, c.sfx);
    const StationScene& s = Scene(c.scene);
    // 200 frames keep the film's end well beyond the 120 frames stepped through below, so nothing
    // from the ending mixes into the log.
    PutScene(s, 200, {});
    Open(s.scene, s.entry);
    VarnelSound* music = g_gfireMusicState.music;
    ASSERT_NE(music, nullptr);
    calls_.clear();
    // Drives the music's callback by hand, with the film's frame and the callback's own frame kept
    // equal. The expected lists are exact, so a hook or fade repeated on a later frame fails too.
    // Scene 163 with effects on logs two fades, down to 94 and back to 128; with effects off it
    // logs none.
    for (int frame = 0; frame < 120; ++frame) {
      g_gfireFilm->current_frame = (uint16_t)frame;
      GFire_user_Music(music, frame);
    }
    EXPECT_EQ(calls_, c.calls) << c.scene << " sfx " << c.sfx;
    calls_.clear();
    GFire_CloseMusic();
    // These are the two scenes of the GFire entry whose next is 0 in the table, the ends of their
    // sequences.
    const bool last = c.scene == 154 || c.scene == 168;
    EXPECT_EQ(calls_, last ? std::vector<std::string>{"fade hegemon 0 300"} : std::vector<std::string>{})
        << c.scene;
    varnel_task_clear_all();
    xsound_PurgeGmidSounds();
    shellext_Close_Varnel_Scene(s.scene);
  }
}

// Cue 8 starts the station's firing and cue 9 stops it; the speech cues
// speak the scene's lines.
TEST_F(StationFilms, CuesPlayEffectsAndSpeech) {
  VrfWriter effects;
  for (const char* name : {"starfir1", "starfir2", "starfir3", "explobig", "alarm", "beep5", "beep6"})
    effects.AddText("VOIC", name, name);
  PutSceneLibrary("sfx.vrf", effects);
  VrfWriter speech;
  for (const char* name : {"korrgrat", "complete", "pleased", "moravek2"}) speech.AddText("VOIC", name, name);
  PutSceneLibrary("speech.vrf", speech);
  soundext_OpenResourceFiles();
  shellext_Open_Varnel_Scene(154);
  GFire_LoadSoundEffects(nullptr, nullptr);
  calls_.clear();
  GFire_PlaySoundCue(8);
  GFire_PlaySoundCue(9);
  // Cue 3 has no sound in scene 154, so the expected list ends with the stop from cue 9.
  GFire_PlaySoundCue(3);
  EXPECT_EQ(calls_, (std::vector<std::string>{"sfx starfir3", "stop starfir3"}));
  shellext_Close_Varnel_Scene(154);
  shellext_Open_Varnel_Scene(163);
  GFire_LoadSoundEffects(nullptr, nullptr);
  calls_.clear();
  // Six cues give five spoken lines, so one of them is silent, and "korrgrat" is spoken twice.
  for (int cue = 10; cue <= 15; ++cue) GFire_PlaySoundCue(cue);
  EXPECT_EQ(calls_, (std::vector<std::string>{"voice korrgrat", "voice complete", "voice pleased", "voice moravek2",
                                              "voice korrgrat"}));
  shellext_Close_Varnel_Scene(163);
  soundext_ResetSfxCache(1);
  soundext_CloseResourceFiles();
}

// The bay redraws the whole screen while the pan actor moves and on the
// frame after it stops; a bay film without a pan actor shows the panorama
// unmoved instead of reading one that is not there.
TEST_F(StationFilms, TheBayPansAndRedrawsWhole) {
  // The actors with code 20 matter here: the second half of the test leaves them out and then
  // expects no scroll actor.
  PutScene(Scene(161), 60, {{20, 1}, {20, 0}, {10, 0}});
  Open(161, GhBay_Play);
  ASSERT_NE(g_ghbayScrollActor, nullptr);
  VarnelActor* back = g_ghbayBackgroundActor;
  ASSERT_NE(back, nullptr);
  // The rectangle is emptied before each call below, so a width of 0 afterwards means the call
  // asked for no restore at all.
  const auto restore_width = [] { return g_ghbayRestoreRect.right - g_ghbayRestoreRect.left; };
  VarnelRect canvas;
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  const int whole = canvas.right - canvas.left;
  // Three calls in a fixed order: moving at -1, then the first still frame, then the second. The
  // first two ask for the full canvas width and the third for nothing, so the result depends on
  // the call before as well as on the current speed.
  g_ghbayScrollActor->speed_x = -1;
  g_ghbayRestoreRect = {};
  GhBay_user_Background(back, 1);
  EXPECT_EQ(restore_width(), whole);
  EXPECT_EQ(back->user1, 1);
  g_ghbayScrollActor->speed_x = 0;
  g_ghbayRestoreRect = {};
  GhBay_user_Background(back, 2);
  EXPECT_EQ(restore_width(), whole) << "the frame after it stopped";
  g_ghbayRestoreRect = {};
  GhBay_user_Background(back, 3);
  EXPECT_EQ(restore_width(), 0);
  // This film is dropped halfway, so its tasks must go before the same scene is opened again with
  // another film.
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(161);

  PutScene(Scene(161), 6, {{10, 0}});
  Open(161, GhBay_Play);
  EXPECT_EQ(g_ghbayScrollActor, nullptr);
  EXPECT_LT(RunToEnd(60), 60);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 162);
  shellext_Close_Varnel_Scene(161);
}

// The explosion fills what moved with black and does not blank its end.
TEST_F(StationFilms, TheExplosionLeavesBlackBehindAndNoBlankEnd) {
  PutScene(Scene(170), 6, {{10, 0}});
  Open(170, GhBoom_Play);
  ASSERT_NE(g_ghboomCloseActor, nullptr);
  // The close actor is still present, but without a draw function it has nothing that could blank
  // the last frame.
  EXPECT_EQ(g_ghboomCloseActor->draw_function, nullptr);
  const int pitch = xcanvas_Get_Draw_Width();
  // Fills 200 rows with 7, a value other than black, so that untouched pixels can be told from
  // filled ones. Rows lie one pitch apart, which need not equal the visible width.
  std::fill(xcanvas_Get_Draw_Buffer(), xcanvas_Get_Draw_Buffer() + pitch * 200, 7);
  VarnelRect frame;
  xrect_Set_Rect(&frame, 10, 20, 30, 40);
  GhBoom_draw_Background(nullptr, &frame, &frame, 0, 0, 1);
  const uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  // Column 15 of row 25 lies inside the rectangle 10, 20, 30, 40 and turns black; column 5 of row
  // 5 lies outside and keeps its 7.
  EXPECT_EQ(canvas[25 * pitch + 15], 0);
  EXPECT_EQ(canvas[5 * pitch + 5], 7);
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(170);
}
