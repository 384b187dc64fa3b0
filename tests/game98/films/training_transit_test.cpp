/*
 * Runs the departure and facility flight scenes from a library written for each case and checks
 * where they lead, which film they load, and what they leave behind in music and frame-rate
 * preset. The scene tests go through the entry functions and run to the end, while the music, cue
 * and closing tests call the module's functions directly and compare the fixture's log of sound
 * calls. The music state, the effects flag and the preset are globals that outlast a scene, so
 * tests reset them between cases or rely on TearDown.
 */
#include "game98/films/training_transit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "film_fixture.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "game98/sound/soundext.h"
#include "port/config/preferences.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"
#include "varnel/xtimer.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class TrainingTransit : public FilmHost {
 protected:
  void TearDown() override {
    // The music goes first and the state that points to it is cleared next, so no later test can
    // follow a pointer to a purged sound.
    xsound_PurgeGmidSounds();
    g_trainingTransitMusicState = {};
    g_trainingTransitUseTransitSfx = 0;
    // 2 is the preset the tests expect to start from; the hyperspace tests leave 3 or 5.
    xtimer_Set_FrameRatePreset(2);
    FilmHost::TearDown();
  }
  // The film name comes from the module's own lookup, so the scene finds its film whatever that
  // lookup returns. A wrong name shows up only where a test compares LoadedName with the literal
  // in its table.
  void PutFilm(int scene, uint16_t frames) {
    VrfWriter vrf;
    AddCodedFilm(vrf, TrainingTransit_FilmName(scene), frames, {{50, 1}, {10, 0}, {20, 0}});
    PutSceneLibrary("totr_640.vrf", vrf);
  }
  // The name is read up to 8 characters, because a name that fills the field need not end in a
  // zero. With no film loaded the result is an empty string, which matches no case.
  static std::string LoadedName() {
    return g_trainingTransitFilm ? std::string(g_trainingTransitFilm->name, strnlen(g_trainingTransitFilm->name, 8))
                                 : "";
  }
};

// The scene to expect at the film's end, and the one to expect when a key cuts it short. Scene 40
// leads to 41, but a key goes straight to 45.
struct Case {
  int scene;
  const char* film;
  int next, skip;
};

}  // namespace

// Each departure scene plays its film and leads on; the hyperspace scenes
// leave the frame budget at preset 3.
TEST_F(TrainingTransit, DeparturesLeadOnByTheirRules) {
  const Case cases[] = {{40, "exit_f", 41, 45}, {41, "hyper_f", 42, 45}, {42, "ttfilm_f", 45, 45},
                        {50, "exit_f", 51, 60}, {51, "hyper_f", 52, 60}, {52, "tcfilm_f", 60, 60},
                        {80, "exit_f", 81, 112}, {81, "hyper_f", 82, 112}};
  SetPreferences(0, 0);
  for (const Case& c : cases) {
    for (int key : {0, 13}) {
      PutFilm(c.scene, 6);
      Open(c.scene, TrainingTransit_PlayDeparture);
      ASSERT_EQ(LoadedName(), c.film) << c.scene;
      EXPECT_NE(ActorWithUser(TrainingTransit_user_SoundCue), nullptr);
      EXPECT_LT(RunToEnd(60, key), 60) << c.scene;
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key ? c.skip : c.next) << c.scene << " key " << key;
      // These are the three scenes that play hyper_f.
      const bool jump = c.scene == 41 || c.scene == 51 || c.scene == 81;
      EXPECT_EQ(xtimer_Get_FrameRatePreset(), jump ? 3 : 2) << c.scene;
      // Closing the scene does not restore the preset, so it is put back here for the next pass,
      // which may be a scene that expects 2.
      xtimer_Set_FrameRatePreset(2);
      shellext_Close_Varnel_Scene(c.scene);
    }
  }
  // The jump takes the shortest frame budget from view time 34 on.
  shellext_Open_Varnel_Scene(51);
  g_trainingTransitFilm = nullptr;  // freed with the last view
  // Time 33 has to come first: once 34 has set the preset to 5, a call that leaves it alone could
  // no longer be told apart.
  TrainingTransit_end_View(33);
  EXPECT_EQ(xtimer_Get_FrameRatePreset(), 2);
  TrainingTransit_end_View(34);
  EXPECT_EQ(xtimer_Get_FrameRatePreset(), 5);
  shellext_Close_Varnel_Scene(51);
}

// The facility flights run over a black backdrop with a save actor under
// the craft, and free that backdrop with the scene.
TEST_F(TrainingTransit, FacilityFlightsLeadOnAndFreeTheirBackdrop) {
  const Case cases[] = {{43, "tsret_f", 30, 30},   {53, "csret_f", 30, 30},   {263, "tkestr_f", 2, 2},
                        {267, "tdorvn_f", 2, 2},   {274, "cpalsk_f", 3, 3},   {275, "ctesln_f", 3, 3},
                        {290, "ttret_f", 115, 115}, {291, "tkret_f", 115, 115}, {306, "cdret_f", 116, 116},
                        {300, "ctret_f", 116, 116}};
  for (const Case& c : cases) {
    PutFilm(c.scene, 6);
    // Cleared before Open, so that music started by the opening itself would also fail the check
    // for an empty log.
    calls_.clear();
    Open(c.scene, TrainingTransit_PlayFacilityFlight);
    ASSERT_EQ(LoadedName(), c.film) << c.scene;
    EXPECT_NE(g_trainingTransitBackgroundHandle, 0);
    EXPECT_NE(g_trainingTransitBackgroundSaveActor, nullptr);
    ASSERT_NE(g_trainingTransitBlackActor, nullptr);
    EXPECT_FALSE(xactor_Is_Actor_Refreshable(g_trainingTransitBlackActor));
    EXPECT_NE(ActorWithUser(TrainingTransit_user_SaveRegion), nullptr) << "uncoded actors save their region";
    EXPECT_LT(RunToEnd(60), 60) << c.scene;
    EXPECT_EQ(xerror_Get_Varnel_Exit(), c.next) << c.scene;
    // Read before the scene is closed, so the backdrop must already have been freed when the film
    // ended.
    EXPECT_EQ(g_trainingTransitBackgroundHandle, 0) << c.scene;
    EXPECT_EQ(xtimer_Get_FrameRatePreset(), 2);
    EXPECT_TRUE(calls_.empty()) << "no music of its own";
    shellext_Close_Varnel_Scene(c.scene);
  }
}

// "halmarch" playing once goes on where it is; stopped, or playing twice,
// it restarts at the departure's position.
TEST_F(TrainingTransit, TheMarchGoesOnOrRestarts) {
  PutMusicLibrary("mmmusic.vrf", {"halmarch"});
  const std::vector<std::string> restart = {"start halmarch", "scan halmarch 32 0", "hook halmarch 1",
                                            "clear triggers"};
  const struct {
    bool loaded;
    int32_t instances;
    bool restarts;
  } cases[] = {{false, 1, true}, {true, 1, false}, {true, 0, true}, {true, 2, true}};
  for (const auto& c : cases) {
    // Loading makes the piece known without counting as playing; how many copies play is set
    // separately through instances_. The first case has a count of 1 but nothing loaded, and still
    // restarts.
    VarnelSound* before = c.loaded ? Cutscene_LoadMusic("halmarch", "mmmusic.vrf") : nullptr;
    instances_ = c.instances;
    calls_.clear();
    VarnelSound* march = TrainingTransit_EnsureMusic("halmarch", "mmmusic.vrf", 32);
    ASSERT_NE(march, nullptr);
    if (before) {
      EXPECT_EQ(march, before);
    }
    // The keep flag is expected whether the march goes on or restarts.
    EXPECT_NE(march->flags & VARNEL_SOUND_KEEP, 0);
    EXPECT_EQ(calls_, c.restarts ? restart : std::vector<std::string>{}) << c.loaded << " " << c.instances;
    xsound_PurgeGmidSounds();
  }
}

// Scene 80 starts "plans" at film frame 20 and fades the tour desk's music
// out from frame 12; other scenes start their piece at frame 10.
TEST_F(TrainingTransit, TheMusicStartsAndFadesAtItsFrames) {
  PutMusicLibrary("pnmusic.vrf", {"plans"});
  PutMusicLibrary("tdmusic.vrf", {"tourdesk"});
  PutMusicLibrary("mmmusic.vrf", {"halmarch"});
  const struct {
    int scene;
    std::vector<std::string> calls;
  } cases[] = {{40, {"start halmarch"}}, {80, {"fade tourdesk 0 480", "start plans"}}};
  for (const auto& c : cases) {
    // Loaded for scene 40 as well, where the expected list has no fade: the desk's music must be
    // left alone there even when it is present.
    ASSERT_NE(Cutscene_LoadMusic("tourdesk", "tdmusic.vrf"), nullptr);
    PutFilm(c.scene, 60);
    Open(c.scene, TrainingTransit_PlayDeparture);
    ASSERT_NE(g_trainingTransitMusicState.music, nullptr) << c.scene;
    calls_.clear();
    // Thirty frames pass all the frames that matter, 10, 12 and 20. For scene 80 the fade at 12
    // must therefore come before the start at 20 in the log.
    for (int frame = 0; frame < 30; ++frame) {
      g_trainingTransitFilm->current_frame = (uint16_t)frame;
      g_trainingTransitMusicState.music->user_function(g_trainingTransitMusicState.music, frame);
    }
    EXPECT_EQ(calls_, c.calls) << c.scene;
    varnel_task_clear_all();
    shellext_Close_Varnel_Scene(c.scene);
  }
}

// The cues play the transit effects once this module loaded them, and the
// hangar's flybys before.
TEST_F(TrainingTransit, CuesPlayTheTransitEffectsOnceLoaded) {
  VrfWriter effects;
  for (const char* name : {"flyby8", "flyby2", "shuttle1", "shuttle2", "shuttle3", "shuttle4", "shuttle5"})
    effects.AddText("VOIC", name, name);
  PutSceneLibrary("sfx.vrf", effects);
  soundext_OpenResourceFiles();
  soundext_LoadSfx(11, 0, nullptr, 0);
  soundext_LoadSfx(14, 0, nullptr, 0);
  calls_.clear();
  // Seven cues are tried each time. Before the module loads its effects two of them sound, and
  // afterwards five do, so the rest must stay silent.
  for (int cue = 0; cue <= 6; ++cue) TrainingTransit_PlaySoundCue(cue);
  EXPECT_EQ(calls_, (std::vector<std::string>{"sfx flyby8", "sfx flyby2"}));
  EXPECT_EQ(TrainingTransit_LoadSoundEffects(), 1);
  calls_.clear();
  for (int cue = 0; cue <= 6; ++cue) TrainingTransit_PlaySoundCue(cue);
  EXPECT_EQ(calls_, (std::vector<std::string>{"sfx shuttle1", "sfx shuttle2", "sfx shuttle3", "sfx shuttle4",
                                              "sfx shuttle5"}));
  soundext_ResetSfxCache(1);
  soundext_CloseResourceFiles();
}

// Closing: back from a facility "plans" fades; arriving at one the march
// fades unless triggers were pending; other departures leave it running.
TEST_F(TrainingTransit, ClosingFadesWhatTheSceneLeaves) {
  PutMusicLibrary("pnmusic.vrf", {"plans"});
  PutMusicLibrary("mmmusic.vrf", {"halmarch"});
  // Both pieces are loaded for all cases, so each expected list also shows that the other piece is
  // not faded.
  ASSERT_NE(Cutscene_LoadMusic("plans", "pnmusic.vrf"), nullptr);
  ASSERT_NE(Cutscene_LoadMusic("halmarch", "mmmusic.vrf"), nullptr);
  const struct {
    int scene;
    std::vector<std::string> calls;
  } cases[] = {{43, {"fade plans 0 300"}},
               {82, {"fade plans 0 300"}},
               {42, {"clear triggers", "fade halmarch 0 180"}},
               {40, {}}};
  for (const auto& c : cases) {
    shellext_Open_Varnel_Scene(c.scene);
    calls_.clear();
    // Called with just the scene number set and no film opened, so the choice of what to fade
    // rests on the scene. Scene 42 clears the triggers before it fades the march.
    TrainingTransit_CloseMusic();
    EXPECT_EQ(calls_, c.calls) << c.scene;
    shellext_Close_Varnel_Scene(c.scene);
  }
}
