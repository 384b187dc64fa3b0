/*
 * Loads the flights' models and turns their bytes into checked tables that the drawing code can
 * index. Dos94_fediskio_loadspecies opens the archive, lists its entries, copies in the built-in
 * meshes and then reads and decodes the models the mission selects; Dos94Models_Ensure adds single
 * models later through the still open archive. Decoding walks every LOD table twice, once to check
 * and count, once to fill a buffer from the asset store. Decoded shapes hold offsets into the
 * payload, not copies, so the vertex and face readers fetch their words from the payload at each
 * call.
 */
#include "dos94/flight/dos94_models.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "port/present/render_dos_assets.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

// --- Resident data ------------------------------------------------------------
//
// The six projectile meshes and the hyperspace line are built into the
// program. The projectile meshes are our own: each is a LOD table at offset 0
// over 0x41 segment meshes, the lasers a bolt of five, three and one segments
// (183 bytes), the two warheads a star of six, four and two segments (186
// bytes), coloured per weapon.

namespace {

// The vertex and segment counts and the vertex numbers are written as single bytes, so a mesh can
// hold at most 255 of each.
struct ResidentMesh {
  std::vector<std::array<int16_t, 3>> vertices;
  std::vector<std::array<uint8_t, 3>> segments;  // first vertex, second vertex, colour
};

void Put16(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }

std::vector<uint8_t> BuildResident(const int32_t (&distances)[3], const ResidentMesh (&meshes)[3]) {
  std::vector<uint8_t> out;
  // The bodies start behind three LOD records of 6 bytes each.
  size_t mesh_at = 18;
  std::vector<uint8_t> bodies;
  for (int i = 0; i < 3; ++i) {
    const uint32_t d = static_cast<uint32_t>(distances[i]);
    out.insert(out.end(), {uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), uint8_t(d >> 24)});
    // The offset counts from its own record, not from the start of the payload, and WalkLods adds
    // the record's position back. For a laser the first body takes 4 + 60 + 25 = 89 bytes, so the
    // second lies at 107; its record is at 6 and the word holds 101.
    Put16(out, static_cast<uint16_t>(mesh_at + bodies.size() - 6 * i));
    const ResidentMesh& m = meshes[i];
    bodies.insert(bodies.end(), {0x41, 0, uint8_t(m.vertices.size()), uint8_t(m.segments.size())});
    for (const auto& v : m.vertices)
      for (int16_t w : v) Put16(bodies, static_cast<uint16_t>(w));
    for (const auto& s : m.segments) {
      // A segment takes 5 bytes, this word and three single bytes, which is the size
      // Dos94Models_DecodeMesh checks for.
      Put16(bodies, 64);
      bodies.insert(bodies.end(), {s[0], s[1], s[2]});
    }
  }
  out.insert(out.end(), bodies.begin(), bodies.end());
  return out;
}

ResidentMesh Bolt(int segments, int16_t length, uint8_t colour) {
  ResidentMesh m;
  for (int i = 0; i < segments; ++i) {
    // The segments cycle through x = -4, 0 and 4. In a bolt of five, segments 3 and 4 fall on the
    // places of 0 and 1 but with the other of the two colours.
    const int16_t x = static_cast<int16_t>((i % 3 - 1) * 4);
    m.vertices.push_back({x, 0, static_cast<int16_t>(-length / 2)});
    m.vertices.push_back({x, 0, static_cast<int16_t>(length / 2)});
    m.segments.push_back({uint8_t(2 * i), uint8_t(2 * i + 1), static_cast<uint8_t>(colour + i % 2)});
  }
  return m;
}

ResidentMesh Star(int vertices, int segments, int16_t radius, uint8_t colour) {
  ResidentMesh m;
  const int16_t axis[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
  for (int i = 0; i < vertices; ++i) {
    // Vertices come in pairs, the two ends of one axis through the centre, so the count must be
    // even and above zero.
    const int16_t sign = i % 2 ? 1 : -1;
    const int16_t* a = axis[(i / 2) % 4];
    m.vertices.push_back({int16_t(sign * a[0] * radius), int16_t(sign * a[1] * radius), int16_t(sign * a[2] * radius)});
  }
  // When there are more segments than vertex pairs the numbers wrap and an axis is drawn again:
  // with 6 vertices, segment 3 joins vertices 0 and 1 once more, in the second colour.
  for (int i = 0; i < segments; ++i)
    m.segments.push_back({uint8_t((2 * i) % vertices), uint8_t((2 * i + 1) % vertices), uint8_t(colour + i % 2)});
  return m;
}

std::vector<uint8_t> Laser(uint8_t colour) {
  // The last distance must be DOS94_LOD_LAST, since WalkLods knows the end of a table by nothing
  // else.
  return BuildResident({4096, 16384, DOS94_LOD_LAST},
                       {Bolt(5, 160, colour), Bolt(3, 160, colour), Bolt(1, 160, colour)});
}

std::vector<uint8_t> Warhead(uint8_t colour) {
  return BuildResident({4096, 16384, DOS94_LOD_LAST},
                       {Star(8, 6, 24, colour), Star(6, 4, 24, colour), Star(2, 2, 24, colour)});
}

const std::vector<uint8_t>& Resident(uint32_t index) {
  // Built on the first call and kept for the rest of the program, so pointers into it stay valid.
  // The index is not checked here; callers keep it below DOS94_PROJECTILE_PAYLOADS.
  static const std::vector<uint8_t> kData[DOS94_PROJECTILE_PAYLOADS] = {
      Laser(0xF8), Laser(0xF4), Laser(0xF0), Laser(0xF2), Warhead(0xD4), Warhead(0xCA)};
  return kData[index];
}

}  // namespace

// LoadResident copies this into a store buffer and the shape is decoded from that copy, so
// rewriting the mesh's words leaves the constant as it is.
const uint8_t Dos94_hyperstarData[DOS94_HYPERSTAR_BYTES] = {0x40, 0x00, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0,
                                                            0,    0x00, 0x0E, 0,    0, 0x40, 0, 0, 1, 0xF8};

const uint8_t* Dos94Models_ResidentPayload(uint32_t index, uint32_t* out_size) {
  if (index >= DOS94_PROJECTILE_PAYLOADS) return nullptr;
  if (out_size) *out_size = static_cast<uint32_t>(Resident(index).size());
  return Resident(index).data();
}

// --- Readers ----------------------------------------------------------------------

namespace {

// The bytes of a reference and their count, or null.
const uint8_t* Bytes(Dos94AssetRef ref, uint64_t* size) {
  const uint8_t* data = Dos94Assets_Data(ref);
  *size = data ? ref.size : 0;
  return data;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The vertex-count mask of a face vertex list.
uint8_t CountMask(uint32_t encoding) { return encoding == DOS94_ENCODING_1993 ? 0x7F : 0x3F; }

}  // namespace

int Dos94Models_ReadWord(Dos94AssetRef ref, uint64_t offset, int16_t* out) {
  uint64_t size = 0;
  const uint8_t* p = Bytes(ref, &size);
  // The offset is compared with the size first, because the unsigned subtraction would wrap for an
  // offset past the end. On failure the output is left untouched.
  if (!p || !out || offset > size || size - offset < 2) return 0;
  *out = static_cast<int16_t>(U16(p + offset));
  return 1;
}

int Dos94Models_ReadDword(Dos94AssetRef ref, uint64_t offset, uint32_t* out) {
  uint64_t size = 0;
  const uint8_t* p = Bytes(ref, &size);
  if (!p || !out || offset > size || size - offset < 4) return 0;
  *out = static_cast<uint32_t>(p[offset] | p[offset + 1] << 8 | p[offset + 2] << 16) |
         static_cast<uint32_t>(p[offset + 3]) << 24;
  return 1;
}

// Checks one mesh and notes where its parts lie, without copying them. Each part is tested against
// the payload's size before it is read or stepped over, and the output is written only on success.
// The type byte decides the layout: faces, line segments or points.
int Dos94Models_DecodeMesh(Dos94AssetRef ref, uint64_t offset, uint32_t encoding, Dos94Shape* out) {
  uint64_t size = 0;
  const uint8_t* p = Bytes(ref, &size);
  if (!p || !out || size >= 0x10000 || offset > size || size - offset < 4) return 0;
  // Every position below stays within the payload, so within 16 bits.
  const uint64_t h = offset;
  Dos94Shape s = {};
  s.payload = ref;
  s.mesh = static_cast<uint16_t>(h);
  s.type = p[h];
  s.byte1 = p[h + 1];
  s.vertexCount = p[h + 2];
  auto fits = [&](uint64_t at, uint64_t bytes) { return at <= size && bytes <= size - at; };
  if (s.type >= 0x80 && s.type <= 0x83) {
    // Meshes with faces differ between the two years' layouts, so the caller must name one of
    // them; the flat encoding covers only lines and points.
    if (encoding == DOS94_ENCODING_FLAT || encoding > DOS94_ENCODING_FLAT || !fits(h, 5)) return 0;
    s.encoding = encoding;
    s.edgeOrSegments = p[h + 3];
    s.faceCount = p[h + 4];
    // One colour byte per face follows the 5-byte header. A 1994 mesh at offset 0 with 4 vertices
    // and 2 faces has its bounds at 7, vertices at 19, normals at 43, face table at 67 and face
    // lists at 83.
    const uint64_t bounds = h + 5 + s.faceCount;
    if (!fits(bounds, 12)) return 0;
    for (int i = 0; i < 6; ++i) s.bounds[i] = static_cast<int16_t>(U16(p + bounds + 2 * i));
    uint64_t at = bounds + 12;
    s.vertices = static_cast<uint16_t>(at);
    if (!fits(at, 6ull * s.vertexCount)) return 0;
    at += 6ull * s.vertexCount;
    // Only the 1994 layout stores a normal per vertex. For 1993 the normals offset stays 0 and
    // must not be used.
    if (encoding == DOS94_ENCODING_1994) {
      s.normals = static_cast<uint16_t>(at);
      if (!fits(at, 6ull * s.vertexCount)) return 0;
      at += 6ull * s.vertexCount;
    }
    s.faceTable = static_cast<uint16_t>(at);
    if (!fits(at, 8ull * s.faceCount)) return 0;
    at += 8ull * s.faceCount;
    s.faceData = static_cast<uint16_t>(at);
    // The lists vary in length, so the end of the mesh is found only by stepping through them. The
    // head byte is checked before its count is read; a face of 4 vertices takes 2 * 4 + 4 = 12
    // bytes.
    for (uint32_t f = 0; f < s.faceCount; ++f) {
      if (!fits(at, 1)) return 0;
      const uint64_t list = 2ull * (p[at] & CountMask(encoding)) + 4;
      if (!fits(at, list)) return 0;
      at += list;
    }
    // Bit 1 of the type adds 3 bytes per face behind the lists.
    if (s.type & 0x02) {
      s.extras = static_cast<uint16_t>(at);
      if (!fits(at, 3ull * s.faceCount)) return 0;
      at += 3ull * s.faceCount;
    }
    if (at > 0xFFFF) return 0;
    s.end = static_cast<uint16_t>(at);
  } else if (s.type == 0x40 || s.type == 0x41) {
    // Line meshes are marked flat whatever encoding the caller gave, so a model of either year may
    // use them among its LODs. Their face count stays 0, which makes Dos94Models_Face refuse them.
    s.encoding = DOS94_ENCODING_FLAT;
    s.edgeOrSegments = p[h + 3];
    s.vertices = static_cast<uint16_t>(h + 4);
    s.faceData = static_cast<uint16_t>(h + 4 + 6ull * s.vertexCount);
    if (!fits(h + 4, 6ull * s.vertexCount + 5ull * s.edgeOrSegments)) return 0;
  } else if (s.type == 0xFF) {
    s.encoding = DOS94_ENCODING_FLAT;
    s.pointByte3 = p[h + 3];
    s.vertices = static_cast<uint16_t>(h + 4);
    // A point has two words, not three; Dos94Models_Vertex gives its third coordinate as 0.
    if (!fits(h + 4, 4ull * s.vertexCount)) return 0;
  } else {
    return 0;
  }
  *out = s;
  return 1;
}

namespace {

// Walks the LOD table at `start`, validating every mesh; fills `records`
// when given. 1 with the count, or 0.
int WalkLods(Dos94AssetRef ref, uint64_t start, uint32_t encoding, Dos94LodRecord* records, uint32_t* count) {
  uint64_t size = 0;
  const uint8_t* p = Bytes(ref, &size);
  if (!p) return 0;
  uint32_t n = 0;
  // Records are 6 bytes, a distance and an offset word, and the table ends with the record whose
  // distance is DOS94_LOD_LAST. That record counts as well. A table without it runs into the
  // payload's end or a bad mesh and is refused.
  for (uint64_t at = start;; at += 6) {
    if (at > size || size - at < 6 || n >= 0xFFFF) return 0;
    uint32_t distance = 0;
    Dos94Models_ReadDword(ref, at, &distance);
    // The sum wraps at 16 bits, so a mesh may lie before its record: at 12, a word of 0xFFFA leads
    // to 6.
    const uint64_t mesh = (at + U16(p + at + 4)) & 0xFFFF;
    Dos94Shape shape = {};
    if (!Dos94Models_DecodeMesh(ref, mesh, encoding, &shape)) return 0;
    if (records) records[n] = {static_cast<int32_t>(distance), static_cast<uint16_t>(at), shape};
    ++n;
    if (distance == DOS94_LOD_LAST) break;
  }
  *count = n;
  return 1;
}

}  // namespace

int Dos94Models_DecodeLods(Dos94AssetRef ref, uint64_t start, uint32_t encoding, Dos94LodRecord** out_records,
                           uint16_t* out_count) {
  uint32_t count = 0;
  // The first pass writes no records; it proves the table valid and gives the count that sizes the
  // buffer.
  if (!out_records || !out_count || !WalkLods(ref, start, encoding, nullptr, &count)) return 0;
  Dos94AssetRef buffer = {};
  // The 72 bytes must match the size of Dos94LodRecord, here and in Dos94Models_Decode. The buffer
  // belongs to the asset store, so the caller gets a plain pointer and frees nothing.
  if (!Dos94Assets_Allocate(72ull * count, &buffer)) return 0;
  Dos94LodRecord* records = reinterpret_cast<Dos94LodRecord*>(Dos94Assets_Data(buffer));
  WalkLods(ref, start, encoding, records, &count);
  *out_records = records;
  *out_count = static_cast<uint16_t>(count);
  return 1;
}

// Decodes a slot's loaded payload according to its type tag into one store buffer: a header of 64
// bytes with the tables behind it. The slot's decoded pointer is set only at the end, so a refused
// payload leaves it as it was.
int Dos94Models_Decode(uint32_t slot) {
  Dos94ModelSlot* m = Dos94Assets_Model(slot);
  if (!m) return 0;
  uint64_t size = 0;
  const uint8_t* p = Bytes(m->entry, &size);
  if (!p || size < 2 || size > 0xFFFF) return 0;
  const bool bitmap = !std::memcmp(m->type, "BMAP", 4) || !std::memcmp(m->type, "BTMP", 4);
  const bool cplx = !std::memcmp(m->type, "CPLX", 4), crft = !std::memcmp(m->type, "CRFT", 4);
  Dos94AssetRef table = {};
  if (bitmap) {
    // A bitmap payload opens with the frame count and one offset word per frame, counted from the
    // payload's start. Each frame must have at least 5 bytes at its offset.
    const uint32_t n = U16(p);
    if (size < 2 + 2ull * n) return 0;
    for (uint32_t i = 0; i < n; ++i)
      if (U16(p + 2 + 2 * i) + 5ull > size) return 0;
    if (!Dos94Assets_Allocate(64 + 2ull * n, &table)) return 0;
    uint8_t* bytes = Dos94Assets_Data(table);
    std::memset(bytes, 0, static_cast<size_t>(table.size));
    Dos94DecodedModel* d = reinterpret_cast<Dos94DecodedModel*>(bytes);
    d->entry = m->entry;
    d->encoding = DOS94_ENCODING_FLAT;
    d->bitmaps = static_cast<uint16_t>(n);
    d->bitmapOffsets = reinterpret_cast<uint16_t*>(bytes + 64);
    // The entry's bytes moved nowhere: `p` is still the payload.
    for (uint32_t i = 0; i < n; ++i) d->bitmapOffsets[i] = U16(p + 2 + 2 * i);
    m->decoded = d;
    return 1;
  }
  if (!cplx && !crft) return 0;
  const uint32_t encoding = cplx ? DOS94_ENCODING_1994 : DOS94_ENCODING_1993;
  // CPLX gives the set count and the node count in one byte each; CRFT has one word for the sets
  // and no nodes.
  const uint32_t sets = cplx ? p[0] : U16(p);
  const uint32_t nodes = cplx ? p[1] : 0;
  // The size is known to be 2 or more, so the subtraction cannot wrap.
  if (sets == 0 || 16ull * nodes + 2ull * sets > size - 2) return 0;
  const uint64_t set_table = 2 + 16ull * nodes;
  uint32_t total = 0;
  std::vector<uint32_t> counts(sets);
  for (uint32_t i = 0; i < sets; ++i) {
    const uint64_t word = set_table + 2ull * i;
    // Each set's word counts from its own position. With 3 nodes the words start at 2 + 48 = 50;
    // set 1's word is at 52, and a value of 20 puts its LOD table at 72.
    if (!WalkLods(m->entry, (word + U16(p + word)) & 0xFFFF, encoding, nullptr, &counts[i])) return 0;
    total += counts[i];
    // The set index holds its first record and its count in 16 bits, so the total must fit too.
    if (total > 0xFFFF) return 0;
  }
  // Header, records and set index share one buffer in that order. Two sets with 3 and 2 LODs take
  // 64 + 360 + 8 = 432 bytes, with the index at 424.
  if (!Dos94Assets_Allocate(64 + 72ull * total + 4ull * sets, &table)) return 0;
  uint8_t* bytes = Dos94Assets_Data(table);
  std::memset(bytes, 0, static_cast<size_t>(table.size));
  Dos94DecodedModel* d = reinterpret_cast<Dos94DecodedModel*>(bytes);
  d->entry = m->entry;
  d->encoding = encoding;
  d->lodSets = static_cast<uint16_t>(sets);
  d->nodes = static_cast<uint8_t>(nodes);
  d->lodRecords = static_cast<uint16_t>(total);
  d->records = reinterpret_cast<Dos94LodRecord*>(bytes + 64);
  d->lodSetIndex = reinterpret_cast<Dos94LodSet*>(bytes + 64 + 72ull * total);
  uint32_t first = 0;
  for (uint32_t i = 0; i < sets; ++i) {
    const uint64_t word = set_table + 2ull * i;
    uint32_t n = 0;
    // The same bytes passed the first walk, so this one yields the counts the buffer was sized for
    // and its result needs no test.
    WalkLods(m->entry, (word + U16(p + word)) & 0xFFFF, encoding, d->records + first, &n);
    d->lodSetIndex[i] = {static_cast<uint16_t>(first), static_cast<uint16_t>(n)};
    first += n;
  }
  m->decoded = d;
  return 1;
}

const Dos94LodRecord* Dos94Models_ComponentLods(uint32_t slot, uint32_t component, uint16_t* out_count) {
  const Dos94ModelSlot* m = Dos94Assets_Model(slot);
  if (!m || !out_count || !m->decoded || !Dos94Assets_Data(m->entry)) return nullptr;
  const Dos94DecodedModel* d = m->decoded;
  if (d->lodSets == 0) return nullptr;
  // A 1993 model answers a component past its last set with that last set, so component 7 of a
  // model with 3 sets gets set 2. A 1994 model refuses it.
  if (component >= d->lodSets) {
    if (d->encoding != DOS94_ENCODING_1993) return nullptr;
    component = d->lodSets - 1u;
  }
  *out_count = d->lodSetIndex[component].count;
  return d->records + d->lodSetIndex[component].first;
}

int Dos94Models_ComponentNode(uint32_t slot, uint32_t node, Dos94ComponentNode* out) {
  const Dos94ModelSlot* m = Dos94Assets_Model(slot);
  if (!m || !out || !m->decoded || node >= m->decoded->nodes) return 0;
  int16_t w[8];
  // The nodes lie straight behind the 2-byte head, eight words each. Models of 1993 have none, so
  // the test above refuses them.
  for (int i = 0; i < 8; ++i)
    if (!Dos94Models_ReadWord(m->entry, 2 + 16ull * node + 2 * i, &w[i])) return 0;
  *out = {{w[0], w[1], w[2]}, {w[3], w[4], w[5]}, w[6], w[7]};
  return 1;
}

int Dos94Models_Bitmap(uint32_t slot, uint32_t frame, Dos94AssetRef* out) {
  const Dos94ModelSlot* m = Dos94Assets_Model(slot);
  if (!m || !out || !m->decoded || frame >= m->decoded->bitmaps || !Dos94Assets_Data(m->entry)) return 0;
  const Dos94DecodedModel* d = m->decoded;
  const uint64_t start = d->bitmapOffsets[frame];
  // With offsets 100, 400 and 250 in a payload of 600 bytes, frame 0 ends at 250, frame 2 at 400
  // and frame 1 at 600. Frames with equal offsets get the same bytes, as only a higher offset ends
  // a frame.
  uint64_t end = m->entry.size;
  // Frames may be stored out of order: a frame ends at the next higher offset.
  for (uint32_t i = 0; i < d->bitmaps; ++i)
    if (d->bitmapOffsets[i] > start && d->bitmapOffsets[i] < end) end = d->bitmapOffsets[i];
  Dos94AssetRef wide = m->entry;
  return Dos94Assets_Subview(&wide, start, end - start, out);
}

int Dos94Models_Vertex(const Dos94Shape* shape, uint32_t index, int16_t out[3]) {
  if (!shape || !out || index >= shape->vertexCount) return 0;
  if (shape->type == 0xFF) {
    if (!Dos94Models_ReadWord(shape->payload, shape->vertices + 4ull * index, &out[0]) ||
        !Dos94Models_ReadWord(shape->payload, shape->vertices + 4ull * index + 2, &out[1]))
      return 0;
    out[2] = 0;
    return 1;
  }
  for (uint32_t j = 0; j < 3; ++j) {
    uint64_t at = shape->vertices + 6ull * index + 2 * j;
    int16_t w = 0;
    // A high byte of 0x7F marks a reference, so coordinates from 0x7F00 to 0x7FFF cannot be stored
    // directly. The word 0x7F04 at offset 100 stands for the one at 88, the same coordinate two
    // vertices earlier. References may chain; each step goes back at least 3 bytes, so the loop
    // ends.
    for (;;) {
      if (!Dos94Models_ReadWord(shape->payload, at, &w)) return 0;
      if ((static_cast<uint16_t>(w) >> 8) != 0x7F) break;
      // A back-reference: the word 3k bytes earlier. k = 0 would name the
      // word itself and never end, so it is refused like one that reaches
      // before the payload.
      const uint64_t back = 3ull * (static_cast<uint16_t>(w) & 0xFF);
      if (back == 0 || back > at) return 0;
      at -= back;
    }
    out[j] = w;
  }
  return 1;
}

int Dos94Models_Face(const Dos94Shape* shape, uint32_t index, Dos94ShapeFace* out) {
  if (!shape || !out || index >= shape->faceCount) return 0;
  // A face entry is 8 bytes, three words of normal and the list's offset, which counts from the
  // start of the entry and not from the word itself.
  const uint64_t entry = shape->faceTable + 8ull * index;
  int16_t w[4];
  for (int i = 0; i < 4; ++i)
    if (!Dos94Models_ReadWord(shape->payload, entry + 2 * i, &w[i])) return 0;
  uint64_t size = 0;
  const uint8_t* p = Bytes(shape->payload, &size);
  const uint64_t list = (entry + static_cast<uint16_t>(w[3])) & 0xFFFF;
  const uint64_t colour = shape->mesh + 5ull + index;
  if (!p || list >= size || colour >= size) return 0;
  const uint8_t head = p[list];
  const uint8_t n = head & CountMask(shape->encoding);
  Dos94AssetRef whole = shape->payload;
  Dos94ShapeFace f = {};
  // The view covers exactly the face's own list, so readers can test their positions against its
  // size. The vertex numbers inside are not checked here; whoever uses them must compare them with
  // the vertex count.
  if (!Dos94Assets_Subview(&whole, list, 2ull * n + 4, &f.list)) return 0;
  for (int i = 0; i < 3; ++i) f.normal[i] = w[i];
  f.colour = p[colour];
  f.vertexCount = n;
  f.flag7 = head >> 7;
  f.flag6 = shape->encoding == DOS94_ENCODING_1994 ? (head >> 6) & 1 : 0;
  *out = f;
  return 1;
}

// --- Loader ----------------------------------------------------------------------

namespace {

// The position is that of the data, behind the entry's 16-byte header, and the size still includes
// the 2-byte prefix that polygon entries carry.
struct CatalogEntry {
  uint32_t position;
  uint32_t size;
  uint8_t present;
};

// Stays open after loading so that Dos94Models_Ensure can read more models;
// Dos94Models_CloseCatalog closes it.
OstrelVfsFile* species;
char speciesPath[1024];
uint8_t speciesInstallation;
// Kept from the last load, because a model asked for later must pass the same mission selection.
uint8_t surfaceMission, courseMission;
CatalogEntry catalog[DOS94_MODEL_SLOTS];
Dos94AssetRef projectilePayloads[DOS94_PROJECTILE_PAYLOADS];
Dos94LodRecord* projectileLods[DOS94_PROJECTILE_PAYLOADS];
uint16_t projectileLodCounts[DOS94_PROJECTILE_PAYLOADS];
Dos94AssetRef hyperstar;

const char kSpeciesFile[] = "RESOURCE/SPECIES.VRF";
const char kExpansionFile[] = "RESOURCE/DORVAN.CFT";

// Returns 0 in every case, so a caller can report and fail in one statement. A slot without a
// model entry is reported with an empty name.
int Fail(char* message, size_t capacity, uint32_t slot, const char* reason) {
  if (message && capacity) {
    const Dos94ModelSlot* m = Dos94Assets_Model(slot);
    char where[1024];
    Dos94Assets_FilePath(slot == DOS94_EXPANSION_SLOT ? kExpansionFile : kSpeciesFile, where, sizeof where);
    std::snprintf(message, capacity, "Kestra %d %s, model %u (%s): %s", Dos94Assets_Year(), where, slot,
                  m ? m->name : "", reason);
  }
  return 0;
}

bool Is1993(void) { return Dos94Assets_Version() == 2; }

// The slots that own an archive entry, by their template row.
bool OwnsEntry(uint32_t slot) {
  // ReadCatalog takes one archive entry for each slot accepted here, in slot order. One slot too
  // many or too few would shift the entries of all later slots.
  const Dos94ModelTemplate* t = Dos94Assets_Template(slot);
  return t && !t->alias && t->flags != 0 && slot != DOS94_EXPANSION_SLOT;
}

// Copies one resident payload into a new store buffer.
int CopyResident(const uint8_t* data, uint32_t size, Dos94AssetRef* out) {
  if (!Dos94Assets_Allocate(size, out)) return 0;
  std::memcpy(Dos94Assets_Data(*out), data, size);
  return 1;
}

int LoadExpansion(char* message, size_t capacity) {
  const uint32_t slot = DOS94_EXPANSION_SLOT;
  const KsEditionId edition = Is1993() ? KS_EDITION_93 : KS_EDITION_94;
  OstrelVfsFile* file = KsStorage_OpenInstallation(edition, "Kestra Data/RESOURCE/DORVAN.CFT");
  if (!file) return Fail(message, capacity, slot, "cannot open required file");
  const long length = KsFile_Length(file);
  uint8_t prefix[2];
  // A length of 0, 1 or a negative one is refused first, so that length - 2 below cannot wrap.
  // Bytes beyond the size given in the prefix are ignored.
  if (length <= 1 || KsFile_Read(prefix, 1, 2, file) != 2) {
    KsFile_Close(file);
    return Fail(message, capacity, slot, "invalid size prefix");
  }
  const uint32_t n = U16(prefix);
  if (n > static_cast<uint64_t>(length) - 2) {
    KsFile_Close(file);
    return Fail(message, capacity, slot, "truncated model");
  }
  Dos94ModelSlot* m = Dos94Assets_Model(slot);
  std::memcpy(m->name, "DORVAN", 7);
  std::memcpy(m->type, Is1993() ? "CRFT" : "CPLX", 5);
  const int read = n != 0 && Dos94Assets_Read(file, n, &m->entry);
  // The close comes first in the test so that the file is closed even when the read failed.
  if (KsFile_Close(file) != 0 || !read) {
    // An entry left in place would make EnsureModel take the slot for loaded at the next request.
    m->entry = {};
    return Fail(message, capacity, slot, "cannot allocate/read bounded model payload");
  }
  return 1;
}

int LoadEntry(uint32_t slot, char* message, size_t capacity) {
  Dos94ModelSlot* m = Dos94Assets_Model(slot);
  const uint32_t prefix = (m->flags & DOS94_MODEL_POLYGON) || !std::memcmp(m->type, "CPLX", 4) ||
                                  !std::memcmp(m->type, "CRFT", 4)
                              ? 2
                              : 0;
  const CatalogEntry& e = catalog[slot];
  // The prefix is checked against the size before it is subtracted, and the position against the
  // largest signed 32-bit value, which is what the seek is given.
  if (!species || !e.present || e.size < prefix || e.position + prefix > 0x7FFFFFFFu ||
      KsFile_Seek(species, static_cast<int32_t>(e.position + prefix), SEEK_SET) != 0)
    return Fail(message, capacity, slot, "cannot read model entry");
  const uint32_t size = e.size - prefix;
  if (size < 1 || size > 0xFFFF || !Dos94Assets_Read(species, size, &m->entry))
    return Fail(message, capacity, slot, "cannot allocate/read bounded model payload");
  return 1;
}

// Brings one slot to the loaded and decoded state, following aliases to their target first. A slot
// that already has its bytes returns at once. When decoding fails the bytes stay in the slot, so
// the outer functions must release the models after a 0, as both do.
int EnsureModel(uint32_t slot, uint32_t depth, char* message, size_t capacity) {
  if (slot >= DOS94_MODEL_SLOTS || depth > 119) return Fail(message, capacity, slot, "invalid model alias");
  Dos94ModelSlot* m = Dos94Assets_Model(slot);
  if (Dos94Assets_Data(m->entry)) return 1;
  // For an alias the flags field holds the number of the target slot, not selection flags. The
  // depth limit ends a ring of aliases that would otherwise recurse for ever.
  if (m->alias) {
    if (!EnsureModel(m->flags, depth + 1, message, capacity)) return 0;
    Dos94Assets_Alias(slot, m->flags);
    return 1;
  }
  if (!Dos94Assets_Selected(m->flags, surfaceMission, courseMission))
    return Fail(message, capacity, slot, "model is not selected for this mission");
  if (slot == DOS94_EXPANSION_SLOT) {
    if (!LoadExpansion(message, capacity)) return 0;
  } else if (!LoadEntry(slot, message, capacity)) {
    return 0;
  }
  if (!Dos94Models_Decode(slot)) return Fail(message, capacity, slot, "invalid component, LOD or bitmap data");
  if (slot == DOS94_EXPANSION_SLOT)
    KsRenderDosAssets_Register(slot, "Kestra Data/RESOURCE/DORVAN.CFT", static_cast<uint8_t>(Is1993() ? 93 : 94));
  else
    KsRenderDosAssets_Register(slot, speciesPath, speciesInstallation);
  // Slots that point straight at this one are filled now, so they need no load of their own.
  for (uint32_t s = 0; s < DOS94_MODEL_SLOTS; ++s) {
    const Dos94ModelSlot* other = Dos94Assets_Model(s);
    if (other->alias && other->flags == slot) Dos94Assets_Alias(s, slot);
  }
  return 1;
}

int ReadCatalog(char* message, size_t capacity) {
  const long length = KsFile_Length(species);
  uint8_t header[16];
  if (length < 16 || KsFile_Seek(species, 0, SEEK_SET) != 0 || KsFile_Read(header, 1, 16, species) != 16)
    return Fail(message, capacity, 0, "invalid archive directory");
  uint32_t directory = 0;
  std::memcpy(&directory, header + 12, 4);
  if (std::memcmp(header, "RMAP", 4) != 0 || directory % 16 != 0 || directory > static_cast<uint64_t>(length) - 16)
    return Fail(message, capacity, 0, "invalid archive directory");
  // Entries start behind the 16-byte header and the directory. With a directory of 32 bytes the
  // first entry is at 48 and its data at 64; if that is 100 bytes long, the next entry is at 164.
  uint64_t at = 16ull + directory;
  for (uint32_t slot = 0; slot < DOS94_MODEL_SLOTS; ++slot) {
    // A skipped slot does not move the position, as the archive has no entry for it.
    if (!OwnsEntry(slot)) continue;
    uint8_t entry[16];
    if (at + 16 > static_cast<uint64_t>(length) || KsFile_Seek(species, static_cast<int32_t>(at), SEEK_SET) != 0 ||
        KsFile_Read(entry, 1, 16, species) != 16)
      return Fail(message, capacity, slot, "missing archive entry");
    uint32_t size = 0;
    std::memcpy(&size, entry + 12, 4);
    const bool polygon = Dos94Assets_Template(slot)->flags & DOS94_MODEL_POLYGON;
    const char* expected = polygon ? (Is1993() ? "CRFT" : "CPLX") : (Is1993() ? "BTMP" : "BMAP");
    // The test above has shown that at + 16 is within the file, so the subtraction cannot wrap.
    // The type must match what the slot's template expects, which also catches entries out of step
    // with the slots.
    if (size > static_cast<uint64_t>(length) - at - 16 || std::memcmp(entry, expected, 4) != 0)
      return Fail(message, capacity, slot, "invalid archive entry");
    catalog[slot] = {static_cast<uint32_t>(at + 16), size, 1};
    Dos94ModelSlot* m = Dos94Assets_Model(slot);
    std::memcpy(m->type, entry, 4);
    m->type[4] = 0;
    std::memcpy(m->name, entry + 4, 8);
    // An eight-letter name fills its field in the archive without a terminator.
    m->name[8] = 0;
    at += 16ull + size;
  }
  return 1;
}

int LoadResident(char* message, size_t capacity) {
  for (uint32_t i = 0; i < DOS94_PROJECTILE_PAYLOADS; ++i) {
    const std::vector<uint8_t>& data = Resident(i);
    if (!CopyResident(data.data(), static_cast<uint32_t>(data.size()), &projectilePayloads[i]))
      return Fail(message, capacity, 18, "cannot allocate resident projectile data");
    if (!Dos94Models_DecodeLods(projectilePayloads[i], 0, DOS94_ENCODING_FLAT, &projectileLods[i],
                                &projectileLodCounts[i]))
      return Fail(message, capacity, 18, "invalid resident projectile data");
  }
  if (!CopyResident(Dos94_hyperstarData, DOS94_HYPERSTAR_BYTES, &hyperstar))
    return Fail(message, capacity, 0, "cannot allocate hyperspace line data");
  KsRenderDosAssets_Resident();
  return 1;
}

int LoadSpecies(int surface, int course, char* message, size_t capacity) {
  surfaceMission = surface ? 1 : 0;
  courseMission = course ? 1 : 0;
  species = Dos94Assets_OpenSpecies();
  if (!species)
    return Fail(message, capacity, 0,
                Is1993() ? "cannot open required 1993 species archive"
                         : "cannot open species archive or its documented fallback");
  // Copied now, because loading the expansion model opens another file before the later slots are
  // registered.
  std::snprintf(speciesPath, sizeof speciesPath, "%s", KsStorage_LastPath() ? KsStorage_LastPath() : "");
  speciesInstallation = static_cast<uint8_t>(KsGameVersion_Year(KsStorage_LastInstallation()) - 1900);
  if (!ReadCatalog(message, capacity) || !LoadResident(message, capacity)) return 0;
  // Aliases are passed over since EnsureModel fills them from their target. Unselected slots are
  // left out here without an error, whereas asking EnsureModel for one fails.
  for (uint32_t slot = 0; slot < DOS94_MODEL_SLOTS; ++slot) {
    const Dos94ModelSlot* m = Dos94Assets_Model(slot);
    if (m->alias || (!catalog[slot].present && slot != DOS94_EXPANSION_SLOT)) continue;
    if (!Dos94Assets_Selected(m->flags, surfaceMission, courseMission)) continue;
    if (!EnsureModel(slot, 0, message, capacity)) return 0;
  }
  return 1;
}

}  // namespace

// Models of an earlier mission are released before loading, and a failed load is released again,
// so no half-loaded set is left to the caller.
int Dos94_fediskio_loadspecies(int surface_mission, int course_mission, char* message, size_t capacity) {
  Dos94Assets_ReleaseModels();
  if (LoadSpecies(surface_mission, course_mission, message, capacity)) return 1;
  Dos94Assets_ReleaseModels();
  return 0;
}

int Dos94Models_Ensure(uint32_t slot, char* message, size_t capacity) {
  if (!species) return Fail(message, capacity, slot, "model catalogue is not open");
  if (EnsureModel(slot, 0, message, capacity)) return 1;
  // A failure here releases the models as a whole, not just this slot, so the caller must not go
  // on using pointers fetched earlier.
  Dos94Assets_ReleaseModels();
  return 0;
}

// Closes the archive and forgets the references and LOD pointers, but does not free the store
// buffers they led to. A second call finds nothing open and does no harm.
void Dos94Models_CloseCatalog(void) {
  if (species) KsFile_Close(species);
  species = nullptr;
  std::memset(catalog, 0, sizeof catalog);
  std::memset(projectilePayloads, 0, sizeof projectilePayloads);
  std::memset(projectileLods, 0, sizeof projectileLods);
  std::memset(projectileLodCounts, 0, sizeof projectileLodCounts);
  hyperstar = {};
}

int Dos94Models_CatalogOpen(void) { return species != nullptr; }

const Dos94LodRecord* Dos94Models_ProjectileLods(uint32_t slot, uint16_t* out_count) {
  // Eight slots share six payloads: 20 and 21 both use payload 2, 22 and 23 payload 3, while 24
  // and 25 take the two warheads.
  static const uint8_t kPayloadOfSlot[8] = {0, 1, 2, 2, 3, 3, 4, 5};
  if (slot < 18 || slot > 25 || !out_count) return nullptr;
  const uint32_t i = kPayloadOfSlot[slot - 18];
  if (!projectileLods[i] || !Dos94Assets_Data(projectilePayloads[i])) return nullptr;
  *out_count = projectileLodCounts[i];
  return projectileLods[i];
}

// Decoded anew at each call from the store copy. The shape holds only offsets, so vertex words
// rewritten afterwards are seen by Dos94Models_Vertex without decoding again.
int Dos94Models_Hyperstar(Dos94Shape* out) { return Dos94Models_DecodeMesh(hyperstar, 0, DOS94_ENCODING_FLAT, out); }
