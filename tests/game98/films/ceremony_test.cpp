// The award ceremony and the pilot's death.
#include <gtest/gtest.h>

#include <cstring>

#include "film_fixture.h"
#include "game98/films/awards640.h"
#include "game98/films/death640.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "port/config/preferences.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class Ceremony : public FilmHost {
 protected:
  void TearDown() override {
    xsound_PurgeGmidSounds();
    shipext_Set_Post_Award_Scene(0);
    shipext_Set_Pending_Medal(0, 255);
    FilmHost::TearDown();
  }
  void PutAwards(uint16_t frames, const std::vector<FilmActorCode>& actors) {
    VrfWriter vrf;
    for (const char* film : {"award1_f", "award2_f", "award3_f", "medal1_f", "medal2_f", "medal3_f"})
      AddCodedFilm(vrf, film, frames, actors);
    PutSceneLibrary("awards64.vrf", vrf);
  }
  void PutDeath(uint16_t frames) {
    VrfWriter vrf;
    for (const char* film : {"int_640", "ext_640", "planet"}) AddCodedFilm(vrf, film, frames, {{50, 1}, {10, 0}});
    PutSceneLibrary("death640.vrf", vrf);
  }
};

}  // namespace

TEST_F(Ceremony, ThePendingMedalChoosesTheMedalPicture) {
  const struct {
    int16_t index, state;
  } cases[] = {{-3, 2}, {0, 2}, {1, 2}, {2, 4}, {6, 8}, {7, 0}, {8, 3}, {9, 1}, {10, -1}, {255, -1}};
  for (const auto& c : cases) EXPECT_EQ(Awards640_MedalState(c.index), c.state) << c.index;
}

// Each award scene leads to the next; the last ones and any skip go to the
// scene after the awards.
TEST_F(Ceremony, AwardScenesLeadOnToThePostAwardScene) {
  SetPreferences(0, 0);
  shipext_Set_Post_Award_Scene(117);
  const struct {
    int scene, next;
  } cases[] = {{240, 241}, {241, 242}, {242, 117}, {245, 246}, {246, 247}, {247, 117}};
  for (const auto& c : cases) {
    for (int key : {0, 13}) {
      PutAwards(6, {{10, 0}});
      Open(c.scene, Awards640_Play);
      ASSERT_NE(g_awards640Film, nullptr);
      EXPECT_EQ(g_awards640ScrollActor, nullptr) << "a film without one pans nothing";
      EXPECT_LT(RunToEnd(60, key), 60);
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key ? 117 : c.next) << c.scene << " key " << key;
      shellext_Close_Varnel_Scene(c.scene);
    }
  }
}

// Stamps land in the backdrop 480 rows off the screen's place: below it in
// the first award scene, above it in the last ones; the medal stamp takes
// the pending medal's frame.
TEST_F(Ceremony, StampsFillTheBackdropOffScreen) {
  const struct {
    int scene;
    bool in_backdrop;
  } cases[] = {{240, false}, {241, true}, {242, false}, {247, false}};
  for (const auto& c : cases) {
    PutAwards(6, {{20, 0}});
    Open(c.scene, Awards640_Play);
    const uint8_t* backdrop = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(g_awards640BackgroundHandle));
    ASSERT_NE(backdrop, nullptr);
    int painted = 0;
    for (int i = 0; i < 640 * 480; ++i) painted += backdrop[i] != 0;
    xmemhdl_Unlock_Handle(g_awards640BackgroundHandle);
    EXPECT_EQ(painted > 0, c.in_backdrop) << c.scene;
    varnel_task_clear_all();
    shellext_Close_Varnel_Scene(c.scene);
  }
}

// While the scroll actor moves the whole canvas is redrawn, and one frame
// after it stops; then only what moved.
TEST_F(Ceremony, AMovingScrollActorRedrawsTheWholeCanvas) {
  PutAwards(60, {{15, 0}, {10, 0}});
  Open(241, Awards640_Play);
  ASSERT_NE(g_awards640ScrollActor, nullptr);
  VarnelActor* close = g_awards640CloseActor;
  ASSERT_NE(close, nullptr);
  const auto frame_width = [] {
    VarnelRect frame;
    xview_Get_View_Frame(0, &frame);
    return frame.right - frame.left;
  };
  g_awards640ScrollActor->speed_y = 1;
  Awards640_user_Close(close, 1);
  EXPECT_EQ(frame_width(), 640);
  EXPECT_EQ(g_awards640FullRefreshCountdown, 1);
  g_awards640ScrollActor->speed_y = 0;
  Awards640_user_Close(close, 2);
  EXPECT_EQ(frame_width(), 640) << "the first frame after it stops";
  EXPECT_EQ(g_awards640FullRefreshCountdown, 0);
  g_awards640DirtyRect = {};
  xrect_Set_Rect(&g_awards640DirtyRect, 10, 10, 50, 50);
  Awards640_user_Close(close, 3);
  EXPECT_EQ(frame_width(), 40) << "then only what moved";
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(241);
}

// The award music: "recruits" for the ceremony, faded after its last
// scene; "victory" for the medals at each scene's part, left playing.
TEST_F(Ceremony, TheCeremoniesMusic) {
  PutMusicLibrary("ldmusic.vrf", {"recruits"});
  PutMusicLibrary("tvmusic.vrf", {"victory"});
  const struct {
    int scene;
    std::vector<std::string> open, close;
  } cases[] = {{240, {"start recruits"}, {}},
               {242, {"start recruits"}, {"fade recruits 0 120"}},
               {246, {"start victory", "scan victory 116 0"}, {}},
               {247, {"start victory", "scan victory 129 0"}, {}}};
  for (const auto& c : cases) {
    shellext_Open_Varnel_Scene(c.scene);
    calls_.clear();
    Awards640_OpenMusic(nullptr, nullptr);
    EXPECT_EQ(calls_, c.open) << c.scene;
    calls_.clear();
    Awards640_CloseMusic();
    EXPECT_EQ(calls_, c.close) << c.scene;
    xsound_PurgeGmidSounds();
    shellext_Close_Varnel_Scene(c.scene);
  }
}

// The death scenes lead 230 -> 231 -> 524 -> 28 (a key: 28); only the
// interior blanks its last frame; the music runs on from the interior.
TEST_F(Ceremony, DeathScenesLeadOnAndCarryTheirMusic) {
  PutMusicLibrary("rsmusic.vrf", {"death"});
  const struct {
    int scene, next;
    bool close_actor;
  } cases[] = {{230, 231, true}, {231, 524, false}, {524, 28, false}};
  for (int key : {0, 13}) {
    calls_.clear();
    for (const auto& c : cases) {
      PutDeath(6);
      g_death640CloseActor = nullptr;
      Open(c.scene, Death640_Play);
      ASSERT_NE(g_death640Film, nullptr);
      EXPECT_EQ(g_death640CloseActor != nullptr, c.close_actor) << c.scene;
      EXPECT_LT(RunToEnd(60, key), 60);
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key ? 28 : c.next) << c.scene;
      shellext_Close_Varnel_Scene(c.scene);
    }
    std::vector<std::string> music;
    for (const std::string& call : calls_)
      if (call.compare(0, 3, "sfx") != 0) music.push_back(call);
    if (key) {
      // A key purges the music: each later scene starts it at its own part.
      EXPECT_EQ(music, (std::vector<std::string>{"start death", "scan death 19 0", "start death", "scan death 35 0",
                                                 "start death", "scan death 35 0"}));
    } else {
      EXPECT_EQ(music, (std::vector<std::string>{"start death", "scan death 19 0", "fade death 0 300",
                                                 "fade death 0 300"}));
    }
    xsound_PurgeGmidSounds();
  }
}

// A dirty-bounds actor with its second word set asks for a whole redraw.
TEST_F(Ceremony, DeathActorsCanAskForAWholeRedraw) {
  PutDeath(60);
  Open(230, Death640_Play);
  VarnelActor actor = {};
  actor.user2 = 1;
  Death640_user_DirtyBounds(&actor, 1);
  EXPECT_EQ(g_death640RefreshRequest, 1);
  Death640_user_Close(g_death640CloseActor, 1);
  EXPECT_EQ(g_death640CloseActor->user1, 1) << "blanked and redrawn whole";
  EXPECT_EQ(g_death640RefreshRequest, 0);
  Death640_user_Close(g_death640CloseActor, 2);
  EXPECT_EQ(g_death640CloseActor->user1, 0);
  varnel_task_clear_all();
  shellext_Close_Varnel_Scene(230);
}
