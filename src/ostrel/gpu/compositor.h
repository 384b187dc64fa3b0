// Layer submission and the compositor: CPU pixel frames, GPU textures and
// direct swapchain drawing are queued during a frame and drawn in submission
// order by `Ostrel_Present`, mapped from logical coordinates onto the
// presentation rectangle.
#pragma once
#include <SDL3/SDL.h>
#include <cstdint>

#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/gpu/pixel_format.h"
#include "ostrel/platform/window.h"

struct OstrelCommandBuffer;
struct OstrelRenderPass;

enum {
  OSTREL_LAYER_CAPACITY = 64,
  OSTREL_PIXEL_LAYER_CAPACITY = 8,
  OSTREL_PIXEL_SLOT_COUNT = OSTREL_PIXEL_LAYER_CAPACITY + 1,  // the last one serves render-target composition
};

enum : int32_t {
  OSTREL_LAYER_DROPPED = 0,
  OSTREL_LAYER_PIXEL = 1,
  OSTREL_LAYER_TEXTURE = 2,
  OSTREL_LAYER_SWAPCHAIN = 3,
};

enum : int32_t {
  OSTREL_BLEND_OPAQUE = 0,
  OSTREL_BLEND_ALPHA = 1,
  OSTREL_BLEND_PREMULTIPLIED = 2,
};

enum : int32_t {
  OSTREL_CONTENT_SRGB = 0,
  OSTREL_CONTENT_LINEAR = 1,
  OSTREL_CONTENT_LINEAR_SDR = 2,
};

enum : int32_t {
  OSTREL_FILTER_LINEAR = 0,
  OSTREL_FILTER_NEAREST = 1,
  OSTREL_FILTER_SHARP = 2,
};

struct OstrelPixelLayerDesc {
  const void* pixels;
  int32_t width, height;
  int32_t pitch;
  int32_t bits_per_pixel;
  OstrelPixelFormat format;
  int32_t content_encoding;
  const uint8_t* palette;  // 256 x red, green, blue, alpha
  uint32_t content_generation;
  int32_t dest_x, dest_y, dest_width, dest_height;
  int32_t blend_mode;
  int32_t filter;
  int32_t raw;  // the values go unconverted into a target of 8-bit unorm channels
  int32_t color_key_enabled;
  uint32_t color_key;
  const uint8_t* coverage;
  int32_t coverage_pitch;
  int32_t has_tint;
  float tint[4];
  int32_t clip_x, clip_y, clip_width, clip_height;
  // A frame that changes a few pixels at a time (an animated menu): when
  // `partial_updates` is set the compositor keeps the window's picture so
  // that a small change is uploaded and drawn in its region alone. A
  // producer that knows the pixels of this generation differ from those of
  // generation `changed_since` only inside the `changed_*` rectangle (frame
  // pixels) says so; a width of 0 says nothing is known (all may differ).
  int32_t partial_updates;
  uint32_t changed_since;
  int32_t changed_x, changed_y, changed_width, changed_height;
};

struct OstrelTextureLayerDesc {
  OstrelTexture* texture;
  int32_t dest_x, dest_y, dest_width, dest_height;
  int32_t blend_mode;
  int32_t content_encoding;
  int32_t has_tint;
  float tint[4];
  float tint_offset[3];
  int32_t clip_x, clip_y, clip_width, clip_height;
};

// Draws straight into the swapchain inside the presentation pass: it may bind
// and draw, but may not upload, submit, cancel or end the pass it is given;
// each of those is refused and fails the frame with the command buffer's reason.
typedef void (*OstrelSwapchainLayerCallback)(OstrelCommandBuffer* command_buffer, OstrelRenderPass* pass,
                                             OstrelRenderTarget* target, uint32_t width, uint32_t height,
                                             void* user);

struct OstrelSwapchainLayerDesc {
  OstrelSwapchainLayerCallback callback;
  void* user;
  int32_t required_width, required_height;
  const char* name;
};

struct OstrelLayer {
  int32_t kind;
  int32_t pixel_slot;
  union {
    OstrelPixelLayerDesc pixel;
    OstrelTextureLayerDesc texture;
    OstrelSwapchainLayerDesc swapchain;
  };
};

struct OstrelPixelSlot {
  SDL_GPUTexture* texture;
  SDL_GPUTransferBuffer* transfer_buffer;
  SDL_GPUTextureFormat format;
  int32_t has_identity;
  uint32_t generation;
  const void* pixels;
  OstrelPixelFormat source_format;
  int32_t raw;
  int32_t color_key_enabled;
  uint32_t color_key;
  const void* coverage;
  uint32_t transfer_size;
  int32_t width, height;
  uint32_t uploads;          // uploads into this slot since it was built
  uint32_t partial_uploads;  // of them, those of a changed region alone
};

// What `Ostrel_Present` did since start-up.
struct OstrelPresentStats {
  uint64_t compositions;  // frames drawn and presented
  uint64_t unchanged;     // frames that showed what the window already shows, not drawn again
  uint64_t behind;        // frames not presented because the GPU was still on an earlier one
  uint64_t partial;       // of the compositions, those drawn in their changed region alone
  uint64_t window_surface;  // of the compositions, those put on the window through its window surface
};

// The last frame drawn into the swapchain and what it was drawn against;
// `valid` 0 when the window's picture is unknown (none yet, a failed
// present, a window event that may have spoiled it).
struct OstrelPresentedFrame {
  int32_t valid;
  int32_t count;
  OstrelLayer layers[OSTREL_LAYER_CAPACITY];
  int32_t window_width, window_height;
  int32_t logical_width, logical_height, presentation_mode;
  int32_t composition;
  float clear_color[4];
  float sdr_scale, sdr_gamma;
};

struct OstrelLayerQueue {
  OstrelLayer layers[OSTREL_LAYER_CAPACITY];
  int32_t count;
  int32_t pixel_count;
  uint16_t generation;
  OstrelPixelSlot slots[OSTREL_PIXEL_SLOT_COUNT];
  OstrelPresentStats stats;
  OstrelPresentedFrame presented;
};

// The layers queued for this frame; the library's start and shutdown clear it.
extern OstrelLayerQueue g_ostrelLayers;

int Ostrel_SubmitPixelLayer(const OstrelPixelLayerDesc* desc);
int Ostrel_SubmitTextureLayer(const OstrelTextureLayerDesc* desc);
int Ostrel_SubmitSwapchainRenderLayer(const OstrelSwapchainLayerDesc* desc);
void Ostrel_CancelRenderSubmission(int handle);
void Ostrel_ClearRenderSubmissions(void);
int Ostrel_CanRenderDirectToSwapchain(int32_t width, int32_t height);
int Ostrel_GetContentPixelRect(OstrelRect* out);
// Draws the queued layers into the window and presents them; a frame whose
// layers would draw exactly what the window already shows is left alone.
int Ostrel_Present(void);
void Ostrel_GetPresentStats(OstrelPresentStats* out);
// Whether `Ostrel_Present` waits for the GPU to finish the frame before
// (1, the start's default) or, finding it still busy, leaves the window's
// picture as it is and returns at once (0): a frame loop that runs on the
// wall clock keeps its pace however slow the GPU's frames are.
void Ostrel_SetPresentWait(int wait);
// The GPU has finished every frame presented so far and the work last
// marked by `Ostrel_FenceQueuedWork`, and a present has shown the window's
// frame since (always so while presents wait): new GPU work will not queue
// behind older work, nor keep the finished frame from the window.
int Ostrel_PresentCaughtUp(void);
// A present has shown the window's frame since the GPU finished the work
// last marked by `Ostrel_FenceQueuedWork` (always so while presents wait):
// the window holds the newest picture that work drew.
int Ostrel_QueuedWorkShown(void);
// Marks the work queued so far (a heavy frame just submitted): until the
// GPU has finished it, a present that must not wait is left out, since a
// software driver's present would wait for it. 0 on failure.
int Ostrel_FenceQueuedWork(void);
// Releases the presents' and the marked work's fences (before the device
// goes).
void Ostrel_ForgetPresentFence(void);
// The window's picture may be spoiled (exposed, resized, another display):
// the next present draws it whole.
void Ostrel_InvalidatePresentedFrame(void);
int Ostrel_ComposePixelLayerToRenderTarget(OstrelRenderTarget* target, const OstrelPixelLayerDesc* desc, int clear,
                                           const float* clear_color);

// Draws the frame's queued layers into a render target exactly as the
// present would draw them into a swapchain of the target's size (frame
// captures and screenshots); the queue is left as it is.
int Ostrel_ComposeFrameToRenderTarget(OstrelRenderTarget* target);

// The compositor pipeline for a target format and blend mode, from the cache.
SDL_GPUGraphicsPipeline* Ostrel_CompositorPipeline(SDL_GPUTextureFormat format, int32_t blend_mode);
// Drops the queued texture layers that show a texture (it is being destroyed).
void Ostrel_CompositorDropTextureLayers(const OstrelTexture* texture);
// Releases the pixel slots (backend shutdown).
void Ostrel_CompositorReleaseSlots(void);
// Maps a logical rectangle onto a presentation rectangle.
OstrelRect Ostrel_MapLogicalRect(const OstrelRect& logical, const OstrelRect& presentation, int32_t logical_width,
                                 int32_t logical_height);
