// The system cursor: shown or hidden by the presentation's pointer, mouse
// flight and the 1998 code's own cursor display count.
#pragma once
#include <cstdint>

void KsSystemCursor_Refresh(void);
// The 1998 code's display count: the cursor may show while it is 0 or more.
void KsSystemCursor_SetDisplayCount(int32_t count);
int32_t KsSystemCursor_DisplayCount(void);
// Whether the last refresh showed the cursor.
int KsSystemCursor_Shown(void);
// Scene coordinates.
void KsSystemCursor_SetPosition(int32_t x, int32_t y);
// Steps the input bridge for the current snapshot first; 1 when a snapshot
// exists.
int KsSystemCursor_GetPosition(int32_t* x, int32_t* y);
void KsSystemCursor_UpdateMouseButtons(void);
