// The render-observer table: an optional table through which an observer
// may follow what the framework draws. Nothing installs one in this program,
// so every forwarder does nothing and no scene transition is reported.
#pragma once
#include <cstdint>

#include "varnel/xrect.h"

// What a draw point reports: a kind code of its own family (for paint: 0
// filled rectangle, 1 outline, 2 horizontal line, 3 vertical line, 4 pixel,
// 5 bevel, 6 bevel frame, 7 double bevel, 8 double bevel frame, 9 XOR
// rectangle), the drawn object, its rectangle as x, y, width, height, the
// clip, and up to two colours. Fade reports (see xfade_emit_render_state)
// also carry the fade colour and how far the screen is taken towards it.
struct VarnelRenderEvent {
  int32_t kind;
  const void* object;
  int16_t x, y, width, height;
  VarnelRect clip;
  uint8_t colours[2];
  uint8_t fade_colour[3];  // fade reports: red, green, blue (6-bit)
  int16_t opacity;         // fade reports: 0 (the picture) to 256 (the fade colour alone)
};

typedef void (*VarnelRenderEventFunction)(void* context, const VarnelRenderEvent* event);

// 10 pointer-sized slots in this order.
struct VarnelRenderSink {
  void* context;
  VarnelRenderEventFunction actor;
  VarnelRenderEventFunction draw;
  VarnelRenderEventFunction film;
  VarnelRenderEventFunction text;
  VarnelRenderEventFunction paint;
  VarnelRenderEventFunction cursor;
  VarnelRenderEventFunction fade;
  void (*scene_clock)(void* context, uint32_t time);
  int (*is_scene_transition)(void* context);
};
static_assert(sizeof(VarnelRenderSink) == 10 * sizeof(void*));

// Null uninstalls (1); a table with any of slots 1 to 8 empty is refused (0).
int varnel_set_render_sink(const VarnelRenderSink* sink);
void varnel_render_actor(const VarnelRenderEvent* event);
void varnel_render_draw(const VarnelRenderEvent* event);
void varnel_render_film(const VarnelRenderEvent* event);
void varnel_render_text(const VarnelRenderEvent* event);
void varnel_render_paint(const VarnelRenderEvent* event);
void varnel_render_cursor(const VarnelRenderEvent* event);
void varnel_render_fade(const VarnelRenderEvent* event);
void varnel_render_scene_clock(uint32_t time);
int varnel_render_is_scene_transition(void);
