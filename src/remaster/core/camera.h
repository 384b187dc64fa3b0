// The flight camera: turns the snapshot's captured camera and objects into
// the per-frame view record every part of the modern renderer reads (main
// and previous view, the layouts of the classic screen in the window, the
// picture rectangle, a world and a previous-frame matrix per object, and
// whether anything changed). It keeps the previous capture to match each
// object with itself one capture earlier, and holds a window resize back for
// 150 ms so that dragging the window edge does not rebuild every frame.
// Main thread only; all storage is static.
#pragma once
#include <cstdint>

#include "port/present/render_snapshot.h"
#include "remaster/core/render_math.h"

enum : uint64_t { KS_REMASTER_RESIZE_DELAY_US = 150000 };

struct KsCameraObject {
  float matrix[16];           // rows, relative to this frame's origin
  float previous_matrix[16];  // one capture earlier, same origin; the matrix when there is none
  int32_t previous_index;     // into the previous objects, -1 none
  uint8_t is_new;
};

// The flight view record.
struct KsCameraFrame {
  KsRenderView main_view;      // origin = the captured camera position
  KsRenderView previous_view;  // the previous capture's camera, this frame's origin and size
  KsRenderCamera previous_camera;
  KsRenderLayout classic_layout;  // the captured classic screen in the output
  KsRenderLayout layout_640;      // 640x480 in the output
  int32_t picture_rect[4];        // x, y, width, height in output pixels
  KsCameraObject objects[KS_RENDER_OBJECT_CAPACITY];
  KsRenderObject previous_objects[KS_RENDER_OBJECT_CAPACITY];
  KsRenderComponentPose previous_poses[KS_RENDER_POSE_CAPACITY];
  uint32_t object_count;
  uint32_t previous_object_count, previous_pose_count;
  uint64_t mission_serial, world_serial, view_serial, hud_serial;
  uint64_t resource_set;
  uint64_t previous_resource_set;  // holds one reference
  uint64_t commit_serial;
  uint64_t elapsed_us;       // between the previous capture and this one
  float elapsed_simulation;  // seconds: simulation ticks / 236
  uint8_t present;
  uint8_t valid;
  uint8_t reset;     // no usable previous capture: previous data equals current
  uint8_t advanced;  // the world moved on (new view serial, or a reset)
  uint8_t redraw;    // render again even without a new view serial
};

// True when the record was built, cleared or left minimized; false when a
// view or layout could not be built (the record is then cleared).
bool KsCamera_Prepare(const KsRenderSnapshot* snapshot, int32_t width, int32_t height);
// The record while it holds a camera, else null.
const KsCameraFrame* KsCamera_Current(void);
void KsCamera_Invalidate(void);
void KsCamera_Shutdown(void);
