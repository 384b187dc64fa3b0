// The battle station's built-in models: the surface tile and the trench
// segment, node trees in the runtime model layout kept in this module
// (header, root list, root group, texture, vertex, texture-coordinate,
// vertex-normal and face nodes), their textures read once per run from
// "GrimholdTexture.rgb" and "TrenchTexture.rgb" and kept in the display's
// pixel format, and their drawing through the model slot of type 143, which
// they borrow while they are drawn. Main thread only.
#pragma once
#include <cstdint>

#include "game98/opt/ks_opt.h"

enum : int32_t {
  GRIMHOLD_SLOT_TYPE = 143,          // the loaded model whose header the built-in models borrow
  GRIMHOLD_TRENCH_DEPTH = 6144,
  GRIMHOLD_TEXTURE_SIDE = 64,
};

// The texture's repeat: one texture per cell of 65,536 world units.
extern const float g_grimholdSurfaceUvPerWorldUnit;
// Set once a model's texture has been read and prepared.
extern uint8_t g_grimholdSurfaceTextureInitialized, g_grimholdTrenchTextureInitialized;

// Prepares a built-in model and its texture the first time.
void Grimhold_InitSurfaceTexture(void);
void Grimhold_InitTrenchTexture(void);
// The built-in model (GRIMHOLD_SURFACE_TILE or GRIMHOLD_TRENCH_SEGMENT),
// prepared; null for another number.
OptModelHandle* Grimhold_BuiltInModel(int which);
// Draws a built-in model with its centre at the world point `centre`; when
// min_x <= max_x only the part between those x offsets from the centre
// (the cut edges' texture coordinates move with them). The model slot of
// type 143 shows the built-in model's header while it is drawn.
void Grimhold_DrawBuiltInModel(int which, const int32_t centre[3], int32_t min_x, int32_t max_x);
// Frees the textures and forgets the preparation (at shutdown, and between
// tests).
void Grimhold_ReleaseBuiltInModels(void);
