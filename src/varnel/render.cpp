/*
 * Holds at most one observer table and passes each draw report on to it with the table's own
 * context. Installing refuses a table that lacks a slot the forwarders call untested, so the
 * installed flag alone guards them; the scene-transition slot may be empty and is tested at its
 * call.
 */
#include "varnel/render.h"

#include <cstring>

static VarnelRenderSink s_sink;
static int s_sink_installed;

int varnel_set_render_sink(const VarnelRenderSink* sink) {
  if (!sink) {
    std::memset(&s_sink, 0, sizeof s_sink);
    s_sink_installed = 0;
    return 1;
  }
  if (!sink->actor || !sink->draw || !sink->film || !sink->text || !sink->paint || !sink->cursor || !sink->fade ||
      !sink->scene_clock)
    return 0;
  // Copied, so the caller's table need not outlive this call.
  s_sink = *sink;
  s_sink_installed = 1;
  return 1;
}

#define FORWARD(name)                                            \
  void varnel_render_##name(const VarnelRenderEvent* event) {    \
    if (s_sink_installed) s_sink.name(s_sink.context, event);    \
  }

FORWARD(actor)
FORWARD(draw)
FORWARD(film)
FORWARD(text)
FORWARD(paint)
FORWARD(cursor)
FORWARD(fade)

void varnel_render_scene_clock(uint32_t time) {
  if (s_sink_installed) s_sink.scene_clock(s_sink.context, time);
}

int varnel_render_is_scene_transition(void) {
  return s_sink_installed && s_sink.is_scene_transition ? s_sink.is_scene_transition(s_sink.context) : 0;
}
