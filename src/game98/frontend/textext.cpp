/*
 * Draws one frame of a line being typed: finished text is printed once, unfinished text several
 * times over itself, each pass shorter and brighter, before the cursor block. Nothing is kept
 * between calls, so the caller advances `shown`.
 */
#include "game98/frontend/textext.h"

#include <cstring>
#include <string>

#include "varnel/xfont.h"
#include "varnel/xpaint.h"

void textext_Draw_Typewriter_Line(const char* text, int font, int x, int y, int shown) {
  textext_Draw_Typewriter_Line_Cursor(text, font, x, y, shown, xfont_Get_FontID_Height((int16_t)font));
}

void textext_Draw_Typewriter_Line_Cursor(const char* text, int font, int x, int y, int shown, int cursor_height) {
  if (!text || shown < 0) return;
  int length = (int)std::strlen(text);
  if (shown >= length + 1) {
    xfont_Print_Clipped_Text(text, (int16_t)x, (int16_t)y, (int16_t)font, 62);
    return;
  }
  std::string typed(text, (size_t)shown);
  // The glow shrinks as typing ends: for 10 characters, shown 5 prints colours 59 to 62, shown 10
  // only 61 and 62, and shown 11 takes the whole-text path above.
  int glow = length - shown + 1 < 3 ? length - shown + 1 : 3;
  // Each print is one character shorter and one step brighter, so the
  // newest characters keep the dimmer colours.
  for (int i = 0; i <= glow; ++i) {
    int printed = shown - i;
    if (printed <= 0) break;
    xfont_Print_Clipped_Text(typed.substr(0, (size_t)printed).c_str(), (int16_t)x, (int16_t)y, (int16_t)font,
                             (uint8_t)(62 - glow + i));
  }
  if (shown < length) {
    int width = xfont_Get_String_Width_0((int16_t)font, typed.c_str());
    VarnelRect cursor;
    xrect_Set_Rect(&cursor, (int16_t)(x + width + 2), (int16_t)y, (int16_t)(x + width + 8),
                   (int16_t)(y + cursor_height));
    xpaint_Paint_Clipped_Rect(&cursor, 2);
  }
}
