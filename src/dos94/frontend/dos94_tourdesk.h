// The DOS tour desk (scene 70) and the typewriter line the DOS rooms type
// their texts with.
#pragma once

// Prints the first `n` characters of `text` at (x, y) in `font`, the newest
// up to three of them fading in (colours 59 to 61, the rest 62), with a 6x6
// cursor block of colour 2 two pixels behind them while the text is still
// being typed; the whole text in colour 62 once n has passed its length.
// Nothing for a negative n.
void Dos94_DrawTypewriterLine(const char* text, int font, int x, int y, int n);
