// The execute buffer of the Direct3D layer, written batch by batch: scene
// brackets, the batch's vertices, then the instruction stream (process
// vertices, render-state changes, texture-handle changes, triangle lists,
// exit) in the published Direct3D 5 formats, executed unclipped on the
// viewport. The render-state word and the texture are tracked across the
// batch so that only changes are written; the word carries over to the next
// batch. Every write is checked against the locked buffer: a batch whose
// lock failed, or whose instructions would run past the buffer, is skipped
// whole. Main thread only.
#pragma once
#include <cstdint>

#include "game98/render/render_scene.h"

// Std3DRenderFlags, the render-state word.
enum : uint32_t {
  STD3D_RS_PERSPECTIVE = 0x0001,
  STD3D_RS_DITHER = 0x0002,
  STD3D_RS_SPECULAR = 0x0004,
  STD3D_RS_ANTIALIAS = 0x0008,
  STD3D_RS_SUBPIXEL = 0x0010,
  STD3D_RS_SUBPIXEL_X = 0x0020,
  STD3D_RS_FOG = 0x0040,
  STD3D_RS_LINEAR_MAG = 0x0080,
  STD3D_RS_LINEAR_MIN = 0x0100,
  STD3D_RS_ALPHA_BLEND = 0x0200,
  STD3D_RS_ALPHA_MODULATE = 0x0400,
  STD3D_RS_Z_TEST = 0x0800,
  STD3D_RS_Z_WRITE = 0x1000,
  STD3D_RS_RGB = 0x8000,
};

// The batch's counts.
extern int32_t g_d3dBufVertCount;
extern int32_t g_d3dBufTriCount;
// The texture of the triangle run written last (a sentinel after a lock).
extern Std3DTextureCacheEntry* g_d3dCurTexture;
// Rises with every lock; the texture cache never evicts a texture whose
// tag is the current one.
extern uint32_t g_std3DTextureFrameTag;
// The fog colour and range; the flight never sets them.
extern uint8_t g_std3DFogRed, g_std3DFogGreen, g_std3DFogBlue;
extern float g_std3DFogStart, g_std3DFogEnd;

void std3D_StartScene(void);
void std3D_EndScene(void);
// 1 when the buffer is locked for a new batch.
int std3D_LockExecuteBuffer(void);
// 1 when the vertices fit (count within the batch capacity); 0 and nothing
// written otherwise.
int std3D_AddVertices(const D3DTLVERTEX* vertices, int32_t count);
int std3D_BeginInstructions(void);
int std3D_AddTriangles(const Std3DTriangle* triangles, int32_t count);
// Writes the states that differ from the current word; returns the word.
uint32_t std3D_SetRenderState(uint32_t word);
// 1 when the batch was executed.
int std3D_ExecuteBuffer(void);
