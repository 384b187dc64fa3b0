/*
 * Keeps the CPU and GPU copies of a render-target surface in step, and turns flips and presents
 * into one picture submitted to the compositor at the end of a frame. The surface's cpu_newer and
 * gpu_newer flags say which copy has pixels the other lacks; the read-back, write-back, compose
 * and fill functions move pixels and settle those flags. A present records the surface as last
 * presented and swaps or copies its GPU targets or, for a software surface, copies its pixels into
 * a retained surface. OstrelDx5_EndFrame submits its layer from that record. While classic flight
 * rendering is suppressed, a present of a render-target surface is only remembered, and the first
 * OstrelDx5_EndFrame after the suppression carries it out.
 */
#include "port/legacy/ddraw_present.h"

#include <cstring>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/render_pass.h"
#include "port/legacy/d3d.h"
#include "port/legacy/d3d_execute.h"

static OstrelDx5Config g_dx5Config;
static int g_ddClassicFlightRenderingSuppressed;
static uint64_t g_ddClassicFlightFrameSerial;
// Held without a reference, so DDShim_ForgetSurface has to clear it before the surface is freed.
static DDSurface* g_ddLastPresented;
// Set when a render-target surface was presented during suppression; the kind below says whether
// the delayed commit swaps the targets or copies.
static int g_ddSuppressedPresentPending;
static uint32_t g_ddSuppressedPresentKind;
// Owned here, unlike the last presented surface. It is the picture submitted for software
// surfaces, apart from the surface the game goes on drawing into.
static OstrelSurface* g_ddRetainedCpuPresentation;

static void Fatal(const char* step) { Ostrel_RequestFatalRendererError(step); }

// ---------------------------------------------------------------------------
// Configuration and state

void OstrelDx5_Configure(const OstrelDx5Config* config) {
  // The structure is copied, but its callbacks and user pointer are used later, so they must stay
  // valid until the next configuration or OstrelDx5_Shutdown.
  if (config) g_dx5Config = *config;
  else g_dx5Config = {};
}

// The configuration is the caller's data and unset outside a running port
// (shut down, or never configured): the picture then takes its own size and
// no one is told of a present.
OstrelRect OstrelDx5_PresentationRect(int32_t width, int32_t height) {
  // Filled in before the callback runs, so a callback that writes nothing leaves a 640x480 picture
  // at {0, 0, 640, 480}.
  OstrelRect rect = {0, 0, width, height};
  if (g_dx5Config.presentation_rect) g_dx5Config.presentation_rect(&rect, g_dx5Config.user, width, height);
  return rect;
}

void OstrelDx5_NotifyPresent(int32_t width, int32_t height) {
  if (g_dx5Config.present_notify) g_dx5Config.present_notify(g_dx5Config.user, width, height);
}

// Any non-zero value counts as 1, and the new state is returned. Ending the suppression commits
// nothing by itself: a pending present waits for the next OstrelDx5_EndFrame.
int OstrelDx5_SetClassicFlightRenderingSuppressed(int suppressed) {
  g_ddClassicFlightRenderingSuppressed = suppressed ? 1 : 0;
  return g_ddClassicFlightRenderingSuppressed;
}

int OstrelDx5_IsClassicFlightRenderingSuppressed(void) { return g_ddClassicFlightRenderingSuppressed; }

uint64_t OstrelDx5_GetClassicFlightFrameSerial(void) { return g_ddClassicFlightFrameSerial; }

// Clears the record of what was presented but leaves the configuration and the retained picture,
// which OstrelDx5_Shutdown handles separately.
void OstrelDx5_ResetPresentationState(void) {
  g_ddLastPresented = nullptr;
  g_ddClassicFlightRenderingSuppressed = 0;
  g_ddSuppressedPresentPending = 0;
  g_ddSuppressedPresentKind = 0;
  g_ddClassicFlightFrameSerial = 0;
}

// The pending present goes together with the pointer, since it could only be carried out on that
// surface. OstrelDx5_EndFrame then submits nothing until another surface is presented.
void DDShim_ForgetSurface(const DDSurface* surface) {
  if (surface && surface == g_ddLastPresented) {
    g_ddLastPresented = nullptr;
    g_ddSuppressedPresentPending = 0;
  }
}

DDSurface* DDShim_LastPresented(void) { return g_ddLastPresented; }

const OstrelSurface* DDShim_RetainedPicture(void) { return g_ddRetainedCpuPresentation; }

void DDShim_ReleasePresentationResources(void) {
  OstrelSurface_Destroy(g_ddRetainedCpuPresentation);
  g_ddRetainedCpuPresentation = nullptr;
}

void OstrelDx5_Shutdown(void) {
  D3DCompat_Shutdown();
  OstrelDx5_ResetPresentationState();
  DDShim_ReleasePresentationResources();
  OstrelDx5_Configure(nullptr);
}

// ---------------------------------------------------------------------------
// Coherence of the CPU and GPU copies

static int EnsureCpuSurface(DDSurface* surface) {
  if (surface->cpu) return 1;
  if (!OstrelSurface_Create(surface->width, surface->height, surface->format, OSTREL_SURFACE_LOCKABLE, &surface->cpu))
    return 0;
  // The CPU surface is made only when first needed, so a colour key set on the DirectDraw surface
  // earlier has to be handed over here.
  if (surface->color_key_on) OstrelSurface_SetColorKey(surface->cpu, 1, surface->color_key);
  return 1;
}

// The whole of a CPU surface as a layer drawn into a render target at (x, y).
static OstrelPixelLayerDesc TargetLayer(const OstrelPixelLayerDesc& view, int32_t x, int32_t y) {
  OstrelPixelLayerDesc layer = view;
  layer.dest_x = x;
  layer.dest_y = y;
  // The destination has the size of the source, so the layer is drawn one to one, without scaling.
  layer.dest_width = view.width;
  layer.dest_height = view.height;
  layer.blend_mode = OSTREL_BLEND_OPAQUE;
  layer.filter = OSTREL_FILTER_SHARP;
  layer.raw = 1;  // the pixels are taken as they are, without a colour-space conversion
  return layer;
}

// Brings the CPU copy up to date before it is read. Returns 1 when there is nothing to read back,
// null and surfaces of other roles included, and 0 when a step failed.
int DDShim_ReadbackRenderTarget(DDSurface* surface) {
  if (!surface || surface->role != DD_ROLE_RENDER_TARGET) return 1;
  if (!EnsureCpuSurface(surface)) return 0;
  // Tested after the CPU surface is made, so success on a render-target surface leaves one to lock
  // even if no pixels were read. During suppression gpu_newer stays set, and the read happens on a
  // later call.
  if (!surface->gpu_newer || g_ddClassicFlightRenderingSuppressed || !surface->render_target) return 1;
  if (!D3DCompat_FlushRenderTargetPass(surface)) return 0;
  int32_t pitch = 0;
  void* pixels = OstrelSurface_Lock(surface->cpu, &pitch);
  int ok = pixels && Ostrel_ReadRenderTargetPixels(surface->render_target, pixels, pitch, surface->format);
  // Unlocked whether or not the read worked; only a failed lock skips this.
  if (pixels) OstrelSurface_Unlock(surface->cpu);
  if (!ok) {
    Fatal("DirectDraw render-target readback");
    return 0;
  }
  surface->cpu_newer = 0;
  surface->gpu_newer = 0;
  return 1;
}

// The opposite direction: the whole CPU copy replaces the target's picture. On failure the flags
// stay as they were, so cpu_newer still asks for the write-back.
int DDShim_WritebackRenderTarget(DDSurface* surface) {
  if (!surface || g_ddClassicFlightRenderingSuppressed || !surface->render_target || !surface->cpu ||
      !surface->cpu_newer)
    return 1;
  OstrelPixelLayerDesc view = {};
  if (!OstrelSurface_GetFrameView(surface->cpu, &view)) return 0;
  OstrelPixelLayerDesc layer = TargetLayer(view, 0, 0);
  if (!Ostrel_ComposePixelLayerToRenderTarget(surface->render_target, &layer, 0, nullptr)) {
    Fatal("DirectDraw render-target composition");
    return 0;
  }
  surface->cpu_newer = 0;
  surface->gpu_newer = 1;
  return 1;
}

// Copies the CPU pixels of source, or the part named by rect, to (x, y) in the destination. The
// colour key applies only if the caller asks for it and the source has one; otherwise the copy is
// opaque.
int DDShim_ComposeOntoRenderTarget(DDSurface* destination, DDSurface* source, int32_t x, int32_t y,
                                   const SDL_Rect* rect, int color_key) {
  if (!destination || !destination->render_target || !source || !source->cpu) return 0;
  bool keyed = color_key && OstrelSurface_HasColorKey(source->cpu);
  if (g_ddClassicFlightRenderingSuppressed) {
    // During suppression the copy goes into the CPU surface instead and is marked newer, so a
    // later write-back can carry it to the target.
    if (!EnsureCpuSurface(destination) || !OstrelSurface_Blit(destination->cpu, x, y, source->cpu, rect, keyed ? 1 : 0))
      return 0;
    destination->cpu_newer = 1;
    return 1;
  }
  // What was drawn on the CPU since the last read-back goes to the target
  // first: the composed copy makes the target the newer side, and the CPU
  // drawing would otherwise never reach it.
  if (destination->cpu_newer && !DDShim_WritebackRenderTarget(destination)) return 0;
  OstrelPixelLayerDesc view = {};
  if (!OstrelSurface_GetFrameView(source->cpu, &view)) return 0;
  if (rect) {
    // The rectangle must lie wholly inside the source; it is refused, not clipped. In a 640 pixel
    // wide view, x = 600 with w = 64 fails because 600 > 576. Subtracting the width instead of
    // adding it to x avoids an overflow for large values.
    if (view.bits_per_pixel < 8 || rect->x < 0 || rect->y < 0 || rect->w < 1 || rect->h < 1 ||
        rect->x > view.width - rect->w || rect->y > view.height - rect->h)
      return 0;
    // Moves the view's start to the rectangle's first pixel while the pitch stays that of the full
    // surface. With a pitch of 1280 at 16 bits, (10, 2) starts at byte 2 * 1280 + 10 * 2 = 2580.
    view.pixels = (const uint8_t*)view.pixels + (size_t)rect->y * (size_t)view.pitch +
                  (size_t)rect->x * (size_t)(view.bits_per_pixel / 8);
    view.width = rect->w;
    view.height = rect->h;
  }
  OstrelPixelLayerDesc layer = TargetLayer(view, x, y);
  if (keyed) {
    layer.blend_mode = OSTREL_BLEND_ALPHA;
    layer.color_key_enabled = 1;
    layer.color_key = OstrelSurface_GetColorKey(source->cpu);
  }
  if (!Ostrel_ComposePixelLayerToRenderTarget(destination->render_target, &layer, 0, nullptr)) {
    Fatal("DirectDraw render-target composition");
    return 0;
  }
  destination->cpu_newer = 0;
  destination->gpu_newer = 1;
  return 1;
}

// Clears by opening a render pass with a clear colour and ending it without a draw. The flags are
// left to the caller, because the target is passed separately from the surface.
int DDShim_ClearGpuTargetColor(DDSurface* surface, OstrelRenderTarget* target, uint16_t colour) {
  if (!surface || !target) return 0;
  OstrelCommandBuffer* command_buffer = Ostrel_AcquireCommandBuffer();
  if (!command_buffer) {
    Fatal("DirectDraw clear command-buffer acquisition");
    return 0;
  }
  OstrelRenderPassDesc desc = {};
  desc.command_buffer = command_buffer;
  desc.color_target = target;
  desc.clear_color = 1;
  // Splits a 5-6-5 colour into fractions of each channel's maximum: 0x8410 gives red 16/31, green
  // 32/63 and blue 16/31, about one half each.
  desc.clear_color_value[0] = (float)((colour >> 11) & 31) / 31.0f;
  desc.clear_color_value[1] = (float)((colour >> 5) & 63) / 63.0f;
  desc.clear_color_value[2] = (float)(colour & 31) / 31.0f;
  desc.clear_color_value[3] = 1.0f;
  desc.viewport_width = desc.scissor_width = surface->width;
  desc.viewport_height = desc.scissor_height = surface->height;
  OstrelRenderPass* pass = Ostrel_BeginRenderPass(&desc);
  if (!pass) {
    // A command buffer that will not be submitted has to be cancelled on the way out.
    Ostrel_CancelCommandBuffer(command_buffer);
    Fatal("DirectDraw render-target clear");
    return 0;
  }
  Ostrel_EndRenderPass(pass);
  if (!Ostrel_SubmitCommandBuffer(command_buffer)) {
    Fatal("DirectDraw render-target clear submission");
    return 0;
  }
  return 1;
}

// Fills the CPU and GPU copies alike so that no read-back is needed afterwards. The surface must
// not be null.
HRESULT DDShim_FillRenderTarget(DDSurface* surface, uint32_t colour) {
  bool suppressed = g_ddClassicFlightRenderingSuppressed != 0;
  if (!EnsureCpuSurface(surface)) {
    if (suppressed) return E_FAIL;
    // Without a CPU surface the fill can still succeed on the GPU alone; gpu_newer then makes a
    // later read-back fetch it.
    if (!D3DCompat_FlushRenderTargetPass(surface) ||
        !DDShim_ClearGpuTargetColor(surface, surface->render_target, (uint16_t)colour))
      return E_FAIL;
    surface->cpu_newer = 0;
    surface->gpu_newer = 1;
    return S_OK;
  }
  bool filled = OstrelSurface_Clear(surface->cpu, colour) != 0;
  if (suppressed) {
    if (!filled) return E_FAIL;
    // The fill covers the whole surface: the CPU copy is the picture now,
    // and what the GPU target still holds from before is not newer. Left
    // marked newer, the next lock read that old frame back over the fill,
    // and the first scene drawn after the suppression (a paused flight's
    // classic picture, redrawn for Tab) lay over the last frame drawn
    // before it, every craft twice.
    surface->cpu_newer = 1;
    surface->gpu_newer = 0;
    return S_OK;
  }
  // The Direct3D pass is flushed before the clear, so that earlier drawing cannot land on top of
  // the fill.
  if (!D3DCompat_FlushRenderTargetPass(surface) ||
      !DDShim_ClearGpuTargetColor(surface, surface->render_target, (uint16_t)colour))
    return E_FAIL;
  // Both copies hold the fill when the CPU one took it too.
  if (filled) {
    surface->cpu_newer = 0;
    surface->gpu_newer = 0;
  } else {
    surface->gpu_newer = 1;
  }
  return S_OK;
}

// ---------------------------------------------------------------------------
// Presenting

static void Presented(DDSurface* surface, bool notify) {
  // The serial counts completed presents. One made during suppression is counted only when it is
  // committed.
  ++g_ddClassicFlightFrameSerial;
  if (notify) OstrelDx5_NotifyPresent(surface->width, surface->height);
  g_ddLastPresented = surface;
}

static int CopyRenderTargetToPresented(DDSurface* surface) {
  OstrelCommandBuffer* command_buffer = Ostrel_AcquireCommandBuffer();
  if (!command_buffer) {
    Fatal("DirectDraw primary blit command-buffer acquisition");
    return 0;
  }
  OstrelTextureCopy copy = {};
  copy.source = Ostrel_RenderTargetGetTexture(surface->render_target);
  copy.destination = Ostrel_RenderTargetGetTexture(surface->presented_target);
  copy.width = surface->width;
  copy.height = surface->height;
  if (!Ostrel_CopyTextureCmd(command_buffer, &copy)) {
    Ostrel_CancelCommandBuffer(command_buffer);
    Fatal("DirectDraw primary blit copy");
    return 0;
  }
  if (!Ostrel_SubmitCommandBuffer(command_buffer)) {
    Fatal("DirectDraw primary blit submission");
    return 0;
  }
  return 1;
}

// Completes a present of a render-target surface. If the flush or the copy fails, or the target
// has no texture, it returns before Presented, so the serial and the last presented surface stay
// unchanged.
static void CommitRenderTarget(DDSurface* surface, bool notify, uint32_t kind) {
  if (!D3DCompat_FlushRenderTargetPass(surface)) return;
  // Comes after the flush, so pixels drawn on the CPU end up over the Direct3D drawing, not under
  // it.
  if (!g_ddClassicFlightRenderingSuppressed && surface->cpu_newer) DDShim_WritebackRenderTarget(surface);
  if (!Ostrel_RenderTargetGetTexture(surface->render_target)) return;
  if (kind == DD_PRESENT_FLIP) {
    Presented(surface, notify);
    // The finished picture is the one shown; rendering goes on in the other.
    if (surface->presented_target) {
      OstrelRenderTarget* shown = surface->render_target;
      // With targets A (rendered) and B (shown), a flip leaves A shown and B as the next to render
      // into, without copying a pixel.
      surface->render_target = surface->presented_target;
      surface->presented_target = shown;
      // The target now rendered into holds a different picture from the finished one, so the CPU
      // copy cannot be taken as matching it.
      surface->gpu_newer = 1;
    }
    return;
  }
  // For the other kinds the picture is copied and render_target stays in place, so later drawing
  // continues on the same picture while the copy remains on show.
  if (surface->presented_target && !CopyRenderTargetToPresented(surface)) return;
  Presented(surface, notify);
}

// Whether the retained picture already holds the pixels and the palette of
// `view`: the front end presents every view frame, most of them the same
// picture, and an unchanged retained picture keeps its generation, so the
// compositor neither uploads nor draws it again.
static bool RetainedHolds(const OstrelPixelLayerDesc& view) {
  OstrelPixelLayerDesc held = {};
  if (!OstrelSurface_GetFrameView(g_ddRetainedCpuPresentation, &held) || held.width != view.width ||
      held.height != view.height || held.format != view.format)
    return false;
  // Equal indices under a changed palette are a different picture, so all 1024 palette bytes
  // count; a missing palette counts as a difference.
  if (view.format == OSTREL_PIXEL_INDEX8 &&
      (!view.palette || !held.palette || std::memcmp(held.palette, view.palette, 256 * 4) != 0))
    return false;
  // Only the visible pixels of a row are compared, since the bytes up to the pitch are not part of
  // the picture and the two pitches may differ.
  size_t row = (size_t)view.width * (size_t)Ostrel_PixelFormatBytes(view.format);
  for (int32_t y = 0; y < view.height; ++y)
    if (std::memcmp((const uint8_t*)held.pixels + (size_t)y * (size_t)held.pitch,
                    (const uint8_t*)view.pixels + (size_t)y * (size_t)view.pitch, row) != 0)
      return false;
  return true;
}

// Copies the software picture into the retained surface, replacing it when
// the size or format changed.
static int RetainPicture(DDSurface* surface) {
  OstrelPixelLayerDesc view = {};
  if (!OstrelSurface_GetFrameView(surface->cpu, &view)) return 0;
  if (RetainedHolds(view)) return 1;
  OstrelSurface* retained = g_ddRetainedCpuPresentation;
  if (!retained || OstrelSurface_GetWidth(retained) != view.width ||
      OstrelSurface_GetHeight(retained) != view.height || OstrelSurface_GetFormat(retained) != view.format) {
    OstrelSurface* fresh = nullptr;
    // The new surface is created before the old one is destroyed, so a failed creation keeps the
    // previous picture.
    if (!OstrelSurface_Create(view.width, view.height, view.format, OSTREL_SURFACE_LOCKABLE, &fresh)) return 0;
    OstrelSurface_Destroy(retained);
    g_ddRetainedCpuPresentation = retained = fresh;
  }
  if (view.format == OSTREL_PIXEL_INDEX8 && (!view.palette || !OstrelSurface_SetPalette(retained, view.palette, 256)))
    return 0;
  int32_t pitch = 0;
  uint8_t* pixels = (uint8_t*)OstrelSurface_Lock(retained, &pitch);
  if (!pixels) return 0;
  size_t row = (size_t)view.width * (size_t)Ostrel_PixelFormatBytes(view.format);
  for (int32_t y = 0; y < view.height; ++y)
    std::memcpy(pixels + (size_t)y * (size_t)pitch, (const uint8_t*)view.pixels + (size_t)y * (size_t)view.pitch, row);
  OstrelSurface_Unlock(retained);
  return 1;
}

// Returns S_OK in every case; failures on the way are reported through Fatal instead. A surface
// with neither a render target nor CPU pixels shows nothing.
HRESULT DDShim_Present(DDSurface* surface, uint32_t kind) {
  if (!surface) return S_OK;
  if (surface->render_target) {
    if (g_ddClassicFlightRenderingSuppressed) {
      // The listener is told at once, which is why the delayed commit in OstrelDx5_EndFrame passes
      // false for notify.
      OstrelDx5_NotifyPresent(surface->width, surface->height);
      g_ddLastPresented = surface;
      g_ddSuppressedPresentPending = 1;
      g_ddSuppressedPresentKind = kind;
      return S_OK;
    }
    g_ddSuppressedPresentPending = 0;
    CommitRenderTarget(surface, true, kind);
    return S_OK;
  }
  g_ddSuppressedPresentPending = 0;
  if (!surface->cpu) return S_OK;
  const DDSurface* primary = surface->device ? surface->device->primary : nullptr;
  // An 8-bit picture is shown with the palette of the primary, so that palette is brought into the
  // surface before the copy. In other formats, or without such a palette, there is nothing to
  // refresh.
  bool ok = surface->format != OSTREL_PIXEL_INDEX8 || !primary || !primary->palette ||
            DDraw_RefreshPalette(surface, primary->palette);
  if (!ok || !RetainPicture(surface)) {
    Fatal("retaining classic software-surface presentation");
    return S_OK;
  }
  Presented(surface, true);
  return S_OK;
}

// Without an explicit target the next surface in the chain is presented, which for a primary is
// its back buffer. With neither, the call still succeeds.
HRESULT DDShim_Flip(DDSurface* surface, LPDIRECTDRAWSURFACE target, DWORD) {
  DDSurface* shown = target ? target : surface ? surface->next : nullptr;
  if (shown) DDShim_Present(shown, DD_PRESENT_FLIP);
  return S_OK;
}

// Submits the last presented picture again on each call, even if nothing new was presented since.
// During suppression it submits nothing and leaves a pending present in place.
void OstrelDx5_EndFrame(void) {
  if (g_ddClassicFlightRenderingSuppressed) return;
  if (g_ddSuppressedPresentPending) {
    g_ddSuppressedPresentPending = 0;
    if (g_ddLastPresented && g_ddLastPresented->render_target)
      CommitRenderTarget(g_ddLastPresented, false, g_ddSuppressedPresentKind);
  }
  DDSurface* surface = g_ddLastPresented;
  if (!surface) return;
  OstrelRect rect = OstrelDx5_PresentationRect(surface->width, surface->height);
  if (surface->render_target) {
    OstrelTextureLayerDesc layer = {};
    // With two targets the finished picture is in presented_target after a flip as well as after a
    // copy; a surface with one target shows the one it renders into.
    OstrelRenderTarget* shown = surface->presented_target ? surface->presented_target : surface->render_target;
    layer.texture = Ostrel_RenderTargetGetTexture(shown);
    layer.dest_x = rect.x;
    layer.dest_y = rect.y;
    layer.dest_width = rect.width;
    layer.dest_height = rect.height;
    if (!Ostrel_SubmitTextureLayer(&layer)) Fatal("retained classic texture presentation");
    return;
  }
  OstrelPixelLayerDesc layer = {};
  // The retained copy is submitted, not the surface's own pixels, so what is drawn after a present
  // stays hidden until the next one.
  if (!g_ddRetainedCpuPresentation || !OstrelSurface_GetFrameView(g_ddRetainedCpuPresentation, &layer)) {
    Fatal("retained classic software-surface presentation");
    return;
  }
  layer.dest_x = rect.x;
  layer.dest_y = rect.y;
  layer.dest_width = rect.width;
  layer.dest_height = rect.height;
  layer.blend_mode = OSTREL_BLEND_OPAQUE;
  layer.filter = OSTREL_FILTER_SHARP;
  if (!Ostrel_SubmitPixelLayer(&layer)) Fatal("retained classic software-surface presentation");
}
