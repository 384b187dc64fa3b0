// The DOS front end's pilot registration (scenes 26 and 28): a 320x200 room
// with the pilot list (20 names a page in two columns), the name field of
// eight characters, the pilot's information panel, the door to the
// concourse guarded by a soldier and a robot, and the buttons Log, Merits
// and Delete Pilot. The list, the current pilot, the door's rules and the
// acceptance are the 1998 registration's (game98/frontend/register.h).
#pragma once
#include <cstdint>

#include "port/session/frontend.h"

struct VarnelActor;
struct VarnelInput;
struct VarnelRect;
struct VarnelSound;

enum : int {
  DOS94_REGISTER_PAGE_SIZE = 20,
  DOS94_REGISTER_NAME_MAX = 8,
  // The message shown over the list after a delete that storage refused.
  DOS94_REGISTER_DELETE_FAILED = 6,
};

// The keyboard grid: 11 rows of 5 cells (cell = row x 5 + column).
extern const int16_t g_dos94RegisterNavX[55];
extern const int16_t g_dos94RegisterNavY[55];
// The delete dialog's pointer positions: Delete, Revive, Cancel.
extern const int16_t g_dos94RegisterDeleteX[3];
extern const int16_t g_dos94RegisterDeleteY[3];

// The entry: builds the room and runs its view; 0 when its library is missing.
int16_t Dos94_Register(ShellContext* shell);
void Dos94_register_end_View(int32_t view_time);

// One key on the name field: Backspace and Delete remove the last
// character, a letter is added upper-cased, a digit, '-' or '_' as it is,
// while the name has fewer than eight characters. 1 when the text changed.
int Dos94_register_Edit_Name(char* text, uint16_t key);
// Selects the listed pilot whose name is `text` (turning to its page), or none.
void Dos94_register_xuser_Pilot_Name(const char* text);
// A click in the list at (x, y) inside it (width `width`): that pilot's name
// goes into the field and the pilot is selected. 1 when a pilot was there.
int Dos94_register_Click_List(int16_t x, int16_t y, int16_t width);
// The delete dialog's end: 1 delete (the file goes, then the entry; a file
// that stays keeps its pilot and shows the failure), 3 revive, 2 cancel.
void Dos94_Register_CompleteDeletion(int16_t exit_code);
// Marks the selected pilot deleted and recounts the pages.
void Dos94_register_Delete_Pilot_Record(void);
// The dialog's root input (scheduled by the Delete button).
VarnelInput* Dos94_register_Build_Delete_Dialog(void);
// 1 while the name field is up and takes the keys (no dialog over it).
int Dos94_register_Is_Text_Entry_Active(void);
// The message shown over the list (-1: the list), the information panel's
// state (0 idle, 1 asked, 2 accessing) and the room's inputs for tests.
int16_t Dos94_register_Message(void);
int16_t Dos94_register_Panel_State(void);
VarnelInput* Dos94_register_Button(int id);  // 0 back, 1 forward, 2 Log, 3 Merits, 4 Delete

// Framework callbacks.
int16_t Dos94_register_iupdate_Register(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                        uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
int16_t Dos94_register_iupdate_Reg_String_Button(VarnelInput* field, const VarnelRect* aligned,
                                                 const VarnelRect* clip, uint16_t key, int16_t left, int16_t right,
                                                 int16_t x, int16_t y);
void Dos94_register_iuser_Pilot_Name(VarnelInput* field, int32_t time);
void Dos94_register_iuser_Pilot_Button(VarnelInput* button, int32_t time);
void Dos94_register_iuser_Pilot_Info(VarnelInput* panel, int32_t time);
void Dos94_register_idraw_Pilot_Info(VarnelInput* panel, const VarnelRect* aligned, const VarnelRect* clipped,
                                     int16_t refresh);
void Dos94_register_idraw_ListMessage(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                      int16_t refresh);
int16_t Dos94_register_iupdate_Delete_Input(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                            uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
void Dos94_register_idraw_Delete_Input(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                       int16_t refresh);
void Dos94_register_user_Music(VarnelSound* music, int32_t view_time);
