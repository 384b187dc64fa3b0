// The mouse cursor's state: enabled or not, a nesting count of hide and show
// requests, a display count, the shape the screens ask for and the last mouse
// position. The host presents the cursor; the framework offers a built-in
// 16 x 16 software cursor with two contrasting palette colours that the
// presentation layers draw over the frame.
#pragma once
#include <cstdint>

enum : int32_t { VARNEL_SOFTWARE_CURSOR_SIZE = 16 };

struct VarnelSoftwareCursor {
  const uint8_t* pixels;  // 16 x 16, rows top to bottom: 0 leave, 1 dark, 2 bright
  int32_t width;
  int32_t height;
  uint8_t dark_colour;
  uint8_t bright_colour;
};

struct VarnelActor;

void xcursor_Create_Cursor_Module(void);
void xcursor_Destroy_Cursor_Module(void);
// The actor whose frames are the cursor shapes (an ANIM or DELT actor).
void xcursor_Set_Default_Cursor_Actor(VarnelActor* actor);
VarnelActor* xcursor_Get_Default_Cursor_Actor(void);
// Shape n of the default cursor actor (hot spot 10, 5 for shape 3).
void xcursor_Set_Cursor(int16_t shape);
// The shape in use.
int16_t xcursor_Get_Cursor(void);
// Size of the shape in use (at most 32 x 32; 0 x 0 when its image is missing or larger).
void xcursor_Get_Cursor_Size(int16_t* width, int16_t* height);
void xcursor_Set_Cursor_HotSpot(int16_t x, int16_t y);
void xcursor_Get_Cursor_HotSpot(int16_t* x, int16_t* y);

void xcursor_Enable_Cursor(void);
int16_t xcursor_Disable_Cursor(void);  // -1
void xcursor_Show_Cursor(void);
void xcursor_Hide_Cursor(void);
int16_t xcursor_Is_Cursor(void);          // enabled
int16_t xcursor_Is_Cursor_Visible(void);  // hide count 0
int16_t xcursor_Get_Display_Count(void);
int16_t xcursor_Get_Hide_Count(void);
void xcursor_Refresh_Cursor(void);
int16_t xcursor_Is_Redraw_Requested(void);

// Records the mouse position and clears the redraw request.
void xcursor_Cursor_To_Screen(int16_t x, int16_t y);
void xcursor_Get_Cursor_Position(int16_t* x, int16_t* y);

void xcursor_port_Set_External_Presentation(int16_t on);
int16_t xcursor_Is_External_Presentation(void);

// Fills the record and returns 1 when the cursor should be drawn.
int16_t xcursor_Get_Software_Cursor(VarnelSoftwareCursor* out);
// Draws the built-in cursor into an 8-bit surface whose rows are `width` bytes apart.
void xcursor_Draw_Software_Cursor_To_Surface(uint8_t* surface, int32_t width, int32_t height);
void xcursor_Draw_Software_Cursor_At(uint8_t* surface, int32_t width, int32_t height, int32_t x, int32_t y);
// Picks the dark and bright colours from 256 entries of three 6-bit components.
void xcursor_Select_Contrast_Colors(const uint8_t* palette);

// Fade pairing: hidden for a transition fade when the fade task is pushed,
// shown again when it ends.
void xcursor_Cursor_To_Back(void);
void xcursor_Cursor_To_Front(void);
void xcursor_Cursor_From_Fade(void);
int16_t xcursor_Is_Fade_Hidden(void);
