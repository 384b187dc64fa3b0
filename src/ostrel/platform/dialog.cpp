#include "ostrel/platform/dialog.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

static OstrelMessageBoxHook s_hook;
static void* s_hookUser;

void Ostrel_SetMessageBoxHook(OstrelMessageBoxHook hook, void* user) {
  s_hook = hook;
  s_hookUser = hook ? user : nullptr;
}

static int EnvSet(const char* name) {
  const char* value = SDL_getenv_unsafe(name);
  return value && value[0];
}

int Ostrel_DisplayAvailable(void) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return 0;
    return SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0;
  }
#if defined(_WIN32) || defined(__APPLE__)
  return 1;
#else
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
#endif
}

// ---- wrapping ----

namespace {

struct WrapOut {
  char* out;
  size_t capacity, used;
  void Put(char c) {
    if (used + 1 < capacity) out[used++] = c;
  }
  void Put(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) Put(text[i]);
  }
};

bool IsFolderSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

const char* Ostrel_WrapBoxText(const char* text, int columns, char* out, size_t capacity) {
  if (!out || capacity == 0) return out;
  WrapOut w = {out, capacity, 0};
  if (columns < 8) columns = 8;
  const size_t width = (size_t)columns;
  size_t line = 0;  // characters on the current line
  for (const char* p = text ? text : ""; *p;) {
    if (*p == '\n') {
      w.Put('\n');
      line = 0;
      ++p;
      continue;
    }
    if (*p == ' ') {
      // Spaces between words; none at the start of a wrapped line.
      size_t spaces = 0;
      while (p[spaces] == ' ') ++spaces;
      size_t word = 0;
      while (p[spaces + word] && p[spaces + word] != ' ' && p[spaces + word] != '\n') ++word;
      if (line > 0 && word > 0 && line + spaces + word > width) {
        w.Put('\n');
        line = 0;
      } else if (line > 0 || word == 0) {
        w.Put(p, spaces);
        line += spaces;
      }
      p += spaces;
      continue;
    }
    size_t word = 0;
    while (p[word] && p[word] != ' ' && p[word] != '\n') ++word;
    if (line > 0 && line + word > width) {
      w.Put('\n');
      line = 0;
    }
    // A word longer than a line is cut after the last separator that fits,
    // else at the line's end.
    while (word > width - line) {
      size_t cut = width - line;
      for (size_t i = cut; i > 1; --i)
        if (IsFolderSeparator(p[i - 1])) {
          cut = i;
          break;
        }
      w.Put(p, cut);
      w.Put('\n');
      p += cut;
      word -= cut;
      line = 0;
    }
    w.Put(p, word);
    line += word;
    p += word;
  }
  out[w.used] = '\0';
  return out;
}

int Ostrel_BoxColumns(void) {
  SDL_DisplayID display = g_ostrel.window.window ? SDL_GetDisplayForWindow(g_ostrel.window.window) : 0;
  if (!display) display = SDL_GetPrimaryDisplay();
  SDL_Rect bounds = {};
  int columns = 80;
  // About 7 pixels a character in the boxes' font; half the display wide.
  if (display && SDL_GetDisplayBounds(display, &bounds) && bounds.w > 0) columns = bounds.w / 2 / 7;
  return columns < 40 ? 40 : columns > 100 ? 100 : columns;
}

// ---- the native box ----

#if defined(__linux__)
// Under X11, SDL shows a box in a child process that it forks and then waits
// for, retrying the wait when a signal interrupts it. That child inherited
// the program's signal handlers, so SIGTERM did not end it, and it outlived
// the program when the program was killed; the program, blocked in the
// wait, ignored SIGTERM. So the box is shown from a thread of its own while
// the main thread watches for SIGTERM and SIGINT (without touching the
// display, which the box thread uses): such a signal ends the box's process
// and leaves a quit request for the program. The child takes the default
// signal handlers and is killed when the box thread ends, so it never
// outlives the program, however the program ends.
namespace {

thread_local bool t_boxThread = false;
std::atomic<pid_t> s_programPid{0};
std::atomic<int> s_boxSignal{0};

struct sigaction s_boxPreviousTerm, s_boxPreviousInt;

// The signal also reaches the handler the box's watch replaced (the
// program's own, or SDL's that queues the quit event).
void OnBoxSignal(int signal) {
  s_boxSignal = 1;
  const struct sigaction& previous = signal == SIGTERM ? s_boxPreviousTerm : s_boxPreviousInt;
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
      previous.sa_handler != OnBoxSignal)
    previous.sa_handler(signal);
}

void BoxChildAfterFork() {
  if (!t_boxThread) return;
  // SDL's threads block SIGTERM and SIGINT, and the child inherits the mask.
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  sigaddset(&terminate, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The program may have ended before the line above.
  if (getppid() != s_programPid.load()) _exit(1);
}

struct BoxCall {
  const SDL_MessageBoxData* data;
  int id;
  bool shown;
  std::atomic<pid_t> thread_id;
  std::atomic<bool> done;
};

int SDLCALL RunBox(void* user) {
  BoxCall* call = static_cast<BoxCall*>(user);
  t_boxThread = true;
  call->thread_id = gettid();
  call->shown = SDL_ShowMessageBox(call->data, &call->id);
  call->done = true;
  return 0;
}

// Ends the processes that the box thread started (the box's own).
void EndBoxProcesses(pid_t thread_id) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/children", (int)thread_id);
  FILE* file = std::fopen(path, "r");
  if (!file) return;
  long pid = 0;
  while (std::fscanf(file, "%ld", &pid) == 1)
    if (pid > 0) kill((pid_t)pid, SIGTERM);
  std::fclose(file);
}

// Whether the box thread has started the box's process (it then only waits
// for it, and leaves the program's display connection alone).
bool BoxProcessRunning(pid_t thread_id) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/children", (int)thread_id);
  FILE* file = std::fopen(path, "r");
  if (!file) return false;
  long pid = 0;
  const bool running = std::fscanf(file, "%ld", &pid) == 1 && pid > 0;
  std::fclose(file);
  return running;
}

// Whether the player closed the program's window (or the session asked it
// to quit) while the box was up; the request stays queued for the program.
bool WindowCloseRequested(void) {
  if (!g_ostrel.window.window || !SDL_IsMainThread()) return false;
  SDL_PumpEvents();
  SDL_Event event;
  return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_EVENT_QUIT, SDL_EVENT_QUIT) > 0 ||
         SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_EVENT_WINDOW_CLOSE_REQUESTED,
                        SDL_EVENT_WINDOW_CLOSE_REQUESTED) > 0;
}

// The button a choice of OK would press: the Return key's default.
int DefaultButton(const SDL_MessageBoxData* data) {
  for (int i = 0; i < data->numbuttons; ++i)
    if (data->buttons[i].flags & SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT) return data->buttons[i].buttonID;
  return data->numbuttons > 0 ? data->buttons[0].buttonID : -1;
}

}  // namespace

static bool ShowNativeBoxAsIs(const SDL_MessageBoxData* data, int* id) {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, [] { pthread_atfork(nullptr, nullptr, BoxChildAfterFork); });
  s_programPid = getpid();
  s_boxSignal = 0;
  struct sigaction watch = {}, old_term = {}, old_int = {};
  watch.sa_handler = OnBoxSignal;
  sigemptyset(&watch.sa_mask);
  sigaction(SIGTERM, nullptr, &old_term);
  sigaction(SIGINT, nullptr, &old_int);
  s_boxPreviousTerm = old_term;
  s_boxPreviousInt = old_int;
  sigaction(SIGTERM, &watch, nullptr);
  sigaction(SIGINT, &watch, nullptr);
  BoxCall call = {data, -1, false, {0}, {false}};
  SDL_Thread* thread = SDL_CreateThread(RunBox, "message box", &call);
  if (!thread) {
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGINT, &old_int, nullptr);
    return SDL_ShowMessageBox(data, id);
  }
  // Closing the program's window while the box is up answers the box as
  // OK would (the box's own process is ended); before, the window ignored it.
  bool closed = false;
  while (!call.done) {
    const pid_t thread_id = call.thread_id;
    if (s_boxSignal && thread_id) {
      EndBoxProcesses(thread_id);
    } else if (!closed && thread_id && BoxProcessRunning(thread_id) && WindowCloseRequested()) {
      closed = true;
      EndBoxProcesses(thread_id);
    }
    SDL_Delay(20);
  }
  SDL_WaitThread(thread, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  if (closed && !s_boxSignal) {
    Ostrel_LogInfo("ostrel.dialog", "message box closed with the program's window");
    *id = DefaultButton(data);
    return true;
  }
  if (s_boxSignal) {
    Ostrel_LogInfo("ostrel.dialog", "message box ended by a signal: the program is asked to quit");
    Ostrel_RequestQuit();
    *id = -1;
  } else {
    *id = call.id;
  }
  return call.shown;
}
#else
static bool ShowNativeBoxAsIs(const SDL_MessageBoxData* data, int* id) { return SDL_ShowMessageBox(data, id); }
#endif

#if defined(__linux__)
// When a box closes on an X server without a window manager, nobody gives
// the keyboard back to the program's window: the focus falls to the root
// (or to nothing), the window reports it lost, and the game stayed paused
// until the player pressed a key. So the window takes the keyboard back
// itself, but only where no window has it (a window manager that gave it
// to another program keeps its choice). Xlib is the one SDL already loaded;
// it is looked up rather than linked, so a build without X11 has no need
// of it.
static void TakeKeyboardBack(void) {
  SDL_Window* window = g_ostrel.window.window;
  if (!window || !SDL_IsMainThread() || (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)))
    return;
  SDL_PropertiesID props = SDL_GetWindowProperties(window);
  void* display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
  const unsigned long xwindow = (unsigned long)SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
  if (!display || !xwindow) return;
  using GetFocus = int (*)(void*, unsigned long*, int*);
  using SetFocus = int (*)(void*, unsigned long, int, unsigned long);
  using RootOf = unsigned long (*)(void*);
  using Flush = int (*)(void*);
  static const GetFocus get_focus = (GetFocus)dlsym(RTLD_DEFAULT, "XGetInputFocus");
  static const SetFocus set_focus = (SetFocus)dlsym(RTLD_DEFAULT, "XSetInputFocus");
  static const RootOf root_of = (RootOf)dlsym(RTLD_DEFAULT, "XDefaultRootWindow");
  static const Flush flush = (Flush)dlsym(RTLD_DEFAULT, "XFlush");
  if (!get_focus || !set_focus || !root_of || !flush) return;
  unsigned long focus = 0;
  int revert = 0;
  get_focus(display, &focus, &revert);
  const unsigned long kNone = 0, kPointerRoot = 1, kRevertToParent = 2, kCurrentTime = 0;
  if (focus != kNone && focus != kPointerRoot && focus != root_of(display)) return;
  set_focus(display, xwindow, (int)kRevertToParent, kCurrentTime);
  flush(display);
}
#else
static void TakeKeyboardBack(void) {}
#endif

// The native boxes do not wrap long lines: a long reason ran off the screen.
static bool ShowNativeBox(const SDL_MessageBoxData* data, int* id) {
  static char wrapped[4096];
  SDL_MessageBoxData copy = *data;
  copy.message = Ostrel_WrapBoxText(data->message, Ostrel_BoxColumns(), wrapped, sizeof wrapped);
  const bool shown = ShowNativeBoxAsIs(&copy, id);
  TakeKeyboardBack();
  return shown;
}

bool Ostrel_ShowSimpleMessageBox(uint32_t sdl_flags, const char* title, const char* text) {
  if (s_hook) return s_hook(sdl_flags, title, text, s_hookUser);
  if (!Ostrel_DisplayAvailable()) {
    Ostrel_LogInfo("ostrel.dialog", "message box skipped without a display: %s: %s", title ? title : "",
                   text ? text : "");
    return false;
  }
  static const SDL_MessageBoxButtonData kOk = {
      SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
  SDL_MessageBoxData data;
  SDL_zero(data);
  data.flags = sdl_flags;
  data.window = g_ostrel.window.window;
  data.title = title;
  data.message = text;
  data.numbuttons = 1;
  data.buttons = &kOk;
  int id = -1;
  return ShowNativeBox(&data, &id);
}

// ---- message boxes with buttons ----

static OstrelButtonBoxHook s_buttonHook;
static void* s_buttonHookUser;

void Ostrel_SetButtonBoxHook(OstrelButtonBoxHook hook, void* user) {
  s_buttonHook = hook;
  s_buttonHookUser = hook ? user : nullptr;
}

static SDL_MessageBoxFlags KindFlag(int32_t kind) {
  if (kind == OSTREL_MESSAGEBOX_WARNING) return SDL_MESSAGEBOX_WARNING;
  if (kind == OSTREL_MESSAGEBOX_ERROR) return SDL_MESSAGEBOX_ERROR;
  return SDL_MESSAGEBOX_INFORMATION;
}

int Ostrel_ShowMessageBox(const OstrelMessageBoxOptions* options, int32_t* pressed) {
  if (pressed) *pressed = -1;
  if (!options || !options->title || !options->message || !options->buttons || options->button_count < 1 ||
      options->button_count > OSTREL_MESSAGEBOX_MAX_BUTTONS) {
    SDL_SetError("invalid Ostrel message box options");
    return 0;
  }
  if (options->kind < 0 || options->kind > 2) {
    SDL_SetError("invalid Ostrel message box kind");
    return 0;
  }
  SDL_MessageBoxButtonData buttons[OSTREL_MESSAGEBOX_MAX_BUTTONS] = {};
  for (int32_t i = 0; i < options->button_count; ++i) {
    const OstrelMessageBoxButton& b = options->buttons[i];
    if (!b.text || !b.text[0]) {
      SDL_SetError("invalid Ostrel message box button");
      return 0;
    }
    buttons[i].flags = (b.return_default ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0u) |
                       (b.escape_default ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0u);
    buttons[i].buttonID = b.identifier;
    buttons[i].text = b.text;
  }
  SDL_MessageBoxData data;
  SDL_zero(data);
  data.flags = KindFlag(options->kind);
  data.window = g_ostrel.window.window;
  data.title = options->title;
  data.message = options->message;
  data.numbuttons = options->button_count;
  data.buttons = buttons;
  int id = -1;
  bool shown;
  if (s_buttonHook) {
    shown = s_buttonHook(&data, &id, s_buttonHookUser);
  } else if (!Ostrel_DisplayAvailable()) {
    Ostrel_LogInfo("ostrel.dialog", "message box skipped without a display: %s: %s", options->title,
                   options->message);
    SDL_SetError("no display for the message box");
    return 0;
  } else {
    shown = ShowNativeBox(&data, &id);
    if (!shown) Ostrel_LogError("ostrel.dialog", "could not show message box: %s", SDL_GetError());
  }
  if (!shown) return 0;
  if (pressed) *pressed = id;
  return 1;
}

// ---- folder picker ----

void Ostrel_FolderDialogCallback(void* user, const char* const* file_list, int) {
  OstrelFolderDialog* dialog = static_cast<OstrelFolderDialog*>(user);
  if (!dialog) return;
  SDL_LockMutex(dialog->mutex);
  if (!file_list) {
    dialog->state = OSTREL_FOLDER_FAILED;
    Ostrel_CopyString(dialog->error, sizeof dialog->error, SDL_GetError());
  } else if (!file_list[0]) {
    dialog->state = OSTREL_FOLDER_CANCELLED;
  } else if (std::strlen(file_list[0]) < sizeof dialog->path) {
    Ostrel_CopyString(dialog->path, sizeof dialog->path, file_list[0]);
    dialog->state = OSTREL_FOLDER_SELECTED;
  } else {
    dialog->state = OSTREL_FOLDER_FAILED;
    Ostrel_CopyString(dialog->error, sizeof dialog->error, "selected path is too long");
  }
  SDL_UnlockMutex(dialog->mutex);
}

static OstrelFolderDialog* CreateFolderDialog(void) {
  OstrelFolderDialog* dialog = (OstrelFolderDialog*)SDL_calloc(1, sizeof(OstrelFolderDialog));
  if (!dialog) return nullptr;
  dialog->mutex = SDL_CreateMutex();
  if (!dialog->mutex) {
    SDL_free(dialog);
    return nullptr;
  }
  dialog->state = OSTREL_FOLDER_PENDING;
  return dialog;
}

OstrelFolderDialog* Ostrel_ShowOpenFolderDialog(const OstrelFolderDialogOptions* options) {
  if (!g_ostrel.initialised) return nullptr;
  OstrelFolderDialog* dialog = CreateFolderDialog();
  if (!dialog) return nullptr;
  if (!Ostrel_DisplayAvailable()) {
    Ostrel_LogInfo("ostrel.dialog", "folder picker skipped without a display: %s",
                   options && options->title ? options->title : "");
    dialog->state = OSTREL_FOLDER_FAILED;
    Ostrel_CopyString(dialog->error, sizeof dialog->error, "no display for the folder picker");
    return dialog;
  }
  SDL_PropertiesID props = SDL_CreateProperties();
  bool ok = props != 0;
  if (ok && g_ostrel.window.window)
    ok = SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_WINDOW_POINTER, g_ostrel.window.window);
  if (ok) ok = SDL_SetBooleanProperty(props, SDL_PROP_FILE_DIALOG_MANY_BOOLEAN, false);
  if (ok && options && options->title) ok = SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, options->title);
  if (ok && options && options->accept_label)
    ok = SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_ACCEPT_STRING, options->accept_label);
  if (ok && options && options->cancel_label)
    ok = SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_CANCEL_STRING, options->cancel_label);
  if (ok && options && options->initial_location)
    ok = SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING, options->initial_location);
  if (!ok) {
    if (props) SDL_DestroyProperties(props);
    SDL_DestroyMutex(dialog->mutex);
    SDL_free(dialog);
    return nullptr;
  }
  SDL_ShowFileDialogWithProperties(SDL_FILEDIALOG_OPENFOLDER, Ostrel_FolderDialogCallback, dialog, props);
  SDL_DestroyProperties(props);
  return dialog;
}

int32_t Ostrel_PollFolderDialog(OstrelFolderDialog* dialog, char* path, size_t path_capacity, char* error,
                                size_t error_capacity) {
  if (!dialog) return OSTREL_FOLDER_FAILED;
  SDL_LockMutex(dialog->mutex);
  int32_t state = dialog->state;
  if (state == OSTREL_FOLDER_SELECTED && path && path_capacity) Ostrel_CopyString(path, path_capacity, dialog->path);
  if (state == OSTREL_FOLDER_FAILED && error && error_capacity) Ostrel_CopyString(error, error_capacity, dialog->error);
  SDL_UnlockMutex(dialog->mutex);
  return state;
}

void Ostrel_DestroyFolderDialog(OstrelFolderDialog* dialog) {
  if (!dialog) return;
  SDL_LockMutex(dialog->mutex);
  bool pending = dialog->state == OSTREL_FOLDER_PENDING;
  SDL_UnlockMutex(dialog->mutex);
  if (pending) return;  // the picker's completion still writes into the record
  SDL_DestroyMutex(dialog->mutex);
  SDL_free(dialog);
}
