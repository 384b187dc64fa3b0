/*
 * Turns each captured snapshot into one static view record that pairs the current camera and
 * objects with those of the previous capture. KsCamera_Prepare turns away unusable snapshots,
 * settles the output size, decides between a reset and a continuation, builds the current view and
 * then lets Advance step the history on. Advance reads the stored pose before TakePose overwrites
 * it, so that order must stay. The last_* values decide whether a view that did not advance still
 * has to be drawn. Clear drops the held resource sets and marks the record absent, which makes the
 * next usable snapshot a reset.
 */
#include "remaster/core/camera.h"

#include <cstring>

#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/pacing.h"
#include "port/present/render_assets.h"
#include "remaster/core/component_animation.h"
#include "remaster/core/remaster_config.h"

// The previous capture, as taken from the last snapshot that advanced.
struct Pose {
  KsRenderCamera camera;
  uint64_t mission_serial, world_serial, view_serial, hud_serial;
  uint64_t resource_set;  // holds one reference
  KsRenderObject objects[KS_RENDER_OBJECT_CAPACITY];
  KsRenderComponentPose poses[KS_RENDER_POSE_CAPACITY];
  uint32_t object_count, pose_count;
  uint64_t simulation_ticks;
  uint64_t capture_time_us;
  uint64_t presentation_serial;
  uint8_t edition;
  // The yes/no result of InHyperspace, not the raw phase, so going from phase 3 to 4 does not
  // break continuity.
  uint8_t hyperspace;
};

static KsCameraFrame frame;
static Pose pose;
// The size the record was last built for. It differs from the requested size while a resize is
// held back.
static int32_t width, height;
static int32_t requested_width, requested_height;
static uint64_t resize_since;
static uint8_t minimized;
static uint64_t last_config;
static uint64_t last_palette;
static uint64_t last_hud;
static int32_t last_hdr;
static float last_headroom;
static uint8_t last_paused, last_focused;

// A gap of 59 ticks gives 59 / 236 = 0.25 seconds.
static const float kSimulationTicksPerSecond = 236.0f;

// Moves a held resource-set reference to another handle, taking the new one
// before dropping the old.
static void HoldSet(uint64_t* held, uint64_t next) {
  // When both handles name the same set, this order keeps its count from touching zero in between.
  // Handle 0 means no set and skips the call.
  if (next) KsRenderAssets_Retain(next);
  if (*held) KsRenderAssets_Release(*held);
  *held = next;
}

static void Clear(void) {
  KsComponentAnimation_Reset();
  HoldSet(&pose.resource_set, 0);
  HoldSet(&frame.previous_resource_set, 0);
  // The pose keeps its old contents; Continuous fails while present is 0, so they are not compared
  // or used before TakePose refills them.
  frame.present = frame.valid = frame.advanced = frame.redraw = 0;
  frame.resource_set = 0;
}

// The phases of a jump (the streaks and the tunnel).
static uint8_t InHyperspace(const KsRenderSnapshot* snapshot) {
  uint8_t phase = snapshot->sky.hyperspace_state;
  return phase >= 3 && phase <= 5;
}

// Packs both modes into one word for a single comparison: panel_view 18 with replay_view_mode 1
// gives 18 + 65536 = 65554.
static uint32_t ViewModeWord(const KsRenderCamera& camera) {
  return (uint32_t)camera.panel_view | (uint32_t)camera.replay_view_mode << 16;
}

// Exact equality, with no tolerance. The eye position is left out on purpose: it may move between
// captures without breaking continuity.
static bool SameProjection(const KsRenderCamera& a, const KsRenderCamera& b) {
  return a.chase_view == b.chase_view && ViewModeWord(a) == ViewModeWord(b) &&
         a.projection_scale == b.projection_scale && a.aspect == b.aspect && a.screen_width == b.screen_width &&
         a.screen_height == b.screen_height && a.viewport_x == b.viewport_x && a.viewport_y == b.viewport_y &&
         a.viewport_width == b.viewport_width && a.viewport_height == b.viewport_height &&
         a.centre_x == b.centre_x && a.centre_y == b.centre_y && a.projection_offset_y == b.projection_offset_y;
}

// Whether the previous capture describes the same continuous picture.
static bool Continuous(const KsRenderSnapshot* s, int32_t w, int32_t h, uint64_t generation) {
  // width, height and last_config still describe the last built record here, because
  // KsCamera_Prepare stores the new values only at its end.
  if (!frame.present || minimized || w != width || h != height || generation != last_config) return false;
  if (s->mission_serial != pose.mission_serial || s->world_serial != pose.world_serial ||
      s->edition_code != pose.edition || s->presentation_serial != pose.presentation_serial ||
      s->resource_set != pose.resource_set || InHyperspace(s) != pose.hyperspace)
    return false;
  // A replay rewind runs the clocks backwards.
  if (s->simulation_ticks < pose.simulation_ticks || s->capture_time_us < pose.capture_time_us) return false;
  if (!KsRenderMath_SameObject(s->camera.player_id, pose.camera.player_id) ||
      !KsRenderMath_SameObject(s->camera.target_id, pose.camera.target_id) || !SameProjection(s->camera, pose.camera))
    return false;
  // Coming back to running or to focus starts afresh; leaving them does not.
  if (last_paused && !s->paused) return false;
  if (!last_focused && s->focused) return false;
  return true;
}

// Kind outweighs slot: kind 2, slot 5 gives 131077. The generation is left out, so a reused slot
// still lines up and MatchObjects can reject it by its full id.
static uint32_t ObjectKey(const KsRenderObject& object) {
  return KsRenderMath_IdKind(object.id) * 65536u + KsRenderMath_IdSlot(object.id);
}

// Both lists are ordered by kind and slot, so one forward walk over the
// previous objects serves every object.
static void MatchObjects(const KsRenderSnapshot* s, bool reset, const int32_t origin[3]) {
  // Never moves back. With previous keys 3, 7, 9 and current keys 3, 9 it goes from 0 to 2. An
  // object out of order would miss its match and count as new.
  uint32_t j = 0;
  for (uint32_t i = 0; i < s->object_count; ++i) {
    const KsRenderObject& object = s->objects[i];
    KsCameraObject& entry = frame.objects[i];
    KsRenderMath_ObjectMatrix(&object, s->edition_code, origin, entry.matrix);
    // Defaults for an object without a match: equal matrices mean no motion.
    std::memcpy(entry.previous_matrix, entry.matrix, sizeof entry.matrix);
    entry.previous_index = -1;
    entry.is_new = 1;
    if (reset) continue;
    uint32_t key = ObjectKey(object);
    while (j < frame.previous_object_count && ObjectKey(frame.previous_objects[j]) < key) ++j;
    // Continues instead of stopping, since the remaining objects still need their matrices and
    // defaults.
    if (j >= frame.previous_object_count) continue;
    const KsRenderObject& previous = frame.previous_objects[j];
    // A reused slot (new generation) or a changed type is another object.
    if (!KsRenderMath_SameObject(object.id, previous.id) || object.type != previous.type) continue;
    entry.previous_index = (int32_t)j;
    entry.is_new = 0;
    // Uses this frame's origin for the old object too, so the two matrices differ by the object's
    // own change and not by the camera's movement.
    KsRenderMath_ObjectMatrix(&previous, s->edition_code, origin, entry.previous_matrix);
  }
}

// Used on a reset, so the previous lists equal the current ones. MatchObjects still leaves
// previous_index at -1 then.
static void CopyCapture(const KsRenderSnapshot* s) {
  frame.previous_object_count = s->object_count;
  frame.previous_pose_count = s->pose_count;
  std::memcpy(frame.previous_objects, s->objects, s->object_count * sizeof(KsRenderObject));
  std::memcpy(frame.previous_poses, s->poses, s->pose_count * sizeof(KsRenderComponentPose));
}

// Stores the capture for the next advance. The counts were checked against the array capacities in
// KsCamera_Prepare before these copies.
static void TakePose(const KsRenderSnapshot* s) {
  pose.camera = s->camera;
  pose.mission_serial = s->mission_serial;
  pose.world_serial = s->world_serial;
  pose.view_serial = s->view_serial;
  pose.hud_serial = s->hud_revision;
  HoldSet(&pose.resource_set, s->resource_set);
  pose.object_count = s->object_count;
  pose.pose_count = s->pose_count;
  std::memcpy(pose.objects, s->objects, s->object_count * sizeof(KsRenderObject));
  std::memcpy(pose.poses, s->poses, s->pose_count * sizeof(KsRenderComponentPose));
  pose.simulation_ticks = s->simulation_ticks;
  pose.capture_time_us = s->capture_time_us;
  pose.presentation_serial = s->presentation_serial;
  pose.edition = s->edition_code;
  pose.hyperspace = InHyperspace(s);
}

// Steps the previous capture on to this one; false when the previous view
// cannot be built.
static bool Advance(const KsRenderSnapshot* s, bool reset, int32_t w, int32_t h) {
  // Points into the main view, which must therefore be built before this call.
  const int32_t* origin = frame.main_view.origin;
  if (reset) {
    frame.previous_camera = s->camera;
    frame.previous_view = frame.main_view;
    frame.elapsed_us = 0;
    frame.elapsed_simulation = 0.0f;
    HoldSet(&frame.previous_resource_set, s->resource_set);
    CopyCapture(s);
  } else {
    frame.previous_camera = pose.camera;
    // A clock that has not risen gives 0; a bare unsigned subtraction would wrap to a huge value
    // if it had fallen.
    frame.elapsed_us = s->capture_time_us > pose.capture_time_us ? s->capture_time_us - pose.capture_time_us : 0;
    frame.elapsed_simulation = s->simulation_ticks > pose.simulation_ticks
                                   ? (float)(s->simulation_ticks - pose.simulation_ticks) / kSimulationTicksPerSecond
                                   : 0.0f;
    // Builds the old camera around the new origin and size so that both views share one space. A
    // failure leaves the pose as it was, and the caller clears the record.
    if (!KsRenderMath_BuildMainView(&pose.camera, origin, (float)w, (float)h, &frame.previous_view)) return false;
    // Must come before TakePose, which gives up the pose's own reference to this set.
    HoldSet(&frame.previous_resource_set, pose.resource_set);
    frame.previous_object_count = pose.object_count;
    frame.previous_pose_count = pose.pose_count;
    std::memcpy(frame.previous_objects, pose.objects, pose.object_count * sizeof(KsRenderObject));
    std::memcpy(frame.previous_poses, pose.poses, pose.pose_count * sizeof(KsRenderComponentPose));
  }
  // Needs the previous objects filled in above, in either branch.
  MatchObjects(s, reset, origin);
  TakePose(s);
  KsComponentAnimation_Prepare(s, reset);
  return true;
}

bool KsCamera_Prepare(const KsRenderSnapshot* s, int32_t w, int32_t h) {
  // The count limits protect the fixed arrays that the lists are copied into. Having no flight
  // view to show is not a failure, hence true.
  if (!s || !s->view_valid || s->capture_owner != KS_CAPTURE_PRESENTED || s->object_count > KS_RENDER_OBJECT_CAPACITY ||
      s->pose_count > KS_RENDER_POSE_CAPACITY) {
    Clear();
    return true;
  }
  if (w <= 0 || h <= 0) {
    // The record stays present but not valid, and this flag makes the next capture with a real
    // size a reset.
    minimized = 1;
    frame.valid = frame.advanced = frame.redraw = 0;
    return true;
  }
  // A window being dragged keeps the built size until it rests for 150 ms.
  uint64_t now = Ostrel_NowUs();
  // Each new size restarts the wait: changes at 0 and 100 ms are taken up at 250 ms, not at 150.
  if (w != requested_width || h != requested_height) {
    requested_width = w, requested_height = h;
    resize_since = now;
  }
  // Only a record already built at some size can hold the resize back; a first or restored picture
  // takes the new size at once.
  if (frame.present && !minimized && (w != width || h != height) && now - resize_since < KS_REMASTER_RESIZE_DELAY_US)
    w = width, h = height;

  uint64_t generation = KsRemasterConfig_Generation();
  bool reset = !Continuous(s, w, h, generation);
  // A reset counts as an advance even when the view serial is unchanged.
  uint8_t advanced = reset || s->view_serial != pose.view_serial;

  const int32_t origin[3] = {s->camera.eye_x, s->camera.eye_y, s->camera.eye_z};
  if (!KsRenderMath_BuildMainView(&s->camera, origin, (float)w, (float)h, &frame.main_view) ||
      !KsRenderMath_Layout(s->camera.screen_width, s->camera.screen_height, (float)w, (float)h,
                           &frame.classic_layout) ||
      !KsRenderMath_Layout(640.0f, 480.0f, (float)w, (float)h, &frame.layout_640)) {
    Clear();
    return false;
  }
  // Without an advance, the object matrices, previous view and elapsed times of the last advance
  // stay in the record.
  if (advanced && !Advance(s, reset, w, h)) {
    Clear();
    return false;
  }

  // The full-window panel views show the picture over the whole output;
  // every other view keeps the classic 4:3 area.
  if (s->camera.replay_view_mode == 0 && (s->camera.panel_view == 18 || s->camera.panel_view == 19)) {
    frame.picture_rect[0] = frame.picture_rect[1] = 0;
    frame.picture_rect[2] = w, frame.picture_rect[3] = h;
  } else {
    KsRenderMath_LayoutRect(frame.picture_rect, &frame.classic_layout);
  }

  int32_t hdr = Ostrel_OutputHdrEnabled() != 0;
  float headroom = Ostrel_OutputHdrHeadroom();
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  // Temporal upscaling gathers detail over successive frames, so an unchanged view is not treated
  // as still while it is on.
  bool temporal = settings && settings->temporal_upscaling_mode != 0 && s->edition_code == 98;
  // Compares with the values of the last successful call, so it must run before they are updated
  // below.
  bool still = !temporal && !advanced && s->dos_palette_revision == last_palette && s->hud_revision == last_hud &&
               hdr == last_hdr && headroom == last_headroom && s->paused == last_paused;
  // One more still frame replaces a motion-blurred one, unless the blur is
  // meant to stay.
  bool keep_blur = settings && settings->motion_blur_pause_keep_blur;
  // frame.advanced still holds the last call's value here. After an advance the first still call
  // gives 1 and the next gives 0; with keep_blur both give 0.
  uint8_t redraw = still ? (!keep_blur && frame.advanced) : 1;

  frame.reset = reset;
  width = w, height = h;
  frame.redraw = redraw;
  frame.advanced = advanced;
  minimized = 0;
  frame.object_count = s->object_count;
  frame.mission_serial = s->mission_serial;
  frame.world_serial = s->world_serial;
  frame.view_serial = s->view_serial;
  frame.hud_serial = s->hud_revision;
  frame.commit_serial = s->commit_serial;
  // Copied without a reference of its own. The pose holds one for the same set, since a different
  // set forces a reset and so a new TakePose.
  frame.resource_set = s->resource_set;
  last_palette = s->dos_palette_revision;
  last_hud = s->hud_revision;
  last_paused = s->paused;
  last_focused = s->focused;
  last_config = generation;
  last_hdr = hdr;
  last_headroom = headroom;
  frame.present = frame.valid = 1;
  return true;
}

// A minimized record is still returned, with valid at 0.
const KsCameraFrame* KsCamera_Current(void) { return frame.present ? &frame : nullptr; }

void KsCamera_Invalidate(void) { Clear(); }

// The references are released before the memsets, which would otherwise wipe the handles and leak
// the sets.
void KsCamera_Shutdown(void) {
  KsComponentAnimation_Reset();
  HoldSet(&pose.resource_set, 0);
  HoldSet(&frame.previous_resource_set, 0);
  std::memset(&pose, 0, sizeof pose);
  std::memset(&frame, 0, sizeof frame);
  width = height = requested_width = requested_height = 0;
  resize_since = 0;
  minimized = 0;
  last_config = last_palette = last_hud = 0;
  last_hdr = 0;
  last_headroom = 0.0f;
  last_paused = last_focused = 0;
}
