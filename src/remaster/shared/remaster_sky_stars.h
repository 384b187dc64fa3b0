// The star field: the game's own star background drawn as small
// screen-aligned squares, one per star, by one instanced draw in the scene's
// sky hook. The 1998 edition's captured table holds 3,072 stars with 32-bit
// colours, the DOS editions' a 512-byte table whose colours index the DOS
// palette. Each user (the 1998 sky, the DOS sky) owns one renderer. Main
// thread only.
#pragma once
#include <cstdint>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/render_pass.h"

struct OstrelScene;
struct KsRemasterSkyStars;

enum : uint32_t {
  KS_SKY_STARS_MAX_INSTANCES = 3072,  // stars of a table
  KS_SKY_STARS_DRAWN_INSTANCES = 6144,  // each star and its mirror through the eye
  KS_SKY_STARS_INSTANCE_FLOATS = 8,  // 32 bytes each
  KS_SKY_STARS_1998_BYTES = 15360,
  KS_SKY_STARS_DOS_BYTES = 512,
};

struct KsSkyStarParams {
  float exposure;
  float brightness;
  float horizontal_scale;  // output pixels per game-screen pixel
  float vertical_scale;    // <= 0: the horizontal one
  const float* projection;  // 4x4 rows; null: the scene's jittered view-projection
  const uint32_t* palette;  // 256 entries 0x..RRGGBB; DOS only
  uint64_t palette_revision;
  uint8_t colour_offset;  // DOS only
  uint16_t density;       // 1..32
  uint64_t star_data;     // asset handle of the star table (kind 12)
};

// Null (with "starfield: GPU resource creation failed" logged) on failure.
KsRemasterSkyStars* KsRemasterSkyStars_Create(void);
void KsRemasterSkyStars_Destroy(KsRemasterSkyStars* stars);
// Before the scene's passes: validates, uploads the instances when a cache
// key changed and fills the uniform block. False for bad input.
bool KsRemasterSkyStars_Prepare(KsRemasterSkyStars* stars, OstrelCommandBuffer* cb, OstrelScene* scene,
                                const KsSkyStarParams* params);
// Inside the sky hook's pass.
void KsRemasterSkyStars_Draw(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t width, int32_t height,
                             KsRemasterSkyStars* stars);

// The CPU half of the instance upload: the instances of a star table (1998
// when `edition` is 98) written to out (room for 3,072 x 8 floats). The
// number written, or -1 for a table of the wrong size or a missing palette.
int32_t KsRemasterSkyStars_Instances(const uint8_t* data, uint64_t size, uint8_t edition,
                                     const KsSkyStarParams* params, float* out);
// Both editions' tables lay their stars on the three faces of a cube around
// the eye that look toward -x, -y and -z; both engines show a star that
// lies behind the eye through the eye, in the opposite direction, so their
// skies have stars all round. Appends to the `count` instances their copies
// mirrored through the eye (of each pair the camera sees one) and returns
// the new count; `instances` has room for 6,144. -1 when they would not fit.
int32_t KsRemasterSkyStars_Mirror(float* instances, int32_t count);
// The 96-byte uniform block last prepared (24 floats), for tests.
const float* KsRemasterSkyStars_Uniforms(const KsRemasterSkyStars* stars);
uint32_t KsRemasterSkyStars_InstanceCount(const KsRemasterSkyStars* stars);
