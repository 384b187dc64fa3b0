// The film room (scene 90): the pilot's recorded mission films ("*.CLP" in
// the user storage) on pages of 16; the pilot plays one (scene 350, where
// the shell plays it back), views the last one again, or deletes one.
// Leaving returns to the concourse (30) or the tech room (95), wherever the
// pilot came from.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/session/frontend.h"

enum : int {
  FILMVIEW_MAX_ENTRIES = 384,
  FILMVIEW_PAGE_ENTRIES = 16,
};

struct FilmViewEntry {
  char name[64];   // the base name shown
  char file[72];   // the file's name as listed, extension and all
  uint16_t size_kb;
};

extern char g_filmviewSelectedName[64];
extern int16_t g_filmviewCurrentPage, g_filmviewPageCount;
extern int16_t g_filmviewReturnToConcourse;
extern int16_t g_filmviewEntryCount, g_filmviewSelected, g_filmviewFirstShown, g_filmviewClicks;
extern char g_filmviewMessage[96];  // a failed deletion says so here

// Lists the recordings whose names fit the replay film's name (the film the
// shell plays back, g_ReplayClipName; empty: no last film), sorted by name;
// returns the count.
int FilmView_ReadListing(void);
// The same, leaving out recordings whose names (without the extension) are
// longer than `max_name` characters.
int FilmView_ReadListingOf(int max_name);
const FilmViewEntry* FilmView_Entry(int index);
// Selects an entry (clamped to the list). A second click on the selected
// entry returns 1: the film is to be played.
int FilmView_Select(int index, int click);
// The page arrows (+1 next, -1 previous), wrapping; the first entry of the
// new page is selected.
void FilmView_TurnPage(int direction);
// Removes the selected recording by the name it was listed under. 1 when it
// is gone (and out of the list); 0 when it could not be removed: the entry
// stays and g_filmviewMessage says so.
int FilmView_DeleteSelected(void);
// The return target on entry from a scene (30, 95, or a replay's return).
void FilmView_Enter(int from_scene);
// The scene the room leaves to for a dialog result (1 play, else leave).
int16_t FilmView_Finish(int result);
// "View Last Film": the replay name becomes the selection.
void FilmView_UseLastFilm(void);

// The arrow keys over the list's 22 focus points (16 entries in two
// columns, then the page arrows and the four buttons): up and down two
// points, wrapping; left and right across the pair. -1 for another key.
int FilmView_MoveFocus(int focus, uint16_t key);
// A focus point, relative to the list's top left.
void FilmView_FocusPoint(int focus, int16_t* x, int16_t* y);
// The list opens with the keyboard's focus, and the pointer, on its first
// entry, the active film (a list with films; the list's top left on the
// screen given): Enter, which acts as a button press at the pointer, then
// loads the active film wherever the pointer rested before.
void FilmView_PointAtActiveFilm(int16_t list_left, int16_t list_top);
extern int16_t g_filmviewFocusIndex;
extern int16_t g_FilmViewDeleteFocus;  // the delete question: 0 "Delete Film", 1 "Exit"

// The dialog layer the rooms share: the list dialog and the delete question
// run as the framework's modal sub-dialogs over the room's view.
struct VarnelInput;
typedef void (*KsFilmViewComplete)(int result, void* data);
// A pending result once (1 play, 0 otherwise); -1 while a dialog runs;
// otherwise starts the list dialog and returns -1.
int KsFilmView_HandleFileDialog(void);
// Marks a file dialog active (a second one is an internal error) and
// remembers the caller's keys-as-buttons setting and its completion.
void KsFilmView_BeginFileDialog(int16_t caller_key_buttons, KsFilmViewComplete complete, void* data);
// Schedules the built dialog; a null root ends the dialog at once with
// result 0. 1 when scheduled.
int16_t KsFilmView_ScheduleFileDialog(VarnelInput* root);
// The delete question over the list: "Delete Film" removes the selected
// recording. 1 when scheduled; a second pending question is an internal error.
int16_t KsFilmView_ScheduleDeleteDialog(void);
void KsFilmView_CompleteFileDeletion(int confirmed);
int16_t KsFilmView_IsFileDialogActive(void);
// Clears the layer (a room's teardown).
void KsFilmView_ResetDialogs(void);
// The room the layer serves: the builder of its list dialog and its view
// update, which the dialog's end calls again. Null for either: this room's.
void KsFilmView_SetRoom(void (*do_dialog)(KsFilmViewComplete complete, void* data),
                        void (*view_update)(int32_t view_time));

// The room's music: "waiting" (found, or loaded from "bpmusic.vrf" and
// started) kept, "halmarch" kept while it plays as one instance. On leaving
// (unless for the tech room, 95, which plays on) "waiting" fades out and
// "halmarch" goes, or, when "waiting" plays on in more than one instance,
// "halmarch" is hooked on; the triggers are cleared.
struct VarnelResFile;
void filmview_OpenMusic(VarnelResFile* library, struct VarnelFilm* film);
void filmview_CloseMusic(void);
// Pushes the room's continuation (music closed, the effects preference read
// again, the layer cleared, the library closed) and the view task.
int16_t KsFilmView_RunView(VarnelResFile* library);

void filmview_FilmView(ShellContext* shell);
void filmview_end_View(int32_t view_time);
