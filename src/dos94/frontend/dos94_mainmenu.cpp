/*
 * Opens a scene whose doors, desk and caption react to the pointer. Dos94_MainMenu loads the pilot
 * record and the film, hooks the functions below to actors found by name and lays hover areas over
 * the picture. A hover event raises a flag on the matching actor, and the actor's own functions
 * use it up later: a door opens by one frame, the desk shows another frame, and a door whose flag
 * is not raised again closes. The struct s keeps the actors between these callbacks and is emptied
 * when the view finishes.
 */
#include "dos94/frontend/dos94_mainmenu.h"

#include <cstring>

#include "dos94/frontend/dos94_pilotfile.h"
#include "dos94/frontend/dos94_screen.h"
#include "game98/frontend/mainmenu.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/legacy/crt_random.h"
#include "varnel/xactanim.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xfilm.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

namespace {

// Follows the door ids 0 to 5, so an id below 6 can index the doors directly.
constexpr int16_t kDeskId = 6;
// The position in this table is the door's tag and also the id of its hover area, so the order
// must match Dos94_MainMenu_Spots.
const char* const kDoorNames[6] = {"lhdoor", "middoor", "toddoor", "lwr-lhdr", "lwr-rhdr", "pilotdr"};

struct {
  VarnelFilm* film;
  VarnelActor* doors[6];
  VarnelActor *overlay, *desk, *bystanders, *caption;
} s;

// A tour is under way when the pilot's current tour is a slot of this
// installation and its status is 1; a current-tour byte outside 0-7 is
// no tour.
bool TourUnderWay(void) {
  // The sign is tested first, so that a tour number outside the valid range does not reach the
  // availability check.
  const int tour = Dos94PilotFile_Tour(&g_MainMenuPilotData);
  return tour >= 0 && shipext_IsTourAvailable(tour) && Dos94PilotFile_TourUnderWay(&g_MainMenuPilotData);
}

// Forgets the pointers without freeing the actors.
void ReleaseScene(KsViewContinuation*) { s = {}; }
const KsFilmFinish kFinish = Dos94Screen_RoomFinish(mainmenu_CloseMusic, KS_SFX_RESET, ReleaseScene);


void UpdateDesk(VarnelActor* desk, int32_t view_time) {
  if (!desk) return;
  // The first call clears the hover flag and goes on to pick a frame. Later calls do so when the
  // time is a multiple of 4, which slows the flicker.
  if (view_time == 0) desk->user2 = 0;
  else if (view_time % 4 != 0) return;
  desk->user1 = (int16_t)(KsCrtRandom_Next() % 4);
  xactor_Refresh_Actor(desk);
}

void DrawDesk(VarnelActor* desk, const VarnelRect* view, const VarnelRect* clip, int16_t x, int16_t y,
              int16_t refresh) {
  if (!desk || !refresh) return;
  // Draws one of the frames 0 to 3 and with it frame 4 while hovered, or 5 otherwise.
  Dos94Screen_DrawFrames(desk, view, clip, x, y, {desk->user1, (int16_t)(desk->user2 ? 4 : 5)});
  desk->user2 = 0;  // on only while hover events keep coming
}

void UpdateBystanders(VarnelActor* actor, int32_t) {
  // An actor without frames would make the remainders below divide by zero.
  if (!actor || actor->frame_count < 1) return;
  actor->user1 = (int16_t)(KsCrtRandom_Next() % actor->frame_count);
  actor->user2 = (int16_t)(KsCrtRandom_Next() % actor->frame_count);
  xactor_Refresh_Actor(actor);
}

void DrawBystanders(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip, int16_t x, int16_t y,
                    int16_t refresh) {
  if (!actor || !refresh) return;
  // Frame 0 is drawn on each refresh, with the two randomly picked frames after it.
  Dos94Screen_DrawFrames(actor, view, clip, x, y, {0, actor->user1, actor->user2});
}

}  // namespace

int Dos94_MainMenu_Spots(Dos94MainMenuSpot spots[DOS94_MAINMENU_MAX_SPOTS]) {
  // With a tour under way the area from x 226 to 294 is split at 256 between the desk on the left
  // and door 2 on the right, giving 7 spots. Otherwise the desk takes the whole width, door 2 has
  // no spot and the count is 6. The caller's array must have room for the larger number.
  const bool tour = TourUnderWay();
  int n = 0;
  spots[n++] = {10, 22, 74, 80, 0};
  spots[n++] = {102, 36, 190, 78, 1};
  spots[n++] = tour ? Dos94MainMenuSpot{256, 24, 294, 86, 2} : Dos94MainMenuSpot{226, 24, 294, 86, kDeskId};
  if (tour) spots[n++] = {226, 24, 256, 86, kDeskId};
  spots[n++] = {32, 98, 110, 144, 3};
  spots[n++] = {188, 98, 266, 144, 4};
  spots[n++] = {270, 138, 320, 200, 5};
  return n;
}

VarnelActor* Dos94_MainMenu_Caption(void) { return s.caption; }
VarnelActor* Dos94_MainMenu_Door(int door) { return door >= 0 && door < 6 ? s.doors[door] : nullptr; }

int16_t Dos94_MainMenu_update_input(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                    uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y) {
  if (!input) return 0;
  if (!key) {
    if (input->id == kDeskId && s.desk) {
      // The flag is lowered again by each drawing of the desk, so a refresh is asked for here to
      // show it.
      s.desk->user2 = 1;
      xactor_Refresh_Actor(s.desk);
    }
    // Dos94_MainMenu_update_door clears this flag, so a door keeps opening only as long as hover
    // events arrive. The event then goes on to the shared handler in either case.
    if (input->id >= 0 && input->id < 6 && s.doors[input->id]) s.doors[input->id]->user1 = 1;
  }
  return mainmenu_iupdate_MainMenu(input, aligned, clip, key, left, right, x, y);
}

void Dos94_MainMenu_update_door(VarnelActor* door, int32_t) {
  if (!door || door->tag < 0 || door->tag > 5) return;
  // Runs before the state changes below, so the music sees the door as it stood before this step.
  if (ShellPreferences_GetMusicEnabled()) mainmenu_UpdateDoorMusic(door->tag, door->user1, door->state, door->user2);
  const int16_t before = door->state;
  if (!door->user1) {
    // Cue 2 plays as the door goes from frame 1 to 0, and cue 1 as an opening starts from frame 0.
    // A door with 5 frames opens up to state 4 and stays there while hovered.
    if (door->state == 1) mainmenu_PlayDoorSoundCue(2);
    if (door->state > 0) xactor_Set_Actor_State(door, (int16_t)(door->state - 1), 0);
  } else {
    if (door->state == 0) mainmenu_PlayDoorSoundCue(1);
    if (door->state + 1 < door->frame_count) xactor_Set_Actor_State(door, (int16_t)(door->state + 1), 0);
    door->user1 = 0;
  }
  // The overlay was made non-refreshable at setup, so it has to be refreshed by hand when a door's
  // frame changes.
  if (door->state != before && s.overlay) xactor_Refresh_Actor(s.overlay);
}

void Dos94_MainMenu_draw_title(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                               int16_t y, int16_t refresh) {
  if (!actor) return;
  xactdelt_Draw_Delta_Actor(actor, view_frame, clip, x, y, refresh);
  char caption[48];
  // Without a label for user2 just the picture is drawn.
  if (!mainmenu_Title_Label(actor->user2, caption, sizeof caption)) return;
  VarnelRect rect;
  xactor_Get_Actor_Rect(actor, &rect);
  Dos94Screen_PrintCenteredShadowed(caption, &rect, 0, 15);
}

void Dos94_MainMenu_end_view(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  // Keys act as buttons here: after an arrow key has put the pointer on a
  // cell, Enter clicks there.
  Dos94Screen_FocusByKey(&g_MainMenuFocus, g_MainMenuMouseX, g_MainMenuMouseY, 2, 4);
}

int16_t Dos94_MainMenu(ShellContext* shell) {
  g_MainMenuFocus = 1;
  xio_Set_Mouse_Position(147, 100);
  // Has to come before the hover areas are built, because Dos94_MainMenu_Spots reads the pilot's
  // tour from this record.
  mainmenu_LoadPilotRecord();
  VarnelResFile* library = Dos94Screen_OpenLibrary("mainmenu.vrf");
  if (!library) return 0;
  s = {};
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  s.film = xfilm_Res_Film(library, "mainmenu", &canvas, 0, 0, 0);
  if (s.film && shell) xfilm_Set_Film_Def_Palette(s.film, shell->palette);
  if (VarnelActor* back = xactor_Find_Actor(VARNEL_ACTOR_DELT, "mainmenu")) xactor_Non_Refreshable_Actor(back);
  if ((s.overlay = xactor_Find_Actor(VARNEL_ACTOR_DELT, "maindoor"))) xactor_Non_Refreshable_Actor(s.overlay);
  for (int16_t d = 0; d < 6; ++d) {
    // A door that is not found stays null and is skipped by the hover code.
    if (!(s.doors[d] = xactor_Find_Actor(VARNEL_ACTOR_ANIM, kDoorNames[d]))) continue;
    s.doors[d]->user_function = Dos94_MainMenu_update_door;
    s.doors[d]->tag = d;
  }
  if ((s.desk = xactor_Find_Actor(VARNEL_ACTOR_ANIM, "todmmrb"))) {
    s.desk->user_function = UpdateDesk;
    s.desk->draw_function = DrawDesk;
    s.desk->tag = kDeskId;
  }
  if ((s.bystanders = xactor_Find_Actor(VARNEL_ACTOR_ANIM, "bodyprts"))) {
    s.bystanders->user_function = UpdateBystanders;
    s.bystanders->draw_function = DrawBystanders;
  }
  if ((s.caption = xactdelt_Res_Delta_Actor(library, "title", &canvas, 0, 0, 0))) {
    s.caption->user_function = mainmenu_user_Title;
    s.caption->draw_function = Dos94_MainMenu_draw_title;
    // Starts with no title chosen and hidden; the shared title function runs on it from here on.
    s.caption->user2 = -1;
    xactor_Hide_Actor(s.caption);
  }
  if (VarnelInput* root = Dos94Screen_Input(nullptr, 0, 0, 320, 200)) {
    Dos94MainMenuSpot spots[DOS94_MAINMENU_MAX_SPOTS];
    const int count = Dos94_MainMenu_Spots(spots);
    for (int i = 0; i < count; ++i) {
      VarnelInput* spot = Dos94Screen_Input(root, spots[i].left, spots[i].top, spots[i].right, spots[i].bottom);
      if (!spot) continue;
      // The id ties the area to its door or desk in Dos94_MainMenu_update_input.
      spot->id = spots[i].id;
      spot->mouse_mode = VARNEL_MOUSE_HOVER;
      spot->update_function = Dos94_MainMenu_update_input;
      spot->user_function = mainmenu_iuser_MainMenu;
    }
  }
  xio_Set_Key_Buttons();
  mainmenu_OpenMusic(library, s.film);
  mainmenu_LoadSoundEffects(library, s.film);
  xview_Set_View_Update_Function(Dos94_MainMenu_end_view);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  Ostrel_LogInfo("ks.frontend", "DOS concourse open");
  return KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
