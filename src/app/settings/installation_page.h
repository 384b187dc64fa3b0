// The settings overlay's installation page: the "Original Installations"
// rows of the Game page, the SC-55 and MT-32 ROM pickers of the Audio page,
// the overlay's one file picker, and the check the overlay's commit runs
// first. Every edit goes into the overlay's draft, which the caller passes
// in; new game folders take effect after a restart, since the installations
// are bound once at start-up.
//
// The functions that can fail while drawing return 0 with a message for the
// overlay's error line.
#pragma once
#include <cstddef>

#include "ostrel/ui/ui_context.h"

struct KsSettings;

// Creates the picker; 0 with "Could not open the game folder chooser.".
int KsInstallationPage_Init(char* error, size_t error_size);
void KsInstallationPage_Shutdown(void);
// Closes an open picker (its next draw reports the cancel once).
void KsInstallationPage_CancelPicker(void);
int KsInstallationPage_PickerOpen(void);

// The "Original Installations" section over the draft's three game folders.
int KsInstallationPage_Draw(OstrelUiContext* ui, KsSettings* draft, char* error, size_t error_size);
// The picker's modal, after the overlay's window; a chosen path goes into
// the draft.
int KsInstallationPage_DrawPicker(OstrelUiContext* ui, KsSettings* draft, char* error, size_t error_size);
int KsInstallationPage_OpenSc55Picker(const char* current, char* error, size_t error_size);
// `control` 1: the control ROM; 0: the PCM ROM.
int KsInstallationPage_OpenMt32Picker(int control, const char* current, char* error, size_t error_size);

// Whether the draft's editions, folders and music can be committed: what the
// running program needs now must be bound at start-up, what is used only
// after the next start may be a folder named in the draft. Changed folders
// are checked and replaced by their resolved form in the draft.
int KsInstallationPage_Validate(KsSettings* draft, char* error, size_t error_size);
