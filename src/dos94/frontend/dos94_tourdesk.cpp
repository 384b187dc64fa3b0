#include "dos94/frontend/dos94_tourdesk.h"

#include "game98/frontend/textext.h"

namespace {

// The DOS cursor block is 6x6 whatever the font.
constexpr int kTypewriterCursorSize = 6;

}  // namespace

void Dos94_DrawTypewriterLine(const char* text, int font, int x, int y, int n) {
  textext_Draw_Typewriter_Line_Cursor(text, font, x, y, n, kTypewriterCursorSize);
}
