// What both flight scenes publish: the picture of one flight view (a texture,
// or a mark that it went straight into the swapchain) with the serials of the
// snapshot it shows, and the key under which a scene remembers its last
// failure so that the same frame is neither tried nor reported again.
#pragma once
#include <cstdint>

struct KsRenderSnapshot;
struct OstrelTexture;

struct KsRemasterOutput {
  OstrelTexture* texture;  // null for a picture rendered straight into the swapchain
  uint64_t mission_serial;
  uint64_t world_serial;
  uint64_t view_serial;
  uint64_t hud_serial;
  int32_t width, height;
  uint8_t direct;
  uint64_t output_revision;  // +1 per published picture of the producing scene
  int32_t output_mode;       // 1 the 1998 pipeline (tone-mapped), 2 the DOS scene
};

// A scene's last failure: a frame with the same mission, world, renderer
// settings, resource set and size is not tried (nor reported) again while
// the flag is set.
struct KsFlightOutputFailure {
  uint64_t mission, world, generation, resource_set;
  int32_t width, height;
  uint8_t flag;
};
// The key of a snapshot's frame at a size (flag clear).
KsFlightOutputFailure KsFlightOutput_FailureKey(const KsRenderSnapshot* snapshot, int32_t width, int32_t height);
// Whether `failed` is set and names the same frame as `key`.
bool KsFlightOutput_Failed(const KsFlightOutputFailure* failed, const KsFlightOutputFailure* key);
// Fills a published picture with the snapshot's serials, the size, the
// direct flag, the next revision of `revision` and the output mode.
void KsFlightOutput_Publish(KsRemasterOutput* output, OstrelTexture* texture, const KsRenderSnapshot* snapshot,
                            int32_t width, int32_t height, bool direct, uint64_t* revision, int32_t mode);
