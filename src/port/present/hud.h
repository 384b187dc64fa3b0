// The HUD capture: every cockpit and HUD draw of the flight engines, kept
// per display surface (1..4 the emulated DirectDraw surfaces, 5 the DOS VGA
// frame) in a record of the cockpit definition and view, the palette, the
// gauges, radar and markers, and lists of glyphs, filled boxes (paints) and
// panel sprites, each tagged with a pane 0..15. The draw hooks keep a record
// equal to what its surface shows: an opaque draw removes what it covers, and
// a restored box brings back exactly what lay inside it. When a surface is
// shown its record goes into the snapshot's writer slot, regrouped pane by
// pane.
//
// Hooks never return errors to the game: a failure marks the record invalid
// (the modern renderer falls back to the classic cockpit) and the first one
// since the last reset stops the program with "Cockpit Capture Error".
// Main thread only; the records are fixed arrays allocated once.
#pragma once
#include <cstdint>

#include "port/present/render_snapshot.h"

enum : uint32_t {
  KS_HUD_SURFACES = 6,  // index 0 holds nothing
  KS_HUD_SAVED_BOXES = 4,
};

struct KsHudCapture {
  KsRenderHud shown;  // the exported part
  uint8_t glyph_panes[KS_HUD_GLYPH_CAPACITY];
  uint8_t paint_panes[KS_HUD_PAINT_CAPACITY];
  uint8_t sprite_panes[KS_HUD_SPRITE_CAPACITY];
  uint64_t revision;
  uint32_t sequence;
  uint8_t valid;
};

// Lifecycle (capture state).
void KsHud_Enable(int on);
void KsHud_Reset(void);
void KsHud_ClearSurface(int surface);
KsHudCapture* KsHud_Record(int surface);  // 1..5, else null

// Record operations; copies take references before releasing.
void KsHud_Release(KsRenderHud* record);
void KsHud_Copy(KsRenderHud* destination, const KsRenderHud* source);
void KsHud_CopyState(KsHudCapture* destination, const KsHudCapture* source);
void KsHud_CopySurface(int destination, int source, int copy);

// Panes: every engine routine that draws cockpit parts brackets its draws.
int KsHud_Push(int pane);
void KsHud_Pop(int pane);
int KsHud_Pane(void);

KsHudCapture* KsHud_Working(void);
void KsHud_Changed(KsHudCapture* record);
void KsHud_Fail(KsHudCapture* record, const char* message);
void KsHud_Clip(int32_t rect[4]);  // x, y, width, height
uint16_t KsHud_Color(uint8_t index);

// Cockpit state (both flight engines' cockpits, the radar and the markers).
void KsHud_View(uint16_t view_number, const char* panel_name, const int32_t view_rect[4], uint8_t flags);
void KsHud_ViewSelection(uint16_t view_number);
void KsHud_Widget(int index, const int16_t values[6], uint8_t value);
// `entries` are the game's 6-byte blip records; the front radar is told by
// the identity of the game's front blip array.
void KsHud_Radar(const void* entries, uint32_t count, int colour_pass);
// Kind 0 the target bracket, any other the cross; the colour is the palette
// index drawn, 0 when the marker was taken away (the markers are never drawn
// in colour 0); the style is the cross's (0, the one shape it has).
void KsHud_Marker(int kind, uint8_t colour, int32_t x, int32_t y, uint8_t style);
void KsHud_IndexedPalette(const uint32_t colours[256]);
// The target box of the open view; component -1 is the whole object.
void KsHud_Target(uint32_t reference, int16_t component, int32_t extent, uint8_t colour, uint8_t corners_only);

// Export into a snapshot slot.
void KsHud_Present(KsRenderSnapshot* slot, int surface, int swap);
void KsHud_ExportDirect(KsRenderSnapshot* slot);

// Draw operations, called next to the classic draws.
void KsHud_Glyph(uint16_t character, uint16_t width, uint16_t height);
void KsHud_Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void KsHud_Sprite(const void* sprite, int32_t x, int32_t y, uint16_t marker, uint8_t right_aligned);
void KsHud_Save(const void* owner, int32_t x, int32_t y, int32_t width, int32_t height);
void KsHud_Restore(const void* owner);
void KsHud_ClearSaved(void);
// Removes a rectangle (x, y, width, height) from every record of a HUD;
// 0 after a capacity failure.
int KsHud_Erase(KsHudCapture* record, const int32_t rect[4]);
// C minus E: up to four rectangles into `out`; returns how many.
int KsHud_Subtract(const int32_t c[4], const int32_t e[4], int32_t out[4][4]);
