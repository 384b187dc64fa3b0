/*
 * Prepares and selects the cockpit artwork a frame draws with. KsCockpitImages_Prepare drops the
 * groups that no longer fit the snapshot, decodes what is missing and records all uploads into one
 * command buffer, which it submits at the end. KsCockpitImages_Select then points three file-level
 * pointers at the group, parts atlas and base entry for the snapshot's view and palette, and the
 * look-ups read only those. A frame must therefore prepare, then select, then draw; selection
 * uploads nothing and treats a missing atlas as fatal.
 */
#include "remaster/assets/cockpit_images.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/log.h"
#include "port/present/cockpit_assets.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/assets/hud_asset_upload.h"
#include "remaster/assets/hud_decode.h"
#include "remaster/core/remaster_config.h"

namespace {

constexpr uint32_t kTransparentVariant = 253;
// One command buffer takes a whole preparation, so going over either limit is a failure and is not
// spread over later frames. Exactly 67108864 bytes still passes.
constexpr uint64_t kMaxStagedBytes = 67108864;
constexpr uint32_t kMaxStagedUploads = 4096;
constexpr size_t kMessageBytes = 1536;
// The top byte of a palette word carries no colour and is left out of comparisons.
constexpr uint32_t kRgbMask = 0x00FFFFFFu;

// Singly linked, newest group first; the list owns its groups.
KsHudAssetGroup* g_groups;
uint64_t g_generation;
// These three borrow from a group in g_groups. Release clears them when that group goes, so they
// never outlive it.
KsHudAssetGroup* g_current;
KsHudPartsAtlas* g_current_parts;
KsHudBaseEntry* g_current_base;

typedef uint32_t Palette[KS_HUD_PALETTE_COLOURS];

// Six bytes per widget. RequestHudImages reads byte 4 as the first part index and byte 5 as the
// transparent colour.
const uint8_t* WidgetLayout(const KsCockpitDefinition* d, uint32_t widget) { return d->element_layouts + widget * 6; }

// Whether a group built for G serves the definition D in this snapshot: the
// base artwork and current aperture may differ (they pick a base entry).
bool Matches(const KsHudAssetGroup* group, const KsCockpitDefinition* d, const KsRenderSnapshot* snapshot) {
  const KsCockpitDefinition* g = KsCockpitAssets_Definition(group->definition);
  if (!g || !d || group->mission_serial != snapshot->mission_serial) return false;
  // The palette is deliberately not part of the match: definitions that differ only in colours
  // share one group, which holds a separate parts atlas per palette.
  if (g->screen_width != d->screen_width || g->screen_height != d->screen_height ||
      g->edition_code != d->edition_code || g->pixel_format != d->pixel_format || g->brightness != d->brightness ||
      std::memcmp(g->parts, d->parts, sizeof g->parts) != 0 || g->tier1_font != d->tier1_font ||
      g->tier2_font != d->tier2_font)
    return false;
  // Unlike the current aperture, the views' own rectangles must agree, because PrepareFamily
  // builds the group's base entries from them.
  for (uint32_t v = 0; v < KS_COCKPIT_VIEWS; ++v)
    if (g->views[v].art != d->views[v].art || std::memcmp(g->views[v].rect, d->views[v].rect, sizeof g->views[v].rect))
      return false;
  return true;
}

KsHudAssetGroup* FindGroup(const KsCockpitDefinition* d, const KsRenderSnapshot* snapshot) {
  for (KsHudAssetGroup* group = g_groups; group; group = group->next)
    if (Matches(group, d, snapshot)) return group;
  return nullptr;
}

// Equal in every colour when undithering (a pixel blends its neighbours'
// colours too), else in every colour an opaque pixel uses.
bool SamePalette(const uint32_t* stored, const uint32_t* wanted, bool all, const uint8_t* used) {
  // Example: 0xFF102030 against 0x00102030 differs by 0xFF000000, which the mask reduces to 0, so
  // the two count as equal.
  for (uint32_t i = 0; i < KS_HUD_PALETTE_COLOURS; ++i)
    if ((all || used[i]) && ((stored[i] ^ wanted[i]) & kRgbMask) != 0) return false;
  return true;
}

// The count must match as well as the palette: an atlas packed from 40 images lacks the 41st, so
// one added image makes every parts atlas of the group stale.
bool PartsMatch(const KsHudAssetGroup* group, const KsHudPartsAtlas* parts, const uint32_t* palette) {
  return parts->image_count != 0 && parts->image_count == group->image_count &&
         SamePalette(parts->palette, palette, group->undither != 0, group->used);
}

// Uses the entry's own colour table, not the group's, so a palette change in colours this panel
// doesn't use keeps its atlas.
bool BaseMatches(const KsHudAssetGroup* group, const KsHudBaseEntry* entry, const uint32_t* palette) {
  return entry->atlas.image_count != 0 &&
         SamePalette(entry->atlas.palette, palette, group->undither != 0, entry->used);
}

KsHudPartsAtlas* MatchingParts(KsHudAssetGroup* group, const uint32_t* palette) {
  for (KsHudPartsAtlas& parts : group->parts)
    if (PartsMatch(group, &parts, palette)) return &parts;
  return nullptr;
}

// The slot a new parts atlas goes into: the first empty one or one built
// for a palette that compares equal, else the last.
KsHudPartsAtlas* PickSlot(KsHudAssetGroup* group, const uint32_t* palette) {
  // The loop stops one short, so of 22 slots it tests 0 to 20. An equal palette here means an
  // atlas that has gone stale through added images, and it is replaced in place. Slot 21 takes any
  // palette that fits nowhere else, overwriting what it held.
  for (uint32_t i = 0; i + 1 < KS_HUD_ATLAS_SLOTS; ++i) {
    KsHudPartsAtlas& parts = group->parts[i];
    if (parts.image_count == 0 || SamePalette(parts.palette, palette, group->undither != 0, group->used)) return &parts;
  }
  return &group->parts[KS_HUD_ATLAS_SLOTS - 1];
}

KsHudBaseEntry* FindBase(KsHudAssetGroup* group, const KsCockpitDefinition* d) {
  for (uint32_t i = 0; i < group->base_count; ++i) {
    KsHudBaseEntry& entry = group->bases[i];
    // The aperture is part of the identity because it shapes the decoded mask: one panel file seen
    // through two apertures needs two entries.
    if (entry.image.key.source == d->panel_art && std::memcmp(entry.aperture, d->view_rect, sizeof entry.aperture) == 0)
      return &entry;
  }
  return nullptr;
}

void ImageError(const KsHudImageKey& key, const char* reason) {
  const KsRenderAssetSource* source = KsRenderAssets_Source(key.source);
  char text[kMessageBytes];
  // Only the low half of the frame is printed, since the high half holds the transparent colour:
  // 0x00FD0003 is reported as frame 3.
  std::snprintf(text, sizeof text, "Unable to prepare cockpit image %s (kind %u, frame %u):\n\n%s",
                source ? source->name : "<unavailable>", (unsigned)key.kind, (unsigned)(key.frame & 0xFFFFu), reason);
  Ostrel_RequestFatalError("Renderer Error", text);
}

bool Decode(KsHudImage* image, const KsHudImageKey& key, const KsCockpitDefinition* d, uint8_t* used) {
  // The key is stored and the source retained before anything can fail. Callers have already
  // counted the slot, so Release will free it and drop that reference even after a failed decode.
  image->key = key;
  KsRenderAssets_Retain(key.source);
  OstrelDecodeError error = {};
  if (!key.source) {
    ImageError(key, "Missing registered image source");
    return false;
  }
  if (!KsHudDecode_Image(image, d, &error)) {
    ImageError(key, error.message);
    return false;
  }
  // Records the palette indices of opaque pixels, which is what later lets SamePalette ignore
  // changes to unused colours. Fonts add nothing to the table.
  if (key.kind != KS_HUD_IMAGE_FONT) {
    const size_t pixels = (size_t)image->frame.width * image->frame.height;
    for (size_t i = 0; i < pixels; ++i)
      if (image->frame.mask[i]) used[image->frame.indices[i]] = 1;
  }
  return true;
}

bool Request(KsHudAssetGroup* group, const KsHudImageKey& key, const KsCockpitDefinition* d) {
  // A key that is already resident is a success, so callers may ask for the same image any number
  // of times.
  for (uint32_t i = 0; i < group->image_count; ++i)
    if (KsCockpitImages_SameKey(group->images[i].key, key)) return true;
  if (group->image_count >= KS_HUD_IMAGE_CAPACITY) {
    ImageError(key, "Resident image capacity exceeded");
    return false;
  }
  // Slots are never reused or reordered while the group lives. Upload passes the array in this
  // order, which is why the slot number serves as the frame index in every parts atlas.
  const uint32_t slot = group->image_count++;
  group->images[slot].atlas_index = slot;
  return Decode(&group->images[slot], key, d, group->used);
}

bool Upload(OstrelCommandBuffer** command_buffer, KsHudPartsAtlas* slot, const KsHudImage* images, uint32_t count,
            const uint32_t* palette, bool undither, OstrelImageCoverage* coverage) {
  // Acquired on the first real upload only; a frame with nothing to upload leaves the pointer null
  // and KsCockpitImages_Prepare submits nothing.
  if (!*command_buffer) *command_buffer = Ostrel_AcquireCommandBuffer();
  if (!*command_buffer) return false;
  OstrelRuntimeAtlas atlas = {};
  OstrelImageCoverage built = {};
  // The new atlas is built in locals, so a failed upload leaves the slot's old atlas, palette and
  // count as they were.
  if (!KsHudAssetUpload(*command_buffer, images, count, palette, undither, &atlas, coverage ? &built : nullptr))
    return false;
  if (coverage) {
    Ostrel_ImageFreeCoverage(coverage);
    *coverage = built;
  }
  Ostrel_RuntimeAtlasRelease(&slot->atlas);
  slot->atlas = atlas;
  std::memcpy(slot->palette, palette, sizeof slot->palette);
  slot->image_count = count;
  return true;
}

bool UploadParts(OstrelCommandBuffer** command_buffer, KsHudAssetGroup* group, const uint32_t* palette) {
  // Any miss uploads the group's whole image array again, not just the images added since.
  if (MatchingParts(group, palette)) return true;
  return Upload(command_buffer, PickSlot(group, palette), group->images, group->image_count, palette,
                group->undither != 0, nullptr);
}

bool PrepareBase(OstrelCommandBuffer** command_buffer, KsHudAssetGroup* group, const KsCockpitDefinition* d,
                 const uint32_t* palette) {
  // A definition without a panel needs no base entry and succeeds.
  if (!d->panel_art) return true;
  KsHudBaseEntry* entry = FindBase(group, d);
  if (!entry) {
    // Base entries are never evicted: a 23rd distinct pair of artwork and aperture in one group
    // fails the preparation.
    if (group->base_count >= KS_HUD_ATLAS_SLOTS) return false;
    entry = &group->bases[group->base_count++];
    std::memcpy(entry->aperture, d->view_rect, sizeof entry->aperture);
    if (!Decode(&entry->image, KsHudImageKey{d->panel_art, 0, KS_HUD_IMAGE_BASE}, d, entry->used)) return false;
  }
  if (BaseMatches(group, entry, palette)) return true;
  // An entry has a single atlas, so a new palette replaces the previous one. When several palettes
  // are prepared for one entry, the last one stays.
  return Upload(command_buffer, &entry->atlas, &entry->image, 1, palette, group->undither != 0, &entry->coverage);
}

// Every view's panel and every palette a view can show, so that selecting
// a view later only picks atlases that exist.
bool PrepareFamily(OstrelCommandBuffer** command_buffer, KsHudAssetGroup* group, const KsCockpitDefinition* d) {
  if (!UploadParts(command_buffer, group, d->palette)) return false;
  // One shared scratch copy, overwritten for each view; the function must not be re-entered.
  static KsCockpitDefinition view_definition;
  for (uint32_t v = 0; v < KS_COCKPIT_VIEWS; ++v) {
    const KsCockpitView& view = d->views[v];
    if (!view.art) continue;
    // The alias indexes the view array below, so it is checked first.
    if (view.alias >= KS_COCKPIT_VIEWS) return false;
    // Makes this view look like the current one, so PrepareBase needs no special case. The
    // aperture comes from the aliased view: a view with alias 1 keeps its own art but is decoded
    // with the rectangle of view 1.
    view_definition = *d;
    view_definition.panel_art = view.art;
    std::memcpy(view_definition.view_rect, d->views[view.alias].rect, sizeof view_definition.view_rect);
    Palette palette;
    // The view supplies the first KS_COCKPIT_VIEW_COLOURS colours and the definition the rest. The
    // two copies meet without a gap only while view.colours holds exactly that many 32-bit words.
    std::memcpy(palette, view.colours, sizeof view.colours);
    std::memcpy(palette + KS_COCKPIT_VIEW_COLOURS, d->palette + KS_COCKPIT_VIEW_COLOURS,
                sizeof palette - sizeof view.colours);
    if (!PrepareBase(command_buffer, group, &view_definition, palette)) return false;
    if (!UploadParts(command_buffer, group, palette)) return false;
  }
  return true;
}

bool RequestDefinitionImages(KsHudAssetGroup* group, const KsCockpitDefinition* d) {
  for (const KsCockpitPart& part : d->parts) {
    if (!part.source) continue;
    // Each part is decoded twice, with transparent colour 0 and with kTransparentVariant; the two
    // have different key frames and so take separate slots.
    if (!Request(group, KsHudImageKey{part.source, KsCockpitImages_KeyFrame(part.record, 0), KS_HUD_IMAGE_SPRITE}, d) ||
        !Request(group,
                 KsHudImageKey{part.source, KsCockpitImages_KeyFrame(part.record, kTransparentVariant), KS_HUD_IMAGE_SPRITE},
                 d))
      return false;
  }
  // Both fonts are required: a zero handle isn't skipped as it is for parts, but reaches Decode
  // and is reported as missing.
  return Request(group, KsHudImageKey{d->tier1_font, 0, KS_HUD_IMAGE_FONT}, d) &&
         Request(group, KsHudImageKey{d->tier2_font, 0, KS_HUD_IMAGE_FONT}, d);
}

// The images the captured HUD draws. Its record counts come from the
// capture: a count above its array is refused rather than read past.
bool RequestHudImages(KsHudAssetGroup* group, const KsCockpitDefinition* d, const KsRenderHud* hud) {
  if (hud->sprite_count > KS_HUD_SPRITE_CAPACITY || hud->glyph_count > KS_HUD_GLYPH_CAPACITY) return false;
  for (uint32_t w = 0; w < KS_HUD_WIDGETS; ++w) {
    const KsHudWidget& state = hud->widgets[w];
    if (!state.set || state.byte_value != 1) continue;
    const uint8_t* layout = WidgetLayout(d, w);
    // The value is cut to 16 unsigned bits before the addition. With a first part of 10, a value
    // of 3 gives 13, while -1 gives 10 + 65535 = 65545 and not 9, so a negative value can't pick
    // an earlier part.
    const uint32_t index = layout[4] + (uint32_t)(uint16_t)state.values[0];
    if (index >= KS_COCKPIT_PARTS) return false;
    const KsCockpitPart& part = d->parts[index];
    if (!Request(group, KsHudImageKey{part.source, KsCockpitImages_KeyFrame(part.record, layout[5]), KS_HUD_IMAGE_SPRITE},
                 d))
      return false;
  }
  for (uint32_t i = 0; i < hud->sprite_count; ++i) {
    const KsHudSprite& sprite = hud->sprites[i];
    if (!Request(group, KsHudImageKey{sprite.source, KsCockpitImages_KeyFrame(sprite.record, sprite.marker),
                                      KS_HUD_IMAGE_SPRITE},
                 d))
      return false;
  }
  // Glyphs name whole fonts, so repeats of a font end at the duplicate check in Request.
  for (uint32_t i = 0; i < hud->glyph_count; ++i)
    if (!Request(group, KsHudImageKey{hud->glyphs[i].font, 0, KS_HUD_IMAGE_FONT}, d)) return false;
  return true;
}

bool PrepareDefinition(OstrelCommandBuffer** command_buffer, const KsRenderSnapshot* snapshot, uint64_t handle,
                       const KsRenderHud* hud) {
  if (!handle) return true;
  const KsCockpitDefinition* d = KsCockpitAssets_Definition(handle);
  if (!d) return false;
  KsHudAssetGroup* group = FindGroup(d, snapshot);
  const bool existed = group != nullptr;
  const uint32_t before = existed ? group->image_count : 0;
  // Without a HUD capture there is nothing to add to a group that already exists.
  if (existed && !hud) return true;
  if (!existed) {
    // Zeroed memory is relied on: zero counts mark every atlas slot empty, and the colour tables
    // start with nothing used.
    group = (KsHudAssetGroup*)std::calloc(1, sizeof *group);
    if (!group) return false;
    KsRenderAssets_Retain(handle);
    group->definition = handle;
    group->mission_serial = snapshot->mission_serial;
    const KsRenderSettings* settings = KsRemasterConfig_Effective();
    // Set only here. A changed setting reaches the artwork only when the group is dropped and
    // built again; KsCockpitImages_UnditherPending reports that case.
    group->undither = d->edition_code == 98 && settings && settings->cockpit_undither ? 1 : 0;
    // Linked before any decoding, so that a group whose preparation fails is still found and freed
    // by Drop.
    group->next = g_groups;
    g_groups = group;
  }
  if (before == 0) {
    if (!RequestDefinitionImages(group, d)) return false;
    if (!hud) return PrepareFamily(command_buffer, group, d);
  }
  if (!RequestHudImages(group, d, hud)) return false;
  // New images have made the existing parts atlases stale, so the palettes of all views are
  // uploaded again now and not at the next view switch.
  if ((!existed || group->image_count != before) && !PrepareFamily(command_buffer, group, d)) return false;
  // Must come last: PrepareFamily may have left a shared base entry, or the last parts slot, with
  // another view's palette, and KsCockpitImages_Select needs the one in force.
  const uint32_t* palette = KsCockpitImages_Palette(snapshot);
  return UploadParts(command_buffer, group, palette) && PrepareBase(command_buffer, group, d, palette);
}

// An image fills either its frame or its font; the other is still zeroed from the group's
// allocation when it is freed here.
void FreeImage(KsHudImage* image) {
  OstrelIndexedFrame_Free(&image->frame);
  OstrelDecodedFont_Free(&image->font);
  KsRenderAssets_Release(image->key.source);
}

void Release(KsHudAssetGroup* group) {
  if (group == g_current) {
    g_current = nullptr;
    g_current_parts = nullptr;
    g_current_base = nullptr;
  }
  for (uint32_t i = 0; i < group->image_count; ++i) FreeImage(&group->images[i]);
  for (uint32_t i = 0; i < group->base_count; ++i) {
    KsHudBaseEntry& entry = group->bases[i];
    FreeImage(&entry.image);
    Ostrel_ImageFreeCoverage(&entry.coverage);
    Ostrel_RuntimeAtlasRelease(&entry.atlas.atlas);
  }
  for (KsHudPartsAtlas& parts : group->parts) Ostrel_RuntimeAtlasRelease(&parts.atlas);
  KsRenderAssets_Release(group->definition);
  std::free(group);
}

// Unlinks and releases every group `keep` refuses.
template <typename Keep>
void Drop(Keep keep) {
  // Walks the links themselves, so the head needs no special case. After a removal the link
  // already names the next group and must not advance.
  for (KsHudAssetGroup** link = &g_groups; *link;) {
    KsHudAssetGroup* group = *link;
    if (keep(group)) {
      link = &group->next;
      continue;
    }
    *link = group->next;
    Release(group);
    ++g_generation;
  }
}

bool PreparationFailed(OstrelCommandBuffer* command_buffer) {
  if (command_buffer) Ostrel_CancelCommandBuffer(command_buffer);
  Ostrel_RequestFatalRendererError("resident cockpit resource preparation");
  return false;
}

// Clears a partly made selection too, so that look-ups after the failure answer null.
bool SelectionFailed(void) {
  g_current = nullptr;
  g_current_parts = nullptr;
  g_current_base = nullptr;
  Ostrel_RequestFatalError("Renderer Error", "The selected cockpit view has no prepared resident artwork.");
  return false;
}

}  // namespace

const uint32_t* KsCockpitImages_Palette(const KsRenderSnapshot* snapshot) {
  if (!snapshot) return nullptr;
  return snapshot->edition_code == 98 ? snapshot->hud.palette : snapshot->dos_palette;
}

bool KsCockpitImages_Prepare(const KsRenderSnapshot* snapshot) {
  if (!snapshot) {
    Drop([](const KsHudAssetGroup*) { return false; });
    return true;
  }
  const uint64_t a = snapshot->cockpit, b = snapshot->hud.cockpit;
  const KsCockpitDefinition* da = KsCockpitAssets_Definition(a);
  const KsCockpitDefinition* db = KsCockpitAssets_Definition(b);
  // Edition 0 and a change of mission drop everything. While neither handle resolves to a
  // definition, the mission's groups are kept; otherwise a group stays if it serves either
  // cockpit.
  Drop([&](const KsHudAssetGroup* group) {
    return snapshot->edition_code != 0 && group->mission_serial == snapshot->mission_serial &&
           ((!da && !db) || Matches(group, da, snapshot) || Matches(group, db, snapshot));
  });
  if (snapshot->edition_code == 0) return true;
  OstrelCommandBuffer* command_buffer = nullptr;
  // When both handles name the same cockpit, the first call builds the group and the second finds
  // it and adds the images of the HUD capture.
  if (!PrepareDefinition(&command_buffer, snapshot, a, nullptr) ||
      !PrepareDefinition(&command_buffer, snapshot, b, snapshot->hud_valid ? &snapshot->hud : nullptr))
    return PreparationFailed(command_buffer);
  if (!command_buffer) return true;
  OstrelUploadUsage usage = {};
  if (!Ostrel_CommandBufferGetUploadUsage(command_buffer, &usage) || usage.bytes_uploaded > kMaxStagedBytes ||
      usage.uploads > kMaxStagedUploads)
    return PreparationFailed(command_buffer);
  // A refused submit has released the buffer already.
  if (!Ostrel_SubmitCommandBuffer(command_buffer)) return PreparationFailed(nullptr);
  ++g_generation;
  return true;
}

bool KsCockpitImages_Select(const KsRenderSnapshot* snapshot) {
  g_current = nullptr;
  g_current_parts = nullptr;
  g_current_base = nullptr;
  if (!snapshot) return SelectionFailed();
  const KsCockpitDefinition* d = KsCockpitAssets_Definition(snapshot->hud.cockpit);
  KsHudAssetGroup* group = d ? FindGroup(d, snapshot) : nullptr;
  if (!group) return SelectionFailed();
  const uint32_t* palette = KsCockpitImages_Palette(snapshot);
  KsHudPartsAtlas* parts = MatchingParts(group, palette);
  if (d->panel_art) {
    KsHudBaseEntry* entry = FindBase(group, d);
    // Having the panel isn't enough: its one atlas must also be in the palette in force.
    if (!entry || !BaseMatches(group, entry, palette)) return SelectionFailed();
    g_current_base = entry;
  }
  if (!parts) return SelectionFailed();
  g_current = group;
  g_current_parts = parts;
  return true;
}

const KsHudImage* KsCockpitImages_Image(const KsHudImageKey* key) {
  if (!key || !g_current) return nullptr;
  // Base images live in the base entries, not in the group's image array, so the search below
  // would never find them.
  if (key->kind == KS_HUD_IMAGE_BASE) {
    if (g_current_base && g_current_base->image.key.source == key->source && key->frame == 0)
      return &g_current_base->image;
    return nullptr;
  }
  for (uint32_t i = 0; i < g_current->image_count; ++i)
    if (KsCockpitImages_SameKey(g_current->images[i].key, *key)) return &g_current->images[i];
  return nullptr;
}

const OstrelRuntimeAtlas* KsCockpitImages_Atlas(const KsHudImage* image) {
  if (image && image->key.kind == KS_HUD_IMAGE_BASE) return g_current_base ? &g_current_base->atlas.atlas : nullptr;
  return g_current_parts ? &g_current_parts->atlas : nullptr;
}

const OstrelImageCoverage* KsCockpitImages_BaseCoverage(void) { return g_current_base ? &g_current_base->coverage : nullptr; }

uint64_t KsCockpitImages_Generation(void) { return g_generation; }

bool KsCockpitImages_UnditherPending(int32_t setting) {
  // The setting is reduced to 0 or 1 before comparing, so 5 equals a stored 1. Groups of other
  // editions always store 0 and are passed over.
  for (const KsHudAssetGroup* group = g_groups; group; group = group->next) {
    const KsCockpitDefinition* d = KsCockpitAssets_Definition(group->definition);
    if (d && d->edition_code == 98 && group->undither != (setting != 0 ? 1 : 0)) return true;
  }
  return false;
}

void KsCockpitImages_Shutdown(void) {
  Drop([](const KsHudAssetGroup*) { return false; });
  // Reset after Drop, which raises the counter once for each group it releases.
  g_generation = 0;
  g_current = nullptr;
  g_current_parts = nullptr;
  g_current_base = nullptr;
}
