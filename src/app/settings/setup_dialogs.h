// The setup's two dialogs, shown at start-up before the game exists, each
// in a frame loop of its own over the application UI: the first-launch
// dialog (the three editions' game folders, the MT-32 and SC-55 ROMs and a
// preset that decides which edition runs the menus and which the flight),
// and the recovery dialog over a configuration that did not load, which
// never touches the player's file unless the player asks for the reset.
//
// Both answer 1 continue (the error buffer cleared), 2 quit (the player
// quit, pressed the UI's back input with no picker open, or closed the
// window), 0 failure with the message.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/platform/input.h"
#include "ostrel/ui/ui_context.h"

struct KsAppUi;
struct KsInstallationSet;

// `from_command_line` for 1993, 1994, 1998: that edition's folder came from
// the command line and is not written into the settings unless the player
// picks another. The error buffer may hold a message to show on entry.
int KsSetupUi_Run(KsAppUi* app_ui, KsInstallationSet* installations, const uint8_t from_command_line[3], char* error,
                  size_t error_size);
// The buffer holds the configuration's load error on entry.
int KsSetupUi_Recover(KsAppUi* app_ui, char* error, size_t error_size);

// Test seam: called in every dialog frame with the frame's copy of the
// platform's input, before the UI reads it, and the UI context (whose last
// frame's widgets tell where to point).
typedef void (*KsSetupUiFrameHook)(OstrelInputSnapshot* input, OstrelUiContext* ui, void* user);
void KsSetupUi_SetFrameHook(KsSetupUiFrameHook hook, void* user);
