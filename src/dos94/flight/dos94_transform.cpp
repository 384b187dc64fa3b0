/*
 * Builds Q15 rotation matrices from 16-bit angles, carries model vertices through them into eye
 * space and projects the eye points onto the screen, cutting polygons at z = 0. The view routine
 * leaves its matrix in the workspace's camera block; the object routine multiplies an orientation
 * by that matrix, so the camera has to be set before an object is rotated. The vertex routines
 * take a transform block and add its eye position, which the code here reads but does not fill.
 * Their points then go through getscreencoords, which gathers screen bounds on the way.
 */
#include "dos94/flight/dos94_transform.h"

#include <cstring>

#include "dos94/flight/dos93_math.h"
#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_rotate.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/world/fview.h"
#include "port/world/flight_world.h"

namespace {

bool Is1993(void) { return Dos94Assets_Version() == 2; }

// Keeps the low 32 bits of a 64-bit sum; going through unsigned types makes the cut a plain wrap.
int32_t Wrap(int64_t sum) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum))); }
// Adds modulo 2^32 without signed overflow: 0x7FFFFFFF + 1 gives the lowest int32.
int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Negates modulo 65536, so -32768 stays -32768. Applied twice it gives back the same 16-bit value,
// which the object cache relies on.
int16_t Neg16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(0u - static_cast<uint32_t>(v))); }
// The result is unsigned so that the lowest int32 has a magnitude too, 0x80000000.
uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

void LoadCurrent(Dos94Matrix m) {
  const int32_t* g[9] = {&g_curMatR0_X, &g_curMatR0_Y, &g_curMatR0_Z, &g_curMatR1_X, &g_curMatR1_Y,
                         &g_curMatR1_Z, &g_curMatR2_X, &g_curMatR2_Y, &g_curMatR2_Z};
  for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = static_cast<int16_t>(*g[i]);
}

void StoreCurrent(const Dos94Matrix m) {
  int32_t* g[9] = {&g_curMatR0_X, &g_curMatR0_Y, &g_curMatR0_Z, &g_curMatR1_X, &g_curMatR1_Y,
                   &g_curMatR1_Z, &g_curMatR2_X, &g_curMatR2_Y, &g_curMatR2_Z};
  for (int i = 0; i < 9; ++i) *g[i] = m[i / 3][i % 3];
}

void StoreCamera(const Dos94Matrix m) {
  int32_t* g[9] = {&g_camMatR0_X, &g_camMatR0_Y, &g_camMatR0_Z, &g_camMatR1_X, &g_camMatR1_Y,
                   &g_camMatR1_Z, &g_camMatR2_X, &g_camMatR2_Y, &g_camMatR2_Z};
  for (int i = 0; i < 9; ++i) *g[i] = m[i / 3][i % 3];
}

// The view-axis globals: side = row 0, up = row 1, forward = -row 2.
void StoreAxes(const Dos94Matrix m) {
  g_fviewSideX_Q15 = m[0][0], g_fviewSideY_Q15 = m[0][1], g_fviewSideZ_Q15 = m[0][2];
  g_fviewUpX_Q15 = m[1][0], g_fviewUpY_Q15 = m[1][1], g_fviewUpZ_Q15 = m[1][2];
  g_fviewForwardX_Q15 = Neg16(m[2][0]), g_fviewForwardY_Q15 = Neg16(m[2][1]), g_fviewForwardZ_Q15 = Neg16(m[2][2]);
}

// Keeps row 2 negated, as newcalcrotate expects when it reads the rows back. Clearing orientStale
// lets later calls skip the trigonometry, so code that changes the angles has to set the flag
// again.
void Cache(KsFlightObject* o, const Dos94Matrix m) {
  o->forwardX = Neg16(m[2][0]), o->forwardY = Neg16(m[2][1]), o->forwardZ = Neg16(m[2][2]);
  o->axis2X = m[0][0], o->axis2Y = m[0][1], o->axis2Z = m[0][2];
  o->axis3X = m[1][0], o->axis3Y = m[1][1], o->axis3Z = m[1][2];
  o->orientStale = 0;
}

// Rotates about a copy of row `row` (the axis is read before any row changes).
void AboutRow(Dos94Matrix m, int row, uint16_t angle) {
  // A zero angle leaves the rows bit for bit as they are, with no rounding from a matrix product.
  if (!angle) return;
  const int16_t axis[3] = {m[row][0], m[row][1], m[row][2]};
  Dos94Transform_Axes(m, axis, angle);
}

// The word at `offset` of the shape's payload.
bool Word(const Dos94Shape* shape, uint64_t offset, int16_t* out) {
  return Dos94Models_ReadWord(shape->payload, offset, out) != 0;
}

int32_t Scaled(int large, int16_t v) { return large ? 4 * int32_t{v} : v; }

}  // namespace

Dos94TransformState* Dos94Transform_State(void) { return Dos94_display ? &Dos94_display->transform : nullptr; }

// --- Matrices ------------------------------------------------------------------

void Dos94Transform_BuildMove(Dos94Matrix m, uint16_t pitch, uint16_t heading, KsFlightObject* object) {
  const uint16_t minus_h = static_cast<uint16_t>(0u - heading);
  // Angles wrap at 16 bits: pitch 0 gives e = 0xC000 and pitch 0x1000 gives 0xB000.
  const uint16_t e = static_cast<uint16_t>(0u - 0x4000u - pitch);
  const int32_t sh = Dos94_trig2_getsignedsin(minus_h), ch = Dos94_trig2_getsignedcos(minus_h);
  const int32_t se = Dos94_trig2_getsignedsin(e), ce = Dos94_trig2_getsignedcos(e);
  m[0][0] = static_cast<int16_t>(ch), m[0][1] = static_cast<int16_t>(sh), m[0][2] = 0;
  // Row 1 negates after the shift and row 2 before it, which rounds differently: for a product of
  // 1, -(1 >> 15) is 0 but -1 >> 15 is -1. Moving a minus sign changes the low bit of the matrix.
  m[1][0] = Neg16((sh * se) >> 15), m[1][1] = Neg16((-ch * se) >> 15), m[1][2] = Neg16(ce);
  m[2][0] = static_cast<int16_t>((-sh * ce) >> 15), m[2][1] = static_cast<int16_t>((ch * ce) >> 15);
  m[2][2] = static_cast<int16_t>(se);
  const int16_t move[3] = {Neg16(m[2][0]), Neg16(m[2][1]), Neg16(se)};
  // The globals take the second component as Z and the third as Y, while the object's fields below
  // keep the matrix order.
  g_craftMoveX = move[0];
  g_craftMoveZ = move[1];
  g_craftMoveY = move[2];
  if (object) {
    object->moveX = move[0], object->moveY = move[1], object->moveZ = move[2];
    object->moveStale = 0;
  }
}

void Dos94Transform_Axes(Dos94Matrix m, const int16_t axis[3], uint16_t angle) {
  const int64_t s = Dos94_trig2_getsignedsin(angle), c = Dos94_trig2_getsignedcos(angle);
  // R = (1 - c) a a^T + c I + s K, summed in Q30 and then applied to each row of m from the right.
  // The axis is copied first, so it may point into m.
  const int64_t a[3] = {axis[0], axis[1], axis[2]};
  // K: ((0, a2, -a1), (-a2, 0, a0), (a1, -a0, 0)) as (index of a, sign).
  const int kIndex[3][3] = {{-1, 2, 1}, {2, -1, 0}, {1, 0, -1}};
  const int kSign[3][3] = {{0, 1, -1}, {-1, 0, 1}, {1, -1, 0}};
  int16_t r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int64_t aa = int64_t{static_cast<int32_t>(a[i] * a[j])};
      // 1 - c grows past one for a negative cosine, so there the 1 is taken as the whole of aa and
      // only -c is multiplied. The two forms round differently, so they are not interchangeable.
      int64_t sum = c >= 0 ? (aa >> 15) * (0x7FFF - c) : aa + (aa >> 15) * (-c);
      if (i == j) sum += c * 32768;
      // The sine term is cut to Q15 first and then raised to Q30, dropping its low 15 bits before
      // the sum.
      if (kSign[i][j]) sum += kSign[i][j] * (((a[kIndex[i][j]] * s) >> 15) * 32768);
      r[i][j] = Dos94_Q15Saturate(Wrap(sum));
    }
  for (int i = 0; i < 3; ++i) {
    // The row is copied because m[i][k] is overwritten while the later columns still need the old
    // values.
    const int16_t q[3] = {m[i][0], m[i][1], m[i][2]};
    for (int k = 0; k < 3; ++k) {
      const int16_t column[3] = {r[0][k], r[1][k], r[2][k]};
      m[i][k] = Dos94_math2_dot3Q15(q, column);
    }
  }
}

void Dos94_fview_calcrotatemove(uint16_t pitch, uint16_t heading, KsFlightObject* object) {
  Dos94Matrix m;
  Dos94Transform_BuildMove(m, pitch, heading, object);
  StoreCurrent(m);
}

void Dos94_fview_transformaxes(int32_t x, int32_t y, int32_t z, uint16_t angle) {
  Dos94Matrix m;
  LoadCurrent(m);
  if (angle) {
    // Components are cut to 16 bits; the axis is used as given, without being normalised.
    const int16_t axis[3] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z)};
    Dos94Transform_Axes(m, axis, angle);
  }
  StoreCurrent(m);
}

void Dos94_fview_newcalcview(uint16_t roll, uint16_t pitch, uint16_t heading, uint16_t turn, uint16_t view_pitch,
                             uint16_t view_turn, KsFlightObject* object) {
  Dos94Matrix m;
  Dos94Transform_BuildMove(m, pitch, heading, object);
  // Turn goes about the up row left by pitch and heading, then roll about the row 2 that the turn
  // produced. Rotations do not commute, and newcalcrotate has to use the same order to give the
  // same orientation.
  AboutRow(m, 1, turn);
  AboutRow(m, 2, roll);
  // The cache and the axis globals are filled before the view angles are applied, so they describe
  // the craft and not the direction of looking.
  if (object) Cache(object, m);
  StoreAxes(m);
  // After this, row 2 points forward, so eye z is positive ahead, and row 1 points down, so eye y
  // grows with screen y.
  for (int r = 1; r < 3; ++r)
    for (int16_t& v : m[r]) v = Neg16(v);
  // The view turn goes about the craft's own vertical axis, so that row is saved before view_pitch
  // tilts it.
  const int16_t kept[3] = {m[1][0], m[1][1], m[1][2]};
  AboutRow(m, 0, view_pitch);
  if (view_turn) Dos94Transform_Axes(m, kept, view_turn);
  StoreCurrent(m);
  StoreCamera(m);
  if (Dos94TransformState* t = Dos94Transform_State()) std::memcpy(t->camera.matrix, m, sizeof m);
}

void Dos94_fview_newcalcrotate(uint16_t roll, uint16_t pitch, uint16_t heading, uint16_t turn, KsFlightObject* object) {
  Dos94Matrix m;
  // With a fresh cache the angle arguments are ignored, and the craft move globals that BuildMove
  // writes keep their earlier values.
  if (!object || object->orientStale) {
    Dos94Transform_BuildMove(m, pitch, heading, object);
    AboutRow(m, 1, turn);
    AboutRow(m, 2, roll);
    if (object) Cache(object, m);
  } else {
    m[0][0] = object->axis2X, m[0][1] = object->axis2Y, m[0][2] = object->axis2Z;
    m[1][0] = object->axis3X, m[1][1] = object->axis3Y, m[1][2] = object->axis3Z;
    // Undoes the negation made by Cache.
    m[2][0] = Neg16(object->forwardX), m[2][1] = Neg16(object->forwardY), m[2][2] = Neg16(object->forwardZ);
  }
  StoreAxes(m);
  StoreCurrent(m);
  Dos94TransformState* t = Dos94Transform_State();
  // Zeroed because a row of b stands in for the camera row when there is no workspace.
  Dos94Matrix b = {};
  for (int k = 0; k < 3; ++k) {
    const int16_t* ck = t ? t->camera.matrix[k] : b[k];
    if (t) {
      // Row 2 is negated here but not in b below; getworldminmax makes up for it by negating the
      // model's y bounds.
      t->columns[k][0] = m[0][k], t->columns[k][1] = Neg16(m[2][k]), t->columns[k][2] = m[1][k];
    }
    // Row k is an eye axis and the columns are model x, y and z, which lie along orientation rows
    // 0, 2 and 1 in that order.
    b[k][0] = Dos94_math2_dot3Q15(m[0], ck);
    b[k][1] = Dos94_math2_dot3Q15(m[2], ck);
    b[k][2] = Dos94_math2_dot3Q15(m[1], ck);
  }
  if (t) std::memcpy(t->object.matrix, b, sizeof b);
  // The globals hold the transpose of b: R0_Y is b[1][0].
  g_objViewMat_R0_X = b[0][0], g_objViewMat_R0_Y = b[1][0], g_objViewMat_R0_Z = b[2][0];
  g_objViewMat_R1_X = b[0][1], g_objViewMat_R1_Y = b[1][1], g_objViewMat_R1_Z = b[2][1];
  g_objViewMat_R2_X = b[0][2], g_objViewMat_R2_Y = b[1][2], g_objViewMat_R2_Z = b[2][2];
  const int16_t light[3] = {static_cast<int16_t>(g_modelLightDirectionX), static_cast<int16_t>(g_modelLightDirectionY),
                            static_cast<int16_t>(g_modelLightDirectionZ)};
  int16_t local[3] = {light[0], light[1], light[2]};
  // Projects the light on the same rows 0, 2, 1 as the model coordinates; with the flag off the
  // object light is just the world light.
  if (g_transformLightDirectionToObjectSpace) {
    local[0] = Dos94_math2_dot3Q15(m[0], light);
    local[1] = Dos94_math2_dot3Q15(m[2], light);
    local[2] = Dos94_math2_dot3Q15(m[1], light);
  }
  if (t) {
    std::memcpy(t->worldLight, light, sizeof light);
    std::memcpy(t->objectLight, local, sizeof local);
  }
  g_objectLightDirectionX = local[0], g_objectLightDirectionY = local[1], g_objectLightDirectionZ = local[2];
}

int32_t Dos94_trig2_arctan(int32_t y, int32_t x) { return Is1993() ? Dos93_trig2_arctan(y, x) : trig2_arctan(y, x); }

int64_t Dos94_transfm2_geteye(const int16_t direction[3], const int32_t offset[3]) {
  if (Is1993()) return Dos93_transfm2_geteye(direction, offset);
  int64_t sum = 0;
  // The products are summed in full and shifted once, so the fraction is dropped a single time,
  // towards minus infinity.
  for (int i = 0; i < 3; ++i) sum += int64_t{direction[i]} * offset[i];
  return sum >> 15;
}

// --- Vertices ------------------------------------------------------------------

int Dos94_TRANSFM2_geteyecoords(Dos94TransformBlock* block, const Dos94Shape* shape, int large, Dos94EyePoint* out) {
  // A return of 0 means a null argument or an unreadable coordinate; points written before the
  // failure stay in out, which needs room for vertexCount entries.
  if (!block || !shape || !out) return 0;
  block->front = 0;
  const uint32_t n = shape->vertexCount;
  for (uint32_t i = 0; i < n; ++i) {
    // Slots run downwards as i rises, so adding k to a slot reaches the vertex k places earlier.
    const uint32_t slot = (n - i) % 16;
    for (uint32_t j = 0; j < 3; ++j) {
      int16_t w = 0;
      if (!Word(shape, shape->vertices + 6ull * i + 2 * j, &w)) return 0;
      const uint16_t u = static_cast<uint16_t>(w);
      // A high byte of 0x7F marks a back reference, not a coordinate, and its low byte is twice
      // the distance. With n = 20 and i = 5 the slot is 15; the word 0x7F04 adds 2 and reads slot
      // 1, where vertex 3 left its products.
      if ((u >> 8) == 0x7F) {
        if (u & 1) return 0;
        const uint32_t from = ((n - i) + (u & 0xFF) / 2) % 16;
        for (int r = 0; r < 3; ++r) block->products[j][r][slot] = block->products[j][r][from];
      } else {
        for (int r = 0; r < 3; ++r)
          block->products[j][r][slot] = static_cast<int16_t>((int32_t{w} * block->matrix[r][j]) >> 16);
      }
    }
    int32_t eye[3];
    for (int r = 0; r < 3; ++r) {
      // The three products are summed modulo 65536 before any scaling.
      const int16_t sum = static_cast<int16_t>(static_cast<uint16_t>(
          block->products[0][r][slot] + block->products[1][r][slot] + block->products[2][r][slot]));
      eye[r] = Add32(Scaled(large, sum), block->eye[r]);
    }
    out[i] = {eye[0], eye[1], eye[2]};
    if (eye[2] >= 0) ++block->front;
  }
  return 1;
}

int Dos94_TRANSFM2_geteyecoordsZ0(Dos94TransformBlock* block, const Dos94Shape* shape, int shift, Dos94EyePoint* out) {
  // Flat meshes store only x and y, four bytes a vertex, and have no back references.
  if (!block || !shape || !out || (shift != 0 && shift != 8 && shift != 16)) return 0;
  for (uint32_t i = 0; i < shape->vertexCount; ++i) {
    int16_t x = 0, y = 0;
    if (!Word(shape, shape->vertices + 4ull * i, &x) || !Word(shape, shape->vertices + 4ull * i + 2, &y)) return 0;
    int32_t eye[3];
    for (int r = 0; r < 3; ++r) {
      const int16_t v =
          static_cast<int16_t>(Wrap((int64_t{x} * block->matrix[r][0] + int64_t{y} * block->matrix[r][1] + 0x4000) >> 15));
      eye[r] = Add32(static_cast<int32_t>(static_cast<uint32_t>(int32_t{v}) << shift), block->eye[r]);
    }
    out[i] = {eye[0], eye[1], eye[2]};
    if (eye[2] >= 0) ++block->front;
  }
  return 1;
}

void Dos94_TRANSFM2_geteyeminmax(const Dos94TransformBlock* block, const Dos94Shape* shape, int large, int32_t box[6]) {
  if (!block || !shape || !box) return;
  for (int r = 0; r < 3; ++r) {
    uint16_t lo = 0, hi = 0;
    for (int j = 0; j < 3; ++j) {
      const int32_t a = (int32_t{shape->bounds[j]} * block->matrix[r][j]) >> 16;
      const int32_t b = (int32_t{shape->bounds[3 + j]} * block->matrix[r][j]) >> 16;
      // Taking the smaller product for each coordinate gives the box of all eight corners without
      // visiting them. Bounds -100 to 200 under an entry of -0x4000 give 25 and -50, so -50 goes
      // to lo and 25 to hi.
      lo = static_cast<uint16_t>(lo + (a < b ? a : b));
      hi = static_cast<uint16_t>(hi + (a < b ? b : a));
    }
    box[r] = Add32(block->eye[r], Scaled(large, static_cast<int16_t>(lo)));
    box[3 + r] = Add32(block->eye[r], Scaled(large, static_cast<int16_t>(hi)));
  }
}

void Dos94_TRANSFM2_getworldminmax(const int16_t columns[3][3], const Dos94Shape* shape, int large, int16_t box[6]) {
  if (!columns || !shape || !box) return;
  const int32_t h = large ? 4 : 16, s = large ? 3 : 5;
  // Negating y swaps its ends, so the low end comes from the upper bound.
  const int32_t lo[3] = {shape->bounds[0], -int32_t{shape->bounds[4]}, shape->bounds[2]};
  const int32_t hi[3] = {shape->bounds[3], -int32_t{shape->bounds[1]}, shape->bounds[5]};
  for (int k = 0; k < 3; ++k) {
    uint16_t small = 0, big = 0;
    for (int j = 0; j < 3; ++j) {
      const int32_t a = (lo[j] * columns[k][j]) >> 16, b = (hi[j] * columns[k][j]) >> 16;
      small = static_cast<uint16_t>(small + (a < b ? a : b));
      big = static_cast<uint16_t>(big + (a < b ? b : a));
    }
    // Adds to what box already holds, so the caller puts the object's position there first. The
    // offsets draw both sides inwards: for a small mesh -100 becomes -84 >> 5 = -3 and 100 becomes
    // 84 >> 5 = 2.
    box[k] = static_cast<int16_t>(box[k] + ((static_cast<int16_t>(small) + h) >> s));
    box[3 + k] = static_cast<int16_t>(box[3 + k] + ((static_cast<int16_t>(big) - h) >> s));
  }
}

// --- Projection ------------------------------------------------------------------

namespace {

// The 1994 quotient of |v| x 256 by z: 0 saturated, 1 exact, 2 for z = 0.
int Quotient(int32_t v, int32_t z, uint64_t* out) {
  const uint64_t t = uint64_t{Magnitude(v)} * 256u;
  const uint64_t h = t >> 32;
  // The quotient fits in 32 bits exactly when the high word is below z, which also keeps z = 0
  // away from the division. For example v = 100 and z = 50 give 25600 / 50 = 512.
  if (h < static_cast<uint32_t>(z)) {
    *out = static_cast<uint32_t>(t / static_cast<uint32_t>(z));
    return 1;
  }
  if (h) {
    *out = 0x7FFFFFFF;
    return 0;
  }
  *out = t;
  return 2;
}

}  // namespace

int32_t Dos94_TRANSFM2_getscreenx(int32_t x, int32_t z) {
  if (Is1993()) return Dos93_TRANSFM2_getscreenx(x, z);
  uint64_t q = 0;
  Quotient(x, z, &q);
  const uint32_t c = static_cast<uint32_t>(q);
  // The sign returns after the division, so rounding is towards the centre on both sides.
  return Add32(x < 0 ? static_cast<int32_t>(0u - c) : static_cast<int32_t>(c), g_flightVpCenterX);
}

int32_t Dos94_TRANSFM2_getscreeny(int32_t y, int32_t z) {
  if (Is1993()) return Dos93_TRANSFM2_getscreeny(y, z);
  uint64_t q = 0;
  const int kind = Quotient(y, z, &q);
  uint32_t c;
  // This constant is what the scaling below would make of the saturated 0x7FFFFFFF. An ordinary
  // quotient of 512 becomes 465.
  if (kind == 0)
    c = 0x745CFFFF;
  else
    c = static_cast<uint32_t>((q * 59578u + 0x8000u) >> 16);
  const int32_t e = y < 0 ? static_cast<int32_t>(0u - c) : static_cast<int32_t>(c);
  return Add32(Add32(e, g_flightVpCenterY), g_projOffsetY);
}

uint64_t Dos94_TRANSFM2_calczintersect(const Dos94EyePoint* p, const Dos94EyePoint* q) {
  uint64_t diff = static_cast<uint64_t>(int64_t{q->z} - p->z), num = static_cast<uint32_t>(q->z);
  // Halving both together keeps their ratio while the divisor comes down to 16 bits.
  while (diff > 0xFFFF) {
    diff >>= 1;
    num >>= 1;
  }
  // t is the share of the way from q to p at which z reaches 0, in 1/65536. With q.z = 100 and p.z
  // = -300 it is 16384, so x going from 80 to 0 is cut at 60. The halving can make num equal diff,
  // hence the cap.
  const uint64_t t = num >= diff ? 0xFFFF : (num << 16) / diff;
  auto toward = [t](int32_t front, int32_t behind) {
    const int64_t d = int64_t{behind} - front;
    const int64_t step = static_cast<int64_t>((static_cast<uint64_t>(d < 0 ? -d : d) * t) >> 16);
    return Wrap(front + (d < 0 ? -step : step));
  };
  int32_t x = toward(q->x, p->x);
  const int32_t y = toward(q->y, p->y);
  uint32_t ux = static_cast<uint32_t>(x) & 0xFFFF;
  // Clamps the upper part so that the shift by 8 stays in range, but keeps the low 16 bits:
  // 0x00901234 becomes 0x007F1234.
  if (x < -0x7F0000)
    ux |= 0xFF800000u;
  else if ((x >> 16) > 0x7F)
    ux |= 0x007F0000u;
  else
    ux = static_cast<uint32_t>(x);
  const int32_t sx = Add32(static_cast<int32_t>(ux << 8), g_flightVpCenterX);
  // Scales y like getscreeny, but before the factor of 256, then clamps the magnitude in the same
  // way as x.
  uint64_t m = (uint64_t{Magnitude(y)} * 59578u + 0x8000u) >> 16;
  const uint32_t mm = m > 0x7FFFFF ? ((static_cast<uint32_t>(m) << 8) & 0xFFFF00u) | 0x7F000000u
                                   : static_cast<uint32_t>(m) << 8;
  const int32_t sy = Add32(Add32(y < 0 ? static_cast<int32_t>(0u - mm) : static_cast<int32_t>(mm), g_flightVpCenterY),
                           g_projOffsetY);
  return Dos94_PackPoint(sx, sy);
}

void Dos94_TRANSFM2_resetbounds(Dos94ScreenBounds* b) {
  if (!b) return;
  *b = {};
  // Inverted limits, so minX > maxX as long as no point has arrived.
  b->minX = b->minY = 0x7FFFFFFF;
  b->maxX = b->maxY = static_cast<int32_t>(0x80000000u);
}

void Dos94_TRANSFM2_screenbounds(Dos94ScreenBounds* b, uint64_t point, uint16_t index, int coarse) {
  if (!b) return;
  const int32_t x = Dos94_PointX(point), y = Dos94_PointY(point);
  if (!b->started) {
    b->minX = b->maxX = x;
    b->minY = b->maxY = y;
    b->minXIndex = b->maxXIndex = b->minYIndex = b->maxYIndex = index;
    b->minXRepeats = b->minYRepeats = 1;
    b->started = 1;
    return;
  }
  // The maximum is tested against the old minimum, so this has to come before the minimum is
  // updated. On a tie the index moves to the later point.
  if (x > b->minX && x >= b->maxX) b->maxX = x, b->maxXIndex = index;
  if (x <= b->minX) {
    if (x == b->minX) ++b->minXRepeats;
    b->minX = x, b->minXIndex = index;
  }
  if (y > b->minY && y >= b->maxY) b->maxY = y, b->maxYIndex = index;
  if (y <= b->minY) {
    // A coarse point also counts as a repeat when it shares only the whole part of y with the
    // minimum.
    if (y == b->minY || (coarse && (y >> 16) == (b->minY >> 16))) ++b->minYRepeats;
    b->minY = y, b->minYIndex = index;
  }
}

uint32_t Dos94_TRANSFM2_getscreencoords(const Dos94EyePoint* points, uint32_t count, uint64_t* out,
                                        Dos94ScreenBounds* bounds) {
  // Only the low byte counts, so 256 points are treated as none.
  const uint32_t n = count & 0xFF;
  if (!points || !out || n == 0) return 0;
  uint32_t emitted = 0;
  auto emit = [&](uint64_t p, int coarse) {
    out[emitted] = p;
    Dos94_TRANSFM2_screenbounds(bounds, p, static_cast<uint16_t>(emitted), coarse);
    ++emitted;
  };
  for (uint32_t j = 0; j < n; ++j) {
    const Dos94EyePoint& v = points[j];
    if (v.z < 0) {
      const Dos94EyePoint& prev = points[(j + n - 1) % n];
      const Dos94EyePoint& next = points[(j + 1) % n];
      // Previous edge first, then next, which keeps the outline in order. A triangle with one
      // vertex behind yields four points and one wholly behind yields none; out needs room for n +
      // n / 2 points.
      if (prev.z >= 0) emit(Dos94_TRANSFM2_calczintersect(&v, &prev), 1);
      if (next.z >= 0) emit(Dos94_TRANSFM2_calczintersect(&v, &next), 1);
    } else {
      emit(Dos94_PackPoint(Dos94_TRANSFM2_getscreenx(v.x, v.z), Dos94_TRANSFM2_getscreeny(v.y, v.z)), 0);
    }
  }
  return emitted;
}
