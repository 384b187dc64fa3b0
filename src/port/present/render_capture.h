// Capture state and the view lifecycle: which captured flight view may reach
// the render snapshot, and when. An engine opens a pending view for the
// display surface it draws into, fills it through the capture hooks and seals
// it; only when the emulated display shows that surface does the sealed view
// move into the writer slot. A view that is abandoned, or a surface that
// shows something else, never reaches the modern renderer. The module also
// keeps the serials by which the modern renderer tells missions, worlds,
// presentations and views apart, one record per classic display surface
// (1..4 the emulated DirectDraw surfaces, 5 the DOS VGA frame), and the DOS
// palette. Main thread only.
#pragma once
#include <cstdint>

struct KsRenderSnapshot;

struct KsCaptureSurface {
  uint64_t mission_serial;
  uint64_t world_serial;
  uint64_t presented_view_serial;
  uint64_t hud_revision;     // at the last presentation
  uint64_t opened_view;      // pending serial of a view opened on this surface, 0 none
  uint64_t hud_write_serial;
  uint64_t composite_source_serial;
  uint8_t stale;         // a view opened here is not sealed yet, or was abandoned
  uint8_t classic_shown;  // the classic frame of the opened view is put on screen
};

enum : int { KS_CAPTURE_SURFACE_COUNT = 6 };

// Each captured view carries the flight timing (port/world/flight_timing):
// its unlocked switch, completed movement and animation event, and the
// reference period: the smallest multiple of the reference interval's ticks
// that exceeds 28 (0 for an interval of 0).
uint16_t KsRenderCapture_ReferencePeriod(uint32_t reference_ticks);

// Lifecycle (render snapshot, flight mode, presentation).
void KsRenderCapture_Init(void);
void KsRenderCapture_Shutdown(void);
void KsRenderCapture_BeginMission(uint8_t edition_code, uint8_t classic_content);
void KsRenderCapture_EndMission(void);
void KsRenderCapture_WorldChanged(void);
void KsRenderCapture_ContinueFlight(void);
void KsRenderCapture_SetOwner(uint8_t owner);
void KsRenderCapture_Simulate(uint16_t ticks);
void KsRenderCapture_ResetSurfaces(void);

// View hooks.
void KsRenderCapture_BeginView(int surface);
void KsRenderCapture_CaptureWorld(void);
KsRenderSnapshot* KsRenderCapture_Pending(void);
int KsRenderCapture_HasPendingView(void);
void KsRenderCapture_SealView(void);
void KsRenderCapture_CancelView(void);

// Surface hooks (classic display surfaces and the 1998 renderer).
KsCaptureSurface* KsRenderCapture_Surface(int index);
void KsRenderCapture_SurfaceWrite(int index);
void KsRenderCapture_ClearSurface(int index);
void KsRenderCapture_CopySurface(int destination, int source, int copy);
void KsRenderCapture_ComposeHud(int destination, int source);
void KsRenderCapture_CompleteHudComposite(int succeeded);
void KsRenderCapture_ClassicSuppressed(void);
// source_kind: 1 software renderer, 2 Direct3D frame, 0 DOS frame; swap:
// surfaces 1 and 2 exchanged their contents.
void KsRenderCapture_Presented(int surface, int source_kind, int frame_changed, int swap);
void KsRenderCapture_BeginReplayOverlay(void);
// 256 colours as 0xFF000000 | red << 16 | green << 8 | blue.
void KsRenderCapture_DosPalette(const uint32_t* colours);

// Queries.
int KsRenderCapture_IsCurrentWorld(const uint64_t* mission_and_world);
int KsRenderCapture_IsCurrentPresentation(const KsRenderSnapshot* slot);
void KsRenderCapture_Export(KsRenderSnapshot* slot);

uint8_t KsRenderCapture_Owner(void);
uint64_t KsRenderCapture_PresentationSerial(void);
uint64_t KsRenderCapture_MissionSerial(void);
uint64_t KsRenderCapture_WorldSerial(void);
