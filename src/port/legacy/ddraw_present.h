// The DirectDraw picture in the window. Presenting (a Flip of the primary or a
// blit to it) records the surface as the last presented one and raises the
// classic frame serial; once per tick the end of frame submits the last
// presented picture as a layer, so the picture stays up until a new present
// replaces it. A software picture is copied into a retained CPU surface; a
// surface that Direct3D renders into keeps two GPU targets and a flip
// exchanges them. The CPU and GPU copies of such a surface are kept coherent
// by two flags: read back before the CPU touches the pixels, written back
// before the GPU draws again. While the modern renderer covers the classic
// picture the presentation is suppressed: GPU presents are only recorded and
// committed when suppression ends, and nothing is submitted. Main thread only.
#pragma once
#include <SDL3/SDL.h>
#include <cstdint>

#include "ostrel/platform/window.h"
#include "port/legacy/ddraw.h"

struct OstrelDx5Config {
  void* user;
  // Where a picture of width x height goes, in logical units.
  void (*presentation_rect)(OstrelRect* out, void* user, int32_t width, int32_t height);
  void (*present_notify)(void* user, int32_t width, int32_t height);
};

enum : uint32_t { DD_PRESENT_BLIT = 0, DD_PRESENT_FLIP = 1 };

// Copies the three values, or clears them for null.
void OstrelDx5_Configure(const OstrelDx5Config* config);
// The configured rectangle for a picture; (0, 0, width, height) without one.
OstrelRect OstrelDx5_PresentationRect(int32_t width, int32_t height);
void OstrelDx5_NotifyPresent(int32_t width, int32_t height);

int OstrelDx5_SetClassicFlightRenderingSuppressed(int suppressed);  // returns the flag stored, 0 or 1
int OstrelDx5_IsClassicFlightRenderingSuppressed(void);
uint64_t OstrelDx5_GetClassicFlightFrameSerial(void);
// Nothing presented, not suppressed, nothing pending, serial 0.
void OstrelDx5_ResetPresentationState(void);
// Once per tick: commits a present deferred by suppression and submits the
// last presented picture.
void OstrelDx5_EndFrame(void);
// Ends the Direct3D layer, resets the presentation, frees the retained
// picture and clears the configuration.
void OstrelDx5_Shutdown(void);

// Presents a surface (DD_PRESENT_BLIT for a blit to the primary).
HRESULT DDShim_Present(DDSurface* surface, uint32_t kind);
// Surface slot 11: presents the target, or the surface's back buffer without
// one; S_OK always.
HRESULT DDShim_Flip(DDSurface* surface, LPDIRECTDRAWSURFACE target, DWORD flags);

// Brings the CPU surface of a render-target surface up to date (created when
// missing); 1 on success or when nothing was needed.
int DDShim_ReadbackRenderTarget(DDSurface* surface);
// Composes newer CPU pixels over the render target before the GPU draws
// again; 1 on success or when nothing was needed.
int DDShim_WritebackRenderTarget(DDSurface* surface);
// A blit source onto a render-target surface at (x, y); `rect` is the source
// rectangle or null for all of it. 1 when done, 0 when the CPU path must
// take the copy (or a GPU failure, which is a fatal renderer error).
int DDShim_ComposeOntoRenderTarget(DDSurface* destination, DDSurface* source, int32_t x, int32_t y,
                                   const SDL_Rect* rect, int color_key);
// Clears a target of the surface to a 5-6-5 colour on the GPU; 1 or 0.
int DDShim_ClearGpuTargetColor(DDSurface* surface, OstrelRenderTarget* target, uint16_t colour);
// The colour fill of a render-target surface (a Blt with DDBLT_COLORFILL).
HRESULT DDShim_FillRenderTarget(DDSurface* surface, uint32_t colour);

// A surface being freed is never submitted again.
void DDShim_ForgetSurface(const DDSurface* surface);
DDSurface* DDShim_LastPresented(void);
// The copy of the last presented software picture, or null.
const OstrelSurface* DDShim_RetainedPicture(void);
void DDShim_ReleasePresentationResources(void);
