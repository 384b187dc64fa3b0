// Films: scripted scenes loaded from FILM resources. Each film holds objects
// (the view, image actors, palettes, digital sounds), each with a script of
// records grouped into frames by time stamps; the film list is kept in
// descending z-plane order and advanced once per view frame.
#pragma once
#include <cstdint>

#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"

struct VarnelActor;
struct VarnelPalette;
struct VarnelSound;
struct VarnelFilm;

enum : int16_t {
  VARNEL_FILM_KIND_VIEW = 2,
  VARNEL_FILM_KIND_ACTOR = 3,
  VARNEL_FILM_KIND_PALETTE = 4,
  VARNEL_FILM_KIND_SOUND = 5,
};

enum : uint16_t {
  VARNEL_FILM_VISIBLE = 0x0001,
  VARNEL_FILM_ACTIVE = 0x0002,
  VARNEL_FILM_DISCARD = 0x0004,
  VARNEL_FILM_REFRESHABLE = 0x0008,
  VARNEL_FILM_REFRESH = 0x0010,
  VARNEL_FILM_REPEAT = 0x0020,
  VARNEL_FILM_FLAG1 = 0x4000,
  VARNEL_FILM_FLAG2 = 0x8000,
};

// One object of a film, in its own handle block, followed by its script.
struct VarnelFilmObject {
  VarnelResType type;
  char name[8];
  int16_t kind;
  uint16_t cursor;         // byte offset of the current record in the script
  void* object;            // the resolved actor, palette or sound record, or null (by `type`)
  uint16_t script_length;  // bytes of script after this record
};

typedef void (*VarnelFilmDrawFunction)(VarnelFilm* film, const VarnelRect* placed, const VarnelRect* clipped,
                                       int16_t x, int16_t y, int16_t refresh);
typedef void (*VarnelFilmUpdateFunction)(VarnelFilm* film);
typedef void (*VarnelFilmUserFunction)(VarnelFilm* film, int32_t view_time);
// A non-zero result drops the object.
typedef int16_t (*VarnelFilmCallback)(VarnelFilm* film, VarnelFilmObject* object);

struct VarnelFilm {
  VarnelResType type;
  char name[8];
  VarnelFilm* next;
  VarnelPalette* def_palette;
  int32_t start_time;
  int32_t stop_time;
  VarnelRect frame;
  uint16_t flags;
  int16_t z_plane;
  int16_t x, y;
  uint16_t length;
  uint16_t current_frame;
  void* extra_pointer;
  VarnelHandle extra_handle;
  VarnelHandle array;  // VarnelHandle per object; 0 once dropped
  int16_t count;
  VarnelFilmDrawFunction draw_function;
  VarnelFilmUpdateFunction update_function;
  VarnelFilmUserFunction user_function;
};

// The script bytes behind an object record.
uint8_t* xfilm_Object_Script(VarnelFilmObject* object);
VarnelFilmObject* xfilm_Get_Film_Object(VarnelFilm* film, int16_t index);

// Loading.
VarnelFilm* xfilm_Res_Callback_Film(VarnelResFile* library, const char* name, const VarnelRect* frame, int16_t x,
                                    int16_t y, int16_t z_plane, VarnelFilmCallback callback);
VarnelFilm* xfilm_Res_Film(VarnelResFile* library, const char* name, const VarnelRect* frame, int16_t x, int16_t y,
                           int16_t z_plane);
// Resolves one object as the loader does: a custom actor for "CUST", nothing
// for "VIEW"; otherwise the newest open library holding the resource must
// exist, and "DELT" and "ANIM" give a clone of a listed actor of that name or
// a new actor, "PLTT" a palette, "VOIC" a clone of a listed sound or a new
// digital sound, other types nothing. Actors are shown and hidden only by
// their scripts (start and stop times -1). 0 when missing or not loadable.
int16_t xfilm_Res_Film_Object(VarnelResType type, const char* name, void** object);
// Resolves every object of a loaded film in order and runs the callback on
// each; 0 (after logging) when one cannot be resolved.
int16_t xfilm_Res_Film_Objects(VarnelFilm* film, VarnelFilmCallback callback);
// A new actor sharing the image of a listed "DELT" or "ANIM" actor of that
// name, in the drawing-canvas clip; null when there is none.
VarnelActor* xfilm_Clone_Film_Actor(VarnelResType type, const char* name);
// A new sound playing the data of a listed "VOIC" sound of that name.
VarnelSound* xfilm_Clone_Film_Sound(VarnelResType type, const char* name);
VarnelFilm* xfilm_Alloc_Film(uint32_t extra_bytes);
void xfilm_Init_Film(VarnelFilm* film, VarnelHandle array, const VarnelRect* frame, int16_t x, int16_t y,
                     int16_t z_plane);
void xfilm_Add_Film_To_System(VarnelFilm* film);
void xfilm_Free_Film_From_System(VarnelFilm* film);

// Freeing.
void xfilm_Free_Film_Data_Object(VarnelFilm* film, int16_t index);
void xfilm_Free_Film_Data(VarnelFilm* film);
void xfilm_Free_Film(VarnelFilm* film);
void xfilm_Free_Films(VarnelFilm* first);
// Detaches the sound records from the films along the list (they stay in the
// sound list), so that a view's teardown applies the sounds' free rule once.
void xfilm_Forget_Film_Sounds(VarnelFilm* first);
void xfilm_ResetSceneState(void);

// Accessors.
VarnelFilm* xfilm_Ask_Film_List(void);
void xfilm_Set_Film_Name(VarnelFilm* film, VarnelResType type, const char* name);
void xfilm_Set_Film_Def_Palette(VarnelFilm* film, VarnelPalette* palette);
VarnelPalette* xfilm_Get_Film_Def_Palette(VarnelFilm* film);
void xfilm_Set_Film_Frame(VarnelFilm* film, const VarnelRect* frame);
void xfilm_Get_Film_Frame(VarnelFilm* film, VarnelRect* out);
void xfilm_Set_Film_Pos(VarnelFilm* film, int16_t x, int16_t y);
void xfilm_Get_Film_Pos(VarnelFilm* film, int16_t* x, int16_t* y);
void xfilm_Set_Film_ZPlane(VarnelFilm* film, int16_t z_plane);
int16_t xfilm_Get_Film_ZPlane(VarnelFilm* film);
void xfilm_Set_Film_Time(VarnelFilm* film, int32_t start, int32_t stop);
void xfilm_Get_Film_Time(VarnelFilm* film, int32_t* start, int32_t* stop);
void xfilm_Set_Film_Array(VarnelFilm* film, VarnelHandle array);
VarnelHandle xfilm_Get_Film_Array(VarnelFilm* film);
void xfilm_Set_Film_Draw_Function(VarnelFilm* film, VarnelFilmDrawFunction function);
VarnelFilmDrawFunction xfilm_Get_Film_Draw_Function(VarnelFilm* film);
void xfilm_Set_Film_Update_Function(VarnelFilm* film, VarnelFilmUpdateFunction function);
VarnelFilmUpdateFunction xfilm_Get_Film_Update_Function(VarnelFilm* film);
void xfilm_Set_Film_User_Function(VarnelFilm* film, VarnelFilmUserFunction function);
VarnelFilmUserFunction xfilm_Get_Film_User_Function(VarnelFilm* film);
void xfilm_Get_Film_Relative_XY(VarnelFilm* film, int16_t px, int16_t py, int16_t* x, int16_t* y);

void xfilm_Show_Film(VarnelFilm* film);
void xfilm_Hide_Film(VarnelFilm* film);
int16_t xfilm_Is_Film_Visible(VarnelFilm* film);
void xfilm_Activate_Film(VarnelFilm* film);
void xfilm_Deactivate_Film(VarnelFilm* film);
int16_t xfilm_Is_Film_Active(VarnelFilm* film);
void xfilm_Stop_Film(VarnelFilm* film);
void xfilm_Discard_Film_Data(VarnelFilm* film);
void xfilm_Non_Discard_Film_Data(VarnelFilm* film);
int16_t xfilm_Is_Discard_Film_Data(VarnelFilm* film);
void xfilm_Refreshable_Film(VarnelFilm* film);
void xfilm_Non_Refreshable_Film(VarnelFilm* film);
int16_t xfilm_Is_Film_Refreshable(VarnelFilm* film);
void xfilm_Refresh_Film(VarnelFilm* film);
void xfilm_Non_Refresh_Film(VarnelFilm* film);
int16_t xfilm_Is_Film_Refresh(VarnelFilm* film);
void xfilm_Repeat_Film(VarnelFilm* film);
void xfilm_Non_Repeat_Film(VarnelFilm* film);
int16_t xfilm_Is_Repeat_Film(VarnelFilm* film);
void xfilm_Set_Film_Flag1(VarnelFilm* film);
void xfilm_Clear_Film_Flag1(VarnelFilm* film);
int16_t xfilm_Is_Film_Flag1(VarnelFilm* film);
void xfilm_Set_Film_Flag2(VarnelFilm* film);
void xfilm_Clear_Film_Flag2(VarnelFilm* film);
int16_t xfilm_Is_Film_Flag2(VarnelFilm* film);

// Per view frame.
void xfilm_User_Films(int32_t view_time);
void xfilm_Check_Film_ZPlanes(void);
void xfilm_Sort_Film_ZPlanes(void);
void xfilm_Draw_Films(VarnelFilm* first, int16_t refresh);
void xfilm_Draw_System_Films(void);

// The interpreter.
void xfilm_Update_Films(int32_t view_time);
void xfilm_fupdate_Film(VarnelFilm* film);
void xfilm_Step_Film_Objects(VarnelFilm* film);
void xfilm_Rewind_Film_Objects(VarnelFilm* film);
void xfilm_Rewind_Film(VarnelFilm* film);
void xfilm_Start_Film(VarnelFilm* film);
void xfilm_Rewind_Actor_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script);
void xfilm_Step_View_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script);
void xfilm_Step_Actor_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script);
void xfilm_Step_Palette_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script);
void xfilm_Step_Sound_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script);
void xfilm_Rewind_View_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script);
void xfilm_Rewind_Palette_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script);
void xfilm_Rewind_Sound_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script);
void xfilm_Set_View_To_Film(VarnelFilmObject* object, uint8_t* script);
void xfilm_Set_Actor_To_Film(VarnelFilmObject* object, uint8_t* script);
void xfilm_Set_Palette_To_Film(VarnelFilmObject* object, uint8_t* script);
void xfilm_Set_Sound_To_Film(VarnelFilmObject* object, uint8_t* script);
// Moves the cursor to the next record and returns it (null at the end).
uint8_t* xfilm_Step_Film_Frame(VarnelFilmObject* object, uint8_t* script);
int16_t xfilm_Is_Film_Time_Stamp(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script);
int16_t xfilm_Is_Film_Next_Frame(VarnelFilmObject* object, uint8_t* script);

// The pending film fade.
void xfilm_Set_Film_Fade(int16_t fade_type, int16_t colour_fade_kind);
void xfilm_Clear_Film_Fade(void);
int16_t xfilm_Is_Film_Fade(void);
void xfilm_Get_Film_Fade(int16_t* fade_type, int16_t* colour_fade_kind);
void xfilm_Start_Film_Fade(int16_t destination_set);
