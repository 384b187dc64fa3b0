#include "ostrel/gpu/gpu.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#include <vulkan/vulkan_core.h>
#endif

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

const OstrelShaderFormat g_shaderFormats[2] = {
    {SDL_GPU_SHADERFORMAT_SPIRV, "spv", "SPIR-V", "main"},
    {SDL_GPU_SHADERFORMAT_DXIL, "dxil", "DXIL", "main"},
};

OstrelGpuState g_ostrelGpu;

static OstrelGpuState& G() { return g_ostrelGpu; }

void Ostrel_SetRenderError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(G().last_error, sizeof G().last_error, format, args);
  va_end(args);
  Ostrel_LogError("ostrel", "%s", G().last_error);
}

const char* Ostrel_RenderLastError(void) {
  return G().last_error[0] ? G().last_error : "No renderer diagnostic was recorded.";
}

const char* Ostrel_RenderDriverName(void) {
  const char* name = G().device ? SDL_GetGPUDeviceDriver(G().device) : nullptr;
  return name ? name : "unavailable";
}

const char* Ostrel_RenderDeviceName(void) { return G().device_name[0] ? G().device_name : "unknown"; }

int Ostrel_RequestFatalRendererError(const char* step) {
  if (!step || !step[0]) step = "GPU work";
  char text[1024];
  std::snprintf(text, sizeof text,
                "An unexpected rendering error occurred during %s.\n\nGPU backend: %s\nError: %s\n\n"
                "The application cannot continue safely. See the log for additional context.",
                step, Ostrel_RenderDriverName(), Ostrel_RenderLastError());
  return Ostrel_RequestFatalError("Renderer Error", text) ? 1 : 0;
}

int Ostrel_TextureFormatFromSwapchain(SDL_GPUTextureFormat format) {
  switch (format) {
    case SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT: return 18;
    case SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM_SRGB: return 2;
    case SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM_SRGB: return 4;
    case SDL_GPU_TEXTUREFORMAT_R10G10B10A2_UNORM: return 20;
    case SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM: return 3;
    case SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM: return 1;
    default: return 0;
  }
}

int Ostrel_SwapchainFormat(void) { return Ostrel_TextureFormatFromSwapchain(G().swapchain_format); }

const OstrelShaderFormat* Ostrel_ChooseShaderFormat(SDL_GPUShaderFormat supported) {
  for (const OstrelShaderFormat& format : g_shaderFormats)
    if (supported & format.sdl_format) return &format;
  return nullptr;
}

void* Ostrel_LoadShaderFile(const char* file_name, const OstrelShaderFormat* format, const char* kind, char* path,
                            size_t path_size, size_t* size) {
  int length = std::snprintf(path, path_size, "%s/%s.%s", g_ostrel.shader_folder, file_name, format->extension);
  if (length < 0 || (size_t)length >= path_size) {
    SDL_SetError("shader path is too long");
    return nullptr;
  }
  void* code = SDL_LoadFile(path, size);
  if (!code) Ostrel_SetRenderError("Failed to load %s %s '%s': %s", format->name, kind, path, SDL_GetError());
  return code;
}

SDL_GPUShader* Ostrel_LoadShader(const char* file_name, SDL_GPUShaderStage stage, const OstrelShaderFormat* format,
                                 uint32_t sampler_count, uint32_t uniform_buffer_count,
                                 uint32_t storage_buffer_count) {
  if (!G().device || !file_name || !format) return nullptr;
  char path[1024];
  size_t size = 0;
  void* code = Ostrel_LoadShaderFile(file_name, format, "shader", path, sizeof path, &size);
  if (!code) return nullptr;
  SDL_GPUShaderCreateInfo info;
  SDL_zero(info);
  info.code_size = size;
  info.code = (const Uint8*)code;
  info.entrypoint = format->entry_point;
  info.format = format->sdl_format;
  info.stage = stage;
  info.num_samplers = sampler_count;
  info.num_uniform_buffers = uniform_buffer_count;
  info.num_storage_buffers = storage_buffer_count;
  SDL_GPUShader* shader = SDL_CreateGPUShader(G().device, &info);
  if (!shader) Ostrel_SetRenderError("SDL_CreateGPUShader failed for '%s': %s", path, SDL_GetError());
  SDL_free(code);
  return shader;
}

static SDL_Window* Window() { return g_ostrel.window.window; }

static int SupportsComposition(SDL_GPUSwapchainComposition composition) {
  return G().device && Window() && SDL_WindowSupportsGPUSwapchainComposition(G().device, Window(), composition);
}

int Ostrel_ConfigureSwapchain(int hdr) {
  SDL_GPUSwapchainComposition composition;
  if (hdr) {
    if (!SupportsComposition(SDL_GPU_SWAPCHAINCOMPOSITION_HDR_EXTENDED_LINEAR)) {
      Ostrel_SetRenderError("HDR extended-linear swapchain composition is unavailable");
      return 0;
    }
    composition = SDL_GPU_SWAPCHAINCOMPOSITION_HDR_EXTENDED_LINEAR;
    if (!SDL_SetGPUSwapchainParameters(G().device, Window(), composition, SDL_GPU_PRESENTMODE_VSYNC)) {
      const char* error = SDL_GetError();
      Ostrel_SetRenderError("SDL_SetGPUSwapchainParameters failed for HDR output: %s",
                            error && error[0] ? error : "<no SDL error provided>");
      return 0;
    }
  } else {
    composition = SupportsComposition(SDL_GPU_SWAPCHAINCOMPOSITION_SDR_LINEAR) ? SDL_GPU_SWAPCHAINCOMPOSITION_SDR_LINEAR
                                                                                : SDL_GPU_SWAPCHAINCOMPOSITION_SDR;
    bool ok = SDL_SetGPUSwapchainParameters(G().device, Window(), composition, SDL_GPU_PRESENTMODE_VSYNC);
    if (!ok && composition == SDL_GPU_SWAPCHAINCOMPOSITION_SDR_LINEAR) {
      composition = SDL_GPU_SWAPCHAINCOMPOSITION_SDR;
      ok = SDL_SetGPUSwapchainParameters(G().device, Window(), composition, SDL_GPU_PRESENTMODE_VSYNC);
    }
    if (!ok) {
      const char* error = SDL_GetError();
      Ostrel_SetRenderError("SDL_SetGPUSwapchainParameters failed for SDR output: %s",
                            error && error[0] ? error : "<no SDL error provided>");
      return 0;
    }
  }
  G().composition = (int32_t)composition;
  G().swapchain_format = SDL_GetGPUSwapchainTextureFormat(G().device, Window());
  if (G().swapchain_format == SDL_GPU_TEXTUREFORMAT_INVALID) {
    Ostrel_SetRenderError("SDL returned an invalid swapchain texture format");
    return 0;
  }
  G().hdr_active = hdr ? 1 : 0;
  return 1;
}

static void ReadDisplayHdrState(void) {
  G().display_headroom = 1.0f;
  G().sdr_white_level = 1.0f;
  SDL_PropertiesID props = Window() ? SDL_GetWindowProperties(Window()) : 0;
  if (!props) return;
  float headroom = SDL_GetFloatProperty(props, SDL_PROP_WINDOW_HDR_HEADROOM_FLOAT, 1.0f);
  G().display_headroom = headroom > 1.0f ? headroom : 1.0f;
  float white = SDL_GetFloatProperty(props, SDL_PROP_WINDOW_SDR_WHITE_LEVEL_FLOAT, 1.0f);
  G().sdr_white_level = white > 0.0f ? white : 1.0f;
}

void Ostrel_OnOutputHdrStateChanged(void) {
  ReadDisplayHdrState();
  G().hdr_pending = 1;
}

void Ostrel_ApplyDisplayEvent(const SDL_Event* event) {
  switch (event->type) {
    case SDL_EVENT_WINDOW_EXPOSED:
    case SDL_EVENT_WINDOW_SHOWN:
    case SDL_EVENT_WINDOW_RESIZED:
    case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
    case SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
    case SDL_EVENT_WINDOW_RESTORED:
    case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
      Ostrel_InvalidatePresentedFrame();
      break;
    case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
    case SDL_EVENT_WINDOW_HDR_STATE_CHANGED:
      Ostrel_InvalidatePresentedFrame();
      Ostrel_OnOutputHdrStateChanged();
      break;
    default:
      break;
  }
}

static void ReleaseDevice(void) {
  Ostrel_ForgetPresentFence();
  if (G().claimed_window) SDL_ReleaseWindowFromGPUDevice(G().device, G().claimed_window);
  G().claimed_window = nullptr;
  SDL_DestroyGPUDevice(G().device);
  G().device = nullptr;
}

static SDL_GPUSampler* CreateClampSampler(SDL_GPUFilter filter) {
  SDL_GPUSamplerCreateInfo info;
  SDL_zero(info);
  info.min_filter = filter;
  info.mag_filter = filter;
  info.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
  info.address_mode_u = info.address_mode_v = info.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
  SDL_GPUSampler* sampler = SDL_CreateGPUSampler(G().device, &info);
  if (!sampler) Ostrel_SetRenderError("SDL_CreateGPUSampler failed: %s", SDL_GetError());
  return sampler;
}

// Sanitizer builds only. The Vulkan drivers keep one-time state in their
// own globals and never free it: the software driver's CPU detection, a
// once-only initialiser, reallocs the CPU masks of the processor's L3
// caches on an AMD processor (128 bytes for one cache) and keeps them for
// good, beside two blocks of 56 bytes. The loader unloads a driver when its
// last instance goes, and SDL's start creates and destroys an instance to
// choose its backend before the device's own: what the first load kept was
// lost with the library, and the leak check at exit reported it with a
// frame in no module (the driver is mapped elsewhere when loaded again),
// which no suppression by library name can match, so every sanitizer run
// of the program on such a processor ended with 1. So before SDL starts
// the GPU an instance of our own has the loader load every driver it
// finds, and each is kept loaded to the end: what its one load keeps stays
// reachable from the driver, as in any process that never unloads it, and
// whatever it leaks is named by its library.
#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
static void PinLoadedVulkanDrivers(void) {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) -> int {
        const char* name = info->dlpi_name;
        if (name && std::strstr(name, "/libvulkan_")) dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}
#endif

static void KeepVulkanDriversLoaded(void) {
#if defined(__SANITIZE_ADDRESS__) && defined(__linux__)
  static bool pinned = false;
  if (pinned) return;
  pinned = true;
  void* loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!loader) return;
  PFN_vkGetInstanceProcAddr get = (PFN_vkGetInstanceProcAddr)dlsym(loader, "vkGetInstanceProcAddr");
  PFN_vkCreateInstance create = get ? (PFN_vkCreateInstance)get(VK_NULL_HANDLE, "vkCreateInstance") : nullptr;
  VkInstanceCreateInfo info = {};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  VkInstance instance = VK_NULL_HANDLE;
  if (create && create(&info, nullptr, &instance) == VK_SUCCESS) {
    PinLoadedVulkanDrivers();
    PFN_vkDestroyInstance destroy = (PFN_vkDestroyInstance)get(instance, "vkDestroyInstance");
    if (destroy) destroy(instance, nullptr);
  }
  dlclose(loader);
#endif
}

// The Vulkan device SDL chose, as its creation names it in an info line of
// the GPU log category (SDL gives no other way to ask). The capture passes
// on every line the log would have shown anyway and swallows the rest.
struct DeviceNameCapture {
  SDL_LogOutputFunction previous;
  void* previous_data;
  SDL_LogPriority shown_from;
  char name[128];
};

static void CaptureDeviceName(void* data, int category, SDL_LogPriority priority, const char* message) {
  DeviceNameCapture* capture = (DeviceNameCapture*)data;
  static const char kDeviceLine[] = "Vulkan Device: ";
  if (category == SDL_LOG_CATEGORY_GPU && message && std::strncmp(message, kDeviceLine, sizeof kDeviceLine - 1) == 0)
    SDL_strlcpy(capture->name, message + sizeof kDeviceLine - 1, sizeof capture->name);
  // Other categories' lines reach here through their own priorities.
  if ((category != SDL_LOG_CATEGORY_GPU || priority >= capture->shown_from) && capture->previous)
    capture->previous(capture->previous_data, category, priority, message);
}

// Whether the X server has an extension, asked through the X library SDL
// has loaded (the program does not link it).
static bool XServerHas(SDL_Window* window, const char* extension) {
  void* display = SDL_GetPointerProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
  SDL_SharedObject* xlib = display ? SDL_LoadObject("libX11.so.6") : nullptr;
  typedef int (*QueryExtension)(void*, const char*, int*, int*, int*);
  QueryExtension query = xlib ? (QueryExtension)SDL_LoadFunction(xlib, "XQueryExtension") : nullptr;
  int opcode = 0, event = 0, error = 0;
  const bool has = query && query(display, extension, &opcode, &event, &error);
  if (xlib) SDL_UnloadObject(xlib);
  return has;
}

// The software Vulkan driver on an X server without DRI3 presents each
// swapchain image by sending all of it down the X connection SDL's window
// uses, on the presenting thread, whatever changed: about 1.7 ms of CPU
// for a 640x480 window with the copies before it. There a frame of pixel
// layers alone (a front-end screen whose bystanders move a few pixels at a
// time) costs far less put on the window through SDL's window surface, its
// changed rectangle alone. Both ways go down that one connection in order,
// so a surface update never lands under an earlier swapchain image. With
// DRI3 the driver presents pixmaps from a thread of its own, and a GPU's
// driver does; neither is mixed with the window surface.
static bool PresentsThroughWindowSurface(const char* device_name) {
  const char* video = SDL_GetCurrentVideoDriver();
  if (!video || std::strcmp(video, "x11") != 0 || std::strncmp(device_name, "llvmpipe", 8) != 0 ||
      XServerHas(Window(), "DRI3"))
    return false;
  // The surface is to be SDL's own pixel buffer, never its 2D renderer,
  // which would claim the window a second time.
  return SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

int Ostrel_RenderBackendInit(void) {
  G().sdr_content_gamma = 2.2f;
  KeepVulkanDriversLoaded();
  DeviceNameCapture capture = {};
  SDL_GetLogOutputFunction(&capture.previous, &capture.previous_data);
  capture.shown_from = SDL_GetLogPriority(SDL_LOG_CATEGORY_GPU);
  SDL_SetLogOutputFunction(CaptureDeviceName, &capture);
  SDL_SetLogPriority(SDL_LOG_CATEGORY_GPU, SDL_LOG_PRIORITY_INFO);
  SDL_PropertiesID props = SDL_CreateProperties();
  if (props) {
    SDL_SetBooleanProperty(props, SDL_PROP_GPU_DEVICE_CREATE_DEBUGMODE_BOOLEAN, false);
    SDL_SetBooleanProperty(props, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_MSL_BOOLEAN, false);
    SDL_SetBooleanProperty(props, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_SPIRV_BOOLEAN, true);
    SDL_SetBooleanProperty(props, SDL_PROP_GPU_DEVICE_CREATE_SHADERS_DXIL_BOOLEAN, true);
    SDL_SetBooleanProperty(props, "SDL.gpu.device.create.feature.clip_distance", false);
    SDL_SetBooleanProperty(props, "SDL.gpu.device.create.feature.depth_clamping", false);
    SDL_SetBooleanProperty(props, "SDL.gpu.device.create.feature.indirect_draw_first_instance", false);
    G().device = SDL_CreateGPUDeviceWithProperties(props);
    SDL_DestroyProperties(props);
  }
  SDL_SetLogPriority(SDL_LOG_CATEGORY_GPU, capture.shown_from);
  SDL_SetLogOutputFunction(capture.previous, capture.previous_data);
  if (!G().device) {
    Ostrel_SetRenderError("SDL_CreateGPUDevice failed: %s", SDL_GetError());
    return 0;
  }
  if (!SDL_SetGPUAllowedFramesInFlight(G().device, 1)) {
    Ostrel_SetRenderError("SDL_SetGPUAllowedFramesInFlight failed: %s", SDL_GetError());
    ReleaseDevice();
    return 0;
  }
  if (!SDL_ClaimWindowForGPUDevice(G().device, Window())) {
    Ostrel_SetRenderError("SDL_ClaimWindowForGPUDevice failed: %s", SDL_GetError());
    ReleaseDevice();
    return 0;
  }
  G().claimed_window = Window();
  SDL_strlcpy(G().device_name, capture.name, sizeof G().device_name);
  G().window_surface_presents = PresentsThroughWindowSurface(capture.name) ? 1 : 0;
  ReadDisplayHdrState();
  if (!Ostrel_ConfigureSwapchain(0)) {
    ReleaseDevice();
    return 0;
  }
  G().shader_format = Ostrel_ChooseShaderFormat(SDL_GetGPUShaderFormats(G().device));
  if (!G().shader_format) {
    Ostrel_SetRenderError("GPU backend does not support Ostrel compiled shader formats");
    Ostrel_RenderBackendShutdown();
    return 0;
  }
  Ostrel_LogInfo("ostrel", "Loading %s shaders for SDL GPU driver '%s' (device '%s'%s)", G().shader_format->name,
                 Ostrel_RenderDriverName(), capture.name,
                 G().window_surface_presents ? ", screens of pixels presented through the window surface" : "");
  int ok = (G().fullscreen_vertex = Ostrel_LoadShader("fullscreen.vert", SDL_GPU_SHADERSTAGE_VERTEX,
                                                      G().shader_format, 0, 0, 0)) != nullptr &&
           (G().fullscreen_fragment = Ostrel_LoadShader("fullscreen.frag", SDL_GPU_SHADERSTAGE_FRAGMENT,
                                                        G().shader_format, 1, 1, 0)) != nullptr &&
           (G().fullscreen_copy_fragment = Ostrel_LoadShader("fullscreen_copy.frag", SDL_GPU_SHADERSTAGE_FRAGMENT,
                                                             G().shader_format, 1, 1, 0)) != nullptr &&
           (G().linear_sampler = CreateClampSampler(SDL_GPU_FILTER_LINEAR)) != nullptr &&
           (G().nearest_sampler = CreateClampSampler(SDL_GPU_FILTER_NEAREST)) != nullptr &&
           Ostrel_CompositorPipeline(G().swapchain_format, 0) != nullptr &&
           Ostrel_CompositorPipeline(G().swapchain_format, 1) != nullptr;
  if (!ok) {
    Ostrel_RenderBackendShutdown();
    return 0;
  }
  return 1;
}

void Ostrel_RenderBackendShutdown(void) {
  if (!G().device) return;
  Ostrel_CompositorReleaseSlots();
  Ostrel_ReleaseReadbackBuffer();
  for (uint32_t i = 0; i < G().pipeline_count; ++i) SDL_ReleaseGPUGraphicsPipeline(G().device, G().pipelines[i].pipeline);
  G().pipeline_count = 0;
  if (G().linear_sampler) SDL_ReleaseGPUSampler(G().device, G().linear_sampler);
  if (G().nearest_sampler) SDL_ReleaseGPUSampler(G().device, G().nearest_sampler);
  G().linear_sampler = G().nearest_sampler = nullptr;
  if (G().fullscreen_vertex) SDL_ReleaseGPUShader(G().device, G().fullscreen_vertex);
  if (G().fullscreen_fragment) SDL_ReleaseGPUShader(G().device, G().fullscreen_fragment);
  if (G().fullscreen_copy_fragment) SDL_ReleaseGPUShader(G().device, G().fullscreen_copy_fragment);
  G().fullscreen_vertex = G().fullscreen_fragment = G().fullscreen_copy_fragment = nullptr;
  ReleaseDevice();
}

int Ostrel_WaitForPresentationSlot(void) {
  if (!G().device || !Window()) {
    Ostrel_SetRenderError("Cannot wait for presentation without a GPU device and window");
    return 0;
  }
  if (!SDL_WaitForGPUSwapchain(G().device, Window())) {
    Ostrel_SetRenderError("SDL_WaitForGPUSwapchain failed: %s", SDL_GetError());
    return 0;
  }
  return 1;
}

int Ostrel_OutputSupportsHdr(void) {
  if (!G().device || !Window()) {
    Ostrel_SetRenderError("Cannot reconfigure output without a GPU device and window");
    return 0;
  }
  return SupportsComposition(SDL_GPU_SWAPCHAINCOMPOSITION_HDR_EXTENDED_LINEAR);
}

static void LogHdrChange(int target) {
  Ostrel_LogInfo("ostrel", "HDR output %s (%s, headroom %.2f)", target ? "enabled" : "disabled",
                 Ostrel_OutputHdrStatusName(Ostrel_OutputHdrStatus()), (double)G().display_headroom);
}

int Ostrel_SetOutputHdr(int on) {
  if (!G().device || !Window()) return 0;
  G().hdr_pending = 0;
  G().hdr_requested = on ? 1 : 0;
  int target = G().hdr_requested && SupportsComposition(SDL_GPU_SWAPCHAINCOMPOSITION_HDR_EXTENDED_LINEAR);
  if (target == G().hdr_active) return 1;
  if (!Ostrel_ConfigureSwapchain(target)) return 0;
  LogHdrChange(target);
  return 1;
}

void Ostrel_ApplyPendingOutputHdr(void) {
  if (!G().hdr_pending) return;
  G().hdr_pending = 0;
  int target = G().hdr_requested && SupportsComposition(SDL_GPU_SWAPCHAINCOMPOSITION_HDR_EXTENDED_LINEAR);
  if (target == G().hdr_active) return;
  if (Ostrel_ConfigureSwapchain(target)) LogHdrChange(target);
}

int Ostrel_OutputHdrEnabled(void) { return G().hdr_active; }

OstrelHdrStatus Ostrel_OutputHdrStatus(void) {
  if (G().hdr_active) return OSTREL_HDR_ACTIVE;
  if (!G().hdr_requested) return OSTREL_HDR_DISABLED;
  return G().display_headroom > 1.0f ? OSTREL_HDR_UNSUPPORTED : OSTREL_HDR_DISPLAY_NOT_HDR;
}

const char* Ostrel_OutputHdrStatusName(OstrelHdrStatus status) {
  switch (status) {
    case OSTREL_HDR_ACTIVE: return "active";
    case OSTREL_HDR_DISABLED: return "disabled";
    case OSTREL_HDR_DISPLAY_NOT_HDR: return "display not in HDR mode";
    case OSTREL_HDR_UNSUPPORTED: return "unsupported by the render backend";
    default: return "unknown";
  }
}

static int HdrComposition(void) { return G().composition == OSTREL_COMPOSITION_HDR_EXTENDED_LINEAR; }

float Ostrel_OutputHdrHeadroom(void) {
  if (!HdrComposition() || G().paper_white_nits <= 0.0f) return G().display_headroom;
  float headroom = G().display_headroom * G().sdr_white_level * 80.0f / G().paper_white_nits;
  return headroom > 1.0f ? headroom : 1.0f;
}

float Ostrel_OutputSdrWhiteLevel(void) {
  if (!HdrComposition()) return 1.0f;
  return G().paper_white_nits > 0.0f ? G().paper_white_nits / 80.0f : G().sdr_white_level;
}

void Ostrel_SetOutputPaperWhiteNits(float nits) {
  G().paper_white_nits = !(nits > 0.0f) ? 0.0f : SDL_clamp(nits, 80.0f, 1000.0f);
}

float Ostrel_OutputPaperWhiteNits(void) { return G().paper_white_nits; }

void Ostrel_SetOutputSdrContentGamma(float gamma) {
  G().sdr_content_gamma = !(gamma > 0.0f) ? 0.0f : SDL_clamp(gamma, 1.0f, 3.0f);
}

float Ostrel_OutputSdrContentGamma(void) { return G().sdr_content_gamma; }

void Ostrel_GpuDebugPush(OstrelCommandBuffer*, const char*) {}
void Ostrel_GpuDebugPop(OstrelCommandBuffer*) {}
void Ostrel_GpuDebugMarker(OstrelCommandBuffer*, const char*) {}
void Ostrel_GpuDebugNameTexture(OstrelTexture*, const char*) {}
void Ostrel_GpuDebugNameBuffer(OstrelBuffer*, const char*) {}
