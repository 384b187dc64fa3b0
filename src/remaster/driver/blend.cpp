#include "remaster/driver/blend.h"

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
#include "remaster/driver/presented_frame.h"
#include "remaster/world98/flight_pipeline.h"

static const char kCategory[] = "ks.remaster";
const char g_modernTooSlowText[] = "The modern picture is too slow on this device; Tab switches back to it";
// The band ends each line with a full stop of its own.
const char* const g_modernTooSlowLines[2] = {"The modern picture is too slow on this device",
                                             "Tab switches back to it"};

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

// Whether the modern picture keeps the flight's pace on this device, judged
// by what the flight counts rather than by the wall clock: over the last
// two seconds of the flight's own clock (its ticks), the flight frames run
// against the modern frames drawn. A device that cannot draw a modern frame
// for two flight frames of every three leaves the window standing still
// between them (a present waits behind the modern frame being drawn), so the
// flight switches to the classic picture by itself, once, and says so. The
// window slides by a slice of a quarter of a second, so the first two
// seconds of a flight and every two seconds after are judged.
enum : uint32_t {
  kPaceSlices = 8,
  kPaceSliceTicks = 59,  // a quarter of a second of the flight's clock (236 ticks a second)
};
struct PaceSlice {
  uint32_t ticks, flight_frames, modern_frames;
};
static PaceSlice pace[kPaceSlices];
static uint32_t pace_slice;    // the slice being filled
static uint32_t pace_closed;   // slices closed since the count began (at most all)
static uint64_t pace_ticks;    // the flight's completed movement ticks last seen (the snapshot's)
static uint8_t pace_counting;  // pace_ticks holds a value of this flight
static uint8_t too_slow;       // the flight switched to the classic picture by itself
static uint8_t player_chose;   // the player pressed Tab in this flight: the choice is the player's

static void RestartPace(void) {
  std::memset(pace, 0, sizeof pace);
  pace_slice = pace_closed = 0;
  pace_counting = 0;
}

// A new flight: the player's choice decides what it starts with.
static void NewFlight(void) {
  RestartPace();
  too_slow = 0;
  player_chose = 0;
  KsFlightFrame_PostNotice(nullptr);  // lines the last flight did not show are not this one's
}

// Under two thirds of the flight's frames, counted in whole frames. Half
// would be the bound where the player sees half the classic picture's
// rate, but a modern frame is queued only once the one before was shown:
// a device that needs a little more than one flight frame for each draws
// exactly every other frame, and a bound at half left it on the edge,
// switched or not by how busy the machine was. Two thirds keeps such a
// device well inside the switch, and a device that draws two frames of
// every three outside it.
static bool PaceFalling(uint32_t flight_frames, uint32_t modern_frames) {
  return modern_frames < (uint64_t)flight_frames * 2 / 3;
}

// One flight frame that advanced the flight's clock by `ticks`; `modern`
// when it drew a modern frame. Whether a window closed in which the modern
// picture fell under two thirds of the flight's frames.
static bool CountPace(uint64_t ticks, bool modern) {
  PaceSlice* slice = &pace[pace_slice];
  slice->flight_frames += 1;
  slice->modern_frames += modern ? 1 : 0;
  uint64_t left = slice->ticks + ticks;
  bool falling = false;
  // The frame counts in the slice it began in; a frame longer than a slice
  // closes that slice and leaves the ones its ticks cover without frames.
  while (left >= kPaceSliceTicks) {
    left -= kPaceSliceTicks;
    pace[pace_slice].ticks = kPaceSliceTicks;
    if (pace_closed < kPaceSlices) ++pace_closed;
    if (pace_closed == kPaceSlices) {
      uint32_t flight = 0, drawn = 0;
      for (const PaceSlice& p : pace) flight += p.flight_frames, drawn += p.modern_frames;
      if (PaceFalling(flight, drawn)) {
        falling = true;
        Ostrel_LogWarn(kCategory, "%s (%u modern frames to %u flight frames in two seconds of the flight)",
                       g_modernTooSlowText, drawn, flight);
        break;
      }
    }
    pace_slice = (pace_slice + 1) % kPaceSlices;
    pace[pace_slice] = PaceSlice{0, 0, 0};
  }
  if (!falling) pace[pace_slice].ticks = (uint32_t)left;
  return falling;
}

static bool Requested(void) { return blend.target > 0.0f && !too_slow; }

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
  NewFlight();
  KsPresentedFrame_Discard();
  KsPresentation_SetModernFlightOpaque(0);
}

void KsBlend_Invalidate(void) {
  Reset();
  NewFlight();
}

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
    // The player's Tab wins for the rest of the flight. After the flight
    // switched to the classic picture by itself it brings the modern one
    // back, which the player still asks for.
    player_chose = 1;
    if (too_slow)
      too_slow = 0;
    else
      Ostrel_BlendRampToggle(&blend);
    Ostrel_LogInfo(kCategory, "Renderer requested: %s", Requested() ? "modern" : "classic");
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

// Counts the frame toward the pace while the flight runs with the modern
// picture asked for and the choice not yet the player's; whether the modern
// picture just fell behind.
static bool JudgePace(const KsRenderSnapshot* s, bool modern) {
  const uint64_t ticks = s->completed_movement_ticks;
  const bool fresh = !pace_counting || ticks < pace_ticks;  // a new world counts from its own start
  const uint64_t advanced = fresh ? 0 : ticks - pace_ticks;
  pace_ticks = ticks;
  pace_counting = 1;
  if (player_chose || !Requested() || advanced == 0 || !CurrentWorldTest(s) || s->paused || KsFlightLoading_Active())
    return false;
  return CountPace(advanced, modern);
}

void KsBlend_Present(const KsRenderSnapshot* s, uint64_t elapsed_us, int scene_ok, const KsRemasterOutput* output) {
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
  if (!scene_ok) output = nullptr;
  if (scene_ok) {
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

  if (JudgePace(s, scene_ok != 0)) {
    // Too slow: the classic picture shows from this frame on, and no modern
    // frame is queued until the player asks for one again.
    too_slow = 1;
    Reset();
    for (const char* line : g_modernTooSlowLines) KsFlightFrame_PostNotice(line);
    return;
  }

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
    out->modern_requested = blend.target > 0.0f;  // the player's choice, kept through a switch
    out->modern_visible = blend.value > 0.0f;
    out->world_ready = world_ready;
    out->blend_value = blend.value;
    out->classic_needed = classic_needed;
    out->modern_late = late;
    out->modern_too_slow = too_slow;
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
