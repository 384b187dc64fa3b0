// The typewriter line: a text typed out character by character, its last
// characters glowing while it is being typed.
#pragma once

// Prints the first `shown` characters of `text` at (x, y) in font `font`:
// the whole text in colour 62 once `shown` passes its length, else the
// last up to three characters in colours 59 to 61 and a cursor block of
// colour 2 behind them.
void textext_Draw_Typewriter_Line(const char* text, int font, int x, int y, int shown);
// The same line with a cursor block `cursor_height` rows high (the 1998
// line's cursor is as high as the font).
void textext_Draw_Typewriter_Line_Cursor(const char* text, int font, int x, int y, int shown, int cursor_height);
