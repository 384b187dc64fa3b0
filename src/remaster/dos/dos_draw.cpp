/*
 * Keeps the frame's DOS draw list in one static state and records it for the GPU. Begin empties
 * the list and stores the view, edition and table bytes that AddMesh reads to cull each item and
 * pack its shader records, so it must run first. A listed item has the same index in two parallel
 * arrays: its entry with mesh and uniforms, and the table record that Upload copies into a storage
 * buffer for the vertex shader. Pass then draws the list, so items added after Upload would lack
 * their record. Pipelines, textures and arrays outlive the frame until Shutdown.
 */
#include "remaster/dos/dos_draw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/scene/scene_gpu.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/asset_cache.h"
#include "remaster/assets/dos_mesh.h"
#include "remaster/core/render_math.h"

namespace {

const uint32_t kColourBytes = 16 * KS_DOS_COLOUR_ROWS;

// All zero is the state before first use: a null handle is what makes PrepareResources create the
// object.
struct State {
  KsDosDrawEntry* draws;
  KsDosDrawTable* cpu_tables;
  uint32_t count, draw_capacity, table_capacity;
  OstrelBuffer* tables;
  // Records the GPU buffer can hold; it trails table_capacity until Upload replaces the buffer.
  uint32_t gpu_capacity;
  OstrelTexture* palette;
  OstrelTexture* materials;
  OstrelSampler* sampler;
  OstrelGraphicsPipeline* opaque;
  OstrelGraphicsPipeline* bolt;
  int32_t samples;
  OstrelShader* vertex;
  OstrelShader* fragment;
  KsRenderView current_view;
  KsDosDrawViewUniform view_uniform;
  uint8_t version;
  uint8_t gouraud;
  uint16_t target;
  uint8_t material_count;
  uint8_t gates[4];
  uint8_t colours[kColourBytes];
};

State g;

// Rows of the colour table from the 780-byte material table: the shade ramps
// of colour codes 1 to 39, the three marking ramps and four further rows.
void BuildColours(const uint8_t* table, uint8_t out[kColourBytes]) {
  std::memset(out, 0, kColourBytes);
  std::memcpy(out, table, 624);
  // Source offset and length of rows 39 to 44. They do not follow the table's order: the marking
  // ramps from 727 on come before the rows at 663, 624 and 640.
  static const uint32_t kRows[6][2] = {{727, 16}, {743, 16}, {759, 16}, {663, 16}, {624, 16}, {640, 16}};
  for (uint32_t r = 0; r < 6; ++r) std::memcpy(out + 16 * (39 + r), table + kRows[r][0], kRows[r][1]);
  // Row 45 has only 7 source bytes, 656 to 662; the rest of it stays zero from the memset.
  std::memcpy(out + 16 * 45, table + 656, 7);
}

// The opaque and bolt pipelines differ only in depth_write. Both test depth, so a bolt is hidden
// by nearer opaque shapes yet leaves no depth behind.
OstrelGraphicsPipeline* MakePipeline(int32_t samples, bool depth_write) {
  static const OstrelVertexBufferLayout kBuffer = {0, (uint32_t)sizeof(KsDosMeshVertex), 0};
  static const OstrelVertexAttribute kAttributes[8] = {{0, 0, 2, 0},  {1, 0, 2, 12}, {2, 0, 2, 24}, {3, 0, 2, 36},
                                                       {4, 0, 2, 48}, {5, 0, 1, 60}, {6, 0, 3, 68}, {7, 0, 1, 84}};
  OstrelColorTargetDesc target = {};
  target.format = OSTREL_TEXTURE_RGBA16F;
  OstrelGraphicsPipelineDesc desc = {};
  desc.vertex_shader = g.vertex;
  desc.fragment_shader = g.fragment;
  desc.primitive = 0;
  desc.cull_mode = 0;
  desc.vertex_buffers = &kBuffer;
  desc.vertex_buffer_count = 1;
  desc.vertex_attributes = kAttributes;
  desc.vertex_attribute_count = 8;
  desc.color_format = OSTREL_TEXTURE_RGBA16F;
  desc.depth_format = OSTREL_TEXTURE_D32F;
  desc.depth_test_enabled = 1;
  desc.depth_write_enabled = depth_write ? 1 : 0;
  desc.depth_compare = 5;  // greater or equal: the scene's depth is reversed
  desc.color_target_count = 1;
  desc.color_targets = &target;
  desc.sample_count = samples;
  return g_sceneGpu->create_graphics_pipeline(&desc);
}

OstrelTexture* MakeTexture(int32_t width, int32_t height, OstrelTextureFormat format, const char* name) {
  OstrelTextureDesc desc = {width, height, 1, format, OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD, 0};
  return g_sceneGpu->create_texture(&desc, name);
}

bool UploadTexture(OstrelCommandBuffer* cb, OstrelTexture* texture, int32_t width, int32_t height, const void* data,
                   uint32_t size) {
  OstrelTextureUpload upload = {};
  upload.texture = texture;
  upload.width = width;
  upload.height = height;
  upload.encoded = data;
  upload.encoded_size = size;
  return g_sceneGpu->upload_texture_batch(cb, &upload, 1) != 0;
}

// Row-major product a x b. out must not be a or b, whose entries are still read while it is
// written.
void Multiply(const float a[16], const float b[16], float out[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * r + k] * b[4 * k + c];
      out[4 * r + c] = sum;
    }
}

// Draws the entries of one kind in list order. Shared state is bound at the first match, so a
// sweep without entries records nothing.
void Sweep(OstrelRenderPass* pass, OstrelGraphicsPipeline* pipeline, uint8_t bolt) {
  bool bound = false;
  for (uint32_t i = 0; i < g.count; ++i) {
    const KsDosDrawEntry& e = g.draws[i];
    if (e.bolt != bolt) continue;
    if (!bound) {
      g_sceneGpu->bind_graphics_pipeline(pass, pipeline);
      g_sceneGpu->bind_uniform_data(pass, 0, 0, &g.view_uniform, sizeof g.view_uniform);
      g_sceneGpu->bind_storage_buffer(pass, 0, 0, g.tables);
      g_sceneGpu->bind_texture_sampler(pass, 1, 0, g.palette, g.sampler);
      g_sceneGpu->bind_texture_sampler(pass, 1, 1, g.materials, g.sampler);
      bound = true;
    }
    const KsDosMeshRange& range = e.mesh->ranges[e.component];
    g_sceneGpu->bind_uniform_data(pass, 0, 1, &e.draw, sizeof e.draw);
    g_sceneGpu->bind_uniform_data(pass, 1, 0, &e.fragment, sizeof e.fragment);
    g_sceneGpu->bind_vertex_buffer(pass, 0, e.mesh->vertices, 0);
    g_sceneGpu->bind_index_buffer(pass, e.mesh->indices, 1, 0);  // 32-bit indices
    g_sceneGpu->bind_storage_buffer(pass, 1, 0, e.mesh->marks);
    g_sceneGpu->bind_storage_buffer(pass, 1, 1, e.mesh->mark_points);
    if (range.polygon_count) g_sceneGpu->draw_indexed(pass, range.polygon_count, range.first_polygon, 0);
    if (range.line_count) g_sceneGpu->draw_indexed(pass, range.line_count, range.first_line, 0);
  }
}

}  // namespace

// Creates only what is missing, so it can run every frame. Shaders, sampler and textures made by a
// call that failed later on are kept, and the next call tries just the rest.
bool KsDosDraw_PrepareResources(int32_t sample_count) {
  if (!g.vertex) {
    // The numbers are the stage and its counts of samplers, uniform blocks and storage buffers;
    // they have to agree with what Sweep binds.
    OstrelShaderDesc desc = {"dos_mesh.vert", 0, 0, 2, 1};
    g.vertex = g_sceneGpu->create_shader(&desc);
  }
  if (!g.fragment) {
    OstrelShaderDesc desc = {"dos_mesh.frag", 1, 2, 1, 2};
    g.fragment = g_sceneGpu->create_shader(&desc);
  }
  if (!g.vertex || !g.fragment) return false;
  if (!g.opaque || sample_count != g.samples) {
    OstrelGraphicsPipeline* opaque = MakePipeline(sample_count, true);
    OstrelGraphicsPipeline* bolt = opaque ? MakePipeline(sample_count, false) : nullptr;
    if (!opaque || !bolt) {
      // The pair in use stays until a rebuild succeeds.
      if (opaque) g_sceneGpu->destroy_graphics_pipeline(opaque);
      return false;
    }
    if (g.opaque) g_sceneGpu->destroy_graphics_pipeline(g.opaque);
    if (g.bolt) g_sceneGpu->destroy_graphics_pipeline(g.bolt);
    g.opaque = opaque, g.bolt = bolt, g.samples = sample_count;
  }
  if (!g.sampler) {
    const OstrelSamplerDesc desc = {};
    g.sampler = g_sceneGpu->create_sampler(&desc);
  }
  if (!g.palette) g.palette = MakeTexture(256, 1, OSTREL_TEXTURE_RGBA8_SRGB, "ks.dos.palette");
  if (!g.materials) g.materials = MakeTexture(16, KS_DOS_COLOUR_ROWS, OSTREL_TEXTURE_R8, "ks.dos.colours");
  return g.sampler && g.palette && g.materials;
}

bool KsDosDraw_Begin(OstrelCommandBuffer* cb, const KsRenderSnapshot* snapshot, const KsRenderView* view,
                     int32_t sample_count) {
  // Emptied before any check, so a failed Begin leaves nothing of the last frame for Pass to draw.
  g.count = 0;
  if (!cb || !snapshot || !view) return false;
  const KsRenderResourceSet* set = KsRenderAssets_Set(snapshot->resource_set);
  const KsRenderAssetSource* source = set ? KsRenderAssets_Source(set->dos_materials) : nullptr;
  if (!source || source->kind != KS_ASSET_DOS_MATERIALS || source->size != KS_DOS_MATERIAL_TABLE_BYTES ||
      !source->data)
    return false;
  if (!KsDosDraw_PrepareResources(sample_count)) return false;
  const uint8_t* table = static_cast<const uint8_t*>(source->data);
  BuildColours(table, g.colours);
  uint8_t palette[256 * 4];
  for (uint32_t i = 0; i < 256; ++i) {
    // Red sits in bits 16 to 23: 0x00FF8040 becomes the bytes 255, 128, 64, 255. The texture
    // format is sRGB, so the shader samples linear values.
    const uint32_t c = snapshot->dos_palette[i];
    palette[4 * i] = (uint8_t)(c >> 16), palette[4 * i + 1] = (uint8_t)(c >> 8), palette[4 * i + 2] = (uint8_t)c;
    palette[4 * i + 3] = 255;
  }
  if (!UploadTexture(cb, g.materials, 16, KS_DOS_COLOUR_ROWS, g.colours, kColourBytes) ||
      !UploadTexture(cb, g.palette, 256, 1, palette, sizeof palette))
    return false;
  g.current_view = *view;
  // The table's tail holds four gate bytes at 775 to 778 and the material count at 779.
  g.material_count = table[779];
  g.target = snapshot->appearance.target_highlight;
  g.version = snapshot->edition_code;
  g.gouraud = snapshot->edition_code == 94 && snapshot->appearance.gouraud ? 1 : 0;
  std::memcpy(g.gates, table + 775, 4);
  KsDosDrawViewUniform& u = g.view_uniform;
  std::memcpy(u.view_proj, view->view_proj, sizeof u.view_proj);
  const int32_t width = view->scene.viewport[2], height = view->scene.viewport[3];
  // The size of one pixel in clip units, since clip space spans 2: a width of 1600 gives 0.00125.
  // An empty viewport gives 0 instead of a division by zero.
  u.inverse_viewport[0] = width > 0 ? 2.0f / (float)width : 0.0f;
  u.inverse_viewport[1] = height > 0 ? 2.0f / (float)height : 0.0f;
  u.layout_scale[0] = view->layout_scale[0], u.layout_scale[1] = view->layout_scale[1];
  std::memcpy(u.view_position, view->scene.position, sizeof u.view_position);
  u.zero = 0.0f;
  return true;
}

// Culls the item, then packs it. The item's values are copied but the mesh pointer is kept, so the
// mesh must live until Pass has recorded the frame.
bool KsDosDraw_AddMesh(const KsDosDrawItem* item, const KsDosMesh* mesh) {
  if (!item || !mesh || !mesh->ranges || item->component >= mesh->component_count) return false;
  const float* m = item->matrix;
  // The longest matrix column is the largest stretch along a model axis: columns of length 1, 1
  // and 2 turn a radius of 100 into 200.
  float scale = 0.0f;
  for (int c = 0; c < 3; ++c)
    scale = std::fmax(scale, std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]));
  const float* vp = g.current_view.view_proj;
  // Clip w of the item's origin without the constant term vp[15], divided by 128. It widens the
  // culling sphere with distance, by 1 at least: a w of 12800 adds 100.
  const float depth = std::fabs(vp[12] * m[3] + vp[13] * m[7] + vp[14] * m[11]) / 128.0f;
  const float d = std::fmax(depth, 1.0f);
  float r = mesh->ranges[item->component].radius;
  // A streak's extent comes from its two values and not from the mesh: -300 and 200 give a radius
  // of 428.
  if (item->streak) {
    const float a = std::fabs((float)item->streak_values[0]), b = std::fabs((float)item->streak_values[1]);
    r = std::fmax(a, b) + 128.0f;
  }
  // Tested before the capacity, so an item out of view counts as handled even when the list is
  // full.
  if (!KsRenderMath_Visible(&g.current_view, m, r * scale + d)) return true;
  if (g.count >= KS_DOS_DRAW_CAPACITY) return false;
  // Both arrays grow before either is written, so index g.count exists in both. Growing may move
  // them, which is why the references are taken afterwards.
  if (!KsDosMesh_Grow((void**)&g.draws, &g.draw_capacity, g.count + 1, sizeof(KsDosDrawEntry)) ||
      !KsDosMesh_Grow((void**)&g.cpu_tables, &g.table_capacity, g.count + 1, sizeof(KsDosDrawTable)))
    return false;
  KsDosDrawTable& t = g.cpu_tables[g.count];
  std::memcpy(t.rows, m, sizeof t.rows);
  std::memcpy(t.light, item->light, sizeof t.light);
  t.gouraud = g.gouraud ? 1.0f : 0.0f;
  KsDosDrawEntry& e = g.draws[g.count];
  std::memset(&e, 0, sizeof e);
  e.mesh = mesh;
  e.component = item->component;
  e.bolt = item->bolt;
  e.draw.table = g.count;
  if (item->streak) {
    e.draw.streak[0] = item->streak_values[0], e.draw.streak[1] = item->streak_values[1];
    e.draw.streak_colour = item->streak_colour;
  } else {
    // 0 is a possible streak colour, so a negative value marks an ordinary item.
    e.draw.streak_colour = -1.0f;
  }
  KsDosDrawFragment& f = e.fragment;
  // The fragment stage gets the rows that give clip x, y and w; row 2, the depth, is left out.
  float product[16];
  Multiply(vp, m, product);
  std::memcpy(f.rows[0], product, 4 * sizeof(float));
  std::memcpy(f.rows[1], product + 4, 4 * sizeof(float));
  std::memcpy(f.rows[2], product + 12, 4 * sizeof(float));
  // Edition 93 accepts sets 0 to 2 and turns others into 0, while edition 94 wraps at 4: set 5
  // becomes 0 in the first and 1 in the second.
  uint32_t set = item->marking_set;
  if (g.version == 93) set = set < 3 ? set : 0;
  else set %= 4;
  f.markings = item->markings ? 1.0f : 0.0f;
  f.marking_set = (float)set;
  f.material_count = (float)g.material_count;
  f.is_1993 = g.version == 93 ? 1.0f : 0.0f;
  f.layout_scale[0] = g.current_view.layout_scale[0], f.layout_scale[1] = g.current_view.layout_scale[1];
  f.viewport[0] = (float)g.current_view.scene.viewport[2], f.viewport[1] = (float)g.current_view.scene.viewport[3];
  f.target = item->tag == g.target ? 1.0f : 0.0f;
  f.gate_offset = (item->tag >> 8) == 0x40 ? (float)g.gates[item->gate_colour % 4] : 0.0f;
  // Sets 1, 2 and 3 give -1, 1 and 3; set 0 gives no offset.
  f.marking_offset = g.version == 94 && set != 0 ? (float)(2 * (int32_t)set - 3) : 0.0f;
  ++g.count;
  return true;
}

bool KsDosDraw_Add(const KsDosDrawItem* item) {
  return item && KsDosDraw_AddMesh(item, KsAssetCache_DosMesh(item->source));
}

bool KsDosDraw_Upload(OstrelCommandBuffer* cb) {
  if (g.count == 0) return true;
  // The new buffer takes the CPU array's capacity, not the count, so it lasts until the list
  // outgrows that. The old one is destroyed only once its successor exists.
  if (g.gpu_capacity < g.count) {
    OstrelBufferDesc desc = {g.table_capacity * (uint32_t)sizeof(KsDosDrawTable),
                             OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ, 1};
    OstrelBuffer* buffer = g_sceneGpu->create_buffer(&desc, "ks.dos.draw.tables");
    if (!buffer) return false;
    if (g.tables) g_sceneGpu->destroy_buffer(g.tables);
    g.tables = buffer;
    g.gpu_capacity = g.table_capacity;
  }
  return g_sceneGpu->upload_buffer(cb, g.tables, 0, g.cpu_tables, g.count * (uint32_t)sizeof(KsDosDrawTable)) != 0;
}

void KsDosDraw_Pass(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t width, int32_t height, void* user) {
  (void)cb, (void)width, (void)height, (void)user;
  if (g.count == 0 || !pass || !g.tables) return;
  Sweep(pass, g.opaque, 0);
  Sweep(pass, g.bolt, 1);
}

OstrelTexture* KsDosDraw_Palette(void) { return g.palette; }

uint32_t KsDosDraw_Count(void) { return g.count; }
// The pointer goes stale when AddMesh grows the array, and at Shutdown.
const KsDosDrawEntry* KsDosDraw_Entries(void) { return g.draws; }
const uint8_t* KsDosDraw_ColourTable(void) { return g.colours; }

void KsDosDraw_Shutdown(void) {
  if (g.opaque) g_sceneGpu->destroy_graphics_pipeline(g.opaque);
  if (g.bolt) g_sceneGpu->destroy_graphics_pipeline(g.bolt);
  if (g.vertex) g_sceneGpu->destroy_shader(g.vertex);
  if (g.fragment) g_sceneGpu->destroy_shader(g.fragment);
  if (g.tables) g_sceneGpu->destroy_buffer(g.tables);
  if (g.palette) g_sceneGpu->destroy_texture(g.palette);
  if (g.materials) g_sceneGpu->destroy_texture(g.materials);
  if (g.sampler) g_sceneGpu->destroy_sampler(g.sampler);
  std::free(g.draws);
  std::free(g.cpu_tables);
  // Without the zeroing the next PrepareResources would take destroyed handles for live ones.
  std::memset(&g, 0, sizeof g);
}
