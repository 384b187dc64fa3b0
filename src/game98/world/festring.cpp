/*
 * Keeps the cockpit text state and writes strings with it. Setters store the pen, window, colours
 * and font in globals, which the bound glyph and fill routines read when the string and clear
 * functions call them through the pointers of feinput. Colour codes become palette indices as they
 * are set, by a table that depends on whether the replay screen is up. Before text is drawn, the
 * routines must be bound, the font buffers allocated and a font size chosen.
 */
#include "game98/world/festring.h"

#include <cstdio>
#include <cstring>

#include "game98/world/dos_engine.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_sim.h"
#include "port/present/display.h"
#include "port/services/legacy_services.h"

uint16_t g_flightCursorX = 0, g_flightCursorY = 0;
uint16_t g_flightClipLeft = 0, g_flightClipTop = 0, g_flightClipRight = 0, g_flightClipBottom = 0;
uint8_t g_flightTextColorIndex = 0;
uint8_t g_flightTextBgColor = 0;
uint8_t g_flightTextShadowColor = 0;
uint8_t g_flightTextShadowEnabled = 0;
uint16_t g_flightWordWrapEnabled = 0;
uint16_t g_flightClearLineBgEnabled = 0;
uint8_t g_flightFontTier = 0;
uint8_t g_flightFontLineHeight = 0;
uint8_t g_flightFontHasLowercase = 0;
const uint8_t* g_flightFontGlyphTableSw = nullptr;
uint16_t g_flightFontGlyphStrideSw = 0;
uint8_t g_flightColorEscapeBypassChar = 251;

// Indexed by code minus 64: code 65 gives 50 in the cockpit and 9 on the replay screen.
const uint8_t g_flightCharToColorLut[16] = {0, 50, 49, 54, 53, 61, 60, 58, 57, 2, 50, 49, 54, 53, 5, 8};
const uint8_t g_flightReplayCharToColorLut[16] = {16, 9, 1, 12, 4, 10, 2, 14, 6, 15, 9, 1, 12, 4, 7, 8};
char g_flightTextScratchBuffer[FESTRING_SCRATCH_SIZE] = {};

namespace {

// The flight type is tested first, so the DOS engine is asked only in a DOS flight.
bool DosDisplayUp(void) { return KsFlightTypes_Dos() && KS_DOS(display_up)(); }

// The replay screen is up while a recording is viewed and the display shows
// it rather than the cockpit (the display switch's low byte is 0).
bool ReplayScreenUp(void) { return g_replayviewmode != 0 && (g_flightDisplaySurfaceMode & 0xff) == 0; }

uint8_t Translate(uint16_t code, bool background) {
  const bool replay = ReplayScreenUp();
  // In a DOS flight's replay, code 64 is index 0 instead of the 16 that the replay table gives.
  if (KsFlightTypes_Dos() && replay && code == 64) return 0;
  // Matters when the bypass index lies within 64 to 79: with a bypass of 70, background code 70
  // stays 70 instead of becoming 60 from the cockpit table. Text and shadow colours get no such
  // exception.
  if (background && code == g_flightColorEscapeBypassChar) return (uint8_t)code;
  if (code < 64) return (uint8_t)code;
  // Only 64 to 79 name cockpit colours; a larger code would read past the
  // tables, so it is kept as a palette index.
  if (code > 79) return (uint8_t)code;
  return replay ? g_flightReplayCharToColorLut[code - 64] : g_flightCharToColorLut[code - 64];
}

void DrawChar(int32_t ch) {
  g_flightDrawCharFn(ch);
}

int32_t TextWidth(const char* text) { return sys2_calclength(text); }

// Copies the selection as it stands at the call, so a font change needs no new registration.
void ReadFont(KsFlightFontState* out) {
  out->glyph_table = g_flightFontGlyphTableSw;
  out->glyph_stride = g_flightFontGlyphStrideSw;
  out->tier = g_flightFontTier;
  out->has_lowercase = g_flightFontHasLowercase;
}

}  // namespace

void festring_Reset(void) {
  g_flightCursorX = g_flightCursorY = 0;
  g_flightClipLeft = g_flightClipTop = g_flightClipRight = g_flightClipBottom = 0;
  g_flightTextColorIndex = g_flightTextBgColor = g_flightTextShadowColor = g_flightTextShadowEnabled = 0;
  g_flightWordWrapEnabled = g_flightClearLineBgEnabled = 0;
  g_flightFontTier = g_flightFontLineHeight = g_flightFontHasLowercase = 0;
  g_flightFontGlyphTableSw = nullptr;
  g_flightFontGlyphStrideSw = 0;
  g_flightColorEscapeBypassChar = 251;
  // Ending the string at its first byte is enough, because the append functions find their place
  // with strlen.
  g_flightTextScratchBuffer[0] = '\0';
}

uint8_t festring_translatecolor(uint16_t code) { return Translate(code, false); }

// Coordinates are cut to 16 unsigned bits, so -1 is stored as 65,535.
void festring_setcursor(int32_t x, int32_t y) {
  g_flightCursorX = (uint16_t)x;
  g_flightCursorY = (uint16_t)y;
}

void festring_setbound(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  g_flightClipLeft = (uint16_t)left;
  g_flightClipTop = (uint16_t)top;
  g_flightClipRight = (uint16_t)right;
  g_flightClipBottom = (uint16_t)bottom;
}

// The code is translated now and not at drawing time, so a colour set in the cockpit keeps its
// index when the replay screen comes up, until it is set again.
void festring_settextcolor(uint16_t code) { g_flightTextColorIndex = Translate(code, false); }
void festring_setdropcolor(uint16_t code) { g_flightTextShadowColor = Translate(code, false); }
void festring_setbackcolor(uint16_t code) { g_flightTextBgColor = Translate(code, true); }
void festring_setlinewrap(uint16_t on) { g_flightWordWrapEnabled = on; }
void festring_setautofill(uint16_t on) { g_flightClearLineBgEnabled = on; }

void festring_setfontsize(uint8_t size) {
  if (DosDisplayUp()) {
    // The DOS engine takes the size alone; the tier, line height and glyph table here keep their
    // old values.
    KS_DOS(set_font_size)(size);
    return;
  }
  g_flightFontTier = size;
  if (size == 1) {
    g_flightFontLineHeight = 21;
    // Bytes per glyph record: "A" (65) starts 33 x 170 = 5,610 bytes into the large font.
    g_flightFontGlyphStrideSw = 170;
    g_flightFontHasLowercase = 1;
    // Copies the buffer's address, so the size must be chosen after the buffers are allocated, and
    // again if they are replaced.
    g_flightFontGlyphTableSw = gTinyFntBuf;
  } else if (size == 2) {
    g_flightFontLineHeight = 9;
    // The small font's buffer of 14,356 bytes holds exactly 194 records of this size.
    g_flightFontGlyphStrideSw = 74;
    g_flightFontHasLowercase = 0;
    g_flightFontGlyphTableSw = gMicroFntBuf;
  }
}

// Null counts as an empty string and longer text is cut to 63 characters. The text must not lie in
// the scratch buffer itself, as snprintf does not allow overlap.
void festring_farstrcpy(const char* text) {
  std::snprintf(g_flightTextScratchBuffer, sizeof g_flightTextScratchBuffer, "%s", text ? text : "");
}

void festring_farstrcat(const char* text) {
  const size_t used = std::strlen(g_flightTextScratchBuffer);
  // The limit is the room left: after 60 characters, 4 bytes remain for 3 more and the terminator.
  std::snprintf(g_flightTextScratchBuffer + used, sizeof g_flightTextScratchBuffer - used, "%s", text ? text : "");
}

int festring_farstradd(char ch) {
  size_t used = std::strlen(g_flightTextScratchBuffer);
  // Leaves room for the terminator; at 63 characters the new one is dropped and 63 is returned.
  if (used + 1 < sizeof g_flightTextScratchBuffer) {
    g_flightTextScratchBuffer[used++] = ch;
    g_flightTextScratchBuffer[used] = 0;
  }
  return (int)used;
}

void festring_outstring(const char* text) {
  if (!text) return;
  // Read as unsigned bytes, since a signed char would never equal 254 and would put high glyphs
  // among the colour bytes.
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    if (*p == 254) {
      // An escape with no code before the terminator ends the string.
      if (!p[1]) return;
      // Steps onto the code byte so that it is not drawn as a glyph. The colour stays in force
      // after the string ends.
      festring_settextcolor(*++p);
    } else if (*p <= 15) {
      g_flightTextColorIndex = *p;
    } else {
      DrawChar(*p);
    }
  }
}

void festring_outstringcenter(const char* text) {
  // In a window from 0 to 320, text 101 wide starts at 160 - 50 = 110. Only the pen's x is set;
  // its y stays as the caller left it.
  int32_t x = ((g_flightClipLeft + g_flightClipRight) >> 1) - (TextWidth(text) >> 1);
  if (x < g_flightClipLeft) x = g_flightClipLeft;
  g_flightCursorX = (uint16_t)x;
  festring_outstring(text);
}

void festring_outstringright(const char* text) {
  // With a right edge of 320, text 100 wide starts at 218. Text too wide for the window starts at
  // its left edge instead.
  int32_t x = g_flightClipRight - TextWidth(text) - 2;
  if (x < 0) x = 0;
  if (x < g_flightClipLeft) x = g_flightClipLeft;
  g_flightCursorX = (uint16_t)x;
  festring_outstring(text);
}

int32_t festring_screenwidth(void) { return g_surfaceWidth; }
int32_t festring_screenheight(void) { return g_surfaceHeight; }

void festring_clearscreen(void) {
  // The fill uses the current window and background colour, so both are set first. They stay
  // changed afterwards, and a caller must set its own again before writing.
  festring_setbound(0, 0, festring_screenwidth(), festring_screenheight());
  g_flightTextBgColor = 0;
  g_flightFillClipRectFn();
}

void festring_hidescreen(void) {
  // Blacks out the palette through the bound routine; festring_showscreen brings it back.
  g_flightRenderTransitionHook();
}

void festring_showscreen(void) {
  g_flightResetPaletteFn();
}

void festring_bindfontsource(void) { KsLegacyServices_SetFlightFontSource(ReadFont); }
void festring_unbindfontsource(void) { KsLegacyServices_SetFlightFontSource(nullptr); }
