// Pilot registration (scenes 26 and 28): the pilot list built from the
// pilot files in the user's storage, 19 names a page; the name field; the
// door to the concourse, which refuses an empty name and a captured or
// killed pilot; deleting and reviving pilots; and the current pilot
// (g_RegisterShellPilot) whose name every later screen uses to name the
// pilot file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/session/frontend.h"
#include "varnel/xfiledir.h"
#include "varnel/xmemhdl.h"

// One listed pilot.
struct RegisterFastPilotRecord {
  char name[24];           // the file name without ".PLT", NUL-terminated
  uint8_t kind;            // pilot byte 0
  uint8_t list_mark;       // pilot byte 1; 255: no pilot
  uint16_t status_rank;    // status in the low byte, rank in the high byte
  uint8_t current_tour;    // pilot byte 640
  uint16_t rating;         // set by the debriefing on the current pilot only
  uint32_t points;
};

enum : int {
  REGISTER_PAGE_SIZE = 19,
  // What the name field holds: 16 characters at most.
  REGISTER_NAME_MAX = 16,
  REGISTER_LIST_CAPACITY = VARNEL_DIRECTORY_CAPACITY,
};
enum : uint8_t { REGISTER_NO_PILOT = 255 };

extern RegisterFastPilotRecord g_RegisterShellPilot;
extern RegisterFastPilotRecord g_RegisterFastPilots[REGISTER_LIST_CAPACITY];
extern int16_t g_RegisterLoadedPilotCount;  // entries of the list
extern int16_t g_RegisterPilotCount;        // listed pilots
extern int16_t g_RegisterActivePilot;       // position among the listed pilots, -1 none
extern int16_t g_RegisterCurrentPage;
extern int16_t g_RegisterPageCount;
extern int16_t g_RegisterPilotOffset;
extern char g_RegisterNameField[REGISTER_NAME_MAX + 1];
// Names a page of the list holds: REGISTER_PAGE_SIZE here; the DOS front
// end's registration sets its own while it is open.
extern int16_t g_RegisterPageSize;

// Clears the list, the selection, the name field and the page.
void KsRegister_Reset(void);

// 1 when typing can produce the name: 1 to 16 letters, digits, '-' or '_',
// and it names no device (CON, NUL, COM1 ...).
// Only such names become pilot file names: nothing else reaches storage.
int register_Is_Typable_Name(const char* name);
// "NAME.PLT" for a typable name: 1, or 0 with an empty destination.
int register_Pilot_File_Name(const char* name, char* out, size_t capacity);

// The list from directory names (file names without ".PLT"):
// one entry per name; an entry whose name is not typable, or whose file does
// not open or is not a pilot file, is no pilot.
void register_Build_Fast_Pilot_Record_From(const char* const* names, int count);
// The same over a directory listing of ".PLT" files.
void register_Build_Fast_Pilot_Record(const VarnelDirectory* listing);
// Copies the name of directory entry i into `out`: 1; 0 when i is past the
// end; -1 (and an empty `out`) for a name that does not fit or that typing
// cannot produce.
int register_Find_Reg_Dir_Name(const VarnelDirectory* directory, char* out, size_t capacity, int i);
// With no pilot active, chooses the current pilot's entry and puts its name
// in the field; with no list at all the current pilot's name is cleared.
void register_Set_Your_Reg_Pilot(void);
// Position in the list of the n-th listed pilot: 1 when found.
int register_Index_To_Pilot(int n, int* position);
int register_Index_To_Pilot_Record(int n, RegisterFastPilotRecord* out);
// The page count for the listed pilots, at least 1.
int16_t register_Page_Count(void);

// The name field's rules. Appends when the text has at most 15 characters: 1, else 0.
int register_Add_Key_To_Reg_String(int unused, char* text, char character);
// One key on a name field of REGISTER_NAME_MAX + 1 bytes: Backspace (8) or
// Delete (0x5300) removes the last character, a letter is added upper-cased,
// '-', digits and '_' when `extended`. 1 when the text changed.
int register_Edit_Reg_String(char* text, uint16_t key, int extended);

// Makes the listed pilot whose name is `text` active (switching to its
// page), or no pilot active.
void register_xuser_Pilot_Name(const char* text);
// The page buttons: id 0 back, id 1 forward, both wrapping.
void register_Turn_Page(int id);
// A click on list line `line` (clamped to 0-18): that pilot becomes active
// and its name goes into the name field.
void register_Click_List_Line(int line);

// The page and card buttons: 0 and 1 turn the page, 2 "Log" and 3 "Merits"
// make the pilot current (a new file for a typed name) and leave to the
// pilot log (131) or the medal case (130). The scene left to, or -1.
int16_t register_Pilot_Button(int id);
// "Page %d/%d" for the current page.
void register_Page_Number(char* out, size_t capacity);

// The door: 0 pointer elsewhere, 1 accept, 2 open, 3 no name, 4 captured,
// 5 killed; a typed name that is not listed but has a file is refused:
// 6 the file is damaged, 7 the file is marked to be left out of the list.
enum : int { REGISTER_DOOR_DAMAGED = 6, REGISTER_DOOR_WITHHELD = 7 };
int register_Door_State(int over_door, int released);
// Makes the typed or chosen pilot current: a typed name that is not listed
// becomes a new pilot file, unless a file of that name is there (damaged or
// left out of the list), which is kept: 0 then, logged. 1 when the pilot is
// current (and its file is there).
int register_Make_Pilot_Current(void);

// Delete dialog completions: 1 delete, 3 revive, 2 cancel.
void KsRegister_CompletePilotDeletion(int16_t exit_code);
void register_Delete_Pilot_Record(void);
void register_Revive_Pilot_Record(void);

// ---------------------------------------------------------------------------
// The scene

struct VarnelActor;
struct VarnelFilm;
struct VarnelInput;
struct VarnelResFile;
struct VarnelSound;
struct VarnelRect;
typedef void (*VarnelInputUserFunction)(VarnelInput* input, int32_t time);

// The keyboard's pointer positions, 11 rows of 5 cells (cell 54 the start).
extern int16_t g_RegisterNavigationIndex;
extern const int16_t g_RegisterNavigationX[55];
extern const int16_t g_RegisterNavigationY[55];
extern int16_t g_RegisterDeleteFocus;  // the delete dialog's button, 0-2
// The door's messages over the list: 0 "Enter Spaceport", 1 no name, 2 captured, 3 dead,
// 4 a damaged file, 5 a file left out of the list (door state - 2).
enum : int { REGISTER_MESSAGE_COUNT = 6 };
extern const char* const g_RegisterMessages[REGISTER_MESSAGE_COUNT][2];

// The scene entry and its per-frame update.
void register_Register(ShellContext* shell);
void register_end_View(int32_t view_time);
// The tour names (the shell library's TEXT "tours"), loaded while the
// screen is up; a tour's name: 1, or 0 with an empty text.
extern VarnelHandle g_RegisterTourParagraph;
int register_Tour_Name(int tour, char* out, size_t capacity);
// A pilot-name field takes the keys (the host keeps its letter shortcuts off).
int register_Is_Text_Entry_Active(void);
// The message shown over the list (-1 the list), and whether the card has
// read the chosen pilot's file.
int16_t register_Message_Shown(void);
int16_t register_Card_Loaded(void);

// Text fields: the text lives in the caller's buffer of REGISTER_NAME_MAX + 1 bytes.
VarnelInput* register_Alloc_Input_Reg_String_Button(VarnelInput* parent, const VarnelRect* rect, int16_t z,
                                                    VarnelInputUserFunction user, char* text, int16_t extended,
                                                    int16_t id);
int register_Set_Reg_String_Button_Name(VarnelInput* field, const char* text);
int register_Get_Reg_String_Button_Name(VarnelInput* field, char* out);

// Sound: the music "security" (started at the film's frame 1), its
// hand-over by the exit (to the concourse the march waits in its triggers),
// the effects and the three speeches (0 greeting, 1 acceptance, 2 refusal).
void register_OpenMusic(VarnelResFile* unused, VarnelFilm* film);
void register_CloseMusic(void);
void register_CloseMusic_For(int16_t exit_code);
void register_LoadSoundEffects(VarnelResFile* unused, VarnelFilm* film);
void register_PlaySpeech(int slot, int unused);
void register_PlaySoundCue(int cue);
void register_user_Music(VarnelSound* music, int32_t view_time);

// Tasks: the acceptance (the second speech to its end, then the concourse)
// and the delete dialog (1 while scheduled).
void KsRegister_ScheduleAcceptPilot(VarnelInput* door, int value);
int16_t KsRegister_ScheduleDeleteDialog(void);

// Framework callbacks.
int16_t register_iupdate_Register(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip, uint16_t key,
                                  int16_t left, int16_t right, int16_t x, int16_t y);
void register_iuser_Register(VarnelInput* input, int32_t time);
int16_t register_iupdate_Pilot_List(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                    uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
void register_idraw_Pilot_List(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                               int16_t refresh);
void register_idraw_ListMessage(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                int16_t refresh);
void register_idraw_PageNumber(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                               int16_t refresh);
int16_t register_iupdate_Pilot_Button(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                      uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
void register_iuser_Pilot_Button(VarnelInput* button, int32_t time);
void register_idraw_Pilot_Button(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clipped,
                                 int16_t refresh);
void KsRegister_DrawPilotButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clipped,
                                int16_t refresh);
int16_t register_iupdate_Reg_String_Button(VarnelInput* field, const VarnelRect* aligned, const VarnelRect* clip,
                                           uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
void register_idraw_Reg_String_Button(VarnelInput* field, const VarnelRect* aligned, const VarnelRect* clipped,
                                      int16_t refresh);
void register_idraw_Pilot_Name(VarnelInput* field, const VarnelRect* aligned, const VarnelRect* clipped,
                               int16_t refresh);
void KsRegister_DrawPilotName(VarnelInput* field, const VarnelRect* aligned, const VarnelRect* clipped,
                              int16_t refresh);
void register_iuser_Pilot_Name(VarnelInput* field, int32_t time);
void register_iuser_Pilot_Info(VarnelInput* input, int32_t time);
void register_idraw_Pilot_Info(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                               int16_t refresh);
void register_idraw_Delete_Input(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                 int16_t refresh);
int16_t register_iupdate_Delete_Input(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                      uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
void register_iuser_Delete_Input(VarnelInput* button, int32_t time);
void register_idraw_DialogButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clipped,
                                 int16_t refresh);
void register_user_Door(VarnelActor* actor, int32_t view_time);
void register_user_Troop(VarnelActor* actor, int32_t view_time);
void register_user_Robot(VarnelActor* actor, int32_t view_time);
void register_draw_Register_Back(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                                 int16_t y, int16_t refresh);
