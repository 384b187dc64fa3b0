// The classic presentation: once per tick it decides which classic picture is
// the base of the window (the framework's frame, the 1998 picture of the
// emulated DirectDraw surfaces, or the DOS engine's VGA frame), keeps the
// logical canvas fitted to the window (640 to 1,706 logical units wide, 480
// high), maps the pointer between window pixels, the logical canvas and the
// game's own screen coordinates (scene coordinates), and submits the base
// layer at the end of the port tick. The classic rectangle is 640x480 logical
// units centred horizontally in the canvas. Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/platform/window.h"

struct OstrelInputSnapshot;

enum : int32_t {
  KS_BASE_FRAMEWORK = 0,  // the framework's 8-bit frame
  KS_BASE_DIRECTDRAW = 1,  // the 1998 picture of the emulated display surfaces
  KS_BASE_DOS = 2,         // the DOS engine's 320x200 VGA frame
};

enum : int32_t { KS_LOGICAL_MIN_WIDTH = 640, KS_LOGICAL_MAX_WIDTH = 1706, KS_LOGICAL_HEIGHT = 480 };

// What the presentation asks of its neighbours above it: the 1998 code's
// display state, the DOS display, the flight-loading layer, the port and the
// flight. The application fills every entry before the port starts; an entry
// asked for while null is a binding fault that stops the program, naming it.
// The DirectDraw presentation, the input bridge's pointer, the system cursor,
// the Direct3D switch (g_useHardware3D), the flight picture's size
// (g_surfaceWidth and g_surfaceHeight) and the software-cursor switch lie
// below and are reached directly, and so do the edition profiles, which say
// whether a flight is active and of which edition.
struct KsPresentationHost {
  int (*frontend_display)(void);  // the framework front end owns the 1998 display
  // DOS display: its palette (256 x red, green, blue, alpha) while the
  // workspace exists and is active, else null.
  void (*dos_request_redraw)(void);
  void (*dos_publish)(void);
  const uint8_t* (*dos_palette)(void);
  void (*dos_submit)(void);
  // Flight loading.
  int (*loading_active)(void);
  void (*loading_end)(void);
  void (*loading_submit)(void);
  // The 1998 code's legacy mouse: its limits follow the scene extent (0 to
  // width - 1 and height - 1) and a warp puts its positions and the software
  // cursor on the scene point.
  void (*legacy_mouse_extent)(int32_t width, int32_t height);
  void (*legacy_mouse_position)(int32_t x, int32_t y);
  // Flight and front end, for the cursor layer.
  int (*player_control)(void);
  int (*frontend_active)(void);
};

// Copies the host in (null: none).
void KsPresentation_SetHost(const KsPresentationHost* host);
const KsPresentationHost* KsPresentation_Host(void);
// Logs the entry asked for with no such host entry registered and stops the
// program.
[[noreturn]] void KsPresentation_MissingHost(const char* entry);
template <typename Entry>
Entry KsPresentation_CheckHost(Entry entry, const char* name) {
  if (!entry) KsPresentation_MissingHost(name);
  return entry;
}
// An entry of the registered host, to be called: KS_PRESENTATION(dos_publish)().
#define KS_PRESENTATION(entry) (KsPresentation_CheckHost(KsPresentation_Host()->entry, #entry))

void KsPresentation_Init(void);
void KsPresentation_Shutdown(void);

// Fits the logical width to a window of w x h pixels; 1 when it changed.
int KsPresentation_SyncToWindow(int32_t width, int32_t height);
// Rewrites the record's logical pointer and inside flag from its window
// pointer and window size.
void KsPresentation_MapHostPointer(OstrelInputSnapshot* input);
void KsPresentation_Frame(OstrelRect* out);
void KsPresentation_ClassicRect(OstrelRect* out);

int32_t KsPresentation_BaseSource(void);
int32_t KsPresentation_SelectedBaseSource(void);
void KsPresentation_SelectBaseSource(int32_t source);
void KsPresentation_SetSceneExtent(int32_t width, int32_t height);
void KsPresentation_SceneExtent(int32_t* width, int32_t* height);
// Scene coordinates of the pointer; 1 when it is inside the classic rectangle.
int KsPresentation_MouseToScene(const OstrelInputSnapshot* input, int32_t* x, int32_t* y);
void KsPresentation_WarpScene(int32_t x, int32_t y);

void KsPresentation_SetPointerSuppressed(int suppressed);
int KsPresentation_PointerSuppressed(void);
void KsPresentation_SetModernFlightOpaque(int opaque);
int KsPresentation_ClassicHardwareSuppressed(void);
void KsPresentation_Invalidate(void);
void KsPresentation_BeginFlightUi(void);

// End of the port tick: the base layer.
void KsPresentation_EndFrame(void);
// After the modern renderer's layers: the loading layer or the cursor layer.
void KsPresentation_SubmitCursor(void);
