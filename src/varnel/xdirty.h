// Dirty-rectangle lists: the changed parts of the screen, collected per
// frame in a working list, stored in two alternating lists (this frame and
// the previous one) and merged greedily so the lists stay short. A frame
// that overflows becomes the master list (the whole screen).
#pragma once
#include <cstdint>

#include "varnel/xrect.h"

// 1 when all four lists were allocated.
int16_t xdirty_Create_Dirty_List_Module(int16_t capacity);
void xdirty_Destroy_Dirty_List_Module(void);
int16_t xdirty_Is_Dirty_List_Module(void);

int16_t xdirty_Set_Dirty_Disable(void);
int16_t xdirty_Clear_Dirty_Disable(void);
int16_t xdirty_Is_Dirty_Disable(void);
int16_t xdirty_Set_Dirty_Merge(void);
int16_t xdirty_Clear_Dirty_Merge(void);
int16_t xdirty_Is_Dirty_Merge(void);

void xdirty_Clear_Master_Dirty_List(void);
void xdirty_Dirty_Master_Rect(const VarnelRect* rect);
void xdirty_Max_Dirty_List(void);
// 0 when the frame is (or becomes) wholly dirty, else 1.
int16_t xdirty_Dirty_Rect(const VarnelRect* rect);
int16_t xdirty_Swap_Dirty_List(int16_t save);
void xdirty_Prepare_Dirty_List(void);
int16_t xdirty_Next_Dirty_Rect(VarnelRect* out);
int16_t xdirty_Next_Dirty_Rect_Or_Restore(VarnelRect* out);
void xdirty_Prepare_Old_Dirty_List(void);
int16_t xdirty_Next_Old_Dirty_Rect(VarnelRect* out);

// Inspection: the working list and the current list index.
int16_t xdirty_Get_Working_Count(void);
const VarnelRect* xdirty_Get_Working_List(void);
int16_t xdirty_Get_Current_List(void);
int16_t xdirty_Is_Master_Used(void);
