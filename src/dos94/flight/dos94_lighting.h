// The DOS lighting and face tests for the faces of one mesh: which faces
// face the eye, the shade of a flat face from the angle between its normal
// and the light (one of its material's sixteen shades), and the cached light
// of each vertex for Gouraud shading. The materials' shade ramps, the colour
// offset table and the highlight table are the rasteriser's; it hands them
// over through Dos94Lighting_SetTables. Main thread only.
#pragma once
#include <cstdint>

#include "dos94/flight/dos94_projection.h"

struct Dos94LightBuffer {
  int16_t light[3];  // the light direction in the mesh's axes (Q15)
  int16_t vertexLights[DOS94_MESH_VERTICES];  // -1: not computed
  uint16_t drawTag;
  uint16_t highlightTag;
  uint8_t blink;
  uint8_t level;    // out: the last flat face's shade level 0..15
  uint8_t lit;      // meshes in object axes are lit
  uint8_t gouraud;  // out: the last face was given vertex shading
};

struct Dos94LightingTables {
  const uint8_t* ramps;           // 39 materials x 16 shades, material 1 first (624 bytes)
  const uint8_t* colourOffsets;   // 64 entries
  const uint8_t* highlight;       // 40 entries
};
void Dos94Lighting_SetTables(const Dos94LightingTables* tables);  // null: none (every lit face gives 0)

extern const uint8_t Dos94_trainingGateColors[4];

void Dos94Lighting_BeginMesh(Dos94LightBuffer* light);
int Dos94_DRAWPOL_checknormal(const Dos94Matrix matrix, const Dos94ShapeFace* face, const Dos94EyePoint* eye,
                              uint32_t vertex_count);
int Dos93_DRAWPOL_checknormal(const Dos94Matrix matrix, const Dos94ShapeFace* face, const Dos94EyePoint* eye,
                              uint32_t vertex_count);
int Dos94_DRAWPOL_vertexlight(Dos94LightBuffer* light, const Dos94MeshWorkspace* w, uint32_t vertex, int keep_negative,
                              int force);
int Dos94_DRAWPOL_getlightvalue(Dos94LightBuffer* light, const Dos94MeshWorkspace* w, uint32_t face, uint32_t colour,
                                uint32_t* out_colour);
