// Films with image actors and digital sounds: the objects a FILM resource
// creates, the script records that drive them, and what freeing leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/varnel_resources.h"
#include "varnel/xfilm.h"
#include "varnel/xsound.h"
#include "varnel_actor_fixture.h"

using vantis_test::BuildAnim;
using vantis_test::DeltFromPicture;
using vantis_test::FilmBuilder;
using vantis_test::FilmScript;
using vantis_test::VrfWriter;

namespace {

// One logged call of the sound action function. The name is copied as a string because the sound
// itself may be freed before a test compares the log.
struct SoundAction {
  int32_t code;
  std::string name;
  int32_t a, b;
  bool operator==(const SoundAction& o) const { return code == o.code && name == o.name && a == o.a && b == o.b; }
};
// Global because the action function is a plain function pointer, with no argument through which a
// test could pass its own log.
std::vector<SoundAction> g_actions;

// The name is read up to 8 bytes at most, so one that fills them without a terminating zero is
// still read within bounds. A null sound is logged with an empty name.
int32_t RecordAction(int32_t code, VarnelSound* sound, int32_t a, int32_t b) {
  g_actions.push_back({code, sound ? std::string(sound->name, strnlen(sound->name, 8)) : "", a, b});
  return 0;
}

// Builds an image of equal sides in one colour: Square(2, '5') gives the rows "55" and "55". The
// different sizes let a test tell from an actor's width which image it shows.
std::vector<uint8_t> Square(int size, char colour) {
  return DeltFromPicture(0, 0, std::vector<std::string>((size_t)size, std::string((size_t)size, colour)));
}

int g_actor_updates;
// Counts the call and then passes it on to the normal update, so the actor still moves by its
// speed.
void CountingUpdate(VarnelActor* actor) {
  ++g_actor_updates;
  xactdelt_Update_Delta_Actor(actor);
}

// Adds an open sound system and the call log to the actor fixture. Films own the actors and sounds
// they create, so the tests look at the global actor and sound lists to see what a load made and
// what a free left behind.
class FilmActors : public VarnelActorTest {
 protected:
  void SetUp() override {
    VarnelActorTest::SetUp();
    xsound_Open_Sound();
    xsound_Set_Sound_Action_Function(&RecordAction);
    g_actions.clear();
    g_actor_updates = 0;
  }
  void TearDown() override {
    // Films go first, because freeing them still reaches their sounds and actors. The list may
    // already be empty here, since some tests free their films themselves.
    xfilm_Free_Films(xfilm_Ask_Film_List());
    xsound_Close_Sound();
    VarnelActorTest::TearDown();
  }
  // The art every test draws on: two images, a two-frame animation, a sound.
  static VrfWriter Art() {
    VrfWriter vrf;
    vrf.Add("DELT", "ship", Square(2, '5'))
        .Add("DELT", "rock", Square(1, '6'))
        .Add("ANIM", "walker", BuildAnim({Square(1, '7'), Square(2, '8')}))
        .Add("VOIC", "beep", std::vector<uint8_t>{1, 2, 3, 4});
    return vrf;
  }
  // The archive is taken by value, so adding the film leaves the caller's copy unchanged and it
  // can be used again for another film. The library is checked with EXPECT because ASSERT can't be
  // used in a function that returns a value. A null result means the film was refused.
  VarnelFilm* Load(VrfWriter vrf, const FilmBuilder& film, VarnelFilmCallback callback = nullptr) {
    vrf.Add("FILM", "scene", film.Build());
    VarnelResFile* library = Library(vrf);
    EXPECT_NE(library, nullptr);
    return xfilm_Res_Callback_Film(library, "scene", &screen_, 0, 0, 0, callback);
  }
  // The object pointer is cast without a look at its type, so this may only be asked for an index
  // that holds an actor. An index without an object gives null.
  static VarnelActor* ActorAt(VarnelFilm* film, int16_t index) {
    VarnelFilmObject* object = xfilm_Get_Film_Object(film, index);
    return object ? static_cast<VarnelActor*>(object->object) : nullptr;
  }
  static int ActorCount() {
    int n = 0;
    for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next) ++n;
    return n;
  }
  static int SoundCount() {
    int n = 0;
    for (VarnelSound* s = xsound_Ask_Sound_List(); s; s = s->next) ++n;
    return n;
  }
};

}  // namespace

TEST_F(FilmActors, ObjectsBecomeActorsAndSoundsAndRepeatedNamesAreClones) {
  // The script has one stamp and no records, so whatever the actors show below comes from their
  // creation and not from a script.
  FilmScript idle;
  idle.Stamp(0).End();
  FilmBuilder film(3);
  film.Object("VIEW", "v", 2, idle)
      .Object("DELT", "ship", 3, idle)
      .Object("ANIM", "walker", 3, idle)
      .Object("CUST", "box", 3, idle)
      .Object("VOIC", "beep", 5, idle)
      .Object("DELT", "ship", 3, idle)
      .Object("ANIM", "walker", 3, idle)
      .Object("VOIC", "beep", 5, idle);
  VarnelFilm* f = Load(Art(), film);
  ASSERT_NE(f, nullptr);
  // Eight objects give five actors (two ships, two walkers and the box) and two sounds. The view
  // at index 0 makes neither, but it still takes an index.
  EXPECT_EQ(ActorCount(), 5);
  EXPECT_EQ(SoundCount(), 2);

  VarnelActor* ship = ActorAt(f, 1);
  VarnelActor* walker = ActorAt(f, 2);
  VarnelActor* box = ActorAt(f, 3);
  ASSERT_TRUE(ship && walker && box);
  EXPECT_EQ(ship->type, VARNEL_ACTOR_DELT);
  EXPECT_EQ(std::string(ship->name, 4), "ship");
  EXPECT_EQ(walker->type, VARNEL_ACTOR_ANIM);
  EXPECT_EQ(walker->frame_count, 2);
  EXPECT_EQ(box->type, VARNEL_ACTOR_CUST);
  EXPECT_EQ(box->draw_function, nullptr);
  // These are the indexes of the actors; 0 is the view, 4 and 7 are the sounds. A new actor is
  // hidden, has no start or stop time and knows its place in the film.
  for (int16_t i : {1, 2, 3, 5, 6}) {
    VarnelActor* a = ActorAt(f, i);
    ASSERT_NE(a, nullptr) << i;
    EXPECT_EQ(a->film_index, i);
    EXPECT_EQ(a->start_time, -1);
    EXPECT_EQ(a->stop_time, -1);
    EXPECT_FALSE(xactor_Is_Actor_Visible(a));
  }
  // The second ship and walker share the first ones' images without owning them.
  EXPECT_EQ(ActorAt(f, 5)->data, ship->data);
  // Only one of the actors that share an image may carry the discard flag; with two, the same
  // image would be freed twice.
  EXPECT_FALSE(xactor_Is_Discard_Actor_Data(ActorAt(f, 5)));
  EXPECT_TRUE(xactor_Is_Discard_Actor_Data(ship));
  EXPECT_EQ(ActorAt(f, 6)->array, walker->array);
  EXPECT_EQ(ActorAt(f, 6)->frame_count, 2);
  VarnelSound* beep = static_cast<VarnelSound*>(xfilm_Get_Film_Object(f, 4)->object);
  VarnelSound* again = static_cast<VarnelSound*>(xfilm_Get_Film_Object(f, 7)->object);
  ASSERT_TRUE(beep && again);
  EXPECT_EQ(beep->kind, VARNEL_SOUND_KIND_DIGITAL);
  EXPECT_EQ(again->data, beep->data);
  EXPECT_EQ(std::string(again->name), "beep");
  EXPECT_FALSE(xsound_Is_Discard_Sound_Data(again));

  // Freeing the film frees every actor and sound it made.
  xfilm_Free_Films(xfilm_Ask_Film_List());
  EXPECT_EQ(xactor_Ask_Actor_List(), nullptr);
  EXPECT_EQ(xsound_Ask_Sound_List(), nullptr);
}

TEST_F(FilmActors, ObjectsThatCannotBeMadeFailTheLoadAndLeaveNothing) {
  FilmScript idle;
  idle.Stamp(0).End();
  VrfWriter art = Art();
  art.Add("DELT", "broken", std::vector<uint8_t>{1, 2, 3});
  struct Case {
    const char* type;
    const char* name;
  } cases[] = {{"DELT", "nothere"}, {"ANIM", "ship"}, {"VOIC", "silence"}, {"DELT", "broken"}};
  // The cases are a name that isn't there, a name that exists only under another type, a missing
  // sound, and an image resource of just three bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.name);
    xres_Destroy_Resource_Module();
    FilmBuilder film(2);
    // The good ship and beep stand before the bad object, so the empty lists below also show that
    // objects which could have been made are taken back when the load fails.
    film.Object("DELT", "ship", 3, idle).Object("VOIC", "beep", 5, idle).Object(c.type, c.name, 3, idle);
    EXPECT_EQ(Load(art, film), nullptr);
    EXPECT_EQ(xfilm_Ask_Film_List(), nullptr);
    EXPECT_EQ(xactor_Ask_Actor_List(), nullptr);
    EXPECT_EQ(xsound_Ask_Sound_List(), nullptr);
  }
}

TEST_F(FilmActors, ACloneKeepsItsImageWhenTheOriginalsFilmIsFreed) {
  FilmScript show;
  // Record 4 places the actor at 3, 4 and record 13 shows it; without the second, the drawing
  // below would stay empty.
  show.Stamp(0).Record(4, {3, 4, 0, 0}).Record(13, {1}).End();
  VrfWriter art = Art();
  art.Add("FILM", "first", FilmBuilder(2).Object("DELT", "ship", 3, show).Build())
      .Add("FILM", "second", FilmBuilder(2).Object("DELT", "ship", 3, show).Build());
  VarnelResFile* library = Library(art);
  VarnelFilm* first = xfilm_Res_Film(library, "first", &screen_, 0, 0, 0);
  VarnelFilm* second = xfilm_Res_Film(library, "second", &screen_, 0, 0, 0);
  ASSERT_TRUE(first && second);
  VarnelActor* clone = ActorAt(second, 0);
  // Sharing reaches across films: the second film's ship uses the image that the first film's ship
  // already holds. The rest of the test means nothing without this, hence the ASSERT.
  ASSERT_EQ(clone->data, ActorAt(first, 0)->data);
  xfilm_Free_Film_From_System(first);
  xfilm_Free_Film(first);
  EXPECT_TRUE(xactor_Is_Discard_Actor_Data(clone));  // the clone took the image over
  // The handle must still lead to the image after the actor that first owned it is gone.
  ASSERT_NE(xmemhdl_Lock_Handle(clone->data), nullptr);
  xfilm_Start_Film(second);
  Draw();
  EXPECT_EQ(Screen(3, 4, 2, 2), (std::vector<std::string>{"55", "55"}));
  // Freeing the second film frees the image with it (the fixture counts the handles).
}

TEST_F(FilmActors, ActorRecordsSetTheActorAndRewindingClearsIt) {
  FilmScript script;
  // The checks below show what each record sets: 4 position, 5 speed, 6 plane, 7 state, 8 state
  // speed, 9 and 10 the user values, 11 the clip frame, 12 its speed, 13 visibility and 14 flip.
  // Records 4 and 5 carry the x and y whole parts first and then the two fractions, so {10, 20,
  // 128, 64} is x 10 and y 20 with fractions 128 and 64.
  script.Stamp(0)
      .Record(4, {10, 20, 128, 64})
      .Record(5, {1, 2, 3, 4})
      .Record(6, {7})
      .Record(7, {1, 9})
      .Record(8, {2, 5})
      .Record(9, {11})
      .Record(10, {12})
      .Record(11, {5, 6, 300, 200})
      .Record(12, {1, -1, 2, -2})
      .Record(13, {1})
      .Record(14, {1, 0})
      .Record(19, {})  // a sound record on an actor: skipped
      .Stamp(1)
      .Record(13, {0})
      .End();
  VarnelFilm* film = Load(Art(), FilmBuilder(3).Object("ANIM", "walker", 3, script));
  ASSERT_NE(film, nullptr);
  VarnelActor* a = ActorAt(film, 0);
  ASSERT_NE(a, nullptr);
  xfilm_Update_Films(0);  // start: rewind and frame 0
  EXPECT_EQ(a->x, 10);
  EXPECT_EQ(a->y, 20);
  EXPECT_EQ(a->x_fraction, 128);
  EXPECT_EQ(a->y_fraction, 64);
  EXPECT_EQ(a->speed_x, 1);
  EXPECT_EQ(a->speed_y, 2);
  EXPECT_EQ(a->speed_x_fraction, 3);
  EXPECT_EQ(a->speed_y_fraction, 4);
  EXPECT_EQ(a->z_plane, 7);
  EXPECT_EQ(a->state, 1);
  EXPECT_EQ(a->state_fraction, 9);
  // Frame 1 of the walker is two pixels wide and frame 0 only one, so the width shows which image
  // is in use.
  EXPECT_EQ(a->width, 2);  // the state function picked frame 1
  EXPECT_EQ(a->state_speed, 2);
  EXPECT_EQ(a->state_speed_fraction, 5);
  EXPECT_EQ(a->user1, 11);
  EXPECT_EQ(a->user2, 12);
  EXPECT_EQ(a->frame.left, 5);
  EXPECT_EQ(a->frame.top, 6);
  EXPECT_EQ(a->frame.right, 300);
  EXPECT_EQ(a->frame.bottom, 200);
  EXPECT_EQ(a->frame_speed.left, 1);
  EXPECT_EQ(a->frame_speed.top, -1);
  EXPECT_EQ(a->frame_speed.right, 2);
  EXPECT_EQ(a->frame_speed.bottom, -2);
  EXPECT_TRUE(xactor_Is_Actor_Visible(a));
  EXPECT_EQ(xactor_Get_Actor_Flip(a), VARNEL_ACTOR_FLIP_H);
  EXPECT_TRUE(g_actions.empty());

  xfilm_Update_Films(1);  // frame 1: the update function moves it first, then it hides
  EXPECT_FALSE(xactor_Is_Actor_Visible(a));
  // The speed of 1 takes x from 10 to 11; the fractions 128 + 3 don't carry into the whole part.
  EXPECT_EQ(a->x, 11);

  xfilm_Rewind_Film(film);  // back to frame 0 from a cleared actor
  VarnelRect clip;
  // Fetched for the checks at the end: a reset actor's clip frame takes its right and bottom edges
  // from the drawing canvas.
  xcanvas_Get_Drawing_Canvas_Clip(&clip);
  EXPECT_EQ(a->x, 10);
  EXPECT_EQ(a->frame.right, 300);
  // Cleared by hand so that no leftover frame speed can shift the frame that is compared with the
  // canvas clip below.
  a->frame_speed = {};
  xfilm_Rewind_Actor_Film(film, xfilm_Get_Film_Object(film, 0), nullptr);  // no script: only the reset
  EXPECT_EQ(a->x, 0);
  EXPECT_EQ(a->speed_x, 0);
  EXPECT_EQ(a->state, 0);
  EXPECT_EQ(a->state_speed, 0);
  EXPECT_EQ(a->z_plane, 0);
  EXPECT_EQ(a->user1, 0);
  EXPECT_EQ(a->user2, 0);
  EXPECT_EQ(xactor_Get_Actor_Flip(a), 0);
  EXPECT_FALSE(xactor_Is_Actor_Visible(a));
  EXPECT_EQ(a->frame.right, clip.right);
  EXPECT_EQ(a->frame.bottom, clip.bottom);
}

TEST_F(FilmActors, TheActorsUpdateRunsBeforeEachFrameAndKindsMustMatchTypes) {
  FilmScript script;
  // Frame 1 has no records of its own, so any movement there comes from the update function alone.
  script.Stamp(0).Record(5, {3, 0, 0, 0}).Stamp(2).Record(5, {0, 0, 0, 0}).End();
  // A palette kind on an image and an actor kind on a sound: their records
  // are never applied to the wrong record.
  FilmScript wrong;
  wrong.Stamp(0).Record(15, {}).Record(4, {99, 99, 0, 0}).Record(9, {5}).Record(19, {}).End();
  VarnelFilm* film = Load(Art(), FilmBuilder(5)
                                     .Object("DELT", "ship", 3, script)
                                     .Object("DELT", "rock", 4, wrong)
                                     .Object("VOIC", "beep", 3, wrong));
  ASSERT_NE(film, nullptr);
  VarnelActor* ship = ActorAt(film, 0);
  VarnelActor* rock = ActorAt(film, 1);
  // Set before the first update, so that the call made by the rewind is counted too.
  ship->update_function = &CountingUpdate;
  xfilm_Update_Films(0);  // the rewind calls the update once before frame 0
  EXPECT_EQ(g_actor_updates, 1);
  // The rewind's update ran before record 5 had set the speed, so the actor hasn't moved yet.
  EXPECT_EQ(ship->x, 0);
  for (int32_t t = 1; t <= 4; ++t) xfilm_Update_Films(t);
  // One call from the rewind and one for each of the times 1 to 4. The updates go on after the
  // last stamp, at frame 2.
  EXPECT_EQ(g_actor_updates, 5);
  // The update on frame 2 runs before that frame's record sets the speed to 0, so the second step
  // of 3 still counts.
  EXPECT_EQ(ship->x, 6);  // moved by 3 on frames 1 and 2, then stopped by frame 2's record
  // Had the mismatched script been applied, x would be 99 and user1 would be 5.
  EXPECT_EQ(rock->x, 0);
  EXPECT_EQ(rock->user1, 0);
  EXPECT_EQ(rock->film_index, -1);  // not an actor object
  EXPECT_TRUE(g_actions.empty());
}

TEST_F(FilmActors, SoundRecordsReachTheActionFunction) {
  FilmScript script;
  script.Stamp(0)
      .Record(19, {})  // play mode 0: a sound effect
      .Record(21, {90})
      .Record(22, {1, 2})
      .Stamp(1)
      .Record(24, {1})
      .Record(19, {})  // now speech
      .Record(20, {})
      .Record(25, {0, 0, 0, 0})  // nothing to do
      .Record(25, {1, 80, 0, 3})
      .Stamp(2)
      .Record(28, {0, 0, 0, 0, 40, 0, 0})
      .Record(28, {0, 0, 0, 0, 0, 5, 6})
      .Record(23, {1})
      .Record(4, {1, 1, 0, 0})  // an actor record on a sound: skipped
      .End();
  VarnelFilm* film = Load(Art(), FilmBuilder(4).Object("VOIC", "beep", 5, script));
  ASSERT_NE(film, nullptr);
  VarnelSound* beep = static_cast<VarnelSound*>(xfilm_Get_Film_Object(film, 0)->object);
  for (int32_t t = 0; t < 3; ++t) xfilm_Update_Films(t);
  // Record 24 makes no call itself; it sets the play mode, so the same record 19 starts a sound
  // effect on frame 0 and speech on frame 1. One record 25 can give several calls: {1, 80, 0, 3}
  // starts the sound, sets volume 80 and fades with 0 and 3. Record 28 likewise acts only on the
  // values that aren't zero, 40 as a pan and 5, 6 as a pan fade. Record 23 changes the keep state
  // without a call.
  std::vector<SoundAction> expected = {
      {VARNEL_SOUND_START_SFX, "beep", 0, 0},    {VARNEL_SOUND_VOLUME, "beep", 90, 0},
      {VARNEL_SOUND_FADE, "beep", 1, 2},         {VARNEL_SOUND_START_SPEECH, "beep", 0, 0},
      {VARNEL_SOUND_STOP, "beep", 0, 0},         {VARNEL_SOUND_START_SPEECH, "beep", 0, 0},
      {VARNEL_SOUND_VOLUME, "beep", 80, 0},      {VARNEL_SOUND_FADE, "beep", 0, 3},
      {VARNEL_SOUND_PAN, "beep", 40, 0},         {VARNEL_SOUND_PAN_FADE, "beep", 5, 6},
  };
  EXPECT_EQ(g_actions, expected);
  EXPECT_EQ(beep->play_mode, 1);
  EXPECT_EQ(beep->keep_mode, 1);
  EXPECT_TRUE(xsound_Is_Sound_Keep(beep));
  // Rewinding clears the keep mode (not the keep flag) and runs frame 0 again.
  g_actions.clear();
  xfilm_Rewind_Film(film);
  EXPECT_EQ(beep->keep_mode, 0);
  EXPECT_TRUE(xsound_Is_Sound_Keep(beep));
  ASSERT_FALSE(g_actions.empty());
  // On the first run this same record gave VARNEL_SOUND_START_SFX. The mode set on frame 1
  // outlasts the rewind, so a film's second pass can differ from its first.
  EXPECT_EQ(g_actions[0].code, VARNEL_SOUND_START_SPEECH);  // the play mode stays speech
}

TEST_F(FilmActors, AKeptFilmSoundOutlivesOneViewTeardown) {
  FilmScript keep;
  // Record 23 marks the sound to be kept before record 19 starts it. The other sound gets only the
  // start.
  keep.Stamp(0).Record(23, {1}).Record(19, {}).End();
  FilmScript plain;
  plain.Stamp(0).Record(19, {}).End();
  VrfWriter art = Art();
  art.Add("VOIC", "music", std::vector<uint8_t>{9, 9});
  VarnelFilm* film = Load(art, FilmBuilder(2).Object("VOIC", "music", 5, keep).Object("VOIC", "beep", 5, plain)
                                   .Object("DELT", "ship", 3, plain));
  ASSERT_NE(film, nullptr);
  // Runs frame 0, which sets the keep flag and starts both sounds. The log is cleared afterwards,
  // so that it holds only what the teardown does.
  xfilm_Update_Films(0);
  g_actions.clear();
  xview_Free_All_From_View(xview_Get_Current_View());
  EXPECT_EQ(xfilm_Ask_Film_List(), nullptr);
  EXPECT_EQ(xactor_Ask_Actor_List(), nullptr);
  // The plain sound was stopped and freed; the kept one plays on, once.
  EXPECT_EQ(g_actions, (std::vector<SoundAction>{{VARNEL_SOUND_STOP, "beep", 0, 0}}));
  // An ASSERT, because the next lines read the head of the list and would fail on an empty one.
  ASSERT_EQ(SoundCount(), 1);
  EXPECT_EQ(std::string(xsound_Ask_Sound_List()->name), "music");
  // The teardown uses up the keep flag. That is why the sound survives one teardown and is freed
  // by the second.
  EXPECT_FALSE(xsound_Is_Sound_Keep(xsound_Ask_Sound_List()));
  xview_Free_All_From_View(xview_Get_Current_View());
  EXPECT_EQ(xsound_Ask_Sound_List(), nullptr);
}

TEST_F(FilmActors, DamagedFilmsWithActorsAndSoundsAreRefusedOrStoppedCleanly) {
  // The scripts spread over several frames and mix position, speed, clip frame, state and sound
  // records, so that changed bytes land in many different kinds of data.
  FilmScript ship, walker, beep;
  ship.Stamp(0).Record(4, {10, 10, 0, 0}).Record(13, {1}).Record(11, {0, 0, 640, 480}).Stamp(1)
      .Record(5, {3, 1, 0, 0}).Record(12, {1, 1, 1, 1}).Record(14, {1, 1}).Stamp(2).Record(6, {4}).End();
  walker.Stamp(0).Record(7, {1, 0}).Record(8, {1, 0}).Record(13, {1}).Record(9, {3}).Record(10, {4}).End();
  beep.Stamp(0).Record(24, {1}).Record(19, {}).Stamp(1).Record(28, {1, 2, 3, 4, 5, 6, 7}).Record(23, {1}).End();
  VrfWriter vrf = Art();
  vrf.Add("FILM", "scene", FilmBuilder(4)
                               .Object("DELT", "ship", 3, ship)
                               .Object("ANIM", "walker", 3, walker)
                               .Object("VOIC", "beep", 5, beep)
                               .Object("CUST", "box", 3, walker)
                               .Build());
  // Built once and copied for each round, so damage doesn't add up from one round to the next.
  const std::vector<uint8_t> sample = vrf.Build();
  // A fixed seed gives the same damage on every run, so the round number in a failure message is
  // enough to repeat it. The shift drops the lowest bits, which repeat quickly in a generator of
  // this kind.
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int films = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = sample;
    // One to four bytes are overwritten. A round may change fewer, since a byte can be picked
    // twice or be given the value it already had.
    int changes = 1 + (int)(next() % 4);
    for (int c = 0; c < changes; ++c) bytes[next() % bytes.size()] = (uint8_t)next();
    host_.PutFile(0, "ART.VRF", bytes);
    // A refused library or film is an accepted result. What counts is that the checks at the end
    // of the round hold either way.
    if (VarnelResFile* library = xres_Open_Resource("ART.VRF")) {
      if (xfilm_Res_Film(library, "scene", &screen_, 0, 0, 0)) {
        films++;
        // The undamaged scripts end at frame 2, so times 3 to 5 also run the films past their last
        // stamp.
        for (int32_t t = 0; t < 6; ++t) {
          xfilm_Update_Films(t);
          xactor_Update_Actors(t);
          Draw();
        }
      }
      // This runs even if the film was refused. The films go before the sounds and the library, as
      // they are built on both.
      xfilm_Free_Films(xfilm_Ask_Film_List());
      xsound_Close_Sound();
      xres_Close_Resource(library);
    }
    // Checked in every round and with ASSERT, so the test stops at the round that left something
    // behind. Otherwise one leaked handle would make all later rounds fail as well.
    ASSERT_EQ(xactor_Ask_Actor_List(), nullptr) << "round " << round;
    ASSERT_EQ(xmemhdl_Count_Handles(), handles_) << "round " << round;
    ASSERT_EQ(host_.open_files, 0) << "round " << round;
  }
  // Without this floor the test would also pass if every damaged film were refused and the loop
  // above never ran one.
  EXPECT_GT(films, 50);  // most damage falls in images and scripts, which still load
}
