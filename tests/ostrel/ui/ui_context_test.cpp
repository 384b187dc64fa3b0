// The UI context's frame protocol, identifiers, state cache, open fade,
// layout rows and columns, and window sizing, driven without a window.
#include "ostrel/ui/ui_context.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_draw.h"
#include "ostrel/ui/ui_layout.h"
#include "ostrel/ui/ui_submit.h"
#include "ostrel/ui/ui_window.h"
#include "support/ostrel_fixture.h"
#include "ui_fixture.h"

namespace {

using vantis_test::LogCapture;

// Runs the UI context frame by frame and checks it from both sides: by what the public calls
// return, and by the context's own fields. A test declares windows and widgets inside a callback
// given to Frame, then reads back the widget records, layout cursor, draw list or captured log.
// Content height, the open fade and state stamps carry over from one frame to the next, so some
// tests declare the same page twice or set the frame counter by hand. Pixel values in the layout
// tests are worked out for a 1920 by 1080 frame at scale 1.
class UiContext : public vantis_test::UiDriver {};

// Reference FNV-1a hash, written out here so that the expected ids don't come from the code under
// test. The start value is a parameter, so a result can serve as the seed for the next string. The
// cast to unsigned char keeps bytes above 127 from being sign-extended before the xor.
uint32_t Fnv(uint32_t h, const char* s) {
  for (; *s; ++s) h = (h ^ (unsigned char)*s) * 16777619u;
  return h;
}

TEST_F(UiContext, IdentifiersHashTheWholeLabelAndShowTextBeforeTheMarks) {
  // With nothing pushed, the seed is 2166136261, the standard FNV offset basis.
  EXPECT_EQ(ui_make_id(ctx_, "Exit game"), Fnv(2166136261u, "Exit game"));
  // The part after the marks is hashed too, so two widgets can show the same text and still have
  // different ids.
  EXPECT_NE(ui_make_id(ctx_, "Exit game"), ui_make_id(ctx_, "Exit game##confirm"));
  EXPECT_EQ(ui_label_text_len("Exit game##confirm"), 9);
  EXPECT_EQ(ui_label_text_len("##hidden"), 0);
  EXPECT_EQ(ui_label_text_len(nullptr), 0);
  EXPECT_STREQ(ui_label_text(nullptr), "");
  // A null or empty label is the current seed.
  EXPECT_EQ(ui_make_id(ctx_, nullptr), 2166136261u);
  EXPECT_EQ(ui_make_id(ctx_, ""), 2166136261u);
  EXPECT_EQ(ui_make_child_id(0, ""), 1u);  // 0 becomes 1
  // A child id starts from the seed it is given, not from the pushed id stack.
  EXPECT_EQ(ui_make_child_id(77, "b"), Fnv(77, "b"));
}

TEST_F(UiContext, PushIdScopesAndCapsAtEightLevels) {
  LogCapture log;
  Frame([&] {
    OstrelUi_PushId(ctx_, 2);
    uint32_t seed = 2166136261u;
    // PushId folds the number in as four bytes, lowest first. For 2 these are 2, 0, 0, 0, and the
    // zero bytes still count, since each one multiplies the hash again.
    for (int i = 0; i < 4; ++i) seed = (seed ^ ((2u >> (8 * i)) & 0xffu)) * 16777619u;
    EXPECT_EQ(ui_make_id(ctx_, "Row"), Fnv(seed, "Row"));
    OstrelUi_PopId(ctx_);
    // Depth stops at 8: the ninth push adds no level and logs the cap message once.
    for (int i = 0; i < 9; ++i) OstrelUi_PushId(ctx_, (uint32_t)i);
    EXPECT_EQ(ctx_->id_depth, 8);
    for (int i = 0; i < 9; ++i) OstrelUi_PopId(ctx_);  // the ninth pops nothing, silently
    EXPECT_EQ(ctx_->id_depth, 0);
    // Left pushed on purpose: EndFrame has to report one open level and bring the depth back to 0,
    // or the next frame's ids would start from a wrong seed.
    OstrelUi_PushId(ctx_, 5);
  });
  EXPECT_EQ(log.Count("ui id stack cap (8) hit"), 1);
  EXPECT_EQ(log.Count("OstrelUi_EndFrame with unbalanced PushId (1)"), 1);
  EXPECT_EQ(ctx_->id_depth, 0);
}

TEST_F(UiContext, FrameProtocolWarnsAndRepairs) {
  LogCapture log;
  // Ending a frame that was never begun gives a result that is zero in every byte.
  OstrelUiFrameResult zero = OstrelUi_EndFrame(ctx_);
  const OstrelUiFrameResult none = {};
  EXPECT_EQ(std::memcmp(&zero, &none, sizeof zero), 0);
  EXPECT_EQ(OstrelUi_BeginWindow(ctx_, "Outside", nullptr), 0);

  OstrelUiFrameDesc desc = {script_.get(), 0.0f, 800, 600};
  OstrelUi_BeginFrame(ctx_, &desc);
  OstrelUiFrameDesc other = {script_.get(), 0.0f, 400, 300};
  OstrelUi_BeginFrame(ctx_, &other);  // ignored: the first frame's state stays
  EXPECT_EQ(log.Count("OstrelUi_BeginFrame without EndFrame"), 1);
  EXPECT_EQ(ctx_->target_width, 800);
  // The scale comes from the height: 600 / 1080 is about 0.556, where the width would give 800 /
  // 1920, about 0.417. Had the second BeginFrame counted, it would be 300 / 1080.
  EXPECT_FLOAT_EQ(ctx_->scale, 600.0f / 1080.0f);
  OstrelUi_BeginWindow(ctx_, "Left open", nullptr);  // no EndWindow
  OstrelUiFrameResult r = OstrelUi_EndFrame(ctx_);
  EXPECT_EQ(r.wants_pointer, 1);
  EXPECT_EQ(log.Count("OstrelUi_EndFrame with unbalanced containers (1/1)"), 1);
  // A new context starts at 1, and only the one complete frame raised the counter. The stray
  // EndFrame and the second BeginFrame left it alone.
  EXPECT_EQ(ctx_->frame_counter, 2u);

  // The messages so far must go, because the check below expects no "unbalanced containers" from
  // the next frame and the previous one logged exactly that.
  log.Clear();
  Frame([&] {
    OstrelUi_EndWindow(ctx_);
    OstrelUi_Button(ctx_, "No window");
  });
  EXPECT_EQ(log.Count("unbalanced OstrelUi_EndWindow"), 1);
  EXPECT_EQ(log.Count("ui widget declared outside a window"), 1);
  EXPECT_EQ(log.Count("unbalanced containers"), 0);
  // The button declared outside a window leaves no draw record, only the warning.
  EXPECT_EQ(ctx_->draw_list->count, 0);
}

TEST_F(UiContext, WithoutAContentRectangleTheFrameIs1920By1080) {
  LogCapture log;
  // A size of 0 by 0 stands for no content rectangle, so explicit_size stays 0 and the context
  // needs a target of its own.
  OstrelUiFrameDesc desc = {script_.get(), 0.0f, 0, 0};
  OstrelUi_BeginFrame(ctx_, &desc);
  EXPECT_EQ(ctx_->target_width, 1920);
  EXPECT_EQ(ctx_->target_height, 1080);
  EXPECT_FLOAT_EQ(ctx_->scale, 1.0f);
  EXPECT_EQ(ctx_->explicit_size, 0);
  EXPECT_EQ(ctx_->direct, 0);
  // No GPU here: the fallback target cannot be made and the frame has none.
  EXPECT_TRUE(log.Contains("ui fallback target creation failed (1920x1080)"));
  EXPECT_EQ(ctx_->draw_list->target, nullptr);
  OstrelUi_EndFrame(ctx_);
  // With no target to draw into, submitting reports 0.
  EXPECT_EQ(OstrelUi_Submit(ctx_), 0);
}

TEST_F(UiContext, StateCacheProbesEightSlotsAndEvictsTheOldest) {
  // A known counter value makes the stamps predictable: each entry touched from here on carries
  // 10.
  ctx_->frame_counter = 10;
  // Nine ids with the same home slot 5.
  OstrelUiStateEntry* first = ui_state(ctx_, 5);
  ASSERT_NE(first, nullptr);
  first->values[0] = 42;
  EXPECT_EQ(ui_state(ctx_, 5)->values[0], 42u);
  // The home slot is the id modulo 256, so 5, 261, 517 and so on all start at slot 5. Together
  // with id 5 these seven fill slots 5 to 12, the whole probe range.
  for (uint32_t k = 1; k < 8; ++k) ASSERT_NE(ui_state(ctx_, 5 + 256 * k), nullptr);
  EXPECT_EQ(ui_state(ctx_, 5 + 256 * 8), nullptr);  // all eight used in this frame
  // A later frame: the oldest stamp is evicted (slot of id 5 + 256 touched at frame 9).
  ctx_->state[6].stamp = 9;
  // Entries stamped in the current frame cannot be evicted, so the counter must move on before the
  // ninth id can claim a slot.
  ctx_->frame_counter = 11;
  OstrelUiStateEntry* claimed = ui_state(ctx_, 5 + 256 * 8);
  ASSERT_EQ(claimed, &ctx_->state[6]);
  // The new id starts from zero, while id 5 keeps its 42 through the eviction next to it.
  EXPECT_EQ(claimed->values[0], 0u);
  EXPECT_EQ(ui_state(ctx_, 5)->values[0], 42u);
}

TEST_F(UiContext, OpenFadeStartsAtAFractionAndRises) {
  OstrelUiColor white = {1, 1, 1, 1};
  Frame([&] { OstrelUi_BeginWindow(ctx_, "W", nullptr); OstrelUi_EndWindow(ctx_); }, 1.0f / 60.0f);
  // The fade grows by frame time over fade time: 1/60 s over 0.12 s is about 0.139.
  EXPECT_NEAR(ctx_->open_fade, (1.0f / 60.0f) / 0.12f, 1e-5);
  // ui_pma applies the fade to alpha, so opaque white comes out at the same 0.139.
  EXPECT_NEAR(ui_pma(ctx_, &white).rgba[3], 0.139f, 0.001f);
  // 0.2 s would add about 1.67, so this checks that the fade stops at 1.
  Frame([&] { OstrelUi_BeginWindow(ctx_, "W", nullptr); OstrelUi_EndWindow(ctx_); }, 0.2f);
  EXPECT_FLOAT_EQ(ctx_->open_fade, 1.0f);
  Frame([] {}, 0.0f);  // window shown last frame, none now
  Frame([] {}, 0.0f);  // no window in the previous frame: restarts at 0.1
  // The 0.1 is a floor, not an amount added: with a frame time of 0 the fraction would be 0, while
  // the first frame above gave 0.139 and not 0.239.
  EXPECT_FLOAT_EQ(ctx_->open_fade, 0.1f);
  OstrelUiTheme theme = *OstrelUi_DefaultTheme();
  // A fade time of 0 means no fade at all: opacity is 1 in the first frame, with no window needed.
  theme.open_fade_s = 0;
  OstrelUi_SetTheme(ctx_, &theme);
  Frame([] {});
  EXPECT_FLOAT_EQ(ctx_->open_fade, 1.0f);
}

TEST_F(UiContext, AutomaticWindowTakesLastFramesContentHeight) {
  auto page = [&] {
    OstrelUi_BeginWindow(ctx_, "Auto", nullptr);
    OstrelUi_Button(ctx_, "One");
    OstrelUi_Button(ctx_, "Two");
    OstrelUi_EndWindow(ctx_);
  };
  Frame(page);
  const OstrelUiWidgetRecord* one = Record(Id("One"));
  ASSERT_NE(one, nullptr);
  // First frame: 2 x 18 + 46 high, centred: y = 499.
  EXPECT_FLOAT_EQ(one->rect.y, 499.0f + 46 + 18);
  // The window is 720 wide and centred, so it starts at (1920 - 720) / 2 = 600. The padding of 18
  // on both sides puts the row at 618 and leaves it 684 wide.
  EXPECT_FLOAT_EQ(one->rect.x, 618.0f);
  EXPECT_FLOAT_EQ(one->rect.width, 684.0f);
  Frame(page);
  // Content: two rows of 40 and one gap of 10 = 90; height 172, y = 454.
  EXPECT_FLOAT_EQ(Record(Id("One"))->rect.y, 454.0f + 46 + 18);
  EXPECT_FLOAT_EQ(Record(Id("Two"))->rect.y, 454.0f + 46 + 18 + 50);

  // A fixed window: 400 by 300, placed at 10, 20. Without a title the 46 pixel bar is gone, so
  // only the padding of 18 at the top and bottom comes off the height.
  OstrelUiWindowDesc bare = {400, 300, 10, 20, 0, OSTREL_UI_WINDOW_NO_TITLE};
  Frame([&] {
    OstrelUi_BeginWindow(ctx_, "Bare", &bare);
    EXPECT_FLOAT_EQ(OstrelUi_AvailableHeight(ctx_), 300 - 36);
    OstrelUi_Button(ctx_, "Top");
    // The button took 40 and the gap after it 10.
    EXPECT_FLOAT_EQ(OstrelUi_AvailableHeight(ctx_), 300 - 36 - 50);
    OstrelUi_BeginScroll(ctx_, "Inner", 100);
    // A scroll area's content has no fixed end, so inside one the available height is reported as
    // 0.
    EXPECT_FLOAT_EQ(OstrelUi_AvailableHeight(ctx_), 0);
    OstrelUi_EndScroll(ctx_);
    OstrelUi_EndWindow(ctx_);
  });
  EXPECT_FLOAT_EQ(Record(Id("Top"))->rect.y, 20.0f + 18);
  EXPECT_FLOAT_EQ(Record(Id("Top"))->rect.x, 10.0f + 18);
}

TEST_F(UiContext, ColumnsSplitTheContentWidth) {
  // The gap between columns is 26. Two equal columns share 684 - 26 = 658, so each gets 329 and
  // the second starts 329 + 26 = 355 further on. A negative weight is a fixed width in pixels:
  // -120 takes 120, and the two weights of 1 split the remaining 684 - 52 - 120 = 512 into 256
  // each.
  struct Case {
    int32_t count;
    std::vector<float> weights;
    std::vector<float> x, width;
  } cases[] = {
      {2, {}, {618, 618 + 355}, {329, 329}},
      {3, {-120, 1, 1}, {618, 618 + 146, 618 + 146 + 282}, {120, 256, 256}},
  };
  LogCapture log;
  for (const Case& c : cases) {
    Frame([&] {
      OstrelUi_BeginWindow(ctx_, "Cols", nullptr);
      OstrelUi_BeginColumns(ctx_, c.count, c.weights.empty() ? nullptr : c.weights.data());
      const OstrelUiLayoutFrame* f = ui_layout_top(ctx_);
      for (int32_t i = 0; i < c.count; ++i) {
        EXPECT_FLOAT_EQ(f->column_x[i], c.x[(size_t)i]) << c.count << " column " << i;
        EXPECT_FLOAT_EQ(f->column_width[i], c.width[(size_t)i]) << c.count << " column " << i;
      }
      // The refused call opens nothing, so the single EndColumns below closes the outer columns.
      // It logs once per case, hence the 2 after the loop.
      OstrelUi_BeginColumns(ctx_, 2, nullptr);  // nested: refused
      OstrelUi_EndColumns(ctx_);
      OstrelUi_EndWindow(ctx_);
    });
  }
  EXPECT_EQ(log.Count("ui columns do not nest"), 2);
  Frame([&] {
    OstrelUi_BeginWindow(ctx_, "Cols", nullptr);
    OstrelUi_BeginColumns(ctx_, 10, nullptr);
    EXPECT_EQ(ui_layout_top(ctx_)->column_count, 8);
    // Layout starts in column 0, so seven calls reach the last of the eight columns and the eighth
    // logs the warning.
    for (int i = 0; i < 8; ++i) OstrelUi_NextColumn(ctx_);
    OstrelUi_EndColumns(ctx_);
    // Rows continue below the tallest column.
    OstrelUi_BeginColumns(ctx_, 2, nullptr);
    float top = ui_layout_top(ctx_)->cursor_y;
    OstrelUi_Button(ctx_, "L1");
    OstrelUi_Button(ctx_, "L2");
    OstrelUi_NextColumn(ctx_);
    OstrelUi_Button(ctx_, "R1");
    OstrelUi_EndColumns(ctx_);
    // The left column holds two rows of 40 plus 10, the right one only one, so the cursor moves
    // down by the left column's 100.
    EXPECT_FLOAT_EQ(ui_layout_top(ctx_)->cursor_y, top + 100);
    OstrelUi_EndWindow(ctx_);
  });
  EXPECT_EQ(log.Count("ui column cap (8) hit; clamping"), 1);
  EXPECT_EQ(log.Count("ui NextColumn past the last column"), 1);
  EXPECT_EQ(Record(Id("R1"))->column, 1);
  // Widgets of one BeginColumns block share a group number, and the column number tells them
  // apart.
  EXPECT_EQ(Record(Id("R1"))->column_group, Record(Id("L1"))->column_group);
  EXPECT_EQ(Record(Id("L1"))->rect.y, Record(Id("R1"))->rect.y);
}

TEST_F(UiContext, WidgetCapDropsRecordsAndLogsOnce) {
  LogCapture log;
  Frame([&] {
    OstrelUi_BeginWindow(ctx_, "Many", nullptr);
    OstrelUi_BeginScroll(ctx_, "List", 500);
    for (uint32_t i = 0; i < 260; ++i) {
      // The label is the same for all 260 buttons, so the pushed number is what gives each its own
      // id.
      OstrelUi_PushId(ctx_, i);
      OstrelUi_Button(ctx_, "B");
      OstrelUi_PopId(ctx_);
    }
    OstrelUi_EndScroll(ctx_);
    OstrelUi_EndWindow(ctx_);
  });
  EXPECT_EQ(log.Count("ui widget cap (256) hit; dropping"), 1);
  EXPECT_EQ(ctx_->widget_count, 256);
  // 260 declared less 256 kept. The dropped ones are counted one by one, though the log speaks
  // only once.
  EXPECT_EQ(ctx_->widgets_dropped, 4);
}

TEST_F(UiContext, HelpWrapsToSixteenLinesAndMeasuresThem) {
  std::string words;
  for (int i = 0; i < 200; ++i) words += "word ";
  Frame([&] {
    OstrelUi_BeginWindow(ctx_, "Help", nullptr);
    // "word" is 20 atlas pixels, 50 at 20 pixels: one word a line at 100, about
    // eleven in the 684 of the window: more than 16 lines either way.
    float height = OstrelUi_MeasureHelpHeight(ctx_, words.c_str(), 100);
    EXPECT_FLOAT_EQ(height, 16 * 20.0f);
    float cursor = ui_layout_top(ctx_)->cursor_y;
    OstrelUi_Help(ctx_, words.c_str());
    // Help moves the cursor by the same height that MeasureHelpHeight reports, plus the row gap of
    // 10. Callers can therefore reserve space before drawing.
    EXPECT_FLOAT_EQ(ui_layout_top(ctx_)->cursor_y, cursor + 16 * 20.0f + 10);
    // Two short words still fit one line of 20, so a width of 0 is not taken as a column with no
    // room.
    EXPECT_FLOAT_EQ(OstrelUi_MeasureHelpHeight(ctx_, "two words", 0), 20.0f);
    OstrelUi_EndWindow(ctx_);
  });
  // No font: nothing measured, nothing laid out.
  OstrelUiFonts none = {};
  OstrelUi_SetFonts(ctx_, &none);
  Frame([&] {
    OstrelUi_BeginWindow(ctx_, "Help", nullptr);
    float cursor = ui_layout_top(ctx_)->cursor_y;
    EXPECT_FLOAT_EQ(OstrelUi_MeasureHelpHeight(ctx_, "x", 100), 0);
    OstrelUi_Help(ctx_, "x");
    EXPECT_FLOAT_EQ(ui_layout_top(ctx_)->cursor_y, cursor);
    OstrelUi_EndWindow(ctx_);
  });
}

TEST_F(UiContext, DrawPrimitivesSnapPremultiplyAndSkipFillsInExplicitMode) {
  Frame([&] {
    // Set inside the frame, after BeginFrame has worked out its own fade, so that the halved alpha
    // shows in the colours below.
    ctx_->open_fade = 0.5f;
    OstrelUiTheme& t = ctx_->theme;
    t.shadow_soft_px = 0;
    OstrelUiRect r = {10.4f, 20.6f, 100.2f, 30.5f};
    OstrelUiColor c = {1, 0.5f, 0, 0.8f};
    ui_draw_shadow(ctx_, &r, nullptr);
    EXPECT_EQ(ctx_->draw_list->count, 0);
    ui_draw_fill(ctx_, &r, &c, nullptr);
    EXPECT_EQ(ctx_->draw_list->count, 0);  // explicit-size mode records no fills
    ui_draw_surface(ctx_, &r, &c, nullptr, 0, &c, 0.3f, 1, nullptr);
    ASSERT_EQ(ctx_->draw_list->count, 1);
    OstrelDrawRoundedInstance in;
    std::memcpy(&in, ctx_->draw_list->records[0].payload, sizeof in);
    // Position and size are each rounded on their own: 30.5 becomes 31, whereas rounding the edges
    // 20.6 and 51.1 would leave a height of 30.
    EXPECT_FLOAT_EQ(in.rect[0], 10);
    EXPECT_FLOAT_EQ(in.rect[1], 21);
    EXPECT_FLOAT_EQ(in.rect[2], 100);
    EXPECT_FLOAT_EQ(in.rect[3], 31);
    EXPECT_FLOAT_EQ(in.border_width, 1);  // 0.3 still draws a pixel
    EXPECT_FLOAT_EQ(in.bevel_width, 2);
    // Alpha is 0.8 times the fade of 0.5, so 0.4. The colour channels are multiplied by that: 1
    // gives 0.4 and 0.5 gives 0.2.
    EXPECT_FLOAT_EQ(in.fill_top[3], 0.4f);
    EXPECT_FLOAT_EQ(in.fill_top[0], 0.4f);
    EXPECT_FLOAT_EQ(in.fill_top[1], 0.2f);
    // A border of exactly 0 stays 0; only a width above 0 is raised to a full pixel.
    ui_draw_surface(ctx_, &r, &c, nullptr, 0, &c, 0.0f, 0, nullptr);
    std::memcpy(&in, ctx_->draw_list->records[1].payload, sizeof in);
    EXPECT_FLOAT_EQ(in.border_width, 0);
    ui_draw_focus_outline(ctx_, &r, nullptr);
    std::memcpy(&in, ctx_->draw_list->records[2].payload, sizeof in);
    // The focus outline lies 2 pixels outside the widget: x goes from 10 to 8 and the width from
    // 100 to 104.
    EXPECT_FLOAT_EQ(in.rect[0], 8);
    EXPECT_FLOAT_EQ(in.rect[2], 104);
    EXPECT_FLOAT_EQ(in.radius, 6);
    // An atlas without line height draws and measures nothing.
    OstrelFontAtlas empty = atlas_;
    empty.line_height = 0;
    EXPECT_FLOAT_EQ(ui_text_width(ctx_, &empty, 20, "abc", -1), 0);
    EXPECT_GT(ui_text_width(ctx_, &atlas_, 20, "abc", -1), 0);
  });
}

TEST_F(UiContext, DestroyIsNullSafeAndCreateTakesOptions) {
  OstrelUi_Destroy(nullptr);
  // Capacities for widgets and draw records come from the options; a null pointer, as further
  // down, gives 256 and 8192.
  OstrelUiOptions options = {4, 16, nullptr, nullptr};
  OstrelUiContext* small = OstrelUi_Create(&options);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->widget_capacity, 4);
  EXPECT_EQ(small->draw_list->capacity, 16);
  EXPECT_EQ(small->frame_counter, 1u);
  EXPECT_EQ(std::memcmp(OstrelUi_GetTheme(small), OstrelUi_DefaultTheme(), sizeof(OstrelUiTheme)), 0);
  OstrelUi_Destroy(small);
  OstrelUiContext* defaults = OstrelUi_Create(nullptr);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->widget_capacity, 256);
  EXPECT_EQ(defaults->draw_list->capacity, 8192);
  OstrelUi_Destroy(defaults);
}

}  // namespace

// Rows inside a scroll area end where the rows below it end while the
// content fits; the scrollbar's lane is taken only when it overflows.
TEST_F(UiContext, ScrollRowsLineUpWithTheRowsOutsideUnlessAScrollbarShows) {
  // Two rows need 40 + 10 + 40 = 90 and fit the area of 300; forty need 1990 and overflow it.
  for (int rows : {2, 40}) {
    SCOPED_TRACE(rows);
    OstrelUiRect inside = {}, outside = {};
    auto draw = [&] {
      OstrelUi_BeginWindow(ctx_, "Dialog", nullptr);
      OstrelUi_BeginScroll(ctx_, "Area", 300);
      for (int i = 0; i < rows; ++i) {
        OstrelUi_PushId(ctx_, (uint32_t)i);
        OstrelUi_Button(ctx_, "Inside");
        // The button just declared is the last record, so its rectangle must be read before
        // another widget is added.
        if (i == 0) inside = ctx_->widgets[ctx_->widget_count - 1].rect;
        OstrelUi_PopId(ctx_);
      }
      OstrelUi_EndScroll(ctx_);
      OstrelUi_Button(ctx_, "Continue");
      outside = ctx_->widgets[ctx_->widget_count - 1].rect;
      OstrelUi_EndWindow(ctx_);
    };
    Frame(draw);
    Frame(draw);  // the second frame knows the content's height
    // Distance between the right edges. The left edges match in both cases, so the scrollbar's
    // lane comes off the right side only.
    float gap = outside.x + outside.width - (inside.x + inside.width);
    EXPECT_FLOAT_EQ(inside.x, outside.x);
    EXPECT_FLOAT_EQ(gap, rows == 2 ? 0.0f : ctx_->theme.scrollbar_px + 6.0f);
  }
}
