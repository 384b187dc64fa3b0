#include "ostrel/model/opt_reader.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kNodeHeaderBytes = 24;
constexpr size_t kTextureHeaderBytes = 24;
constexpr size_t kFaceIndexBytes = 64;

struct TextureState {
  int32_t current;
  int32_t count;
  int32_t textures[OSTREL_OPT_MAX_STATE_TEXTURES];
};

using Node = OstrelOptNodeHeader;

struct ParseContext {
  OstrelOptFile file;
  const uint8_t* bytes;
  size_t size;
  int32_t version;
  OstrelOptTexture* textures;
  int32_t textureCount;
  int32_t textureCapacity;
  TextureState state;
  char* message;
  bool failed;
  // Every node handled counts against this budget. A file can point a
  // group's children back at the group several times; with the depth cap
  // alone such a file still costs exponential work, so a walk that needs
  // far more visits than the file has nodes is refused as a cycle.
  uint64_t visitsLeft;
};

void set_err(ParseContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
void set_err(ParseContext* ctx, const char* format, ...) {
  if (ctx->failed) return;
  ctx->failed = true;
  if (!ctx->message) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(ctx->message, OSTREL_OPT_MESSAGE_BYTES, format, args);
  va_end(args);
}

int32_t read_i32(const uint8_t* p) {
  uint32_t v = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
  int32_t out;
  std::memcpy(&out, &v, 4);
  return out;
}

// Little-endian words into any record of 32-bit fields.
void read_words(const uint8_t* p, void* out, size_t words) {
  uint32_t* dst = (uint32_t*)out;
  for (size_t i = 0; i < words; ++i) {
    int32_t v = read_i32(p + 4 * i);
    std::memcpy(&dst[i], &v, 4);
  }
}

// File offset of a pointer with `need` bytes behind it, or -1; here a
// pointer of 0 is always absent.
int64_t offset_of(const ParseContext* ctx, uint32_t pointer, uint64_t need) {
  if (pointer == 0) return -1;
  const int64_t offset = opt_file_body_offset(&ctx->file, pointer, need);
  return offset < 0 ? -1 : offset + (int64_t)ctx->file.prefixBytes;
}

bool node_at(const ParseContext* ctx, uint32_t pointer, Node* out) {
  return pointer != 0 && opt_file_node(&ctx->file, pointer, out);
}

// The node's data when it is present, not at offset 0 and `need` bytes fit.
const uint8_t* node_data(const ParseContext* ctx, const Node& node, uint64_t need) {
  const int64_t offset = offset_of(ctx, node.data, need);
  if (offset <= 0) return nullptr;
  return ctx->bytes + offset;
}

// NUL-terminated text at a pointer, or the empty text.
const char* text_at(const ParseContext* ctx, uint32_t pointer) {
  if (pointer == 0 || opt_file_text_bytes(&ctx->file, pointer) == 0) return "";
  return (const char*)(ctx->file.body + opt_file_body_offset(&ctx->file, pointer, 1));
}

bool take_visit(ParseContext* ctx) {
  if (ctx->failed) return false;
  if (ctx->visitsLeft == 0) {
    set_err(ctx, "node walk does not end (a cycle of node references)");
    return false;
  }
  --ctx->visitsLeft;
  return true;
}

// Calls fn(ctx, child, index) for every usable entry of a child table, in
// order, until the walk fails.
template <typename Fn>
void for_each_child(ParseContext* ctx, const Node& node, Fn fn) {
  if (node.children == 0 || node.childCount <= 0) return;
  const int64_t table = offset_of(ctx, node.children, 0);
  if (table < 0) return;
  for (int32_t i = 0; i < node.childCount && !ctx->failed; ++i) {
    const uint64_t entry = (uint64_t)table + 4u * (uint64_t)i;
    if (entry + 4 > ctx->size) break;
    Node child;
    if (!node_at(ctx, (uint32_t)read_i32(ctx->bytes + entry), &child)) continue;
    if (!take_visit(ctx)) return;
    fn(child, i);
  }
}

// The usable node at entry `index` of a child table.
bool child_at(const ParseContext* ctx, const Node& node, int32_t index, Node* out) {
  if (node.children == 0 || index >= node.childCount) return false;
  const int64_t table = offset_of(ctx, node.children, 0);
  if (table < 0) return false;
  const uint64_t entry = (uint64_t)table + 4u * (uint64_t)index;
  if (entry + 4 > ctx->size) return false;
  return node_at(ctx, (uint32_t)read_i32(ctx->bytes + entry), out);
}

// ---- textures --------------------------------------------------------------

int32_t texture_lookup_or_add(ParseContext* ctx, const char* name) {
  for (int32_t i = 0; i < ctx->textureCount; ++i) {
    if (std::strncmp(ctx->textures[i].name, name, 63) == 0) return i;
  }
  if (ctx->textureCount == ctx->textureCapacity) {
    const int32_t capacity = ctx->textureCapacity ? ctx->textureCapacity * 2 : 8;
    void* grown = std::realloc(ctx->textures, (size_t)capacity * sizeof(OstrelOptTexture));
    if (!grown) {
      set_err(ctx, "out of memory (textures)");
      return -1;
    }
    ctx->textures = (OstrelOptTexture*)grown;
    ctx->textureCapacity = capacity;
  }
  OstrelOptTexture* texture = &ctx->textures[ctx->textureCount];
  std::memset(texture, 0, sizeof *texture);
  std::strncpy(texture->name, name, 63);
  texture->mipCount = 1;
  return ctx->textureCount++;
}

int32_t mip_count_for(int32_t width, int32_t height, int64_t bytes) {
  const int64_t level0 = (int64_t)width * height;
  if (bytes < level0 || (width == 1 && height == 1)) return 1;
  int32_t count = 1;
  int64_t total = level0;
  int32_t w = width, h = height;
  while (!(w == 1 && h == 1)) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    total += (int64_t)w * h;
    if (total > bytes) break;
    ++count;
  }
  return count;
}

void parse_texture_alpha(ParseContext* ctx, const Node& texture_node, OstrelOptTexture* texture) {
  if (texture->alpha) return;
  bool searching = true;
  for_each_child(ctx, texture_node, [&](const Node& child, int32_t) {
    if (!searching || child.type != OSTREL_OPT_NODE_TEXTURE_ALPHA) return;
    searching = false;  // only the first TextureAlpha node counts
    if (child.dataCount < 1) return;
    const uint8_t* data = node_data(ctx, child, (uint64_t)child.dataCount);
    if (!data) return;
    texture->alpha = (uint8_t*)std::malloc((size_t)child.dataCount);
    if (!texture->alpha) {
      set_err(ctx, "out of memory (texture alpha)");
      return;
    }
    std::memcpy(texture->alpha, data, (size_t)child.dataCount);
    texture->alphaCount = child.dataCount;
  });
}

void parse_texture_data(ParseContext* ctx, const Node& node, OstrelOptTexture* texture) {
  const uint8_t* header = node_data(ctx, node, kTextureHeaderBytes);
  OstrelOptTextureHeader fields;
  if (!header || !opt_file_texture_header(&ctx->file, node.data, &fields)) return;
  const uint32_t palette_pointer = fields.palette;
  const int32_t palette_follows = fields.ownPalettes;
  const int32_t mip_flag = fields.textureSize;
  const int32_t pixel_size = fields.dataSize;
  const int32_t width = fields.width;
  const int32_t height = fields.height;
  // A side of 0 or less describes no image: the node is refused whole, so a
  // texture's sides are always positive once stored.
  if (width <= 0 || height <= 0) return;
  texture->width = width;
  texture->height = height;
  const int64_t pixel_bytes = mip_flag ? (int64_t)pixel_size : (int64_t)width * height;
  const uint64_t pixels_at = (uint64_t)(header - ctx->bytes) + kTextureHeaderBytes;
  const bool pixels_fit = pixel_bytes > 0 && (uint64_t)pixel_bytes <= ctx->size - pixels_at;
  if (!texture->pixels && pixels_fit) {
    texture->pixels = (uint8_t*)std::malloc((size_t)pixel_bytes);
    if (!texture->pixels) {
      set_err(ctx, "out of memory (texture pixels)");
      return;
    }
    std::memcpy(texture->pixels, ctx->bytes + pixels_at, (size_t)pixel_bytes);
    texture->pixelByteCount = pixel_bytes;
    texture->mipCount = mip_flag ? mip_count_for(width, height, pixel_bytes) : 1;
  }

  int64_t palette_at = -1;
  if (palette_follows) {
    if (pixel_bytes >= 0 && (uint64_t)pixel_bytes <= ctx->size - pixels_at) {
      palette_at = (int64_t)(pixels_at + (uint64_t)pixel_bytes);
    }
  } else {
    palette_at = offset_of(ctx, palette_pointer, 0);
  }
  if (palette_at >= 0 && OSTREL_OPT_PALETTE_BYTES <= ctx->size - (uint64_t)palette_at) {
    const uint8_t* p = ctx->bytes + palette_at;
    for (int32_t i = 0; i < OSTREL_OPT_PALETTE_ENTRIES; ++i) {
      texture->palette[i] = (uint16_t)(p[2 * i] | (p[2 * i + 1] << 8));
    }
    if (ctx->version == 1 && OSTREL_OPT_NATIVE_SHADE_BYTES <= ctx->size - (uint64_t)palette_at) {
      if (!texture->nativeShadeTable) {
        texture->nativeShadeTable = (uint8_t*)std::malloc(OSTREL_OPT_NATIVE_SHADE_BYTES);
        if (!texture->nativeShadeTable) {
          set_err(ctx, "out of memory (native shade table)");
          return;
        }
      }
      std::memcpy(texture->nativeShadeTable, p, OSTREL_OPT_NATIVE_SHADE_BYTES);
    }
  }
  parse_texture_alpha(ctx, node, texture);
}

// The texture index a Texture or NodeReference node names, or -1.
int32_t resolve_texture_node(ParseContext* ctx, const Node& node) {
  if (node.type == OSTREL_OPT_NODE_TEXTURE) {
    const int32_t index = texture_lookup_or_add(ctx, text_at(ctx, node.name));
    if (index >= 0) parse_texture_data(ctx, node, &ctx->textures[index]);
    return ctx->failed ? -1 : index;
  }
  if (node.type == OSTREL_OPT_NODE_REFERENCE) {
    // The reference names its texture by the text at its data pointer; a
    // reference without usable data names nothing.
    if (!node_data(ctx, node, 1)) return -1;
    return texture_lookup_or_add(ctx, text_at(ctx, node.data));
  }
  return -1;
}

void set_single_texture(TextureState* state, int32_t index) {
  state->current = index;
  state->count = 1;
  state->textures[0] = index;
}

// ---- levels of detail ------------------------------------------------------

struct LodWalk {
  TextureState state;
  bool textureSetLast;
};

void free_face_group(OstrelOptFaceGroup* group) {
  std::free(group->alternatives);
  std::free(group->faces);
}

void parse_face_data(ParseContext* ctx, const Node& node, OstrelOptLod* lod, LodWalk* walk) {
  walk->textureSetLast = false;
  const int32_t n = node.dataCount;
  if (n < 1) return;
  const uint8_t* data = node_data(ctx, node, 4u + 100u * (uint64_t)n);
  if (!data) return;
  if (lod->faceGroupCount == lod->faceGroupCapacity) {
    const int32_t capacity = lod->faceGroupCapacity ? lod->faceGroupCapacity * 2 : 4;
    void* grown = std::realloc(lod->faceGroups, (size_t)capacity * sizeof(OstrelOptFaceGroup));
    if (!grown) {
      set_err(ctx, "out of memory (face groups)");
      return;
    }
    lod->faceGroups = (OstrelOptFaceGroup*)grown;
    lod->faceGroupCapacity = capacity;
  }
  OstrelOptFaceGroup* group = &lod->faceGroups[lod->faceGroupCount];
  std::memset(group, 0, sizeof *group);
  group->texture = walk->state.current;
  group->alternativeCount = walk->state.count > 1 ? walk->state.count : 1;
  if (walk->state.count > 1) {
    group->alternatives = (int32_t*)std::malloc((size_t)walk->state.count * sizeof(int32_t));
    if (!group->alternatives) {
      set_err(ctx, "out of memory (state textures)");
      return;
    }
    std::memcpy(group->alternatives, walk->state.textures, (size_t)walk->state.count * sizeof(int32_t));
  }
  group->faces = (OstrelOptFace*)std::malloc((size_t)n * sizeof(OstrelOptFace));
  if (!group->faces) {
    free_face_group(group);
    set_err(ctx, "out of memory (faces)");
    return;
  }
  group->edgeCount = read_i32(data);
  group->faceCount = n;
  const uint8_t* indices = data + 4;
  const uint8_t* normals = indices + (size_t)n * kFaceIndexBytes;
  const uint8_t* texturing = normals + (size_t)n * 12;
  for (int32_t f = 0; f < n; ++f) {
    OstrelOptFace* face = &group->faces[f];
    read_words(indices + (size_t)f * kFaceIndexBytes, face->vertex, 16);
    read_words(normals + (size_t)f * 12, face->faceNormal, 3);
    read_words(texturing + (size_t)f * 24, face->texturing, 6);
  }
  ++lod->faceGroupCount;
}

void on_lod_child(ParseContext* ctx, const Node& node, OstrelOptLod* lod, LodWalk* walk, int32_t depth) {
  switch (node.type) {
    case OSTREL_OPT_NODE_GROUP:
      if (depth >= OSTREL_OPT_MAX_GROUP_DEPTH) return;  // see OSTREL_OPT_MAX_GROUP_DEPTH
      for_each_child(ctx, node, [&](const Node& child, int32_t) { on_lod_child(ctx, child, lod, walk, depth + 1); });
      return;
    case OSTREL_OPT_NODE_FACE_DATA:
      parse_face_data(ctx, node, lod, walk);
      return;
    case OSTREL_OPT_NODE_REFERENCE:
    case OSTREL_OPT_NODE_TEXTURE: {
      const int32_t index = resolve_texture_node(ctx, node);
      if (index >= 0) set_single_texture(&walk->state, index);
      walk->textureSetLast = true;
      return;
    }
    case OSTREL_OPT_NODE_SWITCH: {
      int32_t found[OSTREL_OPT_MAX_STATE_TEXTURES];
      int32_t count = 0;
      for_each_child(ctx, node, [&](const Node& child, int32_t) {
        const int32_t index = resolve_texture_node(ctx, child);
        if (index >= 0 && count < OSTREL_OPT_MAX_STATE_TEXTURES) found[count++] = index;
      });
      if (count > 0) {
        walk->state.current = found[0];
        walk->state.count = count;
        std::memcpy(walk->state.textures, found, (size_t)count * sizeof(int32_t));
      }
      walk->textureSetLast = true;
      return;
    }
    default:
      return;
  }
}

void free_lods(OstrelOptLod* lods, int32_t count) {
  if (!lods) return;
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t g = 0; g < lods[i].faceGroupCount; ++g) free_face_group(&lods[i].faceGroups[g]);
    std::free(lods[i].faceGroups);
  }
  std::free(lods);
}

void parse_face_grouping(ParseContext* ctx, const Node& node, OstrelOptMesh* mesh) {
  const int32_t n = node.dataCount;
  if (n < 1) return;
  const uint8_t* distances = node_data(ctx, node, 4u * (uint64_t)n);
  if (!distances) return;
  OstrelOptLod* lods = (OstrelOptLod*)std::calloc((size_t)n, sizeof(OstrelOptLod));
  if (!lods) {
    set_err(ctx, "out of memory (lods)");
    return;
  }
  free_lods(mesh->lods, mesh->lodCount);
  mesh->lods = lods;
  mesh->lodCount = n;
  const TextureState saved = ctx->state;
  for (int32_t i = 0; i < n && !ctx->failed; ++i) {
    read_words(distances + 4 * (size_t)i, &lods[i].distance, 1);
    Node root;
    if (!child_at(ctx, node, i, &root)) continue;
    if (!take_visit(ctx)) return;
    LodWalk walk{saved, false};
    for_each_child(ctx, root, [&](const Node& child, int32_t) { on_lod_child(ctx, child, &lods[i], &walk, 0); });
    OstrelOptLod* lod = &lods[i];
    if (walk.textureSetLast && lod->faceGroupCount > 0 && walk.state.current >= 0) {
      OstrelOptFaceGroup* last = &lod->faceGroups[lod->faceGroupCount - 1];
      if (last->texture < 0) {
        last->texture = walk.state.current;
        if (last->alternatives) last->alternatives[0] = walk.state.current;
      }
    }
    if (i == 0) ctx->state = walk.state;
  }
}

// ---- meshes ----------------------------------------------------------------

// Replaces one of the mesh's float arrays with n records of `floats` floats.
void take_floats(ParseContext* ctx, const Node& node, int32_t floats, float** array, int32_t* count,
                 const char* what) {
  const int32_t n = node.dataCount;
  if (n < 1) return;
  const uint64_t bytes = 4u * (uint64_t)floats * (uint64_t)n;
  const uint8_t* data = node_data(ctx, node, bytes);
  if (!data) return;
  float* copy = (float*)std::malloc((size_t)bytes);
  if (!copy) {
    set_err(ctx, "out of memory (%s)", what);
    return;
  }
  read_words(data, copy, (size_t)floats * (size_t)n);
  std::free(*array);
  *array = copy;
  *count = n;
}

template <typename T>
void append_record(ParseContext* ctx, const Node& node, T** array, int32_t* count, const char* what) {
  const uint8_t* data = node_data(ctx, node, sizeof(T));
  if (!data) return;
  void* grown = std::realloc(*array, ((size_t)*count + 1) * sizeof(T));
  if (!grown) {
    set_err(ctx, "out of memory (%s)", what);
    return;
  }
  *array = (T*)grown;
  read_words(data, &(*array)[*count], sizeof(T) / 4);
  ++*count;
}

void on_mesh_descendant(ParseContext* ctx, const Node& node, OstrelOptMesh* mesh, int32_t depth) {
  switch (node.type) {
    case OSTREL_OPT_NODE_GROUP:
      if (depth > 1) return;  // groups nest at most two levels below the mesh's own node
      for_each_child(ctx, node, [&](const Node& child, int32_t) { on_mesh_descendant(ctx, child, mesh, depth + 1); });
      return;
    case OSTREL_OPT_NODE_MESH_VERTICES:
      take_floats(ctx, node, 3, &mesh->vertices, &mesh->vertexCount, "vertices");
      return;
    case OSTREL_OPT_NODE_VERTEX_NORMALS:
      take_floats(ctx, node, 3, &mesh->normals, &mesh->normalCount, "normals");
      return;
    case OSTREL_OPT_NODE_TEXTURE_COORDINATES:
      take_floats(ctx, node, 2, &mesh->texCoords, &mesh->texCoordCount, "uvs");
      return;
    case OSTREL_OPT_NODE_FACE_GROUPING:
      parse_face_grouping(ctx, node, mesh);
      return;
    case OSTREL_OPT_NODE_HARDPOINT:
      append_record(ctx, node, &mesh->hardpoints, &mesh->hardpointCount, "hardpoints");
      return;
    case OSTREL_OPT_NODE_ROTATION_SCALE:
      if (const uint8_t* data = node_data(ctx, node, sizeof(OstrelOptRotationScale))) {
        read_words(data, &mesh->rotationScale, 12);
        mesh->hasRotationScale = 1;
      }
      return;
    case OSTREL_OPT_NODE_MESH_DESCRIPTOR:
      if (const uint8_t* data = node_data(ctx, node, sizeof(OstrelOptDescriptor))) {
        read_words(data, &mesh->descriptor, 18);
        mesh->hasDescriptor = 1;
      }
      return;
    case OSTREL_OPT_NODE_ENGINE_GLOW:
      append_record(ctx, node, &mesh->engineGlows, &mesh->engineGlowCount, "engine glows");
      return;
    default:
      return;
  }
}

void free_mesh(OstrelOptMesh* mesh) {
  std::free(mesh->vertices);
  std::free(mesh->normals);
  std::free(mesh->texCoords);
  std::free(mesh->hardpoints);
  std::free(mesh->engineGlows);
  free_lods(mesh->lods, mesh->lodCount);
}

void free_textures(OstrelOptTexture* textures, int32_t count) {
  if (!textures) return;
  for (int32_t i = 0; i < count; ++i) {
    std::free(textures[i].pixels);
    std::free(textures[i].alpha);
    std::free(textures[i].nativeShadeTable);
  }
  std::free(textures);
}

OstrelOptModel* parse_from_buffer(const uint8_t* bytes, size_t size, char* message) {
  ParseContext ctx{};
  ctx.bytes = bytes;
  ctx.size = size;
  ctx.message = message;
  ctx.state.current = -1;
  // A well-formed file visits each 24-byte node header about once; four
  // visits per header leaves room for shared nodes and references.
  ctx.visitsLeft = 4096 + (uint64_t)(size / kNodeHeaderBytes) * 4;
  if (!bytes || size <= 17) {
    set_err(&ctx, "file too small (%zu bytes)", bytes ? size : (size_t)0);
    return nullptr;
  }
  opt_file_open(bytes, size, &ctx.file);  // 18 bytes or more always hold a prefix
  ctx.version = ctx.file.version;
  const int64_t expected = ctx.file.bodyLength + (int64_t)ctx.file.prefixBytes;
  if (expected != (int64_t)size) {
    set_err(&ctx, "size mismatch: file=%zu header_expects=%lld", size, (long long)expected);
    return nullptr;
  }

  int32_t node_count = 0;
  uint32_t table_pointer = 0;
  // An 8-byte header leaves fewer than the 14 bytes of the fields behind it
  // in a file of 18 to 21 bytes: such a file has no node table.
  if (ctx.file.hasTable) {
    node_count = ctx.file.rootCount;
    table_pointer = ctx.file.rootTable;
  }

  OstrelOptMesh* meshes = nullptr;
  int32_t mesh_count = 0;
  if (node_count >= 1 && table_pointer != 0) {
    const int64_t table = offset_of(&ctx, table_pointer, 0);
    // Room for one mesh per table entry that lies inside the buffer.
    const uint64_t readable = table < 0 ? 0 : (ctx.size - (uint64_t)table) / 4;
    const uint64_t slots = readable < (uint64_t)node_count ? readable : (uint64_t)node_count;
    meshes = (OstrelOptMesh*)std::calloc(slots ? (size_t)slots : 1, sizeof(OstrelOptMesh));
    if (!meshes) set_err(&ctx, "out of memory (meshes)");
    Node top{};
    top.childCount = node_count;
    top.children = table_pointer;
    if (meshes) {
      for_each_child(&ctx, top, [&](const Node& node, int32_t) {
        if (node.type == OSTREL_OPT_NODE_TEXTURE) {
          const int32_t index = resolve_texture_node(&ctx, node);
          if (index >= 0) set_single_texture(&ctx.state, index);
        } else if (node.type == OSTREL_OPT_NODE_GROUP) {
          OstrelOptMesh* mesh = &meshes[mesh_count++];
          for_each_child(&ctx, node, [&](const Node& child, int32_t) { on_mesh_descendant(&ctx, child, mesh, 0); });
        }
      });
    }
  }

  OstrelOptModel* model = nullptr;
  if (!ctx.failed) {
    model = (OstrelOptModel*)std::calloc(1, sizeof(OstrelOptModel));
    if (!model) set_err(&ctx, "out of memory (file)");
  }
  if (ctx.failed) {
    for (int32_t i = 0; i < mesh_count; ++i) free_mesh(&meshes[i]);
    std::free(meshes);
    free_textures(ctx.textures, ctx.textureCount);
    return nullptr;
  }
  model->version = ctx.version;
  model->meshCount = mesh_count;
  model->meshes = meshes;
  model->textureCount = ctx.textureCount;
  model->textures = ctx.textures;
  return model;
}

const char* name_from(const char* const* table, size_t count, int32_t value) {
  return value >= 0 && (size_t)value < count ? table[value] : "?";
}

struct Rgb5 {
  int32_t r, g, b;
};
Rgb5 entry_rgb(const uint16_t* palette, int32_t level, int32_t index) {
  const uint16_t c = palette[256 * level + index];
  return {(c >> 11) & 31, (c >> 5) & 63, c & 31};
}

}  // namespace

bool opt_file_open(const void* bytes, size_t size, OstrelOptFile* out) {
  *out = OstrelOptFile{};
  const uint8_t* p = (const uint8_t*)bytes;
  if (!p || size < 4) return false;
  const int32_t first = read_i32(p);
  out->bytes = p;
  out->size = size;
  out->firstWord = first;
  if (first > 0) {
    out->version = 0;
    out->prefixBytes = 4;
    out->bodyLength = first;
  } else {
    if (size < 8) return false;
    out->version = first == INT32_MIN ? INT32_MAX : -first;
    out->prefixBytes = 8;
    out->bodyLength = read_i32(p + 4);
  }
  out->body = p + out->prefixBytes;
  out->bodyBytes = size - out->prefixBytes;
  out->hasTable = out->bodyBytes >= 14;
  if (out->hasTable) {
    out->globalOffset = (uint32_t)read_i32(out->body);
    out->headerWord = (uint16_t)(out->body[4] | out->body[5] << 8);
    out->rootCount = read_i32(out->body + 6);
    out->rootTable = (uint32_t)read_i32(out->body + 10);
  }
  return true;
}

int64_t opt_file_body_offset(const OstrelOptFile* file, uint32_t pointer, uint64_t need) {
  if (pointer < file->globalOffset) return -1;
  const uint64_t offset = (uint64_t)pointer - file->globalOffset;
  if (offset > file->bodyBytes || need > file->bodyBytes - offset) return -1;
  return (int64_t)offset;
}

uint32_t opt_file_word(const OstrelOptFile* file, uint64_t offset) { return (uint32_t)read_i32(file->body + offset); }

bool opt_file_node(const OstrelOptFile* file, uint32_t pointer, OstrelOptNodeHeader* out) {
  const int64_t offset = opt_file_body_offset(file, pointer, kNodeHeaderBytes);
  if (offset < 0) return false;
  read_words(file->body + offset, out, 6);
  return true;
}

uint64_t opt_file_text_bytes(const OstrelOptFile* file, uint32_t pointer) {
  const int64_t offset = opt_file_body_offset(file, pointer, 1);
  if (offset < 0) return 0;
  const uint8_t* start = file->body + offset;
  const void* nul = std::memchr(start, 0, (size_t)(file->bodyBytes - (uint64_t)offset));
  return nul ? (uint64_t)((const uint8_t*)nul - start) + 1 : 0;
}

bool opt_file_texture_header(const OstrelOptFile* file, uint32_t pointer, OstrelOptTextureHeader* out) {
  const int64_t offset = opt_file_body_offset(file, pointer, kTextureHeaderBytes);
  if (offset < 0) return false;
  read_words(file->body + offset, out, 6);
  return true;
}

OstrelOptModel* opt_load_memory(const void* bytes, size_t size, char* message) {
  if (message) message[0] = 0;
  return parse_from_buffer((const uint8_t*)bytes, size, message);
}

OstrelOptModel* opt_load_file(const char* path, char* message) {
  if (message) message[0] = 0;
  auto fail = [&](const char* format, const char* arg) -> OstrelOptModel* {
    if (message) std::snprintf(message, OSTREL_OPT_MESSAGE_BYTES, format, arg);
    return nullptr;
  };
  SDL_IOStream* io = path ? SDL_IOFromFile(path, "rb") : nullptr;
  if (!io) return fail("cannot open '%s'", path ? path : "");
  const Sint64 length = SDL_GetIOSize(io);
  if (length < 1) {
    SDL_CloseIO(io);
    return fail("empty file '%s'", path);
  }
  uint8_t* bytes = (uint8_t*)std::malloc((size_t)length);
  if (!bytes) {
    SDL_CloseIO(io);
    return fail("%s", "out of memory");
  }
  const size_t got = SDL_ReadIO(io, bytes, (size_t)length);
  SDL_CloseIO(io);
  if (got != (size_t)length) {
    std::free(bytes);
    return fail("short read on '%s'", path);
  }
  OstrelOptModel* model = parse_from_buffer(bytes, (size_t)length, message);
  std::free(bytes);
  return model;
}

void opt_free_contents(OstrelOptModel* model) {
  if (!model) return;
  for (int32_t i = 0; i < model->meshCount; ++i) free_mesh(&model->meshes[i]);
  std::free(model->meshes);
  free_textures(model->textures, model->textureCount);
  std::memset(model, 0, sizeof *model);
}

void opt_free(OstrelOptModel* model) {
  if (!model) return;
  opt_free_contents(model);
  std::free(model);
}

const char* opt_node_type_name(int32_t type) {
  switch (type) {
    case -1: return "Null";
    case 0: return "NodeGroup";
    case 1: return "FaceData";
    case 3: return "MeshVertices";
    case 7: return "NodeReference";
    case 11: return "VertexNormals";
    case 13: return "TextureCoordinates";
    case 20: return "Texture";
    case 21: return "FaceGrouping";
    case 22: return "Hardpoint";
    case 23: return "RotationScale";
    case 24: return "NodeSwitch";
    case 25: return "MeshDescriptor";
    case 26: return "TextureAlpha";
    case 28: return "EngineGlow";
    default: return "?";
  }
}

const char* opt_mesh_type_name(int32_t type) {
  static const char* const kNames[] = {
      "Default",     "MainHull",     "Wing",         "Fuselage",        "GunTurret",         "SmallGun",
      "Engine",      "Bridge",       "ShieldGen",    "EnergyGen",       "Launcher",          "CommSys",
      "BeamSys",     "CommandBeam",  "DockingPlat",  "LandingPlat",     "Hangar",            "CargoPod",
      "MiscHull",    "Antenna",      "RotaryWing",   "RotaryGunTurret", "RotaryLauncher",    "RotaryCommSys",
      "RotaryBeamSys", "RotaryCommandBeam", "Hatch", "Custom",          "WeaponSys1",        "WeaponSys2",
      "PowerRegenerator", "Reactor"};
  return name_from(kNames, sizeof kNames / sizeof kNames[0], type);
}

const char* opt_hardpoint_type_name(int32_t type) {
  static const char* const kNames[] = {
      "None",          "LaserCannon",    "IonCannon",         "LanceLaser",  "IonLanceLaser", "ClusterMissile",
      "TorpedoQuench", "ShockfallMissile", "KrellTorpedo",    "AdvShockfall", "AdvKrellTorpedo",
      "AdvTorpedoQuench", "Bomb",        "BeamWeapon",        "DumbBomb",    "FireRocket"};
  return name_from(kNames, sizeof kNames / sizeof kNames[0], type);
}

bool opt_mesh_type_is_rotary(int32_t type) { return type == 4 || (type >= 20 && type <= 25); }

bool opt_rotation_scale_is_identity(const OstrelOptRotationScale* rotation) {
  if (!rotation) return false;
  float r[12];
  std::memcpy(r, rotation, sizeof r);
  auto near = [](float value, float target) { return std::fabs(value - target) < 64.0f; };
  if (!near(r[3], 0) || !near(r[4], 0)) return false;
  const bool first = near(r[5], 32767) && near(r[6], 0) && near(r[7], 32767) && near(r[8], 0) &&
                     near(r[9], 32767) && near(r[10], 0) && near(r[11], 0);
  const bool second = near(r[5], -32767) && near(r[6], 0) && near(r[7], 32767) && near(r[8], 0) &&
                      near(r[9], -32767) && near(r[10], 0) && near(r[11], 0);
  return first || second;
}

int64_t opt_texture_mip_offset(const OstrelOptTexture* texture, int32_t level, int32_t* out_width,
                               int32_t* out_height) {
  int32_t w = texture ? texture->width : 0;
  int32_t h = texture ? texture->height : 0;
  int64_t offset = 0;
  if (texture && level >= 0 && level < texture->mipCount) {
    for (int32_t i = 0; i < level; ++i) {
      offset += (int64_t)w * h;
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
  if (out_width) *out_width = w;
  if (out_height) *out_height = h;
  return offset;
}

int32_t opt_face_group_texture(const OstrelOptFaceGroup* group, int32_t alternative) {
  if (!group) return -1;
  if (group->alternativeCount > 1 && alternative != 0 && group->alternatives) {
    return alternative > 0 && alternative < group->alternativeCount ? group->alternatives[alternative] : -1;
  }
  return group->texture;
}

int32_t opt_palette_base_shade(const OstrelOptModel* model) { return !model || model->version < 5 ? 15 : 8; }

bool opt_palette_classic_lit(const uint16_t* palette, int32_t index) {
  if (!palette || index < 0 || index > 255) return false;
  auto five = [&](int32_t level) {
    const Rgb5 c = entry_rgb(palette, level, index);
    return Rgb5{c.r, c.g >> 1, c.b};
  };
  const Rgb5 base = five(0);
  if (base.r * base.r + base.g * base.g + base.b * base.b <= 31) return false;
  for (int32_t level = 1; level <= 6; ++level) {
    const Rgb5 c = five(level);
    const int32_t dr = c.r - base.r, dg = c.g - base.g, db = c.b - base.b;
    if (dr * dr + dg * dg + db * db > 16) return false;
  }
  return true;
}

bool opt_palette_index_emissive(const OstrelOptModel* model, const uint16_t* palette, int32_t index,
                                int32_t tolerance) {
  if (!palette || index < 0 || index > 255) return false;
  const bool old = !model || model->version < 5;
  const Rgb5 base = entry_rgb(palette, old ? 15 : 8, index);
  const Rgb5 other = entry_rgb(palette, old ? 8 : 4, index);
  if (base.r <= 8 && base.g <= 16 && base.b <= 8) return false;
  return std::abs(base.r - other.r) <= tolerance && std::abs(base.g - other.g) <= tolerance &&
         std::abs(base.b - other.b) <= tolerance;
}

void opt_palette_rgb(const uint16_t* palette, int32_t shade, int32_t index, uint8_t* out_red, uint8_t* out_green,
                     uint8_t* out_blue) {
  Rgb5 c{0, 0, 0};
  if (palette && shade >= 0 && shade < 16 && index >= 0 && index < 256) c = entry_rgb(palette, shade, index);
  if (out_red) *out_red = (uint8_t)((c.r * 255 + 15) / 31);
  if (out_green) *out_green = (uint8_t)((c.g * 255 + 31) / 63);
  if (out_blue) *out_blue = (uint8_t)((c.b * 255 + 15) / 31);
}
