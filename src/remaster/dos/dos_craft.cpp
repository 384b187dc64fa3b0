/*
 * Picks what one DOS object adds to a frame: geometry items with finished matrices and light, and
 * sprite entries in camera space. Selection checks eligibility, fills a working context and then,
 * by the object's kind and genus, takes a single component, walks the parts of a craft or goes
 * through a simple part list. The context carries a camera-space position that sprite offsets
 * move, so the order of the parts affects the result. A return of 0 can leave items already added
 * in the output list.
 */
#include "remaster/dos/dos_craft.h"

#include <cmath>
#include <cstring>

#include "port/present/render_assets.h"
#include "port/present/render_dos_assets.h"
#include "port/present/render_objects.h"
#include "port/present/render_snapshot.h"
#include "remaster/core/render_math.h"
#include "remaster/dos/dos_craft_order.h"

namespace {

const float kQ15 = 1.0f / 32768.0f;
// Eight header bytes and 256 part records of 20 bytes: 8 + 5120 = 5128. The data words start here,
// however few parts are in use.
const uint32_t kTableHeader = 5128;
const uint32_t kPartRecord = 20;
const uint32_t kDebrisSlot = 2;

struct Part {
  uint32_t first, count;
  uint16_t base;
  int16_t offset[3];
  uint8_t next, chain;
};

// The component table of a model slot (kind 9), checked whole.
struct Table {
  const uint8_t* data;
  uint32_t parts, words, order;
  // The caller must check index against parts first; index 3 starts at byte 8 + 60 = 68. The
  // 64-bit sum cannot wrap, and false means the span runs past the table's words.
  bool Read(uint32_t index, Part* out) const {
    const uint8_t* p = data + 8 + kPartRecord * index;
    std::memcpy(&out->first, p, 4);
    std::memcpy(&out->count, p + 4, 4);
    std::memcpy(&out->base, p + 8, 2);
    std::memcpy(out->offset, p + 10, 6);
    out->next = p[16], out->chain = p[17];
    return (uint64_t)out->first + out->count <= words;
  }
  uint16_t Word(const Part& part, uint32_t index) const {
    uint16_t w;
    std::memcpy(&w, data + kTableHeader + 2 * (part.first + index), 2);
    return w;
  }
};

struct Context {
  const KsRenderSnapshot* snapshot;
  const KsRenderResourceSet* set;
  const KsRenderObject* object;
  const KsRenderComponentPose* pose;
  const float* angles;
  KsDosCraftList* out;
  float matrix[16];
  // Camera-space positions: view moves with sprite offsets, reference keeps the start, and
  // Geometry uses their difference.
  float view[3], reference[3];
  float rows[9];
  float angle;
  bool angle_done;
  uint32_t slot;
  uint16_t tag;
};

bool Mission(const KsRenderObject* o) { return KsRenderMath_IdKind(o->id) == KS_RENDER_ID_MISSION; }

// slot must already be below type_count. A null result comes with a handle of 0.
const KsDosModel* Model(const KsRenderResourceSet* set, uint32_t slot, uint64_t* handle) {
  *handle = 0;
  const KsRenderAssetSource* s = KsRenderAssets_Source(set->bindings[slot].model);
  if (!s || s->kind != KS_ASSET_DOS_MODEL || s->size != sizeof(KsDosModel) || !s->data) return nullptr;
  *handle = s->handle;
  return static_cast<const KsDosModel*>(s->data);
}

bool LoadTable(const KsRenderResourceSet* set, uint32_t slot, Table* out) {
  if (slot >= set->type_count) return false;
  const KsRenderAssetSource* s = KsRenderAssets_Source(set->bindings[slot].dos_components);
  if (!s || s->kind != KS_ASSET_DOS_COMPONENTS || s->size < kTableHeader || !s->data) return false;
  const uint8_t* d = static_cast<const uint8_t*>(s->data);
  uint16_t v[3];
  std::memcpy(v, d, sizeof v);
  *out = {d, v[0], v[1], v[2]};
  return out->parts <= 256 && kTableHeader + 2ull * out->words <= s->size;
}

void Context3(Context* c, const KsRenderView* view) {
  const KsRenderSnapshot* s = c->snapshot;
  const KsRenderObject* o = c->object;
  KsRenderMath_ObjectMatrix(o, s->edition_code, view->origin, c->matrix);
  KsRenderMath_ViewRows(view, c->rows);
  const int32_t eye[3] = {s->camera.eye_x, s->camera.eye_y, s->camera.eye_z};
  const int32_t at[3] = {o->x, o->y, o->z};
  float d[3];
  KsRenderMath_Local(eye, at, d);
  for (int r = 0; r < 3; ++r)
    c->view[r] = c->rows[3 * r] * d[0] + c->rows[3 * r + 1] * d[1] + c->rows[3 * r + 2] * d[2];
  std::memcpy(c->reference, c->view, sizeof c->view);
}

int Geometry(Context* c, uint32_t slot, uint32_t range, uint32_t part, bool articulate) {
  KsDosCraftList* out = c->out;
  if (slot >= c->set->type_count || out->geometry_count >= KS_DOS_CRAFT_ITEMS) return 0;
  uint64_t source = 0;
  const KsDosModel* model = Model(c->set, slot, &source);
  float m[16];
  std::memcpy(m, c->matrix, sizeof m);
  // Sprite offsets met so far also shift later geometry. They are in camera space, so the
  // transposed view rows turn them back to world axes: an offset of (0, 0, 5) moves the part by 5
  // times the third row.
  const float delta[3] = {c->view[0] - c->reference[0], c->view[1] - c->reference[1], c->view[2] - c->reference[2]};
  for (int i = 0; i < 3; ++i)
    m[4 * i + 3] += c->rows[i] * delta[0] + c->rows[3 + i] * delta[1] + c->rows[6 + i] * delta[2];
  // Articulation must come before KsRenderMath_DosMeshMatrix, which may replace the rotation and
  // scales the axes that the hinge shift is measured along.
  if (articulate && c->pose && part < 16) {
    float angle = c->pose->second[part];
    const bool smoothed = (slot == 1 && part >= 1 && part <= 4) || (slot == 118 && part >= 1 && part <= 5);
    if (smoothed && c->angles) angle = c->angles[part];
    KsDosCraft_Articulate(m, slot, part, angle, c->snapshot->edition_code);
  }
  if (!model || model->state_count == 0 || !model->ranges || !model->lods) return 0;
  uint32_t r = range;
  // A range past the end uses the last state if mode is set: with 4 states, range 7 reads entry 3,
  // while item.range still records 7.
  if (r >= model->state_count) {
    if (!model->mode) return 0;
    r = model->state_count - 1u;
  }
  const KsDosStateRange span = model->ranges[r];
  if (span.lod_count <= 0 || span.first_lod < 0 || (int64_t)span.first_lod + span.lod_count > model->lod_count)
    return 0;
  const KsDosLod& component = model->lods[span.first_lod];
  // The count goes up only after all checks have passed, so a failure leaves no half-filled item.
  KsDosDrawItem& item = out->items[out->geometry_count++];
  std::memset(&item, 0, sizeof item);
  item.source = source;
  item.component = (uint16_t)span.first_lod;
  item.part = (uint16_t)part;
  item.range = (uint16_t)range;
  item.tag = c->tag;
  const KsRenderObject* o = c->object;
  const uint32_t marked_part = c->snapshot->edition_code == 93 ? 3 : 6;
  // The object's flag word is its side byte under the flight-group marking
  // set (the captured markings byte); one part of slot 9 shows its markings
  // exactly when the side byte is 0, as the classic DOS picture does.
  item.markings = slot == 9 && part == marked_part ? (o->iff == 0 ? 1 : 0) : c->snapshot->appearance.markings;
  item.marking_set = c->pose ? o->group : 0;
  item.bolt = o->genus == 5 || o->genus == 6 ? 1 : 0;
  const KsRenderAppearance& a = c->snapshot->appearance;
  const float light[3] = {a.light_x * kQ15, a.light_y * kQ15, a.light_z * kQ15};
  // Types that lose their rotation in the mesh matrix keep the light in world axes; for the others
  // the transposed object matrix turns it into the object's axes.
  if (component.type == 0xFF || component.type % 2 == 0 || !a.directional_lighting) {
    std::memcpy(item.light, light, sizeof light);
  } else {
    for (int j = 0; j < 3; ++j)
      item.light[j] = c->matrix[j] * light[0] + c->matrix[4 + j] * light[1] + c->matrix[8 + j] * light[2];
  }
  // Tags above 0x4FFF count as large; Craft gets there by adding 0x7000 for slots 13 and 16.
  KsRenderMath_DosMeshMatrix(m, component.type, component.byte_after_vertex_count, c->tag > 0x4FFF, item.matrix);
  return 1;
}

// Returns 1 also for a sprite skipped because it is not in front of the camera; 0 means a full
// list or a slot out of range. An applied offset stays in the context and moves what follows.
int Bitmap(Context* c, const Part& record, uint32_t part, uint16_t word, uint16_t parameter, bool add_roll) {
  KsDosCraftList* out = c->out;
  if (out->bitmap_count >= KS_DOS_CRAFT_BITMAPS) return 0;
  if (!c->angle_done) {
    const float* m = c->matrix;
    const float col0[3] = {m[0], m[4], m[8]}, col1[3] = {m[1], m[5], m[9]};
    auto dot = [](const float* row, const float* col) { return row[0] * col[0] + row[1] * col[1] + row[2] * col[2]; };
    // Of the object's first two axes, the one pointing less along the line of sight gives the
    // steadier angle on screen.
    const float* col = std::fabs(dot(c->rows + 6, col0)) >= std::fabs(dot(c->rows + 6, col1)) ? col1 : col0;
    // The angle below is folded into a half turn: (1, 1) gives -45 degrees and (-1, 1) gives +45.
    const float x = dot(c->rows, col), y = dot(c->rows + 3, col);
    // An object without an orientation (debris carries none) has no axis to
    // measure: the DOS engine's arctangent answers an eighth turn for the
    // zero vector (its table's diagonal), so the DOS frame turns such an
    // object's sprites by minus an eighth turn, where atan2 would answer 0.
    if (x == 0.0f && y == 0.0f)
      c->angle = -0.78539816f;
    else
      c->angle = x < 0.0f ? std::atan2(y, -x) : -std::atan2(y, x);
    c->angle_done = true;
  }
  // Each sprite gets the roll once on top of the object's base angle.
  float angle = c->angle;
  // The factor is 2 pi / 65536, so a roll of 16384 adds a quarter turn.
  if (add_roll) angle += c->object->roll * 0.0000958738f;
  if (record.offset[0] + record.offset[1] + record.offset[2] != 0)
    for (int i = 0; i < 3; ++i) c->view[i] += record.offset[i];
  if (!(c->view[2] > 0.0f)) return 1;
  if (((word >> 8) & 0x7F) >= c->set->type_count) return 0;
  KsDosBitmapEntry& e = out->bitmaps[out->bitmap_count++];
  e = {word, parameter, (uint16_t)part, c->tag, {c->view[0], c->view[1], c->view[2]}, angle};
  return 1;
}

// The pose's states choose a data word for each part. Parts from the computed order give geometry,
// and the parts chained to them give sprites.
int Craft(Context* c, const KsRenderView* view, const Table& table) {
  (void)view;
  const KsRenderSnapshot* s = c->snapshot;
  if (!c->pose) return 0;
  const uint32_t slot = c->slot;
  if (s->edition_code == 93 && (slot == 3 || slot == 8 || slot == 10 || slot == 11))
    return Geometry(c, slot, 0, 0xFFFF, false);
  if (slot == 13 || slot == 16) c->tag = (uint16_t)(c->tag + 0x7000);
  // A stale object gets its vectors rebuilt from the matrix, in a copy because the object is
  // const, before they are passed to the ordering.
  KsRenderObject copy = *c->object;
  if (copy.matrix_stale) {
    for (int i = 0; i < 3; ++i) {
      // Row i of the rotation holds component i of A, -B and C.
      const float row[3] = {c->matrix[4 * i], -c->matrix[4 * i + 1], c->matrix[4 * i + 2]};
      for (int v = 0; v < 3; ++v) {
        // A full 1.0 times 32768 does not fit a signed 16-bit value, so it is held at 32767.
        const float q = std::fmax(-32767.0f, std::fmin(32767.0f, row[v] * 32768.0f));
        copy.orientation[3 * v + i] = (int16_t)q;
      }
    }
  }
  uint64_t handle = 0;
  const KsDosModel* model = Model(c->set, slot, &handle);
  uint16_t order[KS_DOS_ORDER_MAX];
  const uint32_t count = table.order < KS_DOS_ORDER_MAX ? table.order : KS_DOS_ORDER_MAX;
  if (!KsDosCraftOrder_Parts(s, &copy, c->pose, slot, model, count, order)) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t p = order[i];
    Part part;
    if (p >= table.parts || p > 15 || !table.Read(p, &part)) return 0;
    const uint32_t state = c->pose->states[p];
    if (state < part.count) {
      const uint16_t w = table.Word(part, state);
      if (!(w & 0x8000) && !Geometry(c, slot, w, p, true)) return 0;
    }
    uint32_t next = part.next;
    // chain caps the number of steps, so links that form a loop still end; a next of 0 ends the
    // walk early.
    for (uint32_t step = 0; step < part.chain && next != 0; ++step) {
      Part chained;
      if (next >= table.parts || next > 15 || !table.Read(next, &chained)) return 0;
      const uint32_t own = c->pose->states[next];
      if (own < chained.count) {
        const uint16_t w = table.Word(chained, own);
        if (w >= 0x8000 && w <= 0xFEFF && !Bitmap(c, chained, next, w, chained.base, true)) return 0;
      }
      next = chained.next;
    }
  }
  return 1;
}

int Simple(Context* c, const Table& table) {
  const KsRenderObject* o = c->object;
  const bool mission = Mission(o);
  for (uint32_t k = 0; k < table.parts; ++k) {
    Part part;
    if (!table.Read(k, &part)) return 0;
    // Mission objects use one index for all parts; others take spare for part 0 and extra for the
    // rest.
    const uint32_t index = mission ? (o->mission_word & 0xFF) : k == 0 ? o->spare : o->extra;
    if (index >= part.count) continue;
    const uint16_t w = table.Word(part, index);
    if (w >= 0xFF00) continue;
    if (w & 0x8000) {
      if (c->view[2] < 0.0f) return 1;
      const uint32_t v = mission ? 0 : o->header_byte;
      // A header byte of 5 with base 10 gives 320 + 10 = 330, one of 2 gives 128, and 0 gives base
      // alone.
      const uint16_t parameter = v ? (uint16_t)(64 * v + (v >= 4 ? part.base : 0)) : part.base;
      if (!Bitmap(c, part, k, w, parameter, !mission)) return 0;
    } else {
      const uint32_t slot = !mission && c->slot == 43 ? o->creation_type : c->slot;
      if (!Geometry(c, slot, w, k, false)) return 0;
    }
  }
  return 1;
}

}  // namespace

bool KsDosCraft_Eligible(const KsRenderSnapshot* snapshot, const KsRenderObject* object) {
  if (!snapshot || !object) return false;
  const uint8_t phase = snapshot->sky.hyperspace_state;
  const uint32_t kind = KsRenderMath_IdKind(object->id);
  const uint8_t genus = object->genus;
  if (kind == KS_RENDER_ID_MISSION) return phase != 3 && phase != 5 && genus >= 7 && genus <= 10;
  if (kind != KS_RENDER_ID_MOBILE) return false;
  if (object->object_class == kDebrisSlot && (!snapshot->appearance.debris || phase != 0)) return false;
  // The camera sits inside the object it is attached to unless a replay view
  // looks at it from outside.
  if (KsRenderMath_SameObject(object->id, snapshot->camera.target_id) && snapshot->camera.replay_view_mode == 0)
    return false;
  return genus <= 13 && genus != 7 && genus != 8 && genus != 9 && genus != 11 && genus != 12;
}

// Returns 1 with an empty list when there is nothing to select, as for an ineligible object; 0
// means out is null or a step failed.
int KsDosCraft_Select(const KsRenderSnapshot* snapshot, const KsRenderResourceSet* set, const KsRenderObject* object,
                     const KsRenderView* view, const float* angles, KsDosCraftList* out) {
  if (!out) return 0;
  out->geometry_count = out->bitmap_count = 0;
  if (!snapshot || !set || !object || !view || !KsDosCraft_Eligible(snapshot, object)) return 1;
  Context c = {};
  c.snapshot = snapshot, c.set = set, c.object = object, c.angles = angles, c.out = out;
  // Without a valid index pose stays null: Craft then fails, while the other paths work without
  // it.
  if (object->pose_index >= 0 && (uint32_t)object->pose_index < snapshot->pose_count &&
      (uint32_t)object->pose_index < KS_RENDER_POSE_CAPACITY)
    c.pose = &snapshot->poses[object->pose_index];
  c.slot = object->type;
  if (snapshot->edition_code == 93 && c.slot == 119) c.slot = 16;
  c.tag = (uint16_t)(KsRenderMath_IdSlot(object->id) + (Mission(object) ? 0x3800 : 0));
  Context3(&c, view);
  if (object->genus == 5 || object->genus == 6) return Geometry(&c, c.slot, 0, 0, false);
  Table table;
  if (!LoadTable(set, c.slot, &table)) return 0;
  if (KsRenderMath_IdKind(object->id) == KS_RENDER_ID_MOBILE && object->genus < 5) return Craft(&c, view, table);
  return Simple(&c, table);
}

int KsDosCraft_Component(const KsRenderSnapshot* snapshot, const KsRenderResourceSet* set,
                        const KsRenderObject* object, const KsRenderView* view, uint32_t range, uint16_t tag,
                        KsDosDrawItem* out) {
  if (!snapshot || !set || !object || !view || !out) return 0;
  // The scratch list is static, so calls must not overlap. It is emptied on each call and so has
  // room for the one item.
  static KsDosCraftList list;
  list.geometry_count = list.bitmap_count = 0;
  Context c = {};
  c.snapshot = snapshot, c.set = set, c.object = object, c.out = &list, c.tag = tag;
  Context3(&c, view);
  if (!Geometry(&c, object->type, range, range, false)) return 0;
  *out = list.items[0];
  const KsRenderAppearance& a = snapshot->appearance;
  // Replaces the light chosen by Geometry with the one in world axes, whatever the component type.
  out->light[0] = a.light_x * kQ15, out->light[1] = a.light_y * kQ15, out->light[2] = a.light_z * kQ15;
  return 1;
}

// m holds three rows of four, and the turns mix its columns, so they are about the object's own
// axes. x counts 256ths of a turn: 64 is 90 degrees.
void KsDosCraft_Articulate(float m[12], uint32_t slot, uint32_t part, float x, uint8_t edition_code) {
  if (x == 0.0f || !m) return;
  const double a = x * 0.024543693;
  double co = std::cos(a), sn = std::sin(a);
  auto turn = [&](int j0, int j1, double c_, double s_) {
    for (int r = 0; r < 3; ++r) {
      const double p = m[4 * r + j0], q = m[4 * r + j1];
      m[4 * r + j0] = (float)(c_ * p - s_ * q);
      m[4 * r + j1] = (float)(s_ * p + c_ * q);
    }
  };
  if (slot == 1) return turn(0, 2, co, sn);
  if (slot == 15) return turn(0, 1, co, sn);
  if (slot != 118) return;
  double u, v;
  const bool is93 = edition_code == 93;
  // Exactly a quarter turn uses written-out results, free of cosine rounding. They match the
  // general formula: for part 5 with k = 50, e = 42 - 50 - 170 = -178 and f = -92, so u = -178 and
  // v = 92 + 170 = 262.
  if (x == 64.0f) {
    if (part == 5) u = is93 ? -181 : -178, v = is93 ? 265 : 262;
    else if (part == 4) u = is93 ? -181 : -178, v = is93 ? 75 : 78;
    else u = -170, v = 170;
    sn = 1.0, co = 0.0;
    if (part == 4) sn = 0.0, co = -1.0;
  } else {
    const double k = is93 ? 53 : 50;
    double e = 42 * sn + k * co - k - 170, f;
    if (part == 5) f = 42 * co - k * sn - 42;
    else if (part == 4) f = -42 * co + k * sn + 42;
    else f = 0, e = -170;
    // For parts other than 4 and 5 this is a hinge 170 along the third axis: u = -170 sin and v =
    // 170 - 170 cos.
    u = f * co + e * sn;
    v = co * e - sn * f + 170;
    if (part == 4) co = std::cos(2 * a), sn = std::sin(2 * a);
  }
  // The shift is measured along the unturned columns, so it has to come before turn changes them;
  // part 5 is shifted but not turned.
  for (int r = 0; r < 3; ++r) m[4 * r + 3] += (float)(u * m[4 * r] + v * m[4 * r + 2]);
  if (part == 5) return;
  turn(0, 2, co, sn);
}
