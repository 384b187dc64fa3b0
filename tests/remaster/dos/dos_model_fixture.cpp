/*
 * Turns short test descriptions into the heap records and byte tables that the DOS asset code
 * reads. MakeDosModel copies a spec into a KsDosModel, and FreeDosModel releases every block it
 * allocated. DosSource wraps such a model without the registry and frees it itself, while
 * RegisterDosModel hands it to the registry with FreeDosModel as its release function.
 * DosComponentTable packs parts into one flat byte table, and DosSquareComponent supplies a
 * ready-made face.
 */
#include "remaster/dos/dos_model_fixture.h"

#include <cstdlib>
#include <cstring>

namespace vantis_test {

// Uses calloc and malloc because FreeDosModel releases with free; fields that the spec does not
// cover stay zero.
KsDosModel* MakeDosModel(const DosModelSpec& spec) {
  auto* m = static_cast<KsDosModel*>(std::calloc(1, sizeof(KsDosModel)));
  const uint32_t n = (uint32_t)spec.components.size();
  m->lod_count = (uint16_t)n;
  m->extra_count = spec.bitmap_frames;
  m->mode = spec.flag;
  // Asks for at least one element, so an empty spec does not depend on what calloc returns for
  // size zero.
  m->lods = static_cast<KsDosLod*>(std::calloc(n ? n : 1, sizeof(KsDosLod)));
  for (uint32_t i = 0; i < n; ++i) {
    const DosComponentSpec& c = spec.components[i];
    KsDosLod& lod = m->lods[i];
    lod.type = c.type;
    lod.byte_after_type = c.fill;
    // The counts are single bytes, so a component can have at most 255 vertices and 255 faces.
    lod.vertex_count = (uint8_t)c.vertices.size();
    lod.face_count = (uint8_t)c.faces.size();
    // One byte with two meanings: for types 0x40 and 0x41 it takes extra_lines and scale is
    // ignored, for other types the reverse.
    lod.byte_after_vertex_count = c.type == 0x40 || c.type == 0x41 ? c.extra_lines : c.scale;
    lod.face_data_offset = c.line_list;
    lod.end_offset = c.markings;
    lod.has_normals = c.normals.empty() ? 0 : 1;
    for (size_t v = 0; v < c.vertices.size(); ++v) std::memcpy(lod.vertices[v], c.vertices[v].data(), 6);
    for (size_t v = 0; v < c.normals.size(); ++v) std::memcpy(lod.normals[v], c.normals[v].data(), 6);
    // The faces pointer stays null here, which free accepts later.
    if (c.faces.empty()) continue;
    lod.faces = static_cast<KsDosFace*>(std::calloc(c.faces.size(), sizeof(KsDosFace)));
    for (size_t f = 0; f < c.faces.size(); ++f) {
      const DosFaceSpec& s = c.faces[f];
      KsDosFace& face = lod.faces[f];
      // Keeps the bit pattern of the signed value: -32767 is stored as 0x8001.
      for (int k = 0; k < 3; ++k) face.words[k] = (uint16_t)s.normal[k];
      face.colour = s.colour;
      face.vertex_count = (uint8_t)s.vertices.size();
      std::memcpy(face.indices, s.vertices.data(), s.vertices.size());
      face.flag7 = s.double_sided;
      face.flag6 = s.smooth;
      face.list_offset = s.record;
      face.line_word = s.width;
    }
  }
  std::vector<std::array<int32_t, 2>> ranges = spec.ranges;
  // Without ranges, each component gets its own as {first, count}: three components give {0, 1},
  // {1, 1}, {2, 1}.
  if (ranges.empty())
    for (uint32_t i = 0; i < n; ++i) ranges.push_back({(int32_t)i, 1});
  m->state_count = (uint16_t)ranges.size();
  m->ranges = static_cast<KsDosStateRange*>(std::calloc(ranges.size() + 1, sizeof(KsDosStateRange)));
  for (size_t r = 0; r < ranges.size(); ++r) m->ranges[r] = {ranges[r][0], ranges[r][1]};
  m->component_count = (uint16_t)spec.nodes.size();
  if (!spec.nodes.empty()) {
    m->components = static_cast<uint8_t(*)[16]>(std::calloc(spec.nodes.size(), 16));
    for (size_t k = 0; k < spec.nodes.size(); ++k) std::memcpy(m->components[k], spec.nodes[k].data(), 16);
  }
  m->raw_size = spec.raw.size();
  // At least one byte is allocated, while raw_size still reports 0 for empty data.
  m->raw = static_cast<uint8_t*>(std::malloc(spec.raw.size() ? spec.raw.size() : 1));
  if (!spec.raw.empty()) std::memcpy(m->raw, spec.raw.data(), spec.raw.size());
  return m;
}

// Takes void* to fit the registry's release callback. The face arrays go first, because their
// pointers are stored in the lods block.
void FreeDosModel(void* data) {
  auto* m = static_cast<KsDosModel*>(data);
  if (!m) return;
  for (uint32_t i = 0; i < m->lod_count; ++i) std::free(m->lods[i].faces);
  std::free(m->lods);
  std::free(m->ranges);
  std::free(m->components);
  std::free(m->raw);
  std::free(m);
}

// The source borrows the model, and the destructor frees it, so the source must not be used after
// this object is gone.
DosSource::DosSource(const DosModelSpec& spec, uint8_t edition) : model(MakeDosModel(spec)) {
  source.handle = 1;
  source.kind = KS_ASSET_DOS_MODEL;
  source.source_edition = edition;
  source.registry_edition = edition;
  std::strcpy(source.name, "dos/test/model");
  source.data = model;
  source.size = sizeof(KsDosModel);
}

DosSource::~DosSource() { FreeDosModel(model); }

// Adds a reference of the caller's own on success; a handle of 0 is returned without one.
uint64_t RegisterDosModel(const DosModelSpec& spec, uint8_t edition, const char* name) {
  KsDosModel* model = MakeDosModel(spec);
  const uint64_t h = KsRenderAssets_RegisterOwned(KS_ASSET_DOS_MODEL, name, edition, model, sizeof *model, FreeDosModel);
  if (h) KsRenderAssets_Retain(h);
  return h;
}

std::vector<uint8_t> DosComponentTable(const std::vector<DosPartSpec>& parts, uint16_t order_count) {
  uint32_t words = 0;
  for (const DosPartSpec& p : parts) words += (uint32_t)p.words.size();
  // An 8-byte header and 256 records of 20 bytes make 5128, so the words start there however few
  // parts are given.
  std::vector<uint8_t> out(5128 + 2 * words, 0);
  const uint16_t header[3] = {(uint16_t)parts.size(), (uint16_t)words, order_count};
  std::memcpy(out.data(), header, sizeof header);
  uint32_t first = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const DosPartSpec& p = parts[i];
    uint8_t* r = out.data() + 8 + 20 * i;
    const uint32_t count = (uint32_t)p.words.size();
    // The first word is an index into the shared words, not a byte offset. Parts of 3 and 2 words
    // get 0 and 3, and the second part's words land at byte 5128 + 6 = 5134.
    std::memcpy(r, &first, 4);
    std::memcpy(r + 4, &count, 4);
    std::memcpy(r + 8, &p.base, 2);
    std::memcpy(r + 10, p.offset.data(), 6);
    r[16] = p.next, r[17] = p.chain;
    std::memcpy(out.data() + 5128 + 2 * first, p.words.data(), 2 * count);
    first += count;
  }
  return out;
}

DosComponentSpec DosSquareComponent(int16_t half, uint8_t colour) {
  DosComponentSpec c;
  // The corners run counter-clockwise as seen from +z, matching the default face normal. The casts
  // are needed because negation yields an int, which braces would refuse to narrow.
  c.vertices = {{(int16_t)-half, (int16_t)-half, 0}, {half, (int16_t)-half, 0}, {half, half, 0}, {(int16_t)-half, half, 0}};
  DosFaceSpec face;
  face.colour = colour;
  face.vertices = {0, 1, 2, 3};
  c.faces = {face};
  return c;
}

}  // namespace vantis_test
