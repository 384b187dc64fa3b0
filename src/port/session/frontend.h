// The front-end task: runs the game's menus and films one scene at a time.
// Each scene's entry function builds its screen or film and pushes its own
// tasks above this one; when they pop, the framework's exit code names the
// next scene. A flight scene ends the front end with that scene as its
// result; an unknown scene ends it without a flight.
#pragma once
#include <cstdint>

struct VarnelActor;
struct VarnelFont;
struct VarnelPalette;
struct VarnelResFile;

// The 1998 front end's shell record, the task's state block. The shell owns
// the fields up to the sudden-end flag (what lives for a whole front-end
// run: its library, palette, icon and cursor actors, fonts and the scene
// bookkeeping); the task owns the six fields after it. Scenes use the
// shell's resources and never close them.
struct ShellContext {
  VarnelResFile* library;     // the shell library kestra.vrf
  VarnelPalette* palette;     // its palette "standard"
  VarnelActor* icon_actor;    // "icons", off the actor list
  VarnelActor* cursor_actor;  // "cursors", off the actor list
  VarnelFont* font6;
  VarnelFont* font8;
  VarnelFont* font12;  // null under the DOS front end
  VarnelFont* font18;  // null under the DOS front end
  int32_t current_scene;
  int32_t last_scene;  // the scene closed last; 1 before the first close
  int32_t sudden_end;  // the open scene was cut short: its close fades out
  int32_t scene;
  int32_t next_scene;
  int32_t done;       // end the front end at the next opening step
  int32_t no_flight;  // the end is not a flight
  int32_t step;       // 0 open, 1 the scene runs, 2 close, 3 advance
  uint8_t reserved[160];
};
static_assert(sizeof(ShellContext) == 256, "the shell record fills a task's state block");

extern ShellContext* g_shellContext;
extern int g_flightLoadingReplayFilm;  // the film room asked for a film playback

// The entries of the 1998 front end's scene table. Screens and films fill
// their entries when they exist; a scene whose entry is missing is handled
// as an unknown scene.
enum KsSceneEntry : int32_t {
  KS_SCENE_SHELL_TEST, KS_SCENE_LOGO640, KS_SCENE_TITLE, KS_SCENE_INTRO1, KS_SCENE_INTRO2, KS_SCENE_BRDG1,
  KS_SCENE_BRDG2, KS_SCENE_HANGAR3, KS_SCENE_OSSHT7, KS_SCENE_B2_640, KS_SCENE_B3_640, KS_SCENE_B4_640,
  KS_SCENE_KLOGO, KS_SCENE_CREDITS, KS_SCENE_REGISTER, KS_SCENE_B1B640, KS_SCENE_MAIN_MENU,
  KS_SCENE_TRAINING_DEPARTURE, KS_SCENE_TRAINING_FACILITY_FLIGHT, KS_SCENE_TRAIN, KS_SCENE_COMBAT,
  KS_SCENE_TOUR_DESK, KS_SCENE_FLET640, KS_SCENE_FILM_VIEW, KS_SCENE_BLUEPRINT, KS_SCENE_BRIEF, KS_SCENE_DEBRIEF,
  KS_SCENE_UNIFORM, KS_SCENE_PILOT_LOG, KS_SCENE_AWARD_BOX, KS_SCENE_SABOTAGE, KS_SCENE_SABOTAGE_MIDDLE,
  KS_SCENE_GFIRE, KS_SCENE_GHDONE, KS_SCENE_GHBAY, KS_SCENE_GHLAND, KS_SCENE_MORAVEK, KS_SCENE_GHBOOM,
  KS_SCENE_TOLVAN1, KS_SCENE_TOLVAN2, KS_SCENE_TOLVAN3, KS_SCENE_OUTPOST, KS_SCENE_PLANS, KS_SCENE_ASSAULT,
  KS_SCENE_RESCUE64, KS_SCENE_TORT640, KS_SCENE_MED640, KS_SCENE_DEATH640, KS_SCENE_AWARDS640,
  KS_SCENE_INFLIGHT_UI, KS_SCENE_DOCK, KS_SCENE_LEAVE1, KS_SCENE_LEAVE2, KS_SCENE_GOV1, KS_SCENE_GOV2,
  KS_SCENE_BOOM, KS_SCENE_SKARN, KS_SCENE_DINTRO, KS_SCENE_PROBE, KS_SCENE_SUNSHOT,
  KS_SCENE_ENTRY_COUNT,
  KS_SCENE_FLIGHT = -1,  // not an entry: the scene ends the front end with a flight
};
typedef void (*KsSceneEntryFunction)(ShellContext* shell);
void KsFrontend_SetSceneEntry(KsSceneEntry entry, KsSceneEntryFunction function);
KsSceneEntryFunction KsFrontend_SceneEntry(KsSceneEntry entry);  // null while unset

// One row of the scene table: the entry for a scene, whether the back
// surfaces are cleared first, and the film music a scene plays before it
// opens ("KestraCD\music\<name>.wav"), with where it plays.
enum KsSceneMusicOrder : int32_t {
  KS_MUSIC_NONE,
  KS_MUSIC_AFTER_CLEAR,             // clear, play
  KS_MUSIC_AFTER_CLEAR_CLEAR_AGAIN, // clear, play, clear again
  KS_MUSIC_BEFORE_CLEAR,            // play, clear
};
struct KsSceneRow {
  KsSceneEntry entry;
  int32_t clear;
  const char* music;  // null: none
  KsSceneMusicOrder music_order;
};
// The row for a scene, or null for a scene the table does not know.
const KsSceneRow* KsFrontend_SceneRow(int scene);

// What the front end needs of its neighbours above it: the DOS scene
// dispatcher and the shell (the flight mode's mission rules lie below and are
// called directly). The binder fills every entry and the start checks it:
// the front end calls them unguarded.
struct KsFrontendHooks {
  int (*dos_open_scene)(int scene, ShellContext* shell);
  int (*transitions_enabled)(void);
  int (*convert_transition)(int scene, int direction);
  int (*tour_available)(void);
  // Clears the 1998 display's back and auxiliary surfaces, without and
  // with a flip.
  void (*clear_surfaces)(void);
  void (*clear_display)(void);
  // Plays a film's music file once, without looping.
  void (*play_music)(const char* path);
  // The game sound layer in front-end mode.
  void (*set_front_sound)(void);
  // Stops and releases the front end's streamed audio.
  void (*stop_frontend_audio)(void);
  // The shell: opened for a whole front-end run and closed at its end; each
  // scene opened before its entry runs and closed after its tasks are gone;
  // the installed content looked up again before each scene opens.
  void (*open_shell)(int argument);
  void (*close_shell)(void);
  void (*open_scene)(int scene);
  void (*close_scene)(int scene);
  void (*detect_content)(void);
  // The 1998 display's window-procedure mode: 1 while the framework front
  // end owns the display.
  void (*set_display_window_mode)(int mode);
};
void KsFrontend_SetHooks(const KsFrontendHooks* hooks);  // null: none (the front end cannot run)
const KsFrontendHooks* KsFrontend_Hooks(void);

// Pushes and prepares the front-end task at scene `scene`; a failure fails the port.
void KsFrontend_Begin(int scene, int argument);
int KsFrontend_IsActive(void);
// 0 when the last front end ended without a flight, else its flight scene.
int KsFrontend_Result(void);
