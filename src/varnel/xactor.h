// Actors: the drawable, movable objects of the current view (animations,
// single images, filled rectangles, saved background pieces, anything drawn
// by a draw function). All actors live in one list in descending z-plane
// order: drawn in list order, so a lower z-plane lands on top. Once per view
// frame the view updates them (start and stop by view time, movement),
// calls their user functions, re-sorts the list when a z-plane changed and
// draws the visible ones through the view's frames.
#pragma once
#include <cstdint>

#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"

struct VarnelActor;

// (actor, view frame rect, clip rect, x, y, refresh): x and y are the canvas
// position of the actor's origin; the canvas clip is already the clip rect.
typedef void (*VarnelActorDrawFunction)(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                        int16_t x, int16_t y, int16_t refresh);
typedef void (*VarnelActorUpdateFunction)(VarnelActor* actor);
typedef void (*VarnelActorUserFunction)(VarnelActor* actor, int32_t view_time);
// Fills the image rect of the actor's current image, relative to its position.
typedef void (*VarnelActorFrameFunction)(VarnelActor* actor, VarnelRect* out);
typedef int16_t (*VarnelActorStateFunction)(VarnelActor* actor, int16_t state, int16_t fraction);

enum : uint32_t {
  VARNEL_ACTOR_ANIM = VarnelResTypeOf("ANIM"),
  VARNEL_ACTOR_DELT = VarnelResTypeOf("DELT"),
  VARNEL_ACTOR_CUST = VarnelResTypeOf("CUST"),
  VARNEL_ACTOR_RECT = VarnelResTypeOf("RECT"),
};

enum : uint16_t {
  VARNEL_ACTOR_VISIBLE = 0x0001,
  VARNEL_ACTOR_ACTIVE = 0x0002,
  VARNEL_ACTOR_DISCARD = 0x0004,
  VARNEL_ACTOR_DIRTY = 0x0008,
  VARNEL_ACTOR_REFRESHABLE = 0x0010,
  VARNEL_ACTOR_REFRESH = 0x0020,
  VARNEL_ACTOR_CAPTURE_HIDDEN = 0x0040,
  VARNEL_ACTOR_FLIP_H = 0x0100,
  VARNEL_ACTOR_FLIP_V = 0x0200,
  VARNEL_ACTOR_REMAP = 0x0400,
  VARNEL_ACTOR_FLAG1 = 0x4000,
  VARNEL_ACTOR_FLAG2 = 0x8000,
  VARNEL_ACTOR_DEFAULT_FLAGS = 0x0038,
};

struct VarnelActor {
  uint32_t type;  // big-endian spelling of four characters; 0 when unnamed
  char name[8];   // lower case, zero-padded; no terminator at 8 characters
  VarnelActor* next;
  int32_t start_time;
  int32_t stop_time;
  VarnelRect frame;
  VarnelRect frame_speed;
  VarnelRect bounds;
  int16_t x, y;
  int16_t x_fraction, y_fraction;
  int16_t speed_x, speed_y;
  int16_t speed_x_fraction, speed_y_fraction;
  int16_t width, height;
  int16_t z_plane;
  uint16_t flags;
  int16_t tag;
  int16_t state;
  int16_t state_fraction;
  int16_t state_speed, state_speed_fraction;
  int16_t color;
  int16_t color2;
  int16_t scale_x, scale_y;
  int16_t user1, user2;
  void* extra_pointer;
  VarnelHandle extra_handle;
  VarnelHandle data;
  VarnelHandle array;
  int16_t frame_count;
  VarnelActorDrawFunction draw_function;
  VarnelActorUpdateFunction update_function;
  VarnelActorUserFunction user_function;
  int16_t prev_x, prev_y;
  int16_t step_x, step_y;
  int16_t prev_scale_x, prev_scale_y;
  int16_t film_index;
};

struct VarnelActorType {
  uint32_t type;
  VarnelActorType* next;
  VarnelActorFrameFunction frame_function;
  VarnelActorStateFunction state_function;
};

// Module and registry. Creating the module empties the registry (its entries
// are freed), so the kinds register again when their modules are created.
void xactor_Create_Actor_Module(void);
void xactor_Destroy_Actor_Module(void);
int16_t xactor_Create_Actor_Type(uint32_t type, VarnelActorFrameFunction frame_function,
                                 VarnelActorStateFunction state_function);
void xactor_Destroy_Actor_Type(uint32_t type);
// Registers a kind unless an entry of its type is already there: 1 when the
// registry holds one afterwards, 0 when out of memory.
int16_t xactor_Ensure_Actor_Type(uint32_t type, VarnelActorFrameFunction frame_function,
                                 VarnelActorStateFunction state_function);
VarnelActorType* xactor_Find_Actor_Type(uint32_t type);
void xactor_ResetSceneState(void);

// List.
VarnelActor* xactor_Ask_Actor_List(void);
int16_t xactor_Add_Actor_To_System(VarnelActor* actor);
VarnelActor* xactor_Free_Actor_From_System(VarnelActor* actor);
VarnelActor* xactor_Find_Actor(uint32_t type, const char* name);

// Allocation and release.
VarnelActor* xactor_Alloc_Actor(uint32_t extra);
void xactor_Free_Actor(VarnelActor* actor);
int16_t xactor_Free_Actor_Data(VarnelActor* actor);
void xactor_Free_Actors(VarnelActor* first);
void xactor_Copy_Actor_Data(VarnelActor* actor, const VarnelActor* source);

// Per-frame passes.
void xactor_Update_Actors(int32_t view_time);
void xactor_User_Actors(int32_t view_time);
void xactor_Check_Actor_ZPlanes(void);
void xactor_Sort_Actor_ZPlanes(void);
void xactor_Draw_Actors(VarnelActor* first, int16_t refresh_all);
void xactor_Draw_System_Actors(void);
void xactor_Refresh_Actors(void);

// Flags.
void xactor_Show_Actor(VarnelActor* actor);
void xactor_Hide_Actor(VarnelActor* actor);
uint16_t xactor_Is_Actor_Visible(const VarnelActor* actor);
void xactor_Activate_Actor(VarnelActor* actor);
void xactor_Deactivate_Actor(VarnelActor* actor);
int16_t xactor_Is_Actor_Active(const VarnelActor* actor);
void xactor_Start_Actor(VarnelActor* actor);
void xactor_Stop_Actor(VarnelActor* actor);
void xactor_Discard_Actor_Data(VarnelActor* actor);
void xactor_Non_Discard_Actor_Data(VarnelActor* actor);
int16_t xactor_Is_Discard_Actor_Data(const VarnelActor* actor);
void xactor_Dirty_Actor(VarnelActor* actor);
void xactor_Non_Dirty_Actor(VarnelActor* actor);
int16_t xactor_Is_Actor_Dirty(const VarnelActor* actor);
void xactor_Refreshable_Actor(VarnelActor* actor);
void xactor_Non_Refreshable_Actor(VarnelActor* actor);
uint16_t xactor_Is_Actor_Refreshable(const VarnelActor* actor);
void xactor_Refresh_Actor(VarnelActor* actor);
void xactor_Non_Refresh_Actor(VarnelActor* actor);
uint16_t xactor_Is_Actor_Refresh(const VarnelActor* actor);
void xactor_Set_Actor_Render_Capture_Hidden(VarnelActor* actor, int16_t hidden);
void xactor_Set_Actor_Flag1(VarnelActor* actor);
void xactor_Clear_Actor_Flag1(VarnelActor* actor);
uint16_t xactor_Is_Actor_Flag1(const VarnelActor* actor);
void xactor_Set_Actor_Flag2(VarnelActor* actor);
void xactor_Clear_Actor_Flag2(VarnelActor* actor);
int16_t xactor_Is_Actor_Flag2(const VarnelActor* actor);

// Fields.
void xactor_Set_Actor_Name(VarnelActor* actor, uint32_t type, const char* name);
void xactor_Set_Actor_Frame(VarnelActor* actor, const VarnelRect* frame);
void xactor_Get_Actor_Frame(const VarnelActor* actor, VarnelRect* out);
void xactor_Set_Actor_Bounds(VarnelActor* actor, const VarnelRect* bounds);
void xactor_Get_Actor_Bounds(const VarnelActor* actor, VarnelRect* out);
void xactor_Set_Actor_Frame_Speed(VarnelActor* actor, int16_t left, int16_t top, int16_t right, int16_t bottom);
void xactor_Get_Actor_Frame_Speed(const VarnelActor* actor, int16_t* left, int16_t* top, int16_t* right,
                                  int16_t* bottom);
void xactor_Set_Actor_Pos(VarnelActor* actor, int16_t x, int16_t y, int16_t x_fraction, int16_t y_fraction);
void xactor_Get_Actor_Pos(const VarnelActor* actor, int16_t* x, int16_t* y, int16_t* x_fraction,
                          int16_t* y_fraction);
void xactor_Set_Actor_Speed(VarnelActor* actor, int16_t speed_x, int16_t speed_y, int16_t speed_x_fraction,
                            int16_t speed_y_fraction);
void xactor_Get_Actor_Speed(const VarnelActor* actor, int16_t* speed_x, int16_t* speed_y, int16_t* speed_x_fraction,
                            int16_t* speed_y_fraction);
void xactor_Set_Actor_Size(VarnelActor* actor, int16_t width, int16_t height);
void xactor_Get_Actor_Size(const VarnelActor* actor, int16_t* width, int16_t* height);
void xactor_Get_Actor_Center(const VarnelActor* actor, int16_t* x, int16_t* y);
void xactor_Set_Actor_ZPlane(VarnelActor* actor, int16_t z_plane);
int16_t xactor_Get_Actor_ZPlane(const VarnelActor* actor);
void xactor_Set_Actor_Time(VarnelActor* actor, int32_t start, int32_t stop);
void xactor_Get_Actor_Time(const VarnelActor* actor, int32_t* start, int32_t* stop);
int16_t xactor_Set_Actor_State(VarnelActor* actor, int16_t state, int16_t fraction);
void xactor_Get_Actor_State(const VarnelActor* actor, int16_t* state, int16_t* fraction);
void xactor_Set_Actor_State_Speed(VarnelActor* actor, int16_t speed, int16_t fraction);
void xactor_Get_Actor_State_Speed(const VarnelActor* actor, int16_t* speed, int16_t* fraction);
void xactor_Set_Actor_Color(VarnelActor* actor, int16_t color, int16_t color2);
void xactor_Get_Actor_Color(const VarnelActor* actor, int16_t* color, int16_t* color2);
void xactor_Set_Actor_Remap_Color(VarnelActor* actor, int16_t color);
void xactor_Clear_Actor_Remap_Color(VarnelActor* actor);
int16_t xactor_Get_Actor_Remap_Color(const VarnelActor* actor);
void xactor_Set_Actor_Scale(VarnelActor* actor, int16_t scale_x, int16_t scale_y);
void xactor_Get_Actor_Scale(const VarnelActor* actor, int16_t* scale_x, int16_t* scale_y);
void xactor_Set_Actor_Flip(VarnelActor* actor, int16_t horizontal, int16_t vertical);
uint16_t xactor_Get_Actor_Flip(const VarnelActor* actor);
void xactor_Set_Actor_Data(VarnelActor* actor, VarnelHandle data);
VarnelHandle xactor_Get_Actor_Data(const VarnelActor* actor);
void xactor_Set_Actor_Array(VarnelActor* actor, VarnelHandle array);
VarnelHandle xactor_Get_Actor_Array(const VarnelActor* actor);
VarnelHandle xactor_Get_Actor_Array_Data(const VarnelActor* actor, int16_t index);
void xactor_Set_Actor_Draw_Function(VarnelActor* actor, VarnelActorDrawFunction function);
VarnelActorDrawFunction xactor_Get_Actor_Draw_Function(const VarnelActor* actor);
void xactor_Set_Actor_Update_Function(VarnelActor* actor, VarnelActorUpdateFunction function);
VarnelActorUpdateFunction xactor_Get_Actor_Update_Function(const VarnelActor* actor);
void xactor_Set_Actor_User_Function(VarnelActor* actor, VarnelActorUserFunction function);
VarnelActorUserFunction xactor_Get_Actor_User_Function(const VarnelActor* actor);
void xactor_Get_Actor_Offset(VarnelActor* actor, int16_t* x, int16_t* y);
void xactor_Get_Actor_Base_Rect(VarnelActor* actor, VarnelRect* out);
void xactor_Get_Actor_Rect(VarnelActor* actor, VarnelRect* out);
void xactor_Get_Actor_Relative_XY(const VarnelActor* actor, const VarnelRect* view_frame, int16_t* x, int16_t* y);
void xactor_Clip_Actor_To_Actor(VarnelActor* actor, const VarnelActor* other);

// Movement steps used by the kinds' update functions.
void xactor_Move_Actor(VarnelActor* actor);
void xactor_Move_Actor_Frame(VarnelActor* actor);
void xactor_Move_Actor_State(VarnelActor* actor);
