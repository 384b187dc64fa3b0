// Execute buffers into GPU draws. Each executed buffer's render states are
// followed, consecutive triangles of equal state grouped into runs, and the
// vertices, indices and one draw record per run appended to the device's
// batch; the batch is drawn as one render pass, a scene segment, into the
// surface's render target when the scene ends or the CPU needs the target.
// Pipelines and samplers are cached for the process's lifetime. Main thread
// only.
#pragma once
#include <cstdint>

#include "ostrel/gpu/gpu_resources.h"
#include "port/legacy/d3d.h"

enum : uint32_t {
  D3D_MAX_EXECUTE_VERTICES = 65536,
  D3D_MAX_BATCH_VERTICES = 0x7FFFFFF,
};

// Records an executed buffer into the device's batch; 1 on success, 0 on
// failure (the caller raises the fatal renderer error).
int D3DCompat_ExecuteBuffer(D3DDevice* device, D3DExecBuf* buffer);
// Draws the open segment; 1 on success or when none is open, 0 on failure
// (a fatal renderer error; the batch keeps its contents).
int D3DCompat_FlushSceneSegment(D3DDevice* device);
// Forgets the open segment and its draws without drawing them.
void D3DCompat_DropSceneSegment(D3DDevice* device);
// Ends the segment of the surface's device; 1 when the surface has none.
int D3DCompat_FlushRenderTargetPass(DDSurface* surface);

// Applies one render-state record; the warnings go to the log.
void D3DCompat_ApplyRenderState(D3DRenderState* state, DWORD token, DWORD value);
// The sampler a run with these filters and wrap draws with.
OstrelSamplerDesc D3DCompat_SamplerDesc(uint32_t min_filter, uint32_t mag_filter, uint32_t wrap);

// Destroys the batch's GPU buffers and frees its arrays.
void D3DCompat_ReleaseBatch(D3DBatch* batch);
// The 1x1 white texture untextured runs draw with; null until first needed.
OstrelTexture* D3DCompat_WhiteTexture(void);
// Destroys the caches, the shaders, the white texture and the scratch arrays.
void D3DCompat_ReleaseCaches(void);
