// The DOS engine's view geometry in Q15 fixed point: the camera matrix and
// each object's orientation (the DOS twins of the simulation's view routines,
// filling the same shared matrix globals), model vertices turned into eye
// space, and eye points projected onto the 320x200 view. Every routine with a
// 1993 form hands over to dos93_math while the 1993 assets are selected.
// Products are of two signed 16-bit values in 32 bits; sums the routines
// state in 16 or 32 bits wrap as stated. Main thread only.
#pragma once
#include <cstdint>

struct Dos94Shape;
struct KsFlightObject;

// A 3 x 3 Q15 matrix, rows of three.
typedef int16_t Dos94Matrix[3][3];

struct Dos94TransformBlock {
  Dos94Matrix matrix;
  int16_t products[3][3][16];  // coordinate j, row r, cache slot
  int32_t eye[3];              // eye position of the mesh origin
  uint8_t front;               // vertices of the last mesh with z >= 0
};

struct Dos94EyePoint {
  int32_t x, y, z;
};

struct Dos94ScreenBounds {
  int32_t minX, minY, maxX, maxY;
  uint16_t minXIndex, minYIndex, maxXIndex, maxYIndex;
  uint16_t minXRepeats, minYRepeats;
  uint8_t started;
};

// The transform state kept in the display workspace: the camera and object
// blocks, the object's rows as columns, and the two light directions.
struct Dos94TransformState {
  Dos94TransformBlock camera;
  Dos94TransformBlock object;
  int16_t columns[3][3];  // for each world axis k: (R0[k], -R2[k], R1[k])
  int16_t worldLight[3];
  int16_t objectLight[3];
};
// The workspace's transform state, or null while no DOS display exists.
Dos94TransformState* Dos94Transform_State(void);

// Screen points pack x in the low and y in the high 32 bits.
inline uint64_t Dos94_PackPoint(int32_t x, int32_t y) {
  return static_cast<uint32_t>(x) | static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32;
}
inline int32_t Dos94_PointX(uint64_t p) { return static_cast<int32_t>(static_cast<uint32_t>(p)); }
inline int32_t Dos94_PointY(uint64_t p) { return static_cast<int32_t>(static_cast<uint32_t>(p >> 32)); }

// --- Matrices ------------------------------------------------------------------
void Dos94Transform_BuildMove(Dos94Matrix m, uint16_t pitch, uint16_t heading, KsFlightObject* object);
void Dos94Transform_Axes(Dos94Matrix m, const int16_t axis[3], uint16_t angle);
void Dos94_fview_calcrotatemove(uint16_t pitch, uint16_t heading, KsFlightObject* object);
void Dos94_fview_transformaxes(int32_t x, int32_t y, int32_t z, uint16_t angle);
void Dos94_fview_newcalcview(uint16_t roll, uint16_t pitch, uint16_t heading, uint16_t turn, uint16_t view_pitch,
                             uint16_t view_turn, KsFlightObject* object);
void Dos94_fview_newcalcrotate(uint16_t roll, uint16_t pitch, uint16_t heading, uint16_t turn, KsFlightObject* object);
int32_t Dos94_trig2_arctan(int32_t y, int32_t x);
int64_t Dos94_transfm2_geteye(const int16_t direction[3], const int32_t offset[3]);

// --- Vertices ------------------------------------------------------------------
int Dos94_TRANSFM2_geteyecoords(Dos94TransformBlock* block, const Dos94Shape* shape, int large, Dos94EyePoint* out);
int Dos94_TRANSFM2_geteyecoordsZ0(Dos94TransformBlock* block, const Dos94Shape* shape, int shift, Dos94EyePoint* out);
void Dos94_TRANSFM2_geteyeminmax(const Dos94TransformBlock* block, const Dos94Shape* shape, int large, int32_t box[6]);
void Dos94_TRANSFM2_getworldminmax(const int16_t columns[3][3], const Dos94Shape* shape, int large, int16_t box[6]);

// --- Projection ------------------------------------------------------------------
int32_t Dos94_TRANSFM2_getscreenx(int32_t x, int32_t z);
int32_t Dos94_TRANSFM2_getscreeny(int32_t y, int32_t z);
uint64_t Dos94_TRANSFM2_calczintersect(const Dos94EyePoint* behind, const Dos94EyePoint* front);
void Dos94_TRANSFM2_resetbounds(Dos94ScreenBounds* bounds);
void Dos94_TRANSFM2_screenbounds(Dos94ScreenBounds* bounds, uint64_t point, uint16_t index, int coarse);
uint32_t Dos94_TRANSFM2_getscreencoords(const Dos94EyePoint* points, uint32_t count, uint64_t* out,
                                        Dos94ScreenBounds* bounds);
