#include "ostrel/model/opt_reader.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/model/opt_file.h"

namespace {


struct TextureState {
  int32_t current;
  int32_t count;
  int32_t textures[OSTREL_OPT_MAX_STATE_TEXTURES];
};

using Node = OstrelOptNodeHeader;
using WalkNode = OstrelOptWalkNode;
using Step = OstrelOptWalkStep;

// Where the arrays in effect start within the mesh's arrays. A legacy file
// (versions 0 and 1) gives each face list the vertex, texture-coordinate and
// normal arrays reached last before it, and a mesh may carry several of
// each; the reader appends them into the mesh's one array of each kind and
// moves a list's indices by the start of the array it indexes. In version 2
// a later array replaces the earlier one and every start stays 0.
struct ArrayStarts {
  int32_t vertex;
  int32_t texCoord;
  int32_t normal;
};

struct ParseContext {
  OstrelOptFile file;
  OstrelOptWalk walk;
  const uint8_t* bytes;
  size_t size;
  int32_t version;
  OstrelOptMesh* meshes;
  int32_t meshCount;
  OstrelOptTexture* textures;
  int32_t textureCount;
  int32_t textureCapacity;
  TextureState state;
  ArrayStarts starts;  // of the arrays in effect, for the node being read
  char* message;
  bool failed;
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

// Whether the parse has ended: a failure of its own, or a walk that ran out
// of visits (the only way a tolerant walk fails by itself).
bool stopped(ParseContext* ctx) {
  if (!ctx->failed && ctx->walk.failure != OSTREL_OPT_WALK_OK) {
    set_err(ctx, "node walk does not end (a cycle of node references)");
  }
  return ctx->failed;
}

Step step_of(ParseContext* ctx) { return stopped(ctx) ? OSTREL_OPT_WALK_FAIL : OSTREL_OPT_WALK_NEXT; }

OstrelOptVisitor visitor_of(void* context) {
  OstrelOptVisitor visitor{};
  visitor.context = context;
  return visitor;
}

// File offset of a pointer with `need` bytes behind it, or -1; here a
// pointer of 0 is always absent.
int64_t offset_of(const ParseContext* ctx, uint32_t pointer, uint64_t need) {
  if (pointer == 0) return -1;
  const int64_t offset = opt_file_body_offset(&ctx->file, pointer, need);
  return offset < 0 ? -1 : offset + (int64_t)ctx->file.prefixBytes;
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

// Walks a node's children; an array a child brings into effect reaches its
// later siblings and their descendants, never the parent's level.
void walk_children_scoped(ParseContext* ctx, OstrelOptWalk* walk, const WalkNode* node,
                          const OstrelOptVisitor* visitor) {
  const ArrayStarts saved = ctx->starts;
  opt_walk_children(walk, node, visitor);
  ctx->starts = saved;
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

struct AlphaSearch {
  ParseContext* ctx;
  OstrelOptTexture* texture;
};

// Only the first TextureAlpha child counts, usable or not.
Step on_texture_alpha(void* context, OstrelOptWalk*, const WalkNode* node) {
  AlphaSearch* search = (AlphaSearch*)context;
  const Node& child = node->header;
  if (child.dataCount < 1) return OSTREL_OPT_WALK_STOP;
  const uint8_t* data = node_data(search->ctx, child, (uint64_t)child.dataCount);
  if (!data) return OSTREL_OPT_WALK_STOP;
  OstrelOptTexture* texture = search->texture;
  texture->alpha = (uint8_t*)std::malloc((size_t)child.dataCount);
  if (!texture->alpha) {
    set_err(search->ctx, "out of memory (texture alpha)");
    return OSTREL_OPT_WALK_FAIL;
  }
  std::memcpy(texture->alpha, data, (size_t)child.dataCount);
  texture->alphaCount = child.dataCount;
  return OSTREL_OPT_WALK_STOP;
}

void parse_texture_alpha(ParseContext* ctx, const WalkNode* texture_node, OstrelOptTexture* texture) {
  if (texture->alpha) return;
  AlphaSearch search{ctx, texture};
  OstrelOptVisitor visitor = visitor_of(&search);
  visitor.kinds[OSTREL_OPT_NODE_TEXTURE_ALPHA] = on_texture_alpha;
  opt_walk_children(&ctx->walk, texture_node, &visitor);
}

void parse_texture_data(ParseContext* ctx, const WalkNode* node, OstrelOptTexture* texture) {
  const uint8_t* header = node_data(ctx, node->header, OSTREL_OPT_TEXTURE_HEADER_BYTES);
  OstrelOptTextureHeader fields;
  if (!header || !opt_file_texture_header(&ctx->file, node->header.data, &fields)) return;
  const uint32_t palette_pointer = fields.palette;
  const int32_t palette_count = fields.ownPalettes;
  const int32_t width = fields.width;
  const int32_t height = fields.height;
  // A side of 0 or less describes no image: the node is refused whole, so a
  // texture's sides are always positive once stored.
  if (width <= 0 || height <= 0) return;
  texture->width = width;
  texture->height = height;
  // The pixel count follows the format's rule that the flight reads by too:
  // the data size only when the texture-size word equals width x height
  // (then the pixels carry the chain of smaller levels). Any other nonzero
  // word is not a chain, and taking the data size there would look for a
  // following palette elsewhere than the flight does.
  const bool chained = opt_texture_is_chained(fields.textureSize, width, height);
  const int64_t pixel_bytes = opt_texture_pixel_bytes(fields.textureSize, fields.dataSize, width, height);
  const uint64_t pixels_at = (uint64_t)(header - ctx->bytes) + OSTREL_OPT_TEXTURE_HEADER_BYTES;
  const bool pixels_fit = pixel_bytes > 0 && (uint64_t)pixel_bytes <= ctx->size - pixels_at;
  if (!texture->pixels && pixels_fit) {
    texture->pixels = (uint8_t*)std::malloc((size_t)pixel_bytes);
    if (!texture->pixels) {
      set_err(ctx, "out of memory (texture pixels)");
      return;
    }
    std::memcpy(texture->pixels, ctx->bytes + pixels_at, (size_t)pixel_bytes);
    texture->pixelByteCount = pixel_bytes;
    texture->mipCount = chained ? mip_count_for(width, height, pixel_bytes) : 1;
  }

  // The palette block: with own palettes it is the W x 768 bytes behind the
  // pixels (the rest of the block reads as zero, as the flight pads it);
  // without, the 12,288 bytes the palette pointer names. The colours sit
  // behind the block's 16 shade maps. A count outside 0-16 names no palette
  // (the flight refuses such a file).
  uint8_t block[OSTREL_OPT_NATIVE_SHADE_BYTES];
  bool have_block = false;
  if (palette_count > 0 && palette_count <= OSTREL_OPT_MAX_OWN_PALETTES) {
    const uint64_t stored = (uint64_t)palette_count * OSTREL_OPT_OWN_PALETTE_BYTES;
    if (pixel_bytes >= 0 && (uint64_t)pixel_bytes <= ctx->size - pixels_at &&
        stored <= ctx->size - pixels_at - (uint64_t)pixel_bytes) {
      std::memset(block, 0, sizeof block);
      std::memcpy(block, ctx->bytes + pixels_at + (uint64_t)pixel_bytes, (size_t)stored);
      have_block = true;
    }
  } else if (palette_count == 0) {
    const int64_t at = offset_of(ctx, palette_pointer, OSTREL_OPT_NATIVE_SHADE_BYTES);
    if (at >= 0) {
      std::memcpy(block, ctx->bytes + at, sizeof block);
      have_block = true;
    }
  }
  if (have_block) {
    const uint8_t* p = block + OSTREL_OPT_PALETTE_COLOURS_AT;
    for (int32_t i = 0; i < OSTREL_OPT_PALETTE_ENTRIES; ++i) {
      texture->palette[i] = (uint16_t)(p[2 * i] | (p[2 * i + 1] << 8));
    }
    if (ctx->version == 1) {
      if (!texture->nativeShadeTable) {
        texture->nativeShadeTable = (uint8_t*)std::malloc(OSTREL_OPT_NATIVE_SHADE_BYTES);
        if (!texture->nativeShadeTable) {
          set_err(ctx, "out of memory (native shade table)");
          return;
        }
      }
      std::memcpy(texture->nativeShadeTable, block, OSTREL_OPT_NATIVE_SHADE_BYTES);
    }
  }
  parse_texture_alpha(ctx, node, texture);
}

// The texture index a Texture or NodeReference node names, or -1.
int32_t resolve_texture_node(ParseContext* ctx, const WalkNode* node) {
  if (node->header.type == OSTREL_OPT_NODE_TEXTURE) {
    const int32_t index = texture_lookup_or_add(ctx, text_at(ctx, node->header.name));
    if (index >= 0) parse_texture_data(ctx, node, &ctx->textures[index]);
    return stopped(ctx) ? -1 : index;
  }
  if (node->header.type == OSTREL_OPT_NODE_REFERENCE) {
    // The reference names its texture by the text at its data pointer; a
    // reference without usable data names nothing.
    if (!node_data(ctx, node->header, 1)) return -1;
    return texture_lookup_or_add(ctx, text_at(ctx, node->header.data));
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
  ParseContext* ctx;
  OstrelOptLod* lod;
  TextureState state;
  bool textureSetLast;
  bool rooted;  // the level's entry of the child table named a node
  OstrelOptMesh* mesh;
};

void free_face_group(OstrelOptFaceGroup* group) {
  std::free(group->alternatives);
  std::free(group->faces);
}

Step on_lod_face_data(void* context, OstrelOptWalk*, const WalkNode* walk_node) {
  LodWalk* walk = (LodWalk*)context;
  ParseContext* ctx = walk->ctx;
  OstrelOptLod* lod = walk->lod;
  const Node& node = walk_node->header;
  walk->textureSetLast = false;
  const int32_t n = node.dataCount;
  if (n < 1) return OSTREL_OPT_WALK_NEXT;
  // Version 0 stores 84-byte faces (no vertex-normal indices); reading
  // them as 100-byte faces would take the next face's words for indices.
  const uint8_t* data = node_data(ctx, node, opt_file_face_list_bytes(&ctx->file, (uint64_t)n));
  if (!data) return OSTREL_OPT_WALK_NEXT;
  if (lod->faceGroupCount == lod->faceGroupCapacity) {
    const int32_t capacity = lod->faceGroupCapacity ? lod->faceGroupCapacity * 2 : 4;
    void* grown = std::realloc(lod->faceGroups, (size_t)capacity * sizeof(OstrelOptFaceGroup));
    if (!grown) {
      set_err(ctx, "out of memory (face groups)");
      return OSTREL_OPT_WALK_FAIL;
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
      return OSTREL_OPT_WALK_FAIL;
    }
    std::memcpy(group->alternatives, walk->state.textures, (size_t)walk->state.count * sizeof(int32_t));
  }
  group->faces = (OstrelOptFace*)std::malloc((size_t)n * sizeof(OstrelOptFace));
  if (!group->faces) {
    free_face_group(group);
    set_err(ctx, "out of memory (faces)");
    return OSTREL_OPT_WALK_FAIL;
  }
  group->edgeCount = opt_file_read_i32(data);
  group->faceCount = n;
  const uint64_t list = (uint64_t)(data - ctx->file.body);
  const size_t index_bytes = 4u * opt_file_face_index_words(&ctx->file);
  const uint8_t* normals = data + 4 + (size_t)n * index_bytes;
  const uint8_t* texturing = normals + (size_t)n * 12;
  for (int32_t f = 0; f < n; ++f) {
    OstrelOptFace* face = &group->faces[f];
    int32_t indices[16];
    opt_file_face_indices(&ctx->file, list, (uint64_t)f, indices);
    std::memcpy(face->vertex, indices, sizeof face->vertex);
    std::memcpy(face->edge, indices + 4, sizeof face->edge);
    std::memcpy(face->texCoord, indices + 8, sizeof face->texCoord);
    std::memcpy(face->normal, indices + 12, sizeof face->normal);
    for (int32_t c = 0; c < 4; ++c) {
      if (face->vertex[c] >= 0) face->vertex[c] += ctx->starts.vertex;
      if (face->texCoord[c] >= 0) face->texCoord[c] += ctx->starts.texCoord;
      if (face->normal[c] >= 0) face->normal[c] += ctx->starts.normal;
    }
    opt_file_read_words(normals + (size_t)f * 12, face->faceNormal, 3);
    opt_file_read_words(texturing + (size_t)f * 24, face->texturing, 6);
  }
  ++lod->faceGroupCount;
  return OSTREL_OPT_WALK_NEXT;
}

Step on_lod_texture(void* context, OstrelOptWalk*, const WalkNode* node) {
  LodWalk* walk = (LodWalk*)context;
  const int32_t index = resolve_texture_node(walk->ctx, node);
  if (index >= 0) set_single_texture(&walk->state, index);
  walk->textureSetLast = true;
  return step_of(walk->ctx);
}

struct SwitchList {
  ParseContext* ctx;
  int32_t found[OSTREL_OPT_MAX_STATE_TEXTURES];
  int32_t count;
};

Step on_switch_entry(void* context, OstrelOptWalk*, const WalkNode* node) {
  SwitchList* list = (SwitchList*)context;
  const int32_t index = resolve_texture_node(list->ctx, node);
  if (index >= 0 && list->count < OSTREL_OPT_MAX_STATE_TEXTURES) list->found[list->count++] = index;
  return step_of(list->ctx);
}

Step on_lod_switch(void* context, OstrelOptWalk* walk_state, const WalkNode* node) {
  LodWalk* walk = (LodWalk*)context;
  SwitchList list{};
  list.ctx = walk->ctx;
  OstrelOptVisitor visitor = visitor_of(&list);
  visitor.kinds[OSTREL_OPT_NODE_TEXTURE] = on_switch_entry;
  visitor.kinds[OSTREL_OPT_NODE_REFERENCE] = on_switch_entry;
  opt_walk_children(walk_state, node, &visitor);
  if (list.count > 0) {
    walk->state.current = list.found[0];
    walk->state.count = list.count;
    std::memcpy(walk->state.textures, list.found, (size_t)list.count * sizeof(int32_t));
  }
  walk->textureSetLast = true;
  return step_of(walk->ctx);
}

Step on_lod_group(void* context, OstrelOptWalk* walk_state, const WalkNode* node);
void take_vertices(ParseContext* ctx, OstrelOptMesh* mesh, const Node& node);
void take_normals(ParseContext* ctx, OstrelOptMesh* mesh, const Node& node);
void take_tex_coords(ParseContext* ctx, OstrelOptMesh* mesh, const Node& node);

// A legacy file may carry a face list's arrays inside the level beside it;
// in version 2 the arrays belong to the mesh and a level's are not read.
Step on_lod_array(void* context, OstrelOptWalk*, const WalkNode* node) {
  LodWalk* walk = (LodWalk*)context;
  ParseContext* ctx = walk->ctx;
  if (ctx->version >= 2) return OSTREL_OPT_WALK_NEXT;
  switch (node->header.type) {
    case OSTREL_OPT_NODE_MESH_VERTICES: take_vertices(ctx, walk->mesh, node->header); break;
    case OSTREL_OPT_NODE_VERTEX_NORMALS: take_normals(ctx, walk->mesh, node->header); break;
    default: take_tex_coords(ctx, walk->mesh, node->header); break;
  }
  return step_of(ctx);
}

OstrelOptVisitor lod_visitor(LodWalk* walk) {
  OstrelOptVisitor visitor = visitor_of(walk);
  visitor.kinds[OSTREL_OPT_NODE_GROUP] = on_lod_group;
  visitor.kinds[OSTREL_OPT_NODE_FACE_DATA] = on_lod_face_data;
  visitor.kinds[OSTREL_OPT_NODE_REFERENCE] = on_lod_texture;
  visitor.kinds[OSTREL_OPT_NODE_TEXTURE] = on_lod_texture;
  visitor.kinds[OSTREL_OPT_NODE_SWITCH] = on_lod_switch;
  visitor.kinds[OSTREL_OPT_NODE_MESH_VERTICES] = on_lod_array;
  visitor.kinds[OSTREL_OPT_NODE_VERTEX_NORMALS] = on_lod_array;
  visitor.kinds[OSTREL_OPT_NODE_TEXTURE_COORDINATES] = on_lod_array;
  return visitor;
}

// Nested groups are followed as deep as the walk goes (OSTREL_OPT_MAX_DEPTH).
Step on_lod_group(void* context, OstrelOptWalk* walk_state, const WalkNode* node) {
  LodWalk* walk = (LodWalk*)context;
  const OstrelOptVisitor visitor = lod_visitor(walk);
  walk_children_scoped(walk->ctx, walk_state, node, &visitor);
  return step_of(walk->ctx);
}

// A level's root, whatever its kind: its children are the level.
Step on_lod_root(void* context, OstrelOptWalk* walk_state, const WalkNode* node) {
  LodWalk* walk = (LodWalk*)context;
  walk->rooted = true;
  const OstrelOptVisitor visitor = lod_visitor(walk);
  walk_children_scoped(walk->ctx, walk_state, node, &visitor);
  return step_of(walk->ctx);
}

void free_lods(OstrelOptLod* lods, int32_t count) {
  if (!lods) return;
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t g = 0; g < lods[i].faceGroupCount; ++g) free_face_group(&lods[i].faceGroups[g]);
    std::free(lods[i].faceGroups);
  }
  std::free(lods);
}

struct MeshWalk {
  ParseContext* ctx;
  OstrelOptMesh* mesh;
};

Step on_mesh_face_grouping(void* context, OstrelOptWalk* walk_state, const WalkNode* walk_node) {
  MeshWalk* walk = (MeshWalk*)context;
  ParseContext* ctx = walk->ctx;
  OstrelOptMesh* mesh = walk->mesh;
  const Node& node = walk_node->header;
  const int32_t n = node.dataCount;
  if (n < 1) return OSTREL_OPT_WALK_NEXT;
  const uint8_t* distances = node_data(ctx, node, 4u * (uint64_t)n);
  if (!distances) return OSTREL_OPT_WALK_NEXT;
  OstrelOptLod* lods = (OstrelOptLod*)std::calloc((size_t)n, sizeof(OstrelOptLod));
  if (!lods) {
    set_err(ctx, "out of memory (lods)");
    return OSTREL_OPT_WALK_FAIL;
  }
  free_lods(mesh->lods, mesh->lodCount);
  mesh->lods = lods;
  mesh->lodCount = n;
  const TextureState saved = ctx->state;
  for (int32_t i = 0; i < n && !stopped(ctx); ++i) {
    opt_file_read_words(distances + 4 * (size_t)i, &lods[i].distance, 1);
    LodWalk lod{ctx, &lods[i], saved, false, false, mesh};
    OstrelOptVisitor root = visitor_of(&lod);
    root.other = on_lod_root;
    opt_walk_child(walk_state, walk_node, i, &root);
    if (!lod.rooted || stopped(ctx)) continue;
    if (lod.textureSetLast && lods[i].faceGroupCount > 0 && lod.state.current >= 0) {
      OstrelOptFaceGroup* last = &lods[i].faceGroups[lods[i].faceGroupCount - 1];
      if (last->texture < 0) {
        last->texture = lod.state.current;
        if (last->alternatives) last->alternatives[0] = lod.state.current;
      }
    }
    if (i == 0) ctx->state = lod.state;
  }
  return step_of(ctx);
}

// ---- meshes ----------------------------------------------------------------

// Takes n records of `floats` floats into one of the mesh's arrays: in
// version 2 they replace it; in a legacy file they are appended and `start`
// becomes where they begin (see ArrayStarts).
void take_floats(ParseContext* ctx, const Node& node, int32_t floats, float** array, int32_t* count,
                 int32_t* start, const char* what) {
  const int32_t n = node.dataCount;
  if (n < 1) return;
  const uint64_t bytes = 4u * (uint64_t)floats * (uint64_t)n;
  const uint8_t* data = node_data(ctx, node, bytes);
  if (!data) return;
  if (ctx->version < 2) {
    // A mesh's arrays together stay within an i32 count; an array that
    // would pass it is left out.
    if ((int64_t)*count + n > INT32_MAX / 4) return;
    void* grown = std::realloc(*array, ((size_t)*count + (size_t)n) * (size_t)floats * sizeof(float));
    if (!grown) {
      set_err(ctx, "out of memory (%s)", what);
      return;
    }
    *array = (float*)grown;
    opt_file_read_words(data, *array + (size_t)*count * (size_t)floats, (size_t)floats * (size_t)n);
    *start = *count;
    *count += n;
    return;
  }
  float* copy = (float*)std::malloc((size_t)bytes);
  if (!copy) {
    set_err(ctx, "out of memory (%s)", what);
    return;
  }
  opt_file_read_words(data, copy, (size_t)floats * (size_t)n);
  std::free(*array);
  *array = copy;
  *count = n;
}

void take_vertices(ParseContext* ctx, OstrelOptMesh* mesh, const Node& node) {
  take_floats(ctx, node, 3, &mesh->vertices, &mesh->vertexCount, &ctx->starts.vertex, "vertices");
}
void take_normals(ParseContext* ctx, OstrelOptMesh* mesh, const Node& node) {
  take_floats(ctx, node, 3, &mesh->normals, &mesh->normalCount, &ctx->starts.normal, "normals");
}
void take_tex_coords(ParseContext* ctx, OstrelOptMesh* mesh, const Node& node) {
  take_floats(ctx, node, 2, &mesh->texCoords, &mesh->texCoordCount, &ctx->starts.texCoord, "uvs");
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
  opt_file_read_words(data, &(*array)[*count], sizeof(T) / 4);
  ++*count;
}


Step on_mesh_group(void* context, OstrelOptWalk* walk_state, const WalkNode* node);

Step on_mesh_vertices(void* context, OstrelOptWalk*, const WalkNode* node) {
  MeshWalk* walk = (MeshWalk*)context;
  take_vertices(walk->ctx, walk->mesh, node->header);
  return step_of(walk->ctx);
}

Step on_mesh_normals(void* context, OstrelOptWalk*, const WalkNode* node) {
  MeshWalk* walk = (MeshWalk*)context;
  take_normals(walk->ctx, walk->mesh, node->header);
  return step_of(walk->ctx);
}

Step on_mesh_tex_coords(void* context, OstrelOptWalk*, const WalkNode* node) {
  MeshWalk* walk = (MeshWalk*)context;
  take_tex_coords(walk->ctx, walk->mesh, node->header);
  return step_of(walk->ctx);
}

Step on_mesh_hardpoint(void* context, OstrelOptWalk*, const WalkNode* node) {
  MeshWalk* walk = (MeshWalk*)context;
  append_record(walk->ctx, node->header, &walk->mesh->hardpoints, &walk->mesh->hardpointCount, "hardpoints");
  return step_of(walk->ctx);
}

Step on_mesh_engine_glow(void* context, OstrelOptWalk*, const WalkNode* node) {
  MeshWalk* walk = (MeshWalk*)context;
  append_record(walk->ctx, node->header, &walk->mesh->engineGlows, &walk->mesh->engineGlowCount, "engine glows");
  return step_of(walk->ctx);
}

Step on_mesh_rotation_scale(void* context, OstrelOptWalk*, const WalkNode* node) {
  MeshWalk* walk = (MeshWalk*)context;
  if (const uint8_t* data = node_data(walk->ctx, node->header, sizeof(OstrelOptRotationScale))) {
    opt_file_read_words(data, &walk->mesh->rotationScale, 12);
    walk->mesh->hasRotationScale = 1;
  }
  return OSTREL_OPT_WALK_NEXT;
}

Step on_mesh_descriptor(void* context, OstrelOptWalk*, const WalkNode* node) {
  MeshWalk* walk = (MeshWalk*)context;
  if (const uint8_t* data = node_data(walk->ctx, node->header, sizeof(OstrelOptDescriptor))) {
    opt_file_read_words(data, &walk->mesh->descriptor, 18);
    walk->mesh->hasDescriptor = 1;
  }
  return OSTREL_OPT_WALK_NEXT;
}

// Every other kind, Texture nodes included, means nothing inside a mesh.
OstrelOptVisitor mesh_visitor(MeshWalk* walk) {
  OstrelOptVisitor visitor = visitor_of(walk);
  visitor.kinds[OSTREL_OPT_NODE_GROUP] = on_mesh_group;
  visitor.kinds[OSTREL_OPT_NODE_MESH_VERTICES] = on_mesh_vertices;
  visitor.kinds[OSTREL_OPT_NODE_VERTEX_NORMALS] = on_mesh_normals;
  visitor.kinds[OSTREL_OPT_NODE_TEXTURE_COORDINATES] = on_mesh_tex_coords;
  visitor.kinds[OSTREL_OPT_NODE_FACE_GROUPING] = on_mesh_face_grouping;
  visitor.kinds[OSTREL_OPT_NODE_HARDPOINT] = on_mesh_hardpoint;
  visitor.kinds[OSTREL_OPT_NODE_ROTATION_SCALE] = on_mesh_rotation_scale;
  visitor.kinds[OSTREL_OPT_NODE_MESH_DESCRIPTOR] = on_mesh_descriptor;
  visitor.kinds[OSTREL_OPT_NODE_ENGINE_GLOW] = on_mesh_engine_glow;
  return visitor;
}

// Groups nest at most two levels below the mesh's own node, which is a root
// (level 0): a group of level 3 or deeper is passed over.
Step on_mesh_group(void* context, OstrelOptWalk* walk_state, const WalkNode* node) {
  MeshWalk* walk = (MeshWalk*)context;
  if (node->depth > 2) return OSTREL_OPT_WALK_NEXT;
  const OstrelOptVisitor visitor = mesh_visitor(walk);
  walk_children_scoped(walk->ctx, walk_state, node, &visitor);
  return step_of(walk->ctx);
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

// ---- the top level ---------------------------------------------------------

Step on_top_texture(void* context, OstrelOptWalk*, const WalkNode* node) {
  ParseContext* ctx = (ParseContext*)context;
  const int32_t index = resolve_texture_node(ctx, node);
  if (index >= 0) set_single_texture(&ctx->state, index);
  return step_of(ctx);
}

// A root group is one mesh, also when it has no children.
Step on_top_group(void* context, OstrelOptWalk* walk_state, const WalkNode* node) {
  ParseContext* ctx = (ParseContext*)context;
  MeshWalk walk{ctx, &ctx->meshes[ctx->meshCount++]};
  const OstrelOptVisitor visitor = mesh_visitor(&walk);
  ctx->starts = ArrayStarts{};
  walk_children_scoped(ctx, walk_state, node, &visitor);
  return step_of(ctx);
}

OstrelOptModel* parse_from_buffer(const uint8_t* bytes, size_t size, char* message) {
  ParseContext ctx{};
  ctx.bytes = bytes;
  ctx.size = size;
  ctx.message = message;
  ctx.state.current = -1;
  // A buffer of 17 bytes or less cannot hold a prefix and the 14 bytes of
  // the body's fields; neither can one of 18 to 21 bytes behind an 8-byte
  // prefix, which the flight refuses too, so it is too small here as well.
  const bool opened = bytes && size > 17 && opt_file_open(bytes, size, &ctx.file);
  if (!bytes || size <= 17 || (opened && !ctx.file.hasTable)) {
    set_err(&ctx, "file too small (%zu bytes)", bytes ? size : (size_t)0);
    return nullptr;
  }
  if (!opened) {
    // A first word of 0 or INT32_MIN names no version (see opt_file_open).
    set_err(&ctx, "unknown version word %d", (int)opt_file_read_i32(bytes));
    return nullptr;
  }
  ctx.version = ctx.file.version;
  const int64_t expected = ctx.file.bodyLength + (int64_t)ctx.file.prefixBytes;
  if (expected != (int64_t)size) {
    set_err(&ctx, "size mismatch: file=%zu header_expects=%lld", size, (long long)expected);
    return nullptr;
  }

  // The tolerant walk: what does not fit is passed over, paths end at
  // OSTREL_OPT_MAX_DEPTH, and a node is read on every path that reaches it
  // (a texture's state depends on the path). A file can point a group's
  // children back at the group several times; with the depth cap alone such
  // a file still costs exponential work, so a walk that needs far more
  // visits than the file has node headers is refused as a cycle: a
  // well-formed file visits each 24-byte header about once, and four visits
  // a header leave room for shared nodes and references.
  OstrelOptWalkRules rules{};
  rules.maxDepth = OSTREL_OPT_MAX_DEPTH;
  rules.maxVisits = 4096 + (uint64_t)(size / OSTREL_OPT_NODE_HEADER_BYTES) * 4;
  opt_walk_begin(&ctx.walk, &ctx.file, &rules);

  const int32_t node_count = ctx.file.rootCount;
  const uint32_t table_pointer = ctx.file.rootTable;
  if (node_count >= 1 && table_pointer != 0) {
    const int64_t table = offset_of(&ctx, table_pointer, 0);
    // Room for one mesh per table entry that lies inside the buffer.
    const uint64_t readable = table < 0 ? 0 : (ctx.size - (uint64_t)table) / 4;
    const uint64_t slots = readable < (uint64_t)node_count ? readable : (uint64_t)node_count;
    ctx.meshes = (OstrelOptMesh*)std::calloc(slots ? (size_t)slots : 1, sizeof(OstrelOptMesh));
    if (!ctx.meshes) set_err(&ctx, "out of memory (meshes)");
    if (ctx.meshes) {
      OstrelOptVisitor visitor = visitor_of(&ctx);
      visitor.kinds[OSTREL_OPT_NODE_TEXTURE] = on_top_texture;
      visitor.kinds[OSTREL_OPT_NODE_GROUP] = on_top_group;
      opt_walk_roots(&ctx.walk, &visitor);
      stopped(&ctx);
    }
  }
  opt_walk_end(&ctx.walk);

  OstrelOptModel* model = nullptr;
  if (!ctx.failed) {
    model = (OstrelOptModel*)std::calloc(1, sizeof(OstrelOptModel));
    if (!model) set_err(&ctx, "out of memory (file)");
  }
  if (ctx.failed) {
    for (int32_t i = 0; i < ctx.meshCount; ++i) free_mesh(&ctx.meshes[i]);
    std::free(ctx.meshes);
    free_textures(ctx.textures, ctx.textureCount);
    return nullptr;
  }
  model->version = ctx.version;
  model->meshCount = ctx.meshCount;
  model->meshes = ctx.meshes;
  model->textureCount = ctx.textureCount;
  model->textures = ctx.textures;
  return model;
}

}  // namespace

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
