// Resident cockpit images: the game's own cockpit artwork (the panel of each
// cockpit view with its see-through aperture, the panel sprites and the two
// cockpit fonts) kept on the GPU for the modern cockpit. Once a frame the
// driver hands over the newest committed snapshot; every image its cockpit
// definitions and HUD capture can name is decoded, converted under the
// palettes in use and packed into runtime atlases, once per mission and
// palette, so that a view switch only selects atlases that already exist.
// The HUD renderer selects the set for the snapshot's view and palette and
// its draw routines look images up by key.
//
// One group per distinct cockpit art set of a mission; images and atlases
// only grow inside a group. Every failure is fatal for the renderer.
// Main thread only.
#pragma once
#include <cstdint>

#include "ostrel/decode/bitmap_font.h"
#include "ostrel/decode/image_coverage.h"
#include "ostrel/decode/indexed_frame.h"
#include "ostrel/draw2d/runtime_atlas.h"

struct KsRenderSnapshot;

enum : uint32_t {
  KS_HUD_IMAGE_CAPACITY = 768,
  KS_HUD_ATLAS_SLOTS = 22,  // parts atlases and base entries of a group
  KS_HUD_PALETTE_COLOURS = 256,
};

enum : uint8_t {
  KS_HUD_IMAGE_SPRITE = 0,  // one frame of a panel sprite stream
  KS_HUD_IMAGE_BASE = 1,    // a view's panel file (picture and aperture mask)
  KS_HUD_IMAGE_FONT = 2,    // a cockpit font
};

// The identity of one resident image. `frame`: the frame index within the
// sprite stream in the low 16 bits (0 for base artwork and fonts), the
// transparent colour index handed to the sprite decoder in the high 16.
struct KsHudImageKey {
  uint64_t source;  // asset registry handle
  uint32_t frame;
  uint8_t kind;
};

constexpr uint32_t KsCockpitImages_KeyFrame(uint32_t frame_index, uint32_t transparent) {
  return (frame_index & 0xFFFFu) | (transparent & 0xFFFFu) << 16;
}
inline bool KsCockpitImages_SameKey(const KsHudImageKey& a, const KsHudImageKey& b) {
  return a.source == b.source && a.frame == b.frame && a.kind == b.kind;
}

// One resident image; its source is retained while it is resident.
struct KsHudImage {
  KsHudImageKey key;
  OstrelIndexedFrame frame;  // kinds 0 and 1
  OstrelDecodedFont font;    // kind 2
  uint32_t atlas_index;      // its frame in the atlases that hold it (its slot; 0 for a base)
};

// One uploaded atlas and the palette its images were converted with
// (0x??RRGGBB). image_count 0 marks an empty slot.
struct KsHudPartsAtlas {
  OstrelRuntimeAtlas atlas;
  uint32_t palette[KS_HUD_PALETTE_COLOURS];
  uint32_t image_count;
};

// One base artwork variant: a view's panel decoded with one aperture.
struct KsHudBaseEntry {
  KsHudImage image;
  OstrelImageCoverage coverage;  // the non-transparent 4x4 cells of the converted image
  int32_t aperture[4];           // x, y, width, height it was decoded with
  uint8_t used[KS_HUD_PALETTE_COLOURS];
  KsHudPartsAtlas atlas;
};

struct KsHudAssetGroup {
  KsHudAssetGroup* next;
  uint64_t definition;  // the cockpit definition's source (retained)
  uint64_t mission_serial;
  uint8_t undither;     // fixed for the group's life
  uint8_t used[KS_HUD_PALETTE_COLOURS];  // colours an opaque sprite pixel uses
  uint32_t image_count;
  uint32_t base_count;
  KsHudImage images[KS_HUD_IMAGE_CAPACITY];
  KsHudPartsAtlas parts[KS_HUD_ATLAS_SLOTS];
  KsHudBaseEntry bases[KS_HUD_ATLAS_SLOTS];
};

// Prepares every image the snapshot's cockpit can show; null releases every
// group. False after a fatal error.
bool KsCockpitImages_Prepare(const KsRenderSnapshot* snapshot);
// Selects the group, parts atlas and base entry for the HUD capture's
// cockpit and the palette in force; false (fatal) when they are not resident.
bool KsCockpitImages_Select(const KsRenderSnapshot* snapshot);
// The palette in force for a snapshot: the HUD capture's in a 1998 flight,
// else the DOS palette. Null for a null snapshot.
const uint32_t* KsCockpitImages_Palette(const KsRenderSnapshot* snapshot);
// A resident image of the selected group, or null. A base key answers the
// selected base entry's image (frame 0 only).
const KsHudImage* KsCockpitImages_Image(const KsHudImageKey* key);
// The atlas holding an image: the selected base entry's for a base image,
// the selected parts atlas otherwise (also for null); null when none.
const OstrelRuntimeAtlas* KsCockpitImages_Atlas(const KsHudImage* image);
const OstrelImageCoverage* KsCockpitImages_BaseCoverage(void);
// Rises whenever a group is released and whenever uploads are submitted.
uint64_t KsCockpitImages_Generation(void);
// True while a 1998 group was built with another undither setting.
bool KsCockpitImages_UnditherPending(int32_t setting);
void KsCockpitImages_Shutdown(void);
