// Decoding of one resident cockpit image from its registered source: a
// panel sprite (one frame of a sprite stream), the base artwork of a cockpit
// view (a panel file's picture, cockpit-sized, with the view's aperture cut
// out of its mask by the file's mask entry) or a cockpit font (with a drop
// shadow in place of its second plane). Main thread only.
#pragma once

#include "ostrel/decode/decode_error.h"
#include "remaster/assets/cockpit_images.h"

struct KsCockpitDefinition;

// Fills the image's frame (sprites and base artwork) or font from its key's
// source. The definition gives the cockpit size, edition and aperture. On
// failure the error holds the reason (code 1 for this decoder's own, the
// library decoder's code and text otherwise); what was decoded stays in the
// image for its owner to free.
bool KsHudDecode_Image(KsHudImage* image, const KsCockpitDefinition* definition, OstrelDecodeError* error);
