// The fleet, drydock and governor films.
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "game98/films/dock.h"
#include "game98/films/flet640.h"
#include "game98/films/gov1.h"
#include "game98/films/gov2.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "port/config/preferences.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

// One row of the table the tests below share. `loaded` is the address of the module's global film
// pointer, so a test can check after opening that the film was really found.
struct FleetScene {
  int scene;
  void (*entry)(ShellContext*);
  const char* library;
  const char* film;
  VarnelFilm** loaded;
  int next, skip;  // 0: the pending medal scene (240); -1: the pending tour film (260)
};

// The drydock (400 to 402) and the governor (420 to 425) are chains: each film's `next` is the
// following scene and the last one leaves for the pending medal scene, while a key leaves the
// chain from any of its films.
const FleetScene kScenes[] = {
    {82, Flet640_Play, "flet_640.vrf", "crsarriv", &g_flet640Film, 112, 112},
    {85, Flet640_Play, "flet_640.vrf", "con_f", &g_flet640Film, 225, -1},
    {86, Flet640_Play, "flet_640.vrf", "hegf_f", &g_flet640Film, 222, 28},
    {188, Flet640_Play, "flet_640.vrf", "plans3_f", &g_flet640Film, 189, 0},
    {400, Dock_Play, "dock.vrf", "docka_f", &g_dockFilm, 401, 0},
    {401, Dock_Play, "dock.vrf", "dockb_f", &g_dockFilm, 402, 0},
    {402, Dock_Play, "dock.vrf", "dockc_f", &g_dockFilm, 0, 0},
    {420, Gov1_Play, "gov1.vrf", "gov1_f", &g_gov1Film, 421, 0},
    {421, Gov2_Play, "gov2.vrf", "gov2_f", &g_gov2Film, 422, 0},
    {422, Gov2_Play, "gov2.vrf", "gov3_s", &g_gov2Film, 423, 0},
    {423, Gov2_Play, "gov2.vrf", "gov4_f", &g_gov2Film, 424, 0},
    {424, Gov2_Play, "gov2.vrf", "gov5_f", &g_gov2Film, 425, 0},
    {425, Gov2_Play, "gov2.vrf", "gov6_f", &g_gov2Film, 0, 0},
};

// Turns a table entry into a scene number; 240 and 260 must match the pending scenes
// EachSceneLeadsOn sets. For scene 85 a key gives -1, so 260; for 402 the end gives 0, so 240; 112
// stays 112.
int Resolve(int scene) { return scene == 0 ? 240 : scene == -1 ? 260 : scene; }

class FleetFilms : public FilmHost {
 protected:
  // The pending scenes and loaded music outlive a single scene, so they are cleared here, even
  // after a failed assertion, before the host itself is taken down.
  void TearDown() override {
    xsound_PurgeGmidSounds();
    shipext_Set_Pending_Medal(0, 255);
    shipext_Set_Pending_Tour_Cutscene(0);
    FilmHost::TearDown();
  }
  void PutScene(const FleetScene& s, uint16_t frames, const std::vector<FilmActorCode>& actors) {
    VrfWriter vrf;
    AddCodedFilm(vrf, s.film, frames, actors);
    PutSceneLibrary(s.library, vrf);
  }
  // Callers must pass a scene listed in kScenes: any other number gives the first row, scene 82.
  static const FleetScene& Scene(int scene) {
    for (const FleetScene& s : kScenes)
      if (s.scene == scene) return s;
    return kScenes[0];
  }
};

}  // namespace

// Each film leads on at its end and to its skip scene on a key (the
// medical-ship arrival's skip is the pending tour film, not its next).
TEST_F(FleetFilms, EachSceneLeadsOn) {
  SetPreferences(0, 0);
  shipext_Set_Pending_Medal(240, 3);
  shipext_Set_Pending_Tour_Cutscene(260);
  for (const FleetScene& s : kScenes) {
    // Key 0 lets the film run to its end; 13 is Enter.
    for (int key : {0, 13}) {
      PutScene(s, 6, {{50, 1}, {20, 1}, {10, 0}});
      Open(s.scene, s.entry);
      ASSERT_NE(*s.loaded, nullptr) << s.scene;
      // RunToEnd gives the frames it took, so a result below the limit of 60 means the six-frame
      // film ended by itself.
      EXPECT_LT(RunToEnd(60, key), 60) << s.scene;
      EXPECT_EQ(xerror_Get_Varnel_Exit(), Resolve(key ? s.skip : s.next)) << s.scene << " key " << key;
      shellext_Close_Varnel_Scene(s.scene);
    }
  }
}

// Each scene's music starts at its own part when not already playing.
TEST_F(FleetFilms, EachScenesMusicStartsAtItsPart) {
  PutMusicLibrary("pnmusic.vrf", {"plans"});
  PutMusicLibrary("rsmusic.vrf", {"rescue", "torture"});
  PutMusicLibrary("ghmusic.vrf", {"hegemon"});
  PutMusicLibrary("gvmusic.vrf", {"pelmur"});
  // The exact calls in order. A scene with no scan, such as 420, plays its piece from where it
  // starts.
  const struct {
    int scene;
    std::vector<std::string> calls;
  } cases[] = {{82, {"start plans", "scan plans 29 0"}},
               {85, {"start rescue", "scan rescue 71 0"}},
               {86, {"start torture", "scan torture 69 0"}},
               {188, {"start plans", "scan plans 36 0"}},
               {400, {"start hegemon", "scan hegemon 16 400", "hook hegemon 5"}},
               {420, {"start pelmur"}},
               {421, {"start pelmur", "scan pelmur 24 400"}},
               {424, {"start pelmur", "scan pelmur 33 400"}}};
  SetPreferences(1, 0);
  for (const auto& c : cases) {
    const FleetScene& s = Scene(c.scene);
    PutScene(s, 6, {});
    // Cleared just before opening, so only the opener's calls are compared.
    calls_.clear();
    Open(s.scene, s.entry);
    EXPECT_EQ(calls_, c.calls) << c.scene;
    varnel_task_clear_all();
    // Without this purge the next scene could find its piece already playing: 421 and 424 both
    // expect a fresh start of pelmur after 420 has used it.
    xsound_PurgeGmidSounds();
    shellext_Close_Varnel_Scene(s.scene);
  }
}

// The drydock's music runs on through its three films and fades at film
// frame 60 of the last; the governor's music jumps at frame 35 of 423 and
// fades at frame 65 of 425.
TEST_F(FleetFilms, TheMusicRunsOnAndFadesAtItsFrames) {
  PutMusicLibrary("ghmusic.vrf", {"hegemon"});
  PutMusicLibrary("gvmusic.vrf", {"pelmur"});
  // This tick comes back as the last number of the jump expected in scene 423.
  music_tick_ = 250;
  const struct {
    int scene;
    VarnelFilm** film;
    StationMusicState* state;
    std::vector<std::string> calls;
  } cases[] = {{400, &g_dockFilm, &g_dockMusicState, {}},
               {401, &g_dockFilm, &g_dockMusicState, {}},
               {402, &g_dockFilm, &g_dockMusicState, {"fade hegemon 0 240"}},
               {423, &g_gov2Film, &g_gov2MusicState, {"pause", "resume", "jump pelmur 1 4 250"}},
               {425, &g_gov2Film, &g_gov2MusicState, {"fade pelmur 0 180"}}};
  SetPreferences(1, 0);
  for (const auto& c : cases) {
    const FleetScene& s = Scene(c.scene);
    PutScene(s, 100, {});
    Open(s.scene, s.entry);
    // The opener leaves its piece in the module's state; the loop below calls that piece's user
    // function by hand, with no frame loop running.
    VarnelSound* music = c.state->music;
    ASSERT_NE(music, nullptr) << c.scene;
    calls_.clear();
    // Runs well past frames 35, 60 and 65, so a fade or jump made again on a later frame would
    // show up as an extra call.
    for (int frame = 0; frame < 90; ++frame) {
      (*c.film)->current_frame = (uint16_t)frame;
      music->user_function(music, frame);
    }
    EXPECT_EQ(calls_, c.calls) << c.scene;
    // The music is not purged between cases here, so the piece can carry over from one film to the
    // next.
    varnel_task_clear_all();
    shellext_Close_Varnel_Scene(s.scene);
  }
}

// While the governor's scroll actor moves the whole canvas is redrawn, and
// the frame after it stops; a film without a scroll actor redraws only
// what moved.
TEST_F(FleetFilms, TheGovernorsPanRedrawsWhole) {
  PutScene(Scene(421), 60, {{15, 0}, {10, 0}});
  Open(421, Gov2_Play);
  ASSERT_NE(g_gov2ScrollActor, nullptr);
  VarnelRect canvas, frame;
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  // The width of view 0's frame stands for how much is redrawn: the canvas's full width, or just
  // the dirty rectangle's.
  const auto frame_width = [&frame] {
    xview_Get_View_Frame(0, &frame);
    return frame.right - frame.left;
  };
  g_gov2ScrollActor->speed_x = 1;
  Gov2_user_Close(g_gov2CloseActor, 1);
  EXPECT_EQ(frame_width(), canvas.right - canvas.left);
  // The speed is already zero, yet the whole canvas is still expected, so the close step must
  // remember that the last frame moved.
  g_gov2ScrollActor->speed_x = 0;
  Gov2_user_Close(g_gov2CloseActor, 2);
  EXPECT_EQ(frame_width(), canvas.right - canvas.left) << "the frame after it stopped";
  // With the pan at rest for a second frame, only this rectangle counts: 24 - 4 = 20 columns.
  xrect_Set_Rect(&g_gov2CurrentDirtyRect, 4, 4, 24, 24);
  Gov2_user_Close(g_gov2CloseActor, 3);
  EXPECT_EQ(frame_width(), 20);
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(421);

  // The same scene without the code 15 actor: no scroll actor is set, and the film must still run
  // to its end and lead on to 422.
  PutScene(Scene(421), 6, {{10, 0}});
  Open(421, Gov2_Play);
  EXPECT_EQ(g_gov2ScrollActor, nullptr);
  EXPECT_LT(RunToEnd(60), 60);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 422);
  shellext_Close_Varnel_Scene(421);
}
