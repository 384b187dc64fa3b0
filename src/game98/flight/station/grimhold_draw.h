// The battle station's classic picture: the surface's large tiles around
// the camera, the trench's segments along x = 0, the raised plates and the
// placed objects of the cells near the camera, and the trench's objects,
// drawn once per picture in surface missions. The placed objects are drawn
// through the station's one render object with the flight renderer's model
// entry points; the tiles and segments are the station's built-in models.
// Main thread only.
#pragma once
#include <cstdint>

#include "game98/flight/station/grimhold.h"

enum : int32_t {
  GRIMHOLD_TILE = 0x200000,
  GRIMHOLD_TILE_HALF = 0x100000,
  GRIMHOLD_TILE_EDGE = 0x100000 + 512,  // a tile overlaps its neighbours by 512
  GRIMHOLD_TILE_REACH = 0x400000,    // the tiles' visibility margin
  GRIMHOLD_CELL_REACH = 0x12000,     // a cell's visibility margin
  GRIMHOLD_PLATE_TYPE = 182,
  GRIMHOLD_SURFACE_NUMBERS = 8192,   // the renderer's numbers of the station's objects
  GRIMHOLD_TRENCH_NUMBERS = 4096,
  GRIMHOLD_PLATE_NUMBER_OFFSET = 22528,
};

// The built-in models and the renderer settings the pass changes.
enum GrimholdBuiltIn { GRIMHOLD_SURFACE_TILE = 0, GRIMHOLD_TRENCH_SEGMENT = 1 };

// The built-in models' geometry: the tile, one square face at z = 0 whose
// texture repeats once per cell; the trench segment, a wall at x = +3072
// (A), the floor at z = -6144 (B) and a wall at x = -3072 (C), each a
// third of the trench texture across and 32 repeats along y. One vertex
// table (x, y, z) and one texture-coordinate table (u, v) serve both
// models; a face record is 16 words in the model format, its vertex
// indices at words 1 to 4 and its texture-coordinate indices at 9 to 12,
// corners counter-clockwise about the face's normal.
enum : uint32_t {
  GRIMHOLD_BUILT_IN_VERTICES = 12,
  GRIMHOLD_BUILT_IN_COORDINATES = 16,
  GRIMHOLD_FACE_WORDS = 16,
};
extern const float g_grimholdBuiltInVertices[GRIMHOLD_BUILT_IN_VERTICES * 3];
extern const float g_grimholdBuiltInCoordinates[GRIMHOLD_BUILT_IN_COORDINATES * 2];
extern const uint16_t g_grimholdSurfaceFace[GRIMHOLD_FACE_WORDS];
extern const uint16_t g_grimholdTrenchFaces[3 * GRIMHOLD_FACE_WORDS];

extern uint16_t g_grimholdSurfaceCellX, g_grimholdSurfaceCellY;
extern const float g_grimholdDetailScreenSizeScale[4];
extern const float g_surfaceDetailMinProjectedSize;
extern const float g_surfaceSpecialDetailMinProjectedSize;

// The number of times `z` can be halved while it stays above `floor`.
int32_t Grimhold_Halvings(int32_t z, int32_t floor);
// The tile visibility rule: the depth plus the margin reaches the eye's
// sideways and vertical offsets.
int Grimhold_InView(int32_t eye_x, int32_t eye_y, int32_t depth, int32_t margin);
// The cell-detail radius at the camera's altitude.
int32_t Grimhold_DetailRadius(int32_t camera_z, uint8_t preset);
// The drawn mesh variant of a trench object.
int32_t Grimhold_TrenchDrawVariant(uint8_t position, uint8_t type);

// Puts the station's render object at a world point with the type given,
// its eye-space position and its rotation set for the renderer.
KsFlightObject* Grimhold_PlaceRenderObject(uint8_t type, int32_t x, int32_t y, int32_t z);

void Grimhold_DrawSurfaceAndTrench(void);
void Grimhold_DrawTrench(void);
void Grimhold_DrawSurfaceCellDetails(int32_t eye_x, int32_t eye_y, int32_t eye_z);
void Grimhold_DrawTrenchCellDetails(int32_t eye_x, int32_t eye_y, int32_t eye_z, int32_t cell_y_origin);
void Grimhold_DrawSurfaceDetailModel(uint8_t type, int32_t x, int32_t y, int32_t z);
void Grimhold_DrawTrenchDetailMesh(uint8_t type, int32_t variant, int32_t x, int32_t y, int32_t z);
