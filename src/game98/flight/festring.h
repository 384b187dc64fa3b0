// The cockpit text layer's state: the pen, the text window, the colours, the
// font and the wrap, autofill and shadow switches. The cockpit code sets it
// before it writes; the flight renderer's glyph and fill routines read it
// for every glyph and fill. One instance for the process; nothing resets it
// as a whole. Main thread only.
#pragma once
#include <cstdint>

extern uint16_t g_flightCursorX, g_flightCursorY;  // left and top of the next glyph
// The text window: left and top inclusive, right and bottom exclusive.
extern uint16_t g_flightClipLeft, g_flightClipTop, g_flightClipRight, g_flightClipBottom;
extern uint8_t g_flightTextColorIndex;
extern uint8_t g_flightTextBgColor;
extern uint8_t g_flightTextShadowColor;
extern uint8_t g_flightTextShadowEnabled;
extern uint16_t g_flightWordWrapEnabled;
extern uint16_t g_flightClearLineBgEnabled;  // autofill: a line end first fills the rest of the line
extern uint8_t g_flightFontTier;             // 1 the large font, 2 the small one, other values none
extern uint8_t g_flightFontLineHeight;
extern uint8_t g_flightFontHasLowercase;
// The selected font's glyph records: character c starts (c - 32) strides in.
extern const uint8_t* g_flightFontGlyphTableSw;
extern uint16_t g_flightFontGlyphStrideSw;
// The palette index that stands for the flight's background (251 until the
// flight's resources set it to the background index of the software frame,
// g_flightBackgroundPaletteIndex).
extern uint8_t g_flightColorEscapeBypassChar;
