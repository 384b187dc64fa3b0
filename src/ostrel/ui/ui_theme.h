// The UI toolkit's look and input timing: 22 colours (linear light, straight
// alpha), 17 metrics in design pixels, two effect switches and three timings.
// A built-in default serves every key a theme document leaves out.
#pragma once
#include <cstdint>

struct OstrelVfs;

enum : int32_t {
  OSTREL_UI_COLOR_WINDOW_SHADOW = 0,
  OSTREL_UI_COLOR_SURFACE,
  OSTREL_UI_COLOR_SURFACE_BORDER,
  OSTREL_UI_COLOR_TITLE_BAR,
  OSTREL_UI_COLOR_TITLE_BAR_LOW,
  OSTREL_UI_COLOR_TITLE_TEXT,
  OSTREL_UI_COLOR_TEXT,
  OSTREL_UI_COLOR_TEXT_DIM,
  OSTREL_UI_COLOR_ACCENT,
  OSTREL_UI_COLOR_FOCUS_OUTLINE,
  OSTREL_UI_COLOR_WIDGET_BG,
  OSTREL_UI_COLOR_WIDGET_BG_HOT,
  OSTREL_UI_COLOR_WIDGET_BG_LOW,
  OSTREL_UI_COLOR_WIDGET_BORDER,
  OSTREL_UI_COLOR_SLIDER_TRACK,
  OSTREL_UI_COLOR_SCROLLBAR,
  OSTREL_UI_COLOR_SCROLLBAR_THUMB,
  OSTREL_UI_COLOR_SEPARATOR,
  OSTREL_UI_COLOR_ROW_HIGHLIGHT,
  OSTREL_UI_COLOR_SCRIM,
  OSTREL_UI_COLOR_BEVEL_HI,
  OSTREL_UI_COLOR_BEVEL_LO,
  OSTREL_UI_COLOR_ERROR_TEXT,
  OSTREL_UI_COLOR_COUNT,
  OSTREL_UI_METRIC_COUNT = 16,  // window_pad .. bevel_px; shadow_soft_px is stored apart
  OSTREL_UI_TIMING_COUNT = 3,
};

struct OstrelUiColor {
  float r, g, b, a;
};

struct OstrelUiTheme {
  union {
    OstrelUiColor colors[OSTREL_UI_COLOR_COUNT];
    struct {
      OstrelUiColor window_shadow, surface, surface_border, title_bar, title_bar_low, title_text, text, text_dim,
          accent, focus_outline, widget_bg, widget_bg_hot, widget_bg_low, widget_border, slider_track, scrollbar,
          scrollbar_thumb, separator, row_highlight, scrim, bevel_hi, bevel_lo, error_text;
    };
  };
  union {
    float metrics[OSTREL_UI_METRIC_COUNT];
    struct {
      float window_pad, window_border_px, title_height, item_spacing, column_spacing, row_height, widget_border_px,
          corner_radius, focus_px, slider_track_px, scrollbar_px, label_fraction, text_px, title_px, help_px,
          bevel_px;
    };
  };
  int32_t widget_gradient;
  int32_t title_gradient;
  float shadow_soft_px;
  union {
    float timings[OSTREL_UI_TIMING_COUNT];
    struct {
      float repeat_delay_s, repeat_interval_s, open_fade_s;
    };
  };
};

// The read-only built-in theme.
const OstrelUiTheme* OstrelUi_DefaultTheme(void);

// Fills `theme` with the default, then overlays the YAML document at `path`
// on `root` of the file system. 0 (defaults kept, a warning with the cause
// logged) when the document does not load; malformed entries are logged
// with their line and skipped.
int OstrelUi_ThemeLoadYaml(OstrelUiTheme* theme, OstrelVfs* vfs, uint32_t root, const char* path);

// The YAML keys of the colour, metric, effect and timing tables, in record order.
extern const char* const k_ui_color_keys[OSTREL_UI_COLOR_COUNT];
extern const char* const k_ui_metric_keys[OSTREL_UI_METRIC_COUNT + 1];  // the last is shadow_soft_px
