// The cursor layer, submitted on top of everything the game and the modern
// renderer drew: the mouse-flight marker during flights (a hollow 4x4 green
// square) and the front end's software pointer, an arrow supersampled at the
// window's pixel density and drawn into 21 x 30 logical units, so it stays
// sharp at any window size.
#pragma once
#include <cstdint>

void KsCursorLayer_Init(void);
void KsCursorLayer_Shutdown(void);
void KsCursorLayer_Submit(void);

// The pointer image as it stands (premultiplied red, green, blue, alpha
// bytes), its size and content generation; null before the first build.
const uint8_t* KsCursorLayer_Pointer(int32_t* width, int32_t* height, uint32_t* generation);
