// The DOS film room (scene 90), reached from the concourse and the tech
// room. A short film plays; at its last frame the "Load Mission Film"
// dialog lists the recorded films (names of at most 8 characters with
// ".clp"), 16 to a page with their sizes. The player loads a film (the film
// runs to its end and scene 350 plays it back under the name left in
// g_ReplayClipName), deletes one, views the last one again, or leaves to
// where he came from. The list, its selection and pages, the dialog
// scheduling and the music are the 1998 film room's.
#pragma once
#include <cstdint>

#include "game98/frontend/filmview.h"
#include "port/session/frontend.h"

struct VarnelInput;
struct VarnelRect;

// The room's film of the last visit ("filmview" before the first).
const char* Dos94_filmview_FilmName(void);

int16_t Dos94_filmview_FilmView(ShellContext* shell);
void Dos94_filmview_end_View(int32_t view_time);

// The list dialog and its parts.
void Dos94_filmview_Do_FV_File_Dialog(KsFilmViewComplete complete, void* data);
VarnelInput* Dos94_filmview_Build_FV_File_Dialog(const char* title);
void Dos94_filmview_idraw_FV_File(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                  int16_t refresh);
int16_t Dos94_filmview_iupdate_FV_File(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                       uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
void Dos94_filmview_iuser_FV_File(VarnelInput* input, int32_t view_time);
void Dos94_filmview_idraw_FilmView_Page(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped,
                                        int16_t refresh);
// The delete question over the list.
VarnelInput* Dos94_filmview_Build_Delete_Dialog(void);
int16_t Dos94_filmview_iupdate_Delete_Input(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                            uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y);
