// The choice dialog: a column of push buttons, one per string, and "Exit".
#pragma once
#include <cstdint>

#include "varnel/xdialog.h"

// strings: zero-terminated strings ended by an empty string. Schedules the
// dialog as a sub-dialog; the handler receives 1 for "Exit" and i + 1 for
// the i-th string. 1 when scheduled; 0 (nothing kept) when a button cannot
// be made, a sub-dialog is already pending or there are more than 64
// strings (logged).
int16_t xdlg_Schedule_Choices(const char* strings, VarnelDialogHandler handler, void* context);
