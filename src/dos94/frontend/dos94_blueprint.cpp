/*
 * Runs the DOS tech room as a small state machine on shared globals. Dos94_Blueprint loads the
 * resources, installs the callbacks and starts the view; UpdateHologram then advances the phase
 * and its tick, with DrawHologram sharing the count during the start-up, and DrawHologram paints
 * what they say. The buttons change the selected craft and component and restart the phase or the
 * reveal of the text. The update copies that selection to the displayed pair, which the drawing
 * reads. The room's own pointers live in s_room until ReleaseScene clears it.
 */
#include "dos94/frontend/dos94_blueprint.h"

#include <cstdio>
#include <cstring>

#include "dos94/frontend/dos94_screen.h"
#include "dos94/frontend/dos94_widgets.h"

#include "game98/frontend/blueprnt.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "varnel/xactanim.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xpal.h"
#include "varnel/xparagrp.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

const Dos94BlueprintRow g_dos94BlueprintRows[DOS94_BLUEPRINT_ROWS] = {
    {0, 7}, {16, 9}, {33, 7}, {49, -1}, {56, -1}, {63, -1}, {72, -1},
    {81, -1}, {82, -1}, {83, -1}, {84, -1}, {85, -1}};

// A detailed row starts with the frame of the whole craft, followed by one frame per component,
// except that the animated component owns four. In row 0 (base 0, animated 7) component 6 is frame
// 7, component 7 runs through frames 8 to 11 and component 8 is frame 12. A negative component
// asks for the whole craft; a row outside the table gives -1, which DrawCraft skips.
int16_t Dos94Blueprint_ComponentFrame(int row, int component, int phase_tick) {
  if (row < 0 || row >= DOS94_BLUEPRINT_ROWS) return -1;
  const Dos94BlueprintRow& r = g_dos94BlueprintRows[row];
  if (component < 0) return r.base;
  if (r.animated < 0 || component < r.animated) return (int16_t)(r.base + component + 1);
  if (component == r.animated) return (int16_t)(r.base + component + 1 + (phase_tick & 3));
  return (int16_t)(r.base + component + 4);
}

int Dos94Blueprint_HologramPalette(int32_t t) {
  const int i = (int)((t / 2) % 8);
  return i >= 4 ? 7 - i : i;
}

namespace {

const char kCategory[] = "ks.frontend";
enum : int { kWidth = 320, kHeight = 200, kDoorCode = 10, kPictureCode = 20 };
enum : int { kPhaseStart = 1, kPhaseSchematics = 2, kPhaseHolograms = 3, kPhaseBand = 5, kPhaseFull = 6 };
// The hologram's band at its widest, and the row it opens from.
const VarnelRect kBand = {40, 56, 156, 260};
// The place the door hint and the control panel take in turns.
const VarnelRect kPanelPlace = {163, 94, 197, 222};
// Two rows of four spots: the outer columns are the doors, repeated in both rows, and the inner
// ones the four arrow buttons. Index 5 is (102, 188), inside the lower left button. The spots must
// follow the rectangles made in BuildInputs.
const int16_t kFocusX[8] = {32, 102, 214, 310, 32, 102, 214, 310};
const int16_t kFocusY[8] = {120, 170, 170, 120, 120, 188, 188, 120};

// Zeroed as a whole on entry and in ReleaseScene, so a new visit keeps the picture under the panel
// afresh instead of restoring an old one.
struct Room {
  VarnelResFile* library;
  VarnelFilm* film;
  VarnelPalette* hologram_palettes[4];
  VarnelPalette* simple_palette;  // "picts"
  VarnelPalette* start_palette;   // "prints"
  int16_t simple_palette_set;
  VarnelActor* hologram;  // "blueship"
  VarnelActor* pictures[2];  // "marblue", "queblue": simple craft 0 and 1
  VarnelActor* expansion;    // "blued": the expansion's detailed craft
  VarnelInput* labels[2];
  // The room's picture under the panel's place, once kept.
  uint8_t under_panel[(222 - 94) * (197 - 163)];
  bool under_panel_kept;
};
Room s_room;

// Paragraph 0 lists the craft names. Paragraph 1 holds the simple craft and paragraph 2 + craft a
// detailed one, both in groups of five strings: a name and four description lines. Without a
// loaded text the count is 0, which leaves the lists empty.
int Strings(int paragraph) {
  return g_blueprintText > 0 ? xparagrp_Count_Paragraph_Strings(g_blueprintText, (int16_t)paragraph) : 0;
}
void String(int paragraph, int index, char* out, size_t capacity) {
  out[0] = '\0';
  if (g_blueprintText > 0 && index >= 0)
    xparagrp_Get_Paragraph_String(g_blueprintText, out, (uint32_t)capacity, (int16_t)paragraph, (int16_t)index);
}
int CraftCount(void) { return Strings(0); }
bool Detailed(int craft) { return craft >= 0 && craft < g_blueprintDetailedShipCount; }
int ComponentCount(int craft) { return Detailed(craft) ? Strings(2 + craft) / 5 : 0; }

// Folds a step of the six-step shimmer into the colour table's four rows.
int Folded(int32_t step) {
  // Steps 0 to 5 give rows 0, 1, 2, 3, 2, 1, and step 6 starts again at 0.
  const int f = (int)(step % 6);
  return f > 3 ? 6 - f : f;
}

// Replaces every pixel p inside the rectangle by row * 256 + p of the
// colour table.
void RemapRect(const VarnelRect& rect, int row) {
  VarnelRect r = rect;
  // The loop below writes straight to the draw buffer, so the rectangle has to be cut to the
  // raster first.
  if (row < 0 || row > 3 || !xcanvas_Clip_Rect_To_Raster(&r)) return;
  uint8_t* pixels = xcanvas_Get_Draw_Buffer();
  const int pitch = xcanvas_Get_Draw_Width();
  if (!pixels) return;
  const uint8_t* table = g_blueprintColorTable + 256 * row;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) pixels[y * pitch + x] = table[pixels[y * pitch + x]];
}

void FadeTo(VarnelPalette* palette, int16_t length) {
  if (!palette) return;
  xpal_Set_Dest_Palette(palette);
  xfade_Start_Color_Fade(5, 1, length, 0, 0);
}

void PaletteStep(int32_t t) {
  if (Detailed(g_blueprintDisplayedShip)) {
    // The hologram palette can change at even t only, so odd ones are skipped, except right after
    // a simple craft, when the palette has to change at once.
    if ((t & 1) && !s_room.simple_palette_set) return;
    FadeTo(s_room.hologram_palettes[Dos94Blueprint_HologramPalette(t)], 1);
    s_room.simple_palette_set = 0;
  } else if (!s_room.simple_palette_set) {
    FadeTo(s_room.simple_palette, 1);
    s_room.simple_palette_set = 1;
  }
}

// One tick of the start-up: true when its 36 ticks are over and the
// schematics are being accessed.
bool StepStartUp(void) {
  if (g_blueprintPhaseTick != 36) {
    ++g_blueprintPhaseTick;
    return false;
  }
  g_blueprintDisplayPhase = kPhaseSchematics;
  g_blueprintPhaseTick = 0;
  return true;
}

// Text in font `font` with its shadow, centred in `place`.
void PrintShadowed(const char* text, const VarnelRect& place, int16_t font, uint8_t colour) {
  const int16_t shadowed = xfont_Is_FontID_Shadow(font);
  xfont_Enable_FontID_Shadow(font);
  xfont_Print_Centered_Text(text, &place, font, colour);
  if (!shadowed) xfont_Disable_FontID_Shadow(font);
}

void UpdateHologram(VarnelActor* actor, int32_t t) {
  if (t == 0) xactor_Show_Actor(actor);
  // Start-up leads to the schematics message for 16 ticks, the opening band for 12 and then the
  // full view, which stays until SelectBlueprint sends it back. The two message phases are timed
  // alike and differ only in the words shown.
  switch (g_blueprintDisplayPhase) {
    case kPhaseStart:
      StepStartUp();
      break;
    case kPhaseSchematics:
    case kPhaseHolograms:
      if (++g_blueprintPhaseTick == 16) {
        g_blueprintDisplayPhase = kPhaseBand;
        g_blueprintPhaseTick = 0;
      }
      break;
    case kPhaseBand:
      if (++g_blueprintPhaseTick == 12) {
        g_blueprintDisplayPhase = kPhaseFull;
        g_blueprintPhaseTick = 0;
      }
      // The displayed pair is taken over only here and in the full phase, so it still names the
      // previous craft while a message is shown.
      g_blueprintDisplayedShip = g_blueprintSelectedShip;
      g_blueprintDisplayedComponent = g_blueprintSelectedComponent;
      // Band() keeps the craft hidden until tick 3, so a palette change at tick 2 starts before
      // the craft appears.
      if (g_blueprintPhaseTick > 1) PaletteStep(t);
      break;
    case kPhaseFull: {
      // In the full phase the tick is no timer: it follows half the reveal tick and stops at 3. An
      // animated component therefore steps through its four frames once, at reveal ticks 0, 2, 4
      // and 6, and holds the last until a new selection clears the reveal tick.
      const int32_t r = g_blueprintTextRevealTick / 2;
      ++g_blueprintTextRevealTick;
      g_blueprintPhaseTick = (int16_t)(r < 3 ? r : 3);
      actor->user2 = 1;  // the components show
      g_blueprintDisplayedShip = g_blueprintSelectedShip;
      g_blueprintDisplayedComponent = g_blueprintSelectedComponent;
      if (g_blueprintPhaseTick > 1) PaletteStep(t);
      break;
    }
    default: break;
  }
  xactor_Refresh_Actor(actor);
  // View erase is off in this room, so the widest band is marked for update even while a narrower
  // one is drawn.
  xdirty_Dirty_Rect(&kBand);
}

// The description lines of the displayed craft: a detailed craft's lines
// longer than one character count (`counted`); its lines of one character
// or less among them stay blank.
int DescriptionLines(char lines[4][96], int* counted) {
  const int craft = g_blueprintDisplayedShip;
  for (int i = 0; i < 4; ++i) {
    if (Detailed(craft)) String(2 + craft, 5 * g_blueprintDisplayedComponent + 1 + i, lines[i], 96);
    else String(1, 5 * (craft - g_blueprintDetailedShipCount) + 1 + i, lines[i], 96);
  }
  if (!Detailed(craft)) return *counted = 4;
  int n = 0;
  for (int i = 0; i < 4; ++i) n += std::strlen(lines[i]) > 1;
  *counted = n;
  return n;
}

void DrawDescription(int16_t x, int16_t y) {
  char lines[4][96];
  int n = 0;
  DescriptionLines(lines, &n);
  const int32_t reveal = g_blueprintTextRevealTick;
  const bool detailed = Detailed(g_blueprintDisplayedShip);
  VarnelRect box;
  if (detailed) {
    // Each line takes 9 rows, and the box grows 3 rows a tick until it holds the counted lines.
    // With n = 4, full is 33, reached at reveal tick 9; with n = 2 it is 15, reached at tick 3.
    const int32_t full = 9 * n - 3, grown = 3 * reveal + 6;
    xrect_Set_Rect(&box, (int16_t)(x + 148), (int16_t)(y + 104), (int16_t)(x + 260),
                   (int16_t)(y + 109 + (full < grown ? full : grown)));
  } else {
    const int32_t grown = 3 * reveal + 6;
    xrect_Set_Rect(&box, (int16_t)(x + 73), (int16_t)(y + 109), (int16_t)(x + 242),
                   (int16_t)(y + 114 + (grown < 32 ? grown : 32)));
  }
  RemapRect(box, Folded((reveal + 3)));
  xpaint_Frame_Clipped_Rect(&box, 16);
  const int16_t left = (int16_t)(x + (detailed ? 151 : 76)), top = (int16_t)(y + (detailed ? 106 : 111));
  const int16_t shadowed = xfont_Is_FontID_Shadow(1);
  xfont_Enable_FontID_Shadow(1);
  const int count = detailed ? n : 4;
  for (int k = 1; k <= count; ++k) {
    if (detailed && std::strlen(lines[k - 1]) <= 1) continue;  // blank, but it keeps its place
    int32_t colour = 61;
    if (k > 1) {
      colour = (reveal + 9 - 3 * k) * 4;
      if (colour <= 23) continue;
      if (colour > 47) colour = 47;
    }
    xfont_Print_Clipped_Text(lines[k - 1], left, (int16_t)(top + 9 * (k - 1)), 1, (uint8_t)colour);
  }
  if (!shadowed) xfont_Disable_FontID_Shadow(1);
}

// The band through which the hologram shows: opening from rows 97..99 by
// 8 rows a tick past the second, at most rows 40..156; empty before.
VarnelRect Band(void) {
  VarnelRect band = kBand;
  if (g_blueprintDisplayPhase == kPhaseBand) {
    // Tick 5 gives grow 24 and rows 73 to 123; the limits of 40 and 156 are reached at tick 10.
    const int grow = g_blueprintPhaseTick > 2 ? 8 * (g_blueprintPhaseTick - 2) : 0;
    band.top = (int16_t)(97 - grow < 40 ? 40 : 97 - grow);
    band.bottom = (int16_t)(99 + grow > 156 ? 156 : 99 + grow);
  }
  return band;
}

void DrawCraft(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect& band, int16_t x, int16_t y) {
  VarnelRect clip = band;
  // The outermost rows carry the two lines DrawHologram has just drawn, so the craft is clipped
  // one row inside them. While the band is only rows 97 to 99 nothing is left and the craft is not
  // drawn.
  clip.top = (int16_t)(clip.top + 1);
  clip.bottom = (int16_t)(clip.bottom - 1);
  if (xrect_Empty_Rect(&clip)) return;
  const int craft = g_blueprintDisplayedShip;
  const int16_t kept = actor->state;
  xcanvas_Set_Drawing_Canvas_Clip(&clip);
  if (Detailed(craft)) {
    // With the expansion there are eight detailed craft, and number 3 is drawn from the
    // expansion's separate actor. Those after it move up by one in the list but not in the row
    // table, so craft 5 uses row 4; without the expansion craft and row are the same.
    const bool expansion = g_blueprintDetailedShipCount > 7 && craft == 3;
    VarnelActor* shown = expansion ? s_room.expansion : actor;
    const int row = g_blueprintDetailedShipCount > 7 && craft > 3 ? craft - 1 : craft;
    if (shown) {
      const int16_t frames[2] = {
          expansion ? (int16_t)0 : Dos94Blueprint_ComponentFrame(row, -1, 0),
          expansion ? (int16_t)(g_blueprintDisplayedComponent + 1)
                    : Dos94Blueprint_ComponentFrame(row, g_blueprintDisplayedComponent, g_blueprintPhaseTick)};
      const int16_t held = shown->state;
      // The first frame is the whole craft; the component is drawn over it once user2 is set.
      for (int i = 0; i < (actor->user2 ? 2 : 1); ++i) {
        if (frames[i] < 0 || frames[i] >= shown->frame_count) continue;
        xactanim_Set_Anim_Actor_State(shown, frames[i], 0);
        xactanim_Draw_Anim_Actor(shown, view_frame, &clip, x, y, 1);
      }
      xactanim_Set_Anim_Actor_State(shown, held, 0);
    }
    if (g_blueprintDisplayPhase == kPhaseFull) DrawDescription(x, y);
  } else {
    DrawDescription(x, y);
    // Simple craft are numbered from 0 behind the detailed ones: 0 and 1 have pictures of their
    // own, 2 to 6 use rows 7 to 11 of the frame table.
    const int k = craft - g_blueprintDetailedShipCount;
    if (k == 0 && s_room.pictures[0]) {
      xactdelt_Draw_Delta_Actor(s_room.pictures[0], view_frame, &clip, (int16_t)(x + 92), (int16_t)(y + 66), 1);
    } else if (k == 1 && s_room.pictures[1]) {
      xactdelt_Draw_Delta_Actor(s_room.pictures[1], view_frame, &clip, (int16_t)(x + 112), (int16_t)(y + 52), 1);
    } else if (k >= 2 && 5 + k < DOS94_BLUEPRINT_ROWS) {
      const int16_t frame = g_dos94BlueprintRows[5 + k].base;
      if (frame < actor->frame_count) {
        xactanim_Set_Anim_Actor_State(actor, frame, 0);
        xactanim_Draw_Anim_Actor(actor, view_frame, &clip, (int16_t)(x - 28), (int16_t)(y - 8), 1);
      }
    }
    char title[96];
    String(1, 5 * k, title, sizeof title);
    VarnelRect place;
    xrect_Set_Rect(&place, (int16_t)(x + 56), (int16_t)(y + 40), (int16_t)(x + 260), (int16_t)(y + 52));
    PrintShadowed(title, place, 0, 61);
  }
  xactanim_Set_Anim_Actor_State(actor, kept, 0);
  xcanvas_Max_Drawing_Canvas_Clip();
}

void DrawHologram(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect*, int16_t, int16_t, int16_t) {
  if (!actor) return;
  const int16_t x = actor->x, y = actor->y;
  xcanvas_Max_Drawing_Canvas_Clip();
  switch (g_blueprintDisplayPhase) {
    case kPhaseStart:
      // The start-up counts here too, so it lasts half as many view frames;
      // when it ends here the schematics' palette fades in.
      if (StepStartUp()) {
        xpal_Set_Dest_Palette(s_room.start_palette ? s_room.start_palette : xpal_Get_Screen_Palette());
        xfade_Start_Color_Fade(5, 1, 16, 0, 0);
      }
      break;
    case kPhaseSchematics:
    case kPhaseHolograms: {
      xpaint_Paint_Clipped_Rect(&kBand, 0);
      // Bit 2 of the tick makes the message blink: blank for ticks 0 to 3 and 8 to 11, shown for 4
      // to 7 and 12 to 15.
      if (!(g_blueprintPhaseTick & 4)) break;
      VarnelRect frame = actor->frame;
      xrect_Inset_Rect(&frame, 96, 94);
      xpaint_Frame_Clipped_Rect(&frame, 60);
      PrintShadowed(g_blueprintDisplayPhase == kPhaseSchematics ? "Accessing Schematics" : "Accessing Holograms",
                    frame, 0, 14);
      break;
    }
    case kPhaseBand:
    case kPhaseFull: {
      xpaint_Paint_Clipped_Rect(&kBand, 0);
      const VarnelRect band = Band();
      if (g_blueprintDisplayPhase == kPhaseFull) {
        // The band has just been painted with index 0, so this gives it the single colour in entry
        // 0 of the chosen row. It has to come before DrawCraft, or the craft would be remapped
        // too.
        RemapRect(band, Folded(g_blueprintTextRevealTick / 2));
      } else if (!xio_Is_System_Slower_Than(2)) {
        RemapRect(band, Folded(g_blueprintPhaseTick / 2));
      }
      xpaint_Horiz_Clipped_Line(band.left, band.top, (int16_t)(band.right - band.left), 60);
      xpaint_Horiz_Clipped_Line(band.left, (int16_t)(band.bottom - 1), (int16_t)(band.right - band.left), 60);
      DrawCraft(actor, view_frame, band, x, y);
      break;
    }
    default: break;
  }
}

// The door hint and the control panel share one place and the room does
// not erase its view, so whatever one of them printed stayed under the
// other: the hint's text showed between the panel's rows and the hint
// printed over the labels. The room's picture there is kept the first time
// either draws (the film and the actors have drawn by then) and put back
// before each of them draws.
void RestorePanelPlace(void) {
  VarnelRect r = kPanelPlace;
  uint8_t* pixels = xcanvas_Get_Draw_Buffer();
  const int pitch = xcanvas_Get_Draw_Width();
  // The kept copy has a fixed size, so a place that the raster cuts is left alone.
  if (!pixels || !xcanvas_Clip_Rect_To_Raster(&r) || !xrect_Equal_Rect(&r, &kPanelPlace)) return;
  const int w = r.right - r.left;
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* row = pixels + y * pitch + r.left;
    uint8_t* kept = s_room.under_panel + (y - r.top) * w;
    // The first call fills the copy and later ones write it back. That first call has to come
    // before the hint or the panel has printed anything, which is why both draw functions begin
    // with it.
    if (s_room.under_panel_kept) std::memcpy(row, kept, (size_t)w);
    else std::memcpy(kept, row, (size_t)w);
  }
  s_room.under_panel_kept = true;
  xdirty_Dirty_Rect(&r);
}

void DrawPanelGround(VarnelInput*, const VarnelRect*, const VarnelRect*, int16_t refresh) {
  if (refresh) RestorePanelPlace();
}

void DrawDoorHint(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip, int16_t refresh) {
  if (refresh) RestorePanelPlace();
  blueprnt_DrawDoorHint(input, aligned, clip, refresh);
}

// The craft and component labels: a sunken field with the craft's name, or
// the component's ("--" for a craft shown whole).
void DrawLabel(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!input || !aligned || !refresh) return;
  xpaint_Paint_Clipped_Bevel(aligned, 38, 26, 0, 1);
  char text[96];
  if (input->id == 0) String(0, g_blueprintSelectedShip, text, sizeof text);
  else if (Detailed(g_blueprintSelectedShip))
    String(2 + g_blueprintSelectedShip, 5 * g_blueprintSelectedComponent, text, sizeof text);
  else std::snprintf(text, sizeof text, "--");
  xfont_Print_Centered_Text(text, aligned, 0, 15);
}

// Wraps at both ends for a direction of -1 or 1: with 14 craft, stepping back from 0 gives 13 and
// on from 13 gives 0.
int Step(int value, int count, int direction) {
  if (count <= 0) return 0;
  value += direction;
  return value < 0 ? count - 1 : value >= count ? 0 : value;
}

void SelectBlueprint(VarnelInput* input, int32_t) {
  if (!input || !xinpattr_Get_Input_Selected(input)) return;
  const int before = g_blueprintSelectedShip;
  if (input->id <= 1) {
    g_blueprintSelectedShip = (int16_t)Step(before, CraftCount(), input->id == 0 ? -1 : 1);
    g_blueprintSelectedComponent = 0;
    // During start-up or a message the phase is left running, as the band takes over whatever is
    // selected when it opens. Otherwise a craft of the same kind reopens the band at once, and a
    // change of kind goes through a message first: holograms for a detailed craft, schematics for
    // a simple one.
    if (g_blueprintDisplayPhase == kPhaseBand || g_blueprintDisplayPhase == kPhaseFull) {
      const bool same_kind = Detailed(before) == Detailed(g_blueprintSelectedShip);
      g_blueprintDisplayPhase = (int16_t)(same_kind ? kPhaseBand
                                          : Detailed(g_blueprintSelectedShip) ? kPhaseHolograms
                                                                              : kPhaseSchematics);
      g_blueprintPhaseTick = 0;
    }
  } else if (Detailed(g_blueprintSelectedShip)) {
    g_blueprintSelectedComponent =
        (int16_t)Step(g_blueprintSelectedComponent, ComponentCount(g_blueprintSelectedShip), input->id == 2 ? -1 : 1);
  }
  g_blueprintTextRevealTick = 0;
  for (VarnelInput* label : s_room.labels)
    if (label) xinpattr_Refresh_Input(label);
}

// A door: opens while hovered (the open request stands for one frame),
// closes otherwise, from the eighth frame on.
void UpdateDoor(VarnelActor* door, int32_t t) {
  if (t == 0) door->user2 = 0;
  if (t < 8) return;
  const int16_t last = (int16_t)(door->frame_count > 0 ? door->frame_count - 1 : 0);
  if (door->user2) {
    // This sound belongs to leaving the closed state and the other to leaving the last frame, so a
    // door that turns round half-way makes neither.
    if (door->state == 0) blueprnt_HandleSoundAction(1);
    if (door->state < last) xactor_Set_Actor_State(door, (int16_t)(door->state + 1), 0);
  } else if (door->state > 0) {
    if (door->state == last) blueprnt_HandleSoundAction(2);
    xactor_Set_Actor_State(door, (int16_t)(door->state - 1), 0);
  }
  door->user2 = 0;
  xactor_Refresh_Actor(door);
}

// The film's actors are told apart by user1: 20 is the picture, 10 and 11 are the left and right
// door. Subtracting 10 gives the door's tag, which decides the global that holds it.
int16_t FilmCallback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  if (actor->user1 == kPictureCode) {
    Dos94Screen_PaintOnce(actor);
    return 1;
  }
  if (actor->user1 == kDoorCode || actor->user1 == kDoorCode + 1) {
    actor->tag = (int16_t)(actor->user1 - kDoorCode);
    actor->user_function = UpdateDoor;
    (actor->tag == 0 ? g_blueprintLeftDoorActor : g_blueprintRightDoorActor) = actor;
  }
  return 0;
}

void EndView(int32_t t) {
  if (t == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  const uint16_t key = xio_Get_Free_Key();
  // The key is taken only if it moved the focus, so other keys are left for the rest of the view.
  // The mouse pointer goes along with the focus, because the doors react to hovering.
  if (key && shellext_MoveGridFocus(&g_blueprintFocusIndex, kFocusX, kFocusY, 2, 4, key)) {
    xio_Get_Key();
    xio_Set_Mouse_Position(kFocusX[g_blueprintFocusIndex], kFocusY[g_blueprintFocusIndex]);
  }
  if (t == 8) blueprnt_HandleSoundAction(3);
  if (t == 16) blueprnt_HandleSoundAction(4);
}

void FinishScene(void*) {
  // Exit 90 is the film room: on the way there the music is left alone.
  if (xerror_Get_Varnel_Exit() != 90 && ShellPreferences_GetMusicEnabled()) {
    VarnelSound* waiting = g_blueprintWaitingMusic;
    VarnelSound* march = xsound_Find_Gmid("halmarch");
    auto free_march = [march] {
      if (!march) return;
      xsound_Clear_Sound_Keep(march);
      xsound_Free_Sound(march);
    };
    // Without waiting music just the march is freed. A single instance of it is faded to volume 0
    // and the march is freed as well; with any other count the march stays and gets a hook
    // instead.
    if (!waiting) {
      free_march();
    } else if (soundext_Count_Resource_Instances(waiting) == 1) {
      soundext_SetPriority(waiting, 0);
      soundext_FadeVolume(waiting, 0, 300);
      free_march();
    } else if (march) {
      soundext_SetHook(march, 0, 3, 0);
    }
    soundext_ClearTriggers();
  }
  soundext_ResetEnabledSfxCache();
  xview_Clear_View_Update_Function();
  xview_Enable_All_View_Erase();
  xio_Clear_Key_Buttons();
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
}

void ReleaseScene(void*) {
  // The text is freed on its own because it may have come from the expansion's library, which
  // LoadExpansion has already closed. s_room is cleared only after the room's library is closed,
  // since the handle is kept there.
  if (g_blueprintText > 0) xparagrp_Free_Paragraph(g_blueprintText);
  g_blueprintText = 0;
  if (s_room.library) xres_Close_Resource(s_room.library);
  s_room = {};
  g_blueprintLeftDoorActor = g_blueprintRightDoorActor = nullptr;
  g_blueprintDoorHintInput = g_blueprintControlsInput = nullptr;
}

VarnelInput* Input(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id) {
  VarnelRect r;
  xrect_Set_Rect(&r, left, top, right, bottom);
  VarnelInput* input = xinput_Alloc_Input(parent, &r, 0, 0);
  if (input) input->id = id;
  return input;
}

void BuildInputs(void) {
  if (VarnelInput* world = Input(nullptr, 0, 0, kWidth, kHeight, 0)) xinpattr_Refreshable_Input(world);
  for (int16_t id = 0; id < 2; ++id) {
    VarnelInput* door = id == 0 ? Input(nullptr, 0, 54, 62, 164, 0) : Input(nullptr, 256, 40, 320, 200, 1);
    if (!door) continue;
    door->mouse_mode = VARNEL_MOUSE_HOVER;
    door->update_function = blueprnt_iupdate_Blueprint_Door;
    door->user_function = blueprnt_iuser_Blueprint_Door;
  }
  // The hint and the panel share the rectangle of kPanelPlace, so the three have to be changed
  // together; the hint starts hidden.
  g_blueprintDoorHintInput = Input(nullptr, 94, 163, 222, 197, 0);
  if (g_blueprintDoorHintInput) {
    g_blueprintDoorHintInput->draw_function = DrawDoorHint;
    xinpattr_Hide_Input(g_blueprintDoorHintInput);
  }
  VarnelInput* panel = g_blueprintControlsInput = Input(nullptr, 94, 163, 222, 197, 0);
  if (!panel) return;
  panel->draw_function = DrawPanelGround;
  for (int16_t id = 0; id < 4; ++id) {
    // The low bit of the id picks the column and an id of 2 or more the lower row, so id 3 sits at
    // the bottom right. SelectBlueprint and the focus spots rely on this numbering.
    Dos94Widgets_Button(panel, 0, 0, 16, 16, (id & 1) ? 2 : 0, id >= 2 ? 2 : 0, nullptr, id, SelectBlueprint,
                        Dos94Widgets_DrawArrowButton);
  }
  for (int16_t id = 0; id < 2; ++id) {
    s_room.labels[id] = Input(panel, 18, 1, 110, 15, id);
    if (!s_room.labels[id]) continue;
    s_room.labels[id]->draw_function = DrawLabel;
    xinpattr_Set_Input_Allign(s_room.labels[id], 0, id == 0 ? 0 : 2);
  }
}

// The craft list and, with the expansion, its craft: 8 detailed craft from
// the expansion's library, else 7 from the room's.
void LoadExpansion(const VarnelRect& canvas) {
  // Seven stands until the expansion's library has been opened, so each early return leaves the
  // room with its own craft, and Dos94_Blueprint then loads its own text.
  g_blueprintDetailedShipCount = 7;
  if (!shipext_IsTourAvailable(4)) return;
  VarnelResFile* expansion = xres_Open_Resource("dorvan.vrf");
  if (!expansion) {
    Ostrel_LogWarn(kCategory, "Tech room: the expansion's library dorvan.vrf is missing; its craft are left out");
    return;
  }
  s_room.expansion = xactanim_Res_Anim_Actor(expansion, "blued", &canvas, 0, 0, 0);
  if (s_room.expansion) {
    xactor_Set_Actor_Time(s_room.expansion, 0, 0);
    s_room.expansion->tag = 1;
  }
  g_blueprintText = xparagrp_Res_Paragraph(expansion, "blueprnt");
  xres_Close_Resource(expansion);
  g_blueprintDetailedShipCount = 8;
}

}  // namespace

int16_t Dos94Blueprint_SimplePaletteSet(void) { return s_room.simple_palette_set; }

int16_t Dos94_Blueprint(ShellContext* shell) {
  s_room = {};
  // Focus spot 2 is the upper right button at (214, 170), so the index and the pointer position
  // have to be changed together.
  g_blueprintFocusIndex = 2;
  xio_Set_Mouse_Position(214, 170);
  if (g_blueprintText > 0) xparagrp_Free_Paragraph(g_blueprintText);
  g_blueprintText = 0;
  // Without its library the room has neither picture nor doors: the scene
  // dispatcher shows the box naming it and goes to the room's safe screen.
  s_room.library = Dos94Screen_OpenLibrary("blueprnt.vrf");
  if (!s_room.library) return 0;
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, kWidth, kHeight);
  // This has to run before the room's text is considered: the craft count it sets decides which
  // library the text comes from.
  LoadExpansion(canvas);
  blueprnt_LoadColorTable(s_room.library);
  if (g_blueprintDetailedShipCount == 7 && s_room.library)
    g_blueprintText = xparagrp_Res_Paragraph(s_room.library, "blueprnt");
  if (g_blueprintText <= 0) g_blueprintText = 0;

  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  if (s_room.library) {
    s_room.film = xfilm_Res_Callback_Film(s_room.library, "blueprnt", &canvas, 0, 0, 0, FilmCallback);
    if (s_room.film && shell && shell->palette) xfilm_Set_Film_Def_Palette(s_room.film, shell->palette);
    static const char* const kPalettes[4] = {"bluepal1", "bluepal2", "bluepal3", "bluepal4"};
    for (int i = 0; i < 4; ++i) s_room.hologram_palettes[i] = xpal_Res_Palette(s_room.library, kPalettes[i]);
    s_room.simple_palette = xpal_Res_Palette(s_room.library, "picts");
    s_room.start_palette = xpal_Res_Palette(s_room.library, "prints");
    s_room.hologram = xactanim_Res_Anim_Actor(s_room.library, "blueship", &canvas, 0, 0, 0);
    static const char* const kPictures[2] = {"marblue", "queblue"};
    for (int i = 0; i < 2; ++i) {
      s_room.pictures[i] = xactdelt_Res_Delta_Actor(s_room.library, kPictures[i], &canvas, 0, 0, 0);
      if (s_room.pictures[i]) xactor_Set_Actor_Time(s_room.pictures[i], 0, 0);
    }
  }
  if (s_room.hologram) {
    s_room.hologram->user_function = UpdateHologram;
    s_room.hologram->draw_function = DrawHologram;
    xactor_Refreshable_Actor(s_room.hologram);
  }
  s_room.simple_palette_set = 0;
  g_blueprintDisplayPhase = kPhaseStart;
  g_blueprintPhaseTick = 0;
  g_blueprintTextRevealTick = 0;
  g_blueprintSelectedShip = g_blueprintDisplayedShip = 0;
  g_blueprintSelectedComponent = g_blueprintDisplayedComponent = 0;
  BuildInputs();
  xio_Set_Key_Buttons();
  xview_Set_View_Update_Function(EndView);
  blueprnt_OpenMusic(s_room.library, s_room.film);
  blueprnt_LoadUiSounds();
  const int16_t pushed = KsScene_RunView(FinishScene, ReleaseScene);
  // When the view was not started, the two functions handed to it are run here instead, finish
  // before release.
  if (!pushed) {
    FinishScene(nullptr);
    ReleaseScene(nullptr);
  }
  return pushed;
}
