/*
 * Copies DOS models out of the engine's buffers into records handed to the render asset registry,
 * and ties each slot to the results. Model data comes in through the bound callbacks: CopyModel
 * takes a view, CopyLod checks and copies each mesh, and RegisterModel passes the finished record
 * on together with FreeModel. Slot handles land in two tables, which Bind hands to the registry
 * with the slot's components, remap and alternate art. A source therefore has to be bound before
 * anything is registered, and a table entry has to be written before Bind runs for its slot.
 */
#include "port/present/render_dos_assets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/present/render_assets.h"

// 0 stands for no model. Register writes both tables on each success, so a slot that changes from
// one sort to the other does not keep a stale handle.
static uint64_t geometry[KS_DOS_MODEL_SLOTS];
static uint64_t bitmaps[KS_DOS_MODEL_SLOTS];
static KsRenderDosSource source;

// The record is copied, so the caller's struct may go away afterwards, but the functions it points
// to must stay callable. Null zeroes the callbacks, and the code here tests each callback before
// using it.
void KsRenderDosAssets_Bind(const KsRenderDosSource* record) {
  if (record) source = *record;
  else std::memset(&source, 0, sizeof source);
}

// Only the handle tables are cleared; the bound source and the bindings already made are not
// touched.
void KsRenderDosAssets_Reset(void) {
  std::memset(geometry, 0, sizeof geometry);
  std::memset(bitmaps, 0, sizeof bitmaps);
}

const KsRenderDosSource* KsRenderDosAssets_Source(void) { return &source; }

uint64_t KsRenderDosAssets_Geometry(uint32_t slot) { return slot < KS_DOS_MODEL_SLOTS ? geometry[slot] : 0; }
uint64_t KsRenderDosAssets_Bitmaps(uint32_t slot) { return slot < KS_DOS_MODEL_SLOTS ? bitmaps[slot] : 0; }

// The registry edition code of the DOS assets in force: 94 or 93.
static uint8_t AssetEdition(void) { return source.asset_edition && source.asset_edition() == 2 ? 93 : 94; }

// Serves both as cleanup for a half-built model and as the registry's destructor, hence the void
// pointer. Records come from calloc, so a part not yet filled is null and freeing it does nothing.
// The faces hang off the LODs and go before the array that holds them.
static void FreeModel(void* data) {
  auto* model = static_cast<KsDosModel*>(data);
  if (!model) return;
  if (model->lods)
    for (uint32_t i = 0; i < model->lod_count; ++i) std::free(model->lods[i].faces);
  std::free(model->lods);
  std::free(model->ranges);
  std::free(model->components);
  std::free(model->extra_words);
  std::free(model->raw);
  std::free(model);
}

// One LOD from its table entry and the engine's mesh; 0 when a vertex, a
// normal or a face cannot be read or a face names a vertex the LOD lacks.
static int CopyLod(KsDosLod* lod, const KsDosLodEntry& entry) {
  lod->distance = entry.distance;
  KsDosShapeView shape = {};
  if (!source.shape || !source.shape(entry.shape, &shape)) return 0;
  // The view has eight bounds words and the record six; the destination's size limits the copy to
  // the first six.
  std::memcpy(lod->bounds, shape.bounds, sizeof lod->bounds);
  lod->type = shape.type;
  lod->byte_after_type = shape.byte_after_type;
  lod->byte_after_face_count = shape.byte_after_face_count;
  lod->vertex_count = shape.vertex_count;
  lod->face_count = shape.face_count;
  lod->byte_after_vertex_count = shape.byte_after_vertex_count;
  lod->mesh_byte = shape.mesh_byte_present ? shape.mesh_byte : 0;
  lod->end_offset = shape.end_offset;
  lod->face_data_offset = shape.face_data_offset;
  lod->face_extras_offset = shape.face_extras_offset;
  lod->has_normals = shape.has_normals ? 1 : 0;
  // The count is a byte, so it cannot pass 255, the length of the vertex and normal arrays.
  for (uint32_t v = 0; v < shape.vertex_count; ++v) {
    if (!source.vertex || !source.vertex(entry.shape, v, lod->vertices[v])) return 0;
    if (lod->has_normals && (!source.normal || !source.normal(entry.shape, v, lod->normals[v]))) return 0;
  }
  // A LOD without faces is valid and leaves faces null.
  if (shape.face_count == 0) return 1;
  lod->faces = static_cast<KsDosFace*>(std::calloc(shape.face_count, sizeof(KsDosFace)));
  if (!lod->faces || !source.face) return 0;
  for (uint32_t f = 0; f < shape.face_count; ++f) {
    KsDosFaceView view = {};
    if (!source.face(entry.shape, f, &view) || !view.list || view.list_size < 1) return 0;
    KsDosFace& face = lod->faces[f];
    std::memcpy(face.words, view.words, sizeof face.words);
    face.colour = view.colour;
    face.flag7 = view.flag7;
    face.flag6 = view.flag6;
    face.list_offset = view.list_offset;
    // The vertex list comes from the game's data: its count byte and every
    // index are checked against the list and the LOD before use.
    uint8_t count = view.list[0];
    // The indices array has 127 entries, so 127 is the largest count that fits.
    if (count >= 128) return 0;
    face.vertex_count = count;
    // Two-vertex faces have their own layout: count, a 16-bit word with its low byte first, then
    // two indices. The bytes 2, 0x34, 0x12, 5, 6 give line_word 0x1234 and indices 5 and 6.
    if (count == 2) {
      if (view.list_size < 5) return 0;
      face.indices[0] = view.list[3];
      face.indices[1] = view.list[4];
      face.line_word = (uint16_t)(view.list[1] | view.list[2] << 8);
    } else {
      // Other counts take every second byte from byte 1 on, so a triangle needs six bytes and
      // reads bytes 1, 3 and 5.
      if (count > 0 && view.list_size < 2u * count) return 0;
      for (uint32_t k = 0; k < count; ++k) face.indices[k] = view.list[2 * k + 1];
    }
    for (uint32_t k = 0; k < count; ++k)
      if (face.indices[k] >= shape.vertex_count) return 0;
  }
  return 1;
}

// The normalised model of a view (with its header, or none); null after any
// failure, with everything allocated so far freed.
static KsDosModel* CopyModel(const KsDosModelView& view, bool with_header, uint32_t slot) {
  // A view may have no LODs, but raw data is required. The LOD cap also keeps the count within the
  // record's 16 bits.
  if (view.lod_count > KS_DOS_MAX_LODS || view.raw_size == 0 || !view.raw || (view.lod_count && !view.lods))
    return nullptr;
  auto* model = static_cast<KsDosModel*>(std::calloc(1, sizeof(KsDosModel)));
  if (!model) return nullptr;
  model->raw = static_cast<uint8_t*>(std::malloc(view.raw_size));
  model->raw_size = view.raw_size;
  model->lod_count = (uint16_t)view.lod_count;
  // At least one element is requested, since calloc of zero elements may return null and would
  // look like a failure.
  model->lods = static_cast<KsDosLod*>(std::calloc(view.lod_count ? view.lod_count : 1, sizeof(KsDosLod)));
  if (!model->raw || !model->lods) {
    FreeModel(model);
    return nullptr;
  }
  std::memcpy(model->raw, view.raw, view.raw_size);
  for (uint32_t i = 0; i < view.lod_count; ++i)
    if (!CopyLod(&model->lods[i], view.lods[i])) {
      FreeModel(model);
      return nullptr;
    }
  uint32_t states = with_header ? view.state_count : 1;
  // The record keeps these counts in 16 bits, so a larger one fails instead of being cut short.
  if (states > 0xFFFF || (with_header && states && !view.state_pairs) || view.extra_count > 0xFFFF ||
      view.component_count > 0xFFFF || (view.extra_count && !view.extra_words)) {
    FreeModel(model);
    return nullptr;
  }
  model->state_count = (uint16_t)states;
  model->ranges = static_cast<KsDosStateRange*>(std::calloc(states ? states : 1, sizeof(KsDosStateRange)));
  if (!model->ranges) {
    FreeModel(model);
    return nullptr;
  }
  // A model without a header ends here: its single state spans every LOD, and mode, extra words
  // and components stay zero from calloc.
  if (!with_header) {
    model->ranges[0] = {0, (int32_t)view.lod_count};
    return model;
  }
  // A state draws its LODs first .. first + count - 1: every range must lie
  // among the model's LODs.
  for (uint32_t s = 0; s < states; ++s) {
    uint32_t first = view.state_pairs[2 * s], count = view.state_pairs[2 * s + 1];
    // Both values are 16-bit, so the sum cannot wrap. With 4 LODs, first 2 and count 2 pass, while
    // first 3 and count 2 fail.
    if (first + count > view.lod_count) {
      FreeModel(model);
      return nullptr;
    }
    model->ranges[s] = {(int32_t)first, (int32_t)count};
  }
  model->mode = view.mode == 1;
  model->extra_count = (uint16_t)view.extra_count;
  model->component_count = (uint16_t)view.component_count;
  if (view.extra_count) {
    model->extra_words = static_cast<uint16_t*>(std::malloc(view.extra_count * sizeof(uint16_t)));
    if (!model->extra_words) {
      FreeModel(model);
      return nullptr;
    }
    std::memcpy(model->extra_words, view.extra_words, view.extra_count * sizeof(uint16_t));
  }
  if (view.component_count) {
    model->components = static_cast<uint8_t(*)[16]>(std::calloc(view.component_count, 16));
    if (!model->components || !source.component_node) {
      FreeModel(model);
      return nullptr;
    }
    for (uint32_t c = 0; c < view.component_count; ++c)
      if (!source.component_node(slot, c, model->components[c])) {
        FreeModel(model);
        return nullptr;
      }
  }
  return model;
}

static void Put16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }
static void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

// The slot's component blob, types binding and side sources.
static void Bind(uint32_t slot) {
  KsDosModelView view = {};
  // Without a view the slot's earlier binding is left as it was.
  if (!source.model || !source.model(slot, &view)) return;
  uint8_t edition = AssetEdition();
  uint32_t states = view.states ? view.component_states : 0;
  uint64_t words = 0;
  // The blob has room for 256 state rows, and a row with a count needs words behind it. A bad row
  // ends in the same failure report as a failed allocation.
  bool sane = states <= KS_DOS_COMPONENT_STATES;
  for (uint32_t s = 0; sane && s < states; ++s) {
    if (view.states[s].count && !view.states[s].words) sane = false;
    words += view.states[s].count;
  }
  // Eight bytes plus 256 rows of 20 make the 5128-byte header, however many states are in use.
  // Three words give 5134 bytes.
  size_t size = KS_DOS_COMPONENTS_HEADER + 2 * (size_t)words;
  // The word total goes into a 16-bit field, so more than 65535 is refused. calloc leaves unused
  // rows and the last two bytes of each row zero.
  uint8_t* blob = sane && words <= 0xFFFF ? static_cast<uint8_t*>(std::calloc(1, size)) : nullptr;
  if (!blob) {
    KsRenderAssets_Fail("DOS components", "allocation failed");
    return;
  }
  Put16(blob, (uint16_t)states);
  Put16(blob + 2, (uint16_t)words);
  Put16(blob + 4, view.explodable);
  // The running index of a state's first word: counts 2, 3 and 1 give 0, 2 and 5.
  uint32_t first = 0;
  for (uint32_t s = 0; s < states; ++s) {
    const KsDosComponentStateView& state = view.states[s];
    uint8_t* entry = blob + 8 + 20 * s;
    Put32(entry, first);
    Put32(entry + 4, state.count);
    Put16(entry + 8, (uint16_t)state.value0);
    // The float only carries bytes here, so it is copied bit for bit and not converted.
    std::memcpy(entry + 10, &state.value1, 4);
    Put16(entry + 14, (uint16_t)state.value2);
    Put16(entry + 16, (uint16_t)state.value3);
    std::memcpy(blob + KS_DOS_COMPONENTS_HEADER + 2 * first, state.words, 2 * (size_t)state.count);
    first += state.count;
  }
  char name[64];
  std::snprintf(name, sizeof name, "dos/components/%u", slot);
  uint64_t components = KsRenderAssets_RegisterBytes(KS_ASSET_DOS_COMPONENTS, 0, name, edition, blob, size);
  std::free(blob);
  uint64_t remap = 0, alternate = 0;
  if (view.remap) {
    std::snprintf(name, sizeof name, "dos/remap/%u", slot);
    remap = KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_DATA, 0, name, edition, view.remap, 16);
  }
  if (view.alternate && view.alternate_size) {
    std::snprintf(name, sizeof name, "dos/alternate/%u", slot);
    alternate = KsRenderAssets_RegisterBytes(KS_ASSET_IMAGE, 0, name, edition, view.alternate, view.alternate_size);
  }
  KsRenderAssets_BindDos((int)slot, geometry[slot], bitmaps[slot], alternate, remap, components);
}

static uint64_t RegisterModel(KsDosModel* model, const char* name, uint8_t edition) {
  // The callers do not free or touch the model after this call, even when the handle is 0.
  return KsRenderAssets_RegisterOwned(KS_ASSET_DOS_MODEL, name, edition, model, sizeof *model, FreeModel);
}

// A failure leaves the slot's earlier handles and binding in place, because the tables are written
// only once a new handle exists.
void KsRenderDosAssets_Register(uint32_t slot, const char* context, uint8_t edition_code) {
  KsDosModelView view = {};
  if (slot >= KS_DOS_MODEL_SLOTS || !source.model || !source.model(slot, &view) || !view.has_header) return;
  const char* what = context ? context : "DOS model";
  KsDosModel* model = CopyModel(view, true, slot);
  if (!model) {
    KsRenderAssets_Fail(what, "cannot normalize DOS model");
    return;
  }
  char name[1024];
  int length = std::snprintf(name, sizeof name, "%s/model-%u", what, slot);
  // A name that does not fit is refused, since cutting it would drop the slot number at its end.
  if (length < 0 || length >= (int)sizeof name) {
    FreeModel(model);
    KsRenderAssets_Fail(what, "source path too long");
    return;
  }
  bool has_extra = model->extra_count != 0;
  uint64_t handle = RegisterModel(model, name, edition_code);
  if (!handle) return;
  // Extra words decide the table: a model that has any goes to bitmaps, one without goes to
  // geometry.
  geometry[slot] = has_extra ? 0 : handle;
  bitmaps[slot] = has_extra ? handle : 0;
  Bind(slot);
}

// slot_a takes over slot_b's handles only. Bind then reads slot_a's own view for the components,
// remap and alternate art.
void KsRenderDosAssets_Alias(uint32_t slot_a, uint32_t slot_b) {
  if (slot_a >= KS_DOS_MODEL_SLOTS || slot_b >= KS_DOS_MODEL_SLOTS) return;
  geometry[slot_a] = geometry[slot_b];
  bitmaps[slot_a] = bitmaps[slot_b];
  Bind(slot_a);
}

void KsRenderDosAssets_Resident(void) {
  // Every slot is bound first, so slots without a resident model get their components and art too;
  // projectile slots are bound again below once their geometry is known.
  for (uint32_t slot = 0; slot < KS_DOS_MODEL_SLOTS; ++slot) Bind(slot);
  uint8_t edition = AssetEdition();
  char name[64];
  for (uint32_t slot = 18; slot <= 25; ++slot) {
    // These two share the mesh of the slot before them, 20 and 22, which the ascending order has
    // already dealt with.
    if (slot == 21 || slot == 23) {
      geometry[slot] = geometry[slot - 1];
      Bind(slot);
      continue;
    }
    std::snprintf(name, sizeof name, "dos/resident/projectile-%u", slot);
    KsDosModelView view = {};
    KsDosModel* model = source.projectile && source.projectile(slot, &view) ? CopyModel(view, false, slot) : nullptr;
    if (!model) {
      KsRenderAssets_Fail(name, "cannot normalize resident model");
      continue;
    }
    uint64_t handle = RegisterModel(model, name, edition);
    // With a 0 handle the slot keeps its previous geometry but is still bound.
    if (handle) geometry[slot] = handle;
    Bind(slot);
  }
  KsDosModelView view = {};
  KsDosModel* model = source.hyperstar && source.hyperstar(&view) && view.lod_count == 1 ? CopyModel(view, false, 0) : nullptr;
  if (!model) {
    KsRenderAssets_Fail("hyperstar", "cannot normalize resident model");
    return;
  }
  // The source's distance is replaced by the largest int32_t. This model belongs to no slot, so
  // its handle is not kept.
  model->lods[0].distance = 2147483647;
  RegisterModel(model, "dos/resident/hyperstar", edition);
}

void KsRenderDosAssets_Materials(const uint8_t* table) {
  if (!table) return;
  // The caller has to supply all 780 bytes, as no length is passed in to check.
  KsRenderAssets_RegisterBytes(KS_ASSET_DOS_MATERIALS, 0, "dos/materials", AssetEdition(), table, KS_DOS_MATERIAL_BYTES);
}
