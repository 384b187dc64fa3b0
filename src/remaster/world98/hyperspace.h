// Hyperspace: while the player's craft jumps in a 1998-edition flight the
// jump owns the background. White star streaks while the jump begins and
// ends (phases 3 and 5), a procedural tunnel in between (phase 4). During the
// tunnel a small diffuse environment cube is computed from the same tunnel
// parameters and handed, with a key light, to the lighting of the meshes.
// The sky owns the calls; one module-wide state, main thread only.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/render_pass.h"

struct OstrelScene;
struct OstrelTexture;
struct OstrelSampler;
struct KsRenderSnapshot;
struct KsRenderSettings;
struct KsRenderView;

enum : uint32_t {
  KS_HYPERSPACE_STREAK_VERTEX_BYTES = 28,
  KS_HYPERSPACE_STREAK_BYTES = 6 * KS_HYPERSPACE_STREAK_VERTEX_BYTES,  // 168
  KS_HYPERSPACE_TUNNEL_BLOCK_BYTES = 192,
  KS_HYPERSPACE_FIRST_STREAK_CAPACITY = 65536,
};

struct KsHyperspaceLight {
  OstrelTexture* environment;  // the environment cube
  OstrelSampler* sampler;
  float direction[3];
  float colour[3];  // linear
};

// Phase 3, 4 or 5.
bool KsHyperspace_Active(const KsRenderSnapshot* snapshot);
// Once a frame, outside any pass: this frame's streaks or tunnel. False
// when the frame cannot be rendered.
bool KsHyperspace_Prepare(OstrelCommandBuffer* cb, const KsRenderSnapshot* snapshot, OstrelScene* scene,
                          const KsRenderView* view);
// In the background pass hook; a null pass does nothing.
void KsHyperspace_Draw(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t width, int32_t height);
// True and filled only while the tunnel was prepared for this scene this frame.
bool KsHyperspace_Lighting(const OstrelScene* scene, KsHyperspaceLight* out);
void KsHyperspace_Shutdown(void);

// The geometry steps on their own. The streak vertices (6 per streak, 7
// floats each) of the snapshot's streaks for render size width x height and
// view rows R; the count written, or -1 for more than 192 streaks.
int32_t KsHyperspace_StreakVertices(const KsRenderSnapshot* snapshot, const float rows[9], int32_t width,
                                    int32_t height, float* out);
// The 192-byte tunnel block (48 floats).
void KsHyperspace_TunnelBlock(const KsRenderSnapshot* snapshot, const KsRenderView* view,
                              const KsRenderSettings* settings, int32_t width, int32_t height, float out[48]);
// Vertices prepared this frame and the streak buffer's size in bytes.
uint32_t KsHyperspace_StreakVertexCount(void);
uint32_t KsHyperspace_StreakCapacity(void);
