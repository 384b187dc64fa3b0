// Effects of the 1998 flight scene: explosions, fireballs, debris sprites and
// the like, which the classic renderer draws as flat sprites turned with the
// object's roll and sized by its depth. Each captured object that is an
// effect, and each exploding component of a dying craft, becomes a
// world-space quad (an overlay billboard) with the animation frame the game's
// code tables pick, the size the classic projection would give it, and its
// previous-frame corners for motion vectors. Explosions glow and fade with
// their animation. Stateless; nothing is allocated per frame.
#pragma once
#include <cstdint>

#include "ostrel/gpu/gpu_resources.h"

struct OstrelScene;
struct OstrelSceneBillboard;
struct KsRenderCamera;
struct KsRenderObject;
struct KsRenderResourceSet;
struct KsRenderSnapshot;
struct KsCameraFrame;

// Effect codes are the 16-bit codes from -32,768 to -257: the effect index
// (an object type) in bits 7..14, the frame id within its image in bits 0..6.
constexpr int32_t KS_EFFECTS_FIRST_CODE = -32768;
constexpr int32_t KS_EFFECTS_LAST_CODE = -257;

// One frame of an effect image.
struct KsEffectFrame {
  OstrelTexture* texture;  // its atlas page
  float rect[4];           // s0, t0, s1, t1 in page units
  int32_t width, height;   // its classic size in pixels
};

// Queues every effect billboard of the frame. False when the resource set is
// missing, a count of the capture is past its array, or a billboard lacks its
// data (a missing effect image or type mesh).
bool KsEffects_Submit(OstrelScene* scene, const KsRenderSnapshot* snapshot, const KsCameraFrame* frame);
// True when the effect's image atlas holds a frame with that id.
bool KsEffects_Frame(const KsRenderResourceSet* set, uint32_t effect, uint32_t frame_id, KsEffectFrame* out);
// Texture, premultiplied blend, corner texture coordinates and the four
// colours (brightness x alpha, brightness x alpha, brightness x alpha, alpha).
OstrelTexture* KsEffects_SetFrame(OstrelSceneBillboard* billboard, const KsEffectFrame* frame, float brightness,
                                  float alpha);

// The steps, for tests. The object's effect code, or -1 when it has none.
int32_t KsEffects_Code(const KsRenderResourceSet* set, const KsRenderObject* object);
// The sprite's roll in the view, radians.
float KsEffects_Angle(const KsRenderObject* object, const KsRenderCamera* camera);
// The quad of an effect: 1 done, 0 nothing to draw, -1 failure (no set or no
// frame for the code). `orientation` turns and sizes it, `position` places it.
int KsEffects_Corners(const KsRenderResourceSet* set, const KsRenderObject* object,
                      const KsRenderCamera* orientation, const KsRenderCamera* position, int32_t code,
                      int32_t size, float angle, float corners[4][3], KsEffectFrame* frame);
