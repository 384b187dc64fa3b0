// Cockpit assets: everything beyond the captured draw records that the
// modern renderer needs to redraw the cockpit: the panel art, the two flight
// fonts, the game's 174 panel sprites bound to the panel sources the loaders
// registered, the art and palette of each of the 20 cockpit views, the HUD
// element layout and the display palette, gathered into one registry source
// ("flight/cockpit", 10,240 bytes) that HUD records and snapshot slots
// reference. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  KS_COCKPIT_PARTS = 174,
  KS_COCKPIT_VIEWS = 20,
  KS_COCKPIT_DEFINITION_BYTES = 10240,
  KS_COCKPIT_DESCRIPTOR_BYTES = 30,
  KS_COCKPIT_DESCRIPTOR_RECT = 10,   // four 16-bit values: left, top, width, height
  KS_COCKPIT_DESCRIPTOR_LABEL = 18,  // 11 bytes and the label's end
  KS_COCKPIT_VIEW_COLOURS = 64,
  KS_COCKPIT_PALETTE_MIN_BYTES = 194,  // header word and 64 triples
};

struct KsCockpitPart {
  uint64_t source;  // panel art handle (kind 7)
  uint16_t record;  // the record within that panel file
  int16_t width, height;
  uint16_t spare;
};
static_assert(sizeof(KsCockpitPart) == 16, "cockpit part is 16 bytes");

struct KsCockpitView {
  uint64_t art;  // the view's VRF source (kind 7), 0 none
  int32_t rect[4];
  uint32_t colours[KS_COCKPIT_VIEW_COLOURS];
  uint8_t parameters[12];  // 11 descriptor bytes and a zero byte
  uint8_t alias;           // the view whose art is used
  uint8_t aliased;         // the descriptor's alias byte is 192 or above
};
static_assert(sizeof(KsCockpitView) == 296, "cockpit view is 296 bytes");

struct KsCockpitDefinition {
  uint64_t panel_art;
  uint64_t tier1_font, tier2_font;
  KsCockpitPart parts[KS_COCKPIT_PARTS];
  uint8_t element_layouts[75 * 6];
  KsCockpitView views[KS_COCKPIT_VIEWS];
  int32_t view_rect[4];
  uint16_t screen_width, screen_height;
  uint8_t edition_code;
  uint8_t pixel_format;  // 0 8-bit, 1 555, 2 565
  int32_t brightness;    // 256 = 1.0
  uint32_t palette[256];
};
static_assert(sizeof(KsCockpitDefinition) == KS_COCKPIT_DEFINITION_BYTES, "cockpit definition is 10,240 bytes");
static_assert(offsetof(KsCockpitDefinition, parts) == 24, "cockpit definition layout");
static_assert(offsetof(KsCockpitDefinition, views) == 3264, "cockpit definition layout");
static_assert(offsetof(KsCockpitDefinition, palette) == 9212, "cockpit definition layout");

// Binds parts [first_part, first_part + count) to records first_record.. of
// a registered panel source; 0 after a failure.
int KsCockpitAssets_Panel(uint64_t panel_source, uint32_t first_part, uint32_t count, uint32_t first_record);
// The definition for a view: built or reused; 0 after a failure.
uint64_t KsCockpitAssets_Define(const char* panel_name, const int32_t view_rect[4]);
// The data of a kind-13 source of exactly 10,240 bytes, else null.
const KsCockpitDefinition* KsCockpitAssets_Definition(uint64_t handle);
uint64_t KsCockpitAssets_Loaded(void);
void KsCockpitAssets_Reset(void);
// The display palette as 0xFF000000 | red << 16 | green << 8 | blue.
void KsCockpitAssets_Palette(uint32_t out[256]);
const KsCockpitPart* KsCockpitAssets_Part(uint32_t index);
