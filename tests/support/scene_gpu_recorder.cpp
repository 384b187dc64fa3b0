/*
 * Plays the render device for tests: the table's functions append GpuCall records to the current
 * recorder's list and hand back zeroed heap objects. Constructing a SceneGpuRecorder installs the
 * table and destroying it takes the table away; in between, the static functions reach their state
 * through SceneGpuRecorder::current. A creation records its call first, then may be refused
 * through Fails, and only then makes its object, so a refused creation stays in the list with a
 * null object. Objects sit in live_ from Make to Free, which is where wrong destroys are caught.
 * Destroys and plain queries add no record, so leaks show in Live() and not in the list.
 */
#include "support/scene_gpu_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/scene/scene.h"

namespace vantis_test {

// The constructor sets this and the destructor clears it without restoring an earlier value, so
// keep one recorder alive at a time.
SceneGpuRecorder* SceneGpuRecorder::current = nullptr;

// Counts the call whether or not it fails, because FailNth works out its target from this count.
// With 3 calls of an op behind it, FailNth(op, 2) stores 5: the next call (4) passes and the one
// after (5) fails. Such a failure strikes once, since the count then moves past it. Ask once per
// operation, or the numbering drifts.
bool SceneGpuRecorder::Fails(const std::string& op) {
  int n = ++counts_[op];
  if (fail_always_.count(op)) return true;
  auto it = fail_at_.find(op);
  return it != fail_at_.end() && it->second == n;
}

// Memory comes zeroed and no constructor runs, so this suits plain records only, and fields a
// caller leaves unset read as 0. The address is the key by which Free later recognises the object.
void* SceneGpuRecorder::Make(size_t size, const std::string& kind) {
  void* object = std::calloc(1, size);
  live_[object] = kind;
  return object;
}

// Null is accepted, so a caller may pass on the result of a refused creation or pass. A pointer
// that is not in live_ fails the test.
void SceneGpuRecorder::Free(void* object) {
  if (!object) return;
  auto it = live_.find(object);
  EXPECT_NE(it, live_.end()) << "destroyed an object the backend never made or destroyed twice";
  // EXPECT_NE marks the test as failed but carries on, so this return is what keeps std::free away
  // from a pointer that is not live.
  if (it == live_.end()) return;
  live_.erase(it);
  // The allocator may give this address to a later object, which must not inherit the old buffer's
  // name.
  buffer_names_.erase(object);
  std::free(object);
}

// The note takes its place among the device calls, so Sequence shows whether a hook ran before or
// after a pass or draw.
void SceneGpuRecorder::Note(const std::string& text) {
  GpuCall call;
  call.op = "note";
  call.name = text;
  calls.push_back(call);
}

int SceneGpuRecorder::Count(const std::string& op) const {
  int n = 0;
  for (const GpuCall& c : calls) n += c.op == op;
  return n;
}

// The pointers lead into `calls` itself: recording another call may move the vector's storage, and
// Clear empties it, so use the result before either happens.
std::vector<const GpuCall*> SceneGpuRecorder::Find(const std::string& op) const {
  std::vector<const GpuCall*> found;
  for (const GpuCall& c : calls)
    if (c.op == op) found.push_back(&c);
  return found;
}

// Ops not named here, such as binds, uploads and creations, are left out, which keeps expected
// sequences short. Draws show their vertex or index count from `a`; a dispatch shows no sizes.
std::vector<std::string> SceneGpuRecorder::Sequence() const {
  std::vector<std::string> lines;
  for (const GpuCall& c : calls) {
    if (c.op == "pass" || c.op == "compute_pass" || c.op == "note" || c.op == "marker" || c.op == "push")
      lines.push_back(c.op + " " + c.name);
    else if (c.op == "end_pass" || c.op == "end_compute_pass" || c.op == "pop" || c.op == "dispatch")
      lines.push_back(c.op);
    else if (c.op == "draw" || c.op == "draw_indexed")
      lines.push_back(c.op + " " + std::to_string(c.a));
  }
  return lines;
}

std::vector<uint8_t> SceneGpuRecorder::LastUniform(int32_t stage, uint32_t slot) const {
  // Walks backwards so that the newest matching push wins. Only render pass uniforms match;
  // compute pushes are recorded under "bind_compute_uniform" and have to be looked up with Find.
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->op == "bind_uniform" && it->stage == stage && it->slot == slot) return it->bytes;
  return {};
}

const OstrelBuffer* SceneGpuRecorder::BufferNamed(const std::string& name) const {
  const OstrelBuffer* found = nullptr;
  for (const auto& entry : buffer_names_)
    if (entry.second == name) found = (const OstrelBuffer*)entry.first;
  return found;
}

// The table's entries: each records its call and answers as a device would.
struct SceneGpuRecorderCalls {
  // Dereferences `current` unchecked, so the table's functions may run only while a recorder is
  // alive.
  static SceneGpuRecorder& R() { return *SceneGpuRecorder::current; }
  // The reference points into the `calls` vector and holds only until the next Add, which may
  // reallocate it. Fill in a record before adding another.
  static GpuCall& Add(const std::string& op, const std::string& name = "") {
    R().calls.emplace_back();
    GpuCall& call = R().calls.back();
    call.op = op;
    call.name = name;
    return call;
  }

  static OstrelBuffer* CreateBuffer(const OstrelBufferDesc* desc, const char* name) {
    GpuCall& call = Add("create_buffer", name ? name : "");
    call.a = desc->size;
    call.b = desc->usage;
    // Fails comes first, so a zero-size request still counts towards FailNth before it is refused.
    if (R().Fails("create_buffer") || desc->size == 0) return nullptr;
    OstrelBuffer* buffer = (OstrelBuffer*)R().Make(sizeof(OstrelBuffer), "buffer");
    buffer->size = desc->size;
    buffer->usage = desc->usage;
    // Remembered by address so that later binds and uploads, which get only the pointer, can
    // record the buffer's name.
    R().buffer_names_[buffer] = name ? name : "";
    call.object = buffer;
    return buffer;
  }
  static void DestroyBuffer(OstrelBuffer* buffer) { R().Free(buffer); }
  static OstrelTexture* CreateTexture(const OstrelTextureDesc* desc, const char* name) {
    GpuCall& call = Add("create_texture", name ? name : "");
    if (R().Fails("create_texture")) return nullptr;
    OstrelTexture* texture = (OstrelTexture*)R().Make(sizeof(OstrelTexture), "texture");
    texture->width = desc->width, texture->height = desc->height, texture->mip_count = desc->mip_count;
    texture->format = desc->format, texture->usage = desc->usage;
    // A cube map has six faces, each a layer of its own.
    texture->layer_count = desc->cube ? 6 : 1;
    texture->sample_count = 1;
    texture->owned = 1;
    call.object = texture;
    return texture;
  }
  static void DestroyTexture(OstrelTexture* texture) { R().Free(texture); }
  // Shared by colour and depth targets, which differ in the op they record and the base usage they
  // get. The op is also the key for Fails, so the two kinds can be made to fail separately.
  static OstrelTexture* Target(const OstrelRenderTargetDesc* desc, const char* op, uint32_t usage) {
    GpuCall& call = Add(op, desc->name ? desc->name : "");
    // The record keeps the sample count as asked, while the object stores at least 1: a request
    // for 0 gives c = 0 and sample_count = 1. The format goes into `slot`, as a, b and c are
    // taken.
    call.a = (uint32_t)desc->width, call.b = (uint32_t)desc->height, call.c = (uint32_t)desc->sample_count;
    call.slot = (uint32_t)desc->format;
    if (R().Fails(op)) return nullptr;
    OstrelTexture* t = (OstrelTexture*)R().Make(sizeof(OstrelRenderTarget), "target");
    t->width = desc->width, t->height = desc->height, t->format = desc->format;
    t->sample_count = desc->sample_count > 1 ? desc->sample_count : 1;
    // A colour target also takes the extra usages as given, as on the device.
    t->usage = usage | (desc->extra_usage ? OSTREL_TEXTURE_USAGE_SAMPLED : 0u) |
               (usage == OSTREL_TEXTURE_USAGE_COLOR_TARGET ? desc->extra_usage : 0u);
    call.object = t;
    return t;
  }
  static OstrelRenderTarget* CreateRenderTarget(const OstrelRenderTargetDesc* desc) {
    return (OstrelRenderTarget*)Target(desc, "create_render_target", OSTREL_TEXTURE_USAGE_COLOR_TARGET);
  }
  static void DestroyRenderTarget(OstrelRenderTarget* target) { R().Free(target); }
  static OstrelDepthTarget* CreateDepthTarget(const OstrelRenderTargetDesc* desc) {
    return (OstrelDepthTarget*)Target(desc, "create_depth_target", OSTREL_TEXTURE_USAGE_DEPTH_TARGET);
  }
  static void DestroyDepthTarget(OstrelDepthTarget* target) { R().Free(target); }
  // A depth target can be read as a texture only if it was created with a non-zero extra_usage,
  // since that is what made Target add the sampled bit. Otherwise the caller gets null.
  static OstrelTexture* DepthTexture(OstrelDepthTarget* target) {
    return target && (target->usage & OSTREL_TEXTURE_USAGE_SAMPLED) ? target : nullptr;
  }
  static int SupportsSamples(OstrelTextureFormat, int32_t samples) { return samples <= R().max_samples; }
  static OstrelSampler* CreateSampler(const OstrelSamplerDesc* desc) {
    GpuCall& call = Add("create_sampler");
    if (R().Fails("create_sampler")) return nullptr;
    OstrelSampler* sampler = (OstrelSampler*)R().Make(sizeof(OstrelSampler), "sampler");
    // Copied whole so that SamplerDesc can return the settings after the caller's descriptor is
    // gone.
    sampler->desc = *desc;
    call.object = sampler;
    return sampler;
  }
  static int SamplerDesc(const OstrelSampler* sampler, OstrelSamplerDesc* out) {
    if (!sampler || !out) return 0;
    *out = sampler->desc;
    return 1;
  }
  static void DestroySampler(OstrelSampler* sampler) { R().Free(sampler); }
  static OstrelShader* CreateShader(const OstrelShaderDesc* desc) {
    GpuCall& call = Add("create_shader", desc->file_name);
    call.a = desc->sampler_count, call.b = desc->uniform_buffer_count, call.c = desc->storage_buffer_count;
    // A file listed in missing_shaders is refused before Fails is asked, so it does not advance
    // the "create_shader" count that FailNth uses.
    if (R().missing_shaders.count(desc->file_name) || R().Fails("create_shader")) return nullptr;
    OstrelShader* shader = (OstrelShader*)R().Make(sizeof(OstrelShader), "shader");
    shader->stage = desc->stage;
    call.object = shader;
    return shader;
  }
  static void DestroyShader(OstrelShader* shader) { R().Free(shader); }
  // Packs the pipeline's state into the generic fields of one record: cull mode, samples, depth
  // state, blend bytes, colour targets as text and the primitive type.
  static OstrelGraphicsPipeline* CreatePipeline(const OstrelGraphicsPipelineDesc* desc) {
    GpuCall& call = Add("create_pipeline");
    call.a = (uint32_t)desc->cull_mode, call.b = (uint32_t)desc->sample_count;
    // The shift binds tighter than the or: the compare value takes the low byte and the write flag
    // bit 8. Compare value 3 with writes on gives 3 | 256 = 259.
    call.c = (uint32_t)desc->depth_compare | (uint32_t)desc->depth_write_enabled << 8;
    // Only the first target's blend state is kept as bytes. A descriptor without a target list
    // carries its single blend state directly.
    const OstrelBlendState& blend = desc->color_target_count ? desc->color_targets[0].blend : desc->blend;
    call.bytes.assign((const uint8_t*)&blend, (const uint8_t*)&blend + sizeof blend);
    // The colour targets as "format/mask" words (mask in hex, "f" all channels).
    char word[32];
    // The single-format form of the descriptor. With no target list and a format of 0, as for a
    // pipeline without colour output, the name stays empty.
    if (desc->color_target_count == 0 && desc->color_format) {
      std::snprintf(word, sizeof word, "%d/%x", desc->color_format, desc->blend.write_mask);
      call.name = word;
    }
    // A space goes before every word but the first: formats 15 and 14 with full masks give "15/f
    // 14/f".
    for (uint32_t i = 0; i < desc->color_target_count; ++i) {
      std::snprintf(word, sizeof word, "%s%d/%x", i ? " " : "", desc->color_targets[i].format,
                    desc->color_targets[i].blend.write_mask);
      call.name += word;
    }
    // The record has no field for the primitive type, so it travels in `stage`.
    call.stage = desc->primitive;
    // A null shader is refused before Fails is asked, so a pipeline whose shader failed to load
    // does not count towards a planned "create_pipeline" failure.
    if (!desc->vertex_shader || !desc->fragment_shader || R().Fails("create_pipeline")) return nullptr;
    OstrelGraphicsPipeline* pipeline = (OstrelGraphicsPipeline*)R().Make(sizeof(OstrelGraphicsPipeline), "pipeline");
    call.object = pipeline;
    return pipeline;
  }
  static void DestroyPipeline(OstrelGraphicsPipeline* pipeline) { R().Free(pipeline); }
  static OstrelComputePipeline* CreateCompute(const OstrelComputePipelineDesc* desc) {
    GpuCall& call = Add("create_compute_pipeline", desc->file_name);
    if (R().missing_shaders.count(desc->file_name) || R().Fails("create_compute_pipeline")) return nullptr;
    OstrelComputePipeline* pipeline = (OstrelComputePipeline*)R().Make(sizeof(OstrelComputePipeline), "compute");
    call.object = pipeline;
    return pipeline;
  }
  static void DestroyCompute(OstrelComputePipeline* pipeline) { R().Free(pipeline); }

  // Hands out the same static object on each success. It never enters live_, so Live() does not
  // count it and nobody frees it.
  static OstrelCommandBuffer* Acquire() {
    static OstrelCommandBuffer command_buffer;
    Add("acquire");
    return R().Fails("acquire") ? nullptr : &command_buffer;
  }
  static int Submit(OstrelCommandBuffer*) {
    Add("submit");
    return !R().Fails("submit");
  }
  static void Cancel(OstrelCommandBuffer*) { Add("cancel"); }
  // Records one "upload_buffer_batch" with the number of uploads, then one "upload" per buffer
  // with its name, size, offset and a copy of the bytes. The entries are recorded even when the
  // batch is then reported as failed.
  static int UploadBatch(OstrelCommandBuffer*, const OstrelBufferUpload* uploads, uint32_t count) {
    GpuCall& call = Add("upload_buffer_batch");
    // Must be set before the loop, because the Add calls there can move the records and leave
    // `call` dangling.
    call.a = count;
    for (uint32_t i = 0; i < count; ++i) {
      GpuCall& entry = Add("upload", R().buffer_names_[uploads[i].buffer]);
      entry.object = uploads[i].buffer;
      entry.a = uploads[i].size;
      entry.b = uploads[i].offset;
      entry.bytes.assign((const uint8_t*)uploads[i].data, (const uint8_t*)uploads[i].data + uploads[i].size);
      // The sum is taken in 64 bits so that a large offset cannot wrap round and pass: 0xFFFFFFF0
      // + 0x20 would come to 0x10 in 32 bits.
      EXPECT_LE((uint64_t)uploads[i].offset + uploads[i].size, Ostrel_BufferSize(uploads[i].buffer))
          << "upload past the end of " << entry.name;
    }
    return !R().Fails("upload_buffer_batch");
  }
  // Goes through UploadBatch, so one call leaves three records: "upload_buffer",
  // "upload_buffer_batch" and "upload". A failure planned for "upload_buffer_batch" therefore hits
  // single uploads too, and in that case the "upload_buffer" count does not advance.
  static int Upload(OstrelCommandBuffer* cb, OstrelBuffer* buffer, uint32_t offset, const void* data, uint32_t size) {
    OstrelBufferUpload upload = {buffer, offset, data, size};
    Add("upload_buffer");
    return UploadBatch(cb, &upload, 1) && !R().Fails("upload_buffer");
  }
  static int UploadTextures(OstrelCommandBuffer*, const OstrelTextureUpload* uploads, uint32_t count) {
    GpuCall& call = Add("upload_textures");
    call.a = count;
    // The bytes of the first upload when it brings them ready-made.
    if (count && uploads[0].encoded)
      call.bytes.assign((const uint8_t*)uploads[0].encoded, (const uint8_t*)uploads[0].encoded + uploads[0].encoded_size);
    return !R().Fails("upload_textures");
  }
  // Keeps the reason twice: in the call list, where its order counts, and in failure_ for
  // LastFailure, which Clear does not reset.
  static void SetFailure(OstrelCommandBuffer*, const char* reason) {
    Add("fail", reason);
    R().failure_ = reason;
  }

  static OstrelRenderPass* BeginPass(const OstrelRenderPassDesc* desc, const char* name) {
    GpuCall& call = Add("pass", name);
    call.object = desc->color_target;
    // One bit per flag, taking the flags as 0 or 1: clearing colour and depth gives 1 | 2 = 3, and
    // discarding depth as well gives 7.
    call.a = (uint32_t)desc->clear_color | (uint32_t)desc->clear_depth << 1 | (uint32_t)desc->discard_depth << 2;
    call.b = (uint32_t)desc->viewport_width, call.c = (uint32_t)desc->viewport_height;
    // Keeps the whole descriptor for tests that need more than the packed fields. The copy is
    // shallow: pointers in it still refer to the caller's objects.
    call.bytes.assign((const uint8_t*)desc, (const uint8_t*)desc + sizeof *desc);
    if (R().Fails("pass")) {
      // Renamed so that Count("pass") and Sequence see only passes that really began. Fails still
      // counts the attempt under "pass".
      call.op = "pass_refused";
      return nullptr;
    }
    return (OstrelRenderPass*)R().Make(sizeof(OstrelRenderPass), "pass");
  }
  // The pass object was made by BeginPass, so ending a pass twice fails the test in Free, and a
  // pass never ended stays visible in Live().
  static void EndPass(OstrelRenderPass* pass) {
    Add("end_pass");
    R().Free(pass);
  }
  static OstrelComputePass* BeginCompute(const OstrelComputePassDesc* desc, const char* name) {
    GpuCall& call = Add("compute_pass", name);
    call.a = desc->storage_buffer_count;
    call.b = desc->storage_texture_count;
    // Only the first storage texture and its mip level are recorded. Without one, `object` stays
    // null and `c` stays 0.
    if (desc->storage_texture_count)
      call.object = desc->storage_textures[0].texture, call.c = desc->storage_textures[0].mip_level;
    if (R().Fails("compute_pass")) return nullptr;
    return (OstrelComputePass*)R().Make(sizeof(OstrelComputePass), "compute pass");
  }
  static void EndCompute(OstrelComputePass* pass) {
    Add("end_compute_pass");
    R().Free(pass);
  }
  static void BindPipeline(OstrelRenderPass*, OstrelGraphicsPipeline* pipeline) {
    Add("bind_pipeline").object = pipeline;
  }
  static void BindVertex(OstrelRenderPass*, uint32_t slot, OstrelBuffer* buffer, uint32_t) {
    GpuCall& call = Add("bind_vertex", R().buffer_names_[buffer]);
    call.slot = slot, call.object = buffer;
  }
  static void BindIndex(OstrelRenderPass*, OstrelBuffer* buffer, int32_t size, uint32_t) {
    GpuCall& call = Add("bind_index", R().buffer_names_[buffer]);
    call.a = (uint32_t)size, call.object = buffer;
  }
  static void BindTexture(OstrelRenderPass*, int32_t stage, uint32_t slot, OstrelTexture* texture,
                          OstrelSampler* sampler) {
    GpuCall& call = Add("bind_texture");
    call.stage = stage, call.slot = slot, call.object = texture;
    // `object` already holds the texture, so the sampler goes here: the bytes are those of the
    // pointer itself, not of the sampler's settings. Copy them back into an OstrelSampler* to
    // compare.
    call.bytes.assign((const uint8_t*)&sampler, (const uint8_t*)&sampler + sizeof sampler);
  }
  static void BindStorage(OstrelRenderPass*, int32_t stage, uint32_t slot, OstrelBuffer* buffer) {
    GpuCall& call = Add("bind_storage", R().buffer_names_[buffer]);
    call.stage = stage, call.slot = slot, call.object = buffer;
  }
  static void BindUniform(OstrelRenderPass*, int32_t stage, uint32_t slot, const void* data, uint32_t size) {
    GpuCall& call = Add("bind_uniform");
    call.stage = stage, call.slot = slot, call.a = size;
    // Copied at once, because the caller may reuse its memory after the call; LastUniform returns
    // these bytes.
    call.bytes.assign((const uint8_t*)data, (const uint8_t*)data + size);
  }
  // Four values need four fields, so the height goes into `slot`. A negative origin is stored as
  // its unsigned equivalent, -8 as 4294967288; cast back to int32_t to read it.
  static void Viewport(OstrelRenderPass*, int32_t x, int32_t y, int32_t w, int32_t h) {
    GpuCall& call = Add("viewport");
    call.a = (uint32_t)x, call.b = (uint32_t)y, call.c = (uint32_t)w, call.slot = (uint32_t)h;
  }
  static void Scissor(OstrelRenderPass*, int32_t x, int32_t y, int32_t w, int32_t h) {
    GpuCall& call = Add("scissor");
    call.a = (uint32_t)x, call.b = (uint32_t)y, call.c = (uint32_t)w, call.slot = (uint32_t)h;
  }
  static void Draw(OstrelRenderPass*, uint32_t count, uint32_t first) {
    GpuCall& call = Add("draw");
    // The count has to be in `a`, where Sequence reads it: a draw of 36 vertices prints as "draw
    // 36".
    call.a = count, call.b = first;
  }
  static void DrawIndexed(OstrelRenderPass*, uint32_t count, uint32_t first, int32_t) {
    GpuCall& call = Add("draw_indexed");
    call.a = count, call.b = first;
  }
  static void BindCompute(OstrelComputePass*, OstrelComputePipeline* pipeline) {
    Add("bind_compute_pipeline").object = pipeline;
  }
  static void BindComputeStorage(OstrelComputePass*, uint32_t slot, OstrelBuffer* buffer) {
    GpuCall& call = Add("bind_compute_storage", R().buffer_names_[buffer]);
    call.slot = slot, call.object = buffer;
  }
  static void BindComputeUniform(OstrelComputePass*, uint32_t slot, const void* data, uint32_t size) {
    GpuCall& call = Add("bind_compute_uniform");
    call.slot = slot, call.a = size;
    call.bytes.assign((const uint8_t*)data, (const uint8_t*)data + size);
  }
  static void Dispatch(OstrelComputePass*, uint32_t x, uint32_t y, uint32_t z) {
    GpuCall& call = Add("dispatch");
    call.a = x, call.b = y, call.c = z;
  }
  static void Push(OstrelCommandBuffer*, const char* name) { Add("push", name); }
  static void Pop(OstrelCommandBuffer*) { Add("pop"); }
  static void Marker(OstrelCommandBuffer*, const char* name) { Add("marker", name); }
  // Records the step and returns to the caller, so a test can go on and check that a fatal error
  // was raised.
  static int Fatal(const char* step) {
    Add("fatal", step);
    return 1;
  }
  // This and the next two answer from the recorder's public fields, so a test can change the
  // output state between frames; they leave no record.
  static int HdrEnabled() { return R().hdr_enabled; }
  static float HdrHeadroom() { return R().hdr_headroom; }
  static float OutputRgbScale(const OstrelRenderPass*) { return R().output_rgb_scale; }
  static void BindComputeTexture(OstrelComputePass*, uint32_t slot, OstrelTexture* texture, OstrelSampler* sampler) {
    GpuCall& call = Add("bind_compute_texture");
    call.slot = slot, call.object = texture;
    // The sampler's pointer value, stored as in BindTexture.
    call.bytes.assign((const uint8_t*)&sampler, (const uint8_t*)&sampler + sizeof sampler);
  }
  static void BindComputeStorageTexture(OstrelComputePass*, uint32_t slot, OstrelTexture* texture) {
    GpuCall& call = Add("bind_compute_storage_texture");
    call.slot = slot, call.object = texture;
  }
  static void NameTexture(OstrelTexture* texture, const char* name) {
    Add("name_texture", name ? name : "").object = texture;
  }
};

// Filled by position, so the order must follow the members of OstrelSceneGpu. Two entries of the
// same signature, such as Push and Marker, could be swapped without a compile error and would
// record under each other's op.
static const OstrelSceneGpu kRecorderTable = {
    SceneGpuRecorderCalls::CreateBuffer,       SceneGpuRecorderCalls::DestroyBuffer,
    SceneGpuRecorderCalls::CreateTexture,      SceneGpuRecorderCalls::DestroyTexture,
    SceneGpuRecorderCalls::CreateRenderTarget, SceneGpuRecorderCalls::DestroyRenderTarget,
    SceneGpuRecorderCalls::CreateDepthTarget,  SceneGpuRecorderCalls::DestroyDepthTarget,
    SceneGpuRecorderCalls::DepthTexture,       SceneGpuRecorderCalls::SupportsSamples,
    SceneGpuRecorderCalls::CreateSampler,      SceneGpuRecorderCalls::SamplerDesc,
    SceneGpuRecorderCalls::DestroySampler,     SceneGpuRecorderCalls::CreateShader,
    SceneGpuRecorderCalls::DestroyShader,      SceneGpuRecorderCalls::CreatePipeline,
    SceneGpuRecorderCalls::DestroyPipeline,    SceneGpuRecorderCalls::CreateCompute,
    SceneGpuRecorderCalls::DestroyCompute,     SceneGpuRecorderCalls::Acquire,
    SceneGpuRecorderCalls::Submit,             SceneGpuRecorderCalls::Cancel,
    SceneGpuRecorderCalls::UploadBatch,
    SceneGpuRecorderCalls::Upload,             SceneGpuRecorderCalls::UploadTextures,
    SceneGpuRecorderCalls::SetFailure,         SceneGpuRecorderCalls::BeginPass,
    SceneGpuRecorderCalls::EndPass,            SceneGpuRecorderCalls::BeginCompute,
    SceneGpuRecorderCalls::EndCompute,         SceneGpuRecorderCalls::BindPipeline,
    SceneGpuRecorderCalls::BindVertex,         SceneGpuRecorderCalls::BindIndex,
    SceneGpuRecorderCalls::BindTexture,        SceneGpuRecorderCalls::BindStorage,
    SceneGpuRecorderCalls::BindUniform,        SceneGpuRecorderCalls::Viewport,
    SceneGpuRecorderCalls::Scissor,            SceneGpuRecorderCalls::Draw,
    SceneGpuRecorderCalls::DrawIndexed,        SceneGpuRecorderCalls::BindCompute,
    SceneGpuRecorderCalls::BindComputeStorage, SceneGpuRecorderCalls::BindComputeUniform,
    SceneGpuRecorderCalls::Dispatch,           SceneGpuRecorderCalls::Push,
    SceneGpuRecorderCalls::Pop,                SceneGpuRecorderCalls::Marker,
    SceneGpuRecorderCalls::Fatal,              SceneGpuRecorderCalls::HdrEnabled,
    SceneGpuRecorderCalls::HdrHeadroom,        SceneGpuRecorderCalls::OutputRgbScale,
    SceneGpuRecorderCalls::BindComputeTexture, SceneGpuRecorderCalls::BindComputeStorageTexture,
    SceneGpuRecorderCalls::NameTexture,
};

SceneGpuRecorder::SceneGpuRecorder() {
  // Set before the table goes in, since the table's functions dereference it.
  current = this;
  OstrelSceneGpu_Set(&kRecorderTable);
}

// The order matters: releasing the shared textures may call back into the table, so the table and
// `current` must still be in place. Only after both are gone is the remaining memory freed.
SceneGpuRecorder::~SceneGpuRecorder() {
  // The shared white textures are the recorder's records: they go with it.
  OstrelSceneInternal_ReleaseSharedTextures();
  OstrelSceneGpu_Set(nullptr);
  current = nullptr;
  // Frees what the test left alive without reporting it; a test that cares about leaks must check
  // Live() before this point. The cast is needed because the map's keys are const pointers.
  for (const auto& entry : live_) std::free(const_cast<void*>(entry.first));
}

}  // namespace vantis_test
