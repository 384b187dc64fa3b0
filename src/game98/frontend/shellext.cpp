/*
 * Opens and closes the front end's shared resources, brackets each scene, and supplies the helpers
 * that screens use for input, focus, music and doors. Most of it works on g_shellContext: opening
 * fills its library, palette, actors and fonts, and the scene calls keep the current scene, the
 * last scene and the sudden-end flag there. A scene is opened, may be marked as ended suddenly by
 * a key or button, and is then closed, where that flag decides between a fade and a plain screen
 * copy. The links must be bound before preferences are applied to the sound or a DOS transition is
 * converted, since both go through them.
 */
#include "game98/frontend/shellext.h"

#include <cstdio>

#include "game98/frontend/asl.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/hilevel.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/run/run.h"
#include "port/run/safe_screen.h"
#include "port/session/startup.h"
#include "port/session/varnel.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "varnel/task.h"
#include "varnel/xactanim.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xdialog.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xfont.h"
#include "varnel/xio.h"
#include "varnel/xpal.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

namespace {

const char* const kCategory = "ks.frontend";
KsShellLinks s_links;
// The edition for which the ship and tour tables were last filled; -1 until the first detection.
int s_detectedEdition = -1;

}  // namespace

// While this is 0 the next detection probes the files again, even for the same edition.
uint16_t g_contentAvailabilityInitialized = 0;

// Pairs of a scene and the scene to go to instead, searched in order by
// shellext_Convert_Transition. The {0, 0} row ends the search, so new rows go before it and scene
// 0 cannot be redirected.
const SceneTransitionRedirect g_sceneTransitionRedirects[43] = {
    {40, 45},   {43, 30},   {50, 60},   {53, 30},   {80, 112},  {250, 117}, {251, 117}, {252, 117}, {253, 117},
    {260, 2},   {261, 2},   {262, 2},   {266, 2},   {270, 3},   {271, 3},   {272, 3},   {276, 3},   {283, 4},
    {284, 4},   {285, 4},   {281, 4},   {290, 115}, {291, 115}, {292, 115}, {296, 115}, {300, 116}, {301, 116},
    {302, 116}, {306, 116}, {83, 30},   {286, 4},   {287, 4},   {288, 4},   {282, 4},   {273, 3},   {274, 3},
    {275, 3},   {277, 3},   {263, 2},   {264, 2},   {265, 2},   {267, 2},   {0, 0},
};

// The links are copied, so the caller's structure need not outlive the call. Null empties them.
void shellext_Bind(const KsShellLinks* links) { s_links = links ? *links : KsShellLinks{}; }
const KsShellLinks* shellext_Links(void) { return &s_links; }

// ---------------------------------------------------------------------------
// Opening and closing the shell

// The data folder's resources, searched before the CD folder's.
static const char kDataResources[] = "Kestra Data\\RESOURCE\\";
static const char kShellLibrary[] = "kestra.vrf";

void shellext_NoteLibraryFailure(ShellLibraryFailure* failure) {
  // Once a problem is noted, a later attempt that opened no file does not replace it. A file that
  // was found but could not be used therefore outranks one that was merely absent, whichever
  // folder was tried first.
  if (!failure || (failure->problem && !KsVarnel_LastFileOpened())) return;
  KsVarnel_LastFilePath(failure->path, sizeof failure->path);
  failure->problem = KsVarnel_LastLibraryProblem();
}

void shellext_ScreenLibraryFailed(const ShellLibraryFailure* failure, int scene) {
  const int16_t safe = KsSafeScreen_FileFailure(KS_SAFE_SCREEN_98, scene, failure ? failure->path : nullptr,
                                                failure ? failure->problem : nullptr);
  // A safe scene of 0 means there is nowhere to send the player, and no exit is requested.
  if (safe) xerror_Set_Varnel_Exit(safe);
}

int16_t shellext_SafeScene(int scene, const char** name) {
  const KsSafeScreen safe = KsSafeScreen_Of(KS_SAFE_SCREEN_98, scene);
  if (name) *name = safe.name;
  return safe.scene;
}

static void DataLibraryPath(const char* name, char* path, size_t capacity) {
  std::snprintf(path, capacity, ":Kestra Data\\RESOURCE\\%s", name);
}

// Tries the data folder's path first and then the bare name. Null means that both failed; nothing
// is reported, so the caller must deal with it.
VarnelResFile* shellext_OpenLibrary(const char* name) {
  char path[96];
  DataLibraryPath(name, path, sizeof path);
  VarnelResFile* library = xres_Open_Resource(path);
  return library ? library : xres_Open_Resource(name);
}

VarnelResFile* shellext_OpenMissionLibrary(ShellLibraryFailure* failure) {
  VarnelResFile* library = KsVarnel_OpenMissionResource("missions.vrf");
  if (!library && failure) shellext_NoteLibraryFailure(failure);
  return library;
}

// Unlike shellext_OpenLibrary, this reports a failure itself: both attempts are noted, then the
// safe screen for the current scene is requested as the exit. The caller only has to stop on null.
VarnelResFile* shellext_OpenScreenLibrary(const char* name) {
  char path[96];
  DataLibraryPath(name, path, sizeof path);
  ShellLibraryFailure failure = {};
  VarnelResFile* library = xres_Open_Resource(path);
  if (!library) {
    // Noted before the second attempt, which replaces what the host remembers about the last file.
    shellext_NoteLibraryFailure(&failure);
    library = xres_Open_Resource(name);
  }
  if (library) return library;
  shellext_NoteLibraryFailure(&failure);
  shellext_ScreenLibraryFailed(&failure, shellext_Get_Cur_Scene());
  return nullptr;
}

// A shell resource that does not load would leave a null field that every
// screen uses: the run ends through the fatal request, naming it and the
// library by its path in the player's installation folder (where it was
// found, or where it is looked for first).
static int FailResource(const char* what) {
  const VarnelResFile* library = g_shellContext ? g_shellContext->library : nullptr;
  // sizeof does not evaluate its operand, so a null library does no harm here.
  char path[sizeof library->path + sizeof kDataResources];
  std::snprintf(path, sizeof path, "%s%s", library ? library->path : kDataResources, library ? "" : kShellLibrary);
  char shown[1024];
  char text[sizeof shown + 160];
  std::snprintf(text, sizeof text, "Cannot load %s from the shell library %s", what,
                KsVarnel_FilePath(path, shown, sizeof shown));
  Ostrel_LogError(kCategory, "%s", text);
  Ostrel_RequestFatalError("Vantis", text);
  // The fatal request comes back to this code, so the quit flag is set too, and the 0 lets a
  // caller fail with a single return statement.
  g_quitRequested = 1;
  return 0;
}

static VarnelActor* LoadActor(const char* name) {
  VarnelRect frame;
  xrect_Max_Rect(&frame);
  return xactanim_Res_Anim_Actor(g_shellContext->library, name, &frame, 0, 0, 0);
}

static int LoadFont(VarnelFont** slot, const char* name) {
  *slot = xfont_Res_Font(g_shellContext->library, name);
  return *slot ? 1 : FailResource(name);
}

// Returns 0 at the first thing that fails and leaves what was already loaded in the context.
// shellext_Close_Varnel copes with such a half-open shell, so it is the way to clean up after a
// failure as well.
int shellext_Open_Varnel(int argument) {
  (void)argument;
  ShellContext* shell = g_shellContext;
  if (!shell) return 0;
  char path[64];
  // Drive letter E gives "E:\KestraCD\resource\"; with no letter recorded, D is used.
  std::snprintf(path, sizeof path, "%c:\\KestraCD\\resource\\", g_installDriveLetter ? g_installDriveLetter : 'D');
  xres_SetResourcePath(path, 1);
  xres_SetResourcePath(kDataResources, 0);

  // Has to precede the library and font loading only in so far as a failure there returns early
  // and would leave the content tables unfilled.
  shellext_DetectInstalledContent();
  xerror_Clear_Varnel_Error();
  if (!asl_Open_ASL()) return 0;
  soundext_Open_Post_Sonary();
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();

  shell->library = xres_Open_Resource(kShellLibrary);
  if (!shell->library) return FailResource("the library itself");
  shell->palette = xpal_Res_Palette(shell->library, "standard");
  if (!shell->palette) return FailResource("palette standard");
  shell->icon_actor = LoadActor("icons");
  if (!shell->icon_actor) return FailResource("icons");
  shell->cursor_actor = LoadActor("cursors");
  if (!shell->cursor_actor) return FailResource("cursors");
  // The font IDs follow the load order: font8 is 0, font6 1, font12 2 and
  // font18 3; the DOS front end has only the first two.
  if (!LoadFont(&shell->font8, "font8") || !LoadFont(&shell->font6, "font6")) return 0;
  // The DOS front end skips this test altogether, leaving font12 and font18 as they were.
  if (!KsProfile_DosFrontend() && (!LoadFont(&shell->font12, "font12") || !LoadFont(&shell->font18, "font18")))
    return 0;

  // Off the framework's lists, so that no view teardown frees them.
  xpal_Free_Palette_From_System(shell->palette);
  xactor_Free_Actor_From_System(shell->icon_actor);
  xactor_Free_Actor_From_System(shell->cursor_actor);
  xstyle_Style_Set_Icon_Actor(shell->icon_actor);
  xcursor_Set_Default_Cursor_Actor(shell->cursor_actor);

  xcanvas_Enable_Screen_Diff();
  // This call returns 1, so reaching it means that the shell opened.
  return shellext_Load_Preferences();
}

// Undoes shellext_Open_Varnel: users of the actors first, then the actors and palette, the fonts,
// the library they were loaded from, and last the sound and ASL layers. The fields are set to null
// on the way, so a repeated close does not free the same objects again.
void shellext_Close_Varnel(void) {
  ShellContext* shell = g_shellContext;
  xcanvas_Disable_Screen_Diff();
  if (shell) {
    // The style and the cursor forget the actors before they go.
    if (shell->icon_actor) xstyle_Style_Clear_Icon_Actor();
    if (shell->cursor_actor) xcursor_Set_Default_Cursor_Actor(nullptr);
    // A shell that failed half-way still has them on the framework's lists:
    // they leave the lists before they are freed, never twice.
    xpal_Free_Palette_From_System(shell->palette);
    xactor_Free_Actor_From_System(shell->icon_actor);
    xactor_Free_Actor_From_System(shell->cursor_actor);
    if (shell->palette) xpal_Free_Palette(shell->palette);
    if (shell->icon_actor) xactor_Free_Actor(shell->icon_actor);
    if (shell->cursor_actor) xactor_Free_Actor(shell->cursor_actor);
    shell->palette = nullptr;
    shell->icon_actor = shell->cursor_actor = nullptr;
    // The font pointers are only dropped here; the fonts themselves go with the font module below.
    shell->font6 = shell->font8 = shell->font12 = shell->font18 = nullptr;
  }
  xfont_Destroy_Font_Module();
  if (shell && shell->library) xres_Close_Resource(shell->library);
  if (shell) shell->library = nullptr;
  soundext_Close_Post_Sonary();
  asl_Close_ASL();
}

// ---------------------------------------------------------------------------
// Scenes

void shellext_Open_Varnel_Scene(int scene) {
  // Escape and exit requests left by the previous scene are cleared, so that they do not carry
  // over into this one.
  xerror_Clear_Varnel_Escape();
  xerror_Clear_Varnel_Exit();
  xerror_Set_Varnel_Escape_Function(shellext_TryOpenOptions);
  if (!g_shellContext) return;
  g_shellContext->current_scene = scene;
  // Cleared at each opening, so that shellext_Close_Varnel_Scene sees only a sudden end asked for
  // during this scene. last_scene is left alone and still names the scene closed before.
  g_shellContext->sudden_end = 0;
}

void shellext_Close_Varnel_Scene(int scene) {
  if (g_shellContext) g_shellContext->last_scene = scene;
  xfade_ClearTimedText();
  // After a sudden end the screen is faded and copied by tasks that run later; otherwise the 320
  // by 200 screen is copied at once.
  if (g_shellContext && g_shellContext->sudden_end)
    KsShell_FadeAndSaveScene();
  else
    xcanvas_Copy_Screen_Portion_To_Diff(0, 0, 320, 200);
}

namespace {
VarnelTaskStepResult SaveFadedScene(void*) {
  xcanvas_Copy_Screen_Portion_To_Diff(0, 0, 320, 200);
  return VARNEL_TASK_DONE;
}
const VarnelTaskOps kSaveFadedSceneOps = {SaveFadedScene, nullptr, nullptr, nullptr};
}  // namespace

void KsShell_FadeAndSaveScene(void) {
  // The copy task goes under the fade: the fade runs first, and the copy is
  // taken of the faded screen.
  if (!varnel_task_push(&kSaveFadedSceneOps)) {
    // Without the copy task no fade is started either; the run is failed instead.
    KsRun_Fail("Cannot fade the scene out: the task stack is full");
    return;
  }
  shellext_Sudden_Scene_Fade();
}

void shellext_Sudden_Scene_Fade(void) {
  xviewadd_Clear_View();
  xfade_Start_Full_Fade(2, 2, 0, 0, 1);
  xcanvas_Push_Fade_Screen_To_Video_Task(0);
}

// Without a context the answer is -1 rather than a scene number.
ShellScene shellext_Get_Cur_Scene(void) { return g_shellContext ? (ShellScene)g_shellContext->current_scene : -1; }
ShellScene shellext_Get_Last_Scene(void) { return g_shellContext ? (ShellScene)g_shellContext->last_scene : -1; }
int shellext_Check_Last_Scene(ShellScene scene) { return shellext_Get_Last_Scene() == scene ? 1 : 0; }

// Decides whether a scene is over. It returns 0 while the scene goes on and leaves `out`
// untouched; on 1, `out` holds the scene to go to. Leaving by key or button marks a sudden end,
// whereas a scene that has simply finished goes to `next` without the mark.
int shellext_Check_Scene_Exit(ShellScene* out, ShellScene next, ShellScene skip, int finished) {
  uint16_t key = xio_Get_Key();
  // Both buttons are polled on every call, whatever the key was, so the outcome of one test never
  // decides whether the other is read.
  int right = xio_Right_Button_Release() != 0;
  int left = xio_Left_Button_Release() != 0;
  ShellScene chosen;
  // Enter (13) or the right button takes precedence over space or the left button when both arrive
  // in the same call.
  if (key == 13 || right) {
    chosen = skip;
  } else if (key == 32 || left) {
    // Space (32) or the left button moves on to `next` in the DOS front end; elsewhere it does the
    // same as Enter.
    chosen = KsProfile_DosFrontend() ? next : skip;
  } else {
    if (!finished) return 0;
    if (out) *out = next;
    return 1;
  }
  shellext_Sudden_Scene_End();
  if (out) *out = chosen;
  return 1;
}

void shellext_Sudden_Scene_End(void) {
  xsound_PurgeGmidSounds();
  // shellext_Close_Varnel_Scene reads this flag to choose the fade.
  if (g_shellContext) g_shellContext->sudden_end = 1;
}

int16_t shellext_Is_Sudden_Scene_End(void) { return g_shellContext ? (int16_t)g_shellContext->sudden_end : 0; }

int16_t j_xviewadd_Handle_View(void) { return xviewadd_Push_Handle_View_Task(); }

int shellext_Convert_Transition(int scene, int mark_sudden) {
  // The DOS front end has its own conversion, so the table below is not consulted for it.
  if (KsProfile_DosFrontend())
    return s_links.dos_convert_transition(scene, mark_sudden);
  for (const SceneTransitionRedirect* row = g_sceneTransitionRedirects; row->from != 0; ++row) {
    if (row->from != scene) continue;
    // Marked only when a row matches: scene 250 becomes 117 and ends suddenly, while a scene
    // without a row comes back unchanged and unmarked.
    if (mark_sudden) shellext_Sudden_Scene_End();
    return row->to;
  }
  return scene;
}

// ---------------------------------------------------------------------------
// Preferences and installed content

uint16_t shellext_GetTransitionsEnabled(void) { return g_shellPreferences.transitions_enabled; }
uint8_t shellext_GetClassicMissions(void) { return g_shellPreferences.classic_missions; }

int shellext_Load_Preferences(void) {
  KsPreferences_LoadRuntime();
  return 1;
}

void shellext_Set_Prefs_Sound(void) {
  s_links.set_music_volumes();
  const ShellPreferences& p = g_shellPreferences;
  // Each volume step is worth 8, less 1: a volume of 10 gives 79. Zero is handled apart, since the
  // formula would give -1, and switched-off music is sent as 0 too.
  hilevel_SetCdAuxVolume(p.music_enabled && p.music_volume ? p.music_volume * 8 - 1 : 0);
}

// Fills the ship and tour tables by trying to open each content file of the mission flight's
// edition, or of the 98 edition when there is no flight profile.
void shellext_DetectInstalledContent(void) {
  const KsFlightProfile* profile = KsProfile_MissionFlight();
  int edition = profile ? (int)profile->content : (int)KS_EDITION_98;
  // The files are probed again only when the edition has changed, which makes repeated calls
  // cheap.
  if (g_contentAvailabilityInitialized && edition == s_detectedEdition) return;
  s_detectedEdition = edition;
  g_contentAvailabilityInitialized = 1;
  char path[32];
  for (int n = 1; n <= 6; ++n) {
    std::snprintf(path, sizeof path, "Kestra Data\\ship%d.kid", n);
    // The file is opened just to learn whether it exists and is closed at once. File numbers start
    // at 1 and the table at 0, so ship3.kid sets g_availableShips[2].
    OstrelVfsFile* file = KsStorage_OpenInstallation((KsEditionId)edition, path);
    g_availableShips[n - 1] = file ? 1 : 0;
    if (file) KsFile_Close(file);
  }
  for (int n = 1; n <= 8; ++n) {
    std::snprintf(path, sizeof path, "Kestra Data\\tour%d.kid", n);
    OstrelVfsFile* file = KsStorage_OpenInstallation((KsEditionId)edition, path);
    g_availableTours[n - 1] = file ? 1 : 0;
    if (file) KsFile_Close(file);
  }
}

// ---------------------------------------------------------------------------
// Options and keyboard focus

int16_t shellext_TryOpenOptions(int16_t key) {
  (void)key;
  // Read before anything else and returned on both paths, so asking for the options does not alter
  // the scene's exit code.
  int16_t exit_code = xerror_Get_Varnel_Exit();
  int scene = shellext_Get_Cur_Scene();
  // No options while a dialog or fade is active, while the view time is still 0, or in scenes 360
  // to 363.
  if (xdialog_Is_Active_Dialog() || xfade_Fade_Active() || xview_Get_View_Time() == 0 || (scene >= 360 && scene <= 363))
    return exit_code;
  KsPort_RequestSettings();
  return exit_code;
}

// Asks for the settings without the checks of shellext_TryOpenOptions, and reads the exit code
// afterwards.
int16_t shellext_OpenOptionsAndSave(void) {
  KsPort_RequestSettings();
  return xerror_Get_Varnel_Exit();
}

void shellext_ShowOptionsDialog(KsOptionsCallback callback, void* data) { KsOptions_RequestSettings(callback, data); }

// Moves the focus one control in the arrow's direction, wrapping at the edges. The result tells
// whether the key was an arrow, not whether the focus moved.
int shellext_MoveGridFocus(int16_t* focus, const int16_t* xs, const int16_t* ys, int rows, int columns,
                           uint16_t key) {
  if (key != SHELL_KEY_UP && key != SHELL_KEY_DOWN && key != SHELL_KEY_LEFT && key != SHELL_KEY_RIGHT) return 0;
  int count = rows * columns;
  // An unusable grid or a focus outside it still returns 1: the arrow counts as handled and the
  // focus stays put.
  if (!focus || !xs || !ys || rows < 1 || columns < 1 || *focus < 0 || *focus >= count) return 1;
  const int start = *focus;
  int cell = start;
  // At most one pass over the grid: a move that comes back to the start
  // cell stops there.
  for (int moves = 0; moves < count; ++moves) {
    int row = cell / columns, column = cell % columns;
    // In a single column, left and right change nothing, so the loop ends at once on the start
    // cell.
    if (columns == 1) {
      if (key == SHELL_KEY_UP) cell = cell == 0 ? count - 1 : cell - 1;
      if (key == SHELL_KEY_DOWN) cell = cell == count - 1 ? 0 : cell + 1;
    } else {
      if (key == SHELL_KEY_UP) row = row == 0 ? rows - 1 : row - 1;
      // In a grid of 2 rows and 3 columns, down from cell 5 (row 1, column 2) wraps to row 0 and
      // gives cell 2.
      if (key == SHELL_KEY_DOWN) row = row == rows - 1 ? 0 : row + 1;
      if (key == SHELL_KEY_LEFT) column = column == 0 ? columns - 1 : column - 1;
      if (key == SHELL_KEY_RIGHT) column = column == columns - 1 ? 0 : column + 1;
      cell = row * columns + column;
    }
    // Cells with the same coordinates stand for one control, so the move goes on until the
    // position differs. If cells 0 and 1 of a three-column row share a position, right from 0
    // lands on 2.
    if (cell == start || xs[cell] != xs[start] || ys[cell] != ys[start]) break;
  }
  *focus = (int16_t)cell;
  return 1;
}

void shellext_FocusControl(const VarnelRect& control) {
  // The key's value is not needed; the call is made only for the read itself.
  xio_Get_Key();
  xio_Set_Mouse_Position((int16_t)((control.left + control.right) / 2), (int16_t)((control.top + control.bottom) / 2));
}

// `controls` runs parallel to `xs` and `ys`, with one entry per grid cell. After an arrow the
// pointer is put at the middle of the focused control, so that pointer and focus agree.
int shellext_FocusByKey(int16_t* focus, const int16_t* xs, const int16_t* ys, int rows, int columns,
                        const VarnelRect* const* controls) {
  const uint16_t key = xio_Get_Free_Key();
  if (!key || !shellext_MoveGridFocus(focus, xs, ys, rows, columns, key)) return 0;
  shellext_FocusControl(*controls[*focus]);
  return 1;
}

// Returns the index of the door under the point, or -1. It only ever sets a hover flag;
// shellext_StepDoor clears it after use.
int shellext_HoveredDoor(const VarnelRect* doors, int16_t x, int16_t y, int16_t* hovered) {
  for (int d = 0; d < 2; ++d) {
    const VarnelRect& r = doors[d];
    // The right and bottom edges lie outside: a door from 10 to 20 covers x 10 to 19. Where two
    // doors overlap, the first one wins.
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    hovered[d] = 1;
    return d;
  }
  return -1;
}

void shellext_ReleaseRoomInput(void) {
  xio_Clear_Key_Buttons();
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
}

VarnelSound* shellext_FindOrLoadMusic(const char* name, const char* library, int* loaded) {
  // Set first, so that music found already loaded and every failure report 0. Only music loaded by
  // this call is started and reported as 1.
  if (loaded) *loaded = 0;
  VarnelSound* music = xsound_Find_Gmid(name);
  if (music) return music;
  char path[96];
  std::snprintf(path, sizeof path, ":Kestra Data\\RESOURCE\\%s", library);
  VarnelResFile* file = xres_Open_Resource(path);
  if (!file) file = xres_Open_Resource(library);
  if (!file) return nullptr;
  music = xsound_Res_Music(file, name);
  // The file is closed whether or not the music loaded; the music is used after this, so it must
  // not depend on the open library.
  xres_Close_Resource(file);
  if (!music) return nullptr;
  soundext_Start_Resource_Sound(music);
  if (loaded) *loaded = 1;
  return music;
}

// Keeps the typing sound (effect 36) in step with requests. `playing` tells whether it runs and
// `asked` whether a start or stop came since the last settle. The result is 1 only when this call
// started the sound.
int shellext_TypingLoop(ShellTypingRequest request, int16_t* playing, int16_t* asked) {
  int started = 0;
  switch (request) {
    case SHELL_TYPING_START:
      // Repeated starts do not restart a sound that is already running; they only renew `asked`.
      if (!*playing) {
        soundext_Play_SFX(36);
        started = 1;
      }
      *playing = 1;
      *asked = 1;
      break;
    case SHELL_TYPING_STOP:
      if (*playing) soundext_Stop_SFX(36);
      *playing = 0;
      *asked = 1;
      break;
    case SHELL_TYPING_SETTLE:
      // With no request since the last settle the sound stops, so a caller keeps it going by
      // asking again before each settle.
      if (!*asked && *playing) {
        soundext_Stop_SFX(36);
        *playing = 0;
      }
      *asked = 0;
      break;
  }
  return started;
}

// Moves the door by one frame per call, opening while hovered and closing otherwise. The hover
// flag is used up here, so it must be set again before each step to keep the door open.
void shellext_StepDoor(VarnelActor* door, int16_t* hovered) {
  const bool sfx = ShellPreferences_GetSfxEnabled();
  if (*hovered) {
    if (door->state == 0 && sfx) soundext_Play_SFX(29);
    // Stops at the last frame: with 5 frames the state stays at 4.
    if (door->state + 1 < door->frame_count) door->state++;
    *hovered = 0;
  } else {
    // The closing sound belongs to the step from 1 to 0, when the door shuts, just as the opening
    // sound belongs to state 0.
    if (door->state == 1 && sfx) soundext_Play_SFX(30);
    if (door->state > 0) door->state--;
  }
}
