// The modern flight renderer's one entry point. The run loop calls it at
// start-up, once a frame before the port tick (the classic/modern toggle),
// once a frame after it (the frame from the newest committed render
// snapshot) and at shutdown. Each frame it reads only the committed snapshot:
// a new mission or edition empties every cache; then the asset cache, the
// flight camera, the presented frame or the world path, the cockpit images,
// the flight-loading resources, the HUD renderer and the flight scene run in
// that order, and the view module blends the result over the classic
// picture. It calls those modules directly. Every failure is fatal: the step
// is named once and the renderer stops. Main thread only.
#pragma once
#include <cstdint>

#include "remaster/driver/blend.h"

struct OstrelInputSnapshot;

int KsRemaster_Init(void);
// Before the port tick; the classic needed flag (0 when not initialized).
uint8_t KsRemaster_BeginFrame(const OstrelInputSnapshot* input);
// After the port tick committed the snapshot.
void KsRemaster_Frame(uint64_t elapsed_us);
KsRemasterStatus* KsRemaster_Status(KsRemasterStatus* out);
int KsRemaster_Shutdown(void);
