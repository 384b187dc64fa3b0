// Fuzzes the recording of Direct3D execute buffers: the checks of the
// buffer's layout, the instruction walk, the render states and the
// triangles gathered into the device's batch, then the drawing of that
// batch. No GPU device is opened: the GPU calls the recording makes
// (shaders, pipelines, samplers, the white texture, buffers, passes) are
// answered here by stand-ins that keep the uploaded bytes, and every
// indexed draw is checked against them, so a batch that would make the GPU
// read outside its vertices or indices stops the run.
//
// The input: byte 0 options (bit 0 classic flight rendering suppressed,
// bit 1 a viewport, bit 2 the buffer is executed twice, bit 3 the layout
// below is taken as given rather than vertices first and instructions
// after); byte 1 the device's texture count; bytes 2-3 the vertex count;
// bytes 4-11 the instruction offset and length; the rest is the buffer.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/platform/log.h"
#include "port/legacy/d3d.h"
#include "port/legacy/d3d_execute.h"
#include "port/legacy/ddraw_present.h"

namespace {

bool g_suppressed = false;
std::map<const OstrelBuffer*, std::vector<uint8_t>> g_uploaded;
OstrelCommandBuffer g_commands;
OstrelRenderPass g_pass;
const OstrelBuffer* g_vertexBuffer = nullptr;
const OstrelBuffer* g_indexBuffer = nullptr;
uint32_t g_draws = 0;

void Format(const char* format, va_list args) {
  char text[512];
  FUZZ_CHECK(std::vsnprintf(text, sizeof text, format, args) >= 0);
}

}  // namespace

// ---- what the recording asks of the rest of the program ----------------

int OstrelDx5_IsClassicFlightRenderingSuppressed(void) { return g_suppressed ? 1 : 0; }

int D3DCompat_OpenSceneSegment(D3DDevice* device) {
  device->segment_viewport[0] = device->segment_viewport[1] = 0;
  device->segment_viewport[2] = device->surface->width;
  device->segment_viewport[3] = device->surface->height;
  device->segment_open = 1;
  return 1;
}

void Ostrel_LogWarn(const char*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Format(format, args);
  va_end(args);
}
void Ostrel_LogError(const char*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Format(format, args);
  va_end(args);
}
int Ostrel_RequestFatalRendererError(const char* step) {
  FUZZ_CHECK(step != nullptr);
  return 1;
}

OstrelShader* Ostrel_CreateShader(const OstrelShaderDesc* desc) {
  FUZZ_CHECK(desc && desc->file_name);
  return new OstrelShader{};
}
void Ostrel_DestroyShader(OstrelShader* shader) { delete shader; }
OstrelGraphicsPipeline* Ostrel_CreateGraphicsPipeline(const OstrelGraphicsPipelineDesc* desc) {
  FUZZ_CHECK(desc && desc->vertex_shader && desc->fragment_shader);
  return new OstrelGraphicsPipeline{};
}
void Ostrel_DestroyGraphicsPipeline(OstrelGraphicsPipeline* pipeline) { delete pipeline; }
OstrelSampler* Ostrel_CreateSampler(const OstrelSamplerDesc* desc) { return new OstrelSampler{nullptr, *desc}; }
void Ostrel_DestroySampler(OstrelSampler* sampler) { delete sampler; }
OstrelTexture* Ostrel_CreateTexture(const OstrelTextureDesc* desc) {
  OstrelTexture* texture = new OstrelTexture{};
  texture->width = desc->width;
  texture->height = desc->height;
  return texture;
}
void Ostrel_DestroyTexture(OstrelTexture* texture) { delete texture; }
int Ostrel_UploadTextureData(const OstrelTextureUpload* upload) {
  FUZZ_CHECK(upload->texture && upload->width <= upload->texture->width && upload->height <= upload->texture->height);
  return 1;
}
OstrelBuffer* Ostrel_CreateBuffer(const OstrelBufferDesc* desc) {
  return new OstrelBuffer{nullptr, desc->size, desc->usage, desc->update_mode};
}
void Ostrel_DestroyBuffer(OstrelBuffer* buffer) {
  g_uploaded.erase(buffer);
  delete buffer;
}
void Ostrel_GpuDebugNameBuffer(OstrelBuffer*, const char*) {}

OstrelCommandBuffer* Ostrel_AcquireCommandBuffer(void) { return &g_commands; }
int Ostrel_SubmitCommandBuffer(OstrelCommandBuffer*) { return 1; }
void Ostrel_CancelCommandBuffer(OstrelCommandBuffer*) {}
int Ostrel_UploadBufferBatchCmd(OstrelCommandBuffer*, const OstrelBufferUpload* uploads, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const OstrelBufferUpload& upload = uploads[i];
    FUZZ_CHECK((uint64_t)upload.offset + upload.size <= upload.buffer->size);
    std::vector<uint8_t>& bytes = g_uploaded[upload.buffer];
    bytes.assign((const uint8_t*)upload.data, (const uint8_t*)upload.data + upload.size);
  }
  return 1;
}
OstrelRenderPass* Ostrel_BeginRenderPass(const OstrelRenderPassDesc* desc) {
  FUZZ_CHECK(desc->scissor_x >= 0 && desc->scissor_y >= 0 && desc->scissor_width >= 0 && desc->scissor_height >= 0);
  g_vertexBuffer = g_indexBuffer = nullptr;
  return &g_pass;
}
void Ostrel_EndRenderPass(OstrelRenderPass*) {}
void Ostrel_BindGraphicsPipeline(OstrelRenderPass*, OstrelGraphicsPipeline* pipeline) { FUZZ_CHECK(pipeline); }
void Ostrel_BindVertexBuffer(OstrelRenderPass*, uint32_t, OstrelBuffer* buffer, uint32_t) { g_vertexBuffer = buffer; }
void Ostrel_BindIndexBuffer(OstrelRenderPass*, OstrelBuffer* buffer, int32_t index_size, uint32_t) {
  FUZZ_CHECK(index_size == 0);  // 16-bit
  g_indexBuffer = buffer;
}
void Ostrel_BindTextureSampler(OstrelRenderPass*, int32_t, uint32_t, OstrelTexture* texture, OstrelSampler* sampler) {
  FUZZ_CHECK(texture && sampler);
}
void Ostrel_BindUniformData(OstrelRenderPass*, int32_t, uint32_t, const void* data, uint32_t size) {
  FUZZ_CHECK(data && size > 0);
}
// The draw reads only uploaded indices, and each names an uploaded vertex.
void Ostrel_DrawIndexed(OstrelRenderPass*, uint32_t index_count, uint32_t first_index, int32_t vertex_offset) {
  FUZZ_CHECK(g_vertexBuffer && g_indexBuffer);
  const std::vector<uint8_t>& vertices = g_uploaded[g_vertexBuffer];
  const std::vector<uint8_t>& indices = g_uploaded[g_indexBuffer];
  FUZZ_CHECK(vertex_offset >= 0);
  FUZZ_CHECK(((uint64_t)first_index + index_count) * sizeof(uint16_t) <= indices.size());
  const uint64_t vertex_count = vertices.size() / sizeof(D3DGpuVertex);
  for (uint32_t i = 0; i < index_count; ++i) {
    uint16_t index;
    std::memcpy(&index, indices.data() + ((size_t)first_index + i) * sizeof index, sizeof index);
    FUZZ_CHECK((uint64_t)vertex_offset + index < vertex_count);
  }
  ++g_draws;
}

// ---- the target -----------------------------------------------------------

namespace {

uint32_t U32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// What a recorded batch promises: every draw's indices lie in the batch
// and name its vertices, and draws with a texture handle use the device's.
void CheckBatch(const D3DDevice& device, OstrelTexture* const* textures) {
  const D3DBatch& batch = device.batch;
  FUZZ_CHECK(batch.vertex_count <= batch.vertex_capacity && batch.index_count <= batch.index_capacity &&
             batch.draw_count <= batch.draw_capacity);
  for (uint32_t d = 0; d < batch.draw_count; ++d) {
    const D3DDrawRecord& draw = batch.draws[d];
    FUZZ_CHECK(draw.pipeline && draw.sampler && draw.texture);
    FUZZ_CHECK(draw.index_count % 3 == 0 && (uint64_t)draw.first_index + draw.index_count <= batch.index_count);
    FUZZ_CHECK(draw.base_vertex >= 0 && (uint32_t)draw.base_vertex < batch.vertex_count);
    for (uint32_t i = 0; i < draw.index_count; ++i)
      FUZZ_CHECK((uint64_t)draw.base_vertex + batch.indices[draw.first_index + i] < batch.vertex_count);
    bool known = draw.texture == D3DCompat_WhiteTexture();
    for (uint32_t t = 0; t < device.texture_count && !known; ++t) known = draw.texture == textures[t];
    FUZZ_CHECK(known);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12 || size > 1u << 20) return 0;
  const uint8_t options = data[0];
  g_suppressed = options & 1;
  const uint32_t buffer_size = (uint32_t)(size - 12);
  std::unique_ptr<uint8_t[]> memory(buffer_size ? new uint8_t[buffer_size] : nullptr);
  if (buffer_size) std::memcpy(memory.get(), data + 12, buffer_size);

  D3DExecBuf buffer = {};
  buffer.memory = memory.get();
  buffer.size = buffer_size;
  buffer.vertex_count = (uint32_t)data[2] | (uint32_t)data[3] << 8;
  if (options & 8) {
    buffer.instruction_offset = U32(data + 4);
    buffer.instruction_length = U32(data + 8);
  } else {
    const uint64_t vertex_bytes = (uint64_t)buffer.vertex_count * sizeof(D3DTLVERTEX);
    buffer.instruction_offset = (uint32_t)(vertex_bytes < buffer_size ? vertex_bytes : buffer_size);
    buffer.instruction_length = buffer_size - buffer.instruction_offset;
  }

  OstrelRenderTarget target = {}, presented = {};
  OstrelDepthTarget depth = {};
  DDSurface surface = {};
  surface.width = 640;
  surface.height = 480;
  surface.render_target = &target;
  surface.presented_target = &presented;
  surface.depth_target = &depth;
  D3DViewport viewport = {};
  viewport.width = 320;
  viewport.height = 200;
  OstrelTexture texture_records[8] = {};
  OstrelTexture* textures[8];
  for (int t = 0; t < 8; ++t) textures[t] = t == 0 ? nullptr : &texture_records[t];
  D3DDevice device = {};
  device.surface = &surface;
  device.viewport = options & 2 ? &viewport : nullptr;
  device.in_scene = 1;
  device.textures = textures;
  device.texture_count = data[1] & 7;
  surface.d3d_device = &device;
  viewport.device = &device;

  g_draws = 0;
  for (int pass = 0; pass < (options & 4 ? 2 : 1); ++pass) {
    const D3DRenderState before = device.state;
    const uint32_t vertices = device.batch.vertex_count, indices = device.batch.index_count,
                   draws = device.batch.draw_count;
    if (D3DCompat_ExecuteBuffer(&device, &buffer)) {
      CheckBatch(device, textures);
    } else {
      // A refused buffer changes neither the states nor the batch.
      FUZZ_CHECK(std::memcmp(&before, &device.state, sizeof before) == 0);
      FUZZ_CHECK(device.batch.vertex_count == vertices && device.batch.index_count == indices &&
                 device.batch.draw_count == draws);
    }
  }
  const uint32_t recorded = device.batch.draw_count;
  FUZZ_CHECK(D3DCompat_FlushSceneSegment(&device) == 1);
  FUZZ_CHECK(device.segment_open == 0 && device.batch.draw_count == 0);
  FUZZ_CHECK(g_draws == recorded);
  D3DCompat_ReleaseBatch(&device.batch);
  D3DCompat_ReleaseCaches();
  FUZZ_CHECK(g_uploaded.empty());
  return 0;
}
