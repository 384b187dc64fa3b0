// The 1998 code's options request: it opens the settings overlay and calls
// the caller back once the overlay has closed (completion 1); the port
// cancels a request still pending when it stops.
#pragma once

typedef void (*KsOptionsCallback)(int completion, void* data);
void KsOptions_RequestSettings(KsOptionsCallback callback, void* data);
void KsOptions_SettingsClosed(void);
int KsOptions_CancelSettings(void);
