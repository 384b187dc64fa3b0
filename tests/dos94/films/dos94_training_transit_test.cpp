/*
 * Drives the two DOS transit entries, departures and facility flights, over made-up film libraries
 * and checks the film, the drawing mode and the exit of each scene. The libraries must be in place
 * before a scene opens; opening leaves the entry's result in g_dosEntryResult and the film, actors
 * and music in the globals the checks read. The table tests run each accepted scene to its end,
 * while the others call the actor, music and release callbacks by hand and close through End.
 */
#include "dos94/films/dos94_training_transit.h"

#include <gtest/gtest.h>

#include "dos_film_fixture.h"
#include "game98/films/training_transit.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shellext.h"
#include "varnel/task.h"
#include "varnel/xactback.h"
#include "varnel/xactor.h"
#include "varnel/xerror.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class DosTransit : public DosFilmHost {
 protected:
  // Every film gets the same length and the same code and value pairs. The four films of
  // dorvan.vrf are in no other library, so scenes 267, 277, 296 and 306 find theirs only if the
  // entry opens that one.
  void PutFilms(uint16_t frames) {
    VrfWriter transit, dorvan;
    for (const char* film :
         {"exit_s", "exit_f", "hyper_f", "ttfilm_s", "ttfilm_f", "tcfilm_s", "tcfilm_f", "tsret_f", "csret_f",
          "tkestr_f", "tpalsk_f", "ttesln_f", "ckestr_f", "cpalsk_f", "ctesln_f", "ttret_f", "tkret_f", "tpret_f",
          "ctret_f", "ckret_f", "cpret_f"})
      AddCodedFilm(transit, film, frames, {{50, 1}, {10, 2}, {20, 0}});
    for (const char* film : {"tdorvn_f", "cdorvn_f", "tdret_f", "cdret_f"})
      AddCodedFilm(dorvan, film, frames, {{50, 1}, {10, 2}, {20, 0}});
    PutSceneLibrary("totrain.vrf", transit);
    PutSceneLibrary("dorvan.vrf", dorvan);
  }
  // For scenes not run to their end: tasks they may have left are cleared before the scene closes.
  void End(int scene) {
    varnel_task_clear_all();
    shellext_Close_Varnel_Scene(scene);
  }
};

}  // namespace

// Departures: back-actor mode below speed 2 except for the jump to
// hyperspace; each leaves by its table (Enter straight to the room).
TEST_F(DosTransit, DeparturesChooseTheirModeAndLeaveByTheirTable) {
  SetPreferences(0, 0);
  PutFilms(6);
  const struct {
    int scene;
    const char* slow;
    const char* fast;
    int next, skip;
  } cases[] = {
      {40, "exit_s", "exit_f", 41, 45},   {41, "hyper_f", "hyper_f", 42, 45},  {42, "ttfilm_s", "ttfilm_f", 45, 45},
      {50, "exit_s", "exit_f", 51, 60},   {51, "hyper_f", "hyper_f", 52, 60},  {52, "tcfilm_s", "tcfilm_f", 60, 60},
      {80, "exit_s", "exit_f", 81, 112},  {81, "hyper_f", "hyper_f", 82, 112},
  };
  for (const auto& c : cases) {
    for (int16_t speed : {1, 2}) {
      SetSpeed(speed);
      for (int key : {0, 13, 32}) {
        OpenDos(c.scene, Dos94_TrainingTransit_PlayDeparture);
        ASSERT_NE(g_dosEntryResult, 0) << c.scene;
        // Scene 40 at speed 1 expects exit_s and the save actor, at speed 2 exit_f and none. The
        // hyper_f rows name one film for both speeds and expect no back-actor mode at either.
        const bool back = speed < 2 && std::string(c.slow) != "hyper_f";
        EXPECT_EQ(FilmName(g_trainingTransitFilm), back ? c.slow : c.fast) << c.scene << " speed " << speed;
        EXPECT_EQ(g_dos94TransitBackMode, back ? 1 : 0) << c.scene;
        EXPECT_EQ(g_trainingTransitBackgroundSaveActor != nullptr, back) << c.scene;
        EXPECT_EQ(ActorWithUser(Dos94_TrainingTransit_save_region) != nullptr, back) << c.scene;
        EXPECT_NE(ActorWithUser(TrainingTransit_user_SoundCue), nullptr) << c.scene;
        EXPECT_LT(RunToEnd(60, key), 60) << c.scene;
        // Only Enter (13) takes the skip exit; the space bar (32) must give the same exit as no
        // key, so scene 40 leaves to 45 on Enter and to 41 otherwise.
        EXPECT_EQ(xerror_Get_Varnel_Exit(), key == 13 ? c.skip : c.next) << c.scene << " key " << key;
        // Checked before the scene is closed, so the film's own ending must have cleared the
        // pointer.
        EXPECT_EQ(g_dos94TransitResource, nullptr);
        shellext_Close_Varnel_Scene(c.scene);
      }
    }
  }
}

// Facility flights always run in back-actor mode with their full-speed
// films, the expansion craft's from its own library; a scene outside the
// table opens nothing.
TEST_F(DosTransit, FacilityFlightsRunInBackActorModeAndLeaveByTheirTable) {
  // The speed stays at the fixture's 2, at which a departure has no save actor, so finding one
  // below shows that these flights do not depend on the speed.
  SetPreferences(0, 0);
  PutFilms(6);
  const struct {
    int scene;
    const char* film;
    int next, skip;
  } cases[] = {
      {43, "tsret_f", 30, 30},    {53, "csret_f", 30, 30},    {263, "tkestr_f", 2, 2},    {264, "tpalsk_f", 2, 2},
      {265, "ttesln_f", 2, 2},    {267, "tdorvn_f", 2, 2},    {273, "ckestr_f", 3, 3},    {274, "cpalsk_f", 3, 3},
      {275, "ctesln_f", 3, 3},    {277, "cdorvn_f", 3, 3},    {290, "ttret_f", 293, 115}, {291, "tkret_f", 294, 115},
      {292, "tpret_f", 295, 115}, {296, "tdret_f", 297, 115}, {300, "ctret_f", 303, 116}, {301, "ckret_f", 304, 116},
      {302, "cpret_f", 305, 116}, {306, "cdret_f", 307, 116},
  };
  for (const auto& c : cases) {
    for (int key : {0, 13}) {
      OpenDos(c.scene, Dos94_TrainingTransit_PlayFacilityFlight);
      ASSERT_NE(g_dosEntryResult, 0) << c.scene;
      EXPECT_EQ(FilmName(g_trainingTransitFilm), c.film) << c.scene;
      ASSERT_NE(g_trainingTransitBackgroundSaveActor, nullptr);
      ASSERT_NE(g_trainingTransitBlackActor, nullptr);
      EXPECT_EQ(g_trainingTransitBlackActor->z_plane, 100);
      EXPECT_FALSE(xactor_Is_Actor_Refreshable(g_trainingTransitBlackActor));
      EXPECT_LT(RunToEnd(60, key), 60) << c.scene;
      // The first ten rows have equal exits; the last eight tell the key apart, as scene 290 does
      // with 293 when left alone and 115 on Enter.
      EXPECT_EQ(xerror_Get_Varnel_Exit(), key ? c.skip : c.next) << c.scene;
      shellext_Close_Varnel_Scene(c.scene);
    }
  }
  // Taken before the three refused openings: none of them may leave a task behind.
  const int depth = varnel_task_depth();
  for (int scene : {40, 99}) {
    OpenDos(scene, Dos94_TrainingTransit_PlayFacilityFlight);
    EXPECT_EQ(g_dosEntryResult, 0) << scene;
  }
  OpenDos(43, Dos94_TrainingTransit_PlayDeparture);
  EXPECT_EQ(g_dosEntryResult, 0) << "a facility flight is not a departure";
  EXPECT_EQ(varnel_task_depth(), depth);
}

// In back-actor mode a craft of value 1 stops the back actor and moves
// it to the craft; value 0 leaves it; stamp actors stop being refreshed.
TEST_F(DosTransit, TheBackActorFollowsTheCraft) {
  PutFilms(6);
  OpenDos(263, Dos94_TrainingTransit_PlayFacilityFlight);
  VarnelActor* save = g_trainingTransitBackgroundSaveActor;
  ASSERT_NE(save, nullptr);
  VarnelActor* craft = ActorWithUser(Dos94_TrainingTransit_save_region);
  ASSERT_NE(craft, nullptr);
  // Both words are set by hand, so the case does not depend on the codes the actor came with.
  craft->user1 = 10;
  craft->user2 = 0;
  xactor_Set_Actor_Pos(craft, 50, 60, 0, 0);
  Dos94_TrainingTransit_save_region(craft, 0);
  EXPECT_NE(save->x, 50);
  craft->user2 = 1;
  Dos94_TrainingTransit_save_region(craft, 0);
  EXPECT_EQ(save->x, 50);
  EXPECT_EQ(save->y, 60);
  EXPECT_EQ(save->width, 2);
  EXPECT_EQ(save->state & VARNEL_BACK_PHASE, 1) << "stopped, then saving again";
  // This actor is on no list and is passed straight to the callback; it starts refreshable so that
  // the change shows.
  VarnelActor stamp = {};
  stamp.user1 = 20;
  stamp.flags = VARNEL_ACTOR_REFRESHABLE;
  Dos94_TrainingTransit_save_region(&stamp, 0);
  EXPECT_FALSE(xactor_Is_Actor_Refreshable(&stamp));
  End(263);
}

// The music: scene 80 starts its piece at frame 20, the other driven
// scenes at frame 10; the facility returns fade "plans" at their end.
TEST_F(DosTransit, TheMusicStartsOnItsFrameAndFadesAtTheEnd) {
  SetPreferences(1, 0);
  PutMusicLibrary("pnmusic.vrf", {"plans"});
  PutMusicLibrary("ldmusic.vrf", {"swirls"});
  const struct {
    int scene;
    int16_t (*entry)(ShellContext*);
    int start_frame;
    const char* piece;
  } cases[] = {
      {80, Dos94_TrainingTransit_PlayDeparture, 20, "plans"},
      {43, Dos94_TrainingTransit_PlayFacilityFlight, 10, "plans"},
      {290, Dos94_TrainingTransit_PlayFacilityFlight, 10, "swirls"},
  };
  for (const auto& c : cases) {
    // Thirty frames keep the latest start, frame 20 of scene 80, inside the film.
    PutFilms(30);
    OpenDos(c.scene, c.entry);
    VarnelSound* music = g_trainingTransitMusicState.music;
    ASSERT_NE(music, nullptr) << c.scene;
    EXPECT_EQ(music->user_function, Dos94_TrainingTransit_music_update) << c.scene;
    // The frame before the start must stay silent: scene 80 is tried at 19 and then 20. The calls
    // are cleared on each pass, so only the current update counts.
    for (int frame : {c.start_frame - 1, c.start_frame}) {
      calls_.clear();
      g_trainingTransitFilm->current_frame = (uint16_t)frame;
      Dos94_TrainingTransit_music_update(music, 0);
      EXPECT_EQ(CallsStarting("start"),
                frame == c.start_frame ? std::vector<std::string>{std::string("start ") + c.piece}
                                       : std::vector<std::string>{})
          << c.scene << " frame " << frame;
    }
    calls_.clear();
    Dos94_TrainingTransit_Release(nullptr);
    // Scene 80 plays the same piece as 43 but must not fade it on release.
    EXPECT_EQ(CallsStarting("fade plans"),
              c.scene == 43 ? std::vector<std::string>{"fade plans 0 300"} : std::vector<std::string>{})
        << c.scene;
    End(c.scene);
    // Scenes 80 and 43 both use "plans", so the sounds are dropped between rounds.
    xsound_PurgeGmidSounds();
  }
}
