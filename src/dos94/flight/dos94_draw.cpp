/*
 * Turns flight objects, mission objects, lasers and hyperspace streaks into polygon meshes and
 * queued sprites. The position comes from the shared eye record, which must be filled before most
 * of the draw calls; a component's state then yields a word that names a mesh or a sprite. Meshes
 * go through Dos94_DRAW_getcomponentptr and Dos94_DRAW_getdetailptr to the polygon drawer, sprites
 * through Dos94_DRAW_queuechild to the bitmap queue. Complex objects first get a component order
 * from a walk of the model's tree. The draw tag, the object block and the detail globals are
 * shared state, so the order of setting and restoring them matters.
 */
#include "dos94/flight/dos94_draw.h"

#include <cstring>
#include <utility>

#include "dos94/flight/dos93_order.h"
#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_emit.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_rotate.h"
#include "dos94/flight/dos94_rotscale.h"
#include "dos94/flight/dos94_transform.h"
#include "game98/maths/transfm2.h"
#include "game98/world/flightobj.h"
#include "port/present/render_sky.h"
#include "port/world/flight_world.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/station/grimhold.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/world/flight.h"
#include "game98/world/fview.h"

namespace {

bool Is1993(void) { return Dos94Assets_Version() == 2; }

// The detail table, one row per global, one column per level.
struct DetailRow {
  uint16_t* global;
  uint16_t values[DOS94_DETAIL_LEVELS];
};

// The face count of a mesh (byte 4 of its data), or -1 when unreadable.
int32_t FaceCount(const Dos94Shape* shape) {
  const uint8_t* data = Dos94Assets_Data(shape->payload);
  // The size is tested against 5 first, because the unsigned subtraction after it would wrap for a
  // smaller payload.
  if (!data || shape->payload.size < 5u || shape->mesh > shape->payload.size - 5u) return -1;
  return data[shape->mesh + 4u];
}

}  // namespace

void Dos94_user_setdetaillevel(uint16_t level) {
  // An unknown level leaves all the settings as they were.
  if (level >= DOS94_DETAIL_LEVELS) return;
  const DetailRow rows[] = {
      {&g_craftExplosionSpawnThreshold, {4096, 8192, 16384, 32767}},
      {&g_starshipDetail, {1, 2, 3, 4}},
      {&g_debrisEnabled, {0, 0, 1, 1}},
      {&g_shipDetailPolyCount, {8, 12, 16, 16}},
      {&g_drawMarkingsFlag, {0, 1, 1, 1}},
      {&g_grimholdDetailLevel, {1, 2, 4, 5}},
      {&g_surfaceObjectDetailLimit, {4, 11, 16, 22}},
      {&g_hyperspaceEffectObjectCount, {16, 32, 44, 60}},
  };
  for (const DetailRow& row : rows) *row.global = row.values[level];
  static const int16_t kStarDensity[DOS94_DETAIL_LEVELS] = {2, 1, 1, 1};
  static const int16_t kShipDetailValue[DOS94_DETAIL_LEVELS] = {3, 2, 1, 0};
  g_starDensity = kStarDensity[level];
  g_shipDetailValue = kShipDetailValue[level];
  g_backdropsEnabled = level == 3 ? 1 : 0;
  // Needs both the 1994 edition and level 2 or 3; otherwise the mask is 0.
  g_gouraudEnableMask = !Is1993() && level > 1 ? 0x40 : 0;
  // Copies a value the table loop has just set, so it must follow the loop: level 2 gives 16 for
  // both limits.
  g_trenchObjectDetailLimit = g_surfaceObjectDetailLimit;
  // Overrides the level's choices, and so has to come after them. At level 3 both switches would
  // otherwise be 1.
  if (g_grimholdSurfaceModeActive) {
    g_backdropsEnabled = 0;
    g_debrisEnabled = 0;
  }
  g_transformLightDirectionToObjectSpace = 1;
}

const Dos94LodRecord* Dos94_DRAW_getcomponentptr(uint32_t type, uint32_t component, uint16_t* out_count) {
  // Besides finding the list, this records the component as the current solid index, even when the
  // lookup finds nothing. Whoever calls it changes that shared value.
  Dos94_solidindex = static_cast<int16_t>(component);
  return Dos94Models_ComponentLods(type, component, out_count);
}

// Picks the first entry whose distance reaches `depth`, then moves to coarser entries as the
// player's detail setting asks. Entries run from fine to coarse. The result is null for an empty
// list or an unreadable mesh, and DrawList then draws nothing.
const Dos94Shape* Dos94_DRAW_getdetailptr(const Dos94LodRecord* list, uint16_t count, int32_t depth) {
  if (!list || count == 0) return nullptr;
  if (count == 1) return &list[0].shape;
  const bool strict = Is1993();
  int32_t s = -1;
  // The last entry's distance is not tested, since that entry is the fallback when no other
  // matches.
  for (int32_t i = 0; i + 1 < count; ++i) {
    const int32_t d = list[i].distance;
    // The editions differ when the depth equals a distance: with distances 100 and 200 in a list
    // of three and depth 100, 1994 takes entry 0 and 1993 entry 1.
    if (strict ? d > depth : d >= depth) {
      s = i;
      break;
    }
  }
  const int16_t detail = g_shipDetailValue;
  if (detail == -1) {
    // One entry finer than the distance asks for.
    const int32_t finer = s < 0 ? count - 2 : (s > 0 ? s - 1 : 0);
    return &list[finer].shape;
  }
  if (s < 0) s = count - 1;
  if (detail <= 0) return &list[s].shape;
  // Coarser entries while this one has more faces than the player allows.
  for (int32_t step = 0;; ++step) {
    // `detail` also caps the number of moves. With faces 40, 20, 10 and 4, a limit of 12 and
    // detail 3, the loop passes 40 and 20 and returns the entry with 10; detail 1 would stop at
    // 20.
    if (step == detail || s == count - 1) return &list[s].shape;
    const Dos94Shape* shape = &list[s].shape;
    if (list[s].distance == DOS94_LOD_LAST) return shape;
    // Shapes of these two types get no face count test; the loop moves past them to the next
    // entry.
    if (shape->type != 0x40 && shape->type != 0x41) {
      const int32_t faces = FaceCount(shape);
      // Tested before the limit, because -1 would otherwise pass as a mesh with few enough faces.
      if (faces < 0) return nullptr;
      if (faces <= g_shipDetailPolyCount) return shape;
    }
    ++s;
  }
}

// --- Objects --------------------------------------------------------------------

namespace {

// The running sprite angle of the object being drawn.
struct SpriteAngle {
  uint16_t angle;
  // Set once the base angle has been taken, so that later sprites of the object only add the roll.
  bool done;
};

bool Large(uint32_t type) { return type == 13 || type == 16; }

// The craft state record of flight object `index`, or null (only craft
// slots hold one).
const KsCraftState* Craft(uint16_t index) {
  return index < FLIGHTOBJ_CRAFT ? static_cast<const KsCraftState*>(g_objectTable[index].state) : nullptr;
}

void Rows(const KsFlightObject& o, int16_t forward[3], int16_t side[3], int16_t up[3]) {
  forward[0] = o.forwardX, forward[1] = o.forwardY, forward[2] = o.forwardZ;
  side[0] = o.axis2X, side[1] = o.axis2Y, side[2] = o.axis2Z;
  up[0] = o.axis3X, up[1] = o.axis3Y, up[2] = o.axis3Z;
}

// The word of component `c` in state `state`: 0xFFFF past its script.
uint16_t Word(const Dos94ModelSlot* slot, uint32_t c, uint32_t state) {
  if (!slot->components || c >= slot->componentStates) return 0xFFFF;
  const Dos94ComponentState& row = slot->components[c];
  return row.script && state < row.length ? row.script[state] : 0xFFFF;
}
uint16_t SpriteScale(const Dos94ModelSlot* slot, uint32_t c) {
  const Dos94ComponentState& row = slot->components[c];
  // The two bytes form one little-endian word: 0x34 and 0x12 give 0x1234.
  return static_cast<uint16_t>(row.zero | row.one << 8);
}
// Words below 0x8000 number a mesh component, 0x8000 to 0xFEFF are sprites, and 0xFF00 upwards
// draw nothing. The 0xFFFF that Word returns past a script falls in the last group.
bool SpriteWord(uint16_t w) { return w >= 0x8000 && w < 0xFF00; }

void SetTag(uint16_t tag) {
  // The tag stays in the raster control until the next call, so it has to be set before an
  // object's polygons are drawn.
  if (Dos94RasterRegions* r = Dos94Raster_Regions()) r->control.drawTag = tag;
}

// The base angle of an object's sprites from the object block's matrix.
uint16_t BaseAngle(void) {
  const Dos94TransformState* t = Dos94Transform_State();
  if (!t) return 0;
  const Dos94Matrix& m = t->object.matrix;
  const int32_t a = m[2][0], b = m[2][1];
  // Chooses whichever of the first two columns has the smaller entry in row 2, since a unit column
  // then has more of its length in rows 0 and 1. Row 2 entries of 1000 and -9000 choose column 0;
  // a tie chooses column 1.
  const int e = (a < 0 ? -a : a) < (b < 0 ? -b : b) ? 0 : 1;
  const int32_t p = m[0][e], q = m[1][e];
  // Flipping the signs keeps the arctangent's second argument from being negative.
  return static_cast<uint16_t>(p < 0 ? Dos94_trig2_arctan(q, -p) : -Dos94_trig2_arctan(q, p));
}

// The next sprite angle of the object: the base on the first, plus the roll
// on every one.
uint16_t NextAngle(SpriteAngle* s, uint16_t roll) {
  if (!s->done) {
    s->angle = BaseAngle();
    s->done = true;
  }
  s->angle = static_cast<uint16_t>(s->angle + roll);
  return s->angle;
}

// Draws mesh `list` at the eye record's position.
void DrawList(const Dos94LodRecord* list, uint16_t count) {
  Dos94EyeRecord* e = Dos94_EyeRecord();
  if (!e) return;
  const Dos94Shape* mesh = Dos94_DRAW_getdetailptr(list, count, e->eye[2]);
  if (!mesh) return;
  // The polygon drawer gets a local copy and not the eye record, which sprites queued later for
  // the same object still read.
  int32_t position[3] = {e->eye[0], e->eye[1], e->eye[2]};
  std::memcpy(Dos94_objectEye, position, sizeof position);
  Dos94_drawpol_drawpolyobject(mesh, position);
}

void DrawWord(uint32_t type, uint16_t word) {
  uint16_t count = 0;
  const Dos94LodRecord* list = Dos94_DRAW_getcomponentptr(type, word, &count);
  DrawList(list, count);
}

void CopyEyeToObjectBlock(void) {
  Dos94TransformState* t = Dos94Transform_State();
  const Dos94EyeRecord* e = Dos94_EyeRecord();
  if (t && e) std::memcpy(t->object.eye, e->eye, sizeof e->eye);
}

// Turns the object block for component c of a craft; true when turned.
bool Turn(uint32_t type, uint32_t c, uint8_t turn) {
  Dos94TransformState* t = Dos94Transform_State();
  if (!t || turn == 0) return false;
  // The stored byte is the high byte of a 16-bit angle: 0x40 becomes 0x4000.
  const uint16_t angle = static_cast<uint16_t>(turn << 8);
  if (type == 1)
    Dos94_FVIEW_tessfoldrotation(&t->object, angle);
  else if (type == 15)
    Dos94_FVIEW_corvettegunrotation(&t->object, angle);
  else if (type == 118)
    Dos94_FVIEW_dorvanrotation(&t->object, angle, static_cast<int>(c));
  else
    return false;
  // True obliges the caller to call Unturn, or the next component would be drawn with this one's
  // rotation. Zero turns and other types return false.
  return true;
}
void Unturn(void) {
  if (Dos94TransformState* t = Dos94Transform_State()) Dos94_FVIEW_restorerotation(&t->object);
}

// The sprite children of craft component c.
void QueueChildren(const Dos94ModelSlot* slot, const KsCraftState* craft, uint32_t c, uint16_t tag, uint16_t roll,
                   SpriteAngle* angle) {
  // Here `root` is the number of children and `children` the index of the first. In a child's own
  // row `children` is the next child, with 0 ending the chain.
  uint32_t n = slot->components[c].root, x = slot->components[c].children;
  while (n > 0 && x < slot->componentStates && x <= 15) {
    const uint16_t w = Word(slot, x, craft->componentState[x]);
    // A child whose state is not a sprite ends the whole chain, not just its own turn.
    if (!SpriteWord(w)) return;
    if (Dos94_DRAW_queuechild(tag, w, 0, 0, 0, SpriteScale(slot, x), NextAngle(angle, roll))) {
      x = slot->components[x].children;
      if (x == 0) return;
    } else {
      angle->done = true;
    }
    --n;
  }
}

// The components of a simple object or mission object: `first` is the
// state of component 0, `others` that of the rest.
void DrawSimple(uint32_t type, uint16_t tag, uint8_t first, uint8_t others, uint8_t size, uint8_t override_type,
                uint16_t roll) {
  const Dos94ModelSlot* slot = Dos94Assets_Model(type);
  const Dos94EyeRecord* e = Dos94_EyeRecord();
  if (!slot || !e) return;
  SetTag(tag);
  SpriteAngle angle = {};
  for (uint32_t c = 0; c < slot->componentStates; ++c) {
    const uint16_t w = Word(slot, c, c == 0 ? first : others);
    // Draws nothing for this component but goes on with the rest.
    if (w >= 0xFF00) continue;
    if (w & 0x8000) {
      // All the components share this one eye position, so a negative depth ends the object, with
      // any meshes that would follow.
      if (e->eye[2] < 0) return;
      uint16_t scale = SpriteScale(slot, c);
      // Size 2 gives 128 and ignores the model's scale; size 5 with a model scale of 256 gives 320
      // + 256 = 576. Size 0 keeps the model's scale.
      if (size != 0) scale = static_cast<uint16_t>(size * 64 + (size > 3 ? scale : 0));
      Dos94_DRAW_queuechild(tag, w, 0, 0, 0, scale, NextAngle(&angle, roll));
      continue;
    }
    // The words still come from type 43's own script; only the mesh lookup uses the other type.
    if (type == 43) type = override_type;
    CopyEyeToObjectBlock();
    DrawWord(type, w);
  }
}

}  // namespace

int Dos94_DRAW_queuechild(uint16_t tag, uint16_t word, int32_t dx, int32_t dy, int32_t dz, uint16_t scale,
                          uint16_t angle) {
  Dos94EyeRecord* e = Dos94_EyeRecord();
  Dos94BitmapQueue* queue = Dos94BitmapQueue_Workspace();
  if (!e || !queue) return 0;
  // The offset moves the eye record itself, so it stays in force for whatever is drawn or queued
  // next.
  if (dx + dy + dz != 0) e->eye[0] += dx, e->eye[1] += dy, e->eye[2] += dz;
  const int32_t sx = Dos94_TRANSFM2_getscreenx(e->eye[0], e->eye[2]);
  // A sprite too far off screen is not queued. The 0 returned tells QueueChildren not to step
  // along its chain.
  if (sx < -65536 || sx > 65535) return 0;
  const int32_t sy = Dos94_TRANSFM2_getscreeny(e->eye[1], e->eye[2]);
  if (sy < -65536 || sy > 65535) return 0;
  Dos94BitmapRequest r = {};
  r.drawTag = tag;
  r.bitmap = word;
  r.scale = scale;
  r.x = static_cast<int16_t>(sx);
  // Mirrors y about the viewport centre: with a centre of 95, 100 becomes 90.
  r.y = static_cast<int16_t>(2 * g_flightVpCenterY - sy);
  r.depth = e->eye[2];
  r.angle = angle;
  Dos94_ANIM_add_bitmap_draw(queue, &r);
  return 1;
}

// Walks the model's plane tree without recursion and lists components with the viewpoint's side of
// each plane first. `v` is the viewpoint in model axes and `shift` the scale between it and the
// node points. Returns how many entries of `order` were filled, at most 16.
uint32_t Dos94_draw_gettreeorder(uint32_t type, const int16_t v[3], int32_t shift, uint8_t order[16]) {
  uint16_t stack[256];
  uint32_t depth = 1, length = 0;
  stack[0] = 0;
  // The limits on visits and stack depth end the walk even if the links form a loop.
  for (uint32_t visits = 0; depth > 0 && visits < 512; ++visits) {
    const uint16_t top = stack[depth - 1];
    Dos94ComponentNode node;
    if (!Dos94Models_ComponentNode(type, top, &node)) break;
    // A zero front link marks a leaf, whose `back` field is then the component number.
    if (node.front == 0) {
      order[length++] = static_cast<uint8_t>(node.back);
      --depth;
      if (length == 16) break;
      continue;
    }
    // Brings both points to one scale before subtracting: shift 2 takes a node coordinate of 400
    // to 100, while shift -1 halves `v` instead, 300 to 150.
    int16_t rel[3];
    for (int i = 0; i < 3; ++i)
      rel[i] = static_cast<int16_t>(shift >= 0 ? v[i] - (node.point[i] >> shift) : (v[i] >> -shift) - node.point[i]);
    const int16_t side = Dos94_math2_dot3Q15(node.normal, rel);
    // Links are byte distances from this node's 16-byte record.
    uint16_t front = static_cast<uint16_t>((16u * top + static_cast<uint16_t>(node.front)) & 0xFFFF) >> 4;
    // From node 3 a link of 32 gives (48 + 32) / 16 = node 5. The 16-bit wrap allows backward
    // links: -16 gives node 2.
    uint16_t back = static_cast<uint16_t>((16u * top + static_cast<uint16_t>(node.back)) & 0xFFFF) >> 4;
    if (side < 0) std::swap(front, back);
    // The back link takes this node's place and the front link goes above it, so the whole front
    // subtree is listed before the back one begins.
    stack[depth - 1] = back;
    if (depth == 256) break;
    stack[depth++] = front;
  }
  return length;
}

void Dos94_DRAW_drawcomplexobject(uint16_t index) {
  // The 1993 edition orders and draws through its own routine.
  if (Is1993()) {
    Dos93_DRAW_drawcomplexobject(index);
    return;
  }
  if (index >= FLIGHTOBJ_SLOTS) return;
  const KsFlightObject& o = g_objectTable[index];
  const Dos94ModelSlot* slot = Dos94Assets_Model(o.type);
  const Dos94TransformState* t = Dos94Transform_State();
  if (!slot || !t) return;
  // Set after the early returns, so each path that sets the colours also reaches the reset at the
  // end.
  Dos94_DRAWPOL_setmarkingcolors(o.markings);
  const int32_t position[3] = {o.x, o.y, o.z};
  int32_t d[3];
  uint16_t m[3];
  for (int i = 0; i < 3; ++i) {
    // The doubling is done unsigned, where overflow wraps instead of being undefined.
    d[i] = static_cast<int32_t>(2u * static_cast<uint32_t>(g_flightCamera.eye[i] - position[i]));
    const int32_t high = d[i] >> 16;
    m[i] = static_cast<uint16_t>(high < 0 ? -2 * high : 2 * high);
  }
  // Halves the offset until all three axes fit 16 bits, counting the halvings in `k`. An offset of
  // 100000 doubles to 200000, its high word 3 gives m = 6, and three halvings leave 25000. The
  // loop runs at least once, which undoes the doubling for small offsets.
  int32_t k = 0;
  do {
    for (int i = 0; i < 3; ++i) m[i] = static_cast<uint16_t>(m[i] >> 1), d[i] >>= 1;
    ++k;
  } while (m[0] | m[1] | m[2]);
  // For ordinary types k = 1 gives shift 0, with the offset and node points at the same scale.
  // Large types get 2 less, so k = 1 gives -2 and the offset is divided by 4.
  const int32_t shift = k - (Large(o.type) ? 3 : 1);
  const int16_t v1[3] = {static_cast<int16_t>(d[0]), static_cast<int16_t>(d[1]), static_cast<int16_t>(d[2])};
  int16_t r0[3], r2n[3], r1[3];
  for (int j = 0; j < 3; ++j) r0[j] = t->columns[j][0], r2n[j] = t->columns[j][1], r1[j] = t->columns[j][2];
  // Dot products with the matrix columns turn the offset into the model's axes; the second is
  // negated.
  const int16_t v[3] = {Dos94_math2_dot3Q15(r0, v1), static_cast<int16_t>(-Dos94_math2_dot3Q15(r2n, v1)),
                        Dos94_math2_dot3Q15(r1, v1)};
  uint8_t order[16];
  const uint32_t found = Dos94_draw_gettreeorder(o.type, v, shift, order);
  // A tree with fewer leaves than the model's damageable components gives
  // the shorter order: the rest of the list would name no component.
  const uint32_t length = found < slot->damageableComponents ? found : slot->damageableComponents;
  Dos94_DRAW_drawcraft(index, o.type, order, length);
  Dos94_DRAWPOL_setmarkingcolors(0);
}

void Dos94_DRAW_drawcraft(uint16_t index, uint16_t type, const uint8_t* order, uint32_t length) {
  if (index >= FLIGHTOBJ_SLOTS || !order) return;
  const KsFlightObject& o = g_objectTable[index];
  const Dos94ModelSlot* slot = Dos94Assets_Model(type);
  const KsCraftState* craft = Craft(index);
  // An object without a craft state record draws nothing here, as its component states could not
  // be read.
  if (!slot || !craft || !slot->components) return;
  const uint16_t tag = static_cast<uint16_t>(index + (Large(type) ? DOS94_TAG_LARGE : 0));
  SetTag(tag);
  SpriteAngle angle = {};
  const uint32_t marked = Is1993() ? 3 : 6;
  for (uint32_t i = 0; i < length; ++i) {
    const uint32_t c = order[i];
    // Tree leaves are plain bytes from the model, so each is checked before it indexes the state
    // arrays.
    if (c >= slot->componentStates || c > 15) continue;
    const uint16_t w = Word(slot, c, craft->componentState[c]);
    CopyEyeToObjectBlock();
    const bool turned = Turn(type, c, craft->componentAngle[c]);
    // A sprite or empty word here draws no mesh, and the component's children are skipped too. The
    // turn must be undone before moving on.
    if (w & 0x8000) {
      if (turned) Unturn();
      continue;
    }
    // The changes below are for one component only, so both globals are saved and put back after
    // its mesh.
    const uint16_t polys = g_shipDetailPolyCount, markings = g_drawMarkingsFlag;
    // A type-9 craft's marked component shows its markings while the
    // object's marking switch is 0: the switch is the object's side, the byte
    // beneath the flight-group marking set in the object's flag word (which
    // the modern renderer reads the same way).
    if (type == 9 && c == marked) g_drawMarkingsFlag = o.iff == 0 ? 1 : 0;
    // Allows meshes of up to 35 faces for these components, where the detail levels set at most
    // 16.
    if ((type == 13 && c == 0) || (type == 14 && c == 2)) g_shipDetailPolyCount = 35;
    DrawWord(type, w);
    g_shipDetailPolyCount = polys;
    g_drawMarkingsFlag = markings;
    // Undone before the children are queued, because their base angle is read from the object
    // block's matrix.
    if (turned) Unturn();
    QueueChildren(slot, craft, c, tag, o.roll, &angle);
  }
}

void Dos94_DRAW_drawcomponent(uint16_t type, uint32_t component, const int32_t position[3]) {
  Dos94EyeRecord* e = Dos94_EyeRecord();
  if (!e || !position) return;
  // Overwrites the eye record, which keeps this position after the call.
  std::memcpy(e->eye, position, sizeof e->eye);
  CopyEyeToObjectBlock();
  uint16_t count = 0;
  const Dos94LodRecord* list = Dos94_DRAW_getcomponentptr(type, component, &count);
  DrawList(list, count);
}

void Dos94Draw_ComponentAtEye(uint16_t type, uint8_t component, uint16_t tag) {
  const Dos94EyeRecord* e = Dos94_EyeRecord();
  if (!e) return;
  SetTag(tag);
  // A local copy is needed because Dos94_DRAW_drawcomponent copies its argument into the eye
  // record; passing the record would make memcpy's source and destination overlap.
  const int32_t position[3] = {e->eye[0], e->eye[1], e->eye[2]};
  Dos94_DRAW_drawcomponent(type, component, position);
}

void Dos94_ANIM_drawverysimpleobject(uint16_t index) {
  if (index >= FLIGHTOBJ_SLOTS) return;
  const KsFlightObject& o = g_objectTable[index];
  // The piece's own model for type 43 is the creator's: a fragment of it.
  DrawSimple(o.type, index, o.frame, o.frame2, o.effectScale, o.ownerType, o.roll);
}

void Dos94_static_drawstaticobject(uint16_t index) {
  if (index >= FLIGHTOBJ_MISSION_OBJECTS) return;
  const KsMissionObject& m = g_missionObjects[index];
  // Every component uses the one mission state. Size 0 keeps the model's sprite scale, and roll 0
  // gives all the sprites the same angle.
  DrawSimple(m.missionType, static_cast<uint16_t>(index + DOS94_TAG_STATIC), m.missionState, m.missionState, 0,
             m.missionType, 0);
}

void Dos94_DRAW_drawlaser(uint16_t index) {
  if (index >= FLIGHTOBJ_SLOTS) return;
  SetTag(index);
  uint16_t count = 0;
  // Projectiles have a list of their own, so this path leaves the current solid index unchanged.
  const Dos94LodRecord* list = Dos94Models_ProjectileLods(g_objectTable[index].type, &count);
  CopyEyeToObjectBlock();
  DrawList(list, count);
}

void Dos94_DRAW_drawhyperstar(uint16_t index) {
  Dos94EyeRecord* e = Dos94_EyeRecord();
  Dos94RasterRegions* r = Dos94Raster_Regions();
  if (!e || !r) return;
  KsRenderSky_DosHyperstar(index, e->offset[0], e->offset[1], e->offset[2]);
  SetTag(static_cast<uint16_t>(index + DOS94_TAG_STATIC));
  // Kept and restored at the end, so each streak starts from the same line number and a long run
  // of them does not use the numbers up.
  const uint16_t line = r->control.nextLine;
  Dos94Shape star;
  if (Dos94Models_Hyperstar(&star)) {
    // The streaks cycle through colours 252 to 255.
    uint8_t* bytes = Dos94Assets_Data(star.payload);
    // Recolours the loaded model data in place just before drawing, so the next streak overwrites
    // it. Index 5 gives 0xFC | 1 = 253.
    if (bytes && star.faceData + 4u < star.payload.size) bytes[star.faceData + 4u] = static_cast<uint8_t>(0xFC | (index & 3));
    int32_t position[3] = {e->eye[0], e->eye[1], e->eye[2]};
    std::memcpy(Dos94_objectEye, position, sizeof position);
    CopyEyeToObjectBlock();
    Dos94_drawpol_drawpolyobject(&star, position);
  }
  r->control.nextLine = line;
}

int Dos94Draw_DepthObject(uint16_t index, int16_t solid_index, Dos94DepthObject* out) {
  if (index >= FLIGHTOBJ_SLOTS || !out) return 0;
  const KsFlightObject& o = g_objectTable[index];
  *out = {};
  out->position[0] = o.x, out->position[1] = o.y, out->position[2] = o.z;
  Rows(o, out->orientation[0], out->orientation[1], out->orientation[2]);
  out->type = o.type == 0x2B ? o.ownerType : o.type;
  out->modelType = o.type;
  const Dos94ModelSlot* slot = Dos94Assets_Model(o.type);
  // Still a success, with only the position, orientation and types filled in; callers must look at
  // `hasModel` and `hasShape` before using the rest.
  if (!slot) return 1;
  out->hasModel = 1;
  out->modelSize = slot->size;
  // The detail the object was drawn with: the depth its craft state keeps.
  const KsCraftState* craft = Craft(index);
  uint16_t count = 0;
  // The cast to 16 bits keeps a solid index of -1 as 65535 when it widens. The lookup also makes
  // this the current solid index.
  const Dos94LodRecord* list = Dos94_DRAW_getcomponentptr(o.type, static_cast<uint16_t>(solid_index), &count);
  if (const Dos94Shape* shape = Dos94_DRAW_getdetailptr(list, count, craft ? craft->eyeZ : 0)) {
    out->hasShape = 1;
    out->shape = *shape;
  }
  return 1;
}

int Dos94Draw_OrderObject(uint16_t index, Dos93OrderInput* out, uint8_t* marking_colour) {
  const Dos94EyeRecord* e = Dos94_EyeRecord();
  if (index >= FLIGHTOBJ_SLOTS || !out || !e) return 0;
  const KsFlightObject& o = g_objectTable[index];
  *out = {};
  out->type = o.type;
  const int32_t position[3] = {o.x, o.y, o.z};
  // Viewpoint minus object, the same direction that Dos94_DRAW_drawcomplexobject uses.
  for (int i = 0; i < 3; ++i) out->offset[i] = g_flightCamera.eye[i] - position[i];
  Rows(o, out->forward, out->side, out->up);
  out->eyeZ = e->eye[2];
  out->starshipDetail = g_starshipDetail;
  const KsCraftState* craft = Craft(index);
  // -1 marks an object with no craft record, as distinct from a turn of 0.
  out->turn = craft ? craft->componentAngle[1] : -1;
  if (marking_colour) *marking_colour = o.markings;
  return 1;
}
