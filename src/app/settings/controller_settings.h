// The settings overlay's Controller page: per controller model (recognised
// by its GUID and shared by every connected controller of that model), the
// physical axes of the four flight axes with invert and dead zone ("Axes"),
// and the buttons, axis directions and hats bound to input actions
// ("Bindings", on the bindings editor). A configured model that is not
// connected stays selectable and editable. The page edits a working copy of
// the configured controllers; the overlay's commit validates it, copies it
// into the draft and, after a successful commit, back into the page
// (baseline and working).
//
// Seam to the overlay: the overlay embeds KsControllerSettingsState, opens
// it on its draft, calls Discover every frame while open (not while a
// preference save is pending), Draw in its tab, DrawModals after its footer
// (with the current settings, whose gamepad default profile "Reset to
// defaults" uses), and CancelCapture when the Controller tab is left or the
// overlay closes. The page needs nothing else of the overlay.
#pragma once
#include <cstddef>
#include <cstdint>

#include "app/settings/bindings_editor.h"
#include "ostrel/platform/controllers.h"
#include "ostrel/ui/ui_context.h"
#include "port/bindings/controller_options.h"
#include "port/config/settings.h"

enum : int32_t {
  KS_CONTROLLER_PAGE_ERROR = 512,
  KS_CONTROLLER_VIEW_AXES = 0,
  KS_CONTROLLER_VIEW_BINDINGS = 1,
};

struct KsControllerSettingsState {
  KsBindingsEditor editor;
  KsControllerOptions baseline;  // as committed
  KsControllerOptions working;   // being edited
  // The profile shown and edited for a controller that has no model yet.
  KsControllerProfile scratch;
  // The record standing for a configured model that is not connected.
  OstrelControllerState disconnected;
  char selected_guid[33];
  uint32_t selected_id;  // 0: a disconnected model (the GUID selects it)
  int32_t last_kind;     // 0: no controller seen
  uint32_t last_id;
  char axis_conflict[KS_CONTROLLER_PAGE_ERROR];
  int32_t gamepad_setup_failed;
  int32_t view;         // KS_CONTROLLER_VIEW_*
  int32_t flight_axis;  // KS_AXIS_*
  int32_t pending_axis, pending_source;
  OstrelDigitalSource pending_binding;
  int32_t pending_action;
  int32_t axis_conflict_open, binding_conflict_open, restore_open;
  char error[KS_CONTROLLER_PAGE_ERROR];
};

void KsControllerSettings_Open(KsControllerSettingsState* page, const KsSettings* draft);
void KsControllerSettings_CancelCapture(KsControllerSettingsState* page, OstrelUiContext* ui);
// Adds a model seeded with `gamepad_defaults` for every connected gamepad
// without one; returns the set-up result (its message in the page's error).
int KsControllerSettings_Discover(KsControllerSettingsState* page, OstrelUiContext* ui,
                                  const OstrelInputSnapshot* snapshot, const KsControllerProfile* gamepad_defaults);
void KsControllerSettings_Draw(KsControllerSettingsState* page, OstrelUiContext* ui,
                               const OstrelInputSnapshot* snapshot);
void KsControllerSettings_DrawModals(KsControllerSettingsState* page, OstrelUiContext* ui,
                                     const OstrelInputSnapshot* snapshot, const KsSettings* settings);
// The connected slot of the selection, or the stand-in record of a selected
// disconnected model; null when nothing is selected.
const OstrelControllerState* KsControllerSettings_SelectedController(KsControllerSettingsState* page,
                                                                     const OstrelInputSnapshot* snapshot);
// "South", "Axis 3 +", "Hat 0 Up" ...; " (Unavailable)" appended and 0
// returned when the controller does not have the source.
int KsControllerSettings_FormatDigitalSource(char* text, size_t capacity, const OstrelDigitalSource* source,
                                             const OstrelControllerState* controller);
