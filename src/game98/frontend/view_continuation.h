// The continuation tasks of the screens and films of both front ends. A
// scene pushes its continuation and then the framework's view task; when
// the scene sets the exit code the view task pops and the continuation
// runs: it closes the scene's music, refreshes the shell's sound effects,
// restores the framework's view and viewport, and at its end frees the
// scene's handles and closes its libraries. The end repeats every release
// that must not leak, because clearing the stack runs ends without steps.
//
// Also here: the generic continuation of the DOS front end's screens
// (KsScene_RunView) and the two waits on a piece of music
// (KsTitle_WaitForMusic, KsHangar3_WaitForTransition).
#pragma once
#include <cstdint>

#include "varnel/task.h"
#include "varnel/xmemhdl.h"

struct VarnelResFile;
struct VarnelSound;
struct KsFilmFinish;

// The state block of a continuation task.
struct KsViewContinuation {
  VarnelResFile* library;         // the scene's library, closed at the end
  VarnelResFile* second_library;  // a second library of the scene, or null
  int32_t flag;                   // the flag the scene passed, or a film's own mark
  int32_t step;                   // a film's own steps
  const KsFilmFinish* film;       // how the scene finishes
};

enum KsSfxRefresh : uint8_t {
  KS_SFX_KEEP,        // nothing
  KS_SFX_RESET,       // the shell's effect cache reset (soundext_ResetEnabledSfxCache)
  KS_SFX_RESET_1998,  // the same, skipped under the DOS front end
  KS_SFX_RECHECK,     // the effects preference read again (soundext_RecheckSfxPreference)
};
enum KsViewRestore : uint8_t {
  KS_VIEW_KEEP,
  KS_VIEW_RESET,                   // erase on for the view and its frames, frame 0 the canvas
  KS_VIEW_RESET_UNLESS_FLAG,
  KS_VIEW_ERASE,                   // erase on again, frames as they are
  KS_VIEW_ERASE_UNLESS_FLAG,
};

// How one screen or film finishes. Its step closes the music (the DOS twin
// under the DOS front end when there is one), refreshes the sound effects,
// clears the view's update function, restores the view and leaves the
// low-resolution viewport, in that order, and is done. A scene whose
// finish takes more steps gives its own `finish` in place of all that.
struct KsFilmFinish {
  void (*close_music)(void);      // the scene's own close, or null
  void (*dos_close_music)(void);  // its DOS twin; null: the own close serves both front ends
  uint8_t close_1998_only;        // the own close is skipped under the DOS front end
  uint8_t sfx;                    // KsSfxRefresh
  uint8_t view;                   // KsViewRestore
  uint8_t low_res_off;
  int8_t first_preset;            // frame-rate preset before anything else, -1 none
  uint8_t first_preset_needs_flag;
  int8_t view_preset;             // frame-rate preset before the view restore, -1 none
  uint8_t keep_handles_with_flag; // the flag says the handles were never made
  VarnelHandle* handles[2];       // freed and zeroed at the end
  VarnelTaskStepResult (*finish)(KsViewContinuation* state);  // the scene's own steps, or null
  void (*release)(KsViewContinuation* state);                 // further releases at the end, or null
};

// How a room of the concourse finishes: its own music close, the effects
// cache reset, erase on again with the frames as they are, no frame-rate
// preset, and its own releases.
constexpr KsFilmFinish KsViewContinuation_RoomFinish(void (*close_music)(void),
                                                     void (*release)(KsViewContinuation* state)) {
  KsFilmFinish f = {};
  f.close_music = close_music;
  f.sfx = KS_SFX_RESET;
  f.view = KS_VIEW_ERASE;
  f.first_preset = -1;
  f.view_preset = -1;
  f.release = release;
  return f;
}

// Pushes the continuation with its state and then the view task; returns
// what the view task's push returns. With more than 6 tasks on the stack,
// or when a push fails, the port fails (an internal error) and 0 is returned.
int16_t KsViewContinuation_RunView(const KsFilmFinish* film, VarnelResFile* library, VarnelResFile* second_library,
                                   int32_t flag);
// The pieces of a finish, for scenes with steps of their own.
void KsViewContinuation_CloseMusic(const KsFilmFinish* film);
void KsViewContinuation_RefreshSfx(uint8_t refresh);
void KsViewContinuation_ResetView(void);
void KsViewContinuation_FreeHandle(VarnelHandle* handle);

// The generic continuation: its step calls `finish` once with its state and
// runs again, then is done; its end calls `release` (when not null).
struct KsSceneContinuation {
  void (*finish)(void* state);
  void (*release)(void* state);
  int32_t done;
};
int16_t KsScene_RunView(void (*finish)(void* state), void (*release)(void* state));

// Waits on a piece of music while the music system serves the front end:
// the title's until its closing music has stopped (one instance plays),
// the hangar's until its transition music has started. Nothing is pushed
// when there is nothing to wait for; otherwise the wait task's state.
// The hangar's wait ends after this many frames even when the transition
// music never starts.
enum : int32_t { KS_HANGAR_WAIT_FRAMES = 300 };
void* KsTitle_WaitForMusic(VarnelSound* music);
void* KsHangar3_WaitForTransition(VarnelSound* music);
