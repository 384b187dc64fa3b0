// The UI theme document: each section's keys over the built-in default, the
// sRGB conversion of colours, and every malformed entry reported with its
// line and skipped; a document that does not load leaves the default.
#include "ostrel/ui/ui_theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ostrel/files/vfs.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

namespace {

using vantis_test::LogCapture;

// Exercises the YAML theme loader end to end: each test writes a document into a temporary
// resource directory, loads it through a VFS over that directory, and inspects the returned
// status, the resulting theme and the captured log. The theme starts out filled with a junk
// pattern, so a field the loader never wrote can't pass for a default. Whole-theme checks compare
// bytes with the built-in theme; the partial documents check single fields.
class UiThemeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::MakeHostDirectory(resources_.path());
    OstrelVfsDesc desc = {"Fernhollow", "Vantis", nullptr, resources_.path().c_str(), nullptr, nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
    // Loading must overwrite this pattern even on failure, or IsDefault() would find leftover 0x55
    // bytes.
    std::memset(&theme_, 0x55, sizeof theme_);
  }
  // Runs before the fixture's members are destroyed, so the directory object outlives the VFS
  // built on its path.
  void TearDown() override { OstrelVfs_Destroy(vfs_); }
  // Every call rewrites the same file, so a second Load in one test replaces the first document.
  int Load(const std::string& text) {
    EXPECT_TRUE(vantis_test::WriteHostFile(resources_.Path("ui-theme.yaml"), text));
    return OstrelUi_ThemeLoadYaml(&theme_, vfs_, 3, "ui-theme.yaml");
  }
  // Bytewise, so any padding counts too, and a float must match bit for bit rather than nearly.
  bool IsDefault() const { return std::memcmp(&theme_, OstrelUi_DefaultTheme(), sizeof theme_) == 0; }
  vantis_test::TempDir resources_;
  OstrelVfs* vfs_ = nullptr;
  OstrelUiTheme theme_;
};

// IsDefault() compares against this same function and would follow a changed default unnoticed;
// the literals here catch it.
TEST_F(UiThemeFile, DefaultsArePinned) {
  const OstrelUiTheme* t = OstrelUi_DefaultTheme();
  EXPECT_FLOAT_EQ(t->accent.b, 0.95f);
  EXPECT_FLOAT_EQ(t->row_highlight.a, 0.1f);
  EXPECT_FLOAT_EQ(t->bevel_lo.a, 0.22f);
  EXPECT_FLOAT_EQ(t->row_height, 40);
  EXPECT_FLOAT_EQ(t->label_fraction, 0.45f);
  EXPECT_FLOAT_EQ(t->bevel_px, 2);
  EXPECT_EQ(t->widget_gradient, 0);
  EXPECT_EQ(t->title_gradient, 1);
  EXPECT_FLOAT_EQ(t->shadow_soft_px, 26);
  EXPECT_FLOAT_EQ(t->repeat_interval_s, 0.09f);
  EXPECT_FLOAT_EQ(t->open_fade_s, 0.12f);
  EXPECT_STREQ(k_ui_color_keys[OSTREL_UI_COLOR_BEVEL_LO], "bevel_lo");
  EXPECT_STREQ(k_ui_color_keys[OSTREL_UI_COLOR_ERROR_TEXT], "error_text");
  // Error lines must not share the blue of headers.
  EXPECT_GT(t->error_text.r, 2.0f * t->accent.r);
  // With accent.b at 0.95, the error text's blue has to stay below 0.475.
  EXPECT_LT(t->error_text.b, 0.5f * t->accent.b);
  // Pins the position in the key table: a key inserted ahead of row_height shifts it and fails
  // here.
  EXPECT_STREQ(k_ui_metric_keys[5], "row_height");
}

TEST_F(UiThemeFile, EmptyDocumentIsTheDefault) {
  LogCapture log;
  EXPECT_EQ(Load(""), 1);
  EXPECT_TRUE(IsDefault());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(UiThemeFile, ColoursAreLinearisedAndClamped) {
  LogCapture log;
  ASSERT_EQ(Load("colors:\n"
                 "  text: [1, 1, 1]\n"
                 "  accent: [0.5, 0.5, 0.5, 0.5]\n"
                 "  scrim: [2, -1, 0.5]\n"
                 "  separator: [0.04, x, 0.5, 9, 7]\n"),
            1);
  EXPECT_FLOAT_EQ(theme_.text.r, 1);
  EXPECT_FLOAT_EQ(theme_.text.a, 1);
  // The sRGB curve gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214, while alpha below keeps its 0.5
  // unconverted.
  EXPECT_NEAR(theme_.accent.g, 0.214f, 0.0005f);
  EXPECT_FLOAT_EQ(theme_.accent.a, 0.5f);
  EXPECT_FLOAT_EQ(theme_.scrim.r, 1);
  EXPECT_FLOAT_EQ(theme_.scrim.g, 0);
  EXPECT_NEAR(theme_.scrim.b, 0.214f, 0.0005f);
  EXPECT_FLOAT_EQ(theme_.scrim.a, 1);
  // 0.04 lies under the sRGB threshold of 0.04045, so it takes the linear segment, not the power
  // curve.
  EXPECT_FLOAT_EQ(theme_.separator.r, 0.04f / 12.92f);
  EXPECT_FLOAT_EQ(theme_.separator.g, 0);  // not a number: 0
  EXPECT_FLOAT_EQ(theme_.separator.a, 1);  // clamped; the fifth item is ignored
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(UiThemeFile, MalformedEntriesAreReportedWithTheirLineAndSkipped) {
  LogCapture log;
  ASSERT_EQ(Load("colors:\n"
                 "  text: [1, 1]\n"
                 "  accent: 0.5\n"
                 "  colour_of_sky: [1, 1, 1]\n"
                 "metrics:\n"
                 "  row_height: tall\n"
                 "  rowheight: 50\n"
                 "  text_px: 24\n"
                 "  shadow_soft_px: 0\n"
                 "  corner_radius: .nan\n"
                 "effects:\n"
                 "  shadow_soft_px: 3\n"
                 "  widget_gradient: true\n"
                 "  title_gradient: 0\n"
                 "timing:\n"
                 "  open_fade_s: 0\n"
                 "  repeat_delay_s: soon\n"
                 "unrelated: 1\n"),
            1);
  const OstrelUiTheme* d = OstrelUi_DefaultTheme();
  EXPECT_EQ(std::memcmp(&theme_.text, &d->text, sizeof theme_.text), 0);
  EXPECT_EQ(std::memcmp(&theme_.accent, &d->accent, sizeof theme_.accent), 0);
  EXPECT_TRUE(log.Contains("ui theme colors.text: expected [r, g, b(, a)]"));
  EXPECT_TRUE(log.Contains("ui theme colors.accent: expected [r, g, b(, a)]"));
  EXPECT_TRUE(log.Contains("ui theme: unknown key colors.colour_of_sky (line 4)"));
  EXPECT_TRUE(log.Contains("ui theme: unknown key metrics.rowheight (line 7)"));
  EXPECT_TRUE(log.Contains("ui theme: unknown key effects.shadow_soft_px (line 12)"));
  // Two colour shapes and three unknown keys. The exact count also proves that the wrongly typed
  // values, .nan and the unknown top-level section log nothing.
  EXPECT_EQ(log.lines().size(), 5u);
  EXPECT_FLOAT_EQ(theme_.row_height, 40);  // a string keeps the default silently
  EXPECT_FLOAT_EQ(theme_.text_px, 24);
  EXPECT_FLOAT_EQ(theme_.shadow_soft_px, 0);
  EXPECT_FLOAT_EQ(theme_.corner_radius, 4);  // not a finite number: kept
  EXPECT_EQ(theme_.widget_gradient, 1);
  EXPECT_EQ(theme_.title_gradient, 0);
  // Zero is a real setting here, distinct from an absent key, which would leave 0.12.
  EXPECT_FLOAT_EQ(theme_.open_fade_s, 0);
  EXPECT_FLOAT_EQ(theme_.repeat_delay_s, 0.4f);
}

TEST_F(UiThemeFile, ADocumentThatDoesNotLoadLeavesTheDefault) {
  LogCapture log;
  EXPECT_EQ(OstrelUi_ThemeLoadYaml(&theme_, vfs_, 3, "missing.yaml"), 0);
  EXPECT_TRUE(IsDefault());
  EXPECT_TRUE(log.Contains("ui theme load failed: missing.yaml is missing; the built-in theme is used"));
  log.Clear();
  // The failed load above left the default in place, which would hide a second load that wrote
  // nothing.
  std::memset(&theme_, 0x55, sizeof theme_);
  EXPECT_EQ(Load("metrics:\n  row_height: [1,\n  text_px: 3\n"), 0);
  EXPECT_TRUE(IsDefault());
  // One warning (no error: the built-in theme serves) that names the
  // cause and its place: file, line and column.
  int warnings = 0, errors = 0;
  for (const auto& line : log.lines()) {
    // Lines from other sources may appear in the log, but count against the test only at error
    // priority or above.
    if (line.text.find("ui theme load failed: ui-theme.yaml:") == std::string::npos) {
      errors += line.priority >= SDL_LOG_PRIORITY_ERROR;
      continue;
    }
    warnings += line.priority == SDL_LOG_PRIORITY_WARN;
    EXPECT_NE(line.text.find("; the built-in theme is used"), std::string::npos) << line.text;
    // The literal is the message with one-digit positions and an empty cause, so a line must be
    // longer than that.
    EXPECT_GT(line.text.size(), std::strlen("ui theme load failed: ui-theme.yaml:1:1: ; the built-in theme is used"))
        << "the cause: " << line.text;
  }
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(errors, 0);
  // Null arguments leave the output untouched.
  std::memset(&theme_, 0x55, sizeof theme_);
  // Compared with the junk pattern, not the default: unlike a failed load, a null path must not
  // even reset the theme.
  OstrelUiTheme before = theme_;
  EXPECT_EQ(OstrelUi_ThemeLoadYaml(&theme_, vfs_, 3, nullptr), 0);
  EXPECT_EQ(std::memcmp(&theme_, &before, sizeof theme_), 0);
  EXPECT_EQ(OstrelUi_ThemeLoadYaml(nullptr, vfs_, 3, "ui-theme.yaml"), 0);
}

TEST_F(UiThemeFile, TheShippedThemeLoadsCleanly) {
  std::string text;
  ASSERT_TRUE(vantis_test::ReadHostFile(std::string(VANTIS_SOURCE_DIR) + "/resources/ui-theme.yaml", &text));
  LogCapture log;
  ASSERT_EQ(Load(text), 1);
  // The streamed message is evaluated only when the check fails, so lines()[0] is never read from
  // an empty list.
  EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
  // Changing a value in either the shipped file or the built-in theme alone fails here; the two
  // move together.
  EXPECT_TRUE(IsDefault());  // it states the built-in metrics, effects and timings
}

}  // namespace
