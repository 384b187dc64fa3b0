// The captured camera: a floating-point view for the modern renderer. The
// view transforms call Build whenever the game builds its view matrix; Build
// keeps the rotation in doubles together with the game's fixed-point entries
// at that moment, so that a view matrix the game changed later without
// building (the DOS engine's views, for one) is noticed and read from the
// fixed-point entries instead.
#pragma once
#include <cstdint>

struct KsRenderCamera;
struct KsRenderAppearance;

// Six 16-bit angles (65,536 a full turn).
void KsRenderCamera_Build(uint16_t roll, uint16_t heading, uint16_t pitch, uint16_t turn1, uint16_t turn2,
                          uint16_t turn3);
void KsRenderCamera_CopyRows(float rows[9]);
// Forgets the built rotation (the game's entries are read until the next build).
void KsRenderCamera_Reset(void);
// Fills the record from the engines' state; returns whether it is valid.
int KsRenderCamera_Capture(KsRenderCamera* camera);
void KsRenderCamera_Appearance(KsRenderAppearance* appearance);
