// Blocking dialogs go through one seam: tests script it, and without a
// display the box is skipped and its text logged.
#pragma once
#include <cstddef>
#include <cstdint>

// Replaces the native box; returns what the native box would (true when shown).
// Only tests set one, since a native box would wait for a click; the program
// leaves it null and shows the native box.
typedef bool (*OstrelMessageBoxHook)(uint32_t sdl_flags, const char* title, const char* text, void* user);

void Ostrel_SetMessageBoxHook(OstrelMessageBoxHook hook, void* user);

// 1 when a native dialog can be shown on this machine.
int Ostrel_DisplayAvailable(void);

// Wraps `text` into lines of at most `columns` characters for a box: at
// spaces, a word longer than a line (a path) after its folder separators
// where it has them, else anywhere; line breaks already there are kept.
// Written into `out` (cut short to fit); returns `out`.
const char* Ostrel_WrapBoxText(const char* text, int columns, char* out, size_t capacity);
// How many characters a box's line holds on the display of the library's
// window (or the primary one): a box about half the display wide.
int Ostrel_BoxColumns(void);

// A simple modal box parented to the library's window (when there is one).
// The native box shows the text wrapped to the display; the hook sees it
// as given.
bool Ostrel_ShowSimpleMessageBox(uint32_t sdl_flags, const char* title, const char* text);

// ---- message boxes with buttons ----

struct SDL_MessageBoxData;

struct OstrelMessageBoxButton {
  int32_t identifier;
  const char* text;
  int32_t return_default;
  int32_t escape_default;
};

enum : int32_t { OSTREL_MESSAGEBOX_INFO = 0, OSTREL_MESSAGEBOX_WARNING = 1, OSTREL_MESSAGEBOX_ERROR = 2 };
enum { OSTREL_MESSAGEBOX_MAX_BUTTONS = 8 };

struct OstrelMessageBoxOptions {
  int32_t kind;
  const char* title;
  const char* message;
  const OstrelMessageBoxButton* buttons;
  int32_t button_count;
};

// Replaces the native box with buttons; writes the pressed identifier (-1:
// closed without a button) and returns what the native box would (true when shown).
typedef bool (*OstrelButtonBoxHook)(const SDL_MessageBoxData* data, int* pressed, void* user);
void Ostrel_SetButtonBoxHook(OstrelButtonBoxHook hook, void* user);

// A modal box with 1 .. 8 buttons; 1 when shown. Without a display the box
// is skipped, its text logged, and 0 returned with the identifier -1.
int Ostrel_ShowMessageBox(const OstrelMessageBoxOptions* options, int32_t* pressed);

// ---- folder picker ----

struct SDL_Mutex;

enum : int32_t {
  OSTREL_FOLDER_PENDING = 0,
  OSTREL_FOLDER_SELECTED = 1,
  OSTREL_FOLDER_CANCELLED = 2,
  OSTREL_FOLDER_FAILED = 3,
};

struct OstrelFolderDialog {
  SDL_Mutex* mutex;
  int32_t state;
  char path[1024];
  char error[256];
};

struct OstrelFolderDialogOptions {
  const char* title;
  const char* accept_label;
  const char* cancel_label;
  const char* initial_location;
};

// Opens the native folder picker; poll the returned record each frame.
OstrelFolderDialog* Ostrel_ShowOpenFolderDialog(const OstrelFolderDialogOptions* options);
int32_t Ostrel_PollFolderDialog(OstrelFolderDialog* dialog, char* path, size_t path_capacity, char* error,
                                size_t error_capacity);
void Ostrel_DestroyFolderDialog(OstrelFolderDialog* dialog);
// The picker's completion, on whatever thread SDL calls it.
void Ostrel_FolderDialogCallback(void* dialog, const char* const* file_list, int filter);
