// A window with every widget kind drawn by the real frame path on the
// software Vulkan driver: the frame is laid out at the window's presentation
// size, rendered into the fallback target by OstrelUi_Submit and read back.
// The theme is flat (no gradients, bevels, shadow or fade) with distinct
// colours, so reviewed points of the picture have exact values.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_form.h"
#include "ostrel/ui/ui_layout.h"
#include "ostrel/ui/ui_list_box.h"
#include "ostrel/ui/ui_submit.h"
#include "ostrel/ui/ui_text_input.h"
#include "ostrel/ui/ui_window.h"
#include "support/font_atlas_files.h"
#include "support/gpu_frames.h"
#include "support/input_snapshots.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"
#include "support/window_readback.h"

namespace {

using vantis_test::Near;
using vantis_test::Rgba;

uint8_t Encode(float linear) {
  float v = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return (uint8_t)std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f);
}

Rgba Pixel(const OstrelUiColor& c) { return Rgba{Encode(c.r), Encode(c.g), Encode(c.b), (uint8_t)std::lround(c.a * 255)}; }

class UiReadBack : public vantis_test::OstrelRunning {
 protected:
  void SetUp() override {
    OstrelRunning::SetUp();
    ASSERT_TRUE(vantis_test::UploadFontAtlas(&atlas_, vantis_test::BlockFont()));
    ctx_ = OstrelUi_Create(nullptr);
    ASSERT_NE(ctx_, nullptr);
    OstrelUiFonts fonts = {&atlas_, nullptr, 0, 0};
    OstrelUi_SetFonts(ctx_, &fonts);
    theme_ = *OstrelUi_DefaultTheme();
    theme_.widget_gradient = theme_.title_gradient = 0;
    theme_.bevel_px = 0;
    theme_.shadow_soft_px = 0;
    theme_.open_fade_s = 0;
    theme_.surface = {0.05f, 0.05f, 0.05f, 1};
    theme_.title_bar = {0, 0, 0.5f, 1};
    theme_.title_text = {1, 1, 0, 1};
    theme_.widget_bg = {0.1f, 0, 0, 1};
    theme_.widget_bg_hot = {0.3f, 0, 0, 1};
    theme_.widget_bg_low = {0.02f, 0.02f, 0.02f, 1};
    theme_.accent = {0, 0.6f, 0, 1};
    theme_.slider_track = {0, 0, 0.2f, 1};
    theme_.text = {1, 1, 1, 1};
    theme_.error_text = {1, 0.2f, 0, 1};
    OstrelUi_SetTheme(ctx_, &theme_);
  }
  void TearDown() override {
    OstrelUi_Destroy(ctx_);
    OstrelFontAtlas_Release(&atlas_);
    OstrelRunning::TearDown();
  }
  void Page() {
    OstrelUiWindowDesc desc = {1360, 1040, 0, 0, 1, 0};
    OstrelUi_BeginWindow(ctx_, "Every widget", &desc);
    OstrelUi_BeginTabBar(ctx_, "Pages", tabs_, 3, &tab_);
    OstrelUi_EndTabBar(ctx_);
    OstrelUi_BeginColumns(ctx_, 2, nullptr);
    OstrelUi_Label(ctx_, "Label");
    OstrelUi_Header(ctx_, "Header");
    OstrelUi_Help(ctx_, "Help text that wraps over two lines in this column of the window.");
    OstrelUi_Separator(ctx_);
    OstrelUi_Button(ctx_, "Apply");
    OstrelUi_ButtonEnabled(ctx_, "Disabled", 0);
    OstrelUi_Toggle(ctx_, "Toggle", &toggle_);
    OstrelUi_SliderInt(ctx_, "Volume", &volume_, 0, 100, 5, nullptr);
    OstrelUi_SliderFloat(ctx_, "Gamma", &gamma_, 0, 1, 0, nullptr);
    OstrelUi_Error(ctx_, "Error line");
    OstrelUi_NextColumn(ctx_);
    OstrelUi_Selector(ctx_, "Mode", &mode_, tabs_, 3);
    OstrelUi_SelectorEnabled(ctx_, "Fixed", &mode_, tabs_, 3, 0);
    OstrelUi_SegmentedSelector(ctx_, "Quality", &quality_, tabs_, 3);
    OstrelUi_ControllerAxisMeter(ctx_, "Axis", 0.5f, 0.2f);
    OstrelUi_PercentageMeter(ctx_, "Level", 0.25f);
    OstrelUi_ListBox(ctx_, "Presets", items_, 6, &preset_, 130);
    OstrelUi_ListBox(ctx_, "Short", items_, 2, &short_pick_, 90);
    OstrelUi_InputTextWithAction(ctx_, "Folder", folder_, sizeof folder_, 0, "Browse");
    if (OstrelUi_BeginScroll(ctx_, "Area", 120)) {
      for (uint32_t i = 0; i < 5; ++i) {
        OstrelUi_PushId(ctx_, i);
        OstrelUi_Button(ctx_, "Row");
        OstrelUi_PopId(ctx_);
      }
      OstrelUi_EndScroll(ctx_);
    }
    OstrelUi_EndColumns(ctx_);
    OstrelUi_EndWindow(ctx_);
  }
  // Two frames of Page() with the pointer away from every widget (the second
  // one lays out with the first one's measurements), submitted and read back.
  void Render(vantis_test::SnapshotScript* script, vantis_test::TargetImage* image) {
    script->Pointer(-50, -50);
    OstrelUiFrameDesc desc = {script->get(), 1.0f / 60.0f, 0, 0};
    for (int frame = 0; frame < 2; ++frame) {
      OstrelUi_BeginFrame(ctx_, &desc);
      Page();
      OstrelUi_EndFrame(ctx_);
      script->Next();
    }
    OstrelRect content;
    ASSERT_TRUE(Ostrel_GetContentPixelRect(&content));
    ASSERT_EQ(ctx_->target_width, content.width);
    ASSERT_EQ(ctx_->direct, 0);  // letterboxed: the fallback path
    ASSERT_NE(ctx_->fallback_target, nullptr);
    ASSERT_EQ(OstrelUi_Submit(ctx_), 1);
    *image = vantis_test::ReadTarget(ctx_->fallback_target);
    ASSERT_EQ(image->width, content.width);
  }
  const OstrelUiWidgetRecord* Record(const char* label) {
    OstrelUiId id = ui_make_id(ctx_, label);
    for (int32_t i = 0; i < ctx_->widget_count; ++i)
      if (ctx_->widgets[i].id == id) return &ctx_->widgets[i];
    return nullptr;
  }

  OstrelFontAtlas atlas_;
  OstrelUiContext* ctx_ = nullptr;
  OstrelUiTheme theme_;
  const char* tabs_[3] = {"Low", "Mid", "High"};
  OstrelUiListItem items_[6] = {{1, "First", "a", 0},  {2, "Second", nullptr, OSTREL_UI_LIST_MARKED},
                                {3, "Third", nullptr, 1}, {4, "Fourth", nullptr, 0},
                                {5, "Fifth", nullptr, 0}, {6, "Sixth", nullptr, 0}};
  int32_t tab_ = 1, toggle_ = 1, volume_ = 40, mode_ = 0, quality_ = 2;
  float gamma_ = 0.5f;
  uint64_t preset_ = 1, short_pick_ = 0;
  char folder_[32] = "music/fonts";
};

TEST_F(UiReadBack, EveryWidgetKindDrawsWhereItWasLaidOut) {
  vantis_test::SnapshotScript script;
  OstrelUiFrameDesc desc = {script.get(), 1.0f / 60.0f, 0, 0};
  vantis_test::TargetImage image;
  Render(&script, &image);
  ASSERT_FALSE(HasFatalFailure());
  if (const char* png = std::getenv("VANTIS_UI_READBACK_PNG"))
    vantis_test::WriteHostFile(png, [&] {
      std::vector<uint8_t> bytes = vantis_test::PngBytes(image.bytes, image.width, image.height);
      return std::string(bytes.begin(), bytes.end());
    }());

  float s = ctx_->scale;
  int wx = (int)std::floor((ctx_->target_width - std::floor(1360 * s + 0.5f)) / 2 + 0.5f);
  int wy = (int)std::floor((ctx_->target_height - std::floor(1040 * s + 0.5f)) / 2 + 0.5f);
  auto at = [&](const OstrelUiWidgetRecord* r, float fx, float dy) {
    return image.At((int)(r->rect.x + r->rect.width * fx), (int)(r->rect.y + r->rect.height / 2 + dy));
  };
  const OstrelUiWidgetRecord* tabs = Record("Pages");
  const OstrelUiWidgetRecord* apply = Record("Apply");
  const OstrelUiWidgetRecord* toggle = Record("Toggle");
  const OstrelUiWidgetRecord* list = Record("Presets");
  const OstrelUiWidgetRecord* folder = Record("Folder");
  const OstrelUiWidgetRecord* short_list = Record("Short");
  ASSERT_TRUE(tabs && apply && toggle && list && folder && short_list);
  const float e = std::fmax(theme_.row_height * s, 1.0f), inset = std::floor(8 * s + 0.5f);
  struct Probe {
    Rgba actual, expected;
    const char* what;
  } probes[] = {
      {image.At(2, 2), Rgba{0, 0, 0, 0}, "outside the window: transparent"},
      {image.At(wx + 4, wy + 4), Pixel(theme_.title_bar), "title bar"},
      {image.At(wx + 4, wy + image.height / 2), Pixel(theme_.surface), "window body"},
      {at(apply, 0.05f, 0), Pixel(theme_.widget_bg), "idle button"},
      // The selected middle tab's underline, 3 pixels at the bar's bottom.
      {image.At((int)(tabs->rect.x + tabs->rect.width / 2), (int)(tabs->rect.y + tabs->rect.height - 2)),
       Pixel(theme_.accent), "selected tab underline"},
      {image.At((int)(tabs->rect.x + tabs->rect.width / 2), (int)(tabs->rect.y + 4)), Pixel(theme_.widget_bg_hot),
       "selected tab"},
      // The toggle's track (23 x 12 at this scale) ends the row's inset control; its left part is the accent when on.
      {image.At((int)(toggle->rect.x + toggle->rect.width - inset - 23 + 4), (int)(toggle->rect.y + toggle->rect.height / 2)),
       Pixel(theme_.accent), "toggle track, on"},
      // The selected second item's row, right of its text.
      {image.At((int)(list->rect.x + list->rect.width - 8 - 4 * s - 3), (int)(list->rect.y + 1.5f * e)),
       Pixel(theme_.widget_bg_hot), "selected list item"},
      {image.At((int)(list->rect.x + list->rect.width - 8 - 4 * s - 3), (int)(list->rect.y + 0.5f * e)),
       Pixel(theme_.widget_bg), "unselected list item"},
      {at(folder, 0.97f, 0), Pixel(theme_.widget_bg), "text field, right of its text"},
      // A list without a scrollbar highlights its selection up to the box's
      // border.
      {image.At((int)(short_list->rect.x + short_list->rect.width - 3), (int)(short_list->rect.y + 0.5f * e)),
       Pixel(theme_.widget_bg_hot), "selected item of a list that fits, at the box's right edge"},
  };
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(p.actual, p.expected, 2))
        << p.what << ": " << (int)p.actual.r << "," << (int)p.actual.g << "," << (int)p.actual.b << ","
        << (int)p.actual.a << " want " << (int)p.expected.r << "," << (int)p.expected.g << "," << (int)p.expected.b
        << "," << (int)p.expected.a;
  // The title's glyphs are drawn in title_text inside the bar.
  int title_pixels = 0;
  for (int y = wy; y < wy + (int)(theme_.title_height * s); ++y)
    for (int x = wx; x < wx + (int)(1360 * s); ++x) title_pixels += Near(image.At(x, y), Pixel(theme_.title_text), 2);
  EXPECT_GT(title_pixels, 20);
  // The error line is drawn in its own colour, not in the headers' accent.
  int error_pixels = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) error_pixels += Near(image.At(x, y), Pixel(theme_.error_text), 2);
  EXPECT_GT(error_pixels, 20);
  // A frame with no window submits nothing.
  OstrelUi_BeginFrame(ctx_, &desc);
  OstrelUi_EndFrame(ctx_);
  EXPECT_EQ(OstrelUi_Submit(ctx_), 0);
}

// Bevelled buttons and fields: the light colour runs along the top and left
// edges, the dark one along the bottom and right edges, each over its whole
// length, and the corners where a light edge meets a dark one show only the
// dark colour (no light stroke reaches into the bottom edge's left part).
TEST_F(UiReadBack, BevelEdgesKeepTheirOwnColourIntoTheCorners) {
  theme_.bevel_px = 4;  // a band more than one pixel wide at this window's scale
  theme_.bevel_hi = {0.9f, 0.9f, 0.5f, 1};
  theme_.bevel_lo = {0, 0, 0.03f, 1};
  theme_.widget_border = {0.6f, 0, 0.6f, 1};
  OstrelUi_SetTheme(ctx_, &theme_);
  vantis_test::SnapshotScript script;
  vantis_test::TargetImage image;
  Render(&script, &image);
  ASSERT_FALSE(HasFatalFailure());

  const float s = ctx_->scale;
  const int border = std::max((int)std::floor(theme_.widget_border_px * s + 0.5f), 1);
  const int bevel = std::max((int)std::floor(theme_.bevel_px * s + 0.5f), 1);
  ASSERT_GE(bevel, 2);
  // The square at each corner where the rounding or the two bands meet: the
  // pixels whose centres lie nearer to both edges than the band's width or
  // the corner radius, whichever is larger.
  const int corner = (int)std::ceil(std::fmax((float)(border + bevel), theme_.corner_radius * s) - 0.5f);
  const Rgba edge = Pixel(theme_.widget_border), light = Pixel(theme_.bevel_hi), dark = Pixel(theme_.bevel_lo);
  for (const char* label : {"Apply", "Folder"}) {
    SCOPED_TRACE(label);
    const OstrelUiWidgetRecord* r = Record(label);
    ASSERT_NE(r, nullptr);
    // The control's outline: its first border pixels along the row's middle
    // line and down a column just inside its left corner.
    auto next_border = [&](int x, int y, int dx, int dy, int steps) {
      for (int i = 0; i < steps; ++i, x += dx, y += dy)
        if (Near(image.At(x, y), edge, 2)) return dx ? x : y;
      return -1;
    };
    const int mid_y = (int)(r->rect.y + r->rect.height / 2);
    const int left = next_border((int)r->rect.x, mid_y, 1, 0, (int)r->rect.width);
    ASSERT_GE(left, 0);
    const int right = next_border(left + border, mid_y, 1, 0, (int)r->rect.width);
    ASSERT_GT(right, left + 4 * corner);
    const int top = next_border(left + corner + 1, (int)r->rect.y, 0, 1, (int)r->rect.height);
    ASSERT_GE(top, 0);
    const int bottom = next_border(left + corner + 1, top + border, 0, 1, (int)r->rect.height);
    ASSERT_GT(bottom, top + 2 * corner);

    int wrong = 0;
    std::string first;
    auto expect = [&](int x, int y, Rgba want, const char* where) {
      Rgba got = image.At(x, y);
      if (Near(got, want, 2)) return;
      if (wrong++ == 0)
        first = std::string(where) + " at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                std::to_string(got.r) + "," + std::to_string(got.g) + "," + std::to_string(got.b);
    };
    for (int b = 0; b < bevel; ++b) {
      for (int x = left + corner; x <= right - corner; ++x) {
        expect(x, top + border + b, light, "top edge");
        expect(x, bottom - border - b, dark, "bottom edge");
      }
      for (int y = top + corner; y <= bottom - corner; ++y) {
        expect(left + border + b, y, light, "left edge");
        expect(right - border - b, y, dark, "right edge");
      }
    }
    EXPECT_EQ(wrong, 0) << "first: " << first;
    // Lower-left and upper-right corner squares: dark where the bands are,
    // never light.
    int light_in_corner = 0, dark_in_corner = 0;
    for (int i = 0; i < corner; ++i)
      for (int j = 0; j < corner; ++j)
        for (Rgba got : {image.At(left + i, bottom - j), image.At(right - i, top + j)}) {
          light_in_corner += Near(got, light, 8);
          dark_in_corner += Near(got, dark, 2);
        }
    EXPECT_EQ(light_in_corner, 0);
    EXPECT_GE(dark_in_corner, 2 * bevel * bevel);
  }
}

}  // namespace

namespace {

// The frame loop's own road: a UI frame at the window's full size goes
// straight into the swapchain pass during the present, and the window shows
// it; a letterboxed one goes through the fallback target.
class UiPresent : public vantis_test::OstrelRunning {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(320, 240); }
};

TEST_F(UiPresent, AFullWindowFrameIsDrawnIntoTheSwapchain) {
  vantis_test::PlaceWindowInCorner(g_ostrel.window.window);
  OstrelUiContext* ctx = OstrelUi_Create(nullptr);
  ASSERT_NE(ctx, nullptr);
  OstrelUiTheme theme = *OstrelUi_DefaultTheme();
  theme.open_fade_s = 0;
  theme.shadow_soft_px = 0;
  theme.surface = {0, 0.5f, 0, 1};
  OstrelUi_SetTheme(ctx, &theme);
  vantis_test::SnapshotScript script;
  OstrelUiFrameDesc desc = {script.get(), 1.0f / 60.0f, 0, 0};
  bool shown = false;
  std::string seen;
  for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
    SDL_RaiseWindow(g_ostrel.window.window);
    for (int i = 0; i < 2; ++i) {
      Ostrel_BeginFrame();
      OstrelUi_BeginFrame(ctx, &desc);
      // As wide and high as the target: 1,080 design pixels high.
      OstrelUiWindowDesc full = {(float)ctx->target_width / ctx->scale, 1080, 0, 0, 0, OSTREL_UI_WINDOW_NO_TITLE};
      OstrelUi_BeginWindow(ctx, "Full", &full);
      OstrelUi_EndWindow(ctx);
      OstrelUi_EndFrame(ctx);
      ASSERT_EQ(ctx->direct, 1) << "the window is the logical size: the direct path";
      ASSERT_EQ(OstrelUi_Submit(ctx), 1);
      ASSERT_EQ(ctx->fallback_target, nullptr);
      ASSERT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
    }
    SDL_WaitForGPUIdle(g_ostrelGpu.device);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vantis_test::WindowImage image;
    bool skip = false;
    if (!vantis_test::ReadWindow(g_ostrel.window.window, &image, &seen, &skip)) {
      OstrelUi_Destroy(ctx);
      if (skip) GTEST_SKIP() << seen;
      FAIL() << seen;
    }
    Rgba middle = image.At(image.width / 2, image.height / 2);
    shown = Near(middle, Rgba{0, Encode(0.5f), 0, 255}, 3);
    seen = std::to_string(middle.r) + "," + std::to_string(middle.g) + "," + std::to_string(middle.b);
  }
  EXPECT_TRUE(shown) << "last read: " << seen;

  // A wider logical screen letterboxes the picture: the frame goes through a
  // fallback target of the content size, made once and kept while the size
  // holds; back at full size the direct path returns and the target goes.
  auto frame = [&] {
    Ostrel_BeginFrame();
    OstrelUi_BeginFrame(ctx, &desc);
    OstrelUi_BeginWindow(ctx, "Small", nullptr);
    OstrelUi_EndWindow(ctx);
    OstrelUi_EndFrame(ctx);
    return OstrelUi_Submit(ctx);
  };
  ASSERT_TRUE(Ostrel_SetLogicalSize(640, 240));
  EXPECT_EQ(frame(), 1);
  OstrelRenderTarget* fallback = ctx->fallback_target;
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(ctx->direct, 0);
  EXPECT_EQ(ctx->fallback_width, 320);
  EXPECT_EQ(ctx->fallback_height, 120);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(ctx->fallback_target, fallback);
  EXPECT_EQ(frame(), 1);  // submitted twice after one frame: two layers
  EXPECT_EQ(OstrelUi_Submit(ctx), 1);
  EXPECT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
  ASSERT_TRUE(Ostrel_SetLogicalSize(640, 480));
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(ctx->direct, 1);
  EXPECT_EQ(ctx->fallback_target, nullptr);
  EXPECT_EQ(Ostrel_Present(), 1) << Ostrel_RenderLastError();
  OstrelUi_Destroy(ctx);
}

}  // namespace
