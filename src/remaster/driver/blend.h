// View mode and the classic/modern blend: decides every frame whether the
// player sees the flight engine's classic picture, the modern one or a
// cross-fade. It owns the player's toggle (Tab by default), the blend whose
// value is the modern picture's opacity, and the flag that lets the
// presentation stop drawing the classic 1998 hardware picture while the
// modern one covers it. It shows the modern picture as a texture layer over
// the classic layers, or straight into the swapchain when it is opaque and
// current. The modern picture is the default; a flight whose modern frames
// cannot keep its pace on this device switches to the classic picture by
// itself, once, says so in the flight's message line, and keeps it until
// the player's Tab. Main thread only.
#pragma once
#include <cstdint>

struct KsRemasterOutput;
struct KsRenderSnapshot;
struct OstrelInputSnapshot;

// How far a modern frame got. The view writes the first seven fields, the
// driver the rest.
struct KsRemasterStatus {
  int32_t modern_requested;  // the blend's target is above 0
  int32_t modern_visible;    // the blend's value is above 0
  uint8_t world_ready;       // the presented frame shows the current view at the window's size
  uint8_t classic_needed;    // the classic picture is stale and the modern one cannot cover it yet
  uint8_t modern_late;       // the modern picture fell behind the flight: the classic frame shows
  uint8_t modern_too_slow;   // this flight switched to the classic picture by itself (the device is too slow)
  float blend_value;
  uint8_t assets_ready;
  uint8_t assets_failed;
  uint8_t flight_view;
  uint8_t cockpit_ready;
  uint8_t scene_ok;
};

enum : int {
  KS_REMASTER_TOGGLE_SHORTCUT = 4,  // the renderer toggle among the keyboard shortcuts
  KS_REMASTER_TAB_SCANCODE = 43,
};

// What the log says when the flight switched to the classic picture by
// itself, and the flight's message line in two lines one after the other
// (the whole sentence is wider than the line in the flight's fonts).
extern const char g_modernTooSlowText[];
extern const char* const g_modernTooSlowLines[2];

void KsBlend_Init(void);
// Hides the modern picture (the player's choice stays).
void KsBlend_Invalidate(void);
// Before the port tick: the toggle and whether the modern picture is opaque.
// The input snapshot may be null.
void KsBlend_BeginFrame(const OstrelInputSnapshot* input);
// The modern world must be rendered this frame.
bool KsBlend_NeedsWorld(void);
// The frame may be drawn straight into the swapchain.
bool KsBlend_Direct(const KsRenderSnapshot* snapshot);
// End of the frame: stores the output of the scene that drew (scene_ok), steps
// the blend and shows the modern picture over the classic one.
void KsBlend_Present(const KsRenderSnapshot* snapshot, uint64_t elapsed_us, int scene_ok,
                     const KsRemasterOutput* output);
// Fills the view's fields of the status; returns the classic needed flag.
uint8_t KsBlend_Status(KsRemasterStatus* out);
void KsBlend_Shutdown(void);
