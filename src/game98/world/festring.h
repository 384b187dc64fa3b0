// The cockpit text layer's state: the pen, the text window, the colours, the
// font and the wrap, autofill and shadow switches. The cockpit code sets it
// before it writes; the flight renderer's glyph and fill routines read it
// for every glyph and fill. One instance for the process, put back to its
// start by festring_Reset when a flight frees its fonts. Main thread only.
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

// The cockpit colour names 64 to 79 as palette indices: the cockpit's table
// and the one used while a recording's replay screen is up.
extern const uint8_t g_flightCharToColorLut[16];
extern const uint8_t g_flightReplayCharToColorLut[16];

// A zero-terminated scratch string built up piece by piece; 63 characters
// and the terminator.
enum : uint32_t { FESTRING_SCRATCH_SIZE = 64 };
extern char g_flightTextScratchBuffer[FESTRING_SCRATCH_SIZE];

// Every value above back to the program's start: no font (the tables it
// pointed at are freed with the flight), pen, window and colours 0, the
// bypass colour 251. A flight that follows another in one run of the
// program then draws its loading screen as the first did; the window of
// the last flight's cockpit text no longer reaches into it.
void festring_Reset(void);

// The colour rule: the palette index a colour code gives now.
uint8_t festring_translatecolor(uint16_t code);

void festring_setcursor(int32_t x, int32_t y);
void festring_setbound(int32_t left, int32_t top, int32_t right, int32_t bottom);
void festring_settextcolor(uint16_t code);
void festring_setdropcolor(uint16_t code);
void festring_setbackcolor(uint16_t code);  // 251 is kept as it is
void festring_setlinewrap(uint16_t on);
void festring_setautofill(uint16_t on);
// 1 the large font, 2 the small one; another size changes only the tier.
// With a DOS-engine flight's display up the DOS engine takes the choice.
void festring_setfontsize(uint8_t size);

void festring_farstrcpy(const char* text);
void festring_farstrcat(const char* text);
int festring_farstradd(char ch);  // the new length

// Draws at the pen: 254 + code sets the text colour by the colour rule,
// bytes 1 to 15 set it as palette indices, other bytes are glyphs.
void festring_outstring(const char* text);
void festring_outstringcenter(const char* text);  // centred in the window, never left of it
void festring_outstringright(const char* text);   // two pixels in from the right edge
// The whole picture filled with palette index 0.
void festring_clearscreen(void);
void festring_hidescreen(void);
void festring_showscreen(void);

// The size of the flight picture as the text layer knows it.
int32_t festring_screenwidth(void);
int32_t festring_screenheight(void);

// The legacy text width measure reads the current font from here.
void festring_bindfontsource(void);
void festring_unbindfontsource(void);
