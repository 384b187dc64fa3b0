/*
 * Builds the application's UI in steps that depend on each other: the theme is read, the font
 * atlas is uploaded through a command buffer, and only then is the UI context created and given
 * both. A step that fails releases what the earlier ones acquired and reports a message through
 * Fail. Shutdown undoes this in reverse and clears the record.
 */
#include "app/settings/app_ui.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ostrel/files/vfs.h"
#include "ostrel/gpu/command_buffer.h"
#include "ostrel/ui/ui_theme.h"

static const size_t kFontFileLimit = 67108864;

// Returns 0 so that a failing caller can report and leave in one statement. A null or zero-sized
// buffer drops the message, and a long one is cut to fit.
static int Fail(char* error, size_t error_size, const char* format, ...) {
  if (error && error_size) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, error_size, format, args);
    va_end(args);
  }
  return 0;
}

int KsAppUi_Init(KsAppUi* app_ui, const char* font_path, char* error, size_t error_size) {
  if (!app_ui || !font_path || !font_path[0]) return Fail(error, error_size, "invalid application UI configuration");
  std::memset(app_ui, 0, sizeof *app_ui);
  OstrelVfs* vfs = Ostrel_GetVfs();
  // A theme document that does not load leaves the built-in theme, with a
  // warning naming the cause: the program's dialogs need no more.
  OstrelUiTheme theme;
  OstrelUi_ThemeLoadYaml(&theme, vfs, OSTREL_VFS_ROOT_RESOURCE, "ui-theme.yaml");
  OstrelCommandBuffer* command_buffer = Ostrel_AcquireCommandBuffer();
  if (!command_buffer) return Fail(error, error_size, "UI font upload command-buffer acquisition failed");
  if (!OstrelFontAtlas_LoadVfs(&app_ui->font, command_buffer, vfs, OSTREL_VFS_ROOT_RESOURCE, font_path,
                               kFontFileLimit)) {
    // The buffer is not submitted after a failed load, so it has to be cancelled here. Zeroing the
    // font drops whatever the load left in it.
    Ostrel_CancelCommandBuffer(command_buffer);
    std::memset(&app_ui->font, 0, sizeof app_ui->font);
    return Fail(error, error_size, "required UI font atlas RESOURCE/%s.{fnt,png} is missing, unreadable, or invalid",
                font_path);
  }
  if (!Ostrel_SubmitCommandBuffer(command_buffer)) {
    OstrelFontAtlas_Release(&app_ui->font);
    return Fail(error, error_size, "UI font atlas upload submission failed");
  }
  OstrelUiOptions options = {};
  app_ui->ui = OstrelUi_Create(&options);
  if (!app_ui->ui) {
    OstrelFontAtlas_Release(&app_ui->font);
    return Fail(error, error_size, "application UI context creation failed");
  }
  OstrelUi_SetTheme(app_ui->ui, &theme);
  OstrelUiFonts fonts = {&app_ui->font, &app_ui->font, 0.0f, 0.0f};
  OstrelUi_SetFonts(app_ui->ui, &fonts);
  return 1;
}

void KsAppUi_Shutdown(KsAppUi* app_ui) {
  if (!app_ui) return;
  // The context goes before the atlas because it was handed pointers to that font.
  if (app_ui->ui) OstrelUi_Destroy(app_ui->ui);
  OstrelFontAtlas_Release(&app_ui->font);
  std::memset(app_ui, 0, sizeof *app_ui);
}

OstrelUiContext* KsAppUi_Context(const KsAppUi* app_ui) { return app_ui ? app_ui->ui : nullptr; }
