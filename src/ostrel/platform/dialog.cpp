#include "ostrel/platform/dialog.h"

#include <SDL3/SDL.h>
#include <cstdlib>
#include <cstring>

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

bool Ostrel_ShowSimpleMessageBox(uint32_t sdl_flags, const char* title, const char* text) {
  if (s_hook) return s_hook(sdl_flags, title, text, s_hookUser);
  if (!Ostrel_DisplayAvailable()) {
    Ostrel_LogInfo("ostrel.dialog", "message box skipped without a display: %s: %s", title ? title : "",
                   text ? text : "");
    return false;
  }
  return SDL_ShowSimpleMessageBox(sdl_flags, title, text, g_ostrel.window.window);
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
    shown = SDL_ShowMessageBox(&data, &id);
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
