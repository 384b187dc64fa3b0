/*
 * Builds OPT model files in memory, from single nodes up to whole sample craft. Each node method
 * packs its payload and hands it to Add, which returns the node's number; parents and roots refer
 * to nodes by that number. Build then fixes every node's place before it writes any pointer, and
 * the offset queries describe the layout it left behind. On top of this, the optimized and legacy
 * writers turn one mesh description into either form, sharing a texture emitter, and the sample
 * specs at the end feed both.
 */
#include "support/opt_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "support/byte_builder.h"

namespace vantis_test {

namespace {

// Rounds up to a multiple of four: 49 becomes 52, while 52 stays.
size_t Align4(size_t value) { return (value + 3) & ~(size_t)3; }

// Writes the float's own bit pattern as a 32-bit word, not a converted integer; memcpy reads the
// bits without breaking the aliasing rules.
void PutFloat(ByteBuilder& b, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  b.U32(bits);
}

}  // namespace

std::vector<uint8_t> OptPaletteBlock(uint32_t seed) {
  std::vector<uint8_t> block(12288);
  // 4,096 map bytes come first, so the colours start at offset 4096 and take the other 8,192
  // bytes, two each with the low byte first.
  for (size_t i = 0; i < 4096; ++i) block[i] = (uint8_t)(i * 7 + seed);
  for (size_t i = 0; i < 4096; ++i) {
    // The cast keeps bits 13 to 28 of the product, so the result is the same whether size_t has 32
    // or 64 bits.
    uint16_t colour = (uint16_t)(((i + seed * 31u) * 2654435761u) >> 13);
    block[4096 + i * 2] = (uint8_t)colour;
    block[4096 + i * 2 + 1] = (uint8_t)(colour >> 8);
  }
  return block;
}

OptTextureSpec OptTexture(int32_t width, int32_t height, bool chained, uint32_t seed) {
  OptTextureSpec t;
  t.width = width;
  t.height = height;
  size_t bytes = (size_t)width * height;
  if (chained) {
    t.textureSize = width * height;
    // Adds the smaller levels until either side would reach 0. A 16 x 16 texture holds 256 + 64 +
    // 16 + 4 + 1 = 341 bytes; a 16 x 8 one stops after its 2 x 1 level.
    for (int32_t w = width / 2, h = height / 2; w >= 1 && h >= 1; w /= 2, h /= 2) bytes += (size_t)w * h;
  }
  t.pixels.resize(bytes);
  for (size_t i = 0; i < bytes; ++i) t.pixels[i] = (uint8_t)(i * 13 + seed * 5);
  t.dataSize = (int32_t)bytes;
  return t;
}

OptTextureSpec OptPalettedTexture(int32_t width, int32_t height, std::vector<uint8_t> pixels,
                                  std::vector<uint8_t> palette, bool chained) {
  OptTextureSpec t;
  t.width = width;
  t.height = height;
  t.textureSize = chained ? width * height : 0;
  // The size has to be read before the next line moves the pixels away.
  t.dataSize = (int32_t)pixels.size();
  t.pixels = std::move(pixels);
  // The texture owns the block behind its pixels (own palette count 0, the
  // palette pointer naming that block): shade maps first, then the colours.
  if (palette.size() == 8192) {
    std::vector<uint8_t> block(12288);
    for (size_t i = 0; i < 4096; ++i) block[i] = (uint8_t)(i * 5 + 3);
    std::memcpy(block.data() + 4096, palette.data(), palette.size());
    palette = std::move(block);
  }
  t.paletteCount = 0;
  t.palette = std::move(palette);
  return t;
}

OptWriter::OptWriter(int version, uint32_t global_offset) : version_(version), global_(global_offset) {}

// Nodes are only ever appended, so a returned number stays valid for the writer's life. Children
// are stored as numbers and looked up in Build, which lets them be added or changed until then; a
// negative one becomes an empty slot.
int OptWriter::Add(int32_t kind, const std::string& name, uint32_t data_count, std::vector<uint8_t> payload,
                   std::vector<int> children) {
  Node node;
  node.kind = kind;
  node.name = name;
  node.dataCount = data_count;
  node.payload = std::move(payload);
  node.children = std::move(children);
  nodes_.push_back(std::move(node));
  return (int)nodes_.size() - 1;
}

int OptWriter::Group(const std::string& name, std::vector<int> children) { return Add(0, name, 0, {}, std::move(children)); }

int OptWriter::Vertices(const std::vector<OptVec3>& points) {
  ByteBuilder b;
  for (const OptVec3& p : points) PutFloat(b, p.x), PutFloat(b, p.y), PutFloat(b, p.z);
  return Add(3, "", (uint32_t)points.size(), b.Take());
}

int OptWriter::VertexNormals(const std::vector<OptVec3>& normals) {
  ByteBuilder b;
  for (const OptVec3& n : normals) PutFloat(b, n.x), PutFloat(b, n.y), PutFloat(b, n.z);
  return Add(11, "", (uint32_t)normals.size(), b.Take());
}

int OptWriter::TexCoords(const std::vector<OptVec2>& coordinates) {
  ByteBuilder b;
  for (const OptVec2& c : coordinates) PutFloat(b, c.u), PutFloat(b, c.v);
  return Add(13, "", (uint32_t)coordinates.size(), b.Take());
}

// The payload is the edge count, the indices of all faces, then all face normals, all tangents,
// and last the own normals. A face takes 64 + 12 + 24 = 100 bytes, or 84 in version 0, which
// leaves out the four normal indices. The data count is the number of faces and takes no account
// of own normals.
int OptWriter::Faces(int32_t edge_count, const std::vector<OptFace>& faces, const std::vector<OptVec3>& own_normals,
                     int32_t kind) {
  ByteBuilder b;
  b.I32(edge_count);
  for (const OptFace& f : faces) {
    for (int32_t v : f.vertex) b.I32(v);
    for (int32_t e : f.edge) b.I32(e);
    for (int32_t t : f.texCoord) b.I32(t);
    if (version_ != 0)
      for (int32_t n : f.normal) b.I32(n);
  }
  for (const OptFace& f : faces) PutFloat(b, f.faceNormal.x), PutFloat(b, f.faceNormal.y), PutFloat(b, f.faceNormal.z);
  for (const OptFace& f : faces)
    for (float t : f.tangents) PutFloat(b, t);
  for (const OptVec3& n : own_normals) PutFloat(b, n.x), PutFloat(b, n.y), PutFloat(b, n.z);
  return Add(kind, "", (uint32_t)faces.size(), b.Take());
}

int OptWriter::Texture(const std::string& name, const OptTextureSpec& texture) {
  int id = Add(20, name, 0, {1});  // the payload is laid out by Build
  // The payload contains a palette pointer that depends on where nodes land, so the spec is kept
  // and the one byte above is never written out.
  nodes_[id].texture = true;
  nodes_[id].spec = texture;
  return id;
}

// Names its target by text, not by node number, so nothing here checks that such a texture exists.
// The data count is the length plus one: 7 for "skin_b".
int OptWriter::Reference(const std::string& target) {
  ByteBuilder b;
  b.Text(target);
  return Add(7, "", (uint32_t)(target.size() + 1), b.Take());
}

// The data count is the number of distances; whether there are as many children is left to the
// caller.
int OptWriter::Lod(const std::vector<float>& distances, std::vector<int> children) {
  ByteBuilder b;
  for (float d : distances) PutFloat(b, d);
  return Add(21, "", (uint32_t)distances.size(), b.Take(), std::move(children));
}

int OptWriter::Descriptor(int32_t mesh_type, OptVec3 size, OptVec3 centre, OptVec3 minimum, OptVec3 maximum) {
  ByteBuilder b;
  b.I32(mesh_type).I32(0);
  for (OptVec3 v : {size, centre, minimum, maximum}) PutFloat(b, v.x), PutFloat(b, v.y), PutFloat(b, v.z);
  // These four words stand where FullDescriptor puts the target id and target point, so both forms
  // have 18 words: 2 + 12 + 4.
  b.Zeros(16);
  return Add(25, "", 1, b.Take());
}

int OptWriter::FullDescriptor(const OptDescriptorSpec& d) {
  ByteBuilder b;
  b.I32(d.meshType).U32(d.explosionFlags);
  for (OptVec3 v : {d.span, d.centre, d.minimum, d.maximum}) PutFloat(b, v.x), PutFloat(b, v.y), PutFloat(b, v.z);
  b.I32(d.targetId);
  PutFloat(b, d.target.x), PutFloat(b, d.target.y), PutFloat(b, d.target.z);
  return Add(25, "", 1, b.Take());
}

int OptWriter::Hardpoint(int32_t type, OptVec3 position) {
  ByteBuilder b;
  b.I32(type);
  PutFloat(b, position.x), PutFloat(b, position.y), PutFloat(b, position.z);
  return Add(22, "", 1, b.Take());
}

int OptWriter::RotationScale(OptVec3 pivot, OptVec3 rotation_axis, OptVec3 direction_axis, OptVec3 up_axis) {
  ByteBuilder b;
  for (OptVec3 v : {pivot, rotation_axis, direction_axis, up_axis}) PutFloat(b, v.x), PutFloat(b, v.y), PutFloat(b, v.z);
  return Add(23, "", 1, b.Take());
}

// Three words and five vectors make 72 bytes; the vectors must stay in this order.
int OptWriter::EngineGlow(const OptGlowSpec& g) {
  ByteBuilder b;
  b.I32(g.disabled).U32(g.core).U32(g.outer);
  for (OptVec3 v : {g.size, g.position, g.look, g.up, g.right}) PutFloat(b, v.x), PutFloat(b, v.y), PutFloat(b, v.z);
  return Add(28, "", 1, b.Take());
}

int OptWriter::Switch(std::vector<int> alternatives) { return Add(24, "", 0, {}, std::move(alternatives)); }

int OptWriter::TextureAlpha(const std::vector<uint8_t>& alpha) {
  return Add(26, "", (uint32_t)alpha.size(), alpha);
}

// Texture takes no children, so this is the way to hang an alpha node under one. The parent must
// be a number Add returned, and the call must come before Build.
void OptWriter::AddChild(int parent, int child) { nodes_[parent].children.push_back(child); }

void OptWriter::SetRoots(std::vector<int> roots) { roots_ = std::move(roots); }

// Adds a new mesh node on each call and replaces the roots. Nodes from an earlier call stay in the
// writer and are still written, though no longer reached from the root table.
std::vector<uint8_t> OptWriter::BuildMesh(std::vector<int> roots_before, std::vector<int> mesh_children) {
  roots_before.push_back(Group("mesh", std::move(mesh_children)));
  SetRoots(std::move(roots_before));
  return Build();
}

std::vector<uint8_t> OptWriter::TexturePayload(const Node& node) const {
  const OptTextureSpec& t = node.spec;
  uint32_t palette = 0;
  // The palette lies behind the 24-byte texture header and the pixels: for 8 x 8 plain pixels, 88
  // bytes after the start of the payload.
  if (!t.palette.empty()) palette = global_ + (uint32_t)(node.data + 24 + t.pixels.size());
  // Sharing wins over a palette of the texture's own. The address comes from the owner's place in
  // the layout, so every node must have been placed before this runs.
  if (t.sharesWith >= 0) {
    const Node& owner = nodes_[t.sharesWith];
    palette = global_ + (uint32_t)(owner.data + 24 + owner.spec.pixels.size());
  }
  ByteBuilder b;
  b.U32(palette).I32(t.paletteCount).I32(t.textureSize).I32(t.dataSize ? t.dataSize : (int32_t)t.pixels.size());
  b.I32(t.width).I32(t.height).Bytes(t.pixels).Bytes(t.palette);
  return b.Take();
}

// Works in two passes: the first gives each node its offsets, the second writes the bytes.
// Pointers may lead to nodes further on, so the passes cannot be merged. Offsets count from the
// start of the body, and the global offset is added only when a pointer is written.
std::vector<uint8_t> OptWriter::Build() {
  // The body's header fields end at byte 14; starting the root table at 16 keeps it on a multiple
  // of four.
  size_t cursor = 16;
  root_table_ = cursor;
  cursor += roots_.size() * 4;
  for (Node& node : nodes_) {
    node.header = cursor;
    cursor += 24;
    node.nameAt = node.name.empty() ? 0 : cursor;
    // With one root, the first node's header is at 20 and its name at 44. "mesh" and its zero end
    // at 49, so the child table starts at 52.
    if (!node.name.empty()) cursor = Align4(cursor + node.name.size() + 1);
    node.table = cursor;
    cursor += node.children.size() * 4;
    node.data = cursor;
    // Must equal the length TexturePayload returns, or the copy in the second pass would run into
    // the next node.
    size_t bytes = node.texture ? 24 + node.spec.pixels.size() + node.spec.palette.size() : node.payload.size();
    cursor = Align4(cursor + bytes);
  }
  // Zero filling supplies the padding between the parts.
  std::vector<uint8_t> body(cursor, 0);
  // An empty slot becomes a null pointer but still counts as a child or root.
  auto Pointer = [&](int id) -> uint32_t { return id < 0 ? 0 : global_ + (uint32_t)nodes_[id].header; };
  PutU32At(body, 0, global_);
  PutU16At(body, 4, header_word_);
  PutU32At(body, 6, (uint32_t)roots_.size());
  PutU32At(body, 10, roots_.empty() ? 0 : global_ + (uint32_t)root_table_);
  for (size_t i = 0; i < roots_.size(); ++i) PutU32At(body, root_table_ + i * 4, Pointer(roots_[i]));
  for (const Node& node : nodes_) {
    std::vector<uint8_t> payload = node.texture ? TexturePayload(node) : node.payload;
    PutU32At(body, node.header, node.name.empty() ? 0 : global_ + (uint32_t)node.nameAt);
    PutU32At(body, node.header + 4, (uint32_t)node.kind);
    PutU32At(body, node.header + 8, (uint32_t)node.children.size());
    PutU32At(body, node.header + 12, node.children.empty() ? 0 : global_ + (uint32_t)node.table);
    PutU32At(body, node.header + 16, node.dataCount);
    // A texture's payload has at least its 24 header bytes, so its data pointer is never null.
    PutU32At(body, node.header + 20, payload.empty() ? 0 : global_ + (uint32_t)node.data);
    if (!node.name.empty()) std::memcpy(body.data() + node.nameAt, node.name.c_str(), node.name.size() + 1);
    for (size_t c = 0; c < node.children.size(); ++c) PutU32At(body, node.table + c * 4, Pointer(node.children[c]));
    if (!payload.empty()) std::memcpy(body.data() + node.data, payload.data(), payload.size());
  }
  ByteBuilder file;
  // Version 0 starts directly with the body length; the others put the negated version before it,
  // for example -2. PrefixBytes must agree with this, since the offset queries add it.
  if (version_ == 0) {
    file.U32((uint32_t)body.size());
  } else {
    file.I32(-version_).U32((uint32_t)body.size());
  }
  file.Bytes(body);
  return file.Take();
}

// These queries shift body offsets by the prefix and hold for the last Build only; nodes added or
// changed later need another one.
size_t OptWriter::NodeAt(int node) const { return PrefixBytes() + nodes_[node].header; }
size_t OptWriter::PayloadAt(int node) const { return PrefixBytes() + nodes_[node].data; }
size_t OptWriter::ChildTableAt(int node) const { return PrefixBytes() + nodes_[node].table; }
size_t OptWriter::RootTableAt() const { return PrefixBytes() + root_table_; }
// The inverse step: with version 2 and the default global offset, file offset 24 is body offset
// 16, so the pointer is 0x00C00010.
uint32_t OptWriter::PointerTo(size_t file_offset) const { return global_ + (uint32_t)(file_offset - PrefixBytes()); }

// ---------------------------------------------------------------------------
// Models by mesh

void OptMeshBox(const OptMeshSpec& mesh, OptVec3* minimum, OptVec3* maximum) {
  // Starting from the first vertex keeps the origin out of a box that does not contain it. A mesh
  // without vertices gets a box of zeros.
  OptVec3 low = mesh.vertices.empty() ? OptVec3{0, 0, 0} : mesh.vertices[0], high = low;
  for (const OptVec3& v : mesh.vertices) {
    low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
    high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
  }
  *minimum = low;
  *maximum = high;
}

namespace {

// Emits the model's textures: the first as a root, each other one where a
// level of detail first uses it, references after that.
class TextureEmitter {
 public:
  TextureEmitter(OptWriter& w, const OptModelSpec& model) : w_(w), model_(model), ids_(model.textures.size(), -1) {}
  // To be called before any Use, so that texture 0 becomes a root and every list that needs it
  // gets a reference.
  int RootTexture() { return model_.textures.empty() ? -1 : Emit(0); }
  int Use(int index) { return ids_[index] >= 0 ? w_.Reference(model_.textures[index].name) : Emit(index); }

 private:
  int Emit(int index) {
    OptTextureSpec spec = model_.textures[index].texture;
    // Translates the owner's index in the model into its node number. The owner must have been
    // emitted already; otherwise the entry is still -1 and nothing is shared.
    spec.sharesWith = model_.textures[index].sharesWith >= 0 ? ids_[model_.textures[index].sharesWith] : -1;
    ids_[index] = w_.Texture(model_.textures[index].name, spec);
    return ids_[index];
  }
  OptWriter& w_;
  const OptModelSpec& model_;
  std::vector<int> ids_;
};

// For the sample bridge, from (-1, 2, -1) to (1, 3, 1), this gives the size (2, 1, 2) and the
// centre (0, 2.5, 0).
int MeshDescriptor(OptWriter& w, const OptMeshSpec& mesh) {
  OptVec3 low, high;
  OptMeshBox(mesh, &low, &high);
  OptVec3 size = {high.x - low.x, high.y - low.y, high.z - low.z};
  OptVec3 centre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
  return w.Descriptor(mesh.meshType, size, centre, low, high);
}

std::vector<uint8_t> Finish(OptWriter& w, int rootTexture, const std::vector<int>& meshes) {
  std::vector<int> roots;
  // Without textures the slot is left out altogether, not written as an empty root.
  if (rootTexture >= 0) roots.push_back(rootTexture);
  roots.insert(roots.end(), meshes.begin(), meshes.end());
  w.SetRoots(roots);
  return w.Build();
}

// Maps the indices a list uses to its own, in order of first use.
struct LocalIndex {
  std::map<int32_t, int32_t> map;
  std::vector<int32_t> order;
  // The indices 5, 2, 5 become 0, 1, 0 and leave order as {5, 2}, from which the caller copies the
  // used entries. Negative values pass through, so a triangle's missing corner stays -1.
  int32_t Of(int32_t index) {
    if (index < 0) return index;
    auto found = map.find(index);
    if (found != map.end()) return found->second;
    int32_t local = (int32_t)order.size();
    map[index] = local;
    order.push_back(index);
    return local;
  }
};

}  // namespace

// The arrays stand once per mesh and serve all its levels, so the faces keep the indices they have
// in the spec.
std::vector<uint8_t> OptWriteOptimized(const OptModelSpec& model) {
  OptWriter w(2);
  TextureEmitter textures(w, model);
  int rootTexture = textures.RootTexture();
  std::vector<int> meshes;
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    const OptMeshSpec& mesh = model.meshes[m];
    std::vector<OptVec3> points = mesh.vertices;
    OptVec3 low, high;
    OptMeshBox(mesh, &low, &high);
    // The box corners go at the end, low before high, so that no face index shifts; a cube's 8
    // vertices become 10.
    points.push_back(low);
    points.push_back(high);
    int vertices = w.Vertices(points), texCoords = w.TexCoords(mesh.texCoords), normals = w.VertexNormals(mesh.normals);
    int descriptor = MeshDescriptor(w, mesh);
    std::vector<int> levels;
    for (const std::vector<OptListSpec>& lod : mesh.lods) {
      std::vector<int> children;
      for (const OptListSpec& list : lod) {
        if (list.texture >= 0) children.push_back(textures.Use(list.texture));
        children.push_back(w.Faces(list.edges, list.faces));
      }
      levels.push_back(w.Group("", children));
    }
    int lod = w.Lod(mesh.distances, levels);
    meshes.push_back(w.Group("mesh" + std::to_string(m), {vertices, texCoords, normals, descriptor, lod}));
  }
  return Finish(w, rootTexture, meshes);
}

// Needs faces_per_list of at least 1, because the loop over a list advances by it. With 3, a list
// of four faces becomes lists of three and one. An empty list produces no nodes, not even its
// texture. The box goes into the descriptor alone, not into the vertex arrays.
std::vector<uint8_t> OptWriteLegacy(const OptModelSpec& model, int version, int faces_per_list) {
  OptWriter w(version);
  TextureEmitter textures(w, model);
  int rootTexture = textures.RootTexture();
  std::vector<int> meshes;
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    const OptMeshSpec& mesh = model.meshes[m];
    int descriptor = MeshDescriptor(w, mesh);
    std::vector<int> levels;
    for (const std::vector<OptListSpec>& lod : mesh.lods) {
      std::vector<int> children;
      for (const OptListSpec& list : lod) {
        for (size_t first = 0; first < list.faces.size(); first += (size_t)faces_per_list) {
          // Fresh maps for each piece make its numbering start at 0 again.
          LocalIndex vertices, edges, texCoords, normals;
          std::vector<OptFace> faces;
          std::map<int32_t, int32_t> vertexNormal;  // version 0: each vertex's normal
          for (size_t f = first; f < list.faces.size() && f < first + (size_t)faces_per_list; ++f) {
            OptFace face = list.faces[f];
            for (int c = 0; c < 4; ++c) {
              // Has to come before the vertex index is replaced, as the map is keyed by the mesh's
              // own numbering. The first corner that uses a vertex decides its normal.
              if (face.vertex[c] >= 0 && !vertexNormal.count(face.vertex[c])) vertexNormal[face.vertex[c]] = face.normal[c];
              face.vertex[c] = vertices.Of(face.vertex[c]);
              face.edge[c] = edges.Of(face.edge[c]);
              face.texCoord[c] = texCoords.Of(face.texCoord[c]);
              face.normal[c] = normals.Of(face.normal[c]);
            }
            faces.push_back(face);
          }
          std::vector<OptVec3> points, ownNormals;
          std::vector<OptVec2> coordinates;
          for (int32_t v : vertices.order) points.push_back(mesh.vertices[v]);
          for (int32_t t : texCoords.order) coordinates.push_back(mesh.texCoords[t]);
          if (version == 0) {
            // Follows the order of the vertices, so that normal i belongs to vertex i; Faces
            // writes no normal indices in this version.
            for (int32_t v : vertices.order) ownNormals.push_back(mesh.normals[vertexNormal[v]]);
          } else {
            for (int32_t n : normals.order) ownNormals.push_back(mesh.normals[n]);
          }
          // Every piece names its texture again: the first use may emit the node, and later ones
          // add references.
          if (list.texture >= 0) children.push_back(textures.Use(list.texture));
          children.push_back(w.Vertices(points));
          children.push_back(w.TexCoords(coordinates));
          children.push_back(w.VertexNormals(ownNormals));
          children.push_back(w.Faces((int32_t)edges.order.size(), faces));
        }
      }
      levels.push_back(w.Group("", children));
    }
    int lod = w.Lod(mesh.distances, levels);
    meshes.push_back(w.Group("mesh" + std::to_string(m), {descriptor, lod}));
  }
  return Finish(w, rootTexture, meshes);
}

// ---------------------------------------------------------------------------
// Built models

namespace {

// Faces of one list, numbering the list's edges by the vertex pairs they join.
class ListBuilder {
 public:
  // Takes three or four corners with as many texture coordinates; the unused fourth corner of a
  // triangle becomes -1 throughout.
  void Face(std::vector<int32_t> corners, std::vector<int32_t> texCoords, OptVec3 normal) {
    OptFace f = {};
    for (int c = 0; c < 4; ++c) {
      bool present = c < (int)corners.size();
      f.vertex[c] = present ? corners[c] : -1;
      f.texCoord[c] = present ? texCoords[c] : -1;
      f.normal[c] = present ? corners[c] : -1;  // a normal per vertex
      if (!present) {
        f.edge[c] = -1;
        continue;
      }
      // The remainder closes the outline: the third corner of a triangle joins back to its first.
      // Ordering the pair lets two faces that run along an edge in opposite directions share one
      // number.
      int32_t a = corners[c], b = corners[(c + 1) % corners.size()];
      auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto found = edges_.find(key);
      // Since C++17 the right side is evaluated first, so the size is taken before the new key is
      // inserted and the first edge gets 0.
      f.edge[c] = found != edges_.end() ? found->second : (edges_[key] = (int32_t)edges_.size());
    }
    f.faceNormal = normal;
    // Gives each face of a list its own tangents: 0.25 to 5.25 for the first, 0.5 to 5.5 for the
    // second.
    float seed = (float)list_.faces.size() + 1.0f;
    for (int i = 0; i < 6; ++i) f.tangents[i] = seed * 0.25f + (float)i;
    list_.faces.push_back(f);
  }
  OptListSpec Take(int texture) {
    list_.texture = texture;
    list_.edges = (int32_t)edges_.size();
    return list_;
  }

 private:
  std::map<std::pair<int32_t, int32_t>, int32_t> edges_;
  OptListSpec list_;
};

// Each normal is the direction from the origin to the point, so no point may lie at the origin,
// where the length is 0.
std::vector<OptVec3> CornerNormals(const std::vector<OptVec3>& points) {
  std::vector<OptVec3> normals;
  for (const OptVec3& p : points) {
    float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    normals.push_back({p.x / length, p.y / length, p.z / length});
  }
  return normals;
}

// A box of half-sides (a, b, c): corners 0-3 on z = -c, 4-7 on z = +c.
std::vector<OptVec3> BoxCorners(float a, float b, float c) {
  return {{-a, -b, -c}, {a, -b, -c}, {a, b, -c}, {-a, b, -c}, {-a, -b, c}, {a, -b, c}, {a, b, c}, {-a, b, c}};
}

const std::vector<int32_t> kQuadCoords = {0, 1, 2, 3};

}  // namespace

OptModelSpec OptBoxSpec() {
  OptMeshSpec mesh;
  mesh.meshType = 1;
  mesh.vertices = BoxCorners(1, 1, 1);
  mesh.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  mesh.normals = CornerNormals(mesh.vertices);
  mesh.distances = {0.0f};
  ListBuilder list;
  // In all six quads the cross product of the first two sides points against the given normal; a
  // changed corner order must keep that. The 24 sides share 12 edges.
  list.Face({0, 1, 2, 3}, kQuadCoords, {0, 0, -1});
  list.Face({4, 7, 6, 5}, kQuadCoords, {0, 0, 1});
  list.Face({0, 4, 5, 1}, kQuadCoords, {0, -1, 0});
  list.Face({3, 2, 6, 7}, kQuadCoords, {0, 1, 0});
  list.Face({0, 3, 7, 4}, kQuadCoords, {-1, 0, 0});
  list.Face({1, 5, 6, 2}, kQuadCoords, {1, 0, 0});
  mesh.lods = {{list.Take(-1)}};
  OptModelSpec model;
  model.meshes = {mesh};
  return model;
}

OptModelSpec OptScaledBoxSpec(OptVec3 half) {
  OptModelSpec model = OptBoxSpec();
  // Only the vertices change. The vertex normals remain the cube's diagonals, and the face normals
  // still fit as long as the half-sides are positive.
  for (OptVec3& v : model.meshes[0].vertices) v = {v.x * half.x, v.y * half.y, v.z * half.z};
  return model;
}

OptModelSpec OptTwoMeshCraftSpec() {
  OptModelSpec model;
  OptNamedTexture skinA{"skin_a", OptTexture(16, 16, true, 1)};
  skinA.texture.palette = OptPaletteBlock(1);
  OptNamedTexture skinB{"skin_b", OptTexture(8, 8, false, 2)};
  // This is an index into the model's textures, which the emitter turns into a node number; skin_a
  // comes first, so its block has a place to point to.
  skinB.sharesWith = 0;
  model.textures = {skinA, skinB};

  OptMeshSpec hull;
  hull.meshType = 1;
  hull.vertices = BoxCorners(2, 1, 4);
  hull.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  hull.normals = CornerNormals(hull.vertices);
  hull.distances = {0.0f, 1200.0f};
  // Each builder numbers its edges separately: 12 for the sides, 8 for the two ends, which do not
  // touch, and 5 for the far pair, which shares the diagonal from corner 0 to 6.
  ListBuilder sides, ends, far;
  sides.Face({0, 4, 5, 1}, kQuadCoords, {0, -1, 0});
  sides.Face({3, 2, 6, 7}, kQuadCoords, {0, 1, 0});
  sides.Face({0, 3, 7, 4}, kQuadCoords, {-1, 0, 0});
  sides.Face({1, 5, 6, 2}, kQuadCoords, {1, 0, 0});
  ends.Face({0, 1, 2, 3}, kQuadCoords, {0, 0, -1});
  ends.Face({4, 7, 6, 5}, kQuadCoords, {0, 0, 1});
  far.Face({0, 6, 1}, {0, 2, 1}, {0.0f, -0.6f, 0.8f});
  far.Face({0, 7, 6}, {0, 3, 2}, {-0.6f, 0.0f, 0.8f});
  // Two levels to match the two distances. skin_a is already a root and is referenced here, while
  // skin_b is emitted with the ends, its first use.
  hull.lods = {{sides.Take(0), ends.Take(1)}, {far.Take(0)}};

  OptMeshSpec bridge;
  bridge.meshType = 7;
  bridge.vertices = {{-1, 2, -1}, {1, 2, -1}, {1, 2, 1}, {-1, 2, 1}, {0, 3, 0}};
  bridge.texCoords = {{0, 0}, {1, 0}, {0.5f, 1}};
  // The directions are taken from the model's origin, not the bridge's middle, so the peak at (0,
  // 3, 0) gets (0, 1, 0).
  bridge.normals = CornerNormals(bridge.vertices);
  bridge.distances = {0.0f};
  ListBuilder top;
  top.Face({0, 4, 1}, {0, 2, 1}, {0.0f, 0.7f, -0.7f});
  top.Face({1, 4, 2}, {0, 2, 1}, {0.7f, 0.7f, 0.0f});
  top.Face({2, 4, 3}, {0, 2, 1}, {0.0f, 0.7f, 0.7f});
  top.Face({3, 4, 0}, {0, 2, 1}, {-0.7f, 0.7f, 0.0f});
  bridge.lods = {{top.Take(1)}};
  // The hull has to come first for skin_b to be emitted there and only referenced by the bridge.
  model.meshes = {hull, bridge};
  return model;
}

std::vector<uint8_t> OptBoxModel() { return OptWriteOptimized(OptBoxSpec()); }
std::vector<uint8_t> OptTwoMeshCraft() { return OptWriteOptimized(OptTwoMeshCraftSpec()); }
// At one face per list, the default, the craft's 4 + 2 + 2 + 4 faces become 12 face lists.
std::vector<uint8_t> OptLegacyCraft(int version) { return OptWriteLegacy(OptTwoMeshCraftSpec(), version); }

}  // namespace vantis_test
