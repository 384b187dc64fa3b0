/*
 * Runs the film room, where a recorded mission film is picked, deleted or sent to be played.
 * Dos94_filmview_FilmView resets the state, opens the library and the room's film and starts the
 * view, whose update function, Dos94_filmview_end_View, decides what happens next. Near the end of
 * the film that function brings up the list dialog, waits for its result and sets the scene to
 * leave for. The dialog's inputs report back through dialog exit codes, and the delete question
 * runs as a sub-dialog on top. The inputs are shared through s_room, the listing and selection
 * through the g_filmview variables.
 */
#include "dos94/frontend/dos94_filmview.h"

#include <cstdio>
#include <cstring>

#include "dos94/frontend/dos94_screen.h"
#include "dos94/frontend/dos94_widgets.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/record/recording_file.h"
#include "varnel/xcursor.h"
#include "varnel/xdialog.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xres.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"

namespace {

const char kCategory[] = "ks.frontend";
enum : int16_t {
  kPage = FILMVIEW_PAGE_ENTRIES,
  // The list dialog and the list inside it.
  kDialogWidth = 180,
  kDialogHeight = 134,
  kDialogTop = 14,
  kListLeft = 4,
  kListTop = 12,
};

// Cleared as a whole on each entry to the room. The input pointers may be null when an input could
// not be made, so they are tested before use.
struct Room {
  // Null when the library lacks the film; the view then acts as if the film had ended.
  VarnelFilm* film;
  int16_t chosen;             // a film was chosen: the room leaves when its film ends
  int16_t options_requested;  // outcome 17: the settings were asked for once
  VarnelInput* list;
  VarnelInput* page_label;
  VarnelInput* load;
  VarnelInput* remove;
  // Set while the delete question is up, which also keeps a second one from being opened.
  VarnelInput* delete_dialog;
  // The key-button mode found before the delete question, so that its end can put it back.
  int16_t delete_keys_were_buttons;
};
Room s_room;
// Room for eight characters and the terminator, which "filmview" and "filmload" fill exactly.
char s_filmName[9] = "filmview";  // the room's film, kept between visits

// Whether a text formatted into `out` fitted; a cut text is no text at all
// (a cut film name would name another film).
bool Fitted(int written, char* out, size_t capacity) {
  // snprintf returns the length the whole text needs, so a result equal to the capacity already
  // means a cut: 8 characters fit into 9 bytes, 9 do not.
  if (written >= 0 && (size_t)written < capacity) return true;
  out[0] = '\0';
  return false;
}
bool CopyName(char* out, size_t capacity, const char* name) {
  return Fitted(std::snprintf(out, capacity, "%s", name), out, capacity);
}

void RefreshList(void) {
  if (s_room.list) xinpattr_Refresh_Input(s_room.list);
  if (s_room.page_label) xinpattr_Refresh_Input(s_room.page_label);
  xdialog_Refresh_Active_Dialog();
}

// Once an exit is set, Dos94_filmview_end_View returns early and takes no further decision.
void Leave(int16_t scene) { xerror_Set_Varnel_Exit(scene); }

// The page arrows: the page steps with wrap-around and its first film
// becomes the active one.
void PageUser(VarnelInput* input, int32_t) {
  if (!input || !xinpattr_Get_Input_Selected(input)) return;
  FilmView_TurnPage(input->id == 0 ? -1 : 1);
  RefreshList();
}

// A dialog's root input of `width` x `height` at `top`, aligned.
VarnelInput* DialogRoot(int16_t top, int16_t width, int16_t height, int32_t align_y) {
  VarnelRect r;
  xrect_Set_Rect(&r, 0, top, width, (int16_t)(top + height));
  VarnelInput* root = xinput_Alloc_Dialog_Input(nullptr, &r, 0, 0);
  if (!root) return nullptr;
  // Alignment 1 centres the dialog across the screen, which is why its rectangle can start at x 0.
  xinpattr_Set_Input_Allign(root, 1, align_y);
  root->mouse_mode = VARNEL_MOUSE_NONE;
  return root;
}

// Makes an input placed relative to its parent, or returns null when none could be allocated. With
// alignment 2 the offsets count from the right or bottom edge, so the same rectangle can serve a
// left and a right button.
VarnelInput* Child(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom, int32_t align_x,
                   int32_t align_y, int16_t id) {
  VarnelRect r;
  xrect_Set_Rect(&r, left, top, right, bottom);
  VarnelInput* input = xinput_Alloc_Input(parent, &r, 0, 0);
  if (!input) return nullptr;
  input->id = id;
  xinpattr_Set_Input_Allign(input, align_x, align_y);
  return input;
}

// The delete question's end: a confirmed deletion removes the film; one
// that fails keeps it listed and says so in the dialog.
void DeleteCleanup(VarnelInput* root) {
  xinput_Free_Inputs(root);
  s_room.delete_dialog = nullptr;
}

void DeleteComplete(int16_t exit_code, void*, void*, void*) {
  // Key buttons are switched off only if they were off before the question; otherwise the list
  // dialog underneath would lose the mode it set for itself.
  if (!s_room.delete_keys_were_buttons) xio_Clear_Key_Buttons();
  // Exit code 1 is the id of the Delete Film button; any other code leaves the film alone.
  if (exit_code == 1 && g_filmviewSelectedName[0]) {
    FilmView_DeleteSelected();
    // With the last film gone there is nothing to load or delete, so both buttons go, as they do
    // when the dialog is built on an empty list.
    if (g_filmviewEntryCount == 0) {
      if (s_room.load) xinpattr_Hide_Input(s_room.load);
      if (s_room.remove) xinpattr_Hide_Input(s_room.remove);
    }
  }
  RefreshList();
}

// The button's id becomes the dialog's exit code, which DeleteComplete receives.
void DeleteButtonUser(VarnelInput* input, int32_t) {
  if (input && xinpattr_Get_Input_Selected(input)) xdialog_Set_Dialog_Exit(input->id);
}

void DeleteDraw(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!input || !aligned || !refresh) return;
  xpaint_Frame_Clipped_Rect(aligned, 16);
  VarnelRect inside = *aligned;
  xrect_Inset_Rect(&inside, 1, 1);
  xstyle_Style_Paint_Border(&inside, 0);
  char title[32];
  // The 32 bytes hold names of up to 18 characters: 12 for "Delete Film ", 18, the question mark
  // and the terminator. A longer name leaves the dialog without a title rather than asking about a
  // cut name.
  if (!Fitted(std::snprintf(title, sizeof title, "Delete Film %s?", g_filmviewSelectedName), title, sizeof title))
    return;
  VarnelRect strip = *aligned;
  strip.bottom = (int16_t)(strip.top + 14);
  // The font's shadow setting is shared, so it is noted here and switched off again below only if
  // it was off before.
  const int16_t shadowed = xfont_Is_FontID_Shadow(0);
  xfont_Enable_FontID_Shadow(0);
  xfont_Print_Centered_Text(title, &strip, 0, 15);
  if (!shadowed) xfont_Disable_FontID_Shadow(0);
}

// Screen points on the two buttons. The 180 x 46 dialog is centred at (70,77), so its buttons
// cover x 74 to 146 and 174 to 246, and y 103 to 119.
const int16_t kDeleteFocusX[2] = {112, 214}, kDeleteFocusY = 110;

void AskToDelete(void) {
  // Has to be read before the mode is set on the next line, or the old state would be lost.
  s_room.delete_keys_were_buttons = xio_Is_Key_Buttons();
  xio_Set_Key_Buttons();
  VarnelInput* root = Dos94_filmview_Build_Delete_Dialog();
  if (!root) return;
  g_FilmViewDeleteFocus = 0;
  // The pointer serves as the keyboard focus, so it starts on the button that focus 0 names.
  xio_Set_Mouse_Position(kDeleteFocusX[0], kDeleteFocusY);
  s_room.delete_dialog = root;
  // If the dialog is refused, the inputs just built are freed here and delete_dialog is cleared,
  // so a later press can try again.
  if (!xdialog_Schedule_Owned_Sub_Dialog(root, DeleteCleanup, DeleteComplete, nullptr)) {
    Ostrel_LogError(kCategory, "Film room: the delete question could not be shown");
    DeleteCleanup(root);
  }
}

}  // namespace

const char* Dos94_filmview_FilmName(void) { return s_filmName; }

VarnelInput* Dos94_filmview_Build_Delete_Dialog(void) {
  VarnelInput* root = DialogRoot(0, 180, 46, 1);
  if (!root) return nullptr;
  root->draw_function = DeleteDraw;
  root->update_function = Dos94_filmview_iupdate_Delete_Input;
  Dos94Widgets_Button(root, 4, 4, 76, 20, 0, 2, "Delete Film\0", 1, DeleteButtonUser, Dos94Widgets_DrawTextButton);
  Dos94Widgets_Button(root, 4, 4, 76, 20, 2, 2, "Exit\0", 2, DeleteButtonUser, Dos94Widgets_DrawTextButton);
  return root;
}

// With two buttons, any arrow key simply switches to the other one. Other keys return 0 and are
// left unhandled.
int16_t Dos94_filmview_iupdate_Delete_Input(VarnelInput*, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t,
                                            int16_t, int16_t, int16_t) {
  if (key != SHELL_KEY_UP && key != SHELL_KEY_DOWN && key != SHELL_KEY_LEFT && key != SHELL_KEY_RIGHT) return 0;
  g_FilmViewDeleteFocus = (int16_t)(g_FilmViewDeleteFocus ? 0 : 1);
  xio_Set_Mouse_Position(kDeleteFocusX[g_FilmViewDeleteFocus], kDeleteFocusY);
  return 1;
}

void Dos94_filmview_idraw_FV_File(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                  int16_t refresh) {
  if (!input || !aligned || !refresh) return;
  // This function draws the list, the dialog's root and its text buttons. The list is told apart
  // by its pointer, the root by id 0, and whatever remains is a button.
  if (input == s_room.list) {
    xpaint_Paint_Clipped_Bevel(aligned, 38, 26, 0, 1);
    VarnelRect inside = *aligned;
    xstyle_Style_Trim_TextField(&inside);
    const int16_t half = (int16_t)((inside.right - inside.left) / 2);
    xpaint_Paint_Clipped_Rect(&inside, 0);
    VarnelRect divider;
    xrect_Set_Rect(&divider, (int16_t)(inside.left + half - 1), inside.top, (int16_t)(inside.left + half),
                   inside.bottom);
    xpaint_Paint_Clipped_Rect(&divider, 49);
    for (int i = 0; i < kPage; ++i) {
      const int index = g_filmviewFirstShown + i;
      const FilmViewEntry* e = FilmView_Entry(index);
      if (!e) break;
      // Entries run down the left column and then the right, eight to a column: entry 10 of a page
      // stands in the right column, 16 rows below the top.
      const int16_t left = (int16_t)(inside.left + (i / 8) * half), top = (int16_t)(inside.top + 8 * (i % 8));
      // The index alone is not enough, since it may still point at a row when no film is active;
      // the name must be set too.
      const bool active = index == g_filmviewSelected && g_filmviewSelectedName[0];
      if (active) {
        VarnelRect bar;
        xrect_Set_Rect(&bar, left, top, (int16_t)(left + half - 1), (int16_t)(top + 7));
        xpaint_Paint_Clipped_Rect(&bar, 49);
      }
      const uint8_t colour = active ? 16 : 15;
      char size[16];
      std::snprintf(size, sizeof size, "%uK", (unsigned)e->size_kb);  // at most "65535K"
      xfont_Print_Clipped_Text(e->name, (int16_t)(left + 4), (int16_t)(top + 1), 1, colour);
      // Sizes are right-aligned, ending 9 pixels before the end of their column whatever their
      // width.
      xfont_Print_Clipped_Text(size, (int16_t)(left + half - 9 - xfont_Get_String_Width_0(1, size)),
                               (int16_t)(top + 1), 1, colour);
    }
    return;
  }
  if (input->id == 0) {
    // The dialog: its base and title; a failed deletion says so in its place.
    xstyle_Style_Paint_Base(aligned, 0);
    VarnelRect inside = *aligned;
    xstyle_Style_Trim_Button(&inside);
    const char* title = g_filmviewMessage[0] ? g_filmviewMessage : static_cast<const char*>(input->data);
    if (title) xfont_Print_Clipped_Text(title, (int16_t)(inside.left + 35), (int16_t)(inside.top + 1), 0, 26);
    return;
  }
  Dos94Widgets_DrawTextButton(input, aligned, clipped, refresh);
}

void Dos94_filmview_idraw_FilmView_Page(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*,
                                        int16_t refresh) {
  if (!input || !aligned || !refresh) return;
  xpaint_Paint_Clipped_Bevel(aligned, 38, 26, 0, 1);
  char text[24];
  if (Fitted(std::snprintf(text, sizeof text, "Page %d/%d", g_filmviewCurrentPage + 1, g_filmviewPageCount), text,
             sizeof text))
    xfont_Print_Centered_Text(text, aligned, 1, 15);
}

int16_t Dos94_filmview_iupdate_FV_File(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*, uint16_t key,
                                       int16_t left, int16_t right, int16_t x, int16_t y) {
  if (!input || !aligned || input != s_room.list) return 0;
  if (key) {
    // Enter arriving as a key closes the dialog with code 1, the same as Load Film.
    if ((key & 0xff) == 13) {
      xdialog_Set_Dialog_Exit(1);
      return 1;
    }
    // A negative focus means that the key does not move it, and the key is left unhandled.
    const int focus = FilmView_MoveFocus(g_filmviewFocusIndex, key);
    if (focus < 0) return 0;
    g_filmviewFocusIndex = (int16_t)focus;
    int16_t fx = 0, fy = 0;
    FilmView_FocusPoint(focus, &fx, &fy);
    // The pointer follows the focus, so a later press by key lands on the focused film.
    xio_Set_Mouse_Position((int16_t)(aligned->left + fx), (int16_t)(aligned->top + fy));
    return 1;
  }
  if (left != VARNEL_BUTTON_PRESSED && right != VARNEL_BUTTON_PRESSED) return 0;
  VarnelRect inside = *aligned;
  xstyle_Style_Trim_TextField(&inside);
  const int half = (inside.right - inside.left) / 2;
  // x and y count from the list's corner, so the width of the trimmed border is taken off first. A
  // press 20 pixels down inside the right half gives row 2 and column 8, the eleventh film of the
  // page.
  const int row = (y - (inside.top - aligned->top)) / 8;
  const int column = x - (inside.left - aligned->left) >= half ? 8 : 0;
  const int index = g_filmviewFirstShown + row + column;
  // Without the limit on row, a press below the eighth film on the left would give offset 8 and
  // pick the top film on the right. The index test covers a page that is not full.
  if (row >= 0 && row < 8 && index < g_filmviewEntryCount) {
    // Enter comes as the right button while keys act as buttons: it loads
    // the film at the pointer (the keyboard's focus) at once, where a click
    // only activates and a second click loads.
    const bool enter = right == VARNEL_BUTTON_PRESSED;
    // FilmView_Select stands first so that it also runs for Enter; behind the || it would be
    // skipped and the old film would be loaded.
    if (FilmView_Select(index, enter ? 0 : 1) || enter) xdialog_Set_Dialog_Exit(1);
    RefreshList();
  }
  return 1;
}

void Dos94_filmview_iuser_FV_File(VarnelInput* input, int32_t) {
  if (!input || !xinpattr_Get_Input_Selected(input)) return;
  switch (input->id) {
    case 2: xdialog_Set_Dialog_Exit(1); break;  // Load Film
    case 3: xdialog_Set_Dialog_Exit(2); break;  // Exit Film Room
    case 4:                                      // Delete Film
      if (g_filmviewSelectedName[0] && !s_room.delete_dialog) AskToDelete();
      break;
    case 5:  // View Last Film
      // The last film's name is put in as the selection, so that exit code 1 leads to it just as
      // it does to a film from the list.
      CopyName(g_filmviewSelectedName, sizeof g_filmviewSelectedName, g_ReplayClipName);
      xdialog_Set_Dialog_Exit(1);
      break;
    default: break;
  }
}

// Builds the list dialog and records in s_room the inputs that other functions refresh or hide.
// The listing must have been read before, because the entry count decides which buttons show. The
// title is kept by pointer and has to outlive the dialog.
VarnelInput* Dos94_filmview_Build_FV_File_Dialog(const char* title) {
  VarnelInput* root = DialogRoot(kDialogTop, kDialogWidth, kDialogHeight, 0);
  if (!root) return nullptr;
  root->id = 0;
  root->data = const_cast<char*>(title);  // a literal of the caller, not owned
  root->draw_function = Dos94_filmview_idraw_FV_File;
  s_room.list = Child(root, kListLeft, kListTop, kDialogWidth - kListLeft, 77, 0, 0, 1);
  if (s_room.list) {
    s_room.list->mouse_mode = VARNEL_MOUSE_PRESS;
    s_room.list->draw_function = Dos94_filmview_idraw_FV_File;
    s_room.list->update_function = Dos94_filmview_iupdate_FV_File;
  }
  // The ids 0 and 1 tell PageUser which way to turn.
  Dos94Widgets_Button(root, 4, 36, 18, 52, 0, 2, nullptr, 0, PageUser, Dos94Widgets_DrawArrowButton);
  Dos94Widgets_Button(root, 4, 36, 18, 52, 2, 2, nullptr, 1, PageUser, Dos94Widgets_DrawArrowButton);
  s_room.page_label = Child(root, 0, 37, 140, 51, 1, 2, 1);
  if (s_room.page_label) s_room.page_label->draw_function = Dos94_filmview_idraw_FilmView_Page;
  const bool films = g_filmviewEntryCount > 0;
  // The bottom buttons differ just in row, side, label and id. Their offsets count from the bottom
  // edge, so 4 to 18 is the lower row and 20 to 34 the upper.
  auto button = [root](int16_t top, int16_t bottom, int32_t align_x, const char* label, int16_t id) {
    return Dos94Widgets_Button(root, 4, top, 88, bottom, align_x, 2, label, id, Dos94_filmview_iuser_FV_File,
                               Dos94_filmview_idraw_FV_File);
  };
  s_room.load = button(4, 18, 0, "Load Film\0", 2);
  button(4, 18, 2, "Exit Film Room\0", 3);
  s_room.remove = button(20, 34, 0, "Delete Film\0", 4);
  if (g_ReplayClipName[0])
    button(20, 34, 2, "View Last Film\0", 5);
  if (!films) {
    // The buttons are hidden rather than left out, so the pointers to them stay usable.
    if (s_room.load) xinpattr_Hide_Input(s_room.load);
    if (s_room.remove) xinpattr_Hide_Input(s_room.remove);
  }
  return root;
}

void Dos94_filmview_Do_FV_File_Dialog(KsFilmViewComplete complete, void* data) {
  const int16_t key_buttons = xio_Is_Key_Buttons();
  xio_Set_Key_Buttons();
  KsFilmView_BeginFileDialog(key_buttons, complete, data);
  g_filmviewMessage[0] = '\0';
  FilmView_ReadListing();  // pages, and the first film active with no click
  // The list's top left on the screen: the dialog is centred, 14 from the top.
  FilmView_PointAtActiveFilm((320 - kDialogWidth) / 2 + kListLeft, kDialogTop + kListTop);
  // Pointers from an earlier dialog are dropped first, because the build may stop before it sets
  // new ones.
  s_room.list = s_room.page_label = s_room.load = s_room.remove = nullptr;
  KsFilmView_ScheduleFileDialog(Dos94_filmview_Build_FV_File_Dialog("Load Mission Film"));
}

void Dos94_filmview_end_View(int32_t view_time) {
  // The first update makes sure that the pointer can be seen, since the list and the delete
  // question are worked with it.
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  if (xerror_Get_Varnel_Exit() != -1) return;
  // A room without its film goes on as if the film had ended.
  VarnelFilm* film = s_room.film;
  const bool ended = !film || film->current_frame >= film->length;
  // True one frame before ended: in a film of 10 frames the list can come at frame 9, while a
  // chosen film leaves the room at frame 10. Without a film both are true at once.
  const bool last = !film || film->current_frame + 1 >= film->length;
  if (s_room.chosen) {
    if (ended) Leave(350);
    return;
  }
  if (!last) return;
  if (shipext_Get_Mission_Outcome() == 17 && !s_room.options_requested) {
    // The settings are asked for once; the list follows when they close.
    s_room.options_requested = 1;
    const int16_t exit = shellext_OpenOptionsAndSave();
    if (exit != -1) Leave(exit);
    return;
  }
  const int result = KsFilmView_HandleFileDialog();
  // A negative result means that the list dialog has no answer yet, so the next update asks again.
  if (result < 0) return;
  // The name is copied only when it fits whole. The room then stays until its film has run out,
  // and the next updates take the chosen branch above.
  if (result == 1 && g_filmviewSelectedName[0] &&
      CopyName(g_ReplayClipName, sizeof g_ReplayClipName, g_filmviewSelectedName)) {
    s_room.chosen = 1;
    return;
  }
  // The same test holds here only if the copy failed, so the warning covers just that case before
  // the room is left without playing.
  if (result == 1 && g_filmviewSelectedName[0])
    Ostrel_LogWarn(kCategory, "Film room: the film name %s is too long to play", g_filmviewSelectedName);
  Leave(g_filmviewReturnToConcourse ? 30 : 95);
}

int16_t Dos94_filmview_FilmView(ShellContext* shell) {
  // Drops inputs and flags of an earlier visit. The film's name is kept outside the struct because
  // it has to survive this.
  s_room = {};
  KsFilmView_ResetDialogs();
  KsFilmView_SetRoom(Dos94_filmview_Do_FV_File_Dialog, Dos94_filmview_end_View);
  // One page until the listing has been read, so the label would show "Page 1/1".
  g_filmviewPageCount = 1;
  g_filmviewCurrentPage = 0;
  g_filmviewMessage[0] = '\0';
  const ShellScene from = shellext_Get_Last_Scene();
  // Coming from scene 30 or 95 starts a new visit: the way back is noted and the last film
  // forgotten, which removes the View Last Film button. From other scenes both are kept, so the
  // room still knows where to return.
  if (from == 30 || from == 95) {
    g_filmviewReturnToConcourse = (int16_t)(from == 30);
    g_ReplayClipName[0] = '\0';
  }
  // Outcome 16 comes from the doors, 15 and 17 after a flight; any other
  // shows the film of the last visit, the viewer's before the first.
  const int16_t outcome = shipext_Get_Mission_Outcome();
  if (outcome == 16) std::snprintf(s_filmName, sizeof s_filmName, "filmview");
  else if (outcome == 15 || outcome == 17) std::snprintf(s_filmName, sizeof s_filmName, "filmload");
  // Without its library the room has neither picture nor doors: the scene
  // dispatcher shows the box naming it and goes to the room's safe screen.
  VarnelResFile* library = Dos94Screen_OpenLibrary("filmview.vrf");
  if (!library) return 0;
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  s_room.film = library ? xfilm_Res_Film(library, s_filmName, &canvas, 0, 0, 0) : nullptr;
  if (s_room.film && shell && shell->palette) xfilm_Set_Film_Def_Palette(s_room.film, shell->palette);
  if (library && !s_room.film) Ostrel_LogWarn(kCategory, "Film room: the film %s is missing", s_filmName);
  // The update function must be in place before the view is run at the end, as it alone here sets
  // the scene to leave for.
  xview_Set_View_Update_Function(Dos94_filmview_end_View);
  filmview_OpenMusic(library, s_room.film);
  soundext_RecheckSfxPreference();
  return KsFilmView_RunView(library);
}
