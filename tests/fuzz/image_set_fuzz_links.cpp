// The neighbours of the image set fuzz target's modules (the set check, the
// palette conversion, the texture cache's decoder, the rotate-and-scale
// blitter and the span buffer it copies through), reduced to what a fuzz
// run reaches: the frame's and viewport's variables, a picture that is
// always locked, and silent stand-ins for the display palette and the
// Direct3D texture layer, whose uploads are never asked for (the target
// calls the decoder itself).
#include <cstring>

#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/opt/opt_model_texture.h"
#include "game98/render/flight_light.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_faces.h"
#include "game98/render/rtsvga2_radar.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_texture.h"
#include "game98/render/sw3d_texspan.h"
#include "game98/world/festring.h"
#include "game98/world/flight_display.h"
#include "port/legacy/startup_settings.h"
#include "port/present/display.h"
#include "port/world/time.h"

// The flight picture and viewport.
int32_t g_flightBytesPerPixel = 1;
uint8_t* g_flightSwFramebufferBase = nullptr;
uint8_t* g_surfacePixels = nullptr;
int32_t g_surfacePitch = 0, g_surfaceWidth = 0, g_surfaceHeight = 0;
uint16_t g_flightResolutionMode = 0;
uint16_t g_flightVpWidth = 0, g_flightVpHeight = 0, g_flightVpMaxX = 0, g_flightVpMaxY = 0;
uint16_t g_projAspectY = 0;
uint8_t g_projPerspectiveShift = 9;
int32_t g_objectViewX = 0, g_objectViewY = 0, g_objectViewZ = 0x7FFFFFFF;
int32_t g_projScaleInt = 512;

// The fixed-point maths' clock.
uint32_t timeGetTime(void) { return 0; }

// The text layer's background bypass colour.
uint8_t g_flightColorEscapeBypassChar = 0;

// The radar markers' bracket tables.
const int8_t g_flightBracketOffsets10[2 * FLIGHT_BRACKET_POINTS_SMALL] = {};
const int8_t g_flightBracketOffsets12[2 * FLIGHT_BRACKET_POINTS_LARGE] = {};

// The flight display: the picture is held locked, palettes go nowhere.
int FlightDisplay_GetSurfaceLockCount(void) { return 1; }
void FlightDisplay_LockSurface(void) {}
void FlightDisplay_UnlockSurface(void) {}
void FlightDisplay_SetPaletteEntries(const uint8_t*, int32_t, int32_t) {}
int FlightDisplay_IsPixelFormat555(void) { return 0; }

// The Direct3D texture layer: no device, so nothing is uploaded.
Std3DDevice* g_pStd3DCurDevice = nullptr;
Std3DTextureCacheEntry* g_pTexCacheHead = nullptr;
void std3D_CopyPaletteToScratch16(const uint16_t*, int32_t) {}
void std3D_ConvertTexTo1555(const uint16_t*, int32_t) {}
int std3D_CreateMipSurface(const Std3DVBuffer*, Std3DTextureCacheEntry*, int32_t) { return 0; }
void std3D_CacheTextureSurface(Std3DTextureCacheEntry*) {}
int std3D_EvictLeastRecentlyUsed(void) { return 0; }

// The software picture's span buffer, through which the blitter copies into
// the frame: the target gives it its rows and its frame. The face pass
// behind it never runs (no face is set up), so its neighbours do nothing.
int32_t g_surfaceLockCount = 1;
int32_t g_flightVpX = 0, g_flightVpY = 0;
SceneSpan** g_scanlineSpanHeads = nullptr;
SceneSpan* g_pSceneSpanDataCur = nullptr;
SceneSpan* g_pSceneSpanDataEnd = nullptr;
VisibleFace* g_visFaceList = nullptr;
int32_t g_visFaceCount = 0, g_visFacePassStart = 0;
float g_invProjScale = 1.0f / 512;
int32_t g_sw3dLightSampleCacheSceneStampBase = 0;
int g_useHardware3D = 0;
int32_t g_textureMipmapsEnabled = 0;
float g_textureMipScale = 1.0f;
void FlightLight_ResetSoftwareFaceSampleCache(void) {}
void RenderScene_FlushGeometry(void) {}
void sw3d_DrawTexturedSpan(int32_t, int32_t, float) {}
