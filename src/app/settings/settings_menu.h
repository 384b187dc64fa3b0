// The in-game settings overlay: a window over the running game whose pages
// edit a draft copy of the settings. Opening copies the settings; closing
// commits the whole draft in one step (validate, write the user document,
// apply the display options, save, apply the game preferences) or, when any
// step fails, keeps the overlay open with an error line and leaves the
// stored configuration as it was. While it is open the port pauses the game.
//
// One overlay per process, driven by the run loop on the main thread: Init
// once after the port started; each frame BeginFrame (before the game
// tick), ConsumeRuntimeRequest (after it) and Frame (last before
// presentation, and not in the frame the overlay opened); at exit
// FlushForExit, then Shutdown.
#pragma once
#include <cstddef>

struct KsAppUi;
struct KsSettings;
struct OstrelInputSnapshot;

enum : int {
  KS_SETTINGS_PAGE_GAME = 0,
  KS_SETTINGS_PAGE_VIDEO = 1,
  KS_SETTINGS_PAGE_AUDIO = 2,
  KS_SETTINGS_PAGE_CONTROLLER = 3,
  KS_SETTINGS_PAGE_KEYBOARD = 4,
  KS_SETTINGS_PAGE_MOUSE = 5,
  KS_SETTINGS_PAGE_COUNT = 6,
};

// 0 with the message when the overlay cannot open (the run loop ends the
// start-up then).
int KsSettingsMenu_Init(const KsAppUi* app_ui, char* error, size_t error_size);
// 1 when the overlay opened in this call (Escape or the Start button).
int KsSettingsMenu_BeginFrame(const OstrelInputSnapshot* snapshot);
int KsSettingsMenu_Open(void);
// 1 when the game's settings request opened the overlay in this call; a
// request while open switches the page.
int KsSettingsMenu_ConsumeRuntimeRequest(void);
void KsSettingsMenu_Frame(const OstrelInputSnapshot* snapshot, float frame_seconds);
void KsSettingsMenu_FlushForExit(void);
void KsSettingsMenu_Shutdown(void);

// Opens on the current page (when ready and closed).
void KsSettingsMenu_Show(void);
void KsSettingsMenu_RequestClose(void);
int KsSettingsMenu_CapturesKeyboard(void);
int KsSettingsMenu_Page(void);
// The last error line (empty: none).
const char* KsSettingsMenu_Error(void);

// For the pages: the draft they edit in place, the height of a page's
// scroll area (room is kept below it for the footer and the error line),
// and an error of theirs, which also cancels a close or quit requested in
// the same frame.
KsSettings* KsSettingsMenu_Draft(void);
float KsSettingsMenu_ScrollHeight(void);
void KsSettingsMenu_ReportError(const char* text);
