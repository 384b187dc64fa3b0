// The DOS flight's sky: what lies behind the objects of a DOS flight. Each
// frame, after the objects and the special world are queued, it hands the
// mission's backdrops to the DOS sprite queue (through the shared backdrop
// builder, seen through a view with an undistorted vertical projection),
// queues the DOS engine's hyperspace star streaks as draw items of the
// resident hyperstar shape and prepares the star field. Its hook runs in the
// scene's main pass before the opaque geometry and records the stars, the
// sky sprites and then every DOS mesh draw of the frame. Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/render_pass.h"

struct OstrelScene;
struct KsRenderSnapshot;
struct KsRenderView;

enum : uint32_t { KS_DOS_SKY_HYPERSTARS = 192 };

// Outside any render pass, before the sprites and the DOS draws are
// uploaded; false fails the DOS scene's frame.
bool KsDosSky_Prepare(OstrelCommandBuffer* cb, OstrelScene* scene, const KsRenderSnapshot* snapshot,
                      const KsRenderView* view);
// The DOS scene's hook before the opaque geometry.
void KsDosSky_Draw(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t width, int32_t height, void* user);
void KsDosSky_Shutdown(void);

// For tests: whether this frame draws the star field.
bool KsDosSky_DrawsStars(void);
