// The render backend's device: the GPU device and its claim on the window,
// compiled-shader loading, the swapchain with its SDR and HDR output modes,
// the HDR parameters, the presentation-slot wait and renderer diagnostics.
#pragma once
#include <SDL3/SDL.h>
#include <cstdint>

struct OstrelCommandBuffer;
struct OstrelTexture;
struct OstrelBuffer;

// A compiled-shader format the library can load.
struct OstrelShaderFormat {
  SDL_GPUShaderFormat sdl_format;
  const char* extension;
  const char* name;
  const char* entry_point;
};

// Both compiled-shader formats, in order of preference.
extern const OstrelShaderFormat g_shaderFormats[2];

typedef int32_t OstrelHdrStatus;
enum : int32_t {
  OSTREL_HDR_ACTIVE = 0,
  OSTREL_HDR_DISABLED = 1,
  OSTREL_HDR_DISPLAY_NOT_HDR = 2,
  OSTREL_HDR_UNSUPPORTED = 3,
};

enum : int32_t {
  OSTREL_COMPOSITION_SDR = 0,
  OSTREL_COMPOSITION_SDR_LINEAR = 1,
  OSTREL_COMPOSITION_HDR_EXTENDED_LINEAR = 2,
};

enum { OSTREL_COMPOSITOR_PIPELINE_CAPACITY = 16 };

struct OstrelCompositorPipeline {
  SDL_GPUTextureFormat format;
  int32_t blend_mode;
  int32_t copy;  // the copying fragment shader (values stored as sampled)
  SDL_GPUGraphicsPipeline* pipeline;
};

struct OstrelGpuState {
  SDL_GPUDevice* device;
  SDL_Window* claimed_window;
  int32_t composition;
  SDL_GPUTextureFormat swapchain_format;
  int32_t hdr_requested, hdr_active, hdr_pending;
  float display_headroom;
  float sdr_white_level;
  float sdr_content_gamma;
  float paper_white_nits;
  const OstrelShaderFormat* shader_format;
  SDL_GPUShader* fullscreen_vertex;
  SDL_GPUShader* fullscreen_fragment;
  SDL_GPUShader* fullscreen_copy_fragment;
  SDL_GPUSampler* linear_sampler;
  SDL_GPUSampler* nearest_sampler;
  OstrelCompositorPipeline pipelines[OSTREL_COMPOSITOR_PIPELINE_CAPACITY];
  uint32_t pipeline_count;
  // Frames of pixel layers alone go to the window through its window
  // surface, changed rectangles only (see the compositor's present).
  int32_t window_surface_presents;
  char device_name[128];  // the device the driver reported ("llvmpipe (...)"), empty when it named none
  char last_error[512];
};

// The GPU backend's state; the library's start and shutdown clear it.
extern OstrelGpuState g_ostrelGpu;

int Ostrel_RenderBackendInit(void);
void Ostrel_RenderBackendShutdown(void);
int Ostrel_ConfigureSwapchain(int hdr);
int Ostrel_WaitForPresentationSlot(void);

// The preferred format the device supports, or null.
const OstrelShaderFormat* Ostrel_ChooseShaderFormat(SDL_GPUShaderFormat supported);
// Reads a compiled shader file of the chosen format from the shader folder; `path` receives its path and
// `kind` ("shader", "compute shader") names it in the error. Returns the bytes for SDL_free, or null.
void* Ostrel_LoadShaderFile(const char* file_name, const OstrelShaderFormat* format, const char* kind, char* path,
                            size_t path_size, size_t* size);
SDL_GPUShader* Ostrel_LoadShader(const char* file_name, SDL_GPUShaderStage stage, const OstrelShaderFormat* format,
                                 uint32_t sampler_count, uint32_t uniform_buffer_count, uint32_t storage_buffer_count);

void Ostrel_SetRenderError(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* Ostrel_RenderLastError(void);
int Ostrel_RequestFatalRendererError(const char* step);
const char* Ostrel_RenderDriverName(void);
// The GPU device the driver draws on, as it names it ("unknown" when it did not).
const char* Ostrel_RenderDeviceName(void);
int Ostrel_SwapchainFormat(void);
// The library's texture format for an SDL swapchain format (0 when none).
int Ostrel_TextureFormatFromSwapchain(SDL_GPUTextureFormat format);

int Ostrel_OutputSupportsHdr(void);
int Ostrel_SetOutputHdr(int on);
void Ostrel_OnOutputHdrStateChanged(void);
// What a window or display event means for the output: a window shown,
// exposed, resized or moved to another display shows the last frame no
// longer, and a display change or an HDR change rereads the HDR state. The
// library's frame start hands every event here after the platform has
// taken it (Ostrel_HandleEvent).
void Ostrel_ApplyDisplayEvent(const SDL_Event* event);
void Ostrel_ApplyPendingOutputHdr(void);
int Ostrel_OutputHdrEnabled(void);
OstrelHdrStatus Ostrel_OutputHdrStatus(void);
const char* Ostrel_OutputHdrStatusName(OstrelHdrStatus status);
float Ostrel_OutputHdrHeadroom(void);
float Ostrel_OutputSdrWhiteLevel(void);
void Ostrel_SetOutputPaperWhiteNits(float nits);
float Ostrel_OutputPaperWhiteNits(void);
void Ostrel_SetOutputSdrContentGamma(float gamma);
float Ostrel_OutputSdrContentGamma(void);

// Debug labels for GPU captures: accepted and ignored.
void Ostrel_GpuDebugPush(OstrelCommandBuffer* command_buffer, const char* name);
void Ostrel_GpuDebugPop(OstrelCommandBuffer* command_buffer);
void Ostrel_GpuDebugMarker(OstrelCommandBuffer* command_buffer, const char* name);
void Ostrel_GpuDebugNameTexture(OstrelTexture* texture, const char* name);
void Ostrel_GpuDebugNameBuffer(OstrelBuffer* buffer, const char* name);
