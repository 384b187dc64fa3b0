// Flight lighting: the light of one 1998 flight frame for the scene
// renderer. The sun as a directional light with its shadow settings, the
// clustered point-light settings, one point light per explosion and laser
// bolt, and the frame light the shading reads (ambient, sun direction and
// colour). During hyperspace the tunnel's light replaces the sun and the
// environment. The engine glows add their lights through KsLighting_AddPoint.
// Reads only the renderer's effective settings. Main thread only; no state of
// its own.
#pragma once
#include <cstdint>

struct OstrelScene;
struct KsRenderSnapshot;
struct KsRenderAppearance;

enum : uint32_t { KS_LIGHTING_UNIFORM_BYTES = 48 };

// One point light at a camera-relative position, colour linear; nothing
// when point lights are off or a value is not usable.
void KsLighting_AddPoint(OstrelScene* scene, const float position[3], const float colour[3], float intensity,
                         float minimum_range);
// Sun, clustered settings and the frame's point lights; false when the scene
// refuses the clustered settings.
bool KsLighting_Begin(OstrelScene* scene, const KsRenderSnapshot* snapshot);
// Environment map and the frame light the mesh shading reads (fragment
// uniform slot 0): ambient, direction toward the sun, sun colour.
void KsLighting_Environment(OstrelScene* scene, const KsRenderAppearance* appearance);
