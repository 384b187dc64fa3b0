// The application's one UI context, shared by the host's own screens (the
// setup dialogs and the settings overlay): the toolkit context, the theme
// from the resource folder's ui-theme.yaml and the UI font atlas, which
// serves both regular text and titles. Created during setup, before any
// dialog can show, and destroyed near the end of shutdown.
#pragma once
#include <cstddef>

#include "ostrel/draw2d/font_atlas.h"
#include "ostrel/ui/ui_context.h"

struct KsAppUi {
  OstrelUiContext* ui;   // owned
  OstrelFontAtlas font;  // owned
};

// `font_path` is the atlas's path below the resource folder without its
// extension (the settings' ui.font). 0 with a message on failure; the record
// then holds nothing (and is untouched when the arguments are invalid).
int KsAppUi_Init(KsAppUi* app_ui, const char* font_path, char* error, size_t error_size);
// Safe on a cleared record and twice.
void KsAppUi_Shutdown(KsAppUi* app_ui);
OstrelUiContext* KsAppUi_Context(const KsAppUi* app_ui);
