// The settings overlay's Video page: the display options (fullscreen, HDR
// output, SDR content gamma, paper white), the modern renderer's flight
// rendering choices (a DOS form and a 1998 form) and the 1998 edition's own
// renderer; and the step that applies the display options to the window,
// which the overlay's commit runs.
#pragma once
#include <cstddef>

struct KsSettings;
struct OstrelUiContext;

void KsVideoPage_Draw(OstrelUiContext* ui);

// Applies the target's window mode, vsync divisor, HDR output, SDR gamma and
// paper white. When the window or the presentation refuses one, the
// fallback's are applied again and 0 is returned with the message; when the
// fallback is refused too, a fatal renderer error is requested.
int KsVideoOptions_Apply(const KsSettings* fallback, const KsSettings* target, char* error, size_t error_size);
