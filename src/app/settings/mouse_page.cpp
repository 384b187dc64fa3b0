/*
 * Draws one scroll area whose widgets write straight into the caller's draft, so an edit needs no
 * copy step afterwards. The mode picked in the selector decides which help texts follow it.
 */
#include "app/settings/mouse_page.h"

#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_form.h"
#include "ostrel/ui/ui_window.h"

static const char* const kModes[2] = {"Virtual stick", "Classic (1994)"};
// Index into kModes and the value kept in mouse_mode: 0 is the virtual stick, 1 the classic mode.
enum : int32_t { kClassicMode = 1 };

void KsMousePage_Draw(OstrelUiContext* ui, KsSettings* draft, const KsSettings* defaults, float scroll_height) {
  if (!draft || !OstrelUi_BeginScroll(ui, "Mouse settings", scroll_height)) return;
  OstrelUi_Header(ui, "Mouse Flight Control");
  OstrelUi_Toggle(ui, "Mouse flight control", &draft->mouse_flight);
  OstrelUi_Selector(ui, "Control mode", &draft->mouse_mode, kModes, 2);
  // Read after the selector ran, so a mode changed in this frame already shows its own help.
  int classic = draft->mouse_mode == kClassicMode;
  OstrelUi_Help(ui, classic ? "Move the mouse to turn. Stop moving to let the turn settle back to zero."
                            : "Mouse movement deflects a virtual stick. Move it back to center to stop turning.");
  OstrelUi_SliderInt(ui, "Sensitivity", &draft->mouse_sensitivity, 1, 9, 1, "%d");
  OstrelUi_Toggle(ui, "Invert Y", &draft->mouse_invert_y);
  OstrelUi_Help(ui, "Mouse up pitches up; with Invert Y enabled, mouse up pitches down.");
  if (classic) OstrelUi_Help(ui, "Enable Invert Y for the original 1994 mouse direction.");
  OstrelUi_Help(ui, "Left button: fire.");
  OstrelUi_Help(ui, "Right button: tap to target under the crosshair, hold to roll.");
  OstrelUi_Help(ui, "Middle button: target nearest fighter.");
  OstrelUi_Help(ui, "Side button: toggle cockpit.");
  OstrelUi_Help(ui, "Ctrl+Alt+M releases or captures the pointer. Click in the flight view to recapture it.");
  // The button call stands first in the condition, so the button is drawn even when defaults is
  // null.
  if (OstrelUi_Button(ui, "Restore mouse defaults") && defaults) {
    draft->mouse_flight = defaults->mouse_flight;
    draft->mouse_sensitivity = defaults->mouse_sensitivity;
    draft->mouse_invert_y = defaults->mouse_invert_y;
    draft->mouse_mode = defaults->mouse_mode;
  }
  OstrelUi_EndScroll(ui);
}
