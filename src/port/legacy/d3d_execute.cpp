/*
 * Turns the triangles of an execute buffer into draw records and later plays them into a render
 * pass. D3DCompat_ExecuteBuffer walks the instructions on a copy of the device's state, gathers
 * runs in scratch arrays, finds their pipelines and samplers, and then appends to the device's
 * batch, which D3DCompat_FlushSceneSegment uploads, draws and empties. The caches, shaders, white
 * texture and scratch arrays are globals shared by all devices. Recorded draws keep plain pointers
 * to cached objects, so D3DCompat_ReleaseCaches must come after a pending batch was flushed or
 * dropped.
 */
#include "port/legacy/d3d_execute.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/render_pass.h"
#include "ostrel/platform/log.h"
#include "port/legacy/ddraw_present.h"

static const char kCategory[] = "ostrel.dx5";

// Raising the error does not leave the calling function: callers still clean up and return 0
// themselves.
static void Fatal(const char* step) { Ostrel_RequestFatalRendererError(step); }

// A run of consecutive triangles of equal state, as indices into the scratch
// index array.
struct Run {
  // The raw handle; it is resolved to a texture when the run is copied into the batch, where 0, an
  // out-of-range handle or an empty slot becomes the white texture.
  uint32_t texture_handle;
  D3DDrawState state;
  // Counted from the start of g_runIndices, not of the batch; the batch's index count is added
  // when the draw record is written.
  uint32_t first_index, index_count;
  // Both stay unset during the instruction walk and are filled in by a second pass over the runs.
  OstrelGraphicsPipeline* pipeline;
  OstrelSampler* sampler;
};

// A node of a singly linked list. The key is eight 32-bit words without padding, so memcmp can
// compare it whole.
struct PipelineEntry {
  uint32_t key[8];
  OstrelGraphicsPipeline* pipeline;
  PipelineEntry* next;
};

// Keyed on the raw state values rather than on the descriptor made from them, so two values that
// lead to the same descriptor hold separate samplers.
struct SamplerEntry {
  uint32_t min_filter, mag_filter, wrap;
  OstrelSampler* sampler;
  SamplerEntry* next;
};

// List heads. New entries go in front, and nothing is evicted before D3DCompat_ReleaseCaches,
// which is what lets draw records hold the pipeline and sampler pointers.
static PipelineEntry* g_pipelines;
static SamplerEntry* g_samplers;
static OstrelShader* g_vertexShader;
static OstrelShader* g_fragmentShader;
static OstrelTexture* g_whiteTexture;
// Scratch for one D3DCompat_ExecuteBuffer call: the contents mean nothing afterwards, but the
// memory is kept for the next buffer.
static Run* g_runs;
static uint32_t g_runCapacity;
static uint16_t* g_runIndices;
static uint32_t g_runIndexCapacity;

// ---------------------------------------------------------------------------
// Render states

// An unexpected token is reported once while the caches live: the game's
// state block sets the same ones again at every device open and scene.
static uint8_t g_reportedTokens[256 / 8];
// Tokens of 256 and above share this one flag, so just the first of them is reported.
static bool g_reportedLargeToken;

// Marks the token as seen and tells whether it was new. Token 26 lives in byte 3 (26 >> 3) under
// mask 4 (bit 26 & 7 = 2).
static bool FirstReport(DWORD token) {
  if (token >= 256) {
    bool first = !g_reportedLargeToken;
    g_reportedLargeToken = true;
    return first;
  }
  uint8_t bit = (uint8_t)(1u << (token & 7));
  bool first = (g_reportedTokens[token >> 3] & bit) == 0;
  g_reportedTokens[token >> 3] |= bit;
  return first;
}

// Stores switches as exactly 0 or 1, because runs are merged by comparing the state's bytes: a
// ZWRITEENABLE of 5 and one of 1 must give equal states.
void D3DCompat_ApplyRenderState(D3DRenderState* state, DWORD token, DWORD value) {
  D3DDrawState& draw = state->draw;
  switch (token) {
    case D3DRENDERSTATE_TEXTUREHANDLE: state->texture_handle = value; break;
    // Everything except CLAMP repeats the texture.
    case D3DRENDERSTATE_TEXTUREADDRESS: draw.wrap = value == D3DTADDRESS_CLAMP ? 0 : 1; break;
    case D3DRENDERSTATE_ZWRITEENABLE: draw.depth_write = value ? 1 : 0; break;
    case D3DRENDERSTATE_ALPHATESTENABLE: draw.alpha_test = value ? 1 : 0; break;
    // Kept as given; D3DCompat_SamplerDesc later treats all values other than D3DFILTER_LINEAR as
    // nearest.
    case D3DRENDERSTATE_TEXTUREMAG: draw.mag_filter = value; break;
    case D3DRENDERSTATE_TEXTUREMIN:
      // A value outside the known filters becomes nearest here, so the sampler code's comparisons
      // by range see known filters from this path.
      draw.min_filter = value >= D3DFILTER_NEAREST && value <= D3DFILTER_LINEARMIPLINEAR ? value : D3DFILTER_NEAREST;
      break;
    // Not checked here: the number goes into the pipeline key and, as a float, to the fragment
    // shader.
    case D3DRENDERSTATE_TEXTUREMAPBLEND: draw.texture_blend = value; break;
    // Translates to the numbering the pipeline description takes. The 0 of the default case has a
    // second effect: together with depth_write 0 it makes PipelineFor switch the depth test off.
    case D3DRENDERSTATE_ZFUNC:
      switch (value) {
        case D3DCMP_LESS: draw.depth_compare = 1; break;
        case D3DCMP_LESSEQUAL: draw.depth_compare = 2; break;
        case D3DCMP_EQUAL: draw.depth_compare = 3; break;
        case D3DCMP_GREATER: draw.depth_compare = 4; break;
        case D3DCMP_GREATEREQUAL: draw.depth_compare = 5; break;
        default: draw.depth_compare = 0; break;  // never, not equal and always all draw as always
      }
      break;
    // Blending is on or off with one fixed equation, chosen in PipelineFor; the SRCBLEND and
    // DESTBLEND values below are accepted but do not change it.
    case D3DRENDERSTATE_ALPHABLENDENABLE: draw.blending = value ? 1 : 0; break;
    case D3DRENDERSTATE_FOGENABLE:
      if (value) Ostrel_LogWarn(kCategory, "std3D fog is not implemented yet");
      break;
    // The flight renderer's initial states: what they ask for is how every
    // draw is made here anyway (perspective-correct, Gouraud, solid, not
    // culled, depth testing by ZFUNC and ZWRITEENABLE), or has no meaning
    // on this device (dither, subpixel, anti-aliasing, stippled alpha,
    // specular, wrapping of coordinates).
    case D3DRENDERSTATE_TEXTUREPERSPECTIVE:
    case D3DRENDERSTATE_WRAPU:
    case D3DRENDERSTATE_WRAPV:
    case D3DRENDERSTATE_ZENABLE:
    case D3DRENDERSTATE_FILLMODE:
    case D3DRENDERSTATE_SHADEMODE:
    case D3DRENDERSTATE_CULLMODE:
    case D3DRENDERSTATE_DITHERENABLE:
    case D3DRENDERSTATE_SPECULARENABLE:
    case D3DRENDERSTATE_SUBPIXEL:
    case D3DRENDERSTATE_SUBPIXELX:
    case D3DRENDERSTATE_STIPPLEDALPHA:
    case D3DRENDERSTATE_ANTIALIAS:
    case D3DRENDERSTATE_MONOENABLE:
    case D3DRENDERSTATE_SRCBLEND:
    case D3DRENDERSTATE_DESTBLEND:
    case D3DRENDERSTATE_ALPHAFUNC:
    case D3DRENDERSTATE_FOGCOLOR:
    case D3DRENDERSTATE_FOGTABLEMODE:
    case D3DRENDERSTATE_FOGTABLESTART:
    case D3DRENDERSTATE_FOGTABLEEND: break;
    default:
      if (FirstReport(token)) Ostrel_LogWarn(kCategory, "Unexpected D3DRENDERSTATE token %u in execute buffer", token);
      break;
  }
}

// ---------------------------------------------------------------------------
// Instruction walk

// Calls `visit` (opcode, record size, record count, records) for each
// instruction of the range up to EXIT. Returns 0 when an instruction's header
// or records run past the range: the buffer is malformed and nothing after
// that point can be trusted, so the recording fails instead of stopping
// quietly.
template <class Visit>
static int WalkInstructions(const uint8_t* memory, uint32_t offset, uint32_t length, Visit visit) {
  // Positions are counted from the start of the memory, in 64 bits so that offset plus length
  // cannot wrap.
  uint64_t at = offset, end = (uint64_t)offset + length;
  while (at < end) {
    if (end - at < sizeof(D3DINSTRUCTION)) return 0;
    D3DINSTRUCTION instruction;
    // Copied out because record sizes are arbitrary byte counts, so a later header may sit at an
    // address that is not aligned for the struct.
    std::memcpy(&instruction, memory + at, sizeof instruction);
    uint64_t bytes = (uint64_t)instruction.bSize * instruction.wCount;
    // The subtraction cannot wrap, since the header was just found to fit. With 20 bytes left and
    // a 4-byte header, two 8-byte records (16) fit and three (24) fail the walk.
    if (bytes > end - at - sizeof instruction) return 0;
    // Tested after the size check, so even an EXIT whose claimed records overrun the range counts
    // as malformed.
    if (instruction.bOpcode == D3DOP_EXIT) return 1;
    visit(instruction.bOpcode, instruction.bSize, instruction.wCount, memory + at + sizeof instruction);
    // Moves on by the header even when there are no records, so the loop always advances; records
    // the visitor skipped are stepped over the same way.
    at += sizeof instruction + bytes;
  }
  // Running out of range exactly at an instruction's end is a success, with or without an EXIT.
  return 1;
}

// Records shorter than the published 8 bytes cannot be read as triangles or
// states; such an instruction is skipped.
static bool RecordsReadable(uint8_t opcode, uint8_t size) {
  // Longer records are accepted: callers step by the record's own size and read just the leading
  // struct.
  if (size >= 8) return true;
  Ostrel_LogWarn(kCategory, "Unexpected record size %u for execute-buffer opcode %u", size, opcode);
  return false;
}

// Needs a size that passed RecordsReadable, or the copy below would read beyond the record.
// Records are applied in order, so of two for the same token the later one wins.
static void ApplyStates(D3DRenderState* state, uint8_t size, uint16_t count, const uint8_t* records) {
  for (uint32_t i = 0; i < count; ++i) {
    D3DSTATE record;
    std::memcpy(&record, records + (size_t)i * size, sizeof record);
    D3DCompat_ApplyRenderState(state, record.drstRenderStateType, record.dwArg[0]);
  }
}

static void WarnOpcode(uint8_t opcode) { Ostrel_LogWarn(kCategory, "Unexpected execute-buffer opcode %u", opcode); }

// ---------------------------------------------------------------------------
// Caches

static int LoadShaders(void) {
  if (!g_vertexShader) {
    OstrelShaderDesc desc = {"ostrel_dx5_projected_triangle.vert", 0, 0, 1, 0};
    g_vertexShader = Ostrel_CreateShader(&desc);
    if (!g_vertexShader) {
      Ostrel_LogError(kCategory, "Failed to load DX5 projected triangle vertex shader");
      return 0;
    }
  }
  if (!g_fragmentShader) {
    OstrelShaderDesc desc = {"ostrel_dx5_projected_triangle.frag", 1, 1, 1, 0};
    g_fragmentShader = Ostrel_CreateShader(&desc);
    if (!g_fragmentShader) {
      Ostrel_LogError(kCategory, "Failed to load DX5 projected triangle fragment shader");
      return 0;
    }
  }
  return 1;
}

// Returns the pipeline for a state, creating it on a miss. A failure is not remembered, so a later
// run with the same state tries again. The cache keeps ownership of the result.
static OstrelGraphicsPipeline* PipelineFor(const D3DDrawState& state) {
  // Depth writes need the test stage switched on, even when everything passes: compare 0 with
  // write 1 gives 1, and both at 0 gives 0.
  uint32_t depth_test = state.depth_compare || state.depth_write ? 1 : 0;
  // Filters and wrap are left out because they belong to the sampler, and the texture handle
  // because it is bound per draw.
  uint32_t key[8] = {OSTREL_TEXTURE_RGBA8,  OSTREL_TEXTURE_D16, depth_test,     state.depth_write,
                     state.depth_compare, state.alpha_test,  state.blending, state.texture_blend};
  for (PipelineEntry* entry = g_pipelines; entry; entry = entry->next)
    if (std::memcmp(entry->key, key, sizeof key) == 0) return entry->pipeline;
  if (!LoadShaders()) return nullptr;
  OstrelVertexBufferLayout layout = {0, sizeof(D3DGpuVertex), 0};
  // The specular colour is converted with the vertex, but no attribute passes it to the shader.
  OstrelVertexAttribute attributes[3] = {
      {0, 0, 3, offsetof(D3DGpuVertex, x)},       // four floats
      {1, 0, 4, offsetof(D3DGpuVertex, colour)},  // four normalised bytes
      {2, 0, 1, offsetof(D3DGpuVertex, u)},       // two floats
  };
  OstrelGraphicsPipelineDesc desc = {};
  desc.vertex_shader = g_vertexShader;
  desc.fragment_shader = g_fragmentShader;
  desc.vertex_buffers = &layout;
  desc.vertex_buffer_count = 1;
  desc.vertex_attributes = attributes;
  desc.vertex_attribute_count = 3;
  desc.color_format = OSTREL_TEXTURE_RGBA8;
  desc.depth_format = OSTREL_TEXTURE_D16;
  desc.depth_test_enabled = (int32_t)depth_test;
  desc.depth_write_enabled = (int32_t)state.depth_write;
  desc.depth_compare = (int32_t)state.depth_compare;
  desc.sample_count = 1;
  if (state.blending) desc.blend = {1, 6, 7, 0, 6, 7, 0, 0, 0};  // source alpha, one minus source alpha, add
  else desc.blend = {0, 1, 0, 0, 1, 0, 0, 0, 0};                  // one, zero
  // Allocated before the pipeline, so that running out of memory leaves no GPU object to destroy.
  PipelineEntry* entry = (PipelineEntry*)std::calloc(1, sizeof(PipelineEntry));
  OstrelGraphicsPipeline* pipeline = entry ? Ostrel_CreateGraphicsPipeline(&desc) : nullptr;
  if (!pipeline) {
    Ostrel_LogError(kCategory, "Failed to create projected triangle pipeline");
    std::free(entry);
    return nullptr;
  }
  std::memcpy(entry->key, key, sizeof key);
  entry->pipeline = pipeline;
  // Linked in only once complete, so a search cannot meet an entry without a pipeline.
  entry->next = g_pipelines;
  g_pipelines = entry;
  return pipeline;
}

// In the names of the mipmapped filters the part before MIP tells how levels are mixed and the
// part after it how texels are. LINEARMIPNEAREST therefore gives min_filter 0 with mip_mode 1, and
// MIPLINEAR gives min_filter 1 with mip_mode 0.
OstrelSamplerDesc D3DCompat_SamplerDesc(uint32_t min_filter, uint32_t mag_filter, uint32_t wrap) {
  OstrelSamplerDesc desc = {};
  desc.min_filter = min_filter == D3DFILTER_LINEAR || min_filter == D3DFILTER_MIPLINEAR ||
                            min_filter == D3DFILTER_LINEARMIPLINEAR
                        ? 1
                        : 0;
  desc.mag_filter = mag_filter == D3DFILTER_LINEAR ? 1 : 0;
  desc.mip_mode = min_filter == D3DFILTER_LINEARMIPNEAREST || min_filter == D3DFILTER_LINEARMIPLINEAR ? 1 : 0;
  // The two filters without MIP stay at level 0 even when the texture has a chain. A limit of 16
  // is beyond the last level of any texture up to 65,536 texels wide. The test relies on the four
  // MIP filters being consecutive values.
  desc.max_lod = min_filter >= D3DFILTER_MIPNEAREST && min_filter <= D3DFILTER_LINEARMIPLINEAR ? 16.0f : 0.0f;
  int32_t address = wrap == 1 ? 1 : 0;  // repeat, or clamp to edge
  desc.address_u = desc.address_v = desc.address_w = address;
  return desc;
}

// Works as PipelineFor does: search, create on a miss, and link the entry in front once the
// sampler exists.
static OstrelSampler* SamplerFor(const D3DDrawState& state) {
  for (SamplerEntry* entry = g_samplers; entry; entry = entry->next)
    if (entry->min_filter == state.min_filter && entry->mag_filter == state.mag_filter && entry->wrap == state.wrap)
      return entry->sampler;
  OstrelSamplerDesc desc = D3DCompat_SamplerDesc(state.min_filter, state.mag_filter, state.wrap);
  SamplerEntry* entry = (SamplerEntry*)std::calloc(1, sizeof(SamplerEntry));
  OstrelSampler* sampler = entry ? Ostrel_CreateSampler(&desc) : nullptr;
  if (!sampler) {
    Ostrel_LogError(kCategory, "Failed to create std3D sampler");
    std::free(entry);
    return nullptr;
  }
  entry->min_filter = state.min_filter;
  entry->mag_filter = state.mag_filter;
  entry->wrap = state.wrap;
  entry->sampler = sampler;
  entry->next = g_samplers;
  g_samplers = entry;
  return sampler;
}

// Must succeed before draws are recorded, because they fall back on this texture. The global is
// set after the upload, so a texture without its pixel is not kept and a later call starts afresh.
static int EnsureWhiteTexture(void) {
  if (g_whiteTexture) return 1;
  OstrelTextureDesc desc = {};
  desc.width = desc.height = 1;
  desc.mip_count = 1;
  desc.format = OSTREL_TEXTURE_RGBA8;
  desc.usage = OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_UPLOAD;
  OstrelTexture* texture = Ostrel_CreateTexture(&desc);
  if (!texture) {
    Fatal("classic white fallback texture creation");
    return 0;
  }
  // All four bytes are equal, so the channel order of the upload format makes no difference.
  static const uint32_t kWhite = 0xFFFFFFFFu;
  OstrelTextureUpload upload = {};
  upload.texture = texture;
  upload.width = upload.height = 1;
  upload.pixels = &kWhite;
  upload.pitch = 4;
  upload.format = OSTREL_PIXEL_ABGR8888;
  if (!Ostrel_UploadTextureData(&upload)) {
    Ostrel_DestroyTexture(texture);
    Fatal("classic white fallback texture upload");
    return 0;
  }
  g_whiteTexture = texture;
  return 1;
}

OstrelTexture* D3DCompat_WhiteTexture(void) { return g_whiteTexture; }

// Grows an array to hold `need` entries, doubling from at least `minimum`.
static int Grow(void** array, uint32_t* capacity, uint64_t need, size_t entry_size, uint32_t minimum) {
  // Arrays do not shrink. Needs a nonzero minimum, since doubling from 0 would not end.
  if (need <= *capacity) return 1;
  // Example: a capacity of 256 and a need of 700 go through 512 to 1,024.
  uint64_t size = *capacity > minimum ? *capacity : minimum;
  while (size < need) size *= 2;
  // Doubling may pass the 32-bit capacity, in which case the exact need is taken; callers keep
  // that within 32 bits.
  if (size > UINT32_MAX) size = need;
  // On failure realloc leaves the old block alone, so the array and capacity stay valid and owned
  // by the caller.
  void* grown = std::realloc(*array, (size_t)size * entry_size);
  if (!grown) return 0;
  *array = grown;
  *capacity = (uint32_t)size;
  return 1;
}

// Called with the instruction length in bytes, which is more than enough: a triangle record takes
// at least 8 bytes and yields three indices and at most one new run. In 84 bytes, one 4-byte
// header and ten triangles make 30 indices and up to ten runs. AddTriangle relies on this and does
// no bounds checks.
static int GrowScratch(uint32_t entries) {
  return Grow((void**)&g_runs, &g_runCapacity, entries, sizeof(Run), 1) &&
         Grow((void**)&g_runIndices, &g_runIndexCapacity, entries, sizeof(uint16_t), 1);
}

// Leaves every global as at program start, so the caches can be filled again later. Batches are
// not touched: one that still holds draws would keep pointers to destroyed objects.
void D3DCompat_ReleaseCaches(void) {
  // The head moves on before the entry is freed, as its next pointer is gone afterwards.
  while (PipelineEntry* entry = g_pipelines) {
    g_pipelines = entry->next;
    Ostrel_DestroyGraphicsPipeline(entry->pipeline);
    std::free(entry);
  }
  while (SamplerEntry* entry = g_samplers) {
    g_samplers = entry->next;
    Ostrel_DestroySampler(entry->sampler);
    std::free(entry);
  }
  Ostrel_DestroyShader(g_vertexShader);
  Ostrel_DestroyShader(g_fragmentShader);
  Ostrel_DestroyTexture(g_whiteTexture);
  g_vertexShader = g_fragmentShader = nullptr;
  g_whiteTexture = nullptr;
  std::free(g_runs);
  std::free(g_runIndices);
  g_runs = nullptr;
  g_runIndices = nullptr;
  // Must go to 0 together with the pointers, or Grow would take the missing arrays for large
  // enough.
  g_runCapacity = g_runIndexCapacity = 0;
  std::memset(g_reportedTokens, 0, sizeof g_reportedTokens);
  g_reportedLargeToken = false;
}

// Clearing the whole struct discards draws not yet flushed and leaves null pointers with zero
// capacities, from which Grow and EnsureBuffer can start again.
void D3DCompat_ReleaseBatch(D3DBatch* batch) {
  Ostrel_DestroyBuffer(batch->vertex_buffer);
  Ostrel_DestroyBuffer(batch->index_buffer);
  std::free(batch->vertices);
  std::free(batch->indices);
  std::free(batch->draws);
  std::memset(batch, 0, sizeof *batch);
}

// ---------------------------------------------------------------------------
// Recording

static D3DGpuVertex ConvertVertex(const uint8_t* at) {
  // Copied out because the caller's bytes need not be aligned for the struct.
  D3DTLVERTEX source;
  std::memcpy(&source, at, sizeof source);
  D3DGpuVertex vertex;
  // The coordinates are already in screen space, so they are passed on untransformed; the viewport
  // travels separately in the draw's uniforms.
  vertex.x = source.sx;
  vertex.y = source.sy;
  vertex.z = source.sz;
  vertex.rhw = source.rhw;
  // Takes a colour packed as 0xAARRGGBB apart into red, green, blue, alpha bytes: 0x80FF4020
  // becomes FF 40 20 80.
  auto bytes = [](D3DCOLOR c, uint8_t* out) {
    out[0] = (uint8_t)(c >> 16);
    out[1] = (uint8_t)(c >> 8);
    out[2] = (uint8_t)c;
    out[3] = (uint8_t)(c >> 24);
  };
  bytes(source.color, vertex.colour);
  bytes(source.specular, vertex.specular);
  vertex.u = source.tu;
  vertex.v = source.tv;
  return vertex;
}

// Appends a triangle to the last run when its state matches, else starts one.
static void AddTriangle(const D3DRenderState& state, const D3DTRIANGLE& triangle, uint32_t* run_count,
                        uint32_t* index_count) {
  // Only the last run is a candidate, because draw order must hold for blending and depth: states
  // A, B, A give three runs. Setting a state and setting it back with no triangle between does not
  // split a run, since the state is looked at when a triangle arrives.
  Run* last = *run_count ? &g_runs[*run_count - 1] : nullptr;
  if (!last || last->texture_handle != state.texture_handle ||
      std::memcmp(&last->state, &state.draw, sizeof state.draw) != 0) {
    last = &g_runs[(*run_count)++];
    last->texture_handle = state.texture_handle;
    last->state = state.draw;
    last->first_index = *index_count;
    last->index_count = 0;
  }
  // The corners stay relative to this buffer's first vertex; the draw's base_vertex shifts them to
  // their place in the batch.
  g_runIndices[(*index_count)++] = triangle.wV1;
  g_runIndices[(*index_count)++] = triangle.wV2;
  g_runIndices[(*index_count)++] = triangle.wV3;
  last->index_count += 3;
}

// Fills eight floats. Without a viewport the whole surface is used, so the device must have a
// surface.
static void ViewportUniforms(const D3DDevice* device, float* out) {
  if (const D3DViewport* viewport = device->viewport) {
    out[0] = (float)viewport->x;
    out[1] = (float)viewport->y;
    out[2] = (float)viewport->width;
    out[3] = (float)viewport->height;
  } else {
    out[0] = out[1] = 0.0f;
    out[2] = (float)device->surface->width;
    out[3] = (float)device->surface->height;
  }
  out[4] = 1.0f;
  out[5] = out[6] = out[7] = 0.0f;
}

// Only the render states are followed: nothing is drawn.
static int TrackStates(D3DDevice* device, const D3DExecBuf* buffer) {
  // Used when a buffer has no vertices or rendering is suppressed, so that later buffers still
  // start from the right states. Working on a copy leaves the device unchanged when the walk
  // fails.
  D3DRenderState state = device->state;
  int ok = WalkInstructions(buffer->memory, buffer->instruction_offset, buffer->instruction_length,
                            [&](uint8_t opcode, uint8_t size, uint16_t count, const uint8_t* records) {
                              if (opcode == D3DOP_STATERENDER) {
                                if (RecordsReadable(opcode, size)) ApplyStates(&state, size, count, records);
                              } else if (opcode != D3DOP_TRIANGLE && opcode != D3DOP_PROCESSVERTICES) {
                                WarnOpcode(opcode);
                              }
                            });
  if (!ok) return 0;
  device->state = state;
  return 1;
}

// A failure leaves the batch's counts and recorded draws as they were. The device's state is
// different: it is committed as soon as the walk succeeds, before the pipelines and the batch's
// growth can fail.
int D3DCompat_ExecuteBuffer(D3DDevice* device, D3DExecBuf* buffer) {
  // The offset is compared with the size first, which keeps the subtraction in the next test from
  // wrapping.
  if (!device || !buffer || !buffer->memory || buffer->vertex_count > D3D_MAX_EXECUTE_VERTICES ||
      buffer->instruction_offset > buffer->size ||
      buffer->instruction_length > buffer->size - buffer->instruction_offset || !device->in_scene)
    return 0;
  // The vertices are read from the buffer's start: they must lie inside it
  // and end before the instructions begin, or the conversion would read past
  // the buffer's memory.
  uint64_t vertex_bytes = (uint64_t)buffer->vertex_count * sizeof(D3DTLVERTEX);
  if (vertex_bytes > buffer->size || vertex_bytes > buffer->instruction_offset) return 0;
  if (buffer->vertex_count == 0 || OstrelDx5_IsClassicFlightRenderingSuppressed()) return TrackStates(device, buffer);

  DDSurface* surface = device->surface;
  if (!surface || !surface->render_target) return 0;
  // The first buffer that gets here opens the segment; later ones join the same batch until it is
  // flushed or dropped.
  if (!device->segment_open && !D3DCompat_OpenSceneSegment(device)) return 0;
  // At least one entry is requested, so the scratch arrays exist even for an empty instruction
  // range.
  if (!GrowScratch(buffer->instruction_length > 0 ? buffer->instruction_length : 1) || !EnsureWhiteTexture()) return 0;

  D3DRenderState state = device->state;
  uint32_t run_count = 0, index_count = 0;
  int ok = WalkInstructions(buffer->memory, buffer->instruction_offset, buffer->instruction_length,
                            [&](uint8_t opcode, uint8_t size, uint16_t count, const uint8_t* records) {
                              if (opcode == D3DOP_TRIANGLE) {
                                if (!RecordsReadable(opcode, size)) return;
                                // The count comes from the buffer, but the walk has already
                                // checked that all these records lie inside the range.
                                for (uint32_t i = 0; i < count; ++i) {
                                  D3DTRIANGLE triangle;
                                  std::memcpy(&triangle, records + (size_t)i * size, sizeof triangle);
                                  // Only triangles whose corners all exist are drawn.
                                  if (triangle.wV1 < buffer->vertex_count && triangle.wV2 < buffer->vertex_count &&
                                      triangle.wV3 < buffer->vertex_count)
                                    AddTriangle(state, triangle, &run_count, &index_count);
                                }
                              } else if (opcode == D3DOP_STATERENDER) {
                                // Changes the local state, so it affects triangles that come later
                                // in the stream and not the runs already gathered.
                                if (RecordsReadable(opcode, size)) ApplyStates(&state, size, count, records);
                              } else if (opcode != D3DOP_PROCESSVERTICES) {
                                WarnOpcode(opcode);
                              }
                            });
  if (!ok) return 0;
  device->state = state;
  // A buffer of states alone is a success. The segment stays open, so a pending depth clear is
  // still carried out at the flush.
  if (run_count == 0 || index_count == 0) return 1;

  D3DBatch& batch = device->batch;
  // Summed in 64 bits, so that the limits below are compared with the true totals.
  uint64_t vertex_total = (uint64_t)batch.vertex_count + buffer->vertex_count;
  uint64_t index_total = (uint64_t)batch.index_count + index_count;
  uint64_t draw_total = (uint64_t)batch.draw_count + run_count;
  if (vertex_total > D3D_MAX_BATCH_VERTICES || index_total > UINT32_MAX || draw_total > UINT32_MAX) return 0;
  // Pipelines and samplers first, so that a failure leaves the batch as it was.
  for (uint32_t r = 0; r < run_count; ++r) {
    Run& run = g_runs[r];
    run.pipeline = PipelineFor(run.state);
    run.sampler = SamplerFor(run.state);
    // Pipelines and samplers made so far stay in the caches for a later call.
    if (!run.pipeline || !run.sampler) return 0;
  }
  // If a later array fails to grow, the earlier ones just keep spare room: the counts have not
  // moved, so the recorded draws stay valid.
  if (!Grow((void**)&batch.vertices, &batch.vertex_capacity, vertex_total, sizeof(D3DGpuVertex), 256) ||
      !Grow((void**)&batch.indices, &batch.index_capacity, index_total, sizeof(uint16_t), 256) ||
      !Grow((void**)&batch.draws, &batch.draw_capacity, draw_total, sizeof(D3DDrawRecord), 256))
    return 0;

  // The execute data's vertex offset is not applied: the 1998 code always
  // sets it to 0.
  for (uint32_t i = 0; i < buffer->vertex_count; ++i)
    batch.vertices[batch.vertex_count + i] = ConvertVertex(buffer->memory + (size_t)i * sizeof(D3DTLVERTEX));
  // Sixteen bits suffice because a buffer has at most 65,536 vertices, which makes 65,535 the
  // highest index.
  std::memcpy(batch.indices + batch.index_count, g_runIndices, (size_t)index_count * sizeof(uint16_t));
  for (uint32_t r = 0; r < run_count; ++r) {
    const Run& run = g_runs[r];
    D3DDrawRecord& draw = batch.draws[batch.draw_count + r];
    draw.state = run.state;
    draw.pipeline = run.pipeline;
    draw.sampler = run.sampler;
    OstrelTexture* texture = nullptr;
    // Looked up now, not at the flush, so the draw keeps this texture whatever the handle means
    // later; the texture must live until the segment is drawn or dropped.
    if (run.texture_handle != 0 && run.texture_handle < device->texture_count)
      texture = device->textures[run.texture_handle];
    draw.texture = texture ? texture : g_whiteTexture;
    ViewportUniforms(device, draw.vertex_uniforms);
    // With 300 indices and 100 vertices already in the batch, a run starting at 6 draws from index
    // 306, and its index 5 means vertex 105.
    draw.first_index = batch.index_count + run.first_index;
    draw.index_count = run.index_count;
    draw.base_vertex = (int32_t)batch.vertex_count;
  }
  // Moved last: until here the new entries lie beyond the counts and are not part of the batch.
  batch.vertex_count = (uint32_t)vertex_total;
  batch.index_count = (uint32_t)index_total;
  batch.draw_count = (uint32_t)draw_total;
  return 1;
}

// ---------------------------------------------------------------------------
// Scene segments

// Replaces a GPU buffer that is too small by one whose capacity doubles from
// at least 4,096 bytes (and from its old capacity) until it fits.
static int EnsureBuffer(OstrelBuffer** buffer, uint32_t* capacity, uint64_t need, uint32_t usage, const char* name) {
  if (*buffer && *capacity >= need) return 1;
  // A need of 10,000 bytes takes a first buffer from 4,096 through 8,192 to 16,384.
  uint64_t size = *capacity > 4096 ? *capacity : 4096;
  while (size < need) size *= 2;
  if (size > UINT32_MAX) size = need;
  OstrelBufferDesc desc = {(uint32_t)size, usage, 1};
  // Created before the old one is destroyed, so a failure keeps the old buffer and capacity. Old
  // contents are not copied, since the flush uploads the whole batch.
  OstrelBuffer* fresh = Ostrel_CreateBuffer(&desc);
  if (!fresh) {
    Ostrel_LogError(kCategory, "Failed to create %s buffer for %u bytes", name, (uint32_t)size);
    return 0;
  }
  Ostrel_GpuDebugNameBuffer(fresh, name);
  Ostrel_DestroyBuffer(*buffer);
  *buffer = fresh;
  *capacity = (uint32_t)size;
  return 1;
}

// Replays the records in order and binds only what differs from the record before; the first draw
// binds everything. Comparing pipeline and sampler pointers is enough because the caches hand out
// one object per key.
static void DrawBatch(OstrelRenderPass* pass, const D3DBatch& batch) {
  Ostrel_BindVertexBuffer(pass, 0, batch.vertex_buffer, 0);
  Ostrel_BindIndexBuffer(pass, batch.index_buffer, 0, 0);  // 16-bit indices
  const D3DDrawRecord* previous = nullptr;
  float previous_fragment[4] = {};
  for (uint32_t i = 0; i < batch.draw_count; ++i) {
    const D3DDrawRecord& draw = batch.draws[i];
    if (!previous || draw.pipeline != previous->pipeline) Ostrel_BindGraphicsPipeline(pass, draw.pipeline);
    if (!previous || std::memcmp(draw.vertex_uniforms, previous->vertex_uniforms, sizeof draw.vertex_uniforms) != 0)
      Ostrel_BindUniformData(pass, 0, 0, draw.vertex_uniforms, sizeof draw.vertex_uniforms);
    if (!previous || draw.texture != previous->texture || draw.sampler != previous->sampler)
      Ostrel_BindTextureSampler(pass, 1, 0, draw.texture, draw.sampler);
    // Here the texture blend and the alpha-test switch reach the fragment shader; the pipeline
    // description does not carry them.
    float fragment[4] = {(float)draw.state.texture_blend, (float)draw.state.alpha_test, 1.0f, 1.0f};
    if (!previous || std::memcmp(fragment, previous_fragment, sizeof fragment) != 0)
      Ostrel_BindUniformData(pass, 1, 0, fragment, sizeof fragment);
    std::memcpy(previous_fragment, fragment, sizeof fragment);
    Ostrel_DrawIndexed(pass, draw.index_count, draw.first_index, draw.base_vertex);
    previous = &draw;
  }
}

// Runs a pass even without draws, which is how a pending depth clear takes effect. Arrays and GPU
// buffers are kept for the next segment, and the segment is closed only after the submission
// succeeded.
int D3DCompat_FlushSceneSegment(D3DDevice* device) {
  if (!device || !device->segment_open) return 1;
  DDSurface* surface = device->surface;
  if (!surface || !surface->render_target || !surface->depth_target) {
    Fatal("Direct3D scene-segment validation");
    return 0;
  }
  D3DBatch& batch = device->batch;
  bool draws = batch.draw_count > 0;
  // The tests run left to right, so the buffers are not sized until the counts have been found
  // valid.
  if (draws && (batch.vertex_count < 1 || batch.vertex_count > D3D_MAX_BATCH_VERTICES || batch.index_count == 0 ||
                !EnsureBuffer(&batch.vertex_buffer, &batch.vertex_buffer_capacity,
                              (uint64_t)batch.vertex_count * sizeof(D3DGpuVertex), OSTREL_BUFFER_USAGE_VERTEX,
                              "projected vertex") ||
                !EnsureBuffer(&batch.index_buffer, &batch.index_buffer_capacity,
                              (uint64_t)batch.index_count * sizeof(uint16_t), OSTREL_BUFFER_USAGE_INDEX,
                              "projected index"))) {
    Fatal("Direct3D scene buffer creation");
    return 0;
  }
  OstrelCommandBuffer* command_buffer = Ostrel_AcquireCommandBuffer();
  if (!command_buffer) {
    Fatal("Direct3D command-buffer acquisition");
    return 0;
  }
  if (draws) {
    // Uploads are recorded before the render pass begins, since copies cannot run inside one.
    OstrelBufferUpload uploads[2] = {
        {batch.vertex_buffer, 0, batch.vertices, batch.vertex_count * (uint32_t)sizeof(D3DGpuVertex)},
        {batch.index_buffer, 0, batch.indices, batch.index_count * (uint32_t)sizeof(uint16_t)},
    };
    if (!Ostrel_UploadBufferBatchCmd(command_buffer, uploads, 2)) {
      // A command buffer that was acquired must be either submitted or cancelled, so the failure
      // paths before the submission cancel it.
      Ostrel_CancelCommandBuffer(command_buffer);
      Fatal("Direct3D scene buffer upload");
      return 0;
    }
  }
  OstrelRenderPassDesc desc = {};
  desc.command_buffer = command_buffer;
  desc.color_target = surface->render_target;
  desc.depth_target = surface->depth_target;
  // The pass takes the segment's own viewport, while a draw's uniforms carry the one in force when
  // its buffer was executed.
  desc.viewport_x = device->segment_viewport[0];
  desc.viewport_y = device->segment_viewport[1];
  desc.viewport_width = device->segment_viewport[2];
  desc.viewport_height = device->segment_viewport[3];
  // The scissor is the viewport kept inside the target.
  int64_t left = desc.viewport_x > 0 ? desc.viewport_x : 0, top = desc.viewport_y > 0 ? desc.viewport_y : 0;
  // Added in 64 bits so that the sum cannot overflow. On a surface 640 wide, a viewport at -10 of
  // width 100 gives a scissor from 0 to 90, and one at 600 gives 600 to 640.
  int64_t right = (int64_t)desc.viewport_x + desc.viewport_width,
          bottom = (int64_t)desc.viewport_y + desc.viewport_height;
  if (right > surface->width) right = surface->width;
  if (bottom > surface->height) bottom = surface->height;
  desc.scissor_x = (int32_t)left;
  desc.scissor_y = (int32_t)top;
  desc.scissor_width = right > left ? (int32_t)(right - left) : 0;
  desc.scissor_height = bottom > top ? (int32_t)(bottom - top) : 0;
  desc.clear_depth = device->depth_clear_pending ? 1 : 0;
  desc.clear_depth_value = device->depth_clear_value;
  OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
  if (!pass) {
    Ostrel_CancelCommandBuffer(command_buffer);
    Fatal("Direct3D render-pass creation");
    return 0;
  }
  // A viewport wholly outside the target draws nothing.
  if (draws && desc.scissor_width > 0 && desc.scissor_height > 0) DrawBatch(pass, batch);
  Ostrel_EndRenderPass(pass);
  if (!Ostrel_SubmitCommandBuffer(command_buffer)) {
    Fatal("Direct3D scene submission");
    return 0;
  }
  // Reached only on success, so a failed flush leaves the draws in the batch and the segment open.
  batch.vertex_count = batch.index_count = batch.draw_count = 0;
  device->segment_open = 0;
  device->depth_clear_pending = 0;
  // Records that the target now holds pixels the CPU copy lacks.
  surface->gpu_newer = 1;
  return 1;
}

// Also forgets a pending depth clear, which the flush would have carried out. The arrays keep
// their capacity.
void D3DCompat_DropSceneSegment(D3DDevice* device) {
  if (!device) return;
  device->batch.vertex_count = device->batch.index_count = device->batch.draw_count = 0;
  device->segment_open = 0;
  device->depth_clear_pending = 0;
}

int D3DCompat_FlushRenderTargetPass(DDSurface* surface) {
  if (!surface || !surface->d3d_device) return 1;
  return D3DCompat_FlushSceneSegment(surface->d3d_device);
}
