/*
 * Builds the mesh pipelines and records one draw per queued instance and index range into a render
 * pass that the caller has begun. A draw entry point binds the component tables and, for shading
 * kinds, the lighting inputs, then runs up to three loops over the same instance array. The loops
 * share a per-scene pipeline cache that fills in missing entries on demand, and they push a
 * uniform block built from the instance and its storage entry. The shaders have to be loaded by
 * the ensure step first, and the instance storage has to be prepared before a draw with instances
 * can succeed.
 */
#include "ostrel/scene/scene_pbr.h"

#include <cstring>
#include <initializer_list>

#include "ostrel/platform/log.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_lights.h"
#include "ostrel/scene/scene_mesh.h"
#include "ostrel/scene/scene_shadow.h"

static const char kCategory[] = "ostrel.scene";
static const OstrelTextureFormat kSceneNormalFormat = 15;    // RG16 snorm
static const OstrelTextureFormat kSceneVelocityFormat = 14;  // RG16F

// Built on the first call in static storage, so later callers get the same pointer and may keep
// it.
const OstrelSceneComponentTable* OstrelScenePbr_IdentityTable(void) {
  static OstrelSceneComponentTable table;
  static int built = 0;
  if (!built) {
    std::memset(&table, 0, sizeof table);
    for (uint32_t i = 0; i < OSTREL_SCENE_COMPONENTS; ++i) {
      // Indices 0, 5 and 10 are the diagonal of rows of four floats; the memset leaves the
      // translation at zero.
      table.transforms[i][0] = table.transforms[i][5] = table.transforms[i][10] = 1.0f;
      table.visibility[i] = 1.0f;
      table.factors[i] = 1.0f;
    }
    built = 1;
  }
  return &table;
}

// The alpha-masked kind drawn after each opaque kind (-1: none).
static int32_t MaskedKind(int32_t kind) {
  switch (kind) {
    case 0: return 4;
    case 1: return 5;
    case 2: return 6;
    case 3: return 7;
    case 11: return 12;
    // Kinds 4 to 7 and 12 are masked already and 8 to 10 draw blended ranges, so the caller gets
    // -1 and skips its masked loop.
    default: return -1;
  }
}

// Loading runs on the first call; later calls just test the cached pipelines, because `tried`
// stays set until release. A result of 1 promises the no-cull pipelines of kind 0 and of the
// masked kinds. A gap in another kind, such as 1 or 2, shows up when that kind is drawn.
int OstrelScenePbr_Ensure(OstrelScene* scene) {
  OstrelScenePbrState& p = scene->pbr;
  if (!p.tried) {
    p.tried = 1;
    // The counts declare what a shader reads and have to follow the bindings made below. The mesh
    // shaders' eight samplers, for instance, include slots 0 to 3 for the atlases, 4 for
    // visibility and 7 for the environment.
    struct Load {
      OstrelShader** slot;
      const char* name;
      int32_t stage;
      uint32_t samplers, uniforms, storage;
    } loads[] = {
        {&p.mesh_vert, "scene_pbr_mesh.vert", 0, 0, 1, 2},
        {&p.prepass_vert, "scene_pbr_prepass.vert", 0, 0, 1, 1},
        {&p.prepass_mask_vert, "scene_pbr_prepass_mask.vert", 0, 0, 1, 1},
        {&p.prepass_stamp_vert, "scene_pbr_prepass_stamp.vert", 0, 0, 1, 1},
        {&p.mesh_frag, "scene_pbr_mesh.frag", 1, 8, 3, 5},
        {&p.mesh_mask_frag, "scene_pbr_mesh_mask.frag", 1, 8, 3, 5},
        {&p.prepass_frag, "scene_pbr_prepass.frag", 1, 0, 0, 0},
        {&p.prepass_mask_frag, "scene_pbr_prepass_mask.frag", 1, 1, 0, 2},
        {&p.prepass_stamp_frag, "scene_pbr_prepass_stamp.frag", 1, 1, 0, 2},
    };
    for (const Load& l : loads) {
      OstrelShaderDesc desc = {l.name, l.stage, l.samplers, l.uniforms, l.storage};
      *l.slot = g_sceneGpu->create_shader(&desc);
      if (!*l.slot) Ostrel_LogError(kCategory, "PBR shader load failed: %s", l.name);
    }
    // Tests the shaders behind the pipelines required below, plus the white cube that BindShading
    // falls back on when the scene has no environment map.
    if (!p.mesh_vert || !p.mesh_frag || !p.mesh_mask_frag || !p.prepass_mask_vert || !p.prepass_mask_frag ||
        !OstrelSceneInternal_WhiteCubeTexture())
      return 0;
    for (int32_t kind = 0; kind < OSTREL_SCENE_PBR_KINDS; ++kind) OstrelScenePbr_Pipeline(scene, kind, 0);
    // Logs one error however many pipelines are missing. If kind 0 exists but kind 6, say, does
    // not, the loop breaks and the check further down returns 0.
    for (int32_t kind : {0, 4, 5, 6, 7, 12}) {
      if (p.pipelines[kind][0]) continue;
      Ostrel_LogError(kCategory, "PBR pipeline creation failed");
      if (!p.pipelines[0][0]) return 0;
      break;
    }
  }
  if (!p.pipelines[0][0]) return 0;
  for (int32_t kind : {4, 5, 6, 7, 12})
    if (!p.pipelines[kind][0]) return 0;
  return 1;
}

static int IsPrepassKind(int32_t kind) { return kind == 2 || kind == 3 || (kind >= 6 && kind <= 7) || kind >= 10; }

// Turns a kind into a pipeline description, in two families: prepass kinds write normals and more
// at one sample, the others shade into the scene's color format. That format and the sample count
// are fixed in the cached pipeline, so a change to either needs a release before it takes effect.
static OstrelGraphicsPipeline* CreatePipeline(OstrelScene* scene, int32_t kind, int32_t cull) {
  OstrelScenePbrState& p = scene->pbr;
  static const OstrelVertexAttribute kAttributes[6] = {
      {0, 0, 2, 0}, {1, 0, 2, 12}, {2, 0, 3, 24}, {3, 0, 1, 40}, {4, 0, 0, 48}, {5, 0, 7, 52},
  };
  static const OstrelVertexBufferLayout kLayout = {0, OSTREL_SCENE_MESH_VERTEX_BYTES, 0};
  OstrelGraphicsPipelineDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.cull_mode = cull;
  desc.vertex_buffers = &kLayout;
  desc.vertex_buffer_count = 1;
  desc.vertex_attributes = kAttributes;
  desc.vertex_attribute_count = 6;
  desc.depth_format = OSTREL_TEXTURE_D32F;
  desc.depth_test_enabled = 1;
  desc.depth_compare = 5;  // greater-or-equal: reverse Z
  OstrelColorTargetDesc targets[3];
  std::memset(targets, 0, sizeof targets);
  for (OstrelColorTargetDesc& target : targets) OstrelSceneInternal_BlendOpaque(&target.blend);
  desc.color_targets = targets;
  desc.color_target_count = 1;
  if (IsPrepassKind(kind)) {
    int masked = kind == 6 || kind == 7 || kind == 12;
    desc.vertex_shader = kind == 10 ? p.prepass_stamp_vert : masked ? p.prepass_mask_vert : p.prepass_vert;
    desc.fragment_shader = kind == 10 ? p.prepass_stamp_frag : masked ? p.prepass_mask_frag : p.prepass_frag;
    desc.sample_count = 1;
    desc.depth_write_enabled = kind != 10;
    targets[0].format = kSceneNormalFormat;
    // The stamp keeps the normals the opaque prepass wrote.
    if (kind == 10) targets[0].blend.write_mask = 0;
    // The target count grows with the kind: one for 2 and 6, two for 3, 7 and 10, three for 11 and
    // 12.
    if (kind == 3 || kind == 7 || kind >= 10) {
      targets[1].format = kSceneVelocityFormat;
      desc.color_target_count = 2;
    }
    if (kind >= 11) {
      targets[2].format = 12;  // R32F upscaler depth, red only
      targets[2].blend.write_mask = 1;
      desc.color_target_count = 3;
    }
  } else {
    desc.vertex_shader = p.mesh_vert;
    desc.fragment_shader = kind == 4 || kind == 5 ? p.mesh_mask_frag : p.mesh_frag;
    targets[0].format = scene->color_format;
    desc.sample_count = scene->sample_count;
    int forward = kind == 1 || kind == 5;
    // Kinds 0 and 4 lay down their own depth. Kinds 1 and 5 do so just with multisampling, since
    // the prepass is single-sample and its depth cannot serve a multisampled target. Kinds 8 and 9
    // leave depth alone, so blended surfaces do not hide each other.
    desc.depth_write_enabled = kind == 0 || kind == 4 || (forward && scene->sample_count > 1);
    // A single-sample forward pass reuses the prepass depth: shade where it is equal.
    if (forward && scene->sample_count == 1) desc.depth_compare = 3;
    if (kind == 8 || kind == 9) OstrelSceneInternal_BlendMode(&targets[0].blend, 0);
  }
  if (!desc.vertex_shader || !desc.fragment_shader) return nullptr;
  return g_sceneGpu->create_graphics_pipeline(&desc);
}

OstrelGraphicsPipeline* OstrelScenePbr_Pipeline(OstrelScene* scene, int32_t kind, int32_t cull) {
  if (!scene || kind < 0 || kind >= OSTREL_SCENE_PBR_KINDS || cull < 0 || cull > 2) return nullptr;
  OstrelScenePbrState& p = scene->pbr;
  // A failed creation stays null and is tried again on the next request.
  if (!p.pipelines[kind][cull]) p.pipelines[kind][cull] = CreatePipeline(scene, kind, cull);
  // Cull 0 returns here even when null, which ends the recursion below after one step. A failed
  // front or back variant thus falls back to drawing both faces.
  if (p.pipelines[kind][cull] || cull == 0) return p.pipelines[kind][cull];
  Ostrel_LogWarn(kCategory, "PBR pipeline creation failed (kind %d, cull %d); using no-cull variant", kind, cull);
  return OstrelScenePbr_Pipeline(scene, kind, 0);
}

uint32_t OstrelScenePbr_VariantOffset(const OstrelSceneMesh* mesh, uint32_t variant, uint32_t* words_per_variant) {
  uint32_t variants = mesh->declared_variant_count;
  uint32_t used = variants == 0 ? 0 : (variant < variants ? variant : variants - 1);
  // The row stride counts groups of four words. With a stride of 5 and 3 declared variants,
  // variant 7 is clamped to 2, a variant takes 20 words and the offset is 40.
  uint32_t words = mesh->variant_row_stride * 4;
  if (words_per_variant) *words_per_variant = words;
  return used * words;
}

// The index must be valid in both the instance array and the parallel storage refs, and the
// instance must have a mesh; DrawLoop checks the mesh before it calls this.
void OstrelScenePbr_FillInstanceBlock(const OstrelScene* scene, int32_t index, int32_t motion,
                                      int32_t screen_visibility, OstrelSceneInstanceBlock* b) {
  const OstrelSceneMeshInstance& in = scene->instances[index];
  const OstrelSceneInstanceRef& ref = scene->storage.refs[index];
  const OstrelSceneMesh* mesh = in.mesh;
  std::memset(b, 0, sizeof *b);
  std::memcpy(b->view_proj_jittered, scene->view_proj_jittered, sizeof b->view_proj_jittered);
  std::memcpy(b->view_proj, scene->view_proj, sizeof b->view_proj);
  std::memcpy(b->world, in.world, sizeof b->world);
  b->variant_offset = OstrelScenePbr_VariantOffset(mesh, in.variant, &b->variant_stride);
  b->material_count = mesh->material_count;
  b->motion = motion && (scene->frame_temporal || scene->post_settings.camera_blur) ? 1 : 0;
  b->emissive_strength = in.emissive_strength;
  // Bit 2 stops the instance receiving shadow by either route. Bit 8 keeps it receiving but bars
  // the on-screen result, as DrawLoop binds the shadow separately for that group. Flags of 8
  // therefore give 1 here and 0 below.
  b->receives_shadow = (in.flags & 2) ? 0 : 1;
  b->screen_shadow = screen_visibility && !(in.flags & (8 | 2)) ? 1 : 0;
  b->table_index = ref.table_index;
  b->first_local_light = ref.first_local_light;
  b->local_light_count = ref.local_light_count;
  // An instance marked as not moving stands still: its current matrices
  // stand in for the previous ones.
  int velocity = motion && !in.no_motion;
  // Table, camera and world have to switch together: with all three current, the previous and
  // current positions coincide and the velocity is zero.
  b->previous_table_index = velocity ? ref.previous_table_index : ref.table_index;
  std::memcpy(b->previous_view_proj, velocity ? scene->previous_view_proj : scene->view_proj,
              sizeof b->previous_view_proj);
  std::memcpy(b->previous_world, velocity ? in.previous_world : in.world, sizeof b->previous_world);
}

// The shading bindings shared by the opaque and transparent loops.
static void BindShading(OstrelScene* scene, OstrelRenderPass* pass, OstrelTexture* visibility) {
  OstrelSampler* sampler = OstrelSceneInternal_MeshSampler(scene);
  // The frame's blocks (its light at fragment slot 0) again: a pushed
  // uniform stays in force for the rest of the command buffer, so the sky
  // billboards drawn since the main pass pushed them, or, in a pass of its
  // own, any effect before, would otherwise have left their own block where
  // the shading reads its light. The shadow and cluster blocks follow.
  OstrelSceneInternal_PushFrameBlobs(scene, pass);
  g_sceneGpu->bind_storage_buffer(pass, 0, 1, scene->storage.local_buffer);
  // White stands for full visibility, so the shader can sample slot 4 without asking whether the
  // ambient-occlusion stage ran.
  if (visibility && scene->post.linear)
    g_sceneGpu->bind_texture_sampler(pass, 1, 4, visibility, scene->post.linear);
  else
    g_sceneGpu->bind_texture_sampler(pass, 1, 4, OstrelSceneInternal_WhiteTexture(), sampler);
  OstrelSceneDirectionalShadow_Bind(scene, pass);
  if (scene->environment)
    g_sceneGpu->bind_texture_sampler(pass, 1, 7, scene->environment, scene->environment_sampler);
  else
    g_sceneGpu->bind_texture_sampler(pass, 1, 7, OstrelSceneInternal_WhiteCubeTexture(), sampler);
  g_sceneGpu->bind_storage_buffer(pass, 1, 2, scene->storage.point_buffer);
  OstrelSceneClusteredLights_Bind(scene, pass);
}

// What a loop binds on a mesh change besides its geometry.
enum { kGeometryOnly = 0, kBaseColor = 1, kAllAtlases = 2 };

static void BindMesh(OstrelScene* scene, OstrelRenderPass* pass, const OstrelSceneMesh* mesh, int textures) {
  g_sceneGpu->bind_vertex_buffer(pass, 0, mesh->vertex_buffer, 0);
  g_sceneGpu->bind_index_buffer(pass, mesh->index_buffer, 0, 0);
  if (textures == kGeometryOnly) return;
  OstrelSampler* sampler = OstrelSceneInternal_MeshSampler(scene);
  // The masked prepass shader declares one sampler, so base color alone is bound at slot 0. It
  // still needs both buffers below, which it declares as its two storage buffers.
  uint32_t atlases = textures == kBaseColor ? 1 : 4;
  for (uint32_t i = 0; i < atlases; ++i) {
    OstrelTexture* atlas = mesh->atlases[i] ? mesh->atlases[i] : OstrelSceneInternal_WhiteTexture();
    g_sceneGpu->bind_texture_sampler(pass, 1, i, atlas, sampler);
  }
  g_sceneGpu->bind_storage_buffer(pass, 1, 0, mesh->material_buffer);
  g_sceneGpu->bind_storage_buffer(pass, 1, 1, mesh->variant_buffer);
}

static int Drawable(const OstrelSceneMesh* mesh) {
  return mesh && mesh->vertex_buffer && mesh->index_buffer && mesh->index_count > 0;
}

// How a loop walks the instances: the kind, what it binds on a mesh
// change, the index range (0 opaque, 1 mask, 2 blend), whether it rebinds
// the shadow per instance group, only the blend-prepass instances, and the
// block's motion and screen-visibility values.
struct Loop {
  int32_t kind;
  int textures;
  int range;
  int shading;
  int stamp;
  int32_t motion;
  int32_t screen_visibility;
};

// Walks the instances drawing one index range of each with the kind's
// pipeline per cull mode.
static int DrawLoop(OstrelScene* scene, OstrelRenderPass* pass, const Loop& loop) {
  const int32_t kind = loop.kind, range = loop.range;
  OstrelGraphicsPipeline* bound = nullptr;
  // Matches no valid cull mode, so the first drawn instance is sure to bind a pipeline.
  int32_t cull = -1;
  const OstrelSceneMesh* last = nullptr;
  uint8_t shadow_bit = 0;
  for (int32_t i = 0; i < scene->instance_count; ++i) {
    const OstrelSceneMeshInstance& in = scene->instances[i];
    const OstrelSceneMesh* mesh = in.mesh;
    if (!Drawable(mesh) || (loop.stamp && !in.blend_prepass)) continue;
    uint32_t first = range == 2 ? mesh->blend_start : range == 1 ? mesh->mask_start : 0;
    uint32_t count = range == 2 ? mesh->blend_count : range == 1 ? mesh->mask_count : mesh->opaque_count;
    // Passed over before any state is touched, so an instance without this range causes no
    // rebinding.
    if (count == 0) continue;
    // Shading rebinds the shadow map when an instance joins or leaves the
    // receiver-local group.
    if (loop.shading && (in.flags & 8) != shadow_bit) {
      shadow_bit = in.flags & 8;
      OstrelSceneDirectionalShadow_BindForInstance(scene, pass, in.flags);
    }
    if (in.cull_mode > 2) return 0;
    if (in.cull_mode != cull) {
      cull = in.cull_mode;
      OstrelGraphicsPipeline* pipeline = OstrelScenePbr_Pipeline(scene, kind, cull);
      if (!pipeline) return 0;
      // Compares pipelines rather than cull modes, because a cull variant that could not be
      // created yields the no-cull pipeline. Going from mode 0 to such a mode 1 then needs no
      // rebind.
      if (pipeline != bound) g_sceneGpu->bind_graphics_pipeline(pass, pipeline);
      bound = pipeline;
    }
    if (mesh != last) {
      BindMesh(scene, pass, mesh, loop.textures);
      last = mesh;
    }
    OstrelSceneInstanceBlock block;
    OstrelScenePbr_FillInstanceBlock(scene, i, loop.motion, loop.screen_visibility, &block);
    g_sceneGpu->bind_uniform_data(pass, 0, 0, &block, sizeof block);
    g_sceneGpu->draw_indexed(pass, count, first, 0);
  }
  return 1;
}

// Draws opaque, then masked, then stamped ranges. Unprepared storage fails even with no instances,
// unlike in the transparent draw, where an empty scene succeeds first.
int OstrelScenePbr_DrawInstances(OstrelScene* scene, OstrelRenderPass* pass, int32_t kind, int32_t prepass,
                                 int32_t motion, OstrelTexture* visibility) {
  if (!scene || !pass || !scene->storage.prepared) return 0;
  if (scene->instance_count == 0) return 1;
  // Resolved up front so that a kind without a pipeline fails before anything is recorded.
  OstrelGraphicsPipeline* pipeline = OstrelScenePbr_Pipeline(scene, kind, 0);
  if (!pipeline) return 0;
  g_sceneGpu->bind_graphics_pipeline(pass, pipeline);
  g_sceneGpu->bind_storage_buffer(pass, 0, 0, scene->storage.tables_buffer);
  int32_t screen = 0;
  if (!prepass) {
    BindShading(scene, pass, visibility);
    // The visibility texture carries the sun's shadow when the shadow was
    // evaluated on screen for this frame (not under the cascade tint view).
    screen = kind == 1 && visibility && scene->shadow.active && !scene->shadow.record.debug_cascades;
  }
  // The opaque prepass shader reads no textures or material buffers, so geometry is enough; the
  // masked loop adds base color for its alpha test.
  Loop opaque = {kind, prepass ? kGeometryOnly : kAllAtlases, 0, !prepass, 0, motion, screen};
  if (!DrawLoop(scene, pass, opaque)) return 0;
  int32_t masked = MaskedKind(kind);
  if (masked >= 0) {
    Loop mask = {masked, prepass ? kBaseColor : kAllAtlases, 1, !prepass, 0, motion, screen};
    if (!DrawLoop(scene, pass, mask)) return 0;
  }
  if (prepass && motion) {
    // Runs last so that the depth test sees the finished opaque and masked depth, and blended
    // surfaces behind it leave no velocity.
    Loop stamp = {10, kBaseColor, 2, 0, 1, 1, 0};
    if (!DrawLoop(scene, pass, stamp)) return 0;
  }
  return 1;
}

int OstrelScenePbr_DrawTransparentInstances(OstrelScene* scene, OstrelRenderPass* pass, int32_t variant) {
  if (!scene || !pass || (variant != 0 && variant != 1)) return 0;
  if (scene->instance_count == 0) return 1;
  if (!scene->storage.prepared) return 0;
  int any = 0;
  // Stops at the first mesh with a blended range; without one, the call succeeds and binds
  // nothing.
  for (int32_t i = 0; i < scene->instance_count && !any; ++i)
    any = Drawable(scene->instances[i].mesh) && scene->instances[i].mesh->blend_count > 0;
  if (!any) return 1;
  g_sceneGpu->bind_storage_buffer(pass, 0, 0, scene->storage.tables_buffer);
  BindShading(scene, pass, nullptr);
  // Screen visibility is off because it was computed for the opaque surface behind a blended one.
  Loop blend = {variant == 0 ? 8 : 9, kAllAtlases, 2, 1, 0, 0, 0};
  return DrawLoop(scene, pass, blend);
}

void OstrelScenePbr_Release(OstrelScene* scene) {
  OstrelScenePbrState& p = scene->pbr;
  for (auto& kind : p.pipelines)
    for (OstrelGraphicsPipeline*& pipeline : kind) {
      g_sceneGpu->destroy_graphics_pipeline(pipeline);
      pipeline = nullptr;
    }
  OstrelShader* shaders[9] = {p.mesh_vert,      p.prepass_vert, p.prepass_mask_vert, p.prepass_stamp_vert,
                              p.mesh_frag,      p.mesh_mask_frag, p.prepass_frag, p.prepass_mask_frag,
                              p.prepass_stamp_frag};
  for (OstrelShader* shader : shaders) g_sceneGpu->destroy_shader(shader);
  // Clears `tried` and the pipeline cache, so the next ensure call loads everything again.
  std::memset(&p, 0, sizeof p);
}
