/*
 * Runs the DOS debriefing room for scenes 115 to 117: a film supplies the picture and two doors,
 * and a custom actor shows paged statistics. Dos94_Debrief_Debrief prepares the flight results and
 * page state, builds the actors and inputs, then hands control to the view loop. From there the
 * callbacks work through the shared struct s: a door's input marks the hover, its user functions
 * animate the door and swap the page controls for a caption, and a selected door exits to the next
 * scene. The struct is filled anew at entry and emptied when the view finishes.
 */
#include "dos94/frontend/dos94_debrief.h"

#include <cstdio>

#include "dos94/frontend/dos94_backdrop.h"
#include "dos94/frontend/dos94_debriefstats.h"
#include "dos94/frontend/dos94_screen.h"
#include "dos94/frontend/dos94_widgets.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/debrief.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/view_continuation.h"
#include "ostrel/platform/log.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xrect.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

namespace {

// Keyboard stops, paired by index with kFocusY: the first two lie on the page controls' row, the
// third inside door 0 (x 236 to 278) and the fourth inside door 1 (x 300 to 320).
const int16_t kFocusX[4] = {50, 152, 250, 314};
const int16_t kFocusY[4] = {174, 174, 90, 90};
const char* const kDoorNames[2] = {"debrfdor", "dbrfdor2"};
const char* const kDoorLabels[2] = {"Exit Debriefing", "Reenter Mission"};
constexpr int16_t kFilmStamp = 20;

// One room at a time. Pointers may stay null when the film lacks an actor or an input cannot be
// made, so users test them first.
struct {
  int scene;
  VarnelHandle background;
  VarnelActor *base, *interior, *doors[2], *back, *statistics;
  VarnelInput *root, *controls, *label, *page_number;
} s;

// Whether a door leads anywhere from this scene: the tour debriefing's
// "Reenter Mission" does not, and neither opens nor shows its label.
bool DoorLeads(int door) { return Debrief_DoorScene(s.scene, door, &g_debriefPilotRecord) >= 0; }

// The backdrop must be freed before s is cleared, since clearing wipes the handle.
void ReleaseScene(KsViewContinuation*) {
  Dos94Backdrop_Free(&s.background);
  s = {};
}
const KsFilmFinish kFinish = Dos94Screen_RoomFinish(Dos94_Debrief_CloseMusic, KS_SFX_RESET, ReleaseScene);

// Finds an actor by resource type and name, so the film must already be loaded. Null when there is
// no such actor.
VarnelActor* Still(uint32_t type, const char* name) {
  VarnelActor* actor = xactor_Find_Actor(type, name);
  if (actor) xactor_Non_Refreshable_Actor(actor);
  return actor;
}

VarnelActor* Custom(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t z,
                    VarnelActorDrawFunction draw) {
  VarnelRect rect;
  xrect_Set_Rect(&rect, left, top, right, bottom);
  VarnelActor* actor = xactcust_Alloc_Custom_Actor(0, &rect, 0, 0, z);
  if (!actor) return nullptr;
  actor->draw_function = draw;
  xactor_Non_Refreshable_Actor(actor);
  return actor;
}

// Passes null through, so a caller can wrap the allocation and test the result once.
VarnelInput* Hidden(VarnelInput* input) {
  if (input) {
    input->mouse_mode = VARNEL_MOUSE_NONE;
    xinpattr_Hide_Input(input);
  }
  return input;
}

// The caption and the page controls share one rectangle, so one of them has to be hidden at any
// time; the caption starts hidden. A door's id is its index in s.doors and kDoorLabels.
void BuildInputs(void) {
  if (!(s.root = Dos94Screen_Input(nullptr, 0, 0, 320, 200))) return;
  const int16_t doors[2][4] = {{236, 38, 278, 136}, {300, 38, 320, 136}};
  for (int16_t d = 0; d < 2; ++d) {
    VarnelInput* door = Dos94Screen_Input(s.root, doors[d][0], doors[d][1], doors[d][2], doors[d][3]);
    if (!door) continue;
    door->id = d;
    door->mouse_mode = VARNEL_MOUSE_HOVER;
    door->update_function = Dos94_Debrief_iupdate_Door;
    door->user_function = Dos94_Debrief_iuser_Door;
  }
  if ((s.label = Hidden(Dos94Screen_Input(s.root, 42, 166, 162, 184))))
    s.label->draw_function = Dos94_Debrief_idraw_HoverLabel;
  if (!(s.controls = Dos94Screen_Input(s.root, 42, 166, 162, 184))) return;
  s.controls->mouse_mode = VARNEL_MOUSE_NONE;
  Dos94Widgets_Button(s.controls, 0, 0, 16, 16, 0, 1, "\0", 0, Dos94_Debrief_iuser_PageButton,
                      Dos94Widgets_DrawArrowButton);
  Dos94Widgets_Button(s.controls, 0, 0, 16, 16, 2, 1, "\0", 1, Dos94_Debrief_iuser_PageButton,
                      Dos94Widgets_DrawArrowButton);
  if ((s.page_number = Dos94Screen_Input(s.controls, 0, 0, 86, 14))) {
    s.page_number->mouse_mode = VARNEL_MOUSE_NONE;
    xinpattr_Set_Input_Allign(s.page_number, 1, 1);
    s.page_number->draw_function = Dos94_Debrief_idraw_PageNumber;
  }
}

// The base actor was made non-refreshable by Still, so swapping the caption and the controls has
// to ask for its redraw.
void RefreshBase(void) {
  if (s.base) xactor_Refresh_Actor(s.base);
}

}  // namespace

// Null for any other scene, which makes the entry return 0 before it touches the debriefing state.
const char* Dos94_Debrief_FilmName(int scene) {
  switch (scene) {
    case 115: return "detrain";
    case 116: return "decombat";
    case 117: return "detour";
    default: return nullptr;
  }
}

VarnelActor* Dos94_Debrief_Door(int door) { return door >= 0 && door < 2 ? s.doors[door] : nullptr; }

void Dos94_Debrief_CloseMusic(void) { debrief_CloseMusic(); }

void Dos94_Debrief_end_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  // Scene 117 gets three stops, which leaves out the one on door 1, as that door leads nowhere
  // there.
  Dos94Screen_FocusByKey(&g_debriefKeyboardFocusIndex, kFocusX, kFocusY, 1, s.scene == 117 ? 3 : 4);
}

int16_t Dos94_Debrief_film_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor || actor->user1 != kFilmStamp) return 0;
  // Painted into the background picture once; the film drops it.
  Dos94Backdrop_StampActor(actor, s.background, 0);
  return 1;
}

void Dos94_Debrief_draw_Background(VarnelActor*, const VarnelRect*, const VarnelRect* clip, int16_t, int16_t,
                                   int16_t refresh) {
  if (refresh && clip) Dos94Backdrop_Copy(s.background, 0, 0, clip);
}

// Moves the door one frame per call: open while user2 is set, otherwise shut. The request is
// cleared here, so the hover must set it again each frame. With 5 frames, sound 1 plays on leaving
// state 0 and sound 2 on leaving state 4; a door turned back at state 2 plays neither.
void Dos94_Debrief_user_Door(VarnelActor* door, int32_t) {
  if (!door || door->tag < 0 || door->tag > 1) return;
  const int16_t before = door->state;
  if (door->user2) {
    if (door->state == 0) debrief_HandleSoundAction(1);
    if (door->state + 1 < door->frame_count) xactor_Set_Actor_State(door, (int16_t)(door->state + 1), 0);
    door->user2 = 0;
  } else {
    // Without the frame_count test, a one-frame door would match at state 0 and repeat the closing
    // sound on every idle call.
    if (door->frame_count > 1 && door->state == door->frame_count - 1) debrief_HandleSoundAction(2);
    if (door->state > 0) xactor_Set_Actor_State(door, (int16_t)(door->state - 1), 0);
  }
  if (door->state != before) xview_Refresh_View();
}

// Leaves two marks for later: word1 for Dos94_Debrief_iuser_Door and user2 for the door actor.
// Releasing either mouse button selects the door; key events and doors that lead nowhere are
// declined with 0.
int16_t Dos94_Debrief_iupdate_Door(VarnelInput* input, const VarnelRect*, const VarnelRect*, uint16_t key,
                                   int16_t left, int16_t right, int16_t, int16_t) {
  if (!input || key || input->id < 0 || input->id > 1 || !DoorLeads(input->id)) return 0;
  input->word1 = 1;  // hovered this frame
  if (VarnelActor* door = s.doors[input->id]) door->user2 = 1;
  if (left == VARNEL_BUTTON_RELEASED || right == VARNEL_BUTTON_RELEASED) xinpattr_Selected_Input(input);
  return 1;
}

void Dos94_Debrief_iuser_Door(VarnelInput* input, int32_t) {
  if (!input) return;
  const int door = input->id;
  if (xinpattr_Get_Input_Selected(input)) {
    const int16_t scene = Debrief_DoorScene(s.scene, door, &g_debriefPilotRecord);
    if (scene >= 0) xerror_Set_Varnel_Exit(scene);
  }
  const bool hovered = input->word1 != 0;
  input->word1 = 0;
  if (!s.label || !s.controls) return;
  // Needs the controls visible, so a door hovered while the other's caption is still up waits
  // until that door has restored them.
  if (hovered && xinpattr_Is_Input_Visible(s.controls)) {
    s.label->word1 = (int16_t)door;
    xinpattr_Hide_Input(s.controls);
    Dos94Screen_ShowInput(s.label, true);
    RefreshBase();
  } else if (!hovered && xinpattr_Is_Input_Visible(s.label) && s.label->word1 == door) {
    xinpattr_Hide_Input(s.label);
    Dos94Screen_ShowInput(s.controls, true);
    RefreshBase();
  }
}

// The page number and the statistics are refreshed together, so that both show the page just
// turned to.
void Dos94_Debrief_iuser_PageButton(VarnelInput* input, int32_t) {
  if (!input || !xinpattr_Get_Input_Selected(input)) return;
  Debrief_TurnPage(input->id);
  if (s.statistics) xactor_Refresh_Actor(s.statistics);
  if (s.page_number) xinpattr_Refresh_Input(s.page_number);
}

void Dos94_Debrief_idraw_HoverLabel(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*, int16_t) {
  if (!input || !aligned) return;
  Dos94Screen_PrintCenteredShadowed(kDoorLabels[input->word1 == 1 ? 1 : 0], aligned, 0, 15);
}

// The page index counts from zero: index 0 of 3 pages prints "Page 1 of 3". The field is painted
// first to cover the previous text.
void Dos94_Debrief_idraw_PageNumber(VarnelInput*, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!aligned || !refresh) return;
  char text[32];
  std::snprintf(text, sizeof text, "Page %d of %d", g_debriefPageIndex + 1, g_debriefPageCount);
  xstyle_Style_Paint_TextField(aligned);
  xfont_Print_Centered_Text(text, aligned, 0, 15);
}

int16_t Dos94_Debrief_Debrief(ShellContext* shell) {
  const int scene = shellext_Get_Cur_Scene();
  const char* film_name = Dos94_Debrief_FilmName(scene);
  if (!film_name) return 0;
  debrief_ReadFlightResults();
  debrief_LoadMissionFlightGroups();
  debrief_ReloadPilotRecord();
  g_debriefPageIndex = 0;
  // Cleared before the section pages are built; scene 115 skips that step and keeps the zeros with
  // a single page.
  for (int16_t& page : g_debriefSectionPages) page = 0;
  g_debriefPageCount = scene == 115 ? 1 : Dos94_DebriefStats_BuildSectionPages();
  // Focus stop 1 is (152, 174), the very point the mouse is moved to next; change the two
  // together.
  g_debriefKeyboardFocusIndex = 1;
  xio_Set_Mouse_Position(152, 174);
  debrief_Update_Debrief_Scores(scene);
  VarnelResFile* library = Dos94Screen_OpenLibrary("debrief.vrf");
  if (!library) return 0;
  s = {};
  s.scene = scene;
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  // Must exist before the film gets its callback, which stamps actors into it.
  s.background = Dos94Backdrop_Alloc(DOS94_BACKDROP_BYTES);
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  VarnelFilm* film = xfilm_Res_Callback_Film(library, film_name, &canvas, 0, 0, 0, Dos94_Debrief_film_Callback);
  if (film && shell) xfilm_Set_Film_Def_Palette(film, shell->palette);
  // These lookups depend on the film loaded just above.
  s.base = Still(VARNEL_ACTOR_DELT, "dbrfcntl");
  s.interior = Still(VARNEL_ACTOR_DELT, "db-scrn");
  for (int16_t d = 0; d < 2; ++d) {
    if (!(s.doors[d] = Still(VARNEL_ACTOR_ANIM, kDoorNames[d]))) continue;
    s.doors[d]->tag = d;
    s.doors[d]->user2 = 0;
    s.doors[d]->user_function = Dos94_Debrief_user_Door;
  }
  s.back = Custom(0, 0, 320, 200, 100, Dos94_Debrief_draw_Background);
  const VarnelRect& panel = g_dos94DebriefStatsPanel;
  s.statistics = Custom(panel.left, panel.top, panel.right, panel.bottom, -10, Dos94_DebriefStats_Draw);
  BuildInputs();
  xio_Set_Key_Buttons();
  xview_Set_View_Update_Function(Dos94_Debrief_end_View);
  debrief_OpenMusic();
  debrief_LoadSoundEffects();
  Ostrel_LogInfo("ks.frontend", "DOS debriefing open (scene %d, %d pages)", scene, (int)g_debriefPageCount);
  // Closing the music and releasing the scene are left to kFinish, so nothing is freed here.
  return KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
