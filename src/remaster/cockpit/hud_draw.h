// HUD draw primitives: put cockpit-space output into a 2D draw list. They map
// cockpit pixels to target pixels, clip to the captured clip rectangles,
// resolve captured colours and add solid fills and textured quads sampled
// 1:1 from the resident cockpit atlases. The HUD renderer and the instrument
// routines call them with a draw context; the images are the ones the
// resident cockpit images have selected. Main thread only, no state.
#pragma once
#include <cstdint>

#include "remaster/assets/cockpit_images.h"
#include "remaster/core/render_math.h"

struct OstrelDrawList;
struct OstrelDrawSprite;
struct KsRenderSnapshot;
struct KsHudGlyph;
struct KsCockpitDefinition;

// The working record of every HUD draw routine.
struct KsHudDrawContext {
  OstrelDrawList* list;
  const KsRenderSnapshot* snapshot;
  const KsCockpitDefinition* definition;
  KsRenderLayout layout;  // source = cockpit size, target = list size
  float offset[2];        // where cockpit (0, 0) lands in the target
};

// The target pixels a cockpit rectangle (x, y, width, height) covers, clamped
// to the target; false when none.
bool KsHudDraw_Clip(const KsHudDrawContext* context, const int32_t rect[4], int32_t out[4]);
// Cuts a sprite request to a pixel rectangle, remapping its texture
// coordinates; false when nothing remains.
bool KsHudDraw_ClipSprite(OstrelDrawSprite* sprite, const int32_t clip[4]);
// A captured colour: a 16-bit colour by the capture's pixel mode, or (when
// indexed or in palette mode) an entry of the palette in force; linear RGB,
// alpha 1.
void KsHudDraw_Color(const KsHudDrawContext* context, uint16_t value, bool indexed, float out[4]);
// A solid fill of a cockpit rectangle inside a cockpit clip rectangle.
void KsHudDraw_Fill(const KsHudDrawContext* context, const int32_t rect[4], const int32_t clip[4], uint16_t value,
                    bool indexed);
// A whole resident image stretched over the placement; false when the image,
// its atlas or its atlas frame is missing (true when nothing is visible).
bool KsHudDraw_Image(const KsHudDrawContext* context, const KsHudImageKey* key, const int32_t placement[4],
                     const int32_t clip[4], bool mirrored);
// A resident image of the selection, or null.
const KsHudImage* KsHudDraw_FindImage(const KsHudImageKey* key);
// The current view's base artwork, area by area, leaving the aperture open;
// false when the view has artwork that is not selected.
bool KsHudDraw_Base(const KsHudDrawContext* context);
// Whether a cockpit rectangle (x, y, width, height) lies wholly where the
// 1998 view shows the scene: inside the captured viewport, on no pixel of the
// view's panel picture. The classic frame never shows cockpit drawing there
// (the software frame draws the view over it, the Direct3D composite copies
// the cockpit only outside the view's open runs). False for the DOS cockpits.
bool KsHudDraw_UnderView(const KsHudDrawContext* context, const int32_t rect[4]);
// The 1998 cockpit's ground outside the captured viewport: the flight's
// background colour (the palette entry nearest to dark blue 0, 0, 8), which
// the classic screen shows wherever neither the view nor the cockpit drew
// (above the replay camera's view, whose panel picture starts lower). Drawn
// before the panel picture; nothing for the DOS cockpits.
void KsHudDraw_Ground(const KsHudDrawContext* context);
// One captured glyph with its background and shadow; false when the font or
// the character is missing.
bool KsHudDraw_Glyph(const KsHudDrawContext* context, const KsHudGlyph* glyph);
