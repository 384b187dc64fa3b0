#include "remaster/core/blend.h"

#include <cstring>

#include "ostrel/draw2d/blend_ramp.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/input.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/window.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_loading.h"
#include "port/input/input.h"
#include "port/input/input_capture.h"
#include "port/legacy/ddraw_present.h"
#include "port/present/presentation.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "port/session/port.h"
#include "remaster/core/flight_pipeline.h"
#include "remaster/core/presented_frame.h"
#include "remaster/core/remaster_links.h"

static const char kCategory[] = "ks.remaster";

static OstrelBlendRamp blend;
static uint8_t consumed_tab;
static uint8_t world_ready;
static uint8_t classic_dirty;
static uint64_t classic_serial;
static uint64_t completion_serial;
// How long the window has been showing a modern picture of a moment the
// flight has left behind (microseconds of the frames' elapsed time).
static uint64_t stale_us;
static uint8_t late;

// A modern picture that no newer one has replaced for this long while the
// flight moves on is a frozen picture to the player: the classic frame,
// which keeps the flight's pace, shows instead until a modern frame is
// ready again. Below it, a slow modern frame still shows (the window then
// changes at the GPU's pace).
static const uint64_t kLateUs = 250000;

static bool Requested(void) { return blend.target > 0.0f; }

static void Reset(void) {
  blend.value = 0.0f;
  stale_us = 0;
  late = 0;
  classic_dirty = 0;
  world_ready = 0;
  KsPresentedFrame_Discard();
  KsPresentation_SetModernFlightOpaque(0);
}

static bool CurrentWorldIdentity(const KsRenderSnapshot* s) {
  const uint64_t mission_and_world[2] = {s->mission_serial, s->world_serial};
  return KsRenderCapture_IsCurrentWorld(mission_and_world) != 0;
}

// A presented flight view of the capture, shown as the base layer.
static bool PresentationTest(const KsRenderSnapshot* s) {
  return s && (s->capture_owner == KS_CAPTURE_PRESENTED || s->capture_owner == KS_CAPTURE_AWAITED_REBUILDING) &&
         KsPresentation_BaseSource() != 0 && KsRenderCapture_IsCurrentPresentation(s);
}

// The snapshot shows the capture's current world with a complete view.
static bool CurrentWorldTest(const KsRenderSnapshot* s) {
  return s && s->capture_owner == KS_CAPTURE_PRESENTED && KsPresentation_BaseSource() != 0 &&
         CurrentWorldIdentity(s) && s->view_valid && s->hud_valid;
}

static bool PresentationSize(int32_t* width, int32_t* height) {
  *width = *height = 0;
  return Ostrel_GetPresentationPixelSize(width, height) && *width > 0 && *height > 0;
}

static bool FillsWindow(const KsPresentedFrame* frame, int32_t width, int32_t height) {
  return frame && frame->output.width == width && frame->output.height == height;
}

void KsBlend_Init(void) {
  Ostrel_BlendRampInit(&blend);
  consumed_tab = 0;
  KsInputCapture_SuppressRendererTab(0);
  classic_dirty = 0;
  completion_serial = classic_serial = 0;
  blend.value = 0.0f;
  world_ready = 0;
  stale_us = 0;
  late = 0;
  KsPresentedFrame_Discard();
  KsPresentation_SetModernFlightOpaque(0);
}

void KsBlend_Invalidate(void) { Reset(); }

// The player's toggle: one press toggles once, however long the key is held.
// The frame's key events are taken in order, so that a Tab pressed and
// released between two frames toggles as surely as one held across them
// (the held state alone cannot tell that tap from no press, and a flag freed
// only in a frame without Tab, with the toggle's own hold on Tab read as the
// key being withheld, kept a tap in the frame right after a release from
// acting).
static void Toggle(const KsRenderSnapshot* s, const OstrelInputSnapshot* input) {
  bool released = false;
  // A Tab no longer held and not pressed this frame frees the toggle, also
  // where no release event came (the window lost its focus, the frame's
  // events overflowed).
  if (consumed_tab && input && !input->key_down[KS_REMASTER_TAB_SCANCODE] &&
      !input->key_pressed[KS_REMASTER_TAB_SCANCODE]) {
    consumed_tab = 0;
    released = input->key_released[KS_REMASTER_TAB_SCANCODE] != 0;
  }
  for (uint16_t i = 0; input && input->focused && !input->key_events_overflowed && i < input->key_event_count &&
                       i < OSTREL_KEY_EVENT_CAPACITY;
       i++) {
    const OstrelKeyEvent& e = input->key_events[i];
    if (!e.down) {
      if (e.scancode == KS_REMASTER_TAB_SCANCODE && consumed_tab) consumed_tab = 0, released = true;
      continue;
    }
    if (e.repeat || consumed_tab ||
        KsKeyboardMapping_Shortcut(KsKeyboardMapping_MakeSource(e.scancode, (uint8_t)e.modifiers)) !=
            KS_REMASTER_TOGGLE_SHORTCUT)
      continue;
    if (KsInputCapture_KeyWithheld(e.scancode) || !s || s->capture_owner != KS_CAPTURE_PRESENTED ||
        KsPresentation_BaseSource() == 0 || !CurrentWorldIdentity(s) || !KsInput_RendererShortcutAllowed())
      continue;
    consumed_tab = 1;
    float target = Ostrel_BlendRampToggle(&blend);
    Ostrel_LogInfo(kCategory, "Renderer requested: %s", target > 0.0f ? "modern" : "classic");
  }
  // The game does not see Tab while the toggle owns it, nor its release.
  KsInputCapture_SuppressRendererTab(consumed_tab || released);
}

void KsBlend_BeginFrame(const OstrelInputSnapshot* input) {
  const KsRenderSnapshot* s = KsRenderSnapshot_Current();
  Toggle(s, input);
  if (!PresentationTest(s) || (blend.value > 0.0f && !KsPresentedFrame_Get(s))) {
    Reset();
    return;
  }
  int32_t width, height;
  PresentationSize(&width, &height);
  const KsPresentedFrame* frame = KsPresentedFrame_Get(s);
  bool opaque = CurrentWorldTest(s) && input && input->focused && !KsPort_SettingsOpen() && !s->paused &&
                Requested() && blend.value >= 1.0f && world_ready && KsPresentedFrame_Current(s) &&
                FillsWindow(frame, width, height);
  bool suppressed_before = KsPresentation_ClassicHardwareSuppressed() != 0;
  KsPresentation_SetModernFlightOpaque(opaque);
  if (classic_dirty) return;
  if (!suppressed_before && !KsPresentation_ClassicHardwareSuppressed()) return;
  // From here the classic hardware picture is not redrawn: it stays stale
  // until the capture reports a newer completed classic frame of this view.
  classic_dirty = 1;
  classic_serial = OstrelDx5_GetClassicFlightFrameSerial();
  completion_serial = s->completion_serial;
}

bool KsBlend_NeedsWorld(void) { return Requested() || blend.value > 0.0f || classic_dirty; }

bool KsBlend_Direct(const KsRenderSnapshot* s) {
  if (!CurrentWorldTest(s) || s->edition_code != 98 || !s->focused || s->paused) return false;
  if (!Requested() || blend.value < 1.0f || !world_ready) return false;
  int32_t width, height;
  PresentationSize(&width, &height);
  return FillsWindow(KsPresentedFrame_Get(s), width, height);
}

// The scene's output is the picture of this very snapshot.
static bool OutputMatches(const KsRemasterOutput* output, const KsRenderSnapshot* s) {
  return output && output->mission_serial == s->mission_serial && output->world_serial == s->world_serial &&
         output->view_serial == s->view_serial && output->hud_serial == s->hud_revision;
}

// A newer classic frame of this very view has completed since the classic
// picture was suppressed.
static bool ClassicRefreshed(const KsRenderSnapshot* s) {
  return KsPresentation_BaseSource() != 0 && CurrentWorldIdentity(s) && s->view_valid && s->hud_valid &&
         s->completion_valid && s->completion_source && s->completion_serial > completion_serial &&
         OstrelDx5_GetClassicFlightFrameSerial() != classic_serial &&
         s->completion_mission_serial == s->mission_serial && s->completion_world_serial == s->world_serial &&
         s->completion_view_serial == s->view_serial && s->completion_hud_revision == s->hud_revision;
}

static void Advance(uint64_t elapsed_us, float goal) {
  int32_t elapsed = elapsed_us > (uint64_t)INT32_MAX ? INT32_MAX : (int32_t)elapsed_us;
  Ostrel_BlendRampAdvance(&blend, elapsed, goal);
}

static void SubmitLayer(const KsPresentedFrame* frame) {
  OstrelRect rect;
  KsPresentation_Frame(&rect);
  OstrelTextureLayerDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.texture = frame->output.texture;
  desc.dest_x = rect.x, desc.dest_y = rect.y, desc.dest_width = rect.width, desc.dest_height = rect.height;
  desc.blend_mode = 2;  // the translucent overlay, as the settings overlay's layer
  desc.content_encoding = frame->output.output_mode;
  desc.has_tint = 1;
  for (float& t : desc.tint) t = blend.value;
  if (!Ostrel_SubmitTextureLayer(&desc)) Ostrel_RequestFatalRendererError("Modern flight presentation");
}

void KsBlend_Present(const KsRenderSnapshot* s, uint64_t elapsed_us, int scene_ok) {
  if (!PresentationTest(s)) {
    Reset();
    return;
  }
  int32_t width, height;
  if (!PresentationSize(&width, &height)) {
    world_ready = 0;
    KsPresentation_SetModernFlightOpaque(0);
    return;
  }
  const KsRemasterLinks* links = KsRemasterLinks_Get();
  const KsRemasterOutput* output = nullptr;
  if (scene_ok) {
    output = links->flight_scene_output ? links->flight_scene_output() : nullptr;
    world_ready = OutputMatches(output, s) && KsPresentedFrame_Store(s, output);
    if (Ostrel_FatalErrorRequested()) return;
    if (!world_ready) {
      Ostrel_RequestFatalError("Renderer Error", "Modern output does not match the completed flight view.");
      return;
    }
    world_ready = output->width == width && output->height == height;
  } else {
    world_ready = 0;
    if (Ostrel_FatalErrorRequested()) return;
  }

  // A paused flight completes no classic frame, so waiting for a newer one
  // would keep the modern picture up for as long as the pause lasts and
  // leave the player's Tab unanswered: while paused with the classic picture
  // asked for, its last frame counts as current (pausing already lifted the
  // suppression, so the classic picture is drawn again beneath).
  const bool paused_classic = s->paused && !Requested() && CurrentWorldIdentity(s);
  if (classic_dirty && s->capture_owner == KS_CAPTURE_PRESENTED && (ClassicRefreshed(s) || paused_classic))
    classic_dirty = 0;
  if (!world_ready || !Requested()) KsPresentation_SetModernFlightOpaque(0);

  const KsPresentedFrame* frame = KsPresentedFrame_Get(s);
  // The stored picture is late once the window has shown it for longer than
  // the bound while the flight has moved on and no newer one came. The time
  // counts only once the GPU has drawn and presented the work last queued:
  // until then the window shows nothing newer of either picture (a present
  // would wait behind that work, so it is left out), and a slow frame not
  // yet shown is not late. A late picture is not drawn, so the classic frame
  // shows beneath it; the blend keeps its value, and the next modern frame
  // shows at once. The stale classic picture (after the modern one covered
  // it) is never what shows instead: until it is drawn anew the modern one
  // stays.
  if (world_ready || !frame || KsPresentedFrame_Current(s))
    stale_us = 0;
  else if (Ostrel_QueuedWorkShown())
    stale_us += elapsed_us;
  const uint8_t was_late = late;
  late = stale_us > kLateUs && !classic_dirty;
  if (late != was_late)
    Ostrel_LogInfo(kCategory, late ? "Modern frames are late; the classic frame shows until one is ready"
                                   : "Modern frames are ready again");
  float goal = 0.0f;
  if (frame) goal = classic_dirty ? 1.0f : !Requested() ? 0.0f : world_ready ? 1.0f : blend.value;
  if (KsFlightLoading_Active() && KsFlightLoading_ResourcesReady() && CurrentWorldTest(s) &&
      (world_ready || !Requested())) {
    // The loading screen ends on the first frame the chosen picture can show.
    blend.value = Requested() ? 1.0f : 0.0f;
    KsFlightLoading_End();
    KsFlightFrame_ResumeClock();
  }
  Advance(elapsed_us, goal);
  if (!frame || !(blend.value > 0.0f) || late) return;

  if (world_ready && output && output->direct && blend.value >= 1.0f && Requested()) {
    if (!KsFlightPipeline_SubmitDirect()) Ostrel_RequestFatalRendererError("direct flight presentation");
    return;
  }
  SubmitLayer(frame);
}

uint8_t KsBlend_Status(KsRemasterStatus* out) {
  uint8_t classic_needed = classic_dirty && !(Requested() && world_ready);
  if (out) {
    out->modern_requested = Requested();
    out->modern_visible = blend.value > 0.0f;
    out->world_ready = world_ready;
    out->blend_value = blend.value;
    out->classic_needed = classic_needed;
    out->modern_late = late;
  }
  return classic_needed;
}

void KsBlend_Shutdown(void) {
  classic_dirty = 0;
  stale_us = 0;
  late = 0;
  blend.value = 0.0f;
  world_ready = 0;
  KsPresentedFrame_Discard();
  KsPresentation_SetModernFlightOpaque(0);
  KsPresentedFrame_Shutdown();
  consumed_tab = 0;
  KsInputCapture_SuppressRendererTab(0);
}
