/*
 * Decides whether the host's cursor is visible and answers queries for the pointer position.
 * Visibility is derived from the presentation, the settings, the mouse mode and the display count,
 * so it must be refreshed when one of them changes. Position reads and button updates first step
 * the input bridge on the current snapshot.
 */
#include "port/input/system_cursor.h"

#include "ostrel/platform/window.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/input/input.h"
#include "port/legacy/startup_settings.h"

static int32_t g_displayCount = 0;
static int g_cursorShown = 1;

void KsSystemCursor_Refresh(void) {
  const KsSettings* settings = KsConfig_Settings();
  // The first matching case wins; the last follows the count, where 0 shows the cursor and -1
  // hides it.
  int shown;
  // A mouse released during mouse flight must stay visible.
  if (KS_INPUT(pointer_suppressed)() ||
      (settings && settings->mouse_flight && KS_INPUT(player_control)() && !Ostrel_RelativeMouseMode()))
    shown = 1;
  else if (g_SoftwareCursor)  // the 1998 code draws its own cursor
    shown = 0;
  else
    shown = g_displayCount >= 0;
  g_cursorShown = shown;
  Ostrel_SetHostCursorVisible(shown);
}

void KsSystemCursor_SetDisplayCount(int32_t count) {
  g_displayCount = count;
  KsSystemCursor_Refresh();
}

int32_t KsSystemCursor_DisplayCount(void) { return g_displayCount; }
int KsSystemCursor_Shown(void) { return g_cursorShown; }

void KsSystemCursor_SetPosition(int32_t x, int32_t y) {
  KS_INPUT(warp_scene)(x, y);
}

static const OstrelInputSnapshot* StepBridge(void) {
  const OstrelInputSnapshot* s = KsInput_CurrentSnapshot();
  if (s) KsInput_BeginFrame(s, KS_INPUT(pointer_suppressed)(), 0);
  return s;
}

// With no snapshot it still writes the position the bridge reports, but returns 0.
int KsSystemCursor_GetPosition(int32_t* x, int32_t* y) {
  const OstrelInputSnapshot* s = StepBridge();
  uint16_t px = 0, py = 0;
  KsInput_MousePosition(nullptr, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
  return s != nullptr;
}

void KsSystemCursor_UpdateMouseButtons(void) { StepBridge(); }
