/*
 * Tests the faces of one mesh against the eye and turns a face's material into the colour to draw.
 * The tables are handed over first, Dos94Lighting_BeginMesh starts each mesh, and the faces are
 * then asked for one by one. Vertex lights are computed on first use and kept until the next mesh,
 * so the light direction must stay the same in between. Version 2 data has its own narrower
 * arithmetic and fewer materials.
 */
#include "dos94/flight/dos94_lighting.h"

#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "game98/flight/cockpit/user_view.h"

const uint8_t Dos94_trainingGateColors[4] = {0, 13, 12, 14};

namespace {

Dos94LightingTables tables;

bool Is1993(void) { return Dos94Assets_Version() == 2; }

int32_t Wrap(int64_t sum) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum))); }

// The face's index list, or null when it cannot be read.
const uint8_t* List(const Dos94ShapeFace* face, uint64_t* size) {
  const uint8_t* list = Dos94Assets_Data(face->list);
  *size = list ? face->list.size : 0;
  return list;
}

bool Normal(const Dos94MeshWorkspace* w, uint32_t v, int16_t out[3]) {
  for (int k = 0; k < 3; ++k)
    if (!Dos94Models_ReadWord(w->shape.payload, w->shape.normals + 6ull * v + 2 * k, &out[k])) return false;
  return true;
}

// Each product can reach 2^30, so three can overflow 32 bits; the sum is made in 64 bits and then
// cut. Three times -32768 * -32768 is 3221225472, which comes out as -1073741824.
int32_t Dot(const int16_t a[3], const int16_t b[3]) {
  return Wrap(int64_t{a[0]} * b[0] + int64_t{a[1]} * b[1] + int64_t{a[2]} * b[2]);
}

// Caches vertex v's light from its normal (keeping a negative light when
// `keep_negative`); 0 when the normal cannot be read.
bool CacheLight(Dos94LightBuffer* light, const Dos94MeshWorkspace* w, uint32_t v, bool keep_negative) {
  int16_t n[3];
  if (!Normal(w, v, n)) return false;
  const int32_t l = Dot(n, light->light);
  // Q15 times Q15 is Q30, so the shift returns to Q15. Clamping a negative light to 0 keeps it
  // apart from -1, the mark of an uncomputed vertex.
  light->vertexLights[v] = l >= 0 || keep_negative ? static_cast<int16_t>(l >> 15) : 0;
  return true;
}

}  // namespace

void Dos94Lighting_SetTables(const Dos94LightingTables* t) { tables = t ? *t : Dos94LightingTables{}; }

void Dos94Lighting_BeginMesh(Dos94LightBuffer* light) {
  if (light) std::memset(light->vertexLights, 0xFF, sizeof light->vertexLights);
}

int Dos94_DRAWPOL_checknormal(const Dos94Matrix m, const Dos94ShapeFace* face, const Dos94EyePoint* eye,
                              uint32_t count) {
  if (Is1993()) return Dos93_DRAWPOL_checknormal(m, face, eye, count);
  uint64_t size = 0;
  const uint8_t* list = face ? List(face, &size) : nullptr;
  if (!list || size <= 3 || list[3] >= count || !eye) return 2;
  const Dos94EyePoint& p = eye[list[3]];
  int32_t n[3];
  for (int r = 0; r < 3; ++r) n[r] = Wrap(int64_t{Dot(face->normal, m[r])} * 2);
  // Only the high half of each product is added, rounded down: n[2] = 2147352578 gives 499 for z =
  // 1000 and -500 for z = -1000, hence 2 and 0.
  const int64_t s = (int64_t{n[1]} * p.y >> 32) + (int64_t{n[0]} * p.x >> 32) + (int64_t{n[2]} * p.z >> 32);
  return Wrap(s) >= 0 ? 2 : 0;
}

int Dos93_DRAWPOL_checknormal(const Dos94Matrix m, const Dos94ShapeFace* face, const Dos94EyePoint* eye,
                              uint32_t count) {
  uint64_t size = 0;
  const uint8_t* list = face ? List(face, &size) : nullptr;
  if (!list || size <= 3 || list[3] >= count || !eye) return 2;
  int32_t p[3] = {eye[list[3]].x, eye[list[3]].y, eye[list[3]].z};
  // All three are halved together to keep the direction, until half of each fits 16 bits. A
  // coordinate of 200000 becomes 50000 after two rounds and enters the sum as 25000.
  while (p[0] < -0x10000 || p[0] > 0xFFFF || p[1] < -0x10000 || p[1] > 0xFFFF || p[2] < -0x10000 || p[2] > 0xFFFF)
    for (int32_t& v : p) v >>= 1;
  int16_t n[3];
  for (int r = 0; r < 3; ++r) {
    uint16_t sum = 0;
    for (int j = 0; j < 3; ++j) sum = static_cast<uint16_t>(sum + ((int32_t{face->normal[j]} * m[r][j]) >> 16));
    n[r] = static_cast<int16_t>(sum);
  }
  const int64_t s = int64_t{n[1]} * static_cast<int16_t>(p[1] >> 1) + int64_t{n[0]} * static_cast<int16_t>(p[0] >> 1) +
                    int64_t{n[2]} * static_cast<int16_t>(p[2] >> 1);
  return Wrap(s) >= 0 ? 2 : 0;
}

int Dos94_DRAWPOL_vertexlight(Dos94LightBuffer* light, const Dos94MeshWorkspace* w, uint32_t v, int keep_negative,
                              int force) {
  if (!light || !w || w->shape.encoding != 0 || v >= w->shape.vertexCount || v >= DOS94_MESH_VERTICES) return 0;
  if (!force && light->vertexLights[v] != -1) return 1;
  return CacheLight(light, w, v, keep_negative == 1) ? 1 : 0;
}

int Dos94_DRAWPOL_getlightvalue(Dos94LightBuffer* light, const Dos94MeshWorkspace* w, uint32_t index, uint32_t colour,
                                uint32_t* out) {
  if (!light || !w || !out) return 0;
  light->gouraud = 0;
  const bool v93 = Is1993();
  uint32_t b = colour & 0xFF;
  if (!v93) b = (b + (tables.colourOffsets ? tables.colourOffsets[b & 63] : 0)) & 0xFF;
  if (!light->lit || (v93 && b == 255)) {
    *out = b;
    return 1;
  }
  if ((light->drawTag >> 8) == 0x40) b = (b + Dos94_trainingGateColors[light->blink & 3]) & 0xFF;
  if (light->drawTag == light->highlightTag) {
    if (b == 0 || b > (v93 ? 27u : 39u) || !tables.highlight) return 0;
    b = tables.highlight[b];
  }
  Dos94ShapeFace face;
  if (!Dos94Models_Face(&w->shape, index, &face)) return 0;
  uint64_t size = 0;
  const uint8_t* list = List(&face, &size);
  if (!list) return 0;
  if (face.flag6 && (g_gouraudEnableMask & 0x40)) {
    light->gouraud = 1;
    const bool line = face.vertexCount == 2;
    if (line && size < 7) return 0;
    const uint32_t count = line ? 2 : face.vertexCount;
    for (uint32_t i = 0; i < count; ++i) {
      // A line holds its vertex numbers in bytes 4 and 3, a polygon in every other byte from 1.
      const uint64_t at = line ? (i == 0 ? 4 : 3) : 1 + 2ull * i;
      if (at >= size) return 0;
      const uint32_t v = list[at];
      if (v >= w->shape.vertexCount || v >= DOS94_MESH_VERTICES || w->shape.encoding != 0) return 0;
      if ((face.flag7 || light->vertexLights[v] == -1) && !CacheLight(light, w, v, line && face.flag7)) return 0;
    }
    // From 128 up, the low seven bits go on to the flat ramp with gouraud still set.
    if (b < 128) {
      *out = b;
      return 1;
    }
    if (v93 || !(b & 127)) return 0;
    b &= 127;
  }
  uint32_t highest = 39;
  if (v93) {
    if (b == 0) return 0;
    highest = 27;
  } else {
    if (!(b & 127)) return 0;
    b &= 127;
  }
  if (b > highest || !tables.ramps) return 0;
  const int32_t d = Dot(face.normal, light->light);
  const uint32_t level = d < 0 ? 0 : static_cast<uint32_t>(d >> 26);
  // Ramps run from full light down: material 1 takes entry 15 at level 0 and entry 0 at level 15.
  // With material 1 a level above 15 wraps the unsigned result, which the next test refuses.
  const uint32_t at = 16 * b - level - 1;
  if (at > 623) return 0;
  light->level = static_cast<uint8_t>(level);
  *out = tables.ramps[at];
  return 1;
}
