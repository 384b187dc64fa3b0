#include "port/present/cockpit_assets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/decode/pnl.h"
#include "ostrel/decode/vrf.h"
#include "port/config/profile.h"
#include "port/edition/flight_types.h"
#include "port/present/capture_source.h"
#include "port/present/render_assets.h"
#include "port/storage/game_version.h"

static KsCockpitPart parts[KS_COCKPIT_PARTS];
static uint64_t definition;

static uint32_t Argb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r & 255) << 16 | (g & 255) << 8 | (b & 255); }

// A 16-bit colour of the flight display, widened by scaling.
static uint32_t Widen16(uint16_t c, bool format_555) {
  if (format_555) return Argb((c >> 10 & 31) * 255 / 31, (c >> 5 & 31) * 255 / 31, (c & 31) * 255 / 31);
  return Argb((c >> 11 & 31) * 255 / 31, (c >> 5 & 63) * 255 / 63, (c & 31) * 255 / 31);
}

void KsCockpitAssets_Palette(uint32_t out[256]) {
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  for (int i = 0; i < 256; ++i) {
    if (display.bytes_per_pixel == 2) {
      out[i] = display.text_palette ? Widen16(display.text_palette[i], display.format_555) : Argb(0, 0, 0);
    } else {
      const uint8_t* p = display.software_palette ? display.software_palette + 3 * i : nullptr;
      out[i] = p ? Argb((uint32_t)p[0] << 2, (uint32_t)p[1] << 2, (uint32_t)p[2] << 2) : Argb(0, 0, 0);
    }
  }
}

int KsCockpitAssets_Panel(uint64_t panel_source, uint32_t first_part, uint32_t count, uint32_t first_record) {
  // Part and record numbers come from the panel loaders' tables: the range
  // must lie inside the 174 sprites and the 16-bit record numbers.
  if (first_part > KS_COCKPIT_PARTS || count > KS_COCKPIT_PARTS - first_part || first_record > 65535u - count) {
    KsRenderAssets_Fail("cockpit parts", "invalid sprite binding range");
    return 0;
  }
  const KsRenderAssetSource* source = KsRenderAssets_Source(panel_source);
  OstrelPnlList list = {};
  uint32_t wanted = first_record + count;
  if (!source || !source->data || wanted == 0 || wanted > OSTREL_PNL_MAX_LIST ||
      !OstrelPnl_Parse(source->data, (size_t)source->size, wanted, &list, nullptr) || list.count < wanted) {
    OstrelPnl_Free(&list);
    KsRenderAssets_Fail("cockpit parts", "invalid source records");
    return 0;
  }
  int ok = 1;
  for (uint32_t i = first_part; i < first_part + count; ++i) {
    uint32_t r = first_record + (i - first_part);
    KsRenderAssets_Retain(panel_source);
    KsRenderAssets_Release(parts[i].source);
    KsCockpitPart& part = parts[i];
    part.source = panel_source;
    part.record = (uint16_t)r;
    part.width = part.height = 0;
    const OstrelPnlBitmap& bitmap = list.bitmaps[r];
    // A one-byte record holding 0xFF is an empty placeholder.
    if (bitmap.length == 1 && bitmap.data[0] == 0xFF) continue;
    uint32_t width = 0, height = 0;
    if (!OstrelPnl_Measure(bitmap.data, (size_t)bitmap.length, &width, &height, nullptr, nullptr)) {
      KsRenderAssets_Fail("cockpit part", "invalid dimensions");
      ok = 0;
      continue;
    }
    part.width = (int16_t)width;
    part.height = (int16_t)height;
  }
  OstrelPnl_Free(&list);
  return ok;
}

const KsCockpitPart* KsCockpitAssets_Part(uint32_t index) { return index < KS_COCKPIT_PARTS ? &parts[index] : nullptr; }

const KsCockpitDefinition* KsCockpitAssets_Definition(uint64_t handle) {
  const KsRenderAssetSource* source = KsRenderAssets_Source(handle);
  if (!source || source->kind != KS_ASSET_COCKPIT || source->size != KS_COCKPIT_DEFINITION_BYTES) return nullptr;
  return static_cast<const KsCockpitDefinition*>(source->data);
}

uint64_t KsCockpitAssets_Loaded(void) { return definition; }

void KsCockpitAssets_Reset(void) {
  uint64_t old = definition;
  definition = 0;
  KsRenderAssets_Release(old);
  for (KsCockpitPart& part : parts) {
    uint64_t source = part.source;
    std::memset(&part, 0, sizeof part);
    KsRenderAssets_Release(source);
  }
}

// Every handle a definition holds: panel art, the two fonts, the 20 view
// arts and the 174 part sources.
template <typename Each>
static void ForEachHandle(const KsCockpitDefinition* d, Each each) {
  each(d->panel_art);
  each(d->tier1_font);
  each(d->tier2_font);
  for (const KsCockpitView& view : d->views) each(view.art);
  for (const KsCockpitPart& part : d->parts) each(part.source);
}

static void FreeDefinition(void* data) {
  auto* d = static_cast<KsCockpitDefinition*>(data);
  ForEachHandle(d, [](uint64_t h) { KsRenderAssets_Release(h); });
  std::free(d);
}

// The 64 colours of a view's art from its palette resource.
static int ViewColours(uint64_t art, uint32_t out[KS_COCKPIT_VIEW_COLOURS], const KsCaptureDisplay& display) {
  const KsRenderAssetSource* source = KsRenderAssets_Source(art);
  if (!source || !source->data) return 0;
  OstrelVrfArchive archive = {};
  if (!OstrelVrf_Parse(source->data, (size_t)source->size, &archive, nullptr)) return 0;
  const OstrelVrfEntry* pltt = OstrelVrf_Find(&archive, OstrelVrf_Tag("PLTT"));
  int ok = pltt && pltt->length >= KS_COCKPIT_PALETTE_MIN_BYTES;
  if (ok) {
    uint8_t triples[3 * KS_COCKPIT_VIEW_COLOURS];
    for (uint32_t i = 0; i < 3 * KS_COCKPIT_VIEW_COLOURS; ++i) triples[i] = pltt->data[2 + i] >> 2;
    const KsCaptureSource* capture = KsCaptureSource_Get();
    if (display.bytes_per_pixel == 2) {
      uint16_t colours[KS_COCKPIT_VIEW_COLOURS] = {};
      if (capture->build_palette16) capture->build_palette16(triples, colours, 0, KS_COCKPIT_VIEW_COLOURS);
      for (uint32_t i = 0; i < KS_COCKPIT_VIEW_COLOURS; ++i) out[i] = Widen16(colours[i], display.format_555);
    } else {
      for (uint32_t i = 0; i < KS_COCKPIT_VIEW_COLOURS; ++i)
        out[i] = Argb((uint32_t)triples[3 * i] << 2, (uint32_t)triples[3 * i + 1] << 2, (uint32_t)triples[3 * i + 2] << 2);
    }
  }
  OstrelVrf_Free(&archive);
  return ok;
}

uint64_t KsCockpitAssets_Define(const char* panel_name, const int32_t view_rect[4]) {
  static KsCockpitDefinition buffer;
  std::memset(&buffer, 0, sizeof buffer);
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  const KsCaptureSource* capture = KsCaptureSource_Get();
  if (view_rect) std::memcpy(buffer.view_rect, view_rect, sizeof buffer.view_rect);
  buffer.screen_width = display.screen_width;
  buffer.screen_height = display.screen_height;
  const KsFlightProfile* profile = KsProfile_ActiveFlight();
  int year = profile ? KsGameVersion_Year((KsEditionId)profile->edition) : 0;
  buffer.edition_code = year ? (uint8_t)(year - 1900) : 0;
  buffer.pixel_format = display.bytes_per_pixel != 2 ? 0 : display.format_555 ? 1 : 2;
  buffer.brightness = display.brightness_q8;
  KsCockpitAssets_Palette(buffer.palette);
  if (panel_name && panel_name[0]) buffer.panel_art = KsRenderAssets_Find(KS_ASSET_PANEL_ART, panel_name);
  bool narrow = display.screen_width == 320;
  buffer.tier1_font = KsRenderAssets_Find(KS_ASSET_FLIGHT_FONT, narrow ? "TINY.FNT" : "TINY64.FNT");
  buffer.tier2_font = KsRenderAssets_Find(KS_ASSET_FLIGHT_FONT, narrow ? "MICRO.FNT" : "MICRO64.FNT");
  if ((panel_name && panel_name[0] && !buffer.panel_art) || !buffer.tier1_font || !buffer.tier2_font) {
    KsRenderAssets_Fail("cockpit", "missing registered art or font");
    return 0;
  }
  std::memcpy(buffer.parts, parts, sizeof parts);
  const bool dos = KsFlightTypes_Dos() != 0;  // a DOS flight's cockpit
  const uint8_t* descriptors = capture->cockpit_descriptors;
  for (uint32_t j = 0; descriptors && j < KS_COCKPIT_VIEWS; ++j) {
    const uint8_t* d = descriptors + KS_COCKPIT_DESCRIPTOR_BYTES * j;
    uint8_t b = d[0];
    uint32_t source_view = j;
    // The alias byte comes from the game's table: only views 0..19 may be named.
    if (j != 18 && b >= 192) {
      if (b - 192u >= KS_COCKPIT_VIEWS) {
        KsRenderAssets_Fail("cockpit", "invalid view alias");
        return 0;
      }
      source_view = b - 192u;
    } else if (j != 18 && b > 147 && dos) {
      // A DOS cockpit marks a direction without a view of its own with
      // 148..191 (its panel shows no picture there): no art, where the 1998
      // tables never hold these values.
      b = 0;
    } else if (j != 18 && b >= 128) {
      if (b > 147) {
        KsRenderAssets_Fail("cockpit", "invalid view alias");
        return 0;
      }
      source_view = b - 128u;
    }
    KsCockpitView& view = buffer.views[j];
    // A view record is the kind byte, the 9-byte name field (its last byte
    // the name's end), the 3D window at 10 and the 12-byte label at 18 (not
    // a byte earlier: that would read over the name's end).
    for (int k = 0; k < 4; ++k) {
      uint16_t v;
      std::memcpy(&v, d + KS_COCKPIT_DESCRIPTOR_RECT + 2 * k, 2);
      view.rect[k] = v;
    }
    std::memcpy(view.parameters, d + KS_COCKPIT_DESCRIPTOR_LABEL, 11);
    view.alias = (uint8_t)source_view;
    view.aliased = b >= 192;
    if (b == 0 || j == 18) continue;
    char name[16];
    std::snprintf(name, sizeof name, "%.8s.VRF", (const char*)(descriptors + KS_COCKPIT_DESCRIPTOR_BYTES * source_view + 1));
    view.art = KsRenderAssets_Find(KS_ASSET_PANEL_ART, name);
    // A DOS cockpit reads some view pictures only when the pilot first
    // turns to them; until then the view has no art (the next view change
    // defines the cockpit again) rather than failing the flight.
    if (dos && !view.art) continue;
    if (!ViewColours(view.art, view.colours, display)) {
      KsRenderAssets_Fail(name, "invalid resident cockpit palette");
      return 0;
    }
  }
  if (capture->element_layouts) std::memcpy(buffer.element_layouts, capture->element_layouts, sizeof buffer.element_layouts);
  const KsCockpitDefinition* loaded = KsCockpitAssets_Definition(definition);
  if (loaded && std::memcmp(loaded, &buffer, sizeof buffer) == 0) return definition;
  auto* data = static_cast<KsCockpitDefinition*>(std::malloc(sizeof buffer));
  if (!data) {
    KsRenderAssets_Fail("cockpit", "definition allocation failed");
    return 0;
  }
  std::memcpy(data, &buffer, sizeof buffer);
  ForEachHandle(data, [](uint64_t h) { KsRenderAssets_Retain(h); });
  uint64_t handle =
      KsRenderAssets_RegisterOwned(KS_ASSET_COCKPIT, "flight/cockpit", buffer.edition_code, data, sizeof *data, FreeDefinition);
  if (!handle) return 0;
  KsRenderAssets_Retain(handle);
  uint64_t old = definition;
  definition = handle;
  KsRenderAssets_Release(old);
  return definition;
}
