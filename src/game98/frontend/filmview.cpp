/*
 * Lists the recorded films, lets the player pick, delete or replay one, and hands the choice to
 * the film playback. The list logic works on s_entries and the g_filmview globals without drawing;
 * the scene code draws that state and turns pointer and key input into calls on it. Control runs
 * through filmview_end_View: it opens the list dialog when none is active, later collects the
 * dialog's result once, and sets the exit scene from FilmView_Finish. The dialog's cleanup must
 * come before its completion, because the completion reads the exit code the cleanup saved.
 */
#include "game98/frontend/filmview.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/record/recording_file.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "varnel/host.h"
#include "varnel/task.h"
#include "varnel/xcursor.h"
#include "varnel/xdialog.h"
#include "varnel/xdirty.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

// The film's name without its extension. An empty string means that nothing is selected, whatever
// g_filmviewSelected holds.
char g_filmviewSelectedName[64];
// The current page counts from 0. The page count stays at least 1, so an empty list still reads
// "Page 1/1".
int16_t g_filmviewCurrentPage, g_filmviewPageCount = 1;
// Nonzero sends the player back to scene 30, zero to scene 95.
int16_t g_filmviewReturnToConcourse = 1;
// Selected and first shown are indices into s_entries. First shown is kept at a multiple of
// FILMVIEW_PAGE_ENTRIES, which the page arithmetic relies on.
int16_t g_filmviewEntryCount, g_filmviewSelected, g_filmviewFirstShown, g_filmviewClicks;
char g_filmviewMessage[96];
int16_t g_filmviewFocusIndex;

namespace {

FilmViewEntry s_entries[FILMVIEW_MAX_ENTRIES];

// Accepts the extension "clp" in any case, but only after a non-empty base name, so ".clp" alone
// is refused. Each character test guards the next, so a short extension is never read past its
// terminator.
bool IsRecording(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot || dot == name) return false;
  return std::tolower((unsigned char)dot[1]) == 'c' && std::tolower((unsigned char)dot[2]) == 'l' &&
         std::tolower((unsigned char)dot[3]) == 'p' && dot[4] == '\0';
}

void UpdatePages(void) {
  // Rounds up, so a partly filled last page counts: if a page holds 16, 17 films give (17 + 15) /
  // 16 = 2 pages.
  g_filmviewPageCount = (int16_t)((g_filmviewEntryCount + FILMVIEW_PAGE_ENTRIES - 1) / FILMVIEW_PAGE_ENTRIES);
  if (g_filmviewPageCount < 1) g_filmviewPageCount = 1;
  g_filmviewCurrentPage = (int16_t)(g_filmviewFirstShown / FILMVIEW_PAGE_ENTRIES);
}

}  // namespace

// Only films the playback can open are listed: their names fit the replay
// film's name whole.
int FilmView_ReadListing(void) { return FilmView_ReadListingOf((int)sizeof g_ReplayClipName - 1); }

// The limit max_name counts the characters before the last dot: "a.b.clp" counts as 3. When the
// directory cannot be opened the list is simply empty and 0 is returned.
int FilmView_ReadListingOf(int max_name) {
  g_filmviewEntryCount = 0;
  g_filmviewSelected = g_filmviewFirstShown = g_filmviewClicks = 0;
  g_filmviewSelectedName[0] = '\0';
  void* directory = varnel_host_dir_open(2, "");
  if (directory) {
    VarnelDirEntry found;
    // The comma expression clears the record before each read, so nothing from the previous file
    // can show through.
    while (std::memset(&found, 0, sizeof found), varnel_host_dir_next(directory, &found)) {
      found.name[sizeof found.name - 1] = '\0';
      if (found.is_directory || !IsRecording(found.name)) continue;
      // A name too long for the entry is left out rather than cut: a cut
      // name would name another file.
      if (std::strlen(found.name) >= sizeof s_entries[0].file) continue;
      if (std::strrchr(found.name, '.') - found.name > max_name) continue;
      // The cap applies in directory order, before the sort, so the films left out are not
      // necessarily the last ones by name.
      if (g_filmviewEntryCount >= FILMVIEW_MAX_ENTRIES) break;
      FilmViewEntry& e = s_entries[g_filmviewEntryCount++];
      std::memcpy(e.file, found.name, std::strlen(found.name) + 1);
      std::snprintf(e.name, sizeof e.name, "%.*s", (int)(std::strrchr(found.name, '.') - found.name), found.name);
      // Rounds up to whole kilobytes, 1025 bytes giving 2, and holds at 65535 so that a huge file
      // does not wrap in the 16-bit field.
      const uint64_t kb = (found.size + 1023) / 1024;
      e.size_kb = kb > 0xffff ? 0xffff : (uint16_t)kb;
    }
    varnel_host_dir_close(directory);
  }
  // Byte order, so upper-case names come before lower-case ones. Sorting has to precede the
  // selection below, which goes by index.
  std::sort(s_entries, s_entries + g_filmviewEntryCount,
            [](const FilmViewEntry& a, const FilmViewEntry& b) { return std::strcmp(a.name, b.name) < 0; });
  UpdatePages();
  if (g_filmviewEntryCount) {
    FilmView_Select(0, 0);
    g_filmviewClicks = 0;
  }
  return g_filmviewEntryCount;
}

// The pointer refers to a slot, not to a film: a new listing or a deletion can put another film in
// the same slot.
const FilmViewEntry* FilmView_Entry(int index) {
  return index >= 0 && index < g_filmviewEntryCount ? &s_entries[index] : nullptr;
}

// Returns 1 only when a click lands on the film already selected and already clicked: the first
// click on film 3 sets the count to 1 and returns 0, the second makes it 2 and returns 1. No time
// limit applies between the two. An index out of range is clamped to the list, so callers that
// must ignore empty cells have to test the index first.
int FilmView_Select(int index, int click) {
  if (g_filmviewEntryCount <= 0) return 0;
  if (index < 0) index = 0;
  if (index >= g_filmviewEntryCount) index = g_filmviewEntryCount - 1;
  if (index == g_filmviewSelected && g_filmviewSelectedName[0]) {
    if (click) ++g_filmviewClicks;
  } else {
    g_filmviewSelected = (int16_t)index;
    g_filmviewClicks = (int16_t)(click ? 1 : 0);
    // The page moves only when the film lies outside it, and then snaps to the page boundary below
    // the index.
    if (index < g_filmviewFirstShown || index >= g_filmviewFirstShown + FILMVIEW_PAGE_ENTRIES)
      g_filmviewFirstShown = (int16_t)(index / FILMVIEW_PAGE_ENTRIES * FILMVIEW_PAGE_ENTRIES);
    UpdatePages();
  }
  std::snprintf(g_filmviewSelectedName, sizeof g_filmviewSelectedName, "%s", s_entries[index].name);
  return click && g_filmviewClicks > 1;
}

// Wraps both ways: with 3 pages, next from page 2 gives 0 and previous from 0 gives 2. Zero counts
// as previous.
void FilmView_TurnPage(int direction) {
  int page = g_filmviewCurrentPage;
  page = direction > 0 ? (page + 1 >= g_filmviewPageCount ? 0 : page + 1) : (page <= 0 ? g_filmviewPageCount - 1 : page - 1);
  g_filmviewFirstShown = (int16_t)(page * FILMVIEW_PAGE_ENTRIES);
  g_filmviewCurrentPage = (int16_t)page;
  // Turning selects the first film of the new page. With a single page the selection and its click
  // count stay as they were.
  if (g_filmviewPageCount > 1) FilmView_Select(g_filmviewFirstShown, 0);
}

// Returns 1 when the file is gone and the list closed up, 0 when nothing was selected or the
// removal failed. Only a failed removal leaves a message for the panel.
int FilmView_DeleteSelected(void) {
  g_filmviewMessage[0] = '\0';
  const int index = g_filmviewSelected;
  if (index < 0 || index >= g_filmviewEntryCount || !g_filmviewSelectedName[0]) return 0;
  // The file goes by the name it was listed under, whatever the case of
  // its extension; when it cannot be removed it stays listed.
  if (KsStorage_Remove(s_entries[index].file) != 0) {
    std::snprintf(g_filmviewMessage, sizeof g_filmviewMessage, "Cannot delete %s", s_entries[index].name);
    Ostrel_LogError("ks.frontend", "Film room: %s could not be removed", s_entries[index].file);
    return 0;
  }
  // Shifting the later entries down keeps the sort order, so no new listing is needed.
  for (int i = index; i + 1 < g_filmviewEntryCount; ++i) s_entries[i] = s_entries[i + 1];
  --g_filmviewEntryCount;
  g_filmviewSelectedName[0] = '\0';
  g_filmviewClicks = 0;
  g_filmviewSelected = (int16_t)(index >= g_filmviewEntryCount && index > 0 ? index - 1 : index);
  if (g_filmviewFirstShown >= g_filmviewEntryCount && g_filmviewFirstShown > 0)
    g_filmviewFirstShown = (int16_t)(g_filmviewFirstShown - FILMVIEW_PAGE_ENTRIES);
  UpdatePages();
  // The selection and the page shown go back to the first film, not to the neighbour of the
  // deleted one.
  if (g_filmviewEntryCount) {
    g_filmviewSelected = -1;
    FilmView_Select(0, 0);
    g_filmviewClicks = 0;
  }
  return 1;
}

// Coming from 30 or 95 starts a fresh visit: the way back is remembered and the last film
// forgotten. From any other scene both are kept, so "View Last Film" can still be offered.
void FilmView_Enter(int from_scene) {
  if (from_scene == 30 || from_scene == 95) {
    g_filmviewReturnToConcourse = (int16_t)(from_scene == 30);
    g_ReplayClipName[0] = '\0';
  }
}

// Puts the last film's name in place of the selection, so that FilmView_Finish handles it like a
// chosen film. The selected index is not changed and may then name another film.
void FilmView_UseLastFilm(void) {
  std::snprintf(g_filmviewSelectedName, sizeof g_filmviewSelectedName, "%s", g_ReplayClipName);
}

// Returns the next scene: 350 with the name handed over when a film was chosen, otherwise the
// scene the player came from. A result of 1 with an empty name also goes back.
int16_t FilmView_Finish(int result) {
  // The choice goes where the film playback reads it. A name that does not
  // fit whole is not played: cut, it would name another film.
  const size_t length = std::strlen(g_filmviewSelectedName);
  if (result == 1 && length > 0 && length < sizeof g_ReplayClipName) {
    std::memcpy(g_ReplayClipName, g_filmviewSelectedName, length + 1);
    return 350;
  }
  return g_filmviewReturnToConcourse ? 30 : 95;
}

// Returns the new focus, or -1 for a key that does not move it, which ListUser uses to tell arrows
// from other keys. Left and right flip the lowest bit, so 4 and 5 swap.
int FilmView_MoveFocus(int focus, uint16_t key) {
  if (focus < 0 || focus > 21) focus = 0;
  switch (key) {
    case SHELL_KEY_UP: return focus - 2 < 0 ? focus - 2 + 20 : focus - 2;
    case SHELL_KEY_DOWN: return focus + 2 > 21 ? focus + 2 - 20 : focus + 2;
    case SHELL_KEY_LEFT:
    case SHELL_KEY_RIGHT: return focus ^ 1;
    default: return -1;
  }
}

// Needs a finished listing, since an empty list leaves the pointer where it is.
void FilmView_PointAtActiveFilm(int16_t list_left, int16_t list_top) {
  g_filmviewFocusIndex = 0;
  if (g_filmviewEntryCount <= 0) return;
  int16_t x = 0, y = 0;
  FilmView_FocusPoint(0, &x, &y);
  xio_Set_Mouse_Position((int16_t)(list_left + x), (int16_t)(list_top + y));
}

void FilmView_FocusPoint(int focus, int16_t* x, int16_t* y) {
  static const int16_t kButtons[6][2] = {{4, 76}, {164, 76}, {44, 96}, {124, 96}, {44, 112}, {124, 112}};
  if (focus < 0 || focus > 21) focus = 0;
  if (focus < 16) {
    *x = (int16_t)(focus % 2 ? 130 : 30);
    *y = (int16_t)(4 + 8 * (focus / 2));
  } else {
    *x = kButtons[focus - 16][0];
    *y = kButtons[focus - 16][1];
  }
}

// ---------------------------------------------------------------------------
// The scene: the list, its page arrows and buttons, and the delete question.

namespace {

// Screen position of the panel, from which the other panel rectangles are measured. It has to
// agree with the 360 by 268 dialog built in DoFileDialog: centred on 640 columns, that starts at
// (640 - 360) / 2 = 140.
const int16_t kLeft = 140, kTop = 28;
const VarnelRect kBase = {kTop, kLeft, kTop + 268, kLeft + 360};
const VarnelRect kList = {kTop + 24, kLeft + 8, kTop + 154, kLeft + 352};
const VarnelRect kPrevious = {kTop + 164, kLeft + 8, kTop + 196, kLeft + 36};
const VarnelRect kNext = {kTop + 164, kLeft + 324, kTop + 196, kLeft + 352};
const VarnelRect kPageLabel = {kTop + 166, kLeft + 40, kTop + 194, kLeft + 320};
const VarnelRect kLoad = {kTop + 232, kLeft + 8, kTop + 260, kLeft + 176};
const VarnelRect kExit = {kTop + 232, kLeft + 184, kTop + 260, kLeft + 352};
const VarnelRect kDelete = {kTop + 200, kLeft + 8, kTop + 228, kLeft + 176};
const VarnelRect kLast = {kTop + 200, kLeft + 184, kTop + 228, kLeft + 352};
// The question's 180 by 46 box centred on the 640 by 480 screen: 230 is (640 - 180) / 2 and 217 is
// (480 - 46) / 2. It must follow the size set in KsFilmView_ScheduleDeleteDialog.
const VarnelRect kAsk = {217, 230, 263, 410};
const VarnelRect kAskYes = {243, 234, 259, 306};
const VarnelRect kAskNo = {243, 334, 259, 406};

// A nonzero dirty asks for a redraw and is cleared by Draw. The music pointer is null when music
// is off or the track could not be loaded.
struct Scene {
  int16_t dirty;
  VarnelSound* music;
};
Scene s_scene;

// Right and bottom edges are excluded, so rectangles that share an edge never both claim a point.
bool Inside(const VarnelRect& r, int16_t x, int16_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void Button(const VarnelRect& r, const char* text) {
  xpaint_Paint_Clipped_Rect(&r, 16);
  xfont_Print_Centered_Text(text, &r, 0, 15);
}

void Draw(void) {
  xpaint_Paint_Clipped_Rect(&kBase, 23);
  VarnelRect title = {kBase.top, kBase.left, (int16_t)(kBase.top + 26), kBase.right};
  xfont_Print_Centered_Text("Load Mission Film", &title, 0, 26);
  xpaint_Paint_Clipped_Rect(&kList, 16);
  const int16_t middle = (int16_t)((kList.left + kList.right) / 2);
  VarnelRect divider = {kList.top, middle, kList.bottom, (int16_t)(middle + 1)};
  xpaint_Paint_Clipped_Rect(&divider, 49);
  for (int i = 0; i < FILMVIEW_PAGE_ENTRIES; ++i) {
    const FilmViewEntry* e = FilmView_Entry(g_filmviewFirstShown + i);
    if (!e) break;
    // Films run down the left column and then down the right: the tenth on a page (i = 9) sits in
    // the right column, second row. ListUser reverses this layout, so the two must change
    // together.
    const int16_t left = i < 8 ? kList.left : middle, right = i < 8 ? middle : kList.right;
    const int16_t top = (int16_t)(kList.top + 16 * (i % 8));
    const bool selected = g_filmviewFirstShown + i == g_filmviewSelected && g_filmviewSelectedName[0];
    if (selected) {
      VarnelRect bar = {top, left, (int16_t)(top + 16), right};
      xpaint_Paint_Clipped_Rect(&bar, 49);
    }
    xfont_Print_Clipped_Text(e->name, (int16_t)(left + 4), (int16_t)(top + 1), 0, selected ? 16 : 15);
    char size[16];
    std::snprintf(size, sizeof size, "%uK", (unsigned)e->size_kb);
    // The size is right-aligned, ending 9 pixels before the column's edge.
    xfont_Print_Clipped_Text(size, (int16_t)(right - 9 - xfont_Get_String_Width_0(0, size)), (int16_t)(top + 1), 0,
                             selected ? 16 : 15);
  }
  Button(kPrevious, "<");
  Button(kNext, ">");
  char page[24];
  std::snprintf(page, sizeof page, "Page %d/%d", g_filmviewCurrentPage + 1, g_filmviewPageCount);
  xfont_Print_Centered_Text(page, &kPageLabel, 0, 15);
  if (g_filmviewEntryCount) {
    Button(kLoad, "Load Film");
    Button(kDelete, "Delete Film");
  }
  Button(kExit, "Exit Film Room");
  if (g_ReplayClipName[0]) Button(kLast, "View Last Film");
  if (g_filmviewMessage[0]) {
    VarnelRect row = {(int16_t)(kBase.bottom + 4), kBase.left, (int16_t)(kBase.bottom + 18), kBase.right};
    xfont_Print_Centered_Text(g_filmviewMessage, &row, 0, 15);
  }
  xdirty_Dirty_Rect(&kBase);
  s_scene.dirty = 0;
}

void DrawList(VarnelInput*, const VarnelRect*, const VarnelRect*, int16_t refresh) {
  if (refresh || s_scene.dirty) Draw();
}

void DrawAsk(VarnelInput*, const VarnelRect*, const VarnelRect*, int16_t refresh) {
  if (!refresh) return;
  xpaint_Paint_Clipped_Rect(&kAsk, 16);
  char text[96];
  std::snprintf(text, sizeof text, "Delete Film %s?", g_filmviewSelectedName);
  VarnelRect row = {kAsk.top, kAsk.left, (int16_t)(kAsk.top + 14), kAsk.right};
  // The font's shadow setting is shared, so it is put back as it was found.
  const int16_t shadowed = xfont_Is_FontID_Shadow(0);
  xfont_Enable_FontID_Shadow(0);
  xfont_Print_Centered_Text(text, &row, 0, 15);
  if (!shadowed) xfont_Disable_FontID_Shadow(0);
  Button(kAskYes, "Delete Film");
  Button(kAskNo, "Exit");
  xdirty_Dirty_Rect(&kAsk);
}

void Leave(int result) { xerror_Set_Varnel_Exit(FilmView_Finish(result)); }

}  // namespace

void filmview_OpenMusic(VarnelResFile*, VarnelFilm*) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  // A track that is already loaded is taken over; only a newly loaded one is started here.
  VarnelSound* music = xsound_Find_Gmid("waiting");
  if (!music) {
    VarnelResFile* library = shellext_OpenLibrary("bpmusic.vrf");
    if (library) {
      music = xsound_Res_Music(library, "waiting");
      xres_Close_Resource(library);
      if (music) soundext_Start_Resource_Sound(music);
    }
  }
  if (music) xsound_Set_Sound_Keep(music);
  s_scene.music = music;
  VarnelSound* march = xsound_Find_Gmid("halmarch");
  if (march && soundext_Count_Resource_Instances(march) == 1) xsound_Set_Sound_Keep(march);
}

void filmview_CloseMusic(void) {
  // The exit scene must already be set when this runs, because leaving for scene 95 keeps the
  // music going. It must also run before ReleaseScene, which clears the music pointer.
  if (!ShellPreferences_GetMusicEnabled() || xerror_Get_Varnel_Exit() == 95) return;
  VarnelSound* march = xsound_Find_Gmid("halmarch");
  if (s_scene.music && soundext_Count_Resource_Instances(s_scene.music) == 1) {
    soundext_SetPriority(s_scene.music, 0);
    soundext_FadeVolume(s_scene.music, 0, 300);
    // The walk's march is let go with the room's music.
    if (march) {
      xsound_Clear_Sound_Keep(march);
      xsound_Free_Sound(march);
    }
  } else if (march) {
    soundext_SetHook(march, 0, 3, 0);
  }
  soundext_ClearTriggers();
}

namespace {

void ReleaseScene(KsViewContinuation*) {
  s_scene = {};
  KsFilmView_ResetDialogs();
}

// Filled once by name at start-up; the fields not named here stay zero.
const KsFilmFinish kFinish = [] {
  KsFilmFinish f = {};
  f.close_music = filmview_CloseMusic;
  f.sfx = KS_SFX_RECHECK;
  f.view = KS_VIEW_KEEP;
  f.first_preset = -1;
  f.view_preset = -1;
  f.release = ReleaseScene;
  return f;
}();

}  // namespace

// ---------------------------------------------------------------------------
// The dialog layer

namespace {

// State of the one list dialog that may be open. caller_key_buttons records whether keys already
// acted as mouse buttons before it opened, so that closing can restore that mode.
struct FileDialogState {
  int16_t active;
  int16_t caller_key_buttons;
  int16_t exit;
  KsFilmViewComplete complete;
  void* data;
};
FileDialogState s_file;
int s_fileResult;
// Needed beside the result because 0, nothing chosen, is itself a valid result.
int16_t s_fileResultReady;
struct DeleteDialogState {
  // Not null while the question is open, which blocks a second one.
  VarnelInput* root;
  int16_t key_buttons_were_on;
};
DeleteDialogState s_delete;

void FileDialogCleanup(VarnelInput* root) {
  // The exit code has to be saved before the next call clears it.
  s_file.exit = xdialog_Get_Dialog_Exit();
  xdialog_Clear_Dialog_Exit();
  xinput_Free_Inputs(root);
  if (!s_file.caller_key_buttons) xio_Clear_Key_Buttons();
  s_file.active = 0;
}

// The cleanup has taken the exit code into s_file.exit before this runs.
void FileDialogComplete(int16_t exit_code, void*, void*, void*) {
  const int16_t exit = s_file.exit ? s_file.exit : exit_code;
  // Only exit code 1 means a film was chosen; the Exit button's 2 becomes 0.
  s_file.complete(exit == 1 ? 1 : 0, s_file.data);
}

void DoFileDialog(KsFilmViewComplete complete, void* data);
// Replaceable through KsFilmView_SetRoom, so another room can use this dialog layer with its own
// list and view update.
void (*s_doDialog)(KsFilmViewComplete, void*) = DoFileDialog;
void (*s_viewUpdate)(int32_t) = filmview_end_View;

void FileSceneComplete(int result, void*) {
  s_fileResult = result;
  // Must be set before the update call. The dialog is no longer active by now, so
  // KsFilmView_HandleFileDialog would otherwise open a new one instead of returning the result.
  s_fileResultReady = 1;
  s_viewUpdate(xview_Get_View_Time());
}

void DeleteDialogCleanup(VarnelInput* root) {
  xinput_Free_Inputs(root);
  s_delete.root = nullptr;
}

void DeleteDialogComplete(int16_t exit_code, void*, void*, void*) {
  if (!s_delete.key_buttons_were_on) xio_Clear_Key_Buttons();
  KsFilmView_CompleteFileDeletion(exit_code == 1);
}

// The list dialog, each frame: the pointer and keys over the list, the
// page arrows and the buttons.
void ListUser(VarnelInput*, int32_t) {
  const int16_t x = xio_Mouse_X(), y = xio_Mouse_Y();
  const bool released = xio_Left_Button_Release() || xio_Right_Button_Release();
  const uint16_t key = xio_Get_Free_Key();
  // The low byte 13 is Enter. It loads the selected film wherever the pointer is; with an empty
  // list FilmView_Finish simply goes back.
  if (key && (key & 0xff) == 13) {
    xdialog_Set_Dialog_Exit(1);
  } else if (key && FilmView_MoveFocus(g_filmviewFocusIndex, key) >= 0) {
    xio_Get_Key();  // used up: left waiting, it would move the focus again every frame
    g_filmviewFocusIndex = (int16_t)FilmView_MoveFocus(g_filmviewFocusIndex, key);
    int16_t fx = 0, fy = 0;
    FilmView_FocusPoint(g_filmviewFocusIndex, &fx, &fy);
    xio_Set_Mouse_Position((int16_t)(kList.left + fx), (int16_t)(kList.top + fy));
  } else if (released) {
    s_scene.dirty = 1;
    if (Inside(kList, x, y)) {
      const int column = x >= (kList.left + kList.right) / 2 ? 8 : 0;
      // The list is 130 rows high but eight lines fill only 128, so the last two rows give 8 here.
      // Without the row test below, 8 in the left column would mean the first film of the right
      // one.
      const int row = (y - kList.top) / 16;
      const int index = g_filmviewFirstShown + row + column;
      // Enter comes as the right button while keys act as buttons: it loads
      // the film at the pointer (the keyboard's focus) at once, where a
      // click only selects and a second click loads.
      const bool enter = xio_Right_Button_Release() != 0;
      // The range tests must come first, because FilmView_Select clamps and would take the last
      // film for a click on an empty cell. The selection is made even for Enter, since it stands
      // before the test of enter.
      if (row < 8 && index < g_filmviewEntryCount && (FilmView_Select(index, enter ? 0 : 1) || enter))
        xdialog_Set_Dialog_Exit(1);
    } else if (Inside(kPrevious, x, y)) {
      FilmView_TurnPage(-1);
    } else if (Inside(kNext, x, y)) {
      FilmView_TurnPage(1);
    } else if (g_filmviewEntryCount && Inside(kLoad, x, y)) {
      xdialog_Set_Dialog_Exit(1);
    } else if (Inside(kExit, x, y)) {
      xdialog_Set_Dialog_Exit(2);
    } else if (g_filmviewEntryCount && Inside(kDelete, x, y)) {
      // Only opens the question; the file is removed in KsFilmView_CompleteFileDeletion, after the
      // answer.
      if (g_filmviewSelectedName[0]) KsFilmView_ScheduleDeleteDialog();
    } else if (g_ReplayClipName[0] && Inside(kLast, x, y)) {
      FilmView_UseLastFilm();
      xdialog_Set_Dialog_Exit(1);
    }
  }
  if (s_scene.dirty) xdialog_Refresh_Active_Dialog();
}

// The delete question, each frame: an arrow flips between its buttons, a
// release on a button answers.
void AskUser(VarnelInput*, int32_t) {
  // Indexed by g_FilmViewDeleteFocus: 368 lies in the Exit button (334 to 406) and 272 in Delete
  // Film (234 to 306).
  static const int16_t kFocusX[2] = {368, 272};
  const uint16_t key = xio_Get_Free_Key();
  if (key == SHELL_KEY_LEFT || key == SHELL_KEY_RIGHT || key == SHELL_KEY_UP || key == SHELL_KEY_DOWN) {
    xio_Get_Key();  // used up: left waiting, it would flip the focus again every frame
    g_FilmViewDeleteFocus = (int16_t)(1 - g_FilmViewDeleteFocus);
    xio_Set_Mouse_Position(kFocusX[g_FilmViewDeleteFocus], 250);
  }
  if (!(xio_Left_Button_Release() || xio_Right_Button_Release())) return;
  // Read after any move above, so Enter acting as a button answers for the button in focus.
  const int16_t x = xio_Mouse_X(), y = xio_Mouse_Y();
  if (Inside(kAskYes, x, y)) xdialog_Set_Dialog_Exit(1);
  else if (Inside(kAskNo, x, y)) xdialog_Set_Dialog_Exit(2);
}

// Lists the recordings and schedules the list dialog.
void DoFileDialog(KsFilmViewComplete complete, void* data) {
  // Read before the mode is switched on, or the caller's setting would be lost.
  const int16_t key_buttons = xio_Is_Key_Buttons();
  xio_Set_Key_Buttons();
  KsFilmView_BeginFileDialog(key_buttons, complete, data);
  g_filmviewSelectedName[0] = '\0';
  FilmView_ReadListing();
  // Has to follow the listing, because it checks the number of entries.
  FilmView_PointAtActiveFilm(kList.left, kList.top);
  VarnelRect rect;
  xrect_Set_Rect(&rect, 0, 28, 360, 296);
  VarnelInput* root = xinput_Alloc_Dialog_Input(nullptr, &rect, 0, 0);
  if (root) {
    root->align_x = 1;
    root->align_y = 0;
    root->draw_function = DrawList;
    root->user_function = ListUser;
    root->mouse_mode = VARNEL_MOUSE_NONE;
  }
  // Forces the first draw.
  s_scene.dirty = 1;
  KsFilmView_ScheduleFileDialog(root);
}

}  // namespace

// 0 puts the focus on Exit, 1 on Delete Film.
int16_t g_FilmViewDeleteFocus;

int16_t KsFilmView_IsFileDialogActive(void) { return s_file.active; }

// A null argument restores this room's own function.
void KsFilmView_SetRoom(void (*do_dialog)(KsFilmViewComplete, void*), void (*view_update)(int32_t)) {
  s_doDialog = do_dialog ? do_dialog : DoFileDialog;
  s_viewUpdate = view_update ? view_update : filmview_end_View;
}

int16_t KsFilmView_RunView(VarnelResFile* library) { return KsViewContinuation_RunView(&kFinish, library, nullptr, 0); }

// Only forgets the state: no input is freed and no completion is called.
void KsFilmView_ResetDialogs(void) {
  s_file = {};
  s_fileResult = 0;
  s_fileResultReady = 0;
  s_delete = {};
}

// A second request fails and leaves the open dialog's state untouched.
void KsFilmView_BeginFileDialog(int16_t caller_key_buttons, KsFilmViewComplete complete, void* data) {
  if (s_file.active) {
    KsRun_Fail("A film dialog is already open");
    return;
  }
  s_file = {};
  s_file.active = 1;
  s_file.caller_key_buttons = caller_key_buttons;
  s_file.complete = complete;
  s_file.data = data;
}

int16_t KsFilmView_ScheduleFileDialog(VarnelInput* root) {
  if (!root) {
    // Nothing was built: the dialog ends at once with nothing chosen.
    s_file.active = 0;
    if (!s_file.caller_key_buttons) xio_Clear_Key_Buttons();
    // This runs inside the call that asked for the dialog. FileSceneComplete stores the 0 and
    // calls the view update, which collects it and leaves, all before this returns.
    s_file.complete(0, s_file.data);
    return 0;
  }
  // At a depth of 8 or more the dialog is never scheduled, so its cleanup has to be run by hand to
  // free the inputs and restore the key mode.
  if (varnel_task_depth() > 7) {
    FileDialogCleanup(root);
    KsRun_Fail("Cannot open the film list: the task stack is full");
    return 0;
  }
  if (!xdialog_Schedule_Owned_Sub_Dialog(root, FileDialogCleanup, FileDialogComplete, nullptr)) {
    KsRun_Fail("Cannot open the film list");
    return 0;
  }
  return 1;
}

// Returns a finished dialog's result exactly once, and -1 while there is none. Polling it also
// opens the dialog, so it must not be called once the room is leaving.
int KsFilmView_HandleFileDialog(void) {
  if (s_fileResultReady) {
    s_fileResultReady = 0;
    return s_fileResult;
  }
  if (!s_file.active) s_doDialog(FileSceneComplete, nullptr);
  return -1;
}

int16_t KsFilmView_ScheduleDeleteDialog(void) {
  // Refuses while the question is open or any other sub-dialog is waiting, since both would use
  // the same state.
  if (s_delete.root || xdialog_Is_Sub_Dialog_Pending()) {
    KsRun_Fail("A film dialog is already pending");
    return 0;
  }
  VarnelRect rect;
  xrect_Set_Rect(&rect, 0, 0, 180, 46);
  VarnelInput* root = xinput_Alloc_Dialog_Input(nullptr, &rect, 0, 0);
  if (!root) return 0;
  root->align_x = root->align_y = 1;
  root->draw_function = DrawAsk;
  root->user_function = AskUser;
  root->mouse_mode = VARNEL_MOUSE_NONE;
  s_delete.root = root;
  s_delete.key_buttons_were_on = xio_Is_Key_Buttons();
  xio_Set_Key_Buttons();
  g_FilmViewDeleteFocus = 0;
  // Starts on Exit, matching focus 0, so pressing Enter at once deletes nothing.
  xio_Set_Mouse_Position(368, 250);
  return xdialog_Schedule_Owned_Sub_Dialog(root, DeleteDialogCleanup, DeleteDialogComplete, nullptr);
}

void KsFilmView_CompleteFileDeletion(int confirmed) {
  if (confirmed) FilmView_DeleteSelected();
  // Redraws after a refusal too, because the question was painted over the panel.
  s_scene.dirty = 1;
  xdialog_Refresh_Active_Dialog();
}

void filmview_end_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  // -1 means no exit has been chosen. Without this test the next update after Leave would open the
  // list again.
  if (xerror_Get_Varnel_Exit() != -1) return;
  const int result = KsFilmView_HandleFileDialog();
  if (result >= 0) Leave(result);
}

void filmview_FilmView(ShellContext* shell) {
  s_scene = {};
  KsFilmView_ResetDialogs();
  // Drops any functions another room installed, so the defaults are in force before the first
  // update.
  KsFilmView_SetRoom(nullptr, nullptr);
  g_filmviewFocusIndex = 0;
  g_filmviewMessage[0] = '\0';
  g_filmviewCurrentPage = 0;
  g_filmviewPageCount = 1;
  // Without its library the screen has no picture: its safe screen follows
  // with a box naming the file.
  VarnelResFile* library = shellext_OpenScreenLibrary("filmview.vrf");
  if (!library) return;
  // Must run before the view starts, as drawing and leaving depend on the last film's name and the
  // way back.
  FilmView_Enter(shellext_Get_Last_Scene());
  VarnelRect frame = {0, 0, 480, 640};
  VarnelFilm* film = library ? xfilm_Res_Film(library, "filmview", &frame, 0, 0, 0) : nullptr;
  if (film && shell) film->def_palette = shell->palette;
  FilmView_ReadListing();
  xview_Set_View_Update_Function(filmview_end_View);
  filmview_OpenMusic(library, film);
  soundext_RecheckSfxPreference();
  FrontendAudio_PlayFile("KestraCD\\music\\filmtech.wav", 1);
  KsFilmView_RunView(library);
}
