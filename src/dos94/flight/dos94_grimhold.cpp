/*
 * Turns the station's geometry into eye points and sends it on as quadrilaterals or as models.
 * Dos94_Grimhold_DrawSurfaceAndTrench builds the step table and the object transform first, since
 * the trench walls and the placed models depend on them, then runs the surface pass and the trench
 * pass. Both passes work from coarse levels to fine ones around the eye's cell. The raster's draw
 * tag is shared state that is set at the start of each pass and counted up on the surface, so the
 * order of draws decides which tag an item gets.
 */
#include "dos94/flight/dos94_grimhold.h"

#include <cstdlib>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_emit.h"
#include "dos94/flight/dos94_raster.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/station/grimhold.h"
#include "game98/flight/station/grimhold_draw.h"
#include "game98/maths/transfm2.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"

// The section's alternation bit is added to an entry, so each entry stands for a pair: the floor
// of kind 2 is drawn in 5 or 6.
const uint8_t Dos94_trenchSurfaceColors[6][3] = {{1, 2, 3}, {10, 4, 8}, {11, 5, 9}, {12, 6, 10}, {13, 7, 11}, {14, 8, 12}};

namespace {

enum : int32_t {
  kCell = 0x10000,
  kStep = 4096,
  kWall = 3072,
  kFloor = -6144,
  kObjectsNear = 0x10000,  // the eye's height up to which placed objects are drawn
  kTracked = GRIMHOLD_TRACKED,
};

Dos94EyePoint Add(Dos94EyePoint a, const Dos94EyePoint& b, int32_t times = 1) {
  a.x += b.x * times, a.y += b.y * times, a.z += b.z * times;
  return a;
}

// The eye point of a world point.
Dos94EyePoint EyeOf(int64_t x, int64_t y, int64_t z) {
  const int32_t* e = g_flightCamera.eye;
  const int32_t offset[3] = {static_cast<int32_t>(x - e[0]), static_cast<int32_t>(y - e[1]),
                             static_cast<int32_t>(z - e[2])};
  return Dos94World_Eye(offset);
}

// A quadrilateral is dropped only when all four corners are behind the eye; one that is partly
// behind is still passed on.
bool AllBehind(const Dos94EyePoint (&q)[4]) { return q[0].z < 0 && q[1].z < 0 && q[2].z < 0 && q[3].z < 0; }

Dos94RasterRegions* Raster() { return Dos94Raster_Regions(); }

void SetTag(uint16_t tag) {
  if (Dos94RasterRegions* r = Raster()) r->control.drawTag = tag;
}
uint16_t Tag() {
  const Dos94RasterRegions* r = Raster();
  return r ? r->control.drawTag : 0;
}

// How many of a placement list's objects are considered: at least 8, at most
// the detail limit, never more than the list holds.
uint32_t Considered(const uint8_t* list, bool all) {
  // With a detail limit of 5, a list of 20 objects gives 8, and a list of 6 gives 6.
  if (!list) return 0;
  const uint32_t count = list[0];
  if (all) return count;
  uint32_t n = count < g_surfaceObjectDetailLimit ? count : g_surfaceObjectDetailLimit;
  if (n < 8) n = 8;
  return n < count ? n : count;
}

bool Destroyed(const KsSurfaceCellDamage* record, uint32_t j) {
  if (!record || j >= kTracked) return false;
  // The record holds one byte per object from offset 2 on, and 0 means destroyed. Objects without
  // a record, or past the tracked count, count as intact.
  return reinterpret_cast<const uint8_t*>(record)[2 + j] == 0;
}

int32_t SlotSize(uint8_t slot) {
  const Dos94ModelSlot* m = Dos94Assets_Model(slot);
  return m ? m->size : 0;
}

// Step 1 of the frame's surface: surface objects are unrotated, so the
// object block is the camera's with its second column negated, lit by the
// world light.
void PrepareBlocks() {
  // The matrices and the light are written both to the transform state and to the globals, so the
  // two copies must be changed together. 0x7FFF stands for 1.0 in the identity matrices.
  Dos94TransformState* t = Dos94Transform_State();
  if (!t) return;
  t->object = t->camera;
  for (int r = 0; r < 3; ++r) t->object.matrix[r][1] = static_cast<int16_t>(-t->camera.matrix[r][1]);
  std::memset(t->columns, 0, sizeof t->columns);
  for (int i = 0; i < 3; ++i) t->columns[i][i] = 0x7FFF;
  g_objectLightDirectionX = g_modelLightDirectionX;
  g_objectLightDirectionY = g_modelLightDirectionY;
  g_objectLightDirectionZ = g_modelLightDirectionZ;
  t->objectLight[0] = static_cast<int16_t>(g_modelLightDirectionX);
  t->objectLight[1] = static_cast<int16_t>(g_modelLightDirectionY);
  t->objectLight[2] = static_cast<int16_t>(g_modelLightDirectionZ);
  const Dos94Matrix& m = t->object.matrix;
  g_objViewMat_R0_X = m[0][0], g_objViewMat_R0_Y = m[0][1], g_objViewMat_R0_Z = m[0][2];
  g_objViewMat_R1_X = m[1][0], g_objViewMat_R1_Y = m[1][1], g_objViewMat_R1_Z = m[1][2];
  g_objViewMat_R2_X = m[2][0], g_objViewMat_R2_Y = m[2][1], g_objViewMat_R2_Z = m[2][2];
  g_curMatR0_X = 0x7FFF, g_curMatR0_Y = 0, g_curMatR0_Z = 0;
  g_curMatR1_X = 0, g_curMatR1_Y = 0x7FFF, g_curMatR1_Z = 0;
  g_curMatR2_X = 0, g_curMatR2_Y = 0, g_curMatR2_Z = 0x7FFF;
}

void Horizon(const Dos94TransformBlock& camera) {
  const int32_t c = camera.matrix[2][2];
  // Row 2 of the camera matrix is the depth axis, so c tells how steeply the view points up or
  // down. Beyond about 0.75 in Q15 no horizon strip is drawn.
  if (c < -0x5FFF || c > 0x5FFF) return;
  const int64_t m = camera.matrix[2][0], o = camera.matrix[2][1];
  const int64_t corners[4][2] = {{8 * o - 4 * m, -8 * m - 4 * o},
                                 {8 * m - 4 * o, -4 * m - 8 * o},
                                 {252 * m - 264 * o, 264 * m + 252 * o},
                                 {252 * m + 248 * o, -248 * m + 252 * o}};
  const int32_t* e = g_flightCamera.eye;
  Dos94EyePoint q[4];
  for (int i = 0; i < 4; ++i) q[i] = EyeOf(e[0] + corners[i][0], e[1] + corners[i][1], 0);
  Dos94_DRAWPOL_drawsurfacepoly(q, 1);
}

// A distant block as one flat rectangle; its shape alternates with the
// block's parities so that neighbouring blocks do not merge.
void DrawBlock(int32_t level, int64_t bx, int64_t by, uint32_t cells) {
  // At level 3 a block is 4 cells wide. Block (4, 8) has parities 1 and 0, so it uses pattern 1:
  // the full width in x and from 1/8 to 7/8 in y, which is 0x88000 to 0xB8000.
  const uint32_t pattern = static_cast<uint32_t>(((bx >> (level - 1)) & 1) + 2 * ((by >> (level - 1)) & 1));
  // Eighths of the block: x0, x1, y0, y1.
  static const int32_t kRect[4][4] = {{1, 7, 0, 8}, {0, 8, 1, 7}, {0, 8, 2, 8}, {0, 8, 0, 6}};
  const int32_t* r = kRect[pattern];
  const int64_t span = int64_t{cells} * kCell, x0 = bx * kCell, y0 = by * kCell;
  auto at = [&](int32_t ex, int32_t ey) { return EyeOf(x0 + span * ex / 8, y0 + span * ey / 8, 0); };
  Dos94EyePoint q[4];
  if (pattern == 0) q[0] = at(r[0], r[2]), q[1] = at(r[0], r[3]), q[2] = at(r[1], r[3]), q[3] = at(r[1], r[2]);
  else q[0] = at(r[0], r[2]), q[1] = at(r[1], r[2]), q[2] = at(r[1], r[3]), q[3] = at(r[0], r[3]);
  Dos94_DRAWPOL_drawsurfacepoly(q, static_cast<uint8_t>(8 - level));
}

void DrawCell(uint16_t ci, uint16_t ck) {
  g_grimholdSurfaceCellX = ci, g_grimholdSurfaceCellY = ck;
  // Columns 0 and -1 (0xFFFF) lie on either side of the trench and have their own type, without a
  // tower. Elsewhere the type comes from the parities of the cell, and type 1 has no tower either.
  const uint8_t type = (ci == 0 || ci == 0xFFFF) ? 4 : static_cast<uint8_t>(((ck & 1) << 1) | (ci & 1));
  const int64_t x0 = int64_t{static_cast<int16_t>(ci)} * kCell, y0 = int64_t{static_cast<int16_t>(ck)} * kCell;
  const bool tower = type == 0 || type == 2 || type == 3;
  if (tower) {
    // The tower gets a tag far from the running one, which is put back afterwards so that the
    // objects below go on counting from it.
    const uint16_t tag = Tag();
    SetTag(static_cast<uint16_t>(tag + DOS94_TOWER_TAG));
    Dos94World_DrawModel(DOS94_TOWER_SLOT, 0, EyeOf(x0 + 0x8000, y0 + 0x8000, 0));
    SetTag(tag);
  }
  if (g_flightCamera.eye[2] > kObjectsNear) return;
  // The index repeats every 8 cells, so cells (1, 2) and (9, 2) both give 17; the key built from
  // the full cell numbers goes along with it.
  const uint8_t* list = g_surfacePlacementLists[type];
  const KsSurfaceCellDamage* record =
      Dos94World_Damage(static_cast<uint8_t>(((ck & 7) << 3) | (ci & 7)), Grimhold_SurfaceKey(ci, ck));
  const uint32_t n = Considered(list, false);
  for (uint32_t j = 0; j < n; ++j) {
    // A destroyed object is skipped but keeps its number, because j indexes both the list and the
    // damage record.
    if (Destroyed(record, j)) continue;
    // After the count, each object takes two bytes, place and model slot. The low four bits of the
    // place step in x and the high four in y: 0x35 is 5 steps in x and 3 in y. In tower cells the
    // objects stand on the plate.
    const uint8_t q = list[1 + 2 * j], slot = list[2 + 2 * j];
    const Dos94EyePoint p = EyeOf(x0 + (q & 15) * kStep, y0 + (q >> 4) * kStep, tower ? GRIMHOLD_PLATE_TOP : 0);
    if (p.z > kObjectsNear || !Dos94World_Visible(p, SlotSize(slot))) continue;
    Dos94World_DrawModel(slot, 0, p);
    SetTag(static_cast<uint16_t>(Tag() + 1));
  }
}

// Visits the eye's own block and its eight neighbours at each level, from 32-cell blocks down to
// single cells. Levels 2 to 6 depend on the detail setting, and levels 3 and up also need the eye
// above a minimum height; single cells are always tried.
void Surface(const Dos94TransformBlock& camera) {
  const int32_t* e = g_flightCamera.eye;
  Horizon(camera);
  static const int8_t kAround[9][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  static const int32_t kLowest[7] = {0, 0, 0, 0x3FFF, 20479, 0x5FFF, 0x7FFF};
  const int16_t ei = static_cast<int16_t>(e[0] >> 16), ek = static_cast<int16_t>(e[1] >> 16);
  for (int32_t level = 6; level >= 1; --level) {
    if (level >= 2 && g_grimholdDetailLevel < 6 - level) continue;
    if (level >= 3 && e[2] <= kLowest[level]) continue;
    const int32_t cells = 1 << (level - 1);
    // The mask rounds down for negative cells too: with 4-cell blocks, cell -3 belongs to the
    // block starting at -4.
    const int64_t bi = ei & ~(cells - 1), bk = ek & ~(cells - 1);
    // Three quarters of the block's side, a little more than the half diagonal (about 0.71), so a
    // block whose corner reaches into the view is not dropped by the test on its centre.
    const int64_t reach = int64_t{3} * 0x4000 * cells;
    for (const auto& d : kAround) {
      const int64_t x = bi + d[0] * cells, y = bk + d[1] * cells;
      const Dos94EyePoint c = EyeOf(x * kCell + cells * int64_t{0x8000}, y * kCell + cells * int64_t{0x8000}, 0);
      const int64_t g = c.z + reach;
      if (g < 0 || g < std::llabs(c.x) || g < std::llabs(c.y)) continue;
      SetTag(static_cast<uint16_t>(Tag() + 1));
      if (level >= 2) {
        // Limits the distance by the eye's height, so that blocks seen at a very flat angle are
        // left out. The tag has already been counted up by then.
        if (c.z > 16 * int64_t{e[2]} + reach + 0x40000) continue;
        DrawBlock(level, x, y, static_cast<uint32_t>(cells));
      } else {
        DrawCell(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
      }
    }
  }
}

void TrenchObjects(int32_t row) {
  const bool target = row == 0;
  const uint8_t* list = g_trenchPlacementLists[target ? uint32_t{GRIMHOLD_VENT_CLASS} : static_cast<uint32_t>(row & 7)];
  // The target row takes up to 13 objects whatever the detail limit is; the other rows go through
  // Considered.
  const uint32_t n = target ? (list ? (list[0] < 13 ? list[0] : 13u) : 0u) : Considered(list, false);
  const KsSurfaceCellDamage* record =
      Dos94World_Damage(static_cast<uint8_t>(row & 0x3F), static_cast<uint16_t>(Dos94World_TrenchKey(static_cast<uint16_t>(row))));
  bool first = target;
  for (uint32_t j = 0; j < n; ++j) {
    if (Destroyed(record, j)) continue;
    // The place byte holds the side in bits 0-1, the step along the row in bits 2-5 and the height
    // in bits 6-7. 0x49 means the wall at x = -3072, 2 steps along and z = -4096, and it selects
    // component 2.
    const uint8_t q = list[1 + 2 * j], slot = list[2 + 2 * j];
    const int32_t side = q & 3;
    const int32_t x = side == 0 ? kWall : side == 1 ? -kWall : 0;
    const Dos94EyePoint p =
        EyeOf(x, int64_t{row} * kCell + ((q >> 2) & 15) * kStep, (q >> 6) * 2048 + kFloor);
    const uint32_t component = (q & 2) ? 0u : static_cast<uint32_t>(3 - side - (q < 64 ? 2 : 0));
    const int32_t limit = first ? 0x18000 : 0xC000;
    if (!Dos94Assets_Model(slot) || p.z > limit || !Dos94World_Visible(p, SlotSize(slot))) continue;
    // The target section's first object is the station's weak point: drawn
    // in full detail from farther away.
    const uint16_t detail = g_shipDetailPolyCount;
    if (first) g_shipDetailPolyCount = 50;
    Dos94World_DrawModel(slot, component, p);
    g_shipDetailPolyCount = detail;
    first = false;
  }
}

}  // namespace

// Starts three steps to the left of the centre line, then spans six steps down and six across, the
// same proportions as kWall and kFloor. Each wall is drawn only when the eye is on its inner side,
// while the floor is tried from anywhere.
void Dos94_Grimhold_TrenchSection(const Dos94StepTable* table, const Dos94EyePoint& start,
                                  const Dos94EyePoint& direction, uint32_t kind, uint32_t bit) {
  if (kind > 5) return;
  const Dos94EyePoint x3 = Dos94World_Step(table, 0, 3), x6 = Dos94World_Step(table, 0, 6);
  const Dos94EyePoint z6 = Dos94World_Step(table, 2, 6);
  Dos94EyePoint q = Add(start, x3, -1);
  // The long section begins one direction earlier, so its length of two directions is centred on
  // the start point.
  if (kind == 5) q = Add(q, direction, -1);
  const Dos94EyePoint d2 = Add(direction, direction);
  const uint8_t* colours = Dos94_trenchSurfaceColors[kind];
  const int32_t ex = g_flightCamera.eye[0];
  Dos94RasterRegions* r = Raster();
  // A wall seen from beyond it in the long pass: the whole face down to
  // twice the trench depth in colour 0, without using up a line number.
  auto beyond = [&](const Dos94EyePoint (&quad)[4]) {
    const uint16_t line = r ? r->control.nextLine : 0;
    if (r) r->control.nextLine = 0;
    Dos94_DRAWPOL_drawsurfacepoly(quad, 0);
    if (r) r->control.nextLine = line;
  };
  const Dos94EyePoint floor = Add(q, z6, -1);
  if (ex >= -3071) {
    const Dos94EyePoint quad[4] = {q, Add(q, d2), Add(Add(q, d2), z6, -1), floor};
    if (!AllBehind(quad)) Dos94_DRAWPOL_drawsurfacepoly(quad, static_cast<uint8_t>(colours[0] + bit));
  } else if (kind == 5) {
    const Dos94EyePoint quad[4] = {q, Add(q, d2), Add(Add(q, d2), z6, -2), Add(q, z6, -2)};
    beyond(quad);
  }
  {
    const Dos94EyePoint quad[4] = {floor, Add(floor, d2), Add(Add(floor, d2), x6), Add(floor, x6)};
    if (!AllBehind(quad)) Dos94_DRAWPOL_drawsurfacepoly(quad, static_cast<uint8_t>(colours[1] + bit));
  }
  const Dos94EyePoint top = Add(q, x6);
  if (ex < kWall) {
    const Dos94EyePoint quad[4] = {Add(floor, x6), Add(Add(floor, x6), d2), Add(top, d2), top};
    if (!AllBehind(quad)) Dos94_DRAWPOL_drawsurfacepoly(quad, static_cast<uint8_t>(colours[2] + bit));
  } else if (kind == 5) {
    const Dos94EyePoint low = Add(top, z6, -2);
    const Dos94EyePoint quad[4] = {low, Add(low, d2), Add(top, d2), top};
    beyond(quad);
  }
}

void Dos94_Grimhold_DrawTrench(const Dos94StepTable* table) {
  const Dos94TransformState* t = Dos94Transform_State();
  if (!t) return;
  const int32_t* e = g_flightCamera.eye;
  SetTag(DOS94_TRENCH_TAG);
  const Dos94Matrix& m = t->camera.matrix;
  // Column 1 of the camera matrix is the world's y axis in eye space. Times 256 it is 128 cells
  // long, so the long section covers 128 cells each way from the eye.
  Dos94EyePoint d = {m[0][1] * 256, m[1][1] * 256, m[2][1] * 256};
  const int32_t origin[3] = {-e[0], 0, -e[2]};
  Dos94_Grimhold_TrenchSection(table, Dos94World_Eye(origin), d, 5, 0);
  // Now 4 cells. Two directions make the 8 rows of a level 4 section, and the halving at the end
  // of each pass keeps that match, even for levels that draw nothing.
  d.x /= 32, d.y /= 32, d.z /= 32;
  // Far to the side or high above, the long section alone stands for the trench.
  if (e[0] < -32768 || e[0] > 32768 || e[2] > 0x20000) return;
  const int32_t direction = m[2][1] < 0 ? -1 : 1;
  for (int32_t level = 4; level >= 1; --level) {
    const int32_t rows = 1 << (level - 1);
    const int32_t first = (e[1] >> 16) & -rows;
    // The parity comes from the row itself and not from the eye, so a section keeps its colour as
    // the eye moves. With the eye in row 5, level 3 starts at row 4 with bit 1, and row 8 gets 0.
    uint32_t bit = static_cast<uint32_t>((first >> (level - 1)) & 1);
    for (int32_t n = 0; n < 3; ++n) {
      const int32_t row = first + n * direction * rows;
      // Level 4 needs a detail setting of at least 1, level 3 of 2 and level 2 of 3. Level 1 draws
      // no walls, just the placed objects while the eye is low enough.
      if (level >= 2 && 4 - level < g_grimholdDetailLevel) {
        const Dos94EyePoint start = EyeOf(0, int64_t{row} * kCell, 0);
        Dos94_Grimhold_TrenchSection(table, start, d, static_cast<uint32_t>(level), bit);
      } else if (level == 1 && e[2] <= 0x8000) {
        TrenchObjects(row);
      }
      bit ^= 1;
    }
    d.x /= 2, d.y /= 2, d.z /= 2;
  }
}

void Dos94_Grimhold_DrawSurfaceAndTrench(void) {
  const Dos94TransformState* t = Dos94Transform_State();
  if (!t) return;
  Dos94StepTable table;
  Dos94World_BuildSteps(&table);
  PrepareBlocks();
  SetTag(DOS94_SURFACE_TAG);
  // Below height 0 the eye is under the surface plane, so just the trench is drawn.
  if (g_flightCamera.eye[2] >= 0) Surface(t->camera);
  Dos94_Grimhold_DrawTrench(&table);
}
