/*
 * Defines the cockpit text layer's variables and their starting values: an empty text window at
 * the origin, all switches off and no font, since tier 0 names none and the glyph table is null.
 */
#include "game98/flight/festring.h"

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
