/*
 * Records render and compute passes on a command buffer through SDL's GPU API, checking arguments
 * before they reach SDL. Beginning a pass links a heap record and the command buffer to each
 * other; ending it closes the SDL pass, clears that link and frees the record. In between, bind
 * calls set state and draw or dispatch calls use it, and a call with unsuitable arguments returns
 * without recording. Only one pass, of either kind, may be open on a command buffer.
 * Storage-buffer binds and uniform pushes are tallied in one global record shared by both kinds of
 * pass.
 */
#include "ostrel/gpu/render_pass.h"

#include <cstring>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

OstrelRenderDataStats g_ostrelRenderStats;

static SDL_GPUDevice* Device() { return g_ostrelGpu.device; }
static OstrelRenderDataStats& Stats() { return g_ostrelRenderStats; }

static int ValidSamples(int32_t samples) { return samples == 1 || samples == 2 || samples == 4 || samples == 8; }

// The message goes through "%s", so a percent sign in it is not taken as a format directive.
static void Fail(OstrelCommandBuffer* cb, const char* message) { Ostrel_CommandBufferFail(cb, "%s", message); }

// Serves the main and the extra colour targets alike, so one description gives them all the same
// clear colour and load operation.
static SDL_GPUColorTargetInfo ColorAttachment(const OstrelRenderTarget* target, const OstrelRenderPassDesc* desc) {
  SDL_GPUColorTargetInfo info;
  SDL_zero(info);
  info.texture = target->texture;
  info.clear_color = {desc->clear_color_value[0], desc->clear_color_value[1], desc->clear_color_value[2],
                      desc->clear_color_value[3]};
  info.load_op = desc->clear_color     ? SDL_GPU_LOADOP_CLEAR
                 : desc->discard_color ? SDL_GPU_LOADOP_DONT_CARE
                                       : SDL_GPU_LOADOP_LOAD;
  info.store_op = SDL_GPU_STOREOP_STORE;
  // Cycling lets SDL switch to a fresh backing texture while the GPU still uses the old one. That
  // loses the earlier pixels, so it is asked for only when the pass does not load them.
  info.cycle = desc->clear_color || desc->discard_color;
  return info;
}

// Checks the request, fills SDL's attachment structures, allocates the record and then opens the
// SDL pass. The command buffer's pass fields are set only once SDL has returned a pass, so a
// refusal never leaves it marked as having one open. The caller gives the result back through
// Ostrel_EndRenderPass.
OstrelRenderPass* Ostrel_BeginRenderPass(const OstrelRenderPassDesc* desc) {
  if (!desc || !Device() || !desc->command_buffer) {
    Ostrel_CommandBufferFail(desc ? desc->command_buffer : nullptr, "Invalid render-pass description or attachments");
    return nullptr;
  }
  OstrelCommandBuffer* cb = desc->command_buffer;
  const OstrelRenderTarget* color = desc->color_target;
  const OstrelDepthTarget* depth = desc->depth_target;
  if (desc->clear_color && desc->discard_color && (depth || color)) {
    Fail(cb, "Render pass cannot clear and discard its color attachment");
    return nullptr;
  }
  if (!depth && !color) {
    Fail(cb, "Invalid render-pass description or attachments");
    return nullptr;
  }
  // Without a main colour target the pass is depth-only: extra targets and a resolve target are
  // refused, and the depth target supplies the sample count.
  if (!color) {
    if (desc->extra_color_target_count != 0) {
      Fail(cb, "Invalid extra color attachments for render pass");
      return nullptr;
    }
    if (desc->resolve_target) {
      Fail(cb, "Depth-only render pass cannot have a color resolve target");
      return nullptr;
    }
    if (!ValidSamples(depth->sample_count)) {
      Fail(cb, "Invalid render-pass sample count");
      return nullptr;
    }
  } else {
    // Three extras at most, since with the main target they fill the four entries of the
    // attachments array below.
    if (desc->extra_color_target_count < 0 || desc->extra_color_target_count >= 4 ||
        (desc->extra_color_target_count > 0 && !desc->extra_color_targets)) {
      Fail(cb, "Invalid extra color attachments for render pass");
      return nullptr;
    }
    if (!ValidSamples(color->sample_count)) {
      Fail(cb, "Invalid render-pass sample count");
      return nullptr;
    }
    if (depth && depth->sample_count != color->sample_count) {
      Fail(cb, "Render-pass color/depth sample counts do not match");
      return nullptr;
    }
  }
  // Tested after the description, so a malformed request is reported as such even when the command
  // buffer could not have begun a pass anyway.
  if (!cb->command_buffer || cb->failed || cb->render_pass_open || cb->compute_pass_open) {
    Fail(cb, "Command buffer cannot begin the requested render pass");
    return nullptr;
  }

  SDL_GPUColorTargetInfo attachments[4];
  uint32_t attachment_count = 0;
  if (color) {
    const OstrelRenderTarget* resolve = desc->resolve_target;
    int ok = color->texture != nullptr;
    // Resolving turns a multisampled image into a single-sample one of the same size and format: a
    // 4-sample 640 x 480 target needs a 1-sample 640 x 480 target to resolve into.
    if (ok && resolve)
      ok = resolve->texture && resolve->sample_count == 1 && color->sample_count > 1 &&
           resolve->width == color->width && resolve->height == color->height && resolve->format == color->format;
    // Every extra target is checked before the first attachment is built, which lets the later
    // loop dereference them without tests of its own.
    for (int32_t i = 0; ok && i < desc->extra_color_target_count; ++i) {
      const OstrelRenderTarget* extra = desc->extra_color_targets[i];
      ok = extra && extra->texture && extra->sample_count == color->sample_count;
    }
    if (!ok) {
      Fail(cb, "Invalid render-pass attachment or resolve target");
      return nullptr;
    }
    attachments[attachment_count] = ColorAttachment(color, desc);
    // RESOLVE keeps only the resolved image; the multisampled contents are undefined afterwards,
    // so a later pass cannot load them. The resolve texture is overwritten by the result, which is
    // why it may be cycled.
    if (resolve) {
      attachments[attachment_count].store_op = SDL_GPU_STOREOP_RESOLVE;
      attachments[attachment_count].resolve_texture = resolve->texture;
      attachments[attachment_count].cycle_resolve_texture = true;
    }
    ++attachment_count;
    for (int32_t i = 0; i < desc->extra_color_target_count; ++i)
      attachments[attachment_count++] = ColorAttachment(desc->extra_color_targets[i], desc);
  }
  SDL_GPUDepthStencilTargetInfo depth_info;
  SDL_zero(depth_info);
  if (depth) {
    depth_info.texture = depth->texture;
    depth_info.clear_depth = desc->clear_depth_value;
    // Unlike discard_color, which decides how the pass starts, discard_depth decides how it ends:
    // depth values serve the tests during the pass and are not kept for a later one.
    depth_info.load_op = desc->clear_depth ? SDL_GPU_LOADOP_CLEAR : SDL_GPU_LOADOP_LOAD;
    depth_info.store_op = desc->discard_depth ? SDL_GPU_STOREOP_DONT_CARE : SDL_GPU_STOREOP_STORE;
    // Stencil values are neither loaded nor stored, so they cannot carry over from one pass to the
    // next.
    depth_info.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
    depth_info.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
    depth_info.cycle = desc->clear_depth || desc->discard_depth;
  }
  // Allocated before the SDL pass opens, so running out of memory leaves no open pass behind. The
  // zero fill also leaves borrowed clear, which tells Ostrel_EndRenderPass that this record is its
  // to free.
  OstrelRenderPass* pass = (OstrelRenderPass*)SDL_calloc(1, sizeof(OstrelRenderPass));
  if (!pass) {
    Fail(cb, "Could not allocate the render-pass wrapper");
    return nullptr;
  }
  SDL_GPURenderPass* sdl_pass =
      SDL_BeginGPURenderPass(cb->command_buffer, attachment_count ? attachments : nullptr, attachment_count,
                             depth ? &depth_info : nullptr);
  if (!sdl_pass) {
    Ostrel_CommandBufferFail(cb, "SDL_BeginGPURenderPass failed: %s", SDL_GetError());
    SDL_free(pass);
    return nullptr;
  }
  cb->render_pass_open = 1;
  cb->render_pass = pass;
  pass->sdl_command_buffer = cb->command_buffer;
  pass->pass = sdl_pass;
  pass->command_buffer = cb;
  pass->output_rgb_scale = 1.0f;
  pass->sample_count = color ? color->sample_count : depth->sample_count;
  // 0 means no depth attachment; the texture formats start at 1, so it cannot be mistaken for one.
  pass->depth_format = depth ? depth->format : 0;
  pass->carried_flag = desc->carried_flag;
  // A width or height of zero or less means no viewport was requested, and SDL's initial state for
  // the pass stays. The scissor follows the same rule.
  if (desc->viewport_width > 0 && desc->viewport_height > 0)
    Ostrel_SetViewport(pass, desc->viewport_x, desc->viewport_y, desc->viewport_width, desc->viewport_height);
  if (desc->scissor_width > 0 && desc->scissor_height > 0)
    Ostrel_SetScissor(pass, desc->scissor_x, desc->scissor_y, desc->scissor_width, desc->scissor_height);
  return pass;
}

// Frees the record unless the pass is borrowed, so the caller must drop its pointer after this
// call. Null is accepted and does nothing.
void Ostrel_EndRenderPass(OstrelRenderPass* pass) {
  if (!pass) return;
  if (pass->borrowed) {
    // The compositor's presentation pass, lent to a direct swapchain layer:
    // its record is not ours to free and the compositor still draws into it.
    // Refused like the other misuses of a borrowed command buffer, which
    // fails the frame with the callback's fault rather than corrupting it.
    Ostrel_LogError("ostrel", "Cannot end the presentation pass lent to a direct swapchain layer");
    Fail(pass->command_buffer, "GPU command buffer recording failed");
    return;
  }
  OstrelCommandBuffer* cb = pass->command_buffer;
  // A pass detached by a submit or cancel (which ended the GPU pass) has no
  // command buffer left: only its record is freed.
  if (cb && cb->render_pass == pass) {
    SDL_EndGPURenderPass(pass->pass);
    cb->render_pass_open = 0;
    cb->render_pass = nullptr;
  }
  pass->carried_flag = 0;
  SDL_free(pass);
}

// Null or an unsupported count yields 1, so the result is a valid sample count for whatever pass
// is given.
int Ostrel_RenderPassGetSampleCount(const OstrelRenderPass* pass) {
  return pass && ValidSamples(pass->sample_count) ? pass->sample_count : 1;
}

OstrelTextureFormat Ostrel_RenderPassGetDepthFormat(const OstrelRenderPass* pass) {
  return pass ? pass->depth_format : 0;
}

// Falls back to 1, which leaves colours unscaled, for a null pass and for a zero or negative
// scale. A NaN fails the comparison and gives 1 as well.
float Ostrel_RenderPassOutputRgbScale(const OstrelRenderPass* pass) {
  return pass && pass->output_rgb_scale > 0.0f ? pass->output_rgb_scale : 1.0f;
}

// ---- compute passes ----

OstrelComputePass* Ostrel_BeginComputePass(const OstrelComputePassDesc* desc) {
  // Refusals from here to the nested-pass check return null without calling Fail, so they do not
  // by themselves fail the command buffer. Only a failed allocation or a failed SDL call does
  // that.
  if (!Device() || !desc) return nullptr;
  OstrelCommandBuffer* cb = desc->command_buffer;
  if (!cb || !cb->command_buffer || cb->failed || cb->render_pass_open) return nullptr;
  // The counts index the two fixed arrays below, so they are bounded before anything is written
  // there. An array pointer may be null as long as its count is 0.
  if (desc->storage_texture_count > OSTREL_COMPUTE_BINDING_CAPACITY ||
      desc->storage_buffer_count > OSTREL_COMPUTE_BINDING_CAPACITY)
    return nullptr;
  if ((desc->storage_texture_count && !desc->storage_textures) || (desc->storage_buffer_count && !desc->storage_buffers))
    return nullptr;
  SDL_GPUStorageTextureReadWriteBinding textures[OSTREL_COMPUTE_BINDING_CAPACITY];
  SDL_GPUStorageBufferReadWriteBinding buffers[OSTREL_COMPUTE_BINDING_CAPACITY];
  for (uint32_t i = 0; i < desc->storage_texture_count; ++i) {
    const OstrelStorageTextureBinding& b = desc->storage_textures[i];
    if (!b.texture || !b.texture->texture) return nullptr;
    // SDL takes the writable textures and buffers when the pass begins, hence the write flags
    // required here. Read-only ones are bound later, inside the pass, and need the read flags
    // instead.
    if (!(b.texture->usage & (OSTREL_TEXTURE_USAGE_COMPUTE_WRITE | OSTREL_TEXTURE_USAGE_COMPUTE_READ_WRITE)))
      return nullptr;
    if ((int32_t)b.mip_level >= b.texture->mip_count) return nullptr;
    SDL_zero(textures[i]);
    textures[i].texture = b.texture->texture;
    textures[i].mip_level = b.mip_level;
    textures[i].layer = b.layer;
    // A caller that asks for cycling must not count on the earlier contents, because SDL may put a
    // fresh resource in place of one still in use. The buffers below follow the same rule.
    textures[i].cycle = b.cycle != 0;
  }
  for (uint32_t i = 0; i < desc->storage_buffer_count; ++i) {
    const OstrelStorageBufferBinding& b = desc->storage_buffers[i];
    if (!b.buffer || !b.buffer->buffer || !(b.buffer->usage & OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_WRITE)) return nullptr;
    SDL_zero(buffers[i]);
    buffers[i].buffer = b.buffer->buffer;
    buffers[i].cycle = b.cycle != 0;
  }
  if (cb->compute_pass_open) {
    Ostrel_LogError("ostrel", "Nested compute passes are not supported on one command buffer");
    return nullptr;
  }
  // As for render passes, the record comes first, so a failed allocation leaves no SDL pass to
  // end.
  OstrelComputePass* record = (OstrelComputePass*)SDL_calloc(1, sizeof(OstrelComputePass));
  if (!record) {
    Fail(cb, "GPU command buffer recording failed");
    return nullptr;
  }
  SDL_GPUComputePass* pass = SDL_BeginGPUComputePass(cb->command_buffer, textures, desc->storage_texture_count,
                                                     buffers, desc->storage_buffer_count);
  if (!pass) {
    Ostrel_LogError("ostrel", "SDL_BeginGPUComputePass failed: %s", SDL_GetError());
    Fail(cb, "GPU command buffer recording failed");
    SDL_free(record);
    return nullptr;
  }
  record->sdl_command_buffer = cb->command_buffer;
  record->pass = pass;
  record->command_buffer = cb;
  record->flag = desc->flag;
  cb->compute = record;
  cb->compute_pass_open = 1;
  return record;
}

void Ostrel_EndComputePass(OstrelComputePass* pass) {
  if (!pass) return;
  OstrelCommandBuffer* cb = pass->command_buffer;
  // As for render passes: a detached pass only has its record freed.
  if (cb && cb->compute == pass) {
    SDL_EndGPUComputePass(pass->pass);
    // Clearing both fields lets the command buffer begin another pass of either kind.
    cb->compute = nullptr;
    cb->compute_pass_open = 0;
  }
  SDL_free(pass);
}

// ---- graphics bindings ----

void Ostrel_BindGraphicsPipeline(OstrelRenderPass* pass, OstrelGraphicsPipeline* pipeline) {
  // A refused bind leaves the previously bound pipeline in force, and later draws go on using it.
  if (!pass || !pass->pass || !pipeline || !pipeline->pipeline) return;
  SDL_BindGPUGraphicsPipeline(pass->pass, pipeline->pipeline);
}

// The offset is in bytes and must fall inside the buffer: for a size of 256, 255 passes and 256 is
// refused. Whether the vertices drawn also fit is up to the caller.
void Ostrel_BindVertexBuffer(OstrelRenderPass* pass, uint32_t slot, OstrelBuffer* buffer, uint32_t offset) {
  if (!pass || !pass->pass || !buffer || !buffer->buffer || !(buffer->usage & OSTREL_BUFFER_USAGE_VERTEX) ||
      offset >= buffer->size)
    return;
  SDL_GPUBufferBinding binding = {buffer->buffer, offset};
  SDL_BindGPUVertexBuffers(pass->pass, slot, &binding, 1);
}

// index_size is a selector, not a byte count: 1 picks 32-bit indices and any other value, 2 and 4
// included, picks 16-bit ones.
void Ostrel_BindIndexBuffer(OstrelRenderPass* pass, OstrelBuffer* buffer, int32_t index_size, uint32_t offset) {
  if (!pass || !pass->pass || !buffer || !buffer->buffer || !(buffer->usage & OSTREL_BUFFER_USAGE_INDEX) ||
      offset >= buffer->size)
    return;
  SDL_GPUBufferBinding binding = {buffer->buffer, offset};
  SDL_BindGPUIndexBuffer(pass->pass, &binding,
                         index_size == 1 ? SDL_GPU_INDEXELEMENTSIZE_32BIT : SDL_GPU_INDEXELEMENTSIZE_16BIT);
}

void Ostrel_BindTextureSampler(OstrelRenderPass* pass, int32_t stage, uint32_t slot, OstrelTexture* texture,
                               OstrelSampler* sampler) {
  if (!pass || !pass->pass || !texture || !texture->texture || !sampler || !sampler->sampler ||
      !(texture->usage & OSTREL_TEXTURE_USAGE_SAMPLED))
    return;
  SDL_GPUTextureSamplerBinding binding = {texture->texture, sampler->sampler};
  // Any stage other than 0 goes to the fragment shader, whereas Ostrel_BindUniformData refuses
  // stages other than 0 and 1.
  if (stage == 0)
    SDL_BindGPUVertexSamplers(pass->pass, slot, &binding, 1);
  else
    SDL_BindGPUFragmentSamplers(pass->pass, slot, &binding, 1);
}

void Ostrel_BindStorageBuffer(OstrelRenderPass* pass, int32_t stage, uint32_t slot, OstrelBuffer* buffer) {
  if (!pass || !pass->pass || !buffer || !buffer->buffer ||
      !(buffer->usage & OSTREL_BUFFER_USAGE_GRAPHICS_STORAGE_READ))
    return;
  if (stage == 0)
    SDL_BindGPUVertexStorageBuffers(pass->pass, slot, &buffer->buffer, 1);
  else
    SDL_BindGPUFragmentStorageBuffers(pass->pass, slot, &buffer->buffer, 1);
  // Reached only when the bind was passed to SDL, so refused calls do not count.
  Stats().storage_buffer_binds++;
}

// Keeps a total and a peak: after a reset, pushes of 64, 256 and 128 bytes give 448 and 256.
static void CountUniform(uint32_t size) {
  Stats().uniform_bytes += size;
  if (size > Stats().largest_uniform_push) Stats().largest_uniform_push = size;
}

void Ostrel_BindUniformData(OstrelRenderPass* pass, int32_t stage, uint32_t slot, const void* data, uint32_t size) {
  // SDL keeps uniform data on the command buffer rather than the pass, which is why that pointer
  // is the one tested. Pushed data serves the draws that follow until the slot is pushed again.
  if (!pass || !pass->sdl_command_buffer || (stage != 0 && stage != 1) || !data || size == 0) return;
  // A push of exactly the limit is accepted. A larger one is dropped whole, never cut short, so
  // later draws still see what the slot held before.
  if (size > OSTREL_UNIFORM_LIMIT) {
    SDL_LogError(SDL_LOG_CATEGORY_RENDER,
                 "Ostrel_BindUniformData rejected %s slot %u: %u bytes exceeds the %u-byte uniform limit; use a "
                 "storage buffer",
                 stage == 0 ? "vertex" : "fragment", slot, size, (unsigned)OSTREL_UNIFORM_LIMIT);
    return;
  }
  if (stage == 0)
    SDL_PushGPUVertexUniformData(pass->sdl_command_buffer, slot, data, size);
  else
    SDL_PushGPUFragmentUniformData(pass->sdl_command_buffer, slot, data, size);
  CountUniform(size);
}

void Ostrel_SetViewport(OstrelRenderPass* pass, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!pass || !pass->pass || width < 1 || height < 1) return;
  // The depth range is fixed at 0 to 1; only the rectangle can be chosen.
  SDL_GPUViewport viewport = {(float)x, (float)y, (float)width, (float)height, 0.0f, 1.0f};
  SDL_SetGPUViewport(pass->pass, &viewport);
}

void Ostrel_SetScissor(OstrelRenderPass* pass, int32_t x, int32_t y, int32_t width, int32_t height) {
  // An empty rectangle is ignored and the earlier scissor stays, rather than everything being
  // clipped away. A caller whose clip area is empty has to skip its draws itself.
  if (!pass || !pass->pass || width < 1 || height < 1) return;
  SDL_Rect rect = {x, y, width, height};
  SDL_SetGPUScissor(pass->pass, &rect);
}

void Ostrel_Draw(OstrelRenderPass* pass, uint32_t vertex_count, uint32_t first_vertex) {
  // Forwards with one instance, so plain and instanced draws share one set of checks.
  Ostrel_DrawInstanced(pass, vertex_count, 1, first_vertex);
}

void Ostrel_DrawIndexed(OstrelRenderPass* pass, uint32_t index_count, uint32_t first_index, int32_t vertex_offset) {
  Ostrel_DrawIndexedInstanced(pass, index_count, 1, first_index, vertex_offset);
}

void Ostrel_DrawInstanced(OstrelRenderPass* pass, uint32_t vertex_count, uint32_t instance_count,
                          uint32_t first_vertex) {
  if (!pass || !pass->pass || vertex_count == 0 || instance_count == 0) return;
  // The first instance is fixed at 0; to start further into per-instance data, bind its vertex
  // buffer with an offset.
  SDL_DrawGPUPrimitives(pass->pass, vertex_count, instance_count, first_vertex, 0);
}

// SDL adds vertex_offset to each index it reads: index 5 with an offset of 100 fetches vertex 105.
// Several meshes can thus share one vertex buffer without rewriting their indices.
void Ostrel_DrawIndexedInstanced(OstrelRenderPass* pass, uint32_t index_count, uint32_t instance_count,
                                 uint32_t first_index, int32_t vertex_offset) {
  if (!pass || !pass->pass || index_count == 0 || instance_count == 0) return;
  SDL_DrawGPUIndexedPrimitives(pass->pass, index_count, instance_count, first_index, vertex_offset, 0);
}

// ---- compute bindings ----

static int ComputeOpen(const OstrelComputePass* pass) {
  // The command buffer must still point back at this record, so a pass detached by a submit or
  // cancel records nothing more. The record itself is read here, so it must not have been freed
  // yet.
  return pass && pass->pass && pass->command_buffer && pass->command_buffer->compute == pass;
}

void Ostrel_BindComputePipeline(OstrelComputePass* pass, OstrelComputePipeline* pipeline) {
  if (!ComputeOpen(pass) || !pipeline || !pipeline->pipeline) return;
  // SDL needs a pipeline bound before a dispatch, so this comes ahead of Ostrel_DispatchCompute in
  // each pass.
  SDL_BindGPUComputePipeline(pass->pass, pipeline->pipeline);
}

void Ostrel_BindComputeTextureSampler(OstrelComputePass* pass, uint32_t slot, OstrelTexture* texture,
                                      OstrelSampler* sampler) {
  if (!ComputeOpen(pass) || !texture || !texture->texture || !sampler || !sampler->sampler ||
      !(texture->usage & OSTREL_TEXTURE_USAGE_SAMPLED))
    return;
  SDL_GPUTextureSamplerBinding binding = {texture->texture, sampler->sampler};
  SDL_BindGPUComputeSamplers(pass->pass, slot, &binding, 1);
}

void Ostrel_BindComputeStorageTexture(OstrelComputePass* pass, uint32_t slot, OstrelTexture* texture) {
  // Needs the read flag alone; a texture the shader writes goes into the description given to
  // Ostrel_BeginComputePass.
  if (!ComputeOpen(pass) || !texture || !texture->texture || !(texture->usage & OSTREL_TEXTURE_USAGE_COMPUTE_READ))
    return;
  SDL_BindGPUComputeStorageTextures(pass->pass, slot, &texture->texture, 1);
}

void Ostrel_BindComputeStorageBuffer(OstrelComputePass* pass, uint32_t slot, OstrelBuffer* buffer) {
  if (!ComputeOpen(pass) || !buffer || !buffer->buffer || !(buffer->usage & OSTREL_BUFFER_USAGE_COMPUTE_STORAGE_READ))
    return;
  SDL_BindGPUComputeStorageBuffers(pass->pass, slot, &buffer->buffer, 1);
  Stats().storage_buffer_binds++;
}

void Ostrel_BindComputeUniformData(OstrelComputePass* pass, uint32_t slot, const void* data, uint32_t size) {
  if (!ComputeOpen(pass) || !data || size == 0) return;
  if (size > OSTREL_UNIFORM_LIMIT) {
    SDL_LogError(SDL_LOG_CATEGORY_RENDER,
                 "Ostrel_BindComputeUniformData rejected slot %u: %u bytes exceeds the %u-byte uniform limit; use a "
                 "storage buffer",
                 slot, size, (unsigned)OSTREL_UNIFORM_LIMIT);
    return;
  }
  SDL_PushGPUComputeUniformData(pass->sdl_command_buffer, slot, data, size);
  // Adds to the same counters as the graphics pushes, so the totals do not tell the two apart.
  CountUniform(size);
}

// Counts are in workgroups, not threads: covering 1920 pixels with a shader of 8 threads across
// takes 240 groups. A zero in any direction means no work, and the call is dropped.
void Ostrel_DispatchCompute(OstrelComputePass* pass, uint32_t groups_x, uint32_t groups_y, uint32_t groups_z) {
  if (!ComputeOpen(pass) || groups_x == 0 || groups_y == 0 || groups_z == 0) return;
  SDL_DispatchGPUCompute(pass->pass, groups_x, groups_y, groups_z);
}

void Ostrel_GetRenderDataStats(OstrelRenderDataStats* out) {
  // Hands out a copy, so later binds and pushes do not alter what the caller holds.
  if (out) *out = Stats();
}

// Clears the peak along with the totals, so the next largest push is measured from this point on.
void Ostrel_ResetRenderDataStats(void) { std::memset(&Stats(), 0, sizeof Stats()); }
