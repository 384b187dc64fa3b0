/*
 * Builds the built-in UI theme and lays a YAML document over a copy of it. OstrelUi_ThemeLoadYaml
 * copies the default first, then ApplyDocument walks the four known sections and turns each key
 * into an index through the key tables. The index picks a slot in the arrays of OstrelUiTheme,
 * whose unions give the same floats their member names, so tables, default values and members must
 * keep one order. An unknown key is logged and passed over, and the load still succeeds.
 */
#include "ostrel/ui/ui_theme.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ostrel/config/config_file.h"
#include "ostrel/platform/log.h"

static const char kCategory[] = "ostrel.scene";

// The position of a key is its index in OstrelUiTheme::colors, so a new colour goes to the same
// place here, in the enum, in the struct and in MakeDefaultTheme. A missing last entry would be a
// null pointer that KeyIndex hands to strcmp.
const char* const k_ui_color_keys[OSTREL_UI_COLOR_COUNT] = {
    "window_shadow", "surface",       "surface_border", "title_bar",       "title_bar_low", "title_text",
    "text",          "text_dim",      "accent",         "focus_outline",   "widget_bg",     "widget_bg_hot",
    "widget_bg_low", "widget_border", "slider_track",   "scrollbar",       "scrollbar_thumb", "separator",
    "row_highlight", "scrim",         "bevel_hi",       "bevel_lo",        "error_text",
};

// The last key has index 16, one past the end of the metrics array. ApplyDocument must divert it
// to shadow_soft_px before indexing.
const char* const k_ui_metric_keys[OSTREL_UI_METRIC_COUNT + 1] = {
    "window_pad",   "window_border_px", "title_height", "item_spacing",    "column_spacing", "row_height",
    "widget_border_px", "corner_radius", "focus_px",    "slider_track_px", "scrollbar_px",   "label_fraction",
    "text_px",      "title_px",         "help_px",      "bevel_px",        "shadow_soft_px",
};

// ApplyDocument takes index 0 as widget_gradient and the other as title_gradient, so the order
// matters.
static const char* const k_int_keys[2] = {"widget_gradient", "title_gradient"};
static const char* const k_timing_keys[OSTREL_UI_TIMING_COUNT] = {"repeat_delay_s", "repeat_interval_s",
                                                                   "open_fade_s"};

// These colours are already linear and are copied as they stand, while those of a document are
// converted from sRGB. The title text's 0.88, written in YAML, would end up as about 0.75.
static OstrelUiTheme MakeDefaultTheme() {
  OstrelUiTheme t;
  std::memset(&t, 0, sizeof t);
  const OstrelUiColor colors[OSTREL_UI_COLOR_COUNT] = {
      {0, 0, 0, 0.55f},           {0.008f, 0.009f, 0.013f, 0.97f}, {0.046f, 0.054f, 0.075f, 1},
      {0.022f, 0.028f, 0.046f, 1}, {0.011f, 0.014f, 0.023f, 1},     {0.88f, 0.9f, 0.94f, 1},
      {0.72f, 0.75f, 0.8f, 1},     {0.24f, 0.26f, 0.3f, 1},         {0.075f, 0.34f, 0.95f, 1},
      {0.11f, 0.44f, 1, 1},        {0.02f, 0.025f, 0.039f, 1},      {0.036f, 0.046f, 0.07f, 1},
      {0.012f, 0.015f, 0.023f, 1}, {0.062f, 0.072f, 0.095f, 1},     {0.03f, 0.036f, 0.052f, 1},
      {0.018f, 0.022f, 0.032f, 0.85f}, {0.1f, 0.12f, 0.16f, 1},     {0.05f, 0.057f, 0.074f, 1},
      {0.11f, 0.44f, 1, 0.1f},     {0, 0, 0, 0.55f},                {1, 1, 1, 0.055f},
      {0, 0, 0, 0.22f},
      // Error lines in a warm red, apart from the blue of headers and
      // selections so that they stand out.
      {0.85f, 0.12f, 0.07f, 1},
  };
  std::memcpy(t.colors, colors, sizeof colors);
  // Values go by position, in the order of k_ui_metric_keys. A metric added to the count but not
  // here would silently default to 0.
  const float metrics[OSTREL_UI_METRIC_COUNT] = {18, 1, 46, 10, 26, 40, 1, 4, 2, 4, 8, 0.45f, 20, 22, 20, 2};
  std::memcpy(t.metrics, metrics, sizeof metrics);
  t.widget_gradient = 0;
  t.title_gradient = 1;
  t.shadow_soft_px = 26;
  t.repeat_delay_s = 0.4f;
  t.repeat_interval_s = 0.09f;
  t.open_fade_s = 0.12f;
  return t;
}

static const OstrelUiTheme k_default_theme = MakeDefaultTheme();

const OstrelUiTheme* OstrelUi_DefaultTheme(void) { return &k_default_theme; }

// Exact, case-sensitive match. A null key gives -1 like an unknown one, so the caller reports both
// the same way.
static int KeyIndex(const char* key, const char* const* keys, int count) {
  if (!key) return -1;
  for (int i = 0; i < count; ++i)
    if (std::strcmp(key, keys[i]) == 0) return i;
  return -1;
}

// The sRGB decoding curve, with its linear part near black: 0.5 becomes about 0.214, while 0 and 1
// stay as they are.
static float SrgbToLinear(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// A number of the document, or `fallback` for anything else. Infinite and NaN
// values (".inf", ".nan") count as not numbers: a metric or timing of that
// kind would reach pixel arithmetic and integer clips.
static float Number(const OstrelConfigNode* node, float fallback) {
  double v = OstrelConfigNode_Float(node, fallback);
  // The limit is tested on the double, before narrowing. 2e9 therefore yields the fallback and is
  // not clamped; the sign is not checked.
  return std::isfinite(v) && std::fabs(v) < 1e9 ? (float)v : fallback;
}

static float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// A value that is no sequence or has under three elements leaves the colour as it was. Elements
// past the fourth are ignored.
static void ReadColor(OstrelUiColor* color, const OstrelConfigNode* value, const char* qualified) {
  uint64_t n = OstrelConfigNode_SequenceCount(value);
  if (OstrelConfigNode_Type(value) != OSTREL_CONFIG_SEQUENCE || n < 3) {
    Ostrel_LogWarn(kCategory, "ui theme %s: expected [r, g, b(, a)]", qualified);
    return;
  }
  // Walks r, g and b as consecutive floats, so they must stay first and in this order in
  // OstrelUiColor. Clamping comes before the conversion: [0.5, 1.5, x] gives 0.214, 1 and 0. Alpha
  // is clamped but not converted.
  float* channels = &color->r;
  for (uint64_t i = 0; i < 3; ++i)
    channels[i] = SrgbToLinear(Clamp01(Number(OstrelConfigNode_SequenceGet(value, i), 0.0f)));
  color->a = n >= 4 ? Clamp01(Number(OstrelConfigNode_SequenceGet(value, 3), 1.0f)) : 1.0f;
}

static void UnknownKey(const char* qualified, const OstrelConfigNode* value) {
  Ostrel_LogWarn(kCategory, "ui theme: unknown key %s (line %d)", qualified, (int)OstrelConfigNode_Line(value));
}

static void ApplyDocument(OstrelUiTheme* theme, const OstrelConfigFile* doc) {
  static const char* const sections[4] = {"colors", "metrics", "effects", "timing"};
  for (int s = 0; s < 4; ++s) {
    const OstrelConfigNode* section = OstrelConfigFile_GetNode(doc, sections[s]);
    if (!section) continue;
    uint64_t count = OstrelConfigNode_MapCount(section);
    for (uint64_t i = 0; i < count; ++i) {
      const char* key = OstrelConfigNode_MapKeyAt(section, i);
      const OstrelConfigNode* value = OstrelConfigNode_MapValueAt(section, i);
      char qualified[128];
      // Serves the log messages only; the lookup uses the whole key, so cutting a long name at 127
      // characters does no harm.
      std::snprintf(qualified, sizeof qualified, "%s.%s", sections[s], key ? key : "?");
      int index = -1;
      // In each case, break means the key was not found and leads to UnknownKey below the switch,
      // while continue goes on to the next entry.
      switch (s) {
        case 0:
          index = KeyIndex(key, k_ui_color_keys, OSTREL_UI_COLOR_COUNT);
          if (index < 0) break;
          ReadColor(&theme->colors[index], value, qualified);
          continue;
        case 1:
          index = KeyIndex(key, k_ui_metric_keys, OSTREL_UI_METRIC_COUNT + 1);
          if (index < 0) break;
          if (index == OSTREL_UI_METRIC_COUNT)
            theme->shadow_soft_px = Number(value, theme->shadow_soft_px);
          else
            theme->metrics[index] = Number(value, theme->metrics[index]);
          continue;
        case 2: {
          index = KeyIndex(key, k_int_keys, 2);
          if (index < 0) break;
          int32_t* field = index == 0 ? &theme->widget_gradient : &theme->title_gradient;
          // An integer node keeps its integer (one past 32 bits still means "on"),
          // a boolean becomes 0 or 1, anything else keeps the current value.
          int64_t v = OstrelConfigNode_Int(value, *field);
          // A plain cast would turn 4294967296 into 0 and switch the effect off; the range test
          // makes it 1.
          int32_t n = v == 0 ? 0 : (v >= INT32_MIN && v <= INT32_MAX) ? (int32_t)v : 1;
          *field = OstrelConfigNode_Bool(value, n);
          continue;
        }
        default:
          index = KeyIndex(key, k_timing_keys, OSTREL_UI_TIMING_COUNT);
          if (index < 0) break;
          theme->timings[index] = Number(value, theme->timings[index]);
          continue;
      }
      UnknownKey(qualified, value);
    }
  }
}

int OstrelUi_ThemeLoadYaml(OstrelUiTheme* theme, OstrelVfs* vfs, uint32_t root, const char* path) {
  if (!theme || !path) return 0;
  *theme = k_default_theme;
  OstrelConfigFile* doc = nullptr;
  OstrelConfigError error = {};
  if (!OstrelConfigFile_LoadYamlEx(vfs, root, path, &doc, &error)) {
    // The built-in theme serves instead: a warning with the cause, so the
    // program's own UI still opens.
    if (error.code == OSTREL_CONFIG_NOT_FOUND)
      Ostrel_LogWarn(kCategory, "ui theme load failed: %s is missing; the built-in theme is used", path);
    else
      Ostrel_LogWarn(kCategory, "ui theme load failed: %s:%d:%d: %s; the built-in theme is used", path, error.line,
                     error.column, error.message);
    return 0;
  }
  // Rejected entries do not change the result: once the document has loaded, the function returns
  // 1.
  ApplyDocument(theme, doc);
  // The theme holds only numbers, so nothing in it refers to the document after this.
  OstrelConfigFile_Destroy(doc);
  return 1;
}
