/*
 * Runs the DOS pilot registration room: a two-column list of pilots, a name field, an info panel
 * and a delete dialog, with a door, a soldier and a robot that move as the room is used.
 * Dos94_Register opens the library, builds the actors and inputs and starts the view;
 * Dos94_register_end_View then reads the directory and keeps buttons, messages and selection in
 * step. The selection is shared as g_RegisterActivePilot, a list position, and
 * g_RegisterNameField, its text, so code that changes one has to bring the other along. A click or
 * an edit starts the panel's short countdown, and the pilot file is read only when that ends.
 * Scene pointers live in s, which ReleaseScene clears.
 */
#include "dos94/frontend/dos94_register.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dos94/frontend/dos94_pilotfile.h"
#include "dos94/frontend/dos94_screen.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/legacy/crt_random.h"
#include "port/run/run.h"
#include "varnel/task.h"
#include "varnel/xactanim.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xbtnpush.h"
#include "varnel/xcursor.h"
#include "varnel/xdialog.h"
#include "varnel/xerror.h"
#include "varnel/xfiledir.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xparagrp.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"

// Rows 0-8: the door, the list's left column and its right column (three
// cells); row 9: the door, the list's last row, Log and Merits; row 10: the
// door, the page buttons and Delete.
const int16_t g_dos94RegisterNavX[55] = {
    12, 118, 153, 153, 153, 12, 118, 153, 153, 153, 12, 118, 153, 153, 153, 12, 118, 153, 153, 153,
    12, 118, 153, 153, 153, 12, 118, 153, 153, 153, 12, 118, 153, 153, 153, 12, 118, 153, 153, 153,
    12, 118, 153, 153, 153, 12, 118, 153, 219, 256, 12, 115, 175, 243, 243};
// Pairs with the x table, index = row x 5 + column. Index 54 is row 10, column 4: (243, 191), the
// middle of the Delete button. Equal neighbouring cells, such as columns 2 to 4 of row 0, keep the
// grid rectangular while the pointer stays where it is.
const int16_t g_dos94RegisterNavY[55] = {
    160, 98,  98,  98,  98,  160, 105, 105, 105, 105, 160, 112, 112, 112, 112, 160, 119, 119, 119, 119,
    160, 126, 126, 126, 126, 160, 133, 133, 133, 133, 160, 140, 140, 140, 140, 160, 147, 147, 147, 147,
    160, 154, 154, 154, 154, 160, 161, 161, 179, 179, 160, 175, 175, 191, 191};
// Screen positions for the places of Delete, Revive and Cancel. With the 180 x 46 dialog centred
// on the 320 x 200 screen its corner is (70, 77), so 112 lies 42 pixels in, within Delete's 4 to
// 54, and 110 lies 33 down, within the buttons' 26 to 42.
const int16_t g_dos94RegisterDeleteX[3] = {112, 163, 214};
const int16_t g_dos94RegisterDeleteY[3] = {110, 110, 110};

namespace {

constexpr uint16_t kKeyBackspace = 8;
// An extended key: the scan code is in the high byte and the low byte is 0. Being above 0xff, it
// has to be tested before the check that refuses everything that is not a plain character.
constexpr uint16_t kKeyDelete = 0x5300;
constexpr int kFailureFrames = 48;
// The values are both the index into s.buttons and the id of each button. The page pair and the
// Log and Merits pair are also passed as they are to register_Turn_Page and register_Pilot_Button,
// so renumbering them changes what those receive.
enum : int16_t { kBack, kForward, kLog, kMerits, kDelete, kButtons };
// The panel goes from idle to asked, then accessing, then back to idle. The state is kept in the
// panel input's word1 and the count of the wait in word2.
enum : int16_t { kPanelIdle, kPanelAsked, kPanelAccessing };

const char* const kRankNames[DOS94_PILOT_RANKS] = {"Flt. Cadet", "Flt. Officer", "Lieutenant",
                                                   "Captain",    "Commander",    "General"};
const char* const kLostStatus[DOS94_PILOT_STATUSES] = {"Active Tour", "(Captured)", "(Killed)"};
const char* const kDeleteFailed[2] = {"Delete", "Failed!"};

// Soldier frames by step 0-3: head, body, arm.
const int16_t kSoldierFrames[3][4] = {{1, 1, 0, 0}, {0, 0, 0, 0}, {2, 1, 1, 3}};

// All state of the open scene. ReleaseScene zeroes it as a whole, so a null pointer here means not
// built or already released, and the accessors below test for that.
struct {
  VarnelFilm* film;
  VarnelResFile* library;
  VarnelActor *door, *robot;
  VarnelActor* soldiers[3];
  VarnelActor *list_back, *message_back, *panel_back;  // drawn by their inputs
  VarnelInput *root, *door_input, *list, *message, *label, *name, *panel;
  VarnelInput* buttons[kButtons];
  int16_t robot_layers[3];
  int16_t soldier_steps[3];
  int16_t delete_label;  // 1 "Modify Pilot", 0 "Delete Pilot", -1 not set
  int16_t message_shown;
  int16_t notice;         // a message shown for a while over the list
  int16_t notice_frames;  // frames it still shows
  int16_t delete_focus;
  int16_t keys_were_buttons;
  // Kept here and not on the stack, since the dialog draws it long after the function that
  // composes it has returned.
  char delete_title[40];
} s;

VarnelDirectory s_directory;

// g_RegisterActivePilot counts positions in the list, not entries of g_RegisterFastPilots, hence
// the conversion. Null means nobody is selected or the position has no pilot. The pointer leads
// into the shared array, so fetch it again after the list is rebuilt.
const RegisterFastPilotRecord* Selected(void) {
  int position = 0;
  return g_RegisterActivePilot >= 0 && register_Index_To_Pilot(g_RegisterActivePilot, &position)
             ? &g_RegisterFastPilots[position]
             : nullptr;
}

// The status is the low byte of status_rank: 0x0302 gives 2. No entry gives 0, the same as an
// active pilot, so callers that care must test the pointer themselves.
int EntryStatus(const RegisterFastPilotRecord* entry) { return entry ? (entry->status_rank & 0xff) : 0; }
bool Lost(const RegisterFastPilotRecord* entry) { return EntryStatus(entry) == 1 || EntryStatus(entry) == 2; }

void Refresh(VarnelInput* input) {
  if (input) xinpattr_Refresh_Input(input);
}

// Resets the count as well, so asking again during a wait starts the wait over.
void StartPanel(int16_t state) {
  if (!s.panel) return;
  s.panel->word1 = state;
  s.panel->word2 = 0;
  Refresh(s.panel);
}

void DrawBack(VarnelActor* back, const VarnelRect* rect, const VarnelRect* clip) {
  if (back) xstyle_Style_Draw_Centered_Actor(back, rect, clip, 0);
}

// Declared ahead because kFinish below stores its address.
void ReleaseScene(KsViewContinuation*);
const KsFilmFinish kFinish = Dos94Screen_RoomFinish(register_CloseMusic, KS_SFX_RESET, ReleaseScene);

// Used both as the finish step of kFinish and at the start of Dos94_Register, so it must also work
// on a cleared s. The paragraph handle is set to 0 after freeing so that a second run does not
// free it twice, and the page size goes back to the value the other registration screen uses.
// Clearing s comes last, since the calls above read it.
void ReleaseScene(KsViewContinuation*) {
  Dos94Screen_FreeOffList(s.list_back);
  Dos94Screen_FreeOffList(s.message_back);
  Dos94Screen_FreeOffList(s.panel_back);
  xfiledir_Free_Directory(&s_directory);
  if (g_RegisterTourParagraph > 0) xparagrp_Free_Paragraph(g_RegisterTourParagraph);
  g_RegisterTourParagraph = 0;
  g_RegisterPageSize = REGISTER_PAGE_SIZE;
  s = {};
}


// The message over the list: a refusal of a moment ago, else the door's.
int16_t CurrentMessage(void) { return s.notice_frames > 0 ? s.notice : register_Message_Shown(); }

// A new notice replaces the old one and restarts the count. Dos94_register_end_View lowers the
// count before it looks at it, so 48 gives 47 updates with the notice on show.
void Notice(int16_t message) {
  s.notice = message;
  s.notice_frames = kFailureFrames;
}

// A negative message means the list. The list and the message input share one rectangle, so one is
// shown exactly when the other is hidden. The early return keeps this cheap to call at every view
// update.
void ShowMessage(int16_t message) {
  if (message == s.message_shown) return;
  s.message_shown = message;
  Dos94Screen_ShowInput(s.message, message >= 0);
  Dos94Screen_ShowInput(s.list, message < 0);
  Refresh(message >= 0 ? s.message : s.list);
}

}  // namespace

// False before the scene is built and after it is released, and also under an open dialog, where
// the field is still visible but must not take the keys.
int Dos94_register_Is_Text_Entry_Active(void) {
  return s.name && xinpattr_Is_Input_Visible(s.name) && !xdialog_Is_Active_Dialog();
}
int16_t Dos94_register_Message(void) { return s.message_shown; }
int16_t Dos94_register_Panel_State(void) { return s.panel ? s.panel->word1 : -1; }
VarnelInput* Dos94_register_Button(int id) { return id >= 0 && id < kButtons ? s.buttons[id] : nullptr; }

// Edits the text in place and returns 1 only when it changed. The buffer needs room for
// DOS94_REGISTER_NAME_MAX characters and the terminator. Letters become capitals, digits, '-' and
// '_' stay as they are, and the rest, a space included, is refused: "AB" with key 'c' becomes
// "ABC".
int Dos94_register_Edit_Name(char* text, uint16_t key) {
  const size_t length = strnlen(text, DOS94_REGISTER_NAME_MAX + 1);
  if (key == kKeyBackspace || key == kKeyDelete) {
    if (length == 0) return 0;
    text[length - 1] = '\0';
    return 1;
  }
  if (key > 0xff || length >= DOS94_REGISTER_NAME_MAX) return 0;
  const char c = (char)key;
  // The cast matters: isalpha, isdigit and toupper are undefined for a negative char, which a key
  // above 0x7f would give where char is signed.
  if (std::isalpha((unsigned char)c)) {
    text[length] = (char)std::toupper((unsigned char)c);
  } else if (std::isdigit((unsigned char)c) || c == '-' || c == '_') {
    text[length] = c;
  } else {
    return 0;
  }
  text[length + 1] = '\0';
  return 1;
}

// The shared lookup may move the selection and turn the page. Comparing before and after limits
// the redraw to what changed, which matters because this also runs at every view update.
void Dos94_register_xuser_Pilot_Name(const char* text) {
  const int16_t before = g_RegisterActivePilot, page = g_RegisterCurrentPage;
  register_xuser_Pilot_Name(text);
  if (g_RegisterActivePilot != before) Refresh(s.list);
  if (g_RegisterCurrentPage != page) Refresh(s.root);
}

// x and y are relative to the list's corner. A click on a place without a pilot returns 0 and
// leaves name, selection and panel as they were.
int Dos94_register_Click_List(int16_t x, int16_t y, int16_t width) {
  // Undoes DrawList's spacing, where a row's text starts 1 + 7 x row below the top: y 1 to 7 gives
  // row 0 and y 8 gives row 1. y 0 works out as -1 and y 71 as 10, so the clamps below are needed
  // at both edges.
  int row = (y + 6) / 7 - 1;
  if (row < 0) row = 0;
  if (row > 9) row = 9;
  // The right column holds the page's second ten. With the list 74 wide, x 38 and beyond is the
  // right column: page offset 20, row 3 and x 50 give position 33.
  const int position = g_RegisterPilotOffset + row + (x > width / 2 ? 10 : 0);
  RegisterFastPilotRecord entry;
  if (!register_Index_To_Pilot_Record(position, &entry)) return 0;
  // The list holds only names the field can hold (typable, 16 at most).
  std::snprintf(g_RegisterNameField, sizeof g_RegisterNameField, "%.16s", entry.name);
  // Set together with the name above, because the name is looked up again at the next view update
  // and must lead to the same pilot.
  g_RegisterActivePilot = (int16_t)position;
  Refresh(s.name);
  Refresh(s.list);
  StartPanel(kPanelAsked);
  return 1;
}

// The array index is looked up before the shared delete, while the selection still stands as the
// player left it. The blanked name then marks the entry as gone in the list in memory.
void Dos94_register_Delete_Pilot_Record(void) {
  int position = 0;
  const bool found = g_RegisterActivePilot >= 0 && register_Index_To_Pilot(g_RegisterActivePilot, &position);
  register_Delete_Pilot_Record();
  if (found) g_RegisterFastPilots[position].name[0] = '\0';
}

// The exit codes are the ids of the dialog's buttons: 1 Delete, 3 Revive, 2 Cancel. The file is
// changed first and the list in memory only when that succeeded, so the two agree after a failure.
// Cancel still reaches the end, where the panel and view are redrawn.
void Dos94_Register_CompleteDeletion(int16_t exit_code) {
  const RegisterFastPilotRecord* selected = Selected();
  char message[128];
  if (exit_code == 1 && selected) {
    if (Dos94PilotFile_Remove(g_RegisterNameField, message, sizeof message)) {
      Dos94_register_Delete_Pilot_Record();
    } else {
      // The file is still there: so is its pilot, and the player sees that
      // the delete did not happen.
      Notice(DOS94_REGISTER_DELETE_FAILED);
    }
  } else if (exit_code == 3 && selected) {
    // Selected() gives a const pointer, so the entry is looked up again to be written. Masking
    // with 0xff00 clears the status and keeps the high byte: 0x0302 becomes 0x0300, and the
    // button's label goes back to "Delete Pilot".
    int position = 0;
    if (Dos94PilotFile_Revive(selected->name, message, sizeof message) &&
        register_Index_To_Pilot(g_RegisterActivePilot, &position))
      g_RegisterFastPilots[position].status_rank &= 0xff00;
    else
      Notice(DOS94_REGISTER_DELETE_FAILED);
  }
  StartPanel(kPanelIdle);
  xview_Refresh_View();
}

// ---------------------------------------------------------------------------
// The delete dialog

namespace {

void DeleteDialogCleanup(VarnelInput* root) { xinput_Free_Inputs(root); }

void DeleteDialogDone(int16_t exit_code, void*, void*, void*) {
  // Key-button mode is switched off again only if it was off when the dialog opened.
  if (!s.keys_were_buttons) xio_Clear_Key_Buttons();
  // When the program is quitting, the exit code is ignored and no pilot file is touched.
  if (g_quitRequested) return;
  Dos94_Register_CompleteDeletion(exit_code);
}

// The button's id becomes the dialog's exit code, which DeleteDialogDone passes on to
// Dos94_Register_CompleteDeletion.
void DeleteButtonUser(VarnelInput* button, int32_t) {
  if (button && xinpattr_Get_Input_Selected(button)) xdialog_Set_Dialog_Exit(button->id);
}

void DrawDialogButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect*, int16_t) {
  if (!button) return;
  const int16_t pressed = xbtnpush_Get_Button(button)->armed;
  xstyle_Style_Paint_Button(aligned, pressed);
  xstyle_Style_Small_Button_Text(xbtnpush_Get_Button_Label(button), aligned, pressed);
}

}  // namespace

// Returns the root for the caller to schedule and own, or null when it cannot be allocated. A
// captured or killed pilot gets the "Modify Pilot" title and a third choice, Revive.
VarnelInput* Dos94_register_Build_Delete_Dialog(void) {
  const RegisterFastPilotRecord* selected = Selected();
  const bool modify = Lost(selected);
  std::snprintf(s.delete_title, sizeof s.delete_title, "%s %s?", modify ? "Modify Pilot" : "Delete Pilot",
                g_RegisterNameField);
  VarnelRect rect;
  xrect_Set_Rect(&rect, 0, 0, 180, 46);
  VarnelInput* root = xinput_Alloc_Dialog_Input(nullptr, &rect, 0, 0);
  if (!root) return nullptr;
  root->align_x = root->align_y = 1;
  root->draw_function = Dos94_register_idraw_Delete_Input;
  root->update_function = Dos94_register_iupdate_Delete_Input;
  root->mouse_mode = VARNEL_MOUSE_NONE;
  const struct {
    const char* label;
    int16_t exit, left;
  } buttons[3] = {{"Delete\0", 1, 4}, {"Revive\0", 3, 65}, {"Cancel\0", 2, 126}};
  for (const auto& b : buttons) {
    // The other two keep their places, so an active pilot's dialog has a gap in the middle, at 65
    // to 115.
    if (b.exit == 3 && !modify) continue;
    VarnelRect r;
    xrect_Set_Rect(&r, b.left, 26, (int16_t)(b.left + 50), 42);
    if (VarnelInput* button = xbtnpush_Alloc_Button(root, &r, 0, DeleteButtonUser, b.label, b.exit))
      button->draw_function = DrawDialogButton;
  }
  return root;
}

void Dos94_register_idraw_Delete_Input(VarnelInput*, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!refresh) return;
  xpaint_Paint_Clipped_Rect(aligned, 0);
  xpaint_Frame_Clipped_Rect(aligned, 16);
  VarnelRect inside = *aligned;
  // Drawn one pixel in, so the border does not cover the frame line just painted.
  xrect_Inset_Rect(&inside, 1, 1);
  xstyle_Style_Paint_Border(&inside, 0);
  VarnelRect strip = inside;
  strip.bottom = (int16_t)(strip.top + 14);
  Dos94Screen_PrintCenteredShadowed(s.delete_title, &strip, 0, 15);
}

// Moves the mouse pointer among the three places of the dialog. Returning 0 for other keys leaves
// them unhandled here.
int16_t Dos94_register_iupdate_Delete_Input(VarnelInput*, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t,
                                            int16_t, int16_t, int16_t) {
  const int step = key == SHELL_KEY_LEFT || key == SHELL_KEY_UP ? -1 : key == SHELL_KEY_RIGHT || key == SHELL_KEY_DOWN ? 1 : 0;
  if (!step) return 0;
  // Adding 3 keeps the remainder from going negative in C++: from 0 a step left gives (0 - 1 + 3)
  // % 3 = 2, the Cancel place.
  s.delete_focus = (int16_t)((s.delete_focus + step + 3) % 3);
  xio_Set_Mouse_Position(g_dos94RegisterDeleteX[s.delete_focus], g_dos94RegisterDeleteY[s.delete_focus]);
  return 1;
}

namespace {

void OpenDeleteDialog(void) {
  if (!Selected() || xdialog_Is_Sub_Dialog_Pending()) return;
  // Noted before the mode is switched on, since DeleteDialogDone needs the earlier setting.
  s.keys_were_buttons = xio_Is_Key_Buttons();
  xio_Set_Key_Buttons();
  // Starts on the middle place: Revive for a lost pilot, and for an active one the gap, so the
  // pointer rests on neither Delete nor Cancel.
  s.delete_focus = 1;
  xio_Set_Mouse_Position(g_dos94RegisterDeleteX[1], g_dos94RegisterDeleteY[1]);
  VarnelInput* root = Dos94_register_Build_Delete_Dialog();
  if (root) xdialog_Schedule_Owned_Sub_Dialog(root, DeleteDialogCleanup, DeleteDialogDone, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Inputs

int16_t Dos94_register_iupdate_Register(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                        uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y) {
  // The 1998 door: an empty name, a captured or killed pilot and a file
  // that did not list are refused; a release lets the pilot through.
  return register_iupdate_Register(input, aligned, clip, key, left, right, x, y);
}

// Key 0 skips the edit and just selects the field. Marking the field selected is what lets
// Dos94_register_iuser_Pilot_Name act on the new text; a refused key returns 0 and selects
// nothing.
int16_t Dos94_register_iupdate_Reg_String_Button(VarnelInput* field, const VarnelRect*, const VarnelRect*,
                                                 uint16_t key, int16_t, int16_t, int16_t, int16_t) {
  if (!field) return 0;
  if (key && !Dos94_register_Edit_Name(g_RegisterNameField, key)) return 0;
  xinpattr_Selected_Input(field);
  Refresh(field);
  return 1;
}

// Matches the text against the list first, so that the panel's wait ends with the right pilot
// selected. Each accepted key restarts that wait, which spares a file read per letter. An empty
// name goes straight to idle and a blank panel.
void Dos94_register_iuser_Pilot_Name(VarnelInput* field, int32_t) {
  if (!field || !xinpattr_Get_Input_Selected(field)) return;
  Dos94_register_xuser_Pilot_Name(g_RegisterNameField);
  StartPanel(g_RegisterNameField[0] ? kPanelAsked : kPanelIdle);
}

void Dos94_register_iuser_Pilot_Button(VarnelInput* button, int32_t) {
  if (!button || !xinpattr_Get_Input_Selected(button)) return;
  switch (button->id) {
    case kBack:
    case kForward:
      register_Turn_Page(button->id);
      // The whole root is redrawn, as both the list and the page label change.
      Refresh(s.root);
      xview_Refresh_View();
      break;
    case kLog:
    case kMerits:
      // A typed name that is not listed becomes a new pilot, unless a file
      // of that name is there (damaged or left off the list): that file is
      // kept and the door's message says why.
      if (register_Pilot_Button(button->id) < 0) Notice((int16_t)(register_Door_State(1, 0) - 2));
      break;
    case kDelete:
      OpenDeleteDialog();
      break;
    default:
      break;
  }
}

namespace {

int16_t UpdateList(VarnelInput* list, const VarnelRect* aligned, const VarnelRect*, uint16_t key, int16_t left,
                   int16_t right, int16_t x, int16_t y) {
  if (key || !list) return 0;
  // A release of the right button counts only while the left one reports nothing, so one call
  // handles at most one click.
  const bool release = left == VARNEL_BUTTON_RELEASED || (right == VARNEL_BUTTON_RELEASED && !left);
  if (release) Dos94_register_Click_List(x, y, (int16_t)(aligned->right - aligned->left));
  return 1;
}

void DrawList(VarnelInput*, const VarnelRect* aligned, const VarnelRect* clip, int16_t refresh) {
  if (!refresh) return;
  DrawBack(s.list_back, aligned, clip);
  const int16_t middle = (int16_t)((aligned->left + aligned->right) / 2);
  // The shadow setting belongs to the font and not to this input, so it is put back at the end if
  // it was off.
  const int16_t shadowed = xfont_Is_FontID_Shadow(1);
  xfont_Enable_FontID_Shadow(1);
  for (int slot = 0; slot < DOS94_REGISTER_PAGE_SIZE; ++slot) {
    const int position = g_RegisterPilotOffset + slot;
    RegisterFastPilotRecord entry;
    // An empty position is skipped and the loop goes on, so the remaining slots keep their places.
    if (!register_Index_To_Pilot_Record(position, &entry)) continue;
    const int16_t x = slot < 10 ? (int16_t)(aligned->left + 1) : (int16_t)(middle + 2);
    // Slots 0 to 9 fill the left column and the rest the right one: slot 13 is row 3 on the right,
    // 22 pixels below the top. Dos94_register_Click_List inverts this, so change both together.
    const int16_t y = (int16_t)(aligned->top + 1 + 7 * (slot % 10));
    // The selection wins over the status: a killed pilot that is selected shows in 14, not in 4.
    const uint8_t colour = position == g_RegisterActivePilot ? 14 : EntryStatus(&entry) ? 4 : 15;
    xfont_Print_Clipped_Text(entry.name, x, y, 1, colour);
  }
  if (!shadowed) xfont_Disable_FontID_Shadow(1);
}

void DrawPageLabel(VarnelInput*, const VarnelRect* aligned, const VarnelRect*, int16_t) {
  Dos94Screen_DrawPageLabel(aligned, g_RegisterCurrentPage, g_RegisterPageCount, 1);
}

void DrawButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clip, int16_t) {
  if (!button) return;
  if (button->id == kBack || button->id == kForward) {
    Dos94Screen_DrawArrow(button, aligned, clip, button->id == kForward);
    return;
  }
  Dos94Screen_DrawTextButton(button, aligned);
}

void DrawName(VarnelInput* field, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!field) return;
  if (refresh) {
    xpaint_Paint_Clipped_Rect(aligned, 0);
    xfont_Print_Clipped_Text(g_RegisterNameField, (int16_t)(aligned->left + 2), (int16_t)(aligned->top + 1), 0, 38);
  }
  const bool active = xinpattr_Is_Input_Active(field) && strnlen(g_RegisterNameField, 9) < DOS94_REGISTER_NAME_MAX;
  const int16_t x = (int16_t)(aligned->left + xfont_Get_String_Width_0(0, g_RegisterNameField) + 4);
  // Drawn on every call and not just on a refresh, so that it can blink: colour 0 is the field's
  // own ground and wipes the line. It starts two pixels after the text, which itself begins two
  // pixels in.
  xpaint_Horiz_Clipped_Line(x, (int16_t)(aligned->top + 7), 5, active && xio_Blink() ? 38 : 0);
}

// A label and the rule 6 pixels under it.
void Label(const char* text, const VarnelRect* r, int16_t x, int16_t y, uint8_t colour) {
  xfont_Print_Clipped_Text(text, x, y, 1, colour);
  xpaint_Horiz_Clipped_Line((int16_t)(r->left + 3), (int16_t)(y + 6), (int16_t)(r->right - r->left - 5), 1);
}

// Reads g_RegisterPilotData, so LoadPanelPilot must have run. For a typed name with no pilot
// behind it that record is all zero bytes. Both fonts' shadow settings are saved and restored, as
// in the list.
void DrawDetails(const VarnelRect* r) {
  const int16_t x = (int16_t)(r->left + 4);
  const int16_t shadow0 = xfont_Is_FontID_Shadow(0), shadow1 = xfont_Is_FontID_Shadow(1);
  xfont_Enable_FontID_Shadow(0);
  xfont_Enable_FontID_Shadow(1);
  const KsPilotRecord* record = &g_RegisterPilotData;
  Label("Name", r, x, (int16_t)(r->top + 4), 40);
  const int status = Dos94PilotFile_Status(record);
  if (status == 1 || status == 2)
    xfont_Print_Clipped_Text(kLostStatus[status], (int16_t)(r->left + 26), (int16_t)(r->top + 4), 1, 14);
  xfont_Print_Clipped_Text(g_RegisterNameField, x, (int16_t)(r->top + 12), 0, 47);
  Label("Rank", r, x, (int16_t)(r->top + 22), 62);
  xfont_Print_Clipped_Text(Dos94PilotFile_Text(kRankNames, DOS94_PILOT_RANKS, Dos94PilotFile_Rank(record), "?"), x,
                           (int16_t)(r->top + 30), 0, 61);
  Label("TOD Score", r, x, (int16_t)(r->top + 40), 54);
  char score[16];
  std::snprintf(score, sizeof score, "%lu", (unsigned long)record->points);
  xfont_Print_Clipped_Text(score, x, (int16_t)(r->top + 48), 0, 55);
  if (Dos94PilotFile_TourUnderWay(record)) {
    Label("Active Tour", r, x, (int16_t)(r->top + 58), 49);
    char tour[64];
    register_Tour_Name(Dos94PilotFile_Tour(record), tour, sizeof tour);
    // Listed in braces, a VarnelRect runs top, left, bottom, right, while xrect_Set_Rect takes
    // left, top, right, bottom.
    VarnelRect line = {(int16_t)(r->top + 66), r->left, (int16_t)(r->top + 74), r->right};
    xfont_Print_Centered_Text(tour, &line, 0, 50);
  }
  if (!shadow0) xfont_Disable_FontID_Shadow(0);
  if (!shadow1) xfont_Disable_FontID_Shadow(1);
}

// Clears the record first, so a pilot that is missing or does not load leaves nothing of the
// previous one on the panel. A failed load also empties the name, which the caller tests before
// drawing details.
void LoadPanelPilot(void) {
  std::memset(&g_RegisterPilotData, 0, sizeof g_RegisterPilotData);
  const RegisterFastPilotRecord* selected = Selected();
  if (!selected) return;
  char path[32];
  if (register_Pilot_File_Name(selected->name, path, sizeof path) && shipext_Load_Pilot(path, 0)) return;
  // Gone since the list was made: nobody is selected any more.
  g_RegisterNameField[0] = '\0';
  g_RegisterActivePilot = -1;
  Refresh(s.name);
}

}  // namespace

// Advances the wait; the drawing function below compares the count with 15 and ends it.
void Dos94_register_iuser_Pilot_Info(VarnelInput* panel, int32_t) {
  if (panel && panel->word1 != kPanelIdle) panel->word2++;
}

// Drives the panel's states as well as drawing them. During the wait it refreshes the panel itself
// so that it is called again; once idle it draws only on request.
void Dos94_register_idraw_Pilot_Info(VarnelInput* panel, const VarnelRect* aligned, const VarnelRect* clip,
                                     int16_t refresh) {
  if (!panel) return;
  if (panel->word1 == kPanelAsked) {
    panel->word1 = kPanelAccessing;
    panel->word2 = 0;
  }
  if (panel->word1 == kPanelAccessing && panel->word2 <= 15) {
    DrawBack(s.panel_back, aligned, clip);
    // Bit 2 of the count makes the text blink: it shows at counts 4 to 7 and 12 to 15 and is
    // absent at 0 to 3 and 8 to 11.
    if (panel->word2 & 4) {
      const int16_t middle = (int16_t)((aligned->top + aligned->bottom) / 2);
      VarnelRect first = {(int16_t)(middle - 14), aligned->left, (int16_t)(middle - 4), aligned->right};
      VarnelRect second = {(int16_t)(middle - 5), aligned->left, (int16_t)(middle + 5), aligned->right};
      Dos94Screen_PrintCenteredShadowed("accessing", &first, 0, 2);
      Dos94Screen_PrintCenteredShadowed(g_RegisterNameField, &second, 0, 2);
    }
    Refresh(panel);
    return;
  }
  // Count 16 or more: the wait is over. Idle is set before the load, so the file is read once for
  // each request.
  if (panel->word1 == kPanelAccessing) {
    panel->word1 = kPanelIdle;
    panel->word2 = 0;
    LoadPanelPilot();
    DrawBack(s.panel_back, aligned, clip);
    if (g_RegisterNameField[0]) DrawDetails(aligned);
    return;
  }
  if (!refresh) return;
  DrawBack(s.panel_back, aligned, clip);
  if (g_RegisterNameField[0]) DrawDetails(aligned);
}

void Dos94_register_idraw_ListMessage(VarnelInput*, const VarnelRect* aligned, const VarnelRect* clip, int16_t) {
  const int16_t m = s.message_shown;
  if (m < 0 || m > DOS94_REGISTER_DELETE_FAILED) return;
  DrawBack(s.message_back, aligned, clip);
  // The failed-delete message has its own lines here, outside g_RegisterMessages, so it must not
  // be used as an index into that table.
  const char* const* lines = m == DOS94_REGISTER_DELETE_FAILED ? kDeleteFailed : g_RegisterMessages[m];
  const uint8_t colour = m == 0 ? 15 : 4;
  const int16_t middle = (int16_t)((aligned->top + aligned->bottom) / 2);
  const int16_t height = xfont_Get_FontID_Height(0);
  for (int line = 0; line < 2; ++line) {
    // The two lines sit 5 pixels either side of the middle. With a font 8 high they cover middle -
    // 9 to middle - 1 and middle + 1 to middle + 9.
    const int16_t centre = (int16_t)(middle + (line ? 5 : -5));
    VarnelRect r = {(int16_t)(centre - height / 2), aligned->left, (int16_t)(centre - height / 2 + height),
                    aligned->right};
    Dos94Screen_PrintCenteredShadowed(lines[line], &r, 0, colour);
  }
}

// ---------------------------------------------------------------------------
// Actors

namespace {

// Moves one frame per call, opening while the door's message is 0 and closing otherwise. It asks
// register_Message_Shown and not s.message_shown, so a notice over the list does not move the
// door.
void UpdateDoor(VarnelActor* door, int32_t) {
  if (!door) return;
  const int16_t before = door->state;
  if (register_Message_Shown() == 0) {
    if (door->state == 0) register_PlaySoundCue(2);
    if (door->state + 1 < door->frame_count) xactor_Set_Actor_State(door, (int16_t)(door->state + 1), 0);
  } else {
    // Heard as the door leaves its last frame. The frame_count test matters for a one-frame door,
    // where state 0 is also the last and the cue would repeat at every call.
    if (door->frame_count > 1 && door->state == door->frame_count - 1) register_PlaySoundCue(3);
    if (door->state > 0) xactor_Set_Actor_State(door, (int16_t)(door->state - 1), 0);
  }
  if (door->state != before) xactor_Refresh_Actor(door);
}

// Head, body and arm are separate actors, each with its own step picked by its tag. A refusal,
// message 1 or above, moves the step up to 3 and its end brings it back to 0, one step on odd view
// times only, which is half speed.
void UpdateSoldier(VarnelActor* part, int32_t view_time) {
  if (!part || part->tag < 0 || part->tag > 2) return;
  int16_t& step = s.soldier_steps[part->tag];
  const bool requested = register_Message_Shown() >= 1;
  if (view_time & 1) {
    if (requested && step < 3) ++step;
    else if (!requested && step > 0) --step;
  }
  if (requested && step == 2) register_PlaySoundCue(1);
  part->x = 0;
  part->y = part->tag == 0 ? 0 : 1;
  xactor_Set_Actor_State(part, kSoldierFrames[part->tag][step], 0);
}

// The key is variant x 100 + count, so 209 is variant 2 at count 9. The count runs down, so the
// larger keys come first: variant 0 sets layer 0 to 4 at 25, to 0 at 17 and to 1 at 9. A case
// changes just the layers it names and the others hold. Counts must stay below 100 to keep the
// variants apart.
void SetLayers(int variant, int16_t count) {
  int16_t* l = s.robot_layers;
  switch (variant * 100 + count) {
    case 9: l[0] = 1; break;
    case 17: l[0] = 0; break;
    case 25: l[0] = 4; break;
    case 109: l[0] = 1, l[1] = 1; break;
    case 117: l[1] = 2; break;
    case 125: l[1] = 1; break;
    case 209: l[2] = 1, l[0] = 2; break;
    case 213: l[0] = 4; break;
    case 217: l[2] = 2; break;
    case 225: l[2] = 1; break;
    case 305: l[2] = 1; break;
    case 309: l[0] = 4, l[1] = 1; break;
    case 313: l[2] = 0, l[0] = 2; break;
    case 317: l[0] = 1, l[1] = 2; break;
    case 325: l[1] = 1; break;
    default: break;
  }
}

// user1 is a countdown from 40 to 55 and user2 one of four movements. Down to 32 the robot rests
// with its layers at 0, which is 9 to 24 calls; from 31 to 1 SetLayers plays the movement, and
// then a new pair is drawn.
void UpdateRobot(VarnelActor* robot, int32_t view_time) {
  if (!robot) return;
  if (view_time == 0 || robot->user1 < 1) {
    robot->user1 = (int16_t)(40 + KsCrtRandom_Next() % 16);
    robot->user2 = (int16_t)(KsCrtRandom_Next() % 4);
  }
  if (robot->user1 >= 32) std::memset(s.robot_layers, 0, sizeof s.robot_layers);
  else SetLayers(robot->user2, robot->user1);
  robot->user1--;
  xactor_Refresh_Actor(robot);
}

void DrawRobot(VarnelActor* robot, const VarnelRect* view, const VarnelRect* clip, int16_t x, int16_t y,
               int16_t refresh) {
  if (!robot || !refresh) return;
  // Frame 0 is the base and the layers go over it, each from its own range: 1 to 5, 6 to 8 and 10
  // to 12 for the values SetLayers gives. A larger layer value would run into the next range.
  Dos94Screen_DrawFrames(robot, view, clip, x, y,
                         {0, (int16_t)(s.robot_layers[0] + 1), (int16_t)(s.robot_layers[1] + 6),
                          (int16_t)(s.robot_layers[2] + 10)});
}

void DrawBackground(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip, int16_t x, int16_t y,
                    int16_t refresh) {
  if (!refresh) return;
  // The scene turns off the view's own erasing, so the ground is painted here before the delta
  // goes on top.
  xpaint_Paint_Clipped_Rect(clip, 0);
  xactdelt_Draw_Delta_Actor(actor, view, clip, x, y, refresh);
}

VarnelInput* Button(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id, const char* label) {
  VarnelRect rect;
  xrect_Set_Rect(&rect, left, top, right, bottom);
  VarnelInput* button = xbtnpush_Alloc_Button(s.root, &rect, 0, Dos94_register_iuser_Pilot_Button, label, id);
  if (button) button->draw_function = DrawButton;
  s.buttons[id] = button;
  return button;
}

void BuildInputs(void) {
  s.root = Dos94Screen_Input(nullptr, 0, 0, 320, 200);
  if (!s.root) return;
  if ((s.door_input = Dos94Screen_Input(s.root, 0, 42, 34, 182))) {
    s.door_input->mouse_mode = VARNEL_MOUSE_HOVER;
    s.door_input->update_function = Dos94_register_iupdate_Register;
    s.door_input->user_function = register_iuser_Register;
  }
  if ((s.list = Dos94Screen_Input(s.root, 111, 94, 185, 166))) {
    s.list->update_function = UpdateList;
    s.list->draw_function = DrawList;
  }
  // Same rectangle as the list. It starts hidden to agree with the initial s.message_shown of -1,
  // since ShowMessage acts only on a change.
  if ((s.message = Dos94Screen_Input(s.root, 111, 94, 185, 166))) {
    s.message->mouse_mode = VARNEL_MOUSE_NONE;
    s.message->draw_function = Dos94_register_idraw_ListMessage;
    xinpattr_Hide_Input(s.message);
  }
  // The page bar (109, 168)-(182, 184): the arrows at its ends, the label
  // between them.
  Button(109, 168, 123, 184, kBack, "\0");
  Button(168, 168, 182, 184, kForward, "\0");
  if ((s.label = Dos94Screen_Input(s.root, 124, 169, 167, 183))) {
    s.label->id = 1;
    s.label->mouse_mode = VARNEL_MOUSE_NONE;
    s.label->draw_function = DrawPageLabel;
  }
  VarnelRect field;
  xrect_Set_Rect(&field, 118, 185, 178, 194);
  if ((s.name = register_Alloc_Input_Reg_String_Button(s.root, &field, 0, Dos94_register_iuser_Pilot_Name,
                                                       g_RegisterNameField, 1, 0))) {
    s.name->update_function = Dos94_register_iupdate_Reg_String_Button;
    s.name->draw_function = DrawName;
  }
  if ((s.panel = Dos94Screen_Input(s.root, 207, 93, 279, 194))) {
    s.panel->user_function = Dos94_register_iuser_Pilot_Info;
    s.panel->draw_function = Dos94_register_idraw_Pilot_Info;
  }
  Button(207, 174, 232, 184, kLog, "Log\0");
  Button(234, 174, 279, 184, kMerits, "Merits\0");
  Button(207, 186, 279, 196, kDelete, "Delete Pilot\0");
  // Hidden until a name is entered; Dos94_register_end_View decides that at each update.
  for (int id : {kLog, kMerits, kDelete})
    if (s.buttons[id]) xinpattr_Hide_Input(s.buttons[id]);
}

// The background, door and soldier parts are looked up by name once the film has been loaded,
// while the robot and the three backs come straight from the library. An actor that is not found
// is skipped.
void BuildActors(ShellContext* shell) {
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  s.film = xfilm_Res_Film(s.library, "pilot", &canvas, 0, 0, 0);
  if (s.film && shell) xfilm_Set_Film_Def_Palette(s.film, shell->palette);
  if (VarnelActor* back = xactor_Find_Actor(VARNEL_ACTOR_DELT, "pilot")) {
    back->draw_function = DrawBackground;
    xactor_Non_Refreshable_Actor(back);
  }
  if ((s.door = xactor_Find_Actor(VARNEL_ACTOR_ANIM, "door"))) {
    s.door->user_function = UpdateDoor;
    xactor_Non_Refreshable_Actor(s.door);
  }
  const char* const soldiers[3] = {"grdhed01", "grdbdy03", "grdarm02"};
  for (int16_t p = 0; p < 3; ++p) {
    s.soldiers[p] = xactor_Find_Actor(VARNEL_ACTOR_ANIM, soldiers[p]);
    if (!s.soldiers[p]) continue;
    s.soldiers[p]->user_function = UpdateSoldier;
    // The tag is the row of kSoldierFrames and the index of the part's step, so the order of the
    // names above must match that table.
    s.soldiers[p]->tag = p;
  }
  if ((s.robot = xactanim_Res_Anim_Actor(s.library, "robot", &canvas, 0, 0, 50))) {
    s.robot->user_function = UpdateRobot;
    s.robot->draw_function = DrawRobot;
  }
  // Taken off the view's list, because the inputs draw these backs themselves. ReleaseScene
  // therefore has to free them one by one.
  s.list_back = Dos94Screen_OffList(xactdelt_Res_Delta_Actor(s.library, "nameback", &canvas, 0, 0, 0));
  s.message_back = Dos94Screen_OffList(xactdelt_Res_Delta_Actor(s.library, "namebck2", &canvas, 0, 0, 0));
  s.panel_back = Dos94Screen_OffList(xactdelt_Res_Delta_Actor(s.library, "infoback", &canvas, 0, 0, 0));
}

}  // namespace

// Waits until the film stands at frame 1, and then moves the frame on itself so that the next call
// fails the test.
void Dos94_register_user_Music(VarnelSound* music, int32_t) {
  if (!music || !s.film || s.film->current_frame != 1) return;
  soundext_Start_Resource_Sound(music);
  xsound_Set_Sound_Keep(music);
  soundext_FadeVolume(music, 95, 300);
  s.film->current_frame++;  // started once
}

// Runs at each view update, and the order counts: the list is rebuilt first, then the typed name
// is matched against it, and only then is the selection read for the buttons.
void Dos94_register_end_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  // The pilot files are listed again at these two times only. The directory must be read before
  // the records are built from it, and the player's own pilot is chosen from the finished list.
  if (view_time == 0 || view_time == -1) {
    xfiledir_Read_Directory(&s_directory);
    xcursor_Set_Cursor(1);
    register_Build_Fast_Pilot_Record(&s_directory);
    xcursor_Set_Cursor(0);
    register_Set_Your_Reg_Pilot();
    if (g_RegisterActivePilot >= 0) {
      Refresh(s.name);
      StartPanel(kPanelAsked);
    }
  }
  Dos94_register_xuser_Pilot_Name(g_RegisterNameField);

  const bool named = g_RegisterNameField[0] != '\0';
  const RegisterFastPilotRecord* selected = Selected();
  Dos94Screen_ShowInput(s.buttons[kLog], named);
  Dos94Screen_ShowInput(s.buttons[kMerits], named);
  // Log and Merits need just a name, since they can create a pilot; Delete needs a pilot that is
  // listed.
  Dos94Screen_ShowInput(s.buttons[kDelete], named && selected);
  if (named && selected && s.buttons[kDelete]) {
    const int16_t modify = Lost(selected) ? 1 : 0;
    // The label is set only when it changes. The starting value of -1 matches neither 0 nor 1, so
    // the first selected pilot always sets it.
    if (modify != s.delete_label) {
      xbtnpush_Set_Button_Name(s.buttons[kDelete], modify ? "Modify Pilot\0" : "Delete Pilot\0");
      s.delete_label = modify;
    }
    xview_Refresh_View();
  }
  if (s.notice_frames > 0) s.notice_frames--;
  ShowMessage(CurrentMessage());
  Refresh(s.root);

  if (view_time == 2 && shellext_Get_Cur_Scene() == 26) register_PlaySpeech(0, 0);
  // 11 rows of 5 cells, the 55 entries of the two tables.
  Dos94Screen_FocusByKey(&g_RegisterNavigationIndex, g_dos94RegisterNavX, g_dos94RegisterNavY, 11, 5);
}

// Returns 0 when the library does not open, before any state is touched.
int16_t Dos94_Register(ShellContext* shell) {
  VarnelResFile* library = Dos94Screen_OpenLibrary("register.vrf");
  if (!library) return 0;
  // Must come before the assignments below, as it zeroes s and resets the page size.
  ReleaseScene(nullptr);
  s.library = library;
  // Zero would not do for these two: 0 is a real message, and it is also the label state for
  // "Delete Pilot".
  s.message_shown = -1;
  s.delete_label = -1;
  // Index 54 is (243, 191) in the tables, the position given to the mouse below, so the first
  // arrow key moves on from where the pointer is.
  g_RegisterNavigationIndex = 54;
  xio_Set_Mouse_Position(243, 191);
  g_RegisterTourParagraph = shell && shell->library ? xparagrp_Res_Paragraph(shell->library, "tours") : 0;
  KsRegister_Reset();
  // ReleaseScene sets the shared page size back when the scene finishes.
  g_RegisterPageSize = DOS94_REGISTER_PAGE_SIZE;
  BuildActors(shell);
  BuildInputs();
  xfiledir_Init_Directory(&s_directory, ".PLT", 0);
  register_OpenMusic(library, s.film);
  if (ShellPreferences_GetMusicEnabled())
    if (VarnelSound* music = xsound_Find_Gmid("security")) xsound_Set_Sound_User_Function(music, Dos94_register_user_Music);
  register_LoadSoundEffects(library, s.film);
  xview_Set_View_Update_Function(Dos94_register_end_View);
  xview_Disable_All_View_Erase();
  xio_Set_Key_Buttons();
  Ostrel_LogInfo("ks.frontend", "DOS pilot registration open");
  return KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
