// The lights of the flight scene: the point lights near the object being
// drawn (explosions and embers), and the per-pixel-block light term of the
// software faces (the directional highlight and the point lights, sampled
// on a 16-pixel grid by the span drawing), with the object's lights and the
// face's normal cached between samples. The directional light itself is the
// view transforms' g_objectLightDirection. Main thread only.
#pragma once
#include <cstdint>

struct VisibleFace;

enum : int32_t { FLIGHT_POINT_LIGHTS = 8 };

// In the lit object's model space.
struct FlightPointLight {
  int32_t x, y, z;
  int32_t intensity;
};

// Set by the picture step before each object is drawn; 0 lights when the
// object has none.
extern FlightPointLight g_objectPointLights[FLIGHT_POINT_LIGHTS];
extern int32_t g_objectPointLightCount;
// Directional lighting is on (always; the frame capture reads it too).
extern int32_t g_dirLightingEnabled;
// The local-lights option: while it is not 0 the explosions and embers near
// a craft light it (the picture step collects their point lights). No
// preference or detail preset changes it; it holds its starting value, on.
extern int32_t g_localLightsLevel;

// Forgets the cached object and face; the software face pass calls it at
// its start, and whenever the lights may have changed.
void FlightLight_ResetSoftwareFaceSampleCache(void);
// The light of the face at screen pixel (x, y) where the reciprocal depth
// 1 / z is `reciprocalDepth`: 0 to 1.
float FlightLight_ComputeSoftwareFaceSampleIntensity(VisibleFace* face, int32_t x, int32_t y, float reciprocalDepth);
