/*
 * Keeps one static record for the overlay and moves it through opening, editing and closing.
 * Opening copies the stored settings into a draft and hands it to the two binding pages, which
 * edit working copies of their own. Close buttons, a Start press and the UI's back request just
 * set a flag; the next BeginFrame runs the commit, which folds the working copies back into the
 * draft, saves it, and then closes or shows the error. Init must succeed first: its ready flag
 * guards opening, and Shutdown zeroes the record again.
 */
#include "app/settings/settings_menu.h"

#include <cstdio>
#include <cstring>

#include "app/settings/app_ui.h"
#include "app/settings/audio_page.h"
#include "app/settings/controller_settings.h"
#include "app/settings/game_page.h"
#include "app/settings/installation_page.h"
#include "app/settings/keyboard_settings.h"
#include "app/settings/mouse_page.h"
#include "app/settings/video_page.h"
#include "ostrel/config/config_file.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/input.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/window.h"
#include "ostrel/ui/ui_capture.h"
#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_layout.h"
#include "ostrel/ui/ui_submit.h"
#include "ostrel/ui/ui_window.h"
#include "port/bindings/controller_options.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/settings.h"
#include "port/flight/flight_sim.h"
#include "port/input/input.h"
#include "port/input/input_capture.h"
#include "port/session/options.h"
#include "port/session/port.h"

namespace {

const char kCategory[] = "ks.settings";
const uint32_t kStartButton = 1u << 6;  // in SDL's gamepad button order

// Edge detector for one controller slot: last_id is the controller seen there last, pressed says
// its button was already down, and armed is cleared for a press that must not count until a
// release sets it again.
struct StartDetector {
  int32_t last_id;
  uint8_t pressed;
  uint8_t armed;
};

struct KsSettingsMenuState {
  OstrelUiContext* ui;  // not owned
  KsSettings draft;
  KsControllerSettingsState controller_page;
  KsKeyboardSettingsState keyboard_page;
  uint8_t ready;
  uint8_t open;
  // Recorded while drawing or reading input and acted on by the next BeginFrame, so that a commit
  // does not run in the middle of a UI frame.
  uint8_t close_requested;
  uint8_t quit_requested;
  // Capture state at the end of the last drawn frame, so a Start press that a page is binding does
  // not also close the overlay.
  uint8_t capture_was_active;
  int32_t page;
  int32_t exit_confirmation;
  int32_t last_fullscreen;
  char error[1024];
  StartDetector start[OSTREL_MAX_CONTROLLERS];
};

// Too large for the stack of a test and zero before Init.
KsSettingsMenuState g_menu;

// Indexed by the KS_SETTINGS_PAGE_ values, so the order must follow that enum.
const char* const pages[KS_SETTINGS_PAGE_COUNT] = {"Game", "Video", "Audio", "Controller", "Keyboard", "Mouse"};

void SetError(const char* text) { std::snprintf(g_menu.error, sizeof g_menu.error, "%s", text ? text : ""); }

void ResetStartDetectors(void) {
  for (StartDetector& d : g_menu.start) d = {0, 0, 1};
}

void LoadDraft(void) {
  const KsSettings* settings = KsConfig_Settings();
  if (settings) g_menu.draft = *settings;
}

// The binding pages take their baseline and working copies from the draft.
void OpenBindingPages(void) {
  KsControllerSettings_Open(&g_menu.controller_page, &g_menu.draft);
  KsKeyboardSettings_Open(&g_menu.keyboard_page, &g_menu.draft);
}

void CancelCaptures(void) {
  KsKeyboardSettings_CancelCapture(&g_menu.keyboard_page, g_menu.ui);
  KsControllerSettings_CancelCapture(&g_menu.controller_page, g_menu.ui);
}

void OpenOverlay(void) {
  g_menu.open = 1;
  LoadDraft();
  int fullscreen = Ostrel_Fullscreen();
  // The draft starts from the window's real state, not the stored one, so closing without edits
  // does not switch the display. It has to follow LoadDraft, which would overwrite it.
  g_menu.draft.window_mode = fullscreen;
  g_menu.last_fullscreen = fullscreen;
  OpenBindingPages();
  g_menu.error[0] = '\0';
  KsPort_SetSettingsOpen(1);
  // From now on the game receives no keys; keys held now stay withheld
  // until released.
  KsInputCapture_BeginFrame(Ostrel_InputSnapshot(), 1);
  Ostrel_SetHostCursorVisible(1);
}

void OpenIfClosed(void) {
  if (g_menu.ready && !g_menu.open) OpenOverlay();
}

// Tells whether a commit has to touch the display. Gamma and paper white are compared as bytes, so
// equality means identical stored bits, with no tolerance.
int SamePresentation(const KsSettings* a, const KsSettings* b) {
  return a->vsync_divisor == b->vsync_divisor && a->hdr_output == b->hdr_output &&
         std::memcmp(&a->sdr_gamma, &b->sdr_gamma, sizeof a->sdr_gamma) == 0 &&
         std::memcmp(&a->paper_white_nits, &b->paper_white_nits, sizeof a->paper_white_nits) == 0;
}

// Saves the user document and, when the draft changes the display, applies
// it first and takes it back should the save fail.
int SaveDocument(OstrelConfigFile* document, const KsSettings* previous, char* error, size_t size) {
  // With nothing to change on screen, the document is saved without applying the video options.
  if (Ostrel_Fullscreen() == g_menu.draft.window_mode && SamePresentation(&g_menu.draft, previous))
    return KsConfig_UpdateUser(document, 1, error, size);
  // Applied before the save, so a display choice that does not work is not written to the file.
  if (!KsVideoOptions_Apply(previous, &g_menu.draft, error, size)) return 0;
  if (KsConfig_UpdateUser(document, 1, error, size)) return 1;
  // A buffer of its own, so that the save's message in error still reaches the player. A rollback
  // that fails as well is fatal.
  char rollback_error[1024] = "";
  if (!KsVideoOptions_Apply(&g_menu.draft, previous, rollback_error, sizeof rollback_error))
    Ostrel_RequestFatalRendererError(rollback_error);
  return 0;
}

// The whole draft in one step; nothing is stored unless every step up to
// the configuration update succeeds.
int Commit(char* error, size_t size) {
  if (KsPreferences_HasPendingSave()) {
    std::snprintf(error, size, "%s", KsPreferences_SaveError());
    return 0;
  }
  if (!KsInstallationPage_Validate(&g_menu.draft, error, size)) return 0;
  // The binding pages edit their own copies; without this step their changes would miss both the
  // validation and the document.
  g_menu.draft.controllers = g_menu.controller_page.working;
  g_menu.draft.keyboard = g_menu.keyboard_page.working;
  if (!KsControllerOptions_Validate(&g_menu.draft.controllers, error, size)) return 0;
  const KsSettings* current = KsConfig_Settings();
  const KsSettings* defaults = KsConfig_DefaultSettings();
  if (!current || !defaults) {
    std::snprintf(error, size, "%s", "The configuration is not loaded.");
    return 0;
  }
  OstrelConfigFile* document = nullptr;
  OstrelConfigError file_error = {};
  // The draft is written into a clone, so a failing step leaves the loaded document unchanged.
  if (!OstrelConfigFile_Clone(KsConfig_UserDocument(), &document, &file_error))
    return KsSettings_FileError(&file_error, error, size);
  int written = KsSettings_WriteDocument(document, &g_menu.draft, current, defaults, error, size);
  // The settings record is replaced by the update: the commit keeps its own copy.
  static KsSettings previous;
  previous = *current;
  int saved = written && SaveDocument(document, &previous, error, size);
  OstrelConfigFile_Destroy(document);
  if (!saved) return 0;
  KsPreferences_ApplyPending();
  // Reloaded after the pending preferences were applied, so the draft shows what is now stored.
  // Baseline and working are then made equal, which leaves no open edits on the binding pages.
  LoadDraft();
  g_menu.controller_page.working = g_menu.controller_page.baseline = g_menu.draft.controllers;
  g_menu.keyboard_page.working = g_menu.keyboard_page.baseline = g_menu.draft.keyboard;
  g_menu.error[0] = '\0';
  return 1;
}

// Reached only after a successful commit, so closing loses no edits.
void CloseOverlay(void) {
  CancelCaptures();
  KsInstallationPage_CancelPicker();
  g_menu.capture_was_active = 0;
  g_menu.open = 0;
  g_menu.close_requested = 0;
  g_menu.exit_confirmation = 0;
  KsPort_SetSettingsOpen(0);
}

// A Start press fires once: one that began while the window was unfocused,
// or on a controller that just appeared in the slot, waits for a release.
int UpdateStartDetectors(const OstrelInputSnapshot* snapshot) {
  int fired = 0;
  // Trace for controller 5 in one slot: released stores {5, 0, 1}; the next frame with Start down
  // fires and sets pressed; further held frames find pressed set and stay silent. Were Start
  // already down when controller 5 appeared, the slot would store {5, 1, 0} and fire only on a new
  // press after a release.
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; ++i) {
    StartDetector& d = g_menu.start[i];
    const OstrelControllerState& c = snapshot->controllers[i];
    if (!c.connected || c.kind != 2) {
      d = {0, 0, 1};
      continue;
    }
    int32_t id = (int32_t)c.instance_id;
    if (!(c.gamepad_buttons_down & kStartButton)) {
      d = {id, 0, 1};
    } else if (id != d.last_id || !snapshot->focused) {
      d = {id, 1, 0};
    } else {
      if (d.armed && !d.pressed) fired = 1;
      d.pressed = 1;
    }
  }
  return fired;
}

// Takes the place of the tabs while a preference save is pending. A successful retry reloads the
// draft and both binding pages from the stored settings, which replaces uncommitted edits there.
void PendingSave(OstrelUiContext* ui) {
  OstrelUi_Error(ui, KsPreferences_SaveError());
  if (!OstrelUi_Button(ui, "Retry saving preferences")) return;
  char text[1024] = "";
  if (KsPreferences_RetrySave(text, sizeof text)) {
    LoadDraft();
    OpenBindingPages();
    g_menu.error[0] = '\0';
  } else {
    KsSettingsMenu_ReportError(text);
  }
}

void DrawPage(OstrelUiContext* ui, const OstrelInputSnapshot* snapshot) {
  switch (g_menu.page) {
    case KS_SETTINGS_PAGE_GAME: KsGamePage_Draw(ui, snapshot); break;
    case KS_SETTINGS_PAGE_VIDEO: KsVideoPage_Draw(ui); break;
    case KS_SETTINGS_PAGE_AUDIO: KsAudioPage_Draw(ui); break;
    case KS_SETTINGS_PAGE_CONTROLLER: KsControllerSettings_Draw(&g_menu.controller_page, ui, snapshot); break;
    case KS_SETTINGS_PAGE_KEYBOARD: KsKeyboardSettings_Draw(&g_menu.keyboard_page, ui); break;
    case KS_SETTINGS_PAGE_MOUSE:
      KsMousePage_Draw(ui, &g_menu.draft, KsConfig_DefaultSettings(), KsSettingsMenu_ScrollHeight());
      break;
    default: break;
  }
}

void PageModals(OstrelUiContext* ui, const OstrelInputSnapshot* snapshot) {
  if (g_menu.page == KS_SETTINGS_PAGE_CONTROLLER)
    KsControllerSettings_DrawModals(&g_menu.controller_page, ui, snapshot, KsConfig_Settings());
  else if (g_menu.page == KS_SETTINGS_PAGE_KEYBOARD)
    KsKeyboardSettings_DrawModals(&g_menu.keyboard_page, ui);
}

void Footer(OstrelUiContext* ui) {
  OstrelUi_Separator(ui);
  int close = 0;
  if (g_menu.page == KS_SETTINGS_PAGE_GAME) {
    OstrelUi_BeginColumns(ui, 2, nullptr);
    if (OstrelUi_Button(ui, "Exit game")) g_menu.exit_confirmation = 1;
    OstrelUi_NextColumn(ui);
    close = OstrelUi_Button(ui, "Close");
    OstrelUi_EndColumns(ui);
  } else {
    close = OstrelUi_Button(ui, "Close");
  }
  if (close) KsSettingsMenu_RequestClose();
}

void ExitModal(OstrelUiContext* ui) {
  if (!g_menu.exit_confirmation) return;
  // Centred over the window, above the overlay it was asked from.
  const OstrelUiWindowDesc desc = {560, 0, 0, 0, 1, 0};
  if (!OstrelUi_BeginModal(ui, "EXIT GAME", &g_menu.exit_confirmation, &desc)) return;
  OstrelUi_Help(ui, "Save settings and exit Vantis?");
  OstrelUi_BeginColumns(ui, 2, nullptr);
  if (OstrelUi_Button(ui, "Cancel")) g_menu.exit_confirmation = 0;
  OstrelUi_NextColumn(ui);
  if (OstrelUi_Button(ui, "Exit game##confirm")) {
    g_menu.exit_confirmation = 0;
    // Does not quit yet: BeginFrame commits first and asks the platform to quit only when that
    // worked.
    g_menu.quit_requested = 1;
  }
  OstrelUi_EndColumns(ui);
  OstrelUi_EndModal(ui);
}

}  // namespace

int KsSettingsMenu_Init(const KsAppUi* app_ui, char* error, size_t error_size) {
  std::memset(&g_menu, 0, sizeof g_menu);
  ResetStartDetectors();
  g_menu.ui = KsAppUi_Context(app_ui);
  // Without a UI context the overlay could pause the game but never show
  // itself or close again.
  if (!g_menu.ui) {
    if (error && error_size) std::snprintf(error, error_size, "%s", "The settings overlay has no UI context.");
    return 0;
  }
  // If the installation page fails, ready stays 0 and each way of opening refuses.
  g_menu.ready = KsInstallationPage_Init(error, error_size) ? 1 : 0;
  return g_menu.ready;
}

// Handles window changes, then the requests of the last frame, then input. was_open is taken
// first, so the result is 1 only for an overlay closed on entry and open on return.
int KsSettingsMenu_BeginFrame(const OstrelInputSnapshot* snapshot) {
  int was_open = g_menu.open;
  int fullscreen = Ostrel_Fullscreen();
  // The draft follows a fullscreen change made outside the overlay, unless
  // the player has changed the toggle already.
  if (g_menu.open && fullscreen != g_menu.last_fullscreen && g_menu.last_fullscreen == g_menu.draft.window_mode)
    g_menu.draft.window_mode = fullscreen;
  // Updated on each call so one change counts once. With last_fullscreen and the draft both 0, a
  // window now at 1 moves the draft to 1; a draft the player had already changed differs from
  // last_fullscreen and is left alone.
  g_menu.last_fullscreen = fullscreen;
  const KsSettings* defaults = KsConfig_DefaultSettings();
  if (g_menu.open && snapshot && defaults && !KsPreferences_HasPendingSave())
    KsControllerSettings_Discover(&g_menu.controller_page, g_menu.ui, snapshot, &defaults->gamepad_defaults);

  // One commit serves both requests. A failure clears them, or the same failing commit would run
  // again on each frame. A quit alone leaves the overlay open.
  if (g_menu.close_requested || g_menu.quit_requested) {
    char error[1024] = "";
    if (Commit(error, sizeof error)) {
      if (g_menu.quit_requested) Ostrel_RequestQuit();
      g_menu.quit_requested = 0;
      if (g_menu.close_requested) CloseOverlay();
    } else {
      SetError(error);
      g_menu.close_requested = g_menu.quit_requested = 0;
    }
  }

  if (!snapshot) {
    ResetStartDetectors();
    return was_open ? 0 : g_menu.open;
  }
  // Runs before the focus check, because the detectors must also see presses made while the window
  // is unfocused.
  int fired = UpdateStartDetectors(snapshot);
  if (!snapshot->focused) return was_open ? 0 : g_menu.open;
  if (g_menu.open) {
    // Start may be the very button being bound, so it closes the overlay only when no capture and
    // no picker is active.
    if (fired && !g_menu.capture_was_active && !OstrelUi_KeyboardCaptureActive(g_menu.ui) &&
        !KsInstallationPage_PickerOpen())
      g_menu.close_requested = 1;
    return was_open ? 0 : g_menu.open;
  }
  // The overlay closed in this call; a press in the same frame must not open it again.
  if (was_open) return 0;
  // With no overlay to open, Escape stays the flight's own: it is not
  // withheld here, or the flight would never see it.
  if (!g_menu.ready) return g_menu.open;
  if (!KsInput_SettingsShortcutAllowed()) return g_menu.open;
  // Escape opens the overlay in the front end and in flight; the Start
  // button only while no flight is active.
  int code = KsKeyboardMapping_Trigger(snapshot, 1);
  if (code >= 0) {
    // A blocked key does not open the overlay by itself, but a fresh Start press outside flight
    // still does.
    if (KsInputCapture_KeyBlocked(code) && (!fired || KsFlightSim_IsActive())) return 0;
    KsInputCapture_SuppressKey(code);
  } else if (!fired || KsFlightSim_IsActive()) {
    return 0;
  }
  g_menu.page = KS_SETTINGS_PAGE_GAME;
  OpenIfClosed();
  return g_menu.open;
}

int KsSettingsMenu_Open(void) { return g_menu.open; }

int KsSettingsMenu_ConsumeRuntimeRequest(void) {
  if (!KsPort_ConsumeSettingsRequest()) return 0;
  // With no overlay to open, the in-game options that asked for it would
  // wait for its close for good: they learn at once that it closed.
  if (!g_menu.ready) {
    Ostrel_LogWarn(kCategory, "Settings overlay is not available; settings request dropped");
    KsOptions_SettingsClosed();
    return 0;
  }
  int was_open = g_menu.open;
  g_menu.page = KsPort_SettingsPage();
  OpenIfClosed();
  return was_open ? 0 : g_menu.open;
}

void KsSettingsMenu_Frame(const OstrelInputSnapshot* snapshot, float frame_seconds) {
  OstrelUiContext* ui = g_menu.ui;
  if (!g_menu.open || !snapshot || !ui) return;
  OstrelUiFrameDesc frame = {snapshot, frame_seconds, 0, 0};
  OstrelUi_BeginFrame(ui, &frame);
  OstrelUiWindowDesc window = {980, 1000, 0, 0, 1, 0};
  if (OstrelUi_BeginWindow(ui, "Vantis SETTINGS", &window)) {
    if (KsPreferences_HasPendingSave()) {
      PendingSave(ui);
    } else {
      // On the Keyboard page letters are what the player binds and looks
      // for: Q and E stay there (the shoulder buttons and the mouse still
      // switch pages).
      if (g_menu.page == KS_SETTINGS_PAGE_KEYBOARD) OstrelUi_IgnoreTabKeys(ui);
      OstrelUi_BeginTabBar(ui, "pages", pages, KS_SETTINGS_PAGE_COUNT, &g_menu.page);
      // A capture or confirmation of a page does not outlive its tab.
      if (g_menu.page != KS_SETTINGS_PAGE_CONTROLLER) {
        KsControllerSettings_CancelCapture(&g_menu.controller_page, ui);
        g_menu.controller_page.restore_open = 0;
      }
      if (g_menu.page != KS_SETTINGS_PAGE_KEYBOARD) KsKeyboardSettings_CancelCapture(&g_menu.keyboard_page, ui);
      DrawPage(ui, snapshot);
      OstrelUi_EndTabBar(ui);
    }
    if (g_menu.error[0]) {
      OstrelUi_Error(ui, g_menu.error);
      if (OstrelUi_Button(ui, "Dismiss error")) g_menu.error[0] = '\0';
    }
    Footer(ui);
    PageModals(ui, snapshot);
    ExitModal(ui);
    OstrelUi_EndWindow(ui);
  }
  char error[1024] = "";
  if (!KsInstallationPage_DrawPicker(ui, &g_menu.draft, error, sizeof error)) KsSettingsMenu_ReportError(error);
  OstrelUiFrameResult result = OstrelUi_EndFrame(ui);
  g_menu.capture_was_active = result.capture_active ? 1 : 0;
  if (result.back_requested && g_menu.open) g_menu.close_requested = 1;
  if (!OstrelUi_Submit(ui)) Ostrel_RequestFatalRendererError("Settings submission");
}

// Keeps the edits when the program ends with the overlay open. Commit would refuse while a
// preference save is pending, so it is skipped then. A failure can only be logged, as no further
// frame shows it.
void KsSettingsMenu_FlushForExit(void) {
  if (!g_menu.ready) return;
  if (g_menu.open && !KsPreferences_HasPendingSave()) {
    char error[1024] = "";
    if (!Commit(error, sizeof error)) Ostrel_LogError(kCategory, "Unsaved settings: %s", error);
  }
  KsPreferences_Flush();
}

void KsSettingsMenu_Shutdown(void) {
  // The context is null after a failed Init. The record is zeroed last because cancelling still
  // reads it.
  if (g_menu.ui) CancelCaptures();
  KsInstallationPage_Shutdown();
  std::memset(&g_menu, 0, sizeof g_menu);
}

void KsSettingsMenu_Show(void) { OpenIfClosed(); }

void KsSettingsMenu_RequestClose(void) {
  if (g_menu.open) g_menu.close_requested = 1;
}

int KsSettingsMenu_CapturesKeyboard(void) { return g_menu.open && OstrelUi_KeyboardCaptureActive(g_menu.ui); }

int KsSettingsMenu_Page(void) { return g_menu.page; }

const char* KsSettingsMenu_Error(void) { return g_menu.error; }

KsSettings* KsSettingsMenu_Draft(void) { return &g_menu.draft; }

float KsSettingsMenu_ScrollHeight(void) {
  OstrelUiContext* ui = g_menu.ui;
  if (!ui) return 1.0f;
  const OstrelUiTheme* theme = OstrelUi_GetTheme(ui);
  // Example with a row height of 30 and a spacing of 8: the reserve is 13 + 30 + 24 = 67, so 700
  // available leave 633. An error text 40 high adds 40 + 30 + 16 = 86 with its dismiss button,
  // leaving 547. The result does not drop below 1.
  float reserve = 13.0f + theme->row_height + 3.0f * theme->item_spacing;
  if (g_menu.error[0])
    reserve += OstrelUi_MeasureHelpHeight(ui, g_menu.error, 0) + theme->row_height + 2.0f * theme->item_spacing;
  float height = OstrelUi_AvailableHeight(ui) - reserve;
  return height > 0.0f ? height : 1.0f;
}

void KsSettingsMenu_ReportError(const char* text) {
  SetError(text);
  g_menu.close_requested = g_menu.quit_requested = 0;
}
