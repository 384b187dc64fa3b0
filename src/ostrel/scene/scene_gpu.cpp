/*
 * Connects the scene's table of backend calls to the real backend and holds the pointer the scene
 * modules call through. Creation and pass-begin entries that carry a debug name go through small
 * wrappers, since the backend functions behind them take only a description; the other entries are
 * backend functions used directly. The pointer starts at the real table, so no setup call is
 * needed before the first use.
 */
#include "ostrel/scene/scene_gpu.h"

#include "ostrel/gpu/gpu.h"

// The backend's own calls, with the debug names the scene gives its objects
// handed to the backend's (inert) naming calls.
static OstrelBuffer* CreateBuffer(const OstrelBufferDesc* desc, const char* name) {
  OstrelBuffer* buffer = Ostrel_CreateBuffer(desc);
  // A failed creation skips the naming and hands null on, so the caller has to check the result.
  if (buffer) Ostrel_GpuDebugNameBuffer(buffer, name);
  return buffer;
}

static OstrelTexture* CreateTexture(const OstrelTextureDesc* desc, const char* name) {
  OstrelTexture* texture = Ostrel_CreateTexture(desc);
  if (texture) Ostrel_GpuDebugNameTexture(texture, name);
  return texture;
}

// The name is dropped here; it is in the signature so that another table can see which pass
// begins.
static OstrelRenderPass* BeginRenderPass(const OstrelRenderPassDesc* desc, const char*) {
  return Ostrel_BeginRenderPass(desc);
}

static OstrelComputePass* BeginComputePass(const OstrelComputePassDesc* desc, const char*) {
  return Ostrel_BeginComputePass(desc);
}

// The initializers are positional and must follow the field order of OstrelSceneGpu. Neighbours
// with equal signatures, such as the viewport and scissor calls, would swap without a compile
// error.
static const OstrelSceneGpu kReal = {
    CreateBuffer,
    Ostrel_DestroyBuffer,
    CreateTexture,
    Ostrel_DestroyTexture,
    Ostrel_CreateRenderTarget,
    Ostrel_DestroyRenderTarget,
    Ostrel_CreateDepthTarget,
    Ostrel_DestroyDepthTarget,
    Ostrel_DepthTargetGetTexture,
    Ostrel_TextureFormatSupportsSampleCount,
    Ostrel_CreateSampler,
    Ostrel_SamplerGetDesc,
    Ostrel_DestroySampler,
    Ostrel_CreateShader,
    Ostrel_DestroyShader,
    Ostrel_CreateGraphicsPipeline,
    Ostrel_DestroyGraphicsPipeline,
    Ostrel_CreateComputePipeline,
    Ostrel_DestroyComputePipeline,
    Ostrel_AcquireCommandBuffer,
    Ostrel_SubmitCommandBuffer,
    Ostrel_CancelCommandBuffer,
    Ostrel_UploadBufferBatchCmd,
    Ostrel_UploadBufferDataCmd,
    Ostrel_UploadTextureBatchCmd,
    Ostrel_CommandBufferSetFailure,
    BeginRenderPass,
    Ostrel_EndRenderPass,
    BeginComputePass,
    Ostrel_EndComputePass,
    Ostrel_BindGraphicsPipeline,
    Ostrel_BindVertexBuffer,
    Ostrel_BindIndexBuffer,
    Ostrel_BindTextureSampler,
    Ostrel_BindStorageBuffer,
    Ostrel_BindUniformData,
    Ostrel_SetViewport,
    Ostrel_SetScissor,
    Ostrel_Draw,
    Ostrel_DrawIndexed,
    Ostrel_BindComputePipeline,
    Ostrel_BindComputeStorageBuffer,
    Ostrel_BindComputeUniformData,
    Ostrel_DispatchCompute,
    Ostrel_GpuDebugPush,
    Ostrel_GpuDebugPop,
    Ostrel_GpuDebugMarker,
    Ostrel_RequestFatalRendererError,
    Ostrel_OutputHdrEnabled,
    Ostrel_OutputHdrHeadroom,
    Ostrel_RenderPassOutputRgbScale,
    Ostrel_BindComputeTextureSampler,
    Ostrel_BindComputeStorageTexture,
    Ostrel_GpuDebugNameTexture,
};

const OstrelSceneGpu* g_sceneGpu = &kReal;

const OstrelSceneGpu* OstrelSceneGpu_Real(void) { return &kReal; }

// Only the pointer is stored, so the table passed in must stay alive until another is set.
void OstrelSceneGpu_Set(const OstrelSceneGpu* table) { g_sceneGpu = table ? table : &kReal; }
