/*
 * Runs the room where the player picks a historic craft and mission and watches a monitor play a
 * loop of texts, scores and passing enemy craft. Dos94_combat_Combat opens the library, makes the
 * film, whose callback records the actors the film brings, then builds the monitor's actors and
 * the inputs and hands over to the view. From then on callbacks do the work and meet in two
 * places: the scene record s, and g_combatMonitorTime, the loop's clock, which decides what the
 * monitor shows. Picking another entry or mission sets that clock back, and the end-of-view
 * function moves it on.
 */
#include "dos94/frontend/dos94_combat.h"

#include <cstdio>
#include <cstring>

#include "dos94/frontend/dos94_screen.h"
#include "dos94/frontend/dos94_tourdesk.h"
#include "dos94/frontend/dos94_widgets.h"
#include "game98/frontend/combat.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/highscore.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "ostrel/platform/log.h"
#include "port/legacy/crt_random.h"
#include "varnel/xactanim.h"
#include "varnel/xactcust.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xactrect.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xparagrp.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"

namespace {

constexpr int16_t kLeft = DOS94_COMBAT_MONITOR_LEFT, kTop = DOS94_COMBAT_MONITOR_TOP;
constexpr int16_t kRight = DOS94_COMBAT_MONITOR_RIGHT, kBottom = DOS94_COMBAT_MONITOR_BOTTOM;

// The monitor loop's windows: the mission text, the high scores, the three
// enemy craft (shown, stopped for their data, moving again) and the welcome.
constexpr int32_t kMissionWindow[2] = {4, 119}, kScoreWindow[2] = {124, 243}, kWelcomeWindow[2] = {512, 651};
// The columns are the first frame shown, the stop, the move on and the last frame shown: the first
// craft comes up at 248, stands from 265 while its data is typed, leaves at 315 and is hidden from
// 323. The windows must not overlap, since the three craft share one flyby actor and
// current_enemy.
constexpr int32_t kEnemyEvents[3][4] = {{248, 265, 315, 322}, {327, 354, 404, 407}, {412, 438, 488, 507}};
constexpr int16_t kEnemyStartX[3] = {82, 82, 138}, kEnemyStartY[3] = {35, 35, 69};
// The enemy data lines' place in the info box, by craft.
constexpr int16_t kEnemySpecX[3] = {10, 110, 4}, kEnemySpecY[3] = {40, 40, 40};

// The state of the monitor's custom actors is kept in their user words: 1
// the state (0 hidden), 2 the counter.
enum : int { kMission, kScores, kFlyby, kWelcome, kMonitorActors };
// Door-style actors: the side or role in the id word, the value in user
// word 2 (0 open step by step, 1 asked back a step, 2 and up refreshed).
enum : int16_t { kDoorOpen = 0, kDoorAsked = 1, kDoorRefreshed = 2 };
// The door inputs' command in their word 1, the scene in word 2.
enum : int16_t { kNoCommand = 0, kLeave = 1, kShowCaption = 2 };

// Cleared on entry and again on release. A pointer stays null when its picture or film object is
// missing, so the callbacks test before they use one. icon_frame_draw keeps the drawing function
// the film gave the icon frame, because DrawShipIconFrame takes its place and still calls it.
struct {
  VarnelFilm* film;
  VarnelResFile* library;
  VarnelActor *ships, *logo, *stars[2], *blank, *monitor[kMonitorActors], *enemies[3], *current_enemy;
  VarnelActor *still, *screens[2], *doors[2], *reveal, *icon_frame;
  VarnelActorDrawFunction icon_frame_draw;
  VarnelInput *caption, *panel, *labels[2];
  int16_t focus;
} s;

bool Visible(VarnelInput* input) { return input && xinpattr_Is_Input_Visible(input); }

void ShowActor(VarnelActor* actor, bool shown) {
  if (!actor || shown == (xactor_Is_Actor_Visible(actor) != 0)) return;
  if (shown) xactor_Show_Actor(actor);
  else xactor_Hide_Actor(actor);
}

void HideFlyby(void) {
  VarnelActor* flyby = s.monitor[kFlyby];
  if (!flyby) return;
  flyby->user1 = flyby->user2 = 0;
  ShowActor(flyby, false);
}

// The monitor loop starts again at the mission text, typed anew.
void RestartMonitor(void) {
  g_combatMonitorTime = kMissionWindow[0];
  // State 0 makes RunWindow take the next frame as the first of the window even if the text is
  // still showing, so the typing starts over.
  if (s.monitor[kMission]) s.monitor[kMission]->user1 = 0;
  HideFlyby();
}

// Shows a monitor actor inside its window of the loop: its first frame
// there sets state 1 and counter 0, later ones count on; outside, it is
// hidden with state 0.
void RunWindow(VarnelActor* actor, const int32_t window[2]) {
  if (!actor) return;
  const int32_t t = g_combatMonitorTime;
  if (t >= window[0] && t <= window[1]) {
    if (actor->user1 == 0 || !xactor_Is_Actor_Visible(actor)) {
      ShowActor(actor, true);
      actor->user1 = 1;
      actor->user2 = 0;
    } else if (actor->user2 < 0x7fff) {
      // The guard above holds the counter at 0x7fff; one more would not fit the 16-bit word and
      // would turn the count negative.
      ++actor->user2;
    }
    xactor_Refresh_Actor(actor);
  } else if (xactor_Is_Actor_Visible(actor)) {
    ShowActor(actor, false);
    actor->user1 = 0;
  }
}

// A typed line, its typing loop sound following the reveal point.
void TypeLine(const char* text, int font, int x, int y, int shown) {
  if (const int action = Combat_TypingAction(text, shown)) combat_HandleSoundAction(action);
  Dos94_DrawTypewriterLine(text, font, x, y, shown);
}

void Band(VarnelRect* rect, int16_t top, int16_t height) { xrect_Set_Rect(rect, kLeft, top, kRight, (int16_t)(top + height)); }

// Where a rising list starts: below the monitor's middle, moving up a row
// a frame until it settles 4 rows below the top.
int16_t RisingTop(int32_t counter) { return (int16_t)(counter < 85 ? kTop + 88 - counter : kTop + 4); }

void RunEnemy(VarnelActor* enemy, int index, int32_t) {
  if (!enemy || index < 0 || index > 2) return;
  const int32_t t = g_combatMonitorTime;
  const int32_t* events = kEnemyEvents[index];
  // Outside its window a craft that is still visible is put back to its start place and first
  // state before it is hidden, so the next round of the loop begins from the same picture.
  if (t < events[0] || t > events[3]) {
    if (!xactor_Is_Actor_Visible(enemy)) return;
    xactor_Set_Actor_Pos(enemy, kEnemyStartX[index], kEnemyStartY[index], 0, 0);
    xactor_Set_Actor_State(enemy, 0, 0);
    xactor_Set_Actor_State_Speed(enemy, 0, 0);
    ShowActor(enemy, false);
    return;
  }
  if (t == events[0] || !xactor_Is_Actor_Visible(enemy)) {
    ShowActor(enemy, true);
    xactor_Set_Actor_State_Speed(enemy, 1, 0);
  }
  // The stop and the move on hang on single frames of the clock. A jump of the clock can miss
  // them, so the functions that make it jump hide the flyby themselves.
  if (t == events[1]) {
    xactor_Set_Actor_State_Speed(enemy, 0, 0);
    s.current_enemy = enemy;
    if (VarnelActor* flyby = s.monitor[kFlyby]) {
      flyby->user1 = 1;
      flyby->user2 = 0;
      ShowActor(flyby, true);
    }
  } else if (t == events[2]) {
    xactor_Set_Actor_State_Speed(enemy, 1, 0);
    HideFlyby();
  }
  xactor_Refresh_Actor(enemy);
}

// The flyby info counts 0..12 while its bracket closes in (state 1), then
// types the craft's data (state 2, counting on).
void UpdateFlyby(VarnelActor* flyby) {
  if (!flyby) return;
  // Twelve calls take the counter from 0 to 12; the thirteenth makes it 13, which becomes state 2
  // with the counter back at 0, so typing begins with nothing shown.
  if (flyby->user1 == 1 && ++flyby->user2 > 12) {
    flyby->user1 = 2;
    flyby->user2 = 0;
  } else if (flyby->user1 == 2 && flyby->user2 < 0x7fff) {
    ++flyby->user2;
  }
}

void UserFlyby(VarnelActor* flyby, int32_t) {
  if (!flyby) return;
  if (g_combatMonitorTime == 0) HideFlyby();
  if (xactor_Is_Actor_Visible(flyby)) xactor_Refresh_Actor(flyby);
}

void UserReveal(VarnelActor* reveal, int32_t) {
  // Waits for the reveal's last frame, then brings the panel. This runs again in later frames, so
  // it has to leave things alone while the caption stands in the panel's place.
  if (!reveal || reveal->state + 1 < reveal->frame_count) return;
  if (s.panel && !Visible(s.panel) && !Visible(s.caption)) {
    xinpattr_Show_Input(s.panel);
    xinput_Refresh_System_Inputs();
  }
}

// The ship icon frame: its own picture, then the selected craft's icon
// (the frame of its source in "ships"), or the logo when there is none.
void DrawShipIconFrame(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip, int16_t x, int16_t y,
                       int16_t refresh) {
  if (!actor) return;
  // The frame's own drawing, as the film made its actor: an actor made
  // without a picture has none.
  if (s.icon_frame_draw) s.icon_frame_draw(actor, view, clip, x, y, refresh);
  if (!refresh) return;
  // The index serves as the frame number in "ships"; an index that picture does not have, or a
  // missing picture, falls to the logo.
  const int16_t source = shipext_Get_Combat_Source_Index();
  if (s.ships && source >= 0 && source < s.ships->frame_count) {
    xactor_Set_Actor_State(s.ships, source, 0);
    xactanim_Draw_Anim_Actor(s.ships, view, clip, x, y, 1);
  } else if (s.logo) {
    xactdelt_Draw_Delta_Actor(s.logo, view, clip, x, y, 1);
  }
}

// The record is wiped after the release, so no pointer to a released actor or input is left for a
// callback or for the next entry.
void ReleaseScene(KsViewContinuation*) {
  combat_ReleaseScene();
  s = {};
}
const KsFilmFinish kFinish = Dos94Screen_RoomFinish(combat_CloseMusic, KS_SFX_RESET, ReleaseScene);

void RefreshSelection(void) {
  for (VarnelInput* label : s.labels)
    if (label) xinpattr_Refresh_Input(label);
  if (s.icon_frame) xactor_Refresh_Actor(s.icon_frame);
}

// The ids come from BuildInputs as 2 * row and 2 * row + 1: row 0 steps the entry, row 1 the
// mission, with even ids going back and odd ids going on. The monitor then starts over, as the
// mission text it has typed belongs to the old selection.
void SelectionButton(VarnelInput* button, int32_t) {
  if (!button || !xinpattr_Get_Input_Selected(button)) return;
  switch (button->id) {
    case 0: Combat_StepEntry(-1); break;
    case 1: Combat_StepEntry(1); break;
    case 2: Combat_StepMission(-1); break;
    case 3: Combat_StepMission(1); break;
    default: return;
  }
  RefreshSelection();
  RestartMonitor();
}

int16_t UpdateSelectionLabel(VarnelInput* label, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left,
                             int16_t right, int16_t, int16_t) {
  if (!label || key) return 0;
  if (left == VARNEL_BUTTON_PRESSED || right == VARNEL_BUTTON_PRESSED) RestartMonitor();
  return 1;
}

void UserMonitorInput(VarnelInput* input, int32_t) {
  if (!input || !xinpattr_Get_Input_Selected(input)) return;
  HideFlyby();
  g_combatMonitorTime = Combat_PressMonitor(g_combatMonitorTime);
}

// Runs while the pointer is over the door: without a click it asks for the caption, with a
// released button for leaving. The command lies in word 1 until UserDoorInput takes it; word 2
// holds the value for xerror_Set_Varnel_Exit, 111 for the door captioned Enter Combat Briefing and
// 53 for Return To Spaceport.
int16_t UpdateDoor(VarnelInput* input, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left,
                   int16_t right, int16_t, int16_t) {
  if (!input || key) return 0;
  const bool leave = left == VARNEL_BUTTON_RELEASED || right == VARNEL_BUTTON_RELEASED;
  input->word1 = leave ? kLeave : kShowCaption;
  input->word2 = input->id == 1 ? 111 : 53;
  if (VarnelActor* door = s.doors[input->id & 1]) door->user2 = kDoorAsked;
  return 1;
}

// The panel and the caption share the bottom of the room; the still under
// them is painted again when one gives way to the other.
void SwapBottom(bool caption) {
  if (s.panel) {
    if (caption) xinpattr_Hide_Input(s.panel);
    else xinpattr_Show_Input(s.panel);
  }
  if (s.caption) {
    if (caption) xinpattr_Show_Input(s.caption);
    else xinpattr_Hide_Input(s.caption);
  }
  if (s.still) xactor_Refresh_Actor(s.still);
  xinput_Refresh_System_Inputs();
}

// Takes the door's command and clears it, so a frame in which UpdateDoor did not run leaves none:
// the pointer has gone and the panel comes back. Both doors run this, and the caption's word 1
// holds the id of the door that showed it; without that test the door not pointed at would take
// the caption away again.
void UserDoorInput(VarnelInput* input, int32_t) {
  if (!input) return;
  const int16_t command = input->word1;
  input->word1 = kNoCommand;
  if (command == kLeave) {
    xerror_Set_Varnel_Exit(input->word2);
  } else if (command == kShowCaption) {
    if (s.caption && (!Visible(s.caption) || s.caption->word1 != input->id)) {
      s.caption->word1 = input->id;
      SwapBottom(true);
    }
  } else if (Visible(s.caption) && s.caption->word1 == input->id) {
    SwapBottom(false);
  }
}

VarnelInput* Input(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id) {
  VarnelInput* input = Dos94Screen_Input(parent, left, top, right, bottom);
  if (input) input->id = id;
  return input;
}

// Children need their parent: without the root nothing is built, without the panel neither buttons
// nor labels. Panel and caption start hidden; UserReveal, or Dos94_combat_Combat when the film has
// no reveal, first shows the panel.
void BuildInputs(void) {
  VarnelInput* root = Input(nullptr, 0, 0, 320, 200, 0);
  if (!root) return;
  if (VarnelInput* monitor = Input(root, kLeft, kTop, kRight, kBottom, 0)) {
    monitor->update_function = KsCombat_UpdateMonitor;
    monitor->user_function = UserMonitorInput;
  }
  for (int16_t side = 0; side < 2; ++side) {
    VarnelInput* door = side == 0 ? Input(root, 0, 42, 34, 182, 0) : Input(root, 286, 42, 320, 182, 1);
    if (!door) continue;
    door->mouse_mode = VARNEL_MOUSE_HOVER;
    door->update_function = UpdateDoor;
    door->user_function = UserDoorInput;
  }
  if ((s.caption = Input(root, 96, 148, 224, 196, 0))) {
    s.caption->draw_function = Dos94_combat_idraw_DoorLabel;
    xinpattr_Hide_Input(s.caption);
  }
  if (!(s.panel = Input(root, 48, 148, 225, 199, 0))) return;
  xinpattr_Hide_Input(s.panel);
  for (int16_t row = 0; row < 2; ++row) {
    const int16_t y = row == 0 ? 6 : 30;
    Dos94Widgets_Button(s.panel, 54, y, 70, (int16_t)(y + 15), 0, 0, nullptr, (int16_t)(2 * row), SelectionButton,
                        Dos94Widgets_DrawArrowButton);
    Dos94Widgets_Button(s.panel, 6, y, 22, (int16_t)(y + 15), 2, 0, nullptr, (int16_t)(2 * row + 1), SelectionButton,
                        Dos94Widgets_DrawArrowButton);
    if ((s.labels[row] = Input(s.panel, 72, y, 153, (int16_t)(y + 14), row))) {
      s.labels[row]->update_function = UpdateSelectionLabel;
      s.labels[row]->draw_function = Dos94_combat_idraw_Combat;
    }
  }
}

VarnelActor* MonitorActor(int16_t z, VarnelActorUserFunction user, VarnelActorDrawFunction draw) {
  VarnelRect monitor;
  xrect_Set_Rect(&monitor, kLeft, kTop, kRight, kBottom);
  VarnelActor* actor = xactcust_Alloc_Custom_Actor(0, &monitor, kLeft, kTop, z);
  if (!actor) return nullptr;
  xactor_Set_Actor_Size(actor, kRight - kLeft, kBottom - kTop);
  actor->user_function = user;
  if (draw) actor->draw_function = draw;
  actor->user1 = actor->user2 = 0;
  return actor;
}

// The monitor's back, black under the stars and the typed lines. A blank
// actor paints its size from its place measured from its frame's corner:
// placed at the monitor's corner in the monitor's frame it painted from the
// picture's corner, blacking only the monitor's upper left part, and the
// lines typed and risen over the rest stayed there as rows of broken
// letters. It paints the monitor itself, as the 1998 room's back does.
void DrawBlank(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t refresh) {
  if (!actor || !refresh) return;
  VarnelRect monitor;
  xrect_Set_Rect(&monitor, kLeft, kTop, kRight, kBottom);
  xpaint_Paint_Clipped_Rect(&monitor, (uint8_t)actor->color);
  if (xactor_Is_Actor_Dirty(actor)) xdirty_Dirty_Rect(&monitor);
}

void BuildActors(ShellContext* shell) {
  VarnelRect canvas, monitor;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  xrect_Set_Rect(&monitor, kLeft, kTop, kRight, kBottom);
  // The expansion's picture of the ships replaces the room's when tour 4 is there; if that library
  // does not open, the room's own is used. It is open for this one load and closed straight after.
  VarnelResFile* expansion = shipext_IsTourAvailable(4) ? xres_Open_Resource("dorvan.vrf") : nullptr;
  if ((s.ships = xactanim_Res_Anim_Actor(expansion ? expansion : s.library, "ships", &canvas, 0, 0, 0)))
    xactor_Set_Actor_Time(s.ships, 0, 0);
  if (expansion) xres_Close_Resource(expansion);
  if ((s.logo = xactdelt_Res_Delta_Actor(s.library, "logo", &canvas, 0, 0, 0))) xactor_Set_Actor_Time(s.logo, 0, 0);
  for (int i = 0; i < 2; ++i) {
    s.stars[i] = shell && shell->library ? xactdelt_Res_Delta_Actor(shell->library, "stars-4", &monitor,
                                                                    (int16_t)(320 * i), 0, 120)
                                         : nullptr;
    if (s.stars[i]) s.stars[i]->user_function = Dos94_combat_user_Stars;
  }
  // Depth runs from 140 at the back over the stars at 120 and the texts at 110 to the enemy craft
  // at 100, so a smaller number is nearer. The flyby's box relies on this to stand behind the
  // craft it frames.
  if ((s.blank = xactrect_Alloc_Blank_Actor(0, &monitor, kLeft, kTop, 140))) {
    xactor_Set_Actor_Size(s.blank, kRight - kLeft, kBottom - kTop);
    s.blank->draw_function = DrawBlank;
  }
  if ((s.monitor[kFlyby] = MonitorActor(110, UserFlyby, Dos94_combat_Draw_Combat_Screen_Flyby)))
    s.monitor[kFlyby]->update_function = UpdateFlyby;
  s.monitor[kScores] = MonitorActor(110, Dos94_combat_user_Score, Dos94_combat_Draw_Combat_Screen_Score);
  s.monitor[kWelcome] = MonitorActor(110, Dos94_combat_user_Welcome, Dos94_combat_draw_Welcome);
  s.monitor[kMission] = MonitorActor(110, Dos94_combat_user_MissionText, Dos94_combat_Draw_Combat_Screen_Mission);
  for (VarnelActor* actor : s.monitor)
    if (actor) xactor_Hide_Actor(actor);
  static const char* const kEnemies[3] = {"cbr-fght", "cbr-intr", "cbr-bomb"};
  static const VarnelActorUserFunction kEnemyUsers[3] = {
      Dos94_combat_user_VorrFighter, Dos94_combat_user_VorrInterceptor, Dos94_combat_user_VorrBomber};
  for (int16_t e = 0; e < 3; ++e) {
    VarnelActor* enemy = s.library ? xactanim_Res_Anim_Actor(s.library, kEnemies[e], &monitor, kLeft, kTop, 100)
                                   : nullptr;
    if (!(s.enemies[e] = enemy)) continue;
    enemy->tag = e;
    enemy->user2 = 3;
    enemy->user_function = kEnemyUsers[e];
    xactor_Set_Actor_Pos(enemy, kEnemyStartX[e], kEnemyStartY[e], 0, 0);
    xactor_Set_Actor_State_Speed(enemy, 0, 0);
    xactor_Hide_Actor(enemy);
  }
}

}  // namespace

VarnelInput* Dos94_combat_Panel(void) { return s.panel; }
VarnelInput* Dos94_combat_Caption(void) { return s.caption; }
VarnelActor* Dos94_combat_MonitorActor(int which) {
  return which >= 0 && which < kMonitorActors ? s.monitor[which] : nullptr;
}
VarnelActor* Dos94_combat_Enemy(int index) { return index >= 0 && index < 3 ? s.enemies[index] : nullptr; }

// Called as the film is made, with a code in user word 1 that says which role the actor plays in
// the room. It stores the actor in s and gives it its callbacks; codes 8 to 10 just alter the
// actor and store nothing. Actors made non-refreshable here are refreshed by the room's own
// callbacks.
int16_t Dos94_combat_film_Combat_Callback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  const int16_t code = actor->user1;
  switch (code) {
    case 1:
      s.still = actor;
      xactor_Non_Refreshable_Actor(actor);
      break;
    case 2:
    case 3:
    case 4:
    case 5: {
      // Codes 2 and 3 are refreshed on every frame; 4 and 5 are the doors.
      const int16_t role = code <= 3 ? (int16_t)kDoorRefreshed : (int16_t)(code - 4);
      if (code <= 3) s.screens[code - 2] = actor;
      else s.doors[code - 4] = actor;
      actor->tag = role;
      actor->user2 = role;
      actor->user_function = Dos94_combat_user_Door;
      xactor_Non_Refreshable_Actor(actor);
      break;
    }
    case 6:
      s.reveal = actor;
      actor->user_function = UserReveal;
      xactor_Non_Refreshable_Actor(actor);
      break;
    case 7:
      s.icon_frame = actor;
      // Must be read before draw_function is replaced below, or DrawShipIconFrame would call
      // itself without end.
      s.icon_frame_draw = actor->draw_function;
      actor->user_function = Dos94_combat_user_ShipIconFrame;
      actor->draw_function = DrawShipIconFrame;
      xactor_Non_Refreshable_Actor(actor);
      break;
    case 8:
    case 9:
      combat_PickDecorState(actor);
      break;
    case 10:
      if (KsCrtRandom_Next() & 1) xactor_Set_Actor_Time(actor, 0, 0);
      break;
    default: break;
  }
  return 0;
}

void Dos94_combat_user_Score(VarnelActor* actor, int32_t) { RunWindow(actor, kScoreWindow); }
void Dos94_combat_user_Welcome(VarnelActor* actor, int32_t) { RunWindow(actor, kWelcomeWindow); }
void Dos94_combat_user_MissionText(VarnelActor* actor, int32_t) { RunWindow(actor, kMissionWindow); }
void Dos94_combat_user_VorrFighter(VarnelActor* actor, int32_t t) { RunEnemy(actor, 0, t); }
void Dos94_combat_user_VorrInterceptor(VarnelActor* actor, int32_t t) { RunEnemy(actor, 1, t); }
void Dos94_combat_user_VorrBomber(VarnelActor* actor, int32_t t) { RunEnemy(actor, 2, t); }

void Dos94_combat_user_Stars(VarnelActor* stars, int32_t) {
  if (!stars) return;
  ShowActor(stars, true);
  // Starting at 0 and 320, the copies move to 4 and 324; the second is past 319 and becomes -316,
  // still 320 from the first, so the distance between them holds from round to round.
  int16_t x = (int16_t)(stars->x + 4);
  // Two copies 320 apart scroll endlessly.
  if (x > 319) x = (int16_t)(x - 640);
  xactor_Set_Actor_Pos(stars, x, stars->y, 0, 0);
  xactor_Refresh_Actor(stars);
}

// Left alone, the door steps up to its last frame; a request steps it down by one and lasts for
// one call, so UpdateDoor must renew it while the pointer stays. The sounds are tied to leaving
// the first or the last frame, so they mark the start of a movement and not each step of it.
void Dos94_combat_user_Door(VarnelActor* actor, int32_t) {
  if (!actor || actor->frame_count < 1) return;
  const int16_t last = (int16_t)(actor->frame_count - 1);
  if (actor->user2 == kDoorOpen) {
    if (actor->state < last) {
      if (actor->state == 0) combat_HandleSoundAction(2);
      xactor_Set_Actor_State(actor, (int16_t)(actor->state + 1), 0);
      xactor_Refresh_Actor(actor);
    }
  } else if (actor->user2 == kDoorAsked) {
    if (actor->state == last) combat_HandleSoundAction(1);
    if (actor->state > 0) {
      xactor_Set_Actor_State(actor, (int16_t)(actor->state - 1), 0);
      xactor_Refresh_Actor(actor);
    }
    actor->user2 = kDoorOpen;
  } else {
    xactor_Refresh_Actor(actor);
  }
}

void Dos94_combat_user_ShipIconFrame(VarnelActor* actor, int32_t view_time) {
  if (actor && s.film && view_time < (int32_t)s.film->length - 1) xactor_Refresh_Actor(actor);
}

void Dos94_combat_Draw_Combat_Screen_Flyby(VarnelActor* flyby, const VarnelRect*, const VarnelRect*, int16_t,
                                           int16_t, int16_t refresh) {
  VarnelActor* enemy = s.current_enemy;
  if (!flyby || !refresh || !enemy || enemy->tag < 0 || enemy->tag > 2) return;
  const int32_t b = flyby->user2;
  VarnelRect craft;
  // The craft's own rectangle serves both states: the bracket closes in on it and, widened by 2,
  // it becomes the box behind the craft.
  xactanim_Get_Anim_Actor_Bounds(enemy, &craft);
  if (flyby->user1 == 1) {
    if (b == 1) combat_HandleSoundAction(5);
    VarnelRect frames[4];
    uint8_t colours[4];
    const int n = Combat_BracketFrames(&craft, b, frames, colours);
    for (int i = 0; i < n; ++i) xpaint_Frame_Clipped_Rect(&frames[i], colours[i]);
    return;
  }
  if (flyby->user1 != 2) return;
  const int index = enemy->tag;
  // Fades the headings in: count 0 gives colour 16, count 7 gives 44, and from count 8, where the
  // sum would be 48, it stays at 47.
  const uint8_t colour = (uint8_t)(4 * b + 16 < 47 ? 4 * b + 16 : 47);
  VarnelRect row;
  Band(&row, (int16_t)(kTop + 4), 8);
  xfont_Print_Centered_Text(g_combatEnemyText[0], &row, 0, colour);
  xrect_Offset_Rect(&row, 0, 10);
  xfont_Print_Centered_Text(g_combatEnemyText[index + 1], &row, 0, colour);
  // The lines of a craft run from its entry in g_combatEnemyFirstLine up to the next craft's, so
  // the table needs a fourth entry to end the third craft.
  for (int line = g_combatEnemyFirstLine[index], k = 0; line < g_combatEnemyFirstLine[index + 1]; ++line, ++k)
    Dos94_DrawTypewriterLine(g_combatEnemyText[line], 1, kLeft + kEnemySpecX[index], kTop + kEnemySpecY[index] + 8 * k,
                             b);
  // The box behind the craft, which is drawn nearer.
  xrect_Inset_Rect(&craft, -2, -2);
  xpaint_Paint_Clipped_Rect(&craft, 52);
  xpaint_Frame_Clipped_Rect(&craft, 54);
}

void Dos94_combat_Draw_Combat_Screen_Score(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t,
                                           int16_t, int16_t refresh) {
  if (!actor || !refresh) return;
  const int32_t k = actor->user2;
  combat_Load_Combat_High_Scores();
  // Sets g_shellMissionName, by which the record is looked up in the next line, so it must come
  // first.
  Combat_SetMissionName();
  const KsHighScoreRecord* record = HighScore_FindRecord(g_combatHighScores, g_combatHighScoreCount, g_shellMissionName);
  if (!record) {
    xfont_Print_Clipped_Text("No High Scores", kLeft + 44, kTop + 6, 0, 47);
    return;
  }
  bool named[HIGH_SCORE_ENTRIES];
  for (int j = 0; j < HIGH_SCORE_ENTRIES; ++j) named[j] = record->entries[j].name[0] != '\0';
  CombatScoreRow rows[HIGH_SCORE_ENTRIES];
  const int n = Combat_ScoreRows(k, named, rows);
  const int16_t top = RisingTop(k);
  for (int i = 0; i < n; ++i) {
    const KsHighScoreEntry& entry = record->entries[rows[i].entry];
    // The row is placed by the entry's number, not by its turn in the list: entry 2 stands 24
    // pixels below the top whatever rows come before it.
    const int16_t y = (int16_t)(top + 12 * rows[i].entry);
    xfont_Print_Clipped_Text(entry.name, kLeft + 4, y, 0, rows[i].colour);
    char line[48];
    std::snprintf(line, sizeof line, "Score %6ld    Kills %u", (long)entry.score, (unsigned)entry.kills);
    Dos94_DrawTypewriterLine(line, 1, kLeft + 64, y + 2, rows[i].shown);
  }
}

void Dos94_combat_draw_Welcome(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                               int16_t refresh) {
  if (!actor || !refresh) return;
  const int32_t k = actor->user2;
  CombatWelcomeRow rows[COMBAT_WELCOME_LINES];
  const int n = Combat_WelcomeRows(g_combatWelcomeLines, k, rows);
  // At count 0 the top is 88 rows below the monitor's, at 84 it is 4 rows below, and from 85 on it
  // stays there, so the list comes to rest without a jump.
  const int16_t top = RisingTop(k);
  for (int i = 0; i < n; ++i)
    TypeLine(g_combatWelcomeLines[rows[i].line], 0, kLeft + 2, top + 12 * rows[i].line, rows[i].shown);
}

void Dos94_combat_Draw_Combat_Screen_Mission(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t,
                                             int16_t, int16_t refresh) {
  if (!actor || !refresh) return;
  const int p = shipext_Get_Combat_Ship();
  if (p < 0 || p >= Combat_EntryCount()) return;
  char name[48], number[16], text[96];
  Combat_EntryLabel(name, sizeof name);
  Combat_MissionNumber(shipext_Get_Combat_Mission(), number, sizeof number);
  std::snprintf(text, sizeof text, "%s Mission %s", name, number);
  VarnelRect row;
  Band(&row, (int16_t)(kTop + 4), 12);
  xfont_Print_Centered_Text(text, &row, 0, 15);
  const VarnelHandle paragraphs = g_combatMissionParagraphs[p];
  if (paragraphs <= 0) return;
  const int16_t mission = shipext_Get_Combat_Mission();
  xparagrp_Get_Paragraph_String(paragraphs, text, sizeof text, 1, mission);
  xrect_Offset_Rect(&row, 0, 10);
  xfont_Print_Centered_Text(text, &row, 0, 15);
  const int32_t k = actor->user2;
  // The two headings stand alone for counts 0 to 10; from 11 on the text is typed, beginning with
  // 1 passed to Combat_RevealLines.
  if (k < 11) return;
  enum { kMaxLines = 16 };
  // Paragraph 1 holds one line for each mission, the second heading above, so the text of mission
  // 0 is paragraph 2.
  const int16_t paragraph = (int16_t)(mission + 2);
  int16_t count = xparagrp_Count_Paragraph_Strings(paragraphs, paragraph);
  // Lines beyond 16 are dropped, as the arrays below hold no more.
  if (count > kMaxLines) count = kMaxLines;
  char lines[kMaxLines][96];
  int16_t lengths[kMaxLines], shown[kMaxLines];
  for (int16_t i = 0; i < count; ++i) {
    xparagrp_Get_Paragraph_String(paragraphs, lines[i], sizeof lines[i], paragraph, i);
    lengths[i] = (int16_t)std::strlen(lines[i]);
  }
  int16_t width = 0, height = 0;
  xparagrp_Get_Paragraph_Size(paragraphs, 0, paragraph, &width, &height);
  // Centres the block by its full width, not line by line, so the lines keep a common left edge
  // while they are typed.
  const int x = kLeft + (kRight - kLeft - width) / 2;
  const int n = Combat_RevealLines(k - 10, lengths, count, shown);
  for (int i = 0; i < n; ++i) TypeLine(lines[i], 0, x, kTop + 30 + 10 * i, shown[i]);
}

void Dos94_combat_idraw_Combat(VarnelInput* label, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!label || !aligned || !refresh) return;
  xstyle_Style_Paint_TextField(aligned);
  char text[64];
  if (label->id == 0) Combat_EntryLabel(text, sizeof text);
  else Combat_MissionLabel(text, sizeof text);
  xfont_Print_Centered_Text(text, aligned, 0, 15);
}

void Dos94_combat_idraw_DoorLabel(VarnelInput* caption, const VarnelRect* aligned, const VarnelRect*,
                                  int16_t refresh) {
  if (!caption || !aligned || !refresh) return;
  Dos94Screen_PrintCenteredShadowed(caption->word1 == 1 ? "Enter Combat Briefing" : "Return To Spaceport", aligned, 0,
                                    15);
}

void Dos94_combat_end_Combat_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  if (view_time == 4) combat_HandleSoundAction(3);
  if (view_time == 30) combat_HandleSoundAction(4);
  combat_HandleSoundAction(8);
  Dos94Screen_FocusByKey(&s.focus, g_combatKeyboardFocusX, g_combatKeyboardFocusY, 3, 5);
  const int32_t length = s.film ? s.film->length : 0;
  if (view_time < length) {
    for (VarnelActor* actor : {s.screens[0], s.screens[1], s.reveal, s.icon_frame})
      if (actor) xactor_Refresh_Actor(actor);
    for (VarnelInput* input : {s.panel, s.caption})
      if (Visible(input)) xinpattr_Refresh_Input(input);
  }
  // The loop's clock starts 24 frames before the film ends, at view time 76 for a film of 100, and
  // without a film from the first frame. It wraps at COMBAT_CLOCK_PERIOD, and UserFlyby hides the
  // flyby when it comes back to 0.
  if (view_time >= length - 24) g_combatMonitorTime = (g_combatMonitorTime + 1) % COMBAT_CLOCK_PERIOD;
  combat_RunMusic();
}

// The film comes before the actors and inputs because its callback fills s, and the check for a
// missing reveal needs both the film's result and the panel from BuildInputs. A failure before the
// view starts returns 0 and is undone here, since the finish record comes into play just when the
// view is run.
int16_t Dos94_combat_Combat(ShellContext* shell) {
  s = {};
  s.focus = 9;
  g_combatMonitorTime = 0;
  // The point lies two pixels left of the right door's input, which begins at 286, so the room
  // does not open with the pointer on that door and its caption in place of the panel.
  xio_Set_Mouse_Position(284, 116);
  g_combatScoreSelection = -1;
  combat_ReadPilot();
  if (!(s.library = Dos94Screen_OpenLibrary("combat.vrf"))) {
    combat_ReleaseScene();
    return 0;
  }
  // Without the mission library the room has nothing to offer, and a
  // briefing and launch from it would fly no mission: the scene dispatcher
  // shows the box naming the library and goes to the room's safe screen.
  ShellLibraryFailure failure = {};
  if (!combat_LoadList(&failure)) {
    Dos94Screen_KeepLibraryFailure(failure.path, failure.problem);
    xres_Close_Resource(s.library);
    s.library = nullptr;
    combat_ReleaseScene();
    return 0;
  }
  combat_Load_Combat_High_Scores();
  xview_Disable_All_View_Erase();
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  s.film = xfilm_Res_Callback_Film(s.library, "combat", &canvas, 0, 0, 0, Dos94_combat_film_Combat_Callback);
  if (s.film && shell) xfilm_Set_Film_Def_Palette(s.film, shell->palette);
  BuildActors(shell);
  BuildInputs();
  // A film without its reveal brings the selection at once.
  if (!s.reveal && s.panel) xinpattr_Show_Input(s.panel);
  xio_Set_Key_Buttons();
  combat_BeginScene(s.film);
  combat_OpenMusic();
  combat_LoadSoundEffects();
  xview_Set_View_Update_Function(Dos94_combat_end_Combat_View);
  Ostrel_LogInfo("ks.frontend", "DOS historic combat open (%d craft, %d tours)", g_combatAvailableShipCount,
                 g_combatAvailableTourCount);
  return KsViewContinuation_RunView(&kFinish, s.library, nullptr, 0);
}
