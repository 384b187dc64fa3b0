// The departure films of the fourth tour and the ice-planet film.
#include <gtest/gtest.h>

#include "film_fixture.h"
#include "game98/films/leave.h"
#include "game98/films/skarn.h"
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

const std::vector<FilmScene> kFilms = {
    {410, Leave1_Play, "leave1.vrf", "leave1_f", &g_leave1Film, 411, kMedal},
    {411, Leave2_Play, "leave2.vrf", "leaveb_f", &g_leave2Film, kMedal, kMedal},
    {500, Skarn_Play, "skarn.vrf", "skarn1_f", &g_skarnFilm, 501, kMedal},
    {501, Skarn_Play, "skarn.vrf", "skarn2_f", &g_skarnFilm, 502, kMedal},
    {502, Skarn_Play, "skarn.vrf", "skarn3_f", &g_skarnFilm, kMedal, kMedal},
};

class Departure : public FilmHost {
 protected:
  void SetUp() override {
    FilmHost::SetUp();
    SetPending(kMedal, 0);
  }
  void PutFilm(const FilmScene& f, uint16_t frames, const std::vector<FilmActorCode>& actors) {
    PutCodedFilm(f.library, f.film, frames, actors);
  }
  void Close(int scene) { CloseScene(scene); }
};

}  // namespace

TEST_F(Departure, EachSceneLeadsOnOrSkipsToTheMedal) {
  SetPreferences(0, 0);
  ExpectScenesLeadOn(kFilms, {{10, 0}, {15, 0}, {20, 0}, {50, 1}},
                     {&g_leave2BackgroundHandle, &g_skarnBackgroundHandle, &g_skarnExtensionHandle});
}

// Without its film a scene leaves at once to where its end leads; the
// ice-planet film without a scroll actor does not pan.
TEST_F(Departure, AMissingFilmLeadsOnAtOnce) {
  ExpectMissingFilmsLeadOn(kFilms);
  EXPECT_EQ(g_skarnScrollActor, nullptr);
}

// The hangar departure stamps nothing: a stamp actor plays like any other;
// the fleet's departure stamps it into its backdrop.
TEST_F(Departure, OnlyTheSecondDepartureStamps) {
  SetPreferences(0, 0);
  for (int i : {0, 1}) {
    const FilmScene& f = kFilms[i];
    PutFilm(f, 60, {{20, 0}});
    Open(f.scene, f.entry);
    int stamps = 0;
    for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next) stamps += a->user1 == 20;
    EXPECT_EQ(stamps, i == 0 ? 1 : 0) << f.scene;
    Close(f.scene);
  }
}

// The hangar music carries from the first departure into the second, moved
// on to the second's part at the tick it reached; the ice-planet music
// starts at each scene's part of its second chunk and the arrival moves it
// on as it ends.
TEST_F(Departure, TheMusicOfEachScene) {
  PutMusicLibrary("hr1music.vrf", {"hangar"});
  PutMusicLibrary("skmusic.vrf", {"skarn"});
  music_tick_ = 250;
  ExpectFilmMusic({
      {410, Leave1_OpenMusic, Leave1_TransitionMusic, {"start hangar", "scan hangar 12 400"},
       {"pause", "resume", "jump hangar 0 78 250"}, {}},
      {411, Leave2_OpenMusic, nullptr, {"start hangar", "scan hangar 78 400"}, {}, {}},
      {500, Skarn_OpenMusic, Skarn_CloseMusic, {"start skarn"}, {"hook skarn 1"}, {}},
      {501, Skarn_OpenMusic, Skarn_CloseMusic, {"start skarn", "scan skarn 2 0", "scan skarn 4 400"}, {}, {}},
      {502, Skarn_OpenMusic, Skarn_CloseMusic, {"start skarn", "scan skarn 2 0", "scan skarn 35 400"}, {}, {}},
  });
}

// The music steps at the films' frames.
TEST_F(Departure, TheMusicStepsAtTheFilmsFrames) {
  PutMusicLibrary("hr1music.vrf", {"hangar"});
  PutMusicLibrary("skmusic.vrf", {"skarn"});
  const struct {
    int index;
    const char* music;
    std::vector<std::string> calls;
  } cases[] = {{0, "hangar", {"hook hangar 1"}}, {1, "hangar", {"fade hangar 0 180"}}, {4, "skarn", {"fade skarn 0 180"}},
               {3, "skarn", {}}};
  SetPreferences(1, 0);
  for (const auto& c : cases) {
    const FilmScene& f = kFilms[c.index];
    PutFilm(f, 200, {});
    Open(f.scene, f.entry);
    VarnelSound* music = xsound_Find_Gmid(c.music);
    ASSERT_NE(music, nullptr);
    calls_.clear();
    for (int frame = 0; frame < 200; ++frame) {
      (*f.loaded)->current_frame = (uint16_t)frame;
      music->user_function(music, frame);
    }
    EXPECT_EQ(calls_, c.calls) << f.scene;
    Close(f.scene);
    xsound_PurgeGmidSounds();
  }
}

// The conversation lowers the music for its speech and the last line
// raises it again; without the speech library the lines are silent.
TEST_F(Departure, TheConversationSpeaksOverLoweredMusic) {
  PutShellSounds();
  PutMusicLibrary("skmusic.vrf", {"skarn"});
  VrfWriter speech;
  for (const char* name : {"irisa1", "general1", "irisa2", "general2", "quarro1", "quarro2"})
    speech.AddText("VOIC", name, name);
  PutSceneLibrary("skspch.vrf", speech);
  shellext_Open_Varnel_Scene(502);
  Skarn_OpenMusic(nullptr, nullptr);
  calls_.clear();
  Skarn_LoadSoundEffects();
  EXPECT_EQ(calls_, std::vector<std::string>{"fade skarn 74 120"});
  calls_.clear();
  for (int cue : {1, 10, 11, 12, 13, 20, 21, 14}) Skarn_HandleSoundAction(cue);
  EXPECT_EQ(calls_, (std::vector<std::string>{"sfx flyby1", "voice irisa1", "voice general1", "voice irisa2",
                                              "voice general2", "fade skarn 127 180", "voice irisa1",
                                              "voice general1"}));
  shellext_Close_Varnel_Scene(502);
  soundext_ResetSfxCache(1);

  shellext_Open_Varnel_Scene(501);
  Skarn_LoadSoundEffects();
  calls_.clear();
  for (int cue : {10, 11, 12}) Skarn_HandleSoundAction(cue);
  EXPECT_EQ(calls_, (std::vector<std::string>{"voice quarro1", "voice quarro2"}));
  PutSceneLibrary("skspch.vrf", VrfWriter());
  Skarn_LoadSoundEffects();
  calls_.clear();
  for (int cue : {10, 11}) Skarn_HandleSoundAction(cue);
  EXPECT_TRUE(calls_.empty());
  shellext_Close_Varnel_Scene(501);
}

// The pan copies the picture's two parts side by side where the scroll
// actor puts them, and only when it moved or asks for it; the whole canvas
// is redrawn while it moves and one frame after it stops.
TEST_F(Departure, TheIcePlanetPansItsWidePicture) {
  SetPreferences(0, 0);
  PutFilm(kFilms[3], 60, {{15, 0}});
  Open(501, Skarn_Play);
  VarnelActor* scroll = g_skarnScrollActor;
  ASSERT_NE(scroll, nullptr);
  PaintRows(g_skarnBackgroundHandle, 320, 200);
  uint8_t* extension = static_cast<uint8_t*>(xmemhdl_Lock_Handle(g_skarnExtensionHandle));
  ASSERT_NE(extension, nullptr);
  for (int i = 0; i < 160 * 200; ++i) extension[i] = 222;
  xmemhdl_Unlock_Handle(g_skarnExtensionHandle);
  xcanvas_Erase_Canvas();
  Skarn_draw_Background(nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(CanvasPixel(5, 5), 0) << "not moved: nothing copied";
  scroll->x = -100;
  Skarn_draw_Background(nullptr, nullptr, nullptr, 0, 0, 1);
  EXPECT_EQ(CanvasPixel(5, 5), 1 + 5);
  EXPECT_EQ(CanvasPixel(225, 5), 222) << "picture column 325";
  EXPECT_EQ(g_skarnLastBackgroundX, -100);

  const int whole = CanvasWidth();
  const struct {
    int16_t speed;
    int width;
  } frames[] = {{-4, whole}, {0, whole}, {0, 40}};
  for (const auto& f : frames) {
    scroll->speed_x = f.speed;
    xrect_Set_Rect(&g_skarnDirtyRect, 10, 10, 50, 50);
    Skarn_user_Erase(g_skarnEraseActor, 1);
    const VarnelRect frame = ViewFrame();
    EXPECT_EQ(frame.right - frame.left, f.width) << "speed " << f.speed;
  }
  Close(501);
}

// In the arrival the view frame and the restored area reach two columns
// further left than what moved.
TEST_F(Departure, TheArrivalWidensItsFrameToTheLeft) {
  SetPreferences(0, 0);
  PutFilm(kFilms[2], 60, {{15, 0}});
  Open(500, Skarn_Play);
  xrect_Set_Rect(&g_skarnDirtyRect, 10, 10, 50, 50);
  Skarn_user_Erase(g_skarnEraseActor, 1);
  EXPECT_EQ(ViewFrame().left, 8);
  EXPECT_EQ(g_skarnRestoreRect.left, 8);
  EXPECT_EQ(g_skarnRestoreRect.right, 50);
  Close(500);
}

// The tracked actor's last place is restored and redrawn each frame.
TEST_F(Departure, TheTrackedActorLeavesNoTrail) {
  SetPreferences(0, 0);
  PutFilm(kFilms[4], 60, {{10, 2}});
  Open(502, Skarn_Play);
  VarnelActor* tracked = ActorWithUser(Skarn_user_DirtyBounds);
  ASSERT_NE(tracked, nullptr);
  tracked->flags |= VARNEL_ACTOR_VISIBLE;
  Skarn_user_DirtyBounds(tracked, 0);
  EXPECT_TRUE(xrect_Empty_Rect(&g_skarnRestoreRect));
  const VarnelRect first = g_skarnTrackedActorRect;
  ASSERT_FALSE(xrect_Empty_Rect(&first));
  xrect_Clear_Rect(&g_skarnDirtyRect);
  tracked->x = (int16_t)(tracked->x + 30);
  Skarn_user_DirtyBounds(tracked, 1);
  EXPECT_TRUE(xrect_Equal_Rect(&g_skarnRestoreRect, &first));
  EXPECT_EQ(g_skarnDirtyRect.left, first.left) << "last frame's place is redrawn";
  EXPECT_EQ(g_skarnDirtyRect.right, first.right + 30) << "and this frame's";
  Close(502);
}

TEST_F(Departure, DepartureCuesPlayTheirFlybys) {
  PutShellSounds();
  const struct {
    int scene;
    void (*load)(void);
    void (*play)(int32_t);
    const char* call;
  } cases[] = {{410, Leave1_LoadSoundEffects, Leave1_PlaySoundCue, "sfx flyby2"},
               {411, Leave2_LoadSoundEffects, Leave2_PlaySoundCue, "sfx flyby6"}};
  for (const auto& c : cases) {
    for (int sfx : {1, 0}) {
      SetPreferences(0, sfx);
      shellext_Open_Varnel_Scene(c.scene);
      c.load();
      calls_.clear();
      for (int cue = 0; cue <= 2; ++cue) c.play(cue);
      EXPECT_EQ(calls_, sfx ? std::vector<std::string>{c.call} : std::vector<std::string>()) << c.scene;
      shellext_Close_Varnel_Scene(c.scene);
      soundext_ResetSfxCache(1);
    }
  }
}
