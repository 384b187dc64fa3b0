// DOS sprites: the DOS engine's scaled and rotated 16-colour bitmap frames
// as textured quads. One queue a frame holds world sprites (the sprite
// requests the craft selection lists per object, placed where the DOS engine
// would blit them) and sky sprites (the mission's backdrops, handed over by
// the backdrop builder). After preparation the queue is sorted (sky sprites
// in queue order, world sprites back to front) and its vertices uploaded in
// one buffer; the sky sprites are drawn behind everything with premultiplied
// blending, the world sprites after the opaque meshes, depth-tested against
// them. Each quad samples a page of a DOS bitmap atlas whose texels hold
// colour codes; "dos_sprite.vert" and "dos_sprite.frag" turn the codes into
// colours through the slot's 16-entry remap and the DOS palette texture of
// the DOS mesh rendering.
//
// Frame order (the DOS flight scene): Begin; per object KsDosCraft_Select then
// Effects; the sky's backdrops through Backdrop; Upload outside any render
// pass; Draw with the sky flag from the sky's hook before the opaque
// geometry, Draw without it from the hook after the opaque geometry.
// Main thread only.
#pragma once
#include <cstdint>

struct OstrelCommandBuffer;
struct OstrelRenderPass;
struct OstrelTexture;
struct OstrelRuntimeAtlasPage;
struct OstrelSceneBillboard;
struct KsRenderAssetSource;
struct KsRenderSnapshot;
struct KsRenderView;
struct KsDosCraftList;

enum : uint32_t { KS_DOS_SPRITE_CAPACITY = 46144 };

// The fragment uniform of one quad (fragment uniform slot 0).
struct KsDosSpriteUniform {
  float remap[16];  // the palette index of each colour code
  float rect[4];    // the frame on its page in texels, inclusive: x0, y0, x1, y1
  float sky;        // 1 for a sky sprite
  float zero[3];
  // The DOS frame's pixel grid in the render target: output pixels per DOS
  // pixel across and down, then where the DOS frame's top-left corner lies.
  // The shader paints each DOS pixel whole, from the image point under its
  // centre, as the DOS engine's drawer does.
  float grid[4];
};
static_assert(sizeof(KsDosSpriteUniform) == 112, "DOS sprite uniform is 112 bytes");

// One queued quad.
struct KsDosSprite {
  OstrelTexture* page;
  KsDosSpriteUniform uniform;
  float depth;           // the request's view depth; 0 for sky sprites
  uint32_t first_vertex;  // 6 x sequence
  uint32_t sequence;     // its place in the queue when it was queued
  uint8_t sky;
};
static_assert(sizeof(KsDosSprite) == 136, "DOS sprite is 136 bytes");

struct KsDosSpriteVertex {
  float clip[4];
  float uv[2];  // on the page
};
static_assert(sizeof(KsDosSpriteVertex) == 24, "DOS sprite vertex is 24 bytes");

// Empties the queue and makes sure shaders, sampler and both pipelines exist
// for the sample count (a failed pipeline rebuild keeps the old pair).
bool KsDosSprites_Begin(int32_t sample_count);
// Queues one sky sprite from a prepared backdrop billboard: its page, the
// frame rectangle (x, y, width, height in page texels) and the slot's remap
// source (kind 4, 16 bytes, checked by the caller).
bool KsDosSprites_Backdrop(const KsRenderView* view, const OstrelRuntimeAtlasPage* page, const float rect[4],
                           const KsRenderAssetSource* remap, const OstrelSceneBillboard* billboard);
// Queues the world sprites of one object's sprite requests. Requests behind
// the camera, of zero apparent size, without their frame or wholly off
// screen are skipped; false for inconsistent data or a full queue.
bool KsDosSprites_Effects(const KsRenderSnapshot* snapshot, const KsRenderView* view, const KsDosCraftList* list);
// Sorts the queue and uploads its vertices (outside any render pass).
bool KsDosSprites_Upload(OstrelCommandBuffer* cb);
// Records the sprites of one kind into the pass.
void KsDosSprites_Draw(OstrelRenderPass* pass, bool sky);
void KsDosSprites_Shutdown(void);

// For tests: the queue (sorted once uploaded) and its vertex array.
uint32_t KsDosSprites_Count(void);
const KsDosSprite* KsDosSprites_Queue(void);
const KsDosSpriteVertex* KsDosSprites_Vertices(void);
