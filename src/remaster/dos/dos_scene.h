// The DOS flight scene: the modern picture of a flight the DOS engine runs
// (editions 93 and 94). It owns a scene renderer instance of its own,
// without temporal upscaling or post effects, and fills it each frame that
// needs a new picture: the captured objects as DOS mesh draws and sprites,
// the special world, the DOS sky, the HUD's world markers, the cockpit HUD
// and the black bars beside the classic picture, all in one scene render.
// The picture is published as the scene's own image (output mode 2); a frame
// without a redraw request and without a new DOS palette reuses it. An
// object that cannot be drawn is left out of the picture with one warning
// naming it; every other failure is fatal ("DOS flight scene preparation")
// and is not retried for the same mission, world, settings, resource set and
// size. The HUD renderer must have prepared this frame's HUD before it (the
// driver does): without it the world markers cannot be prepared and the
// frame fails. Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/gpu/render_pass.h"

struct OstrelScene;
struct KsRenderSnapshot;
struct KsCameraFrame;
struct KsRemasterOutput;

// Non-zero when a picture exists for the snapshot (new or reused).
int KsDosScene_Frame(const KsRenderSnapshot* snapshot, const KsCameraFrame* frame);
// The GPU resources of a DOS flight, while the loading screen shows.
bool KsDosScene_PrepareResources(int32_t width, int32_t height);
// The published picture when it has a texture, else null.
const KsRemasterOutput* KsDosScene_Output(void);
void KsDosScene_Invalidate(void);
void KsDosScene_Shutdown(void);

// For tests and diagnostics: the scene instance (null before the first
// frame) and the clear colour of a snapshot (linear RGBA).
OstrelScene* KsDosScene_Scene(void);
void KsDosScene_ClearColour(const KsRenderSnapshot* snapshot, float out[4]);
