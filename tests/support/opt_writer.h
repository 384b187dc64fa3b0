// Builds OPT model files: a prefix (version 0, 1 or 2 and the body length)
// and a body of typed nodes addressed by 32-bit pointers relative to a
// global offset. Nodes are added one by one and named by the number Add
// returns; Build lays them out and reports where each landed, so that a test
// can damage a file at a known place.
//
// Beside the raw writer: models described as meshes (vertex, texture
// coordinate and normal arrays, levels of detail of face lists, textures)
// written either in the optimized form of version 2 or in the legacy forms
// of versions 0 and 1, which keep small face lists with arrays of their own;
// and a few built models shared by the model, renderer and collision tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

struct OptVec3 {
  float x, y, z;
};
struct OptVec2 {
  float u, v;
};

// One face: four corners (a triangle has vertex[3] = -1 and edge[3] = -1),
// its normal and its tangent pair.
struct OptFace {
  int32_t vertex[4];
  int32_t edge[4];
  int32_t texCoord[4];
  int32_t normal[4];
  OptVec3 faceNormal;
  float tangents[6];
};

// All 18 words of a mesh descriptor.
struct OptDescriptorSpec {
  int32_t meshType = 0;
  uint32_t explosionFlags = 0;
  OptVec3 span{}, centre{}, minimum{}, maximum{};
  int32_t targetId = 0;
  OptVec3 target{};
};

// An engine glow: colours as stored (byte 2 red, 1 green, 0 blue, 3 alpha).
struct OptGlowSpec {
  int32_t disabled = 0;
  uint32_t core = 0, outer = 0;
  OptVec3 size{1, 1, 1};  // along right, up, look
  OptVec3 position{};
  OptVec3 look{0, 0, 1}, up{0, 1, 0}, right{1, 0, 0};
};

// A texture payload. With palette bytes the palette pointer names them
// (behind the pixels); with `sharesWith` it names that texture's block.
struct OptTextureSpec {
  int32_t width = 8;
  int32_t height = 8;
  int32_t textureSize = 0;  // width x height marks pixels with a chain of levels
  int32_t dataSize = 0;     // 0: the size of `pixels`
  std::vector<uint8_t> pixels;
  int32_t paletteCount = 0;      // own palettes stored behind the pixels
  std::vector<uint8_t> palette;  // paletteCount x 768 bytes, or (count 0) a 12,288-byte block it owns
  int sharesWith = -1;           // node whose block this texture uses
};

// A 12,288-byte palette block: 16 maps of 256 indices, then 16 levels of
// 256 5-6-5 colours, every byte derived from `seed`.
std::vector<uint8_t> OptPaletteBlock(uint32_t seed);
// The 16 shade levels x 256 colours (5-6-5) that the conversion reads from
// a texture node: `colour(level, index)` gives each entry.
template <typename Fn>
std::vector<uint8_t> OptColourPalette(Fn colour) {
  std::vector<uint8_t> bytes(8192);
  for (int level = 0; level < 16; ++level)
    for (int index = 0; index < 256; ++index) {
      const uint16_t c = (uint16_t)colour(level, index);
      bytes[(size_t)(level * 256 + index) * 2] = (uint8_t)c;
      bytes[(size_t)(level * 256 + index) * 2 + 1] = (uint8_t)(c >> 8);
    }
  return bytes;
}
// A texture that owns the palette block behind its pixels (own palette count
// 0, the palette pointer naming the block), its data size the size of
// `pixels`. `palette` is either the 8,192 bytes of colours (placed behind
// 4,096 bytes of shade maps) or a whole 12,288-byte block; empty, the
// texture names no palette. Chained, the texture-size
// word is width x height, as the format marks pixels that carry smaller
// levels; otherwise it is 0 and the pixels are one level of width x height.
OptTextureSpec OptPalettedTexture(int32_t width, int32_t height, std::vector<uint8_t> pixels,
                                  std::vector<uint8_t> palette, bool chained = false);
// A chained texture (textureSize = width x height, every level present) or
// a plain one, its texels derived from `seed`.
OptTextureSpec OptTexture(int32_t width, int32_t height, bool chained, uint32_t seed);

class OptWriter {
 public:
  static constexpr int kEmpty = -1;  // an empty child or root slot

  explicit OptWriter(int version = 2, uint32_t global_offset = 0x00C00000);

  // A node of any kind. With payload bytes the node's data pointer names
  // them; without, it is 0.
  int Add(int32_t kind, const std::string& name, uint32_t data_count, std::vector<uint8_t> payload = {},
          std::vector<int> children = {});
  int Group(const std::string& name, std::vector<int> children);
  int Vertices(const std::vector<OptVec3>& points);
  int VertexNormals(const std::vector<OptVec3>& normals);
  int TexCoords(const std::vector<OptVec2>& coordinates);
  // A face list in the layout of the writer's version (twelve indices a face
  // in version 0), followed by `own_normals` when given.
  int Faces(int32_t edge_count, const std::vector<OptFace>& faces, const std::vector<OptVec3>& own_normals = {},
            int32_t kind = 1);
  int Texture(const std::string& name, const OptTextureSpec& texture);
  int Reference(const std::string& target);
  int Lod(const std::vector<float>& distances, std::vector<int> children);
  int Descriptor(int32_t mesh_type, OptVec3 size, OptVec3 centre, OptVec3 minimum, OptVec3 maximum);
  // A descriptor with every one of its 18 words given.
  int FullDescriptor(const OptDescriptorSpec& descriptor);
  int Hardpoint(int32_t type, OptVec3 position);
  int RotationScale(OptVec3 pivot, OptVec3 rotation_axis, OptVec3 direction_axis, OptVec3 up_axis);
  int EngineGlow(const OptGlowSpec& glow);
  // A switch between alternative textures (Texture or reference nodes).
  int Switch(std::vector<int> alternatives);
  // A texture's alpha values; add it as the texture node's child.
  int TextureAlpha(const std::vector<uint8_t>& alpha);
  void AddChild(int parent, int child);
  void SetRoots(std::vector<int> roots);
  void SetHeaderWord(uint16_t word) { header_word_ = word; }

  std::vector<uint8_t> Build();
  // A mesh group named "mesh" holding `mesh_children`, as the only root
  // after `roots_before`; then Build.
  std::vector<uint8_t> BuildMesh(std::vector<int> roots_before, std::vector<int> mesh_children);

  // Where the last Build put things, as file offsets.
  size_t PrefixBytes() const { return version_ == 0 ? 4 : 8; }
  size_t NodeAt(int node) const;
  size_t PayloadAt(int node) const;
  size_t ChildTableAt(int node) const;
  size_t RootTableAt() const;
  // The pointer that names a file offset.
  uint32_t PointerTo(size_t file_offset) const;

 private:
  struct Node {
    int32_t kind;
    std::string name;
    uint32_t dataCount;
    std::vector<uint8_t> payload;
    std::vector<int> children;
    bool texture = false;
    OptTextureSpec spec;
    size_t header = 0, nameAt = 0, table = 0, data = 0;
  };
  std::vector<uint8_t> TexturePayload(const Node& node) const;

  int version_;
  uint32_t global_;
  uint16_t header_word_ = 0;
  std::vector<Node> nodes_;
  std::vector<int> roots_;
  size_t root_table_ = 0;
};

// A model described by its meshes.
struct OptListSpec {
  int texture = -1;  // index into the model's textures, -1 none
  int32_t edges = 0;
  std::vector<OptFace> faces;  // indices into the mesh's arrays
};

struct OptMeshSpec {
  int32_t meshType = 0;
  std::vector<OptVec3> vertices;  // without the box: the writers add it
  std::vector<OptVec2> texCoords;
  std::vector<OptVec3> normals;
  std::vector<float> distances;           // one per level of detail
  std::vector<std::vector<OptListSpec>> lods;  // the most detailed first
};

struct OptNamedTexture {
  std::string name;
  OptTextureSpec texture;  // its `sharesWith` is not read here
  int sharesWith = -1;     // an earlier texture whose block this one uses
};

struct OptModelSpec {
  // The first texture is a root ahead of the meshes; each other one stands
  // in the level of detail that first uses it, and later uses reference it
  // by name.
  std::vector<OptNamedTexture> textures;
  std::vector<OptMeshSpec> meshes;
};

// The per-axis minimum and maximum of the mesh's vertices.
void OptMeshBox(const OptMeshSpec& mesh, OptVec3* minimum, OptVec3* maximum);

// Version 2: each mesh a root group holding its vertices (box appended),
// texture coordinates, vertex normals, descriptor and a level-of-detail node
// of one group per level, a face list per list.
std::vector<uint8_t> OptWriteOptimized(const OptModelSpec& model);
// Version 0 or 1: each list cut into lists of `faces_per_list` faces, each
// after arrays of its own holding only what its faces use. Version 0 has
// no normal indices: a corner's normal is its vertex's.
std::vector<uint8_t> OptWriteLegacy(const OptModelSpec& model, int version, int faces_per_list = 1);

// A cube of side 2 (no texture, one level, six quads, a normal per corner).
OptModelSpec OptBoxSpec();
// The same box stretched to corners at +-half on each axis.
OptModelSpec OptScaledBoxSpec(OptVec3 half);
// Two meshes: a hull (type 1) of two levels, textured with a root texture
// that owns its palette and with a second texture that shares it, and a
// bridge (type 7) of triangles using the second texture by reference.
OptModelSpec OptTwoMeshCraftSpec();
std::vector<uint8_t> OptBoxModel();
std::vector<uint8_t> OptTwoMeshCraft();
std::vector<uint8_t> OptLegacyCraft(int version = 1);

}  // namespace vantis_test
