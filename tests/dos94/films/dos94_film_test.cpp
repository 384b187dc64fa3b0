#include "dos94/films/dos94_film.h"

#include <gtest/gtest.h>

#include "dos_film_fixture.h"
#include "game98/films/med640.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xpaint.h"
#include "varnel/xview.h"

namespace vantis_test {
namespace {

class Dos94FilmBase : public DosFilmHost {
 protected:
  void SetUp() override {
    DosFilmHost::SetUp();
    backdrop_ = Dos94Film_AllocBackdrop(DOS94_FILM_BACKDROP_BYTES);
    ASSERT_GT(backdrop_, 0);
  }
  void TearDown() override {
    Dos94Film_FreeBackdrop(&backdrop_);
    DosFilmHost::TearDown();
  }
  static int BackdropPixel(VarnelHandle backdrop, int x, int y) {
    const uint8_t* pixels = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(backdrop));
    const int value = pixels[y * DOS94_FILM_WIDTH + x];
    xmemhdl_Unlock_Handle(backdrop);
    return value;
  }
  VarnelHandle backdrop_ = 0;
};

TEST_F(Dos94FilmBase, TheBackdropIsACleared320By200Block) {
  EXPECT_EQ(xmemhdl_Get_Handle_Size(backdrop_), 64000u);
  for (int i : {0, 319, 320 * 199 + 319}) EXPECT_EQ(BackdropPixel(backdrop_, i % 320, i / 320), 0) << i;
  VarnelHandle freed = backdrop_;
  Dos94Film_FreeBackdrop(&freed);
  EXPECT_EQ(freed, 0);
  backdrop_ = 0;
  Dos94Film_FreeBackdrop(&freed);  // a second free does nothing
}

// Only last frame's dirty area comes back from the backdrop, each pixel
// from its own place; right and bottom are exclusive.
TEST_F(Dos94FilmBase, TheBackdropDrawCopiesTheDirtyAreaOnly) {
  PaintRows(backdrop_, 320, 200);
  FillCanvas(250);
  VarnelRect dirty;
  xrect_Set_Rect(&dirty, 10, 20, 30, 40);
  EXPECT_EQ(Dos94Film_DrawBackdrop(backdrop_, &dirty, 0), 0) << "a pass without the draw flag";
  EXPECT_EQ(CanvasPixel(15, 25), 250) << "copies nothing";
  EXPECT_EQ(Dos94Film_DrawBackdrop(backdrop_, &dirty, 1), 1);
  struct Case {
    int x, y, pixel;
  };
  const Case cases[] = {{10, 20, 21}, {29, 39, 40}, {15, 30, 31}, {30, 25, 250}, {15, 40, 250}, {9, 25, 250},
                        {15, 19, 250}};
  for (const Case& c : cases) EXPECT_EQ(CanvasPixel(c.x, c.y), c.pixel) << c.x << "," << c.y;
  // A frame beyond the picture copies only what lies inside it.
  xrect_Set_Rect(&dirty, 300, 190, 400, 260);
  EXPECT_EQ(Dos94Film_DrawBackdrop(backdrop_, &dirty, 1), 1);
  EXPECT_EQ(CanvasPixel(319, 199), 200);
}

// A backdrop laid lower (the interrogation film's offset) or higher (the
// award film's scroll) gives each canvas row the buffer row under it.
TEST_F(Dos94FilmBase, AMovedBackdropCopiesTheRowsUnderEachPlace) {
  PaintRows(backdrop_, 320, 200);
  FillCanvas(250);
  VarnelRect limit;
  xrect_Set_Rect(&limit, 0, 0, 320, 200);
  EXPECT_EQ(Dos94Film_CopyBackdrop(backdrop_, 0, 101, &limit), 1);
  EXPECT_EQ(CanvasPixel(5, 100), 250) << "above the moved backdrop";
  EXPECT_EQ(CanvasPixel(5, 101), 1) << "buffer row 0";
  EXPECT_EQ(CanvasPixel(5, 199), 99) << "buffer row 98";
  FillCanvas(250);
  EXPECT_EQ(Dos94Film_CopyBackdrop(backdrop_, 0, -150, nullptr), 1);
  EXPECT_EQ(CanvasPixel(7, 0), 151) << "buffer row 150";
  EXPECT_EQ(CanvasPixel(7, 49), 200);
  EXPECT_EQ(CanvasPixel(7, 50), 250);
  xrect_Set_Rect(&limit, 400, 0, 420, 10);
  EXPECT_EQ(Dos94Film_CopyBackdrop(backdrop_, 0, 0, &limit), 0) << "nothing inside the limit";
  EXPECT_EQ(Dos94Film_CopyBackdrop(0, 0, 0, nullptr), 0) << "no backdrop";
}

void PaintFrame(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t x, int16_t y, int16_t) {
  VarnelRect r;
  xrect_Set_Rect(&r, x, y, (int16_t)(x + 4), (int16_t)(y + 3));
  xpaint_Paint_Clipped_Rect(&r, (int16_t)actor->color);
}

// A stamped actor lands in the buffer where it stands (moved by the
// offset), cut to its frame; the canvas is left as it was.
TEST_F(Dos94FilmBase, StampingDrawsTheActorIntoTheBackdrop) {
  FillCanvas(250);
  VarnelActor actor = {};
  actor.x = 100;
  actor.y = 50;
  actor.color = 77;
  xrect_Set_Rect(&actor.frame, 100, 50, 102, 53);  // only two columns of the four
  actor.draw_function = PaintFrame;
  EXPECT_EQ(Dos94Film_StampActor(&actor, backdrop_, 0), 1);
  EXPECT_EQ(BackdropPixel(backdrop_, 100, 50), 77);
  EXPECT_EQ(BackdropPixel(backdrop_, 101, 52), 77);
  EXPECT_EQ(BackdropPixel(backdrop_, 102, 50), 0) << "outside its frame";
  EXPECT_EQ(BackdropPixel(backdrop_, 100, 53), 0);
  EXPECT_EQ(CanvasPixel(100, 50), 250) << "the canvas is not drawn on";
  actor.color = 9;
  EXPECT_EQ(Dos94Film_StampActor(&actor, backdrop_, -40), 1);
  EXPECT_EQ(BackdropPixel(backdrop_, 100, 10), 9) << "40 rows higher";
  actor.y = 198;
  xrect_Set_Rect(&actor.frame, 100, 198, 104, 201);
  EXPECT_EQ(Dos94Film_StampActor(&actor, backdrop_, 0), 1);
  EXPECT_EQ(BackdropPixel(backdrop_, 103, 199), 9) << "cut at the buffer's bottom";
  actor.draw_function = nullptr;
  EXPECT_EQ(Dos94Film_StampActor(&actor, backdrop_, 0), 0);
  EXPECT_EQ(Dos94Film_StampActor(nullptr, backdrop_, 0), 0);
}

TEST_F(Dos94FilmBase, SpeedClassesPickTheSlowFilmBelowTheirThreshold) {
  struct Case {
    int16_t speed, threshold;
    const char* film;
  };
  const Case cases[] = {{2, 2, "x_f"}, {1, 2, "x_s"}, {1, 1, "x_f"}, {0, 1, "x_s"}, {0, 0, "x_f"}};
  for (const Case& c : cases) {
    SetSpeed(c.speed);
    EXPECT_STREQ(Dos94Film_PickFilm(c.threshold, "x_s", "x_f"), c.film) << c.speed << " " << c.threshold;
  }
}

VarnelHandle g_testBackdrop;
VarnelActor* g_testScroll;
VarnelFilm* g_testFilm;
void TestDirty(VarnelActor*, int32_t) {}
void TestCue(VarnelActor*, int32_t) {}
int16_t TestStamp(VarnelActor* actor) { return Dos94Film_StampActor(actor, g_testBackdrop, 0); }
int16_t TestCallback(VarnelFilm* film, VarnelFilmObject* object) {
  static const Dos94FilmCodes codes = {TestStamp, TestDirty, TestCue, &g_testScroll, 1};
  return Dos94Film_Callback(film, object, codes);
}
void TestEnd(int32_t) { Dos94Film_ExitRule(g_testFilm, 13, 26); }

// What the plan's own steps saw: the slow class, whether the film was
// loaded yet at each step, and the library.
struct PlanSteps {
  int slow = -1;
  bool film_before = false, film_after = false;
  VarnelResFile* library = nullptr;
};
PlanSteps g_steps;
void TestBeforeFilm(int slow) {
  g_steps.slow = slow;
  g_steps.film_before = g_testFilm != nullptr;
}
void TestAfterActors(VarnelResFile* library) {
  g_steps.library = library;
  g_steps.film_after = g_testFilm != nullptr;
}

Dos94FilmPlan TestPlan() {
  Dos94FilmPlan plan = {};
  plan.library = "test.vrf";
  plan.slow_threshold = 2;
  plan.slow_film = "test_s";
  plan.fast_film = "test_f";
  plan.callback = TestCallback;
  plan.film = &g_testFilm;
  plan.backdrop_bytes = DOS94_FILM_BACKDROP_BYTES;
  plan.backdrop = &g_testBackdrop;
  plan.backdrop_only_slow = 1;
  plan.end_view = TestEnd;
  plan.before_film = TestBeforeFilm;
  plan.after_actors = TestAfterActors;
  static const KsFilmFinish finish = {nullptr, nullptr, 0, KS_SFX_KEEP, KS_VIEW_RESET, 0, -1, 0, -1, 0,
                                      {&g_testBackdrop, nullptr}, nullptr, nullptr};
  plan.finish = &finish;
  return plan;
}
int16_t TestPlay(ShellContext* shell) { return Dos94Film_Play(TestPlan(), shell); }

// The callback over a loaded film: a stamp actor is drawn into the
// backdrop and leaves the film; the others stay with their functions.
TEST_F(Dos94FilmBase, TheFilmCallbackActsOnEachCode) {
  SetSpeed(1);
  g_testScroll = nullptr;
  g_testFilm = nullptr;
  g_steps = {};
  PutCodedFilm("test.vrf", "test_s", 6,
               {{20, 0, 40, 60}, {10, 0}, {50, 0}, {15, 0}, {7, 1}, {10, 1}});
  Open(10, DosEntry<TestPlay>);
  EXPECT_EQ(g_dosEntryResult, 1);
  ASSERT_NE(g_testFilm, nullptr);
  // The plan's steps: the slow class before the film loads, the open
  // library once the film and its actors are there.
  EXPECT_EQ(g_steps.slow, 1);
  EXPECT_FALSE(g_steps.film_before);
  EXPECT_TRUE(g_steps.film_after);
  EXPECT_NE(g_steps.library, nullptr);
  ASSERT_GT(g_testBackdrop, 0);
  EXPECT_EQ(BackdropPixel(g_testBackdrop, 40, 60), 5) << "the stamp actor's picture";
  int codes[64] = {};
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next) {
    if (a->type == VARNEL_ACTOR_CUST) continue;
    ++codes[a->user1];
    if (a->user1 == 10) {
      EXPECT_EQ(a->user_function, TestDirty);
    }
    if (a->user1 == 50) {
      EXPECT_EQ(a->user_function, TestCue);
    }
    EXPECT_EQ(xactor_Is_Actor_Flag1(a) != 0, a->user2 != 0) << a->user1 << ": a user value flags";
  }
  EXPECT_EQ(codes[20], 0) << "dropped";
  EXPECT_EQ(codes[10], 2);
  EXPECT_EQ(codes[50], 1);
  EXPECT_EQ(codes[7], 1);
  ASSERT_NE(g_testScroll, nullptr);
  EXPECT_EQ(g_testScroll->user1, 15);
  EXPECT_LT(RunToEnd(60), 60);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 13) << "the film's end leads on";
  EXPECT_EQ(g_testBackdrop, 0) << "freed by the continuation";
}

// Full speed plays the "_f" film without a backdrop; Enter skips.
TEST_F(Dos94FilmBase, FullSpeedPlaysTheFastFilmAndEnterSkips) {
  PutCodedFilm("test.vrf", "test_f", 30, {{10, 0}});
  g_steps = {};
  Open(10, DosEntry<TestPlay>);
  EXPECT_EQ(g_dosEntryResult, 1);
  EXPECT_NE(g_testFilm, nullptr);
  EXPECT_EQ(g_steps.slow, 0);
  EXPECT_EQ(g_testBackdrop, 0);
  EXPECT_LT(RunToEnd(20, 13), 20);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 26);
}

// A film whose library is missing opens nothing and says so.
TEST_F(Dos94FilmBase, AMissingLibraryIsRefused) {
  g_testFilm = nullptr;
  g_steps = {};
  Open(10, DosEntry<TestPlay>);
  EXPECT_EQ(g_dosEntryResult, 0);
  EXPECT_EQ(g_steps.slow, -1) << "no step of the plan ran";
  EXPECT_EQ(varnel_task_depth(), depth_) << "nothing pushed";
  EXPECT_EQ(g_testBackdrop, 0);
  EXPECT_EQ(g_testFilm, nullptr);
}

}  // namespace
}  // namespace vantis_test
