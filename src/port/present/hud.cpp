/*
 * Keeps, for each display surface, a list of the cockpit draws that make up its picture, and
 * exports that list into render snapshots. A draw call finds the record of the surface being
 * drawn, cuts away what it covers, and appends an entry tagged with the current pane and a rising
 * sequence number; copies and flips then move records as the pixels move. KsHud_Enable has to come
 * first, and KsHud_View has to supply a cockpit before glyphs, sprites and gauges are accepted.
 * Records own references to the fonts, sprite sources and cockpit they name, so each copy or
 * removal of an entry must keep those counts in step.
 */
#include "port/present/hud.h"

#include <cstring>

#include "ostrel/platform/log.h"
#include "port/edition/flight_types.h"
#include "port/present/capture_source.h"
#include "port/present/cockpit_assets.h"
#include "port/present/display.h"
#include "port/present/render_assets.h"
#include "port/present/render_capture.h"
#include "port/present/render_objects.h"

// Holds the HUD records saved under a box that is about to be covered. The owner pointer is a key
// for finding the slot again, and the copy keeps its own asset references until it is restored or
// cleared.
struct KsHudSavedBox {
  const void* owner;  // null: free
  int32_t rect[4];
  KsHudCapture copy;
};

// Slots 1 to 4 follow the numbers of KsDisplay_SurfaceIndex and 5 belongs to the DOS engine. Slot
// 0 is not handed out by KsHud_Record.
static KsHudCapture owners[KS_HUD_SURFACES];
// Which record each surface holds: a flip of the Direct3D path exchanges
// the records of surfaces 1 and 2 by exchanging these.
static int record_of[KS_HUD_SURFACES] = {0, 1, 2, 3, 4, 5};
static int enabled;
// -1 means that no pane is open, and DrawTarget then turns glyphs, fills and sprites away.
static int pane = -1;
// One counter serves all records, so a number marks one state of one record. A copied record keeps
// its source's number, which lets equal numbers stand for equal content.
static uint64_t revision;
// Set by the first failure so that one that repeats on each frame raises a single fatal request;
// KsHud_Reset clears it.
static int reported;
static KsHudSavedBox saved[KS_HUD_SAVED_BOXES];

// Everything before the record arrays, counts included.
static constexpr size_t kHeaderBytes = offsetof(KsRenderHud, glyphs);

static bool IsDos(void) { return KsFlightTypes_Dos() != 0; }

// ---------------------------------------------------------------------------
// Record operations

static void RetainHandles(const KsRenderHud* record) {
  KsRenderAssets_Retain(record->cockpit);
  for (uint32_t i = 0; i < record->glyph_count; ++i) KsRenderAssets_Retain(record->glyphs[i].font);
  for (uint32_t i = 0; i < record->sprite_count; ++i) KsRenderAssets_Retain(record->sprites[i].source);
}

// The counts are limited to the capacities so that a damaged count cannot lead past the arrays.
// Only the header is cleared: with the counts at 0 the old array entries are out of reach. The
// cockpit handle is read first because the clearing wipes it.
void KsHud_Release(KsRenderHud* record) {
  if (!record) return;
  uint64_t cockpit = record->cockpit;
  uint32_t glyphs = record->glyph_count < KS_HUD_GLYPH_CAPACITY ? record->glyph_count : KS_HUD_GLYPH_CAPACITY;
  uint32_t sprites = record->sprite_count < KS_HUD_SPRITE_CAPACITY ? record->sprite_count : KS_HUD_SPRITE_CAPACITY;
  for (uint32_t i = 0; i < glyphs; ++i) KsRenderAssets_Release(record->glyphs[i].font);
  for (uint32_t i = 0; i < sprites; ++i) KsRenderAssets_Release(record->sprites[i].source);
  std::memset(record, 0, kHeaderBytes);
  KsRenderAssets_Release(cockpit);
}

// Copies just the entries in use and takes no references; the caller must already have retained
// the source's handles and released the destination's.
static void CopyRecords(KsRenderHud* destination, const KsRenderHud* source) {
  std::memcpy(destination, source, kHeaderBytes);
  std::memcpy(destination->glyphs, source->glyphs, source->glyph_count * sizeof(KsHudGlyph));
  std::memcpy(destination->paints, source->paints, source->paint_count * sizeof(KsHudPaint));
  std::memcpy(destination->sprites, source->sprites, source->sprite_count * sizeof(KsHudSprite));
}

void KsHud_Copy(KsRenderHud* destination, const KsRenderHud* source) {
  if (!destination || !source || destination == source) return;
  // The new references are taken before the old ones are given up, so the count of an asset held
  // by both records does not dip in between.
  RetainHandles(source);
  KsHud_Release(destination);
  CopyRecords(destination, source);
}

// The pane bytes run parallel to the record lists and are copied by the same counts. The revision
// is copied rather than renewed, because the content is the same.
void KsHud_CopyState(KsHudCapture* destination, const KsHudCapture* source) {
  if (!destination || !source || destination == source) return;
  KsHud_Copy(&destination->shown, &source->shown);
  std::memcpy(destination->glyph_panes, source->glyph_panes, source->shown.glyph_count);
  std::memcpy(destination->paint_panes, source->paint_panes, source->shown.paint_count);
  std::memcpy(destination->sprite_panes, source->sprite_panes, source->shown.sprite_count);
  destination->revision = source->revision;
  destination->sequence = source->sequence;
  destination->valid = source->valid;
}

void KsHud_Changed(KsHudCapture* record) {
  if (record) record->revision = ++revision;
}

// Emptying takes a new revision, so that a snapshot showing the old content is seen to be out of
// date.
static void Empty(KsHudCapture* record) {
  KsHud_Release(&record->shown);
  record->valid = 0;
  record->sequence = 0;
  KsHud_Changed(record);
}

// The record stays invalid until KsHud_View gives it a definition again or a valid record is
// copied over it.
void KsHud_Fail(KsHudCapture* record, const char* message) {
  if (!record) return;
  record->valid = 0;
  if (!reported) {
    reported = 1;
    Ostrel_RequestFatalError("Cockpit Capture Error", message);
  }
  KsHud_Changed(record);
}

KsHudCapture* KsHud_Record(int surface) {
  return surface >= 1 && surface < (int)KS_HUD_SURFACES ? &owners[record_of[surface]] : nullptr;
}

void KsHud_Enable(int on) {
  enabled = on ? 1 : 0;
  pane = -1;
}

void KsHud_ClearSaved(void) {
  for (KsHudSavedBox& box : saved) {
    if (box.owner) KsHud_Release(&box.copy.shown);
    box.owner = nullptr;
  }
}

// Undoes any exchange between surfaces 1 and 2 as well as emptying the records.
// KsDisplay_BeginSurfaceChange calls this, so a rebuilt display starts with no HUD content.
void KsHud_Reset(void) {
  KsHud_ClearSaved();
  for (int i = 1; i < (int)KS_HUD_SURFACES; ++i) {
    record_of[i] = i;
    Empty(&owners[i]);
  }
  pane = -1;
  reported = 0;
}

void KsHud_ClearSurface(int surface) {
  if (KsHudCapture* record = KsHud_Record(surface)) Empty(record);
}

// A partial copy or a source without a record, such as the 0 given for a colour fill, leaves the
// destination empty rather than keeping entries that no longer match its pixels.
void KsHud_CopySurface(int destination, int source, int copy) {
  KsHudCapture* to = KsHud_Record(destination);
  if (!to) return;
  KsHudCapture* from = KsHud_Record(source);
  if (copy && from) KsHud_CopyState(to, from);
  else Empty(to);
}

// There is no stack here: the caller keeps the returned pane and hands it to KsHud_Pop, so nested
// panes must be closed in reverse order.
int KsHud_Push(int value) {
  int old = pane;
  pane = value;
  return old;
}

void KsHud_Pop(int value) { pane = value; }
int KsHud_Pane(void) { return pane; }

// The record of the surface the current draw goes to.
static KsHudCapture* DrawRecord(void) {
  if (!enabled) return nullptr;
  if (IsDos()) return KsHud_Record(5);
  return KsHud_Record(KsDisplay_RenderSurface());
}

KsHudCapture* KsHud_Working(void) { return DrawRecord(); }

void KsHud_Clip(int32_t rect[4]) {
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  rect[0] = display.clip_left;
  rect[1] = display.clip_top;
  rect[2] = display.clip_right - display.clip_left;
  rect[3] = display.clip_bottom - display.clip_top;
}

static uint16_t ColorOf(const KsCaptureDisplay& display, uint8_t index) {
  // A 16-bit display stores the finished pixel value from the text palette. Otherwise the index
  // itself is stored and has to be resolved through the record's palette.
  if (display.bytes_per_pixel == 2 && display.text_palette) return display.text_palette[index];
  return index;
}

uint16_t KsHud_Color(uint8_t index) {
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  return ColorOf(display, index);
}

// ---------------------------------------------------------------------------
// Rectangles

int KsHud_Subtract(const int32_t c[4], const int32_t e[4], int32_t out[4][4]) {
  // Rectangles are x, y, width, height, and an empty one yields no pieces. The edges are added in
  // 64 bits, since a position plus a width can exceed 32.
  if (c[2] < 1 || c[3] < 1) return 0;
  int64_t cx1 = (int64_t)c[0] + c[2], cy1 = (int64_t)c[1] + c[3];
  int64_t ex1 = (int64_t)e[0] + e[2], ey1 = (int64_t)e[1] + e[3];
  // An empty cut or one that misses returns the rectangle unchanged as a single piece; touching
  // edges do not count as overlap.
  if (e[2] < 1 || e[3] < 1 || e[0] >= cx1 || ex1 <= c[0] || e[1] >= cy1 || ey1 <= c[1]) {
    std::memcpy(out[0], c, 4 * sizeof(int32_t));
    return 1;
  }
  int32_t x0 = e[0] > c[0] ? e[0] : c[0], y0 = e[1] > c[1] ? e[1] : c[1];
  int32_t x1 = (int32_t)(ex1 < cx1 ? ex1 : cx1), y1 = (int32_t)(ey1 < cy1 ? ey1 : cy1);
  int n = 0;
  auto add = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w < 1 || h < 1) return;
    out[n][0] = x, out[n][1] = y, out[n][2] = w, out[n][3] = h;
    ++n;
  };
  // Cutting {2, 3, 4, 5} out of {0, 0, 10, 10} gives {0, 0, 10, 3}, {0, 8, 10, 2}, {0, 3, 2, 5}
  // and {6, 3, 4, 5}. The pieces do not overlap, and strips without area are dropped by add, so
  // the result has 0 to 4 pieces.
  add(c[0], c[1], c[2], y0 - c[1]);                 // above
  add(c[0], y1, c[2], (int32_t)(cy1 - y1));         // below
  add(c[0], y0, x0 - c[0], y1 - y0);                // left
  add(x1, y0, (int32_t)(cx1 - x1), y1 - y0);        // right
  return n;
}

// Cuts `rect` out of one list. Records are processed in order; a record cut
// into several pieces keeps the first and gets copies (same pane, same
// sequence, a reference each) at the end of the list for the others; a
// record cut to nothing goes, closing the gap.
template <typename Record>
static int EraseList(Record* records, uint8_t* panes, uint32_t* count, uint32_t capacity, const int32_t rect[4],
                     uint64_t (*handle_of)(const Record&)) {
  // Only the entries present at the start are visited. Pieces appended during the loop already lie
  // outside the cut and need no second look.
  uint32_t originals = *count;
  int64_t ex1 = (int64_t)rect[0] + rect[2], ey1 = (int64_t)rect[1] + rect[3];
  bool cuts = rect[2] >= 1 && rect[3] >= 1;
  uint32_t i = 0;
  while (i < originals) {
    // Most records lie clear of the cut: they stay as they are.
    const int32_t* c = records[i].clip;
    // An entry whose own clip is empty fails this test on purpose: it goes on to KsHud_Subtract,
    // yields no pieces and is removed.
    if (c[2] >= 1 && c[3] >= 1 &&
        (!cuts || rect[0] >= (int64_t)c[0] + c[2] || ex1 <= c[0] || rect[1] >= (int64_t)c[1] + c[3] || ey1 <= c[1])) {
      ++i;
      continue;
    }
    int32_t pieces[4][4];
    int n = KsHud_Subtract(records[i].clip, rect, pieces);
    if (n == 0) {
      // The entry's reference goes with it. Both counts drop and i stays put, because the next
      // entry has moved into this place.
      KsRenderAssets_Release(handle_of(records[i]));
      std::memmove(&records[i], &records[i + 1], (*count - i - 1) * sizeof(Record));
      std::memmove(&panes[i], &panes[i + 1], *count - i - 1);
      --*count;
      --originals;
      continue;
    }
    // An entry in n pieces needs n - 1 new places, at most 3. Entries before this one may already
    // have been cut when the list runs out, so the callers mark the whole record as failed.
    if (*count + (uint32_t)(n - 1) > capacity) return 0;
    std::memcpy(records[i].clip, pieces[0], sizeof pieces[0]);
    for (int k = 1; k < n; ++k) {
      records[*count] = records[i];
      panes[*count] = panes[i];
      std::memcpy(records[*count].clip, pieces[k], sizeof pieces[k]);
      // Each extra piece holds a reference of its own, matching the release it gets when it is cut
      // away later.
      KsRenderAssets_Retain(handle_of(records[i]));
      ++*count;
    }
    ++i;
  }
  return 1;
}

static uint64_t GlyphHandle(const KsHudGlyph& g) { return g.font; }
static uint64_t NoHandle(const KsHudPaint&) { return 0; }
static uint64_t SpriteHandle(const KsHudSprite& s) { return s.source; }

// A glyph replaces the text beneath it but leaves fills and sprites alone, so this cuts the glyph
// list only.
static int EraseGlyphs(KsHudCapture* record, const int32_t rect[4]) {
  KsRenderHud& hud = record->shown;
  return EraseList(hud.glyphs, record->glyph_panes, &hud.glyph_count, KS_HUD_GLYPH_CAPACITY, rect, GlyphHandle);
}

int KsHud_Erase(KsHudCapture* record, const int32_t rect[4]) {
  if (!record) return 0;
  KsRenderHud& hud = record->shown;
  if (!EraseGlyphs(record, rect) ||
      !EraseList(hud.paints, record->paint_panes, &hud.paint_count, KS_HUD_PAINT_CAPACITY, rect, NoHandle) ||
      !EraseList(hud.sprites, record->sprite_panes, &hud.sprite_count, KS_HUD_SPRITE_CAPACITY, rect, SpriteHandle)) {
    KsHud_Fail(record, "pane fragment capacity exceeded");
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Cockpit state

static uint8_t PixelFormat(const KsCaptureDisplay& display) {
  // 0 means palette indices, 1 the 555 layout and 2 any other 16-bit layout. KsHud_IndexedPalette
  // relies on 0 to find the records that follow the palette.
  if (display.bytes_per_pixel != 2) return 0;
  return display.format_555 ? 1 : 2;
}

static void ClearCockpitState(KsRenderHud& hud) {
  std::memset(hud.widgets, 0, sizeof hud.widgets);
  hud.front_count = hud.rear_count = 0;
  std::memset(hud.front, 0, sizeof hud.front);
  std::memset(hud.rear, 0, sizeof hud.rear);
  hud.bracket_x = hud.bracket_y = 0;
  hud.front_present = hud.rear_present = 0;
  hud.bracket_colour = hud.bracket_spare = 0;
  hud.crosshair_x = hud.crosshair_y = 0;
  hud.crosshair_colour = hud.crosshair_style = 0;
  hud.high_resolution_bracket = 0;
}

// Starts a new cockpit view on the current surface: clears the upper screen, replaces the
// definition and resets gauges, radar and markers. Apart from copies, this is where a record
// becomes valid.
void KsHud_View(uint16_t view_number, const char* panel_name, const int32_t view_rect[4], uint8_t flags) {
  KsHudCapture* record = DrawRecord();
  if (!record) return;
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  KsCaptureFlightState state;
  KsCaptureSource_FlightState(&state);
  KsRenderHud& hud = record->shown;
  // A new view keeps only what lies in the bottom rows of the screen.
  int32_t top[4] = {0, 0, display.screen_width, display.screen_width == 320 ? 189 : 455};
  if (!KsHud_Erase(record, top)) return;
  uint64_t old = hud.cockpit;
  hud.cockpit = 0;
  ClearCockpitState(hud);
  uint64_t definition = KsCockpitAssets_Define(panel_name, view_rect);
  // Retained before the old definition is released, since both may be the same asset when a view
  // is entered again.
  KsRenderAssets_Retain(definition);
  hud.cockpit = definition;
  KsRenderAssets_Release(old);
  hud.view_number = view_number;
  hud.panel_view = state.panel_view;
  hud.screen_width = display.screen_width;
  hud.screen_height = display.screen_height;
  hud.viewport_x = display.viewport_x;
  hud.viewport_y = display.viewport_y;
  hud.viewport_width = display.viewport_width;
  hud.viewport_height = display.viewport_height;
  hud.projection_offset_y = display.projection_offset_y;
  hud.view_flags = flags;
  hud.player_view = state.player_view;
  hud.pixel_format = PixelFormat(display);
  KsCockpitAssets_Palette(hud.palette);
  // Without a definition the record stays invalid, and snapshots exported from it say so.
  record->valid = definition != 0;
  KsHud_Changed(record);
}

void KsHud_ViewSelection(uint16_t view_number) {
  KsHudCapture* record = DrawRecord();
  if (!record || !record->shown.cockpit) return;
  KsCaptureFlightState state;
  KsCaptureSource_FlightState(&state);
  KsRenderHud& hud = record->shown;
  // Nothing has changed, so the revision stays and KsHud_ExportDirect can skip its copy.
  if (hud.view_number == view_number && hud.panel_view == state.panel_view && hud.player_view == state.player_view)
    return;
  hud.view_number = view_number;
  hud.panel_view = state.panel_view;
  hud.player_view = state.player_view;
  KsHud_Changed(record);
}

void KsHud_Widget(int index, const int16_t values[6], uint8_t value) {
  KsHudCapture* record = DrawRecord();
  // The widget number is the cockpit's own: only the 75 gauges are recorded.
  if (!record || !record->shown.cockpit || index < 0 || index >= (int)KS_HUD_WIDGETS || !values) return;
  // Built from zeros and compared whole with the stored gauge, so setting a gauge to the value it
  // already shows does not raise the revision.
  KsHudWidget widget = {};
  std::memcpy(widget.values, values, sizeof widget.values);
  widget.byte_value = value;
  widget.set = 1;
  KsHudWidget& stored = record->shown.widgets[index];
  if (std::memcmp(&stored, &widget, sizeof widget) == 0) return;
  stored = widget;
  KsHud_Changed(record);
}

// An entry is read as four bytes of position followed by the colour at byte 4; the sixth byte is
// not used.
enum : uint32_t { KS_HUD_RADAR_ENTRY_BYTES = 6 };

// A radar list arrives in two calls: the first stores positions and raw colours, the second, with
// colour_pass set, adds the colour classes. They have to come in that order, because the first
// sets the classes back to 0.
void KsHud_Radar(const void* entries, uint32_t count, int colour_pass) {
  KsHudCapture* record = KsHud_Working();
  if (!record) return;
  // The count comes from the game's radar lists; it is checked before any
  // entry is read.
  if (count > KS_HUD_BLIPS) {
    KsHud_Fail(record, "radar capacity exceeded");
    return;
  }
  if (count && !entries) return;
  const KsCaptureSource* source = KsCaptureSource_Get();
  KsRenderHud& hud = record->shown;
  // The list is told apart by its address: the capture source's front list is the front radar, and
  // anything else, a null list included, is the rear one.
  bool front = entries && entries == source->front_blips;
  KsHudBlip* blips = front ? hud.front : hud.rear;
  (front ? hud.front_count : hud.rear_count) = (uint16_t)count;
  (front ? hud.front_present : hud.rear_present) = 1;
  const uint8_t* bytes = static_cast<const uint8_t*>(entries);
  if (!colour_pass) {
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(&blips[i].position, bytes + KS_HUD_RADAR_ENTRY_BYTES * i, 4);
      blips[i].colour = bytes[KS_HUD_RADAR_ENTRY_BYTES * i + 4];
      blips[i].colour_class = 0;
    }
    // The revision is not raised yet; the colour pass does that once the blips are complete.
    return;
  }
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  bool flag_test = IsDos() || display.bytes_per_pixel == 2;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t colour = bytes[KS_HUD_RADAR_ENTRY_BYTES * i + 4];
    // In the DOS engine or on a 16-bit display the class only tells whether there is a colour;
    // otherwise it is the low two bits. Colour 6 thus gives 1 in the first case and 2 in the
    // second.
    blips[i].colour_class = flag_test ? (colour != 0) : (uint8_t)(colour & 3);
  }
  KsHud_Changed(record);
}

// Kind 0 sets the bracket, any other kind the crosshair; style is used for the crosshair alone.
void KsHud_Marker(int kind, uint8_t colour, int32_t x, int32_t y, uint8_t style) {
  KsHudCapture* record = KsHud_Working();
  if (!record) return;
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  KsRenderHud& hud = record->shown;
  hud.high_resolution_bracket = !IsDos() && display.bytes_per_pixel != 2 && display.bracket_offset_count == 12;
  if (kind == 0) {
    hud.bracket_x = (int16_t)x;
    hud.bracket_y = (int16_t)y;
    hud.bracket_colour = colour;
  } else {
    hud.crosshair_x = (uint16_t)x;
    hud.crosshair_y = (uint16_t)y;
    hud.crosshair_colour = colour;
    hud.crosshair_style = style;
  }
  KsHud_Changed(record);
}

void KsHud_IndexedPalette(const uint32_t colours[256]) {
  if (!colours) return;
  // Covers the four display surfaces but not the DOS record. Records without a cockpit or with
  // 16-bit colours are passed over, and an identical palette does not raise the revision.
  for (int i = 1; i <= 4; ++i) {
    KsHudCapture& record = *KsHud_Record(i);
    if (!record.shown.cockpit || record.shown.pixel_format != 0) continue;
    if (std::memcmp(record.shown.palette, colours, sizeof record.shown.palette) == 0) continue;
    std::memcpy(record.shown.palette, colours, sizeof record.shown.palette);
    KsHud_Changed(&record);
  }
}

void KsHud_Target(uint32_t reference, int16_t component, int32_t extent, uint8_t colour, uint8_t corners_only) {
  // The target belongs to the world view being captured rather than to a HUD record, so without a
  // pending snapshot the call has no effect.
  KsRenderSnapshot* view = KsRenderCapture_Pending();
  if (!view) return;
  KsCaptureFlightState state;
  KsCaptureSource_FlightState(&state);
  KsRenderTarget& target = view->world.target;
  target.id = KsRenderObjects_Id(reference);
  target.x = state.resolved[0];
  target.y = state.resolved[1];
  target.z = state.resolved[2];
  target.extent = extent;
  target.component = component;
  target.colour = colour;
  target.corners_only = corners_only ? 1 : 0;
  target.present = 1;
}

// ---------------------------------------------------------------------------
// Export

// Copies the record into a slot's HUD with its records grouped pane by pane,
// each pane keeping the order in which its records were drawn.
template <typename Record>
static void Group(Record* out, const Record* records, const uint8_t* panes, uint32_t count, uint32_t first[],
                  uint32_t counts[]) {
  uint32_t cursor[KS_HUD_PANES];
  uint32_t running = 0;
  for (uint32_t p = 0; p < KS_HUD_PANES; ++p) counts[p] = 0;
  // A counting sort that keeps drawing order within a pane. Entries with panes 2, 0, 2 give pane 0
  // one place starting at 0 and pane 2 two places starting at 1, so they come out as second,
  // first, third. The mask keeps the pane byte within the 16 counters.
  for (uint32_t i = 0; i < count; ++i) ++counts[panes[i] & 15];
  for (uint32_t p = 0; p < KS_HUD_PANES; ++p) {
    first[p] = cursor[p] = running;
    running += counts[p];
  }
  for (uint32_t i = 0; i < count; ++i) out[cursor[panes[i] & 15]++] = records[i];
}

static void Export(KsRenderSnapshot* slot, const KsHudCapture* source) {
  KsRenderHud& out = slot->hud;
  const KsRenderHud& in = source->shown;
  // The slot needs references of its own, because the surface record goes on changing after the
  // export. They are taken before the slot's previous ones are dropped.
  RetainHandles(&in);
  KsHud_Release(&out);
  std::memcpy(&out, &in, kHeaderBytes);
  uint32_t gf[KS_HUD_PANES], gc[KS_HUD_PANES], pf[KS_HUD_PANES], pc[KS_HUD_PANES], sf[KS_HUD_PANES], sc[KS_HUD_PANES];
  Group(out.glyphs, in.glyphs, source->glyph_panes, in.glyph_count, gf, gc);
  Group(out.paints, in.paints, source->paint_panes, in.paint_count, pf, pc);
  Group(out.sprites, in.sprites, source->sprite_panes, in.sprite_count, sf, sc);
  for (uint32_t p = 0; p < KS_HUD_PANES; ++p) {
    // Written after the header copy, which would otherwise overwrite these ranges. Each pane spans
    // the full screen; the first and count pairs point into the regrouped lists.
    KsHudPane& pane_entry = out.panes[p];
    pane_entry.x = pane_entry.y = 0;
    pane_entry.width = in.screen_width;
    pane_entry.height = in.screen_height;
    pane_entry.first_glyph = gf[p], pane_entry.glyph_count = gc[p];
    pane_entry.first_paint = pf[p], pane_entry.paint_count = pc[p];
    pane_entry.first_sprite = sf[p], pane_entry.sprite_count = sc[p];
    pane_entry.non_empty = (gc[p] | pc[p] | sc[p]) != 0;
  }
  slot->hud_valid = source->valid;
  slot->hud_revision = source->revision;
}

void KsHud_Present(KsRenderSnapshot* slot, int surface, int swap) {
  KsHudCapture* record = KsHud_Record(surface);
  if (!slot || !record) return;
  // Exported before the records change places, while the number still names the surface being
  // shown.
  Export(slot, record);
  if (surface != 2) return;
  if (swap) {
    // The flip of the Direct3D path: the two surfaces exchange their
    // records, references included, so nothing is copied, taken or released.
    int first = record_of[1];
    record_of[1] = record_of[2];
    record_of[2] = first;
  } else {
    // After a copying presentation both surfaces show the same picture, so the primary's record
    // becomes a copy of the back buffer's.
    KsHud_CopyState(KsHud_Record(1), KsHud_Record(2));
  }
}

// Refreshes the HUD of a snapshot that already has a valid view, without waiting for a new one. It
// stands back while a view is pending and does nothing when the slot already holds this revision.
void KsHud_ExportDirect(KsRenderSnapshot* slot) {
  if (!enabled || !slot || !slot->view_valid || KsRenderCapture_HasPendingView()) return;
  const KsHudCapture* source = KsHud_Record(slot->edition_code == 98 ? 1 : 5);
  if (slot->hud_revision == source->revision) return;
  Export(slot, source);
}

// ---------------------------------------------------------------------------
// Draw operations

// The pane byte of a new record: the current pane, except that pane 1 is
// split by height around HUD element 2.
static uint8_t PaneByte(const KsRenderHud& hud, int32_t top, int64_t height) {
  if (pane != 1) return (uint8_t)pane;
  const KsCaptureSource* source = KsCaptureSource_Get();
  int32_t t = 0;
  if (source->element_layouts) {
    uint16_t y;
    // Layout entries are six bytes long and hold y at byte 2, so element 2 has it at byte 14. It
    // is copied out because that address need not be aligned.
    std::memcpy(&y, source->element_layouts + 2 * 6 + 2, 2);
    t = y;
  }
  bool narrow = hud.screen_width == 320;
  // With element 2 at y 100 on a 640-pixel-wide screen, a draw whose top is at 191 or higher up
  // goes to pane 2, while a 10-row draw starting at 192 stays in pane 1. On a 320-pixel-wide
  // screen the limit is 138.
  if (top <= t + (narrow ? 38 : 91)) return 2;
  return (int64_t)top + height > t + (narrow ? 6 : 11) ? 1 : 0;
}

// The record a draw goes to: a working record while the current pane is
// 0..15, with a cockpit definition where `needs_definition`.
static KsHudCapture* DrawTarget(bool needs_definition) {
  KsHudCapture* record = KsHud_Working();
  // The pane is the engine's number: draws outside 0..15 are not recorded.
  if (!record || pane < 0 || pane >= (int)KS_HUD_PANES) return nullptr;
  // Callers that ask for a definition use KsCockpitAssets_Definition's result without a null test,
  // relying on this check.
  if (needs_definition && !KsCockpitAssets_Definition(record->shown.cockpit)) return nullptr;
  return record;
}

static void Intersect(int32_t r[4], int32_t x, int32_t y, int32_t w, int32_t h) {
  // Worked out in 64 bits so that far edges do not wrap. {300, 0, 40, 10} within 0, 0, 320, 200
  // becomes {300, 0, 20, 10}; without overlap the width or height is 0, not negative.
  int64_t x0 = r[0] > x ? r[0] : x, y0 = r[1] > y ? r[1] : y;
  int64_t x1 = (int64_t)r[0] + r[2] < (int64_t)x + w ? (int64_t)r[0] + r[2] : (int64_t)x + w;
  int64_t y1 = (int64_t)r[1] + r[3] < (int64_t)y + h ? (int64_t)r[1] + r[3] : (int64_t)y + h;
  r[0] = (int32_t)x0, r[1] = (int32_t)y0;
  r[2] = x1 > x0 ? (int32_t)(x1 - x0) : 0;
  r[3] = y1 > y0 ? (int32_t)(y1 - y0) : 0;
}

// Records one character at the display's text cursor. Position, font and colours come from the
// capture source, so this must be called before the cursor moves on.
void KsHud_Glyph(uint16_t character, uint16_t width, uint16_t height) {
  KsHudCapture* record = DrawTarget(true);
  if (!record) return;
  const KsCockpitDefinition* definition = KsCockpitAssets_Definition(record->shown.cockpit);
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  if (display.font_tier != 1 && display.font_tier != 2) {
    KsHud_Fail(record, "unregistered flight font");
    return;
  }
  // A shadow makes the box one column wider: a 6-pixel glyph covers 7.
  int32_t box[4] = {display.cursor_x, display.cursor_y, width + (display.shadow_enabled ? 1 : 0), height};
  // The 98 edition clips text to the current clip rectangle, the other to the whole screen of its
  // cockpit definition.
  if (definition->edition_code == 98) {
    int32_t clip[4];
    KsHud_Clip(clip);
    Intersect(box, clip[0], clip[1], clip[2], clip[3]);
  } else {
    Intersect(box, 0, 0, definition->screen_width, definition->screen_height);
  }
  if (box[2] < 1 || box[3] < 1) return;
  // Cutting away the text beneath first keeps a line that is redrawn each frame from filling the
  // list, and may free the place needed below.
  if (!EraseGlyphs(record, box)) {
    KsHud_Fail(record, "pane fragment capacity exceeded");
    return;
  }
  KsRenderHud& hud = record->shown;
  if (hud.glyph_count >= KS_HUD_GLYPH_CAPACITY) {
    KsHud_Fail(record, "glyph capacity exceeded");
    return;
  }
  uint32_t index = hud.glyph_count++;
  KsHudGlyph& glyph = hud.glyphs[index];
  std::memset(&glyph, 0, sizeof glyph);
  glyph.font = display.font_tier == 1 ? definition->tier1_font : definition->tier2_font;
  std::memcpy(glyph.clip, box, sizeof box);
  glyph.x = (uint16_t)display.cursor_x;
  glyph.y = (uint16_t)display.cursor_y;
  glyph.character = character;
  glyph.width = width;
  glyph.height = height;
  // The number runs across glyphs, fills and sprites alike, so the drawing order between the three
  // lists can still be told after the export.
  glyph.sequence = ++record->sequence;
  glyph.text_colour = ColorOf(display, display.text_colour);
  glyph.background_colour = ColorOf(display, display.background_colour);
  glyph.shadow_colour = ColorOf(display, display.shadow_colour);
  glyph.kind = 1;
  glyph.shadow = display.shadow_enabled ? 1 : 0;
  record->glyph_panes[index] = PaneByte(hud, display.cursor_y, height);
  // Pairs with the release made when this entry is erased or its record is emptied.
  KsRenderAssets_Retain(glyph.font);
  KsHud_Changed(record);
}

void KsHud_Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The right and bottom edges are exclusive, so equal coordinates cover nothing and leave no
  // record.
  if (x1 <= x0 || y1 <= y0) return;
  KsHudCapture* record = DrawTarget(false);
  if (!record) return;
  // The engine's coordinates may span more than a width can hold: such a
  // fill loses what lies that far left of (or above) its right (bottom)
  // edge, which is off the screen.
  if ((int64_t)x1 - x0 > INT32_MAX) x0 = x1 - INT32_MAX;
  if ((int64_t)y1 - y0 > INT32_MAX) y0 = y1 - INT32_MAX;
  int32_t rect[4] = {x0, y0, x1 - x0, y1 - y0};
  // A fill is opaque: whatever lies beneath it in all three lists goes, including older fills.
  if (!KsHud_Erase(record, rect)) return;
  KsRenderHud& hud = record->shown;
  if (hud.paint_count >= KS_HUD_PAINT_CAPACITY) {
    KsHud_Fail(record, "paint capacity exceeded");
    return;
  }
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  uint32_t index = hud.paint_count++;
  KsHudPaint& paint = hud.paints[index];
  std::memset(&paint, 0, sizeof paint);
  std::memcpy(paint.clip, rect, sizeof rect);
  // The corners keep only 16 bits each; the clip above holds the full rectangle.
  paint.x0 = (uint16_t)x0, paint.y0 = (uint16_t)y0, paint.x1 = (uint16_t)x1, paint.y1 = (uint16_t)y1;
  paint.sequence = ++record->sequence;
  paint.colour = ColorOf(display, display.background_colour);
  record->paint_panes[index] = PaneByte(hud, y0, y1 - y0);
  KsHud_Changed(record);
}

// Records a panel sprite by matching its address against the engine's sprite table; the index
// found there selects the part in the cockpit definition.
void KsHud_Sprite(const void* sprite, int32_t x, int32_t y, uint16_t marker, uint8_t right_aligned) {
  KsHudCapture* record = DrawTarget(true);
  const KsCaptureSource* source = KsCaptureSource_Get();
  if (!record || !sprite || !source->panel_sprites) return;
  int index = -1;
  for (int i = 0; i < (int)KS_CAPTURE_PANEL_SPRITES; ++i)
    if (source->panel_sprites[i] == sprite) {
      index = i;
      break;
    }
  // A sprite outside the panel table is ignored, whereas one that is in the table but has no
  // source below counts as a failure.
  if (index < 0) return;
  const KsCockpitPart& part = KsCockpitAssets_Definition(record->shown.cockpit)->parts[index];
  if (!part.source) {
    KsHud_Fail(record, "unregistered panel sprite");
    return;
  }
  if (part.width == 0 || part.height == 0) return;
  // For a right-aligned sprite x is its last column: x 100 with width 10 starts at 91.
  int32_t left = right_aligned ? x - part.width + 1 : x;
  KsRenderHud& hud = record->shown;
  uint8_t pane_byte = PaneByte(hud, y, part.height);
  // A redraw in place replaces the earlier sprite of that pane.
  for (uint32_t i = 0; i < hud.sprite_count;) {
    if (hud.sprites[i].rect[0] == left && hud.sprites[i].rect[1] == y && record->sprite_panes[i] == pane_byte) {
      // The removed entry's reference is given up, and i is not advanced because the next sprite
      // slides into this place.
      KsRenderAssets_Release(hud.sprites[i].source);
      std::memmove(&hud.sprites[i], &hud.sprites[i + 1], (hud.sprite_count - i - 1) * sizeof(KsHudSprite));
      std::memmove(&record->sprite_panes[i], &record->sprite_panes[i + 1], hud.sprite_count - i - 1);
      --hud.sprite_count;
      continue;
    }
    ++i;
  }
  if (hud.sprite_count >= KS_HUD_SPRITE_CAPACITY) {
    KsHud_Fail(record, "sprite capacity exceeded");
    return;
  }
  uint32_t slot = hud.sprite_count++;
  KsHudSprite& out = hud.sprites[slot];
  std::memset(&out, 0, sizeof out);
  out.source = part.source;
  out.record = part.record;
  out.sequence = ++record->sequence;
  // The clip starts out equal to the rectangle. Later erasing shrinks the clip alone, so the
  // rectangle still tells where the whole image lies.
  out.rect[0] = out.clip[0] = left;
  out.rect[1] = out.clip[1] = y;
  out.rect[2] = out.clip[2] = part.width;
  out.rect[3] = out.clip[3] = part.height;
  out.marker = marker;
  out.right_aligned = right_aligned ? 1 : 0;
  record->sprite_panes[slot] = pane_byte;
  KsRenderAssets_Retain(out.source);
  KsHud_Changed(record);
}

// Stores the entire record along with the box; cutting it down to the box is left to
// KsHud_Restore. An invalid record is not saved, and saving again for the same owner replaces the
// earlier copy.
void KsHud_Save(const void* owner, int32_t x, int32_t y, int32_t width, int32_t height) {
  KsHudCapture* record = DrawTarget(false);
  if (!record || !record->valid || !owner) return;
  KsHudSavedBox* box = nullptr;
  for (KsHudSavedBox& each : saved)
    if (!each.owner || each.owner == owner) {
      box = &each;
      break;
    }
  if (!box) {
    KsHud_Fail(record, "saved HUD owner capacity exceeded");
    return;
  }
  // KsHud_CopyState first releases what the destination holds, so a free slot must start with
  // empty counts and no cockpit handle.
  if (!box->owner) std::memset(&box->copy.shown, 0, kHeaderBytes);
  box->owner = owner;
  box->rect[0] = x, box->rect[1] = y, box->rect[2] = width, box->rect[3] = height;
  KsHud_CopyState(&box->copy, record);
}

template <typename Record>
static void Append(Record* to, uint8_t* to_panes, uint32_t* to_count, const Record* from, const uint8_t* from_panes,
                   uint32_t from_count, uint32_t sequence_base) {
  // The sequence numbers are shifted so that restored entries come after those already there and
  // keep their order among themselves: number 3 on a base of 50 becomes 53.
  for (uint32_t i = 0; i < from_count; ++i) {
    to[*to_count] = from[i];
    to[*to_count].sequence += sequence_base;
    to_panes[*to_count] = from_panes[i];
    ++*to_count;
  }
}

// Puts the saved records back where a covering box is being removed: the box is cut out of the
// current record, the saved copy is trimmed to it, and the two are joined. The saved slot is used
// up, so a second restore for the same owner fails.
void KsHud_Restore(const void* owner) {
  KsHudCapture* record = DrawTarget(false);
  if (!record) return;
  KsHudSavedBox* box = nullptr;
  for (KsHudSavedBox& each : saved)
    if (owner && each.owner == owner) {
      box = &each;
      break;
    }
  if (!box) {
    KsHud_Fail(record, "missing saved HUD owner");
    return;
  }
  if (!KsHud_Erase(record, box->rect)) return;
  KsHudCapture& copy = box->copy;
  // Keep only what lay inside the box: the screen around it is cut away in
  // four bands, worked out in 64 bits and clipped to the screen, so a box
  // of any extent leaves bands a rectangle can hold.
  int64_t w = copy.shown.screen_width, h = copy.shown.screen_height;
  const int32_t* r = box->rect;
  int64_t right = (int64_t)r[0] + r[2], bottom = (int64_t)r[1] + r[3];
  // Each band as its corners: left, top, right, bottom.
  const int64_t corners[4][4] = {{0, 0, w, r[1]}, {0, bottom, w, h}, {0, r[1], r[0], bottom}, {right, r[1], w, bottom}};
  // For a box {100, 50, 40, 20} on a 320 x 200 screen the bands are {0, 0, 320, 50}, {0, 70, 320,
  // 130}, {0, 50, 100, 20} and {140, 50, 180, 20}. A box reaching past an edge gives a band
  // without area there, which cuts nothing.
  auto inside = [](int64_t v, int64_t limit) { return v < 0 ? 0 : v > limit ? limit : v; };
  for (const auto& b : corners) {
    int64_t bx0 = inside(b[0], w), by0 = inside(b[1], h), bx1 = inside(b[2], w), by1 = inside(b[3], h);
    int32_t band[4] = {(int32_t)bx0, (int32_t)by0, (int32_t)(bx1 - bx0), (int32_t)(by1 - by0)};
    if (!KsHud_Erase(&copy, band)) {
      KsHud_Fail(record, "pane fragment capacity exceeded");
      return;
    }
  }
  KsRenderHud& hud = record->shown;
  // All three sums are tested before anything is appended, so a record that lacks room does not
  // receive half of the restored entries.
  if (hud.glyph_count + copy.shown.glyph_count > KS_HUD_GLYPH_CAPACITY ||
      hud.paint_count + copy.shown.paint_count > KS_HUD_PAINT_CAPACITY ||
      hud.sprite_count + copy.shown.sprite_count > KS_HUD_SPRITE_CAPACITY) {
    KsHud_Fail(record, "restored HUD capacity exceeded");
    return;
  }
  // Taken once, before the lists grow, so all three are shifted by the same amount.
  uint32_t base = record->sequence;
  // The entries will exist in both records for a moment, so the current one takes its own
  // references; releasing the copy at the end gives up the saved ones.
  for (uint32_t i = 0; i < copy.shown.glyph_count; ++i) KsRenderAssets_Retain(copy.shown.glyphs[i].font);
  for (uint32_t i = 0; i < copy.shown.sprite_count; ++i) KsRenderAssets_Retain(copy.shown.sprites[i].source);
  Append(hud.glyphs, record->glyph_panes, &hud.glyph_count, copy.shown.glyphs, copy.glyph_panes,
         copy.shown.glyph_count, base);
  Append(hud.paints, record->paint_panes, &hud.paint_count, copy.shown.paints, copy.paint_panes,
         copy.shown.paint_count, base);
  Append(hud.sprites, record->sprite_panes, &hud.sprite_count, copy.shown.sprites, copy.sprite_panes,
         copy.shown.sprite_count, base);
  // Gauges, radar and markers are not tied to a rectangle, so they return whole to their saved
  // state. The cockpit, the palette and the view fields stay those of the current record.
  std::memcpy(hud.widgets, copy.shown.widgets, sizeof hud.widgets);
  hud.front_count = copy.shown.front_count;
  hud.rear_count = copy.shown.rear_count;
  std::memcpy(hud.front, copy.shown.front, sizeof hud.front);
  std::memcpy(hud.rear, copy.shown.rear, sizeof hud.rear);
  hud.bracket_x = copy.shown.bracket_x;
  hud.bracket_y = copy.shown.bracket_y;
  hud.front_present = copy.shown.front_present;
  hud.rear_present = copy.shown.rear_present;
  hud.bracket_colour = copy.shown.bracket_colour;
  hud.crosshair_x = copy.shown.crosshair_x;
  hud.crosshair_y = copy.shown.crosshair_y;
  hud.crosshair_colour = copy.shown.crosshair_colour;
  hud.crosshair_style = copy.shown.crosshair_style;
  hud.high_resolution_bracket = copy.shown.high_resolution_bracket;
  // Moves the counter past the restored entries: with a base of 50 and a saved counter of 20 they
  // lie within 51 to 70, and the next draw gets 71.
  record->sequence += copy.sequence;
  KsHud_Changed(record);
  KsHud_Release(&copy.shown);
  box->owner = nullptr;
}
