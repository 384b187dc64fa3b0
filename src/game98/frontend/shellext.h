// The front-end shell: the layer between the host's front-end task and the
// screens and films of both front ends. It owns what lives for a whole
// front-end run (the framework's modules, the shell library with its
// palette, icon and cursor actors and fonts, the installed-content flags)
// and the scene bookkeeping every screen and film consults: the current
// and last scene, the sudden-end flag, the exit test of the films, the
// redirects used when transitions are off, the escape into the options and
// the keyboard focus over a screen's controls.
//
// The shell record is the host's `ShellContext` (g_shellContext). Two
// helpers of the scene's close live here too: KsShell_FadeAndSaveScene and
// the view task push j_xviewadd_Handle_View.
#pragma once
#include <cstdint>

#include "port/session/frontend.h"
#include "port/session/options.h"
#include "port/session/port.h"
#include "varnel/xrect.h"

// A scene number of the front end; -1 means none was chosen.
typedef int16_t ShellScene;

// Opens the shell for one front-end run: the framework's resource paths
// and modules, the shell library and its resources, the saved screen copy
// and the game preferences. 1, or 0 after a fatal request (the video or a
// shell resource could not be made).
int shellext_Open_Varnel(int argument);
// Why a screen's library did not open: the file (its path in the
// installation folder) and what is wrong with it. A search that found the
// file damaged in one place and missing in the next keeps the damaged one.
struct ShellLibraryFailure {
  char path[1024];
  const char* problem;
};
// Notes the last library search's failure into `failure`.
void shellext_NoteLibraryFailure(ShellLibraryFailure* failure);
// A file of scene `scene` that did not open: a box names the file and what
// is wrong with it, then the front end goes to the scene's safe screen (the
// failure rule's table, KsSafeScreen_Of), the nearest screen that does not
// need it; with none the run ends with exit code 1.
void shellext_ScreenLibraryFailed(const ShellLibraryFailure* failure, int scene);
// The mission library of the flight's installation (the combat room's
// list, the tours' missions); null when it does not open, with why in
// `failure` (may be null).
VarnelResFile* shellext_OpenMissionLibrary(ShellLibraryFailure* failure);
// A library ("bfmusic.vrf") from the data folder's resources or else the
// CD's; null when neither opens, with nothing said (for a library the
// caller can do without).
VarnelResFile* shellext_OpenLibrary(const char* name);
// A screen's own library ("combat64.vrf"), from the data folder's resources
// or else the CD's. When it does not open, the screen's safe screen (by the
// current scene) follows with a box naming
// the file (shellext_ScreenLibraryFailed), and the answer is null: the
// screen's entry returns at once.
VarnelResFile* shellext_OpenScreenLibrary(const char* name);
// The safe screen of a front-end scene whose library fails: its scene
// number and its name for the player; 0 for a scene without one.
int16_t shellext_SafeScene(int scene, const char** name);
void shellext_Close_Varnel(void);

// Around every scene: before its entry runs (exit code cleared, Esc asks
// for the options, the scene is current, no sudden end) and after its
// tasks are gone (last scene, subtitles cleared, the screen saved, faded
// first when the scene was cut short).
void shellext_Open_Varnel_Scene(int scene);
void shellext_Close_Varnel_Scene(int scene);
void KsShell_FadeAndSaveScene(void);
void shellext_Sudden_Scene_Fade(void);

ShellScene shellext_Get_Cur_Scene(void);
ShellScene shellext_Get_Last_Scene(void);
int shellext_Check_Last_Scene(ShellScene scene);

// The films' exit test, once a frame: Enter or the right button leave to
// `skip`, Space or the left button to `skip` (to `next` under the DOS front
// end), both cut the scene short; a finished film leaves to `next`.
// 1 with the scene in *out, else 0.
int shellext_Check_Scene_Exit(ShellScene* out, ShellScene next, ShellScene skip, int finished);
void shellext_Sudden_Scene_End(void);
int16_t shellext_Is_Sudden_Scene_End(void);
// Pushes the framework's view task; every screen and film pushes it last.
int16_t j_xviewadd_Handle_View(void);

// The redirect of a transit scene when transitions are off: its target, or
// the scene itself. With `mark_sudden` a redirect cuts the scene short.
int shellext_Convert_Transition(int scene, int mark_sudden);
struct SceneTransitionRedirect {
  int16_t from;
  int16_t to;
};
extern const SceneTransitionRedirect g_sceneTransitionRedirects[43];  // 42 rows and {0, 0}

uint16_t shellext_GetTransitionsEnabled(void);
uint8_t shellext_GetClassicMissions(void);
int shellext_Load_Preferences(void);
// The live sound preferences reach the music system and the CD volume.
void shellext_Set_Prefs_Sound(void);

// Looks for the installed craft and tours of the mission content in force,
// once per installation.
void shellext_DetectInstalledContent(void);
extern uint16_t g_contentAvailabilityInitialized;

// Esc in every scene: asks for the settings overlay unless a dialog is up,
// a fade runs, the view has not run yet or an in-flight menu is open;
// returns the exit code unchanged, so Esc never ends a scene.
int16_t shellext_TryOpenOptions(int16_t key);
int16_t shellext_OpenOptionsAndSave(void);
void shellext_ShowOptionsDialog(KsOptionsCallback callback, void* data);

enum : uint16_t {
  SHELL_KEY_UP = 0x4800,
  SHELL_KEY_DOWN = 0x5000,
  SHELL_KEY_LEFT = 0x4B00,
  SHELL_KEY_RIGHT = 0x4D00,
};
// Moves the focus over a grid of rows x columns cells (positions row by
// row in xs and ys) by an arrow key, passing over cells that share the
// start cell's position. 1 for an arrow key, else 0 with the focus as it was.
int shellext_MoveGridFocus(int16_t* focus, const int16_t* xs, const int16_t* ys, int rows, int columns,
                           uint16_t key);
// After an arrow key moved the focus: uses the key up (left waiting, it
// would move the focus again every frame) and puts the pointer in the
// middle of the control the focus now stands on.
void shellext_FocusControl(const VarnelRect& control);
// A room's arrow keys, once a frame: a free arrow key moves the focus over
// the room's grid (shellext_MoveGridFocus) and puts the pointer on the
// control of the new cell (`controls`, one a cell). 1 when it moved.
int shellext_FocusByKey(int16_t* focus, const int16_t* xs, const int16_t* ys, int rows, int columns,
                        const VarnelRect* const* controls);
// The door of a room's two (`doors`) under the pointer (x, y): 0 or 1, its
// flag in `hovered` set for this frame (shellext_StepDoor clears it), or -1.
int shellext_HoveredDoor(const VarnelRect* doors, int16_t x, int16_t y, int16_t* hovered);
// The end of a room: keys stop acting as buttons and the pointer goes with
// the room.
void shellext_ReleaseRoomInput(void);
// A room's music: the one already loaded under `name`, or else loaded from
// the room's library (`library`, in the data folder's RESOURCE folder, else
// in the current folder) and started. Null when neither has it. `loaded`
// (may be null) is set to 1 when this call loaded and started it, else 0.
struct VarnelSound* shellext_FindOrLoadMusic(const char* name, const char* library, int* loaded);

// The typing loop (effect 36) the rooms play while their texts type out.
// A start plays it unless it plays already, a stop stops it; both mark it
// asked for in this frame. The frame's settle stops a loop nobody asked for
// since the last settle. `playing` and `asked` are the room's own flags.
// 1 when a start began the sound, else 0.
enum ShellTypingRequest { SHELL_TYPING_START, SHELL_TYPING_STOP, SHELL_TYPING_SETTLE };
int shellext_TypingLoop(ShellTypingRequest request, int16_t* playing, int16_t* asked);
// One frame of a room door's animation: while `*hovered` it opens a frame
// at a time (sound 29 as it starts), else it closes (sound 30 as it
// shuts); `*hovered` is cleared for the next frame's hover test.
void shellext_StepDoor(struct VarnelActor* door, int16_t* hovered);

// What the shell reaches of the DOS edition's front end and sound; the
// application fills it once at start, and the link table checks both
// entries then.
struct KsShellLinks {
  void (*set_music_volumes)(void);  // the music system's music and effect volumes from the preferences
  int (*dos_convert_transition)(int scene, int mark_sudden);
};
void shellext_Bind(const KsShellLinks* links);  // null: none
const KsShellLinks* shellext_Links(void);
