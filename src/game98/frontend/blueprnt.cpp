/*
 * Runs a room in which craft are picked with arrow buttons and shown as turning holograms with
 * pages of text. blueprnt_Blueprint opens the libraries, resets the state and hands the view its
 * update function, which on each frame reads the pointer, steps the selection, draws the labels
 * and then advances the phase. Buttons change only the selected craft and page; the phase machine
 * loads the hologram while accessing and copies the selection to the displayed pair in the beam
 * and showing phases. The display itself is painted by separate actors that read this shared
 * state. The door handlers at the end use globals of their own, not the scene here.
 */
#include "game98/frontend/blueprnt.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game98/frontend/cutscene.h"
#include "game98/frontend/push_buttons.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "varnel/xactanim.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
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
#include "varnel/xsound.h"
#include "varnel/xview.h"

// Indexed by craft number, which also picks the craft's name in paragraph 0 of the text, so the
// two lists must keep the same order.
const char* const g_blueprintShipAnimationNames[BLUEPRINT_MAX_SHIPS] = {
    "bp_kestr", "bp_palsk", "bp_tesln", "bp_dorvn", "bp_intr", "bp_fight", "bp_bomb", "bp_gboat", "marspin",
    "bp_quel",  "bp_corv",  "bp_cont",  "bp_frght", "bp_grave", "bp_vex",  "bp_tug",  "bp_idict", "bp_tuna"};
uint8_t g_blueprintColorTable[1024];
VarnelHandle g_blueprintText;
// The buttons set the selected pair and the labels follow it at once. The text box reads the
// displayed pair below, which catches up only in the beam and showing phases.
int16_t g_blueprintSelectedShip, g_blueprintSelectedComponent;
int16_t g_blueprintDisplayedShip, g_blueprintDisplayedComponent;
// -1 matches no craft, so the first accessing tick loads even craft 0.
int16_t g_blueprintLoadedShipIndex = -1;
int16_t g_blueprintDisplayPhase = BLUEPRINT_PHASE_START, g_blueprintPhaseTick;
// Restarted by a step of craft or page, then counted up once a frame while showing; the text box
// gets its height from it.
int32_t g_blueprintTextRevealTick;
int16_t g_blueprintFocusIndex = 2;
// Set on the first showing frame and cleared only on entering the room, so the hologram stands
// still in the first beam but keeps turning in later ones.
int16_t g_blueprintAnimating;

namespace {

VarnelResFile* s_ships;   // the hologram library
VarnelActor* s_hologram;  // the loaded craft's actor

// Without a text the count is 0, which makes the step functions return before they change
// anything.
int Strings(int paragraph) {
  return g_blueprintText > 0 ? xparagrp_Count_Paragraph_Strings(g_blueprintText, (int16_t)paragraph) : 0;
}
// The output is emptied before the text is asked, so without a text the caller prints an empty
// string. The capacity must be at least 1.
void String(int paragraph, int index, char* out, size_t capacity) {
  out[0] = '\0';
  if (g_blueprintText > 0) xparagrp_Get_Paragraph_String(g_blueprintText, out, (uint32_t)capacity, (int16_t)paragraph, (int16_t)index);
}

// The hologram shows through the beam as it opens and then fills the
// display; nothing of it shows before the beam.
void DrawHologram(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x, int16_t y,
                  int16_t refresh) {
  // The canvas clip is narrowed to the part of the window inside the given clip. In the phases
  // before the beam the window is empty and leaves nothing to draw.
  VarnelRect window;
  Blueprint_HologramWindow(&window);
  if (!clip || !xrect_Clip_Rect(&window, clip)) return;
  xcanvas_Set_Drawing_Canvas_Clip(&window);
  xactanim_Draw_Anim_Actor(actor, view_frame, &window, x, y, refresh);
  // The caller's clip is put back, or later drawing would stay confined to the beam's band.
  xcanvas_Set_Drawing_Canvas_Clip(clip);
}

// Replaces the hologram by the selected craft's. The loaded index changes only on success, so
// after a failed load UpdatePhase tries again on the next accessing tick.
void LoadSelectedShip(void) {
  const int ship = g_blueprintSelectedShip;
  if (!s_ships || ship < 0 || ship >= BLUEPRINT_MAX_SHIPS) return;
  VarnelRect frame = {0, 0, 480, 640};
  // The new actor is made before the old one is let go; this order is what lets a failed load keep
  // the old picture.
  VarnelActor* actor = xactanim_Res_Anim_Actor(s_ships, g_blueprintShipAnimationNames[ship], &frame, 0, 0, 0);
  if (!actor) return;  // the previous hologram stays
  if (s_hologram) {
    xactor_Free_Actor_From_System(s_hologram);
    xactor_Free_Actor(s_hologram);
  }
  s_hologram = actor;
  actor->draw_function = DrawHologram;
  // Hidden at first, as loading happens in the accessing phase; RunHologram shows it once the beam
  // starts.
  xactor_Hide_Actor(actor);
  g_blueprintLoadedShipIndex = (int16_t)ship;
}

}  // namespace

// The table counts as read when its data could be locked, even if it was shorter than 1024 bytes.
int blueprnt_LoadColorTable(VarnelResFile* library) {
  int32_t position = 0, length = 0;
  if (!library || !xres_Get_Resource_Offset(library, VarnelResTypeOf("TABL"), "colors", &position, &length)) return 0;
  VarnelHandle data = xres_Load_Resource_Data(library, position, length, 0);
  if (data <= 0) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(data));
  // A short table fills what it has; the rest stays as it was.
  if (bytes) std::memcpy(g_blueprintColorTable, bytes, length < 1024 ? (size_t)length : sizeof g_blueprintColorTable);
  xmemhdl_Unlock_Handle(data);
  xmemhdl_Free_Handle(data);
  // The pointer is only compared with null here; its data has already been freed and must not be
  // read.
  return bytes != nullptr;
}

int Blueprint_ShipCount(void) {
  const int n = Strings(0);
  // Only 18 craft have a hologram; further names are not offered.
  return n < BLUEPRINT_MAX_SHIPS ? n : BLUEPRINT_MAX_SHIPS;
}

int Blueprint_PageCount(int ship) {
  if (ship < 0) return 0;
  // A detailed craft has its own paragraph, two past its number, with five strings a page: a title
  // and four lines. 15 strings make 3 pages, and a remainder below five is dropped by the
  // division.
  return ship < BLUEPRINT_DETAILED_SHIPS ? Strings(ship + 2) / 5 : 1;
}

// Steps the selected craft with wrap-around: among 18 craft, forward from 17 gives 0 and back from
// 0 gives 17. The page returns to 0 because page counts differ between craft.
void Blueprint_StepShip(int direction) {
  const int n = Blueprint_ShipCount();
  if (n <= 0) return;
  int s = g_blueprintSelectedShip;
  s = direction > 0 ? (s + 1 >= n ? 0 : s + 1) : (s <= 0 ? n - 1 : s - 1);
  g_blueprintSelectedShip = (int16_t)s;
  g_blueprintSelectedComponent = 0;
  // With a single craft listed a step lands on the craft already displayed, so a showing display
  // only replays the beam. The second test sees the phase just set, and the tick restarts in
  // either case.
  if (s == g_blueprintDisplayedShip) {
    if (g_blueprintDisplayPhase == BLUEPRINT_PHASE_SHOWING) g_blueprintDisplayPhase = BLUEPRINT_PHASE_BEAM;
    if (g_blueprintDisplayPhase == BLUEPRINT_PHASE_BEAM) g_blueprintPhaseTick = 0;
  } else if (g_blueprintDisplayPhase == BLUEPRINT_PHASE_BEAM || g_blueprintDisplayPhase == BLUEPRINT_PHASE_SHOWING) {
    // A new craft has to be loaded first, hence the return to accessing. A step made during the
    // start or accessing phase needs no change here, since each accessing tick compares the
    // selection with the loaded craft.
    g_blueprintDisplayPhase = BLUEPRINT_PHASE_ACCESSING;
    g_blueprintPhaseTick = 0;
  }
  g_blueprintTextRevealTick = 0;
}

// Only the text changes with a page, so the phase is left alone and the hologram stays in view
// while the text box grows again from its smallest size.
void Blueprint_StepPage(int direction) {
  const int s = g_blueprintSelectedShip;
  if (s >= BLUEPRINT_DETAILED_SHIPS) return;
  const int n = Blueprint_PageCount(s);
  if (n <= 0) return;
  int p = g_blueprintSelectedComponent;
  p = direction > 0 ? (p + 1 >= n ? 0 : p + 1) : (p <= 0 ? n - 1 : p - 1);
  g_blueprintSelectedComponent = (int16_t)p;
  g_blueprintTextRevealTick = 0;
}

void Blueprint_ShipLabel(char* out, size_t capacity) { String(0, g_blueprintSelectedShip, out, capacity); }

void Blueprint_PageLabel(char* out, size_t capacity) {
  if (g_blueprintSelectedShip < BLUEPRINT_DETAILED_SHIPS)
    String(g_blueprintSelectedShip + 2, 5 * g_blueprintSelectedComponent, out, capacity);
  else
    std::snprintf(out, capacity, "--");
}

// A detailed craft's lines follow its page title: page 2 has the title in string 10 and lines in
// 11 to 14. The other craft share paragraph 1, five strings each from craft 8 on, so craft 10
// reads strings 11 to 14 there.
int Blueprint_TextLines(char lines[BLUEPRINT_PAGE_LINES][96], int* shown) {
  const int s = g_blueprintDisplayedShip, p = g_blueprintDisplayedComponent;
  for (int i = 0; i < BLUEPRINT_PAGE_LINES; ++i) {
    if (s < BLUEPRINT_DETAILED_SHIPS) String(s + 2, 5 * p + 1 + i, lines[i], 96);
    else String(1, 5 * (s - BLUEPRINT_DETAILED_SHIPS) + 1 + i, lines[i], 96);
  }
  int n = BLUEPRINT_PAGE_LINES;
  if (s < BLUEPRINT_DETAILED_SHIPS) {
    // A line of one character or less counts as empty; the box shows as
    // many rows as there are lines with text, an empty one among them blank.
    n = 0;
    for (int i = 0; i < BLUEPRINT_PAGE_LINES; ++i) n += std::strlen(lines[i]) > 1;
    for (int i = 0; i < n; ++i)
      if (std::strlen(lines[i]) <= 1) lines[i][0] = '\0';
  }
  if (shown) *shown = n;
  return n;
}

void Blueprint_TextBox(int32_t reveal, int shown, VarnelRect* box) {
  if (g_blueprintDisplayedShip < BLUEPRINT_DETAILED_SHIPS) {
    // Rows are 9 apart and the box grows 3 a tick up to the last one. Four lines give a full
    // height of 33, reached at reveal 9 (3 * 9 + 6), which puts the bottom at 356.
    const int32_t grown = 3 * reveal + 6, full = 9 * shown - 3;
    xrect_Set_Rect(box, 217, 318, 436, (int16_t)(323 + (grown < full ? grown : full)));
  } else {
    // Here the bottom starts at 329 and is held at 357 from reveal 10 on, whatever the number of
    // lines.
    const int32_t bottom = 329 + 3 * reveal;
    xrect_Set_Rect(box, 217, 318, 452, (int16_t)(bottom < 357 ? bottom : 357));
  }
}

// Advances one tick per call. Start and accessing take 6 ticks each and the beam 12; showing has
// no end of its own and is left only through Blueprint_StepShip.
void Blueprint_UpdatePhase(void) {
  switch (g_blueprintDisplayPhase) {
    case BLUEPRINT_PHASE_START:
      if (++g_blueprintPhaseTick >= 6) {
        g_blueprintDisplayPhase = BLUEPRINT_PHASE_ACCESSING;
        g_blueprintPhaseTick = 0;
      }
      break;
    case BLUEPRINT_PHASE_ACCESSING: {
      const int16_t was = g_blueprintPhaseTick++;
      // Checked on each tick rather than once, so a craft chosen while the text is up replaces the
      // one loaded before the beam opens.
      if (g_blueprintSelectedShip != g_blueprintLoadedShipIndex) LoadSelectedShip();
      // The test uses the tick before its increment: values 0 to 5 make six calls, and the load
      // above has run on the last one too.
      if (was == 5) {
        g_blueprintDisplayPhase = BLUEPRINT_PHASE_BEAM;
        g_blueprintPhaseTick = 0;
      }
      break;
    }
    case BLUEPRINT_PHASE_BEAM: {
      const int16_t was = g_blueprintPhaseTick++;
      // The displayed pair is taken over here, before showing begins, so the text box never opens
      // with the previous craft's lines.
      g_blueprintDisplayedShip = g_blueprintSelectedShip;
      g_blueprintDisplayedComponent = g_blueprintSelectedComponent;
      if (was == 11) {
        g_blueprintDisplayPhase = BLUEPRINT_PHASE_SHOWING;
        g_blueprintPhaseTick = 0;
      }
      break;
    }
    case BLUEPRINT_PHASE_SHOWING:
      ++g_blueprintTextRevealTick;
      // In this phase the tick is derived from the reveal: half of it, held at 3 from reveal 6 on.
      g_blueprintPhaseTick = (int16_t)(g_blueprintTextRevealTick / 2 < 3 ? g_blueprintTextRevealTick / 2 : 3);
      g_blueprintAnimating = 1;
      g_blueprintDisplayedShip = g_blueprintSelectedShip;
      g_blueprintDisplayedComponent = g_blueprintSelectedComponent;
      break;
    default: break;
  }
}

void Blueprint_HologramWindow(VarnelRect* out) {
  *out = {};
  if (g_blueprintDisplayPhase == BLUEPRINT_PHASE_BEAM) {
    // The band stays shut for ticks 0 to 2 and then opens 8 rows each way per tick: tick 3 gives
    // rows 214 to 232, tick 11 gives 150 to 296. The showing phase then takes the whole height at
    // once.
    const int32_t grow = g_blueprintPhaseTick >= 3 ? 8 * g_blueprintPhaseTick - 16 : 0;
    const int32_t top = 222 - grow < 85 ? 85 : 222 - grow, bottom = 224 + grow > 362 ? 362 : 224 + grow;
    xrect_Set_Rect(out, 196, (int16_t)top, 470, (int16_t)bottom);
  } else if (g_blueprintDisplayPhase == BLUEPRINT_PHASE_SHOWING) {
    xrect_Set_Rect(out, 196, 85, 470, 362);
  } else {
    return;
  }
  // One row is taken off each end to keep the hologram off the beam's upper line.
  out->top = (int16_t)(out->top + 1);
  out->bottom = (int16_t)(out->bottom - 1);
  // The shut band, 222 to 224, shrinks to 223 to 223 and becomes an empty rectangle, so nothing is
  // drawn in it.
  if (out->bottom <= out->top) *out = {};
}

// ---------------------------------------------------------------------------
// The scene

namespace {

// Rectangles are given as top, left, bottom, right. Door 0 is the left one, and its index also
// picks its text, its hover flag and its exit scene.
const VarnelRect kDoors[2] = {{45, 0, 435, 135}, {45, 525, 435, 640}};
// Previous craft, next craft, previous page, next page: the click tests, the picture names and the
// focus cells all rely on this order.
const VarnelRect kButtons[4] = {{402, 195, 437, 239}, {402, 447, 437, 490}, {437, 195, 469, 239}, {437, 447, 469, 491}};
const VarnelRect kShipLabel = {410, 258, 422, 430};
const VarnelRect kPageLabel = {442, 258, 454, 426};
const VarnelRect kDisplay = {85, 196, 362, 470};
// Two rows of four cells. The starting focus, index 2, is the point 214, 170, where the room also
// places the mouse.
const int16_t kFocusX[8] = {32, 102, 214, 310, 32, 102, 214, 310};
const int16_t kFocusY[8] = {120, 170, 170, 120, 120, 188, 188, 120};
// The focus table's points are laid out for the 320x200 room and miss these
// 640x480 areas; the arrow keys keep that table for their moves, and each
// cell puts the pointer in the middle of the control it stands for: the
// doors at either end, the craft buttons in the first row, the page buttons
// in the second.
const VarnelRect* const kFocusControls[8] = {&kDoors[0], &kButtons[0], &kButtons[1], &kDoors[1],
                                             &kDoors[0], &kButtons[2], &kButtons[3], &kDoors[1]};
const char* const kDoorTexts[2] = {"Exit Tech Room", "Enter Film Room"};

struct Scene {
  VarnelActor* doors[2];
  VarnelActor* buttons[4];  // the arrow buttons' pictures
  int16_t buttons_hidden;   // a door is hovered
  // Set by the view update while the pointer is over a door and passed by address to
  // shellext_StepDoor from the door's own user function.
  int16_t hovered[2];
  VarnelSound* music;
  VarnelActor* display;  // paints the display behind the hologram
};
Scene s_scene;

// Right and bottom edges are outside, so touching areas do not share a point: row 437 belongs to
// the page buttons and not to the craft buttons above them.
bool Inside(const VarnelRect& r, int16_t x, int16_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Door is -1 when none is hovered. Both labels are cleared first because a door's text takes the
// craft label's place and leaves the page label blank.
void DrawLabels(int door) {
  char text[96];
  xpaint_Paint_Clipped_Rect(&kShipLabel, 16);
  xpaint_Paint_Clipped_Rect(&kPageLabel, 16);
  if (door >= 0) {
    VarnelRect shadow = {(int16_t)(kShipLabel.top + 1), (int16_t)(kShipLabel.left + 1), (int16_t)(kShipLabel.bottom + 1),
                         (int16_t)(kShipLabel.right + 1)};
    // The shadow goes down one pixel lower and to the right, before the text that must lie over
    // it.
    xfont_Print_Centered_Text(kDoorTexts[door], &shadow, 0, 16);
    xfont_Print_Centered_Text(kDoorTexts[door], &kShipLabel, 0, 15);
  } else {
    Blueprint_ShipLabel(text, sizeof text);
    xfont_Print_Centered_Text(text, &kShipLabel, 0, 15);
    Blueprint_PageLabel(text, sizeof text);
    xfont_Print_Centered_Text(text, &kPageLabel, 0, 15);
  }
  xdirty_Dirty_Rect(&kShipLabel);
  xdirty_Dirty_Rect(&kPageLabel);
}

// The display: the transition's texts and beam, then the craft's text box.
// The display, painted by an actor of its own just behind the hologram
// (z-plane 10; the hologram is at 0). The view update runs after the
// frame's actors are drawn and before the frame is shown: painted there,
// the display's black covered the hologram on every frame, and the
// player saw the text box alone.
void PaintDisplay(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t) {
  xpaint_Paint_Clipped_Rect(&kDisplay, 0);
  if (g_blueprintDisplayPhase == BLUEPRINT_PHASE_ACCESSING) {
    // A frame around the screen's middle (inset 210 and 225) with the text
    // in it, shadowed.
    const VarnelRect accessing = {225, 210, 255, 430};
    xpaint_Frame_Clipped_Rect(&accessing, 2);
    xfont_Enable_FontID_Shadow(0);
    xfont_Print_Centered_Text("Accessing Holograms", &accessing, 0, 14);
    xfont_Disable_FontID_Shadow(0);
  } else if (g_blueprintDisplayPhase == BLUEPRINT_PHASE_BEAM) {
    // The same growth as in Blueprint_HologramWindow; the two must change together, or the beam's
    // lines would part from the edges of the hologram's window.
    int16_t grow = (int16_t)(g_blueprintPhaseTick >= 3 ? 8 * g_blueprintPhaseTick - 16 : 0);
    VarnelRect top = {(int16_t)(222 - grow < 85 ? 85 : 222 - grow), 196, 0, 465};
    // Each beam line is a rectangle one row high, its bottom set from its top once that has been
    // limited to the display.
    top.bottom = (int16_t)(top.top + 1);
    VarnelRect bottom = {(int16_t)(224 + grow > 361 ? 361 : 224 + grow), 196, 0, 465};
    bottom.bottom = (int16_t)(bottom.top + 1);
    xpaint_Paint_Clipped_Rect(&top, 1);
    xpaint_Paint_Clipped_Rect(&bottom, 1);
  } else if (g_blueprintDisplayPhase == BLUEPRINT_PHASE_SHOWING) {
    char lines[BLUEPRINT_PAGE_LINES][96];
    int shown = 0;
    Blueprint_TextLines(lines, &shown);
    VarnelRect box;
    Blueprint_TextBox(g_blueprintTextRevealTick, shown, &box);
    xpaint_Frame_Clipped_Rect(&box, 1);
    // All shown rows are printed from the first tick, 9 apart as Blueprint_TextBox assumes; only
    // the frame around them grows. The first row has a colour of its own.
    for (int i = 0; i < shown; ++i)
      xfont_Print_Clipped_Text(lines[i], 220, (int16_t)(320 + 9 * i), 0, i == 0 ? 2 : 14);
  }
  xdirty_Dirty_Rect(&kDisplay);
}

// Each frame: the hologram shows from the beam on and turns while it
// animates.
void RunHologram(void) {
  if (!s_hologram) return;
  // This relies on the order of the phase values: beam (5) and showing (6) lie above start (1) and
  // accessing (3).
  const bool shown = g_blueprintDisplayPhase >= BLUEPRINT_PHASE_BEAM;
  if (shown) xactor_Show_Actor(s_hologram);
  else xactor_Hide_Actor(s_hologram);
  // A frame count of 0 must not reach the remainder below. With 30 frames, 29 is followed by 0.
  if (g_blueprintAnimating && s_hologram->frame_count > 0)
    s_hologram->state = (int16_t)((s_hologram->state + 1) % s_hologram->frame_count);
}

// Serves both doors and finds its own by comparing the actor with the scene's pair. The hover flag
// is cleared at view time 0, and the door does not move before time 8.
void UserDoor(VarnelActor* actor, int32_t view_time) {
  int door = -1;
  for (int d = 0; d < 2; ++d)
    if (actor && actor == s_scene.doors[d]) door = d;
  if (door < 0) return;
  if (view_time == 0) s_scene.hovered[door] = 0;
  if (view_time < 8) return;
  shellext_StepDoor(actor, &s_scene.hovered[door]);
}

void OpenMusic(void) {
  blueprnt_OpenMusic(nullptr, nullptr);
  s_scene.music = g_blueprintWaitingMusic;
}

void CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelSound* march = xsound_Find_Gmid("halmarch");
  // The room's music is faded only when exactly one instance of it is counted. With any other
  // count the march gets a hook instead and neither sound is faded or freed.
  if (s_scene.music && soundext_Count_Resource_Instances(s_scene.music) != 1) {
    if (march) soundext_SetHook(march, 0, 3, 0);
    soundext_ClearTriggers();
    return;
  }
  if (s_scene.music) {
    soundext_SetPriority(s_scene.music, 0);
    soundext_FadeVolume(s_scene.music, 0, 300);
  }
  // The walk's march is let go with the room's music.
  if (march) {
    // The keep set by blueprnt_OpenMusic is cleared before the sound is freed.
    xsound_Clear_Sound_Keep(march);
    xsound_Free_Sound(march);
  }
  soundext_ClearTriggers();
}

// Puts the room's state back to empty. Each handle and pointer is cleared after use, so a second
// call finds nothing left to free or close here.
void ReleaseScene(KsViewContinuation*) {
  shellext_ReleaseRoomInput();
  if (g_blueprintText > 0) xparagrp_Free_Paragraph(g_blueprintText);
  g_blueprintText = 0;
  // Dropped before its library is closed; RunHologram and LoadSelectedShip both test this pointer
  // for null.
  s_hologram = nullptr;
  if (s_ships) xres_Close_Resource(s_ships);
  s_ships = nullptr;
  s_scene = {};
}

constexpr KsFilmFinish kFinish = KsViewContinuation_RoomFinish(CloseMusic, ReleaseScene);

}  // namespace

void blueprnt_end_Blueprint_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  // The keys come first because a focus move places the pointer, and the position read next has to
  // be the new one.
  shellext_FocusByKey(&g_blueprintFocusIndex, kFocusX, kFocusY, 2, 4, kFocusControls);
  const int16_t x = xio_Mouse_X(), y = xio_Mouse_Y();
  // Clicks act on release, with either button, so holding a button down does not step through the
  // craft.
  const bool released = xio_Left_Button_Release() || xio_Right_Button_Release();
  int hovered = -1;
  for (int d = 0; d < 2; ++d) {
    if (!Inside(kDoors[d], x, y)) continue;
    hovered = d;
    s_scene.hovered[d] = 1;
    if (released) {
      // The film room needs its mission outcome set along with the exit; the concourse door sets
      // none.
      if (d == 1) shipext_Set_Mission_Outcome(16);
      xerror_Set_Varnel_Exit(d == 0 ? 30 : 90);
    }
  }
  // The pressed look follows the left button while it is held, and is withheld while a door is
  // hovered.
  PushButtons_Show(s_scene.buttons, kButtons, 4, x, y, hovered < 0 && xio_Left_Button());
  if (released && hovered < 0) {
    if (Inside(kButtons[0], x, y)) Blueprint_StepShip(-1);
    else if (Inside(kButtons[1], x, y)) Blueprint_StepShip(1);
    else if (Inside(kButtons[2], x, y)) Blueprint_StepPage(-1);
    else if (Inside(kButtons[3], x, y)) Blueprint_StepPage(1);
  }
  // A hovered door hides the arrow buttons.
  if ((hovered >= 0) != (s_scene.buttons_hidden != 0)) {
    // Compared with the stored flag first, so the buttons are shown or hidden only when the hover
    // state changes.
    s_scene.buttons_hidden = hovered >= 0;
    PushButtons_SetShown(s_scene.buttons, 4, hovered < 0, nullptr, 0);
  }
  // The labels are drawn on every frame, as the room's refreshable inputs
  // are: the room's picture, an actor of the film drawn on every frame,
  // covered labels drawn only when they changed.
  DrawLabels(hovered);
  // Runs after the clicks, so a step made in this frame already counts in the phase, and before
  // RunHologram, which goes by the new phase.
  Blueprint_UpdatePhase();
  RunHologram();
}

void blueprnt_Blueprint(ShellContext* shell) {
  s_scene = {};
  g_blueprintFocusIndex = 2;
  xio_Set_Mouse_Position(214, 170);
  // Without its library the screen has no picture: its safe screen follows
  // with a box naming the file. The holograms' library is opened after it,
  // so that a screen that does not open keeps no library open.
  VarnelResFile* library = shellext_OpenScreenLibrary("bp640.vrf");
  if (!library) return;
  s_ships = shellext_OpenLibrary("ships640.vrf");
  if (g_blueprintText > 0) xparagrp_Free_Paragraph(g_blueprintText);
  g_blueprintText = library ? xparagrp_Res_Paragraph(library, "bptxt640") : 0;
  // A failed load may leave a negative value; it is stored as 0, the one value for no text.
  if (g_blueprintText <= 0) g_blueprintText = 0;
  blueprnt_LoadColorTable(library);
  xview_Disable_All_View_Erase();
  VarnelRect frame = {0, 0, 480, 640};
  VarnelFilm* film = library ? xfilm_Res_Film(library, "bprint_5", &frame, 0, 0, 0) : nullptr;
  if (film && shell) film->def_palette = shell->palette;
  s_scene.display = xactcust_Alloc_Custom_Actor(0, &kDisplay, 0, 0, 10);
  if (s_scene.display) s_scene.display->draw_function = PaintDisplay;
  // Listed in the order of kButtons, which is not that of the numbers: bp_but02 is the next craft
  // button and bp_but01 the previous page button.
  static const char* const kButtonNames[4] = {"bp_but00", "bp_but02", "bp_but01", "bp_but03"};
  PushButtons_Find(kButtonNames, 4, s_scene.buttons);
  const char* const doors[2] = {"bp_doorl", "bp_doorr"};
  for (int d = 0; d < 2; ++d) {
    s_scene.doors[d] = xactor_Find_Actor(VarnelResTypeOf("ANIM"), doors[d]);
    if (s_scene.doors[d]) s_scene.doors[d]->user_function = UserDoor;
  }
  s_hologram = nullptr;
  // The module's variables outlast a visit, so the loaded index is reset with the hologram
  // pointer; otherwise a craft left from the last visit would count as loaded and stay missing.
  g_blueprintLoadedShipIndex = -1;
  g_blueprintSelectedShip = g_blueprintDisplayedShip = 0;
  g_blueprintSelectedComponent = g_blueprintDisplayedComponent = 0;
  g_blueprintDisplayPhase = BLUEPRINT_PHASE_START;
  g_blueprintPhaseTick = 0;
  g_blueprintTextRevealTick = 0;
  g_blueprintAnimating = 0;
  xio_Set_Key_Buttons();  // Enter clicks at the pointer
  xview_Set_View_Update_Function(blueprnt_end_Blueprint_View);
  OpenMusic();
  blueprnt_LoadUiSounds();
  FrontendAudio_PlayFile("KestraCD\\music\\filmtech.wav", 1);
  // Comes last, as the frames of the view read the actors, the phase and the music set up above.
  // The finish passed along closes the music and releases the scene.
  KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Shared with the DOS tech room

VarnelActor* g_blueprintLeftDoorActor;
VarnelActor* g_blueprintRightDoorActor;
VarnelInput* g_blueprintDoorHintInput;
VarnelInput* g_blueprintControlsInput;
// This count is 7, while the room above uses BLUEPRINT_DETAILED_SHIPS, which is 8.
int16_t g_blueprintDetailedShipCount = 7;
VarnelSound* g_blueprintWaitingMusic;
VarnelSound* g_blueprintHallMarchMusic;

// Leaves a request in the input's first word for blueprnt_iuser_Blueprint_Door: 1 to leave for the
// scene in the second word, 2 for hovered. Returning 0 marks the event as not taken.
int16_t blueprnt_iupdate_Blueprint_Door(VarnelInput* input, const VarnelRect*, const VarnelRect*, uint16_t key,
                                        int16_t left, int16_t right, int16_t, int16_t) {
  if (key || !input) return 0;
  if (left == VARNEL_BUTTON_RELEASED || right == VARNEL_BUTTON_RELEASED) {
    input->word1 = 1;
    input->word2 = input->id == 0 ? 30 : 90;
    if (input->id != 0) shipext_Set_Mission_Outcome(16);
  } else {
    input->word1 = 2;
  }
  VarnelActor* door = input->id == 0 ? g_blueprintLeftDoorActor : g_blueprintRightDoorActor;
  if (door) door->user2 = 1;
  return 1;
}

void blueprnt_iuser_Blueprint_Door(VarnelInput* input, int32_t) {
  if (!input) return;
  VarnelInput* hint = g_blueprintDoorHintInput;
  VarnelInput* panel = g_blueprintControlsInput;
  if (input->word1 == 1) {
    xerror_Set_Varnel_Exit(input->word2);
  } else if (input->word1 == 2) {
    // The hint is touched only if it is hidden or still names the other door, which avoids a
    // refresh on each hovered frame.
    if (hint && (!xinpattr_Is_Input_Visible(hint) || hint->word1 != input->id)) {
      if (panel) xinpattr_Hide_Input(panel);
      hint->word1 = input->id;
      xinpattr_Show_Input(hint);
      xinpattr_Refresh_Input(hint);
    }
    // The request is used up here. If no pointer event renews it before the next call, the branch
    // below takes the hint away.
    input->word1 = 0;
  } else if (hint && xinpattr_Is_Input_Visible(hint) && hint->word1 == input->id) {
    // Only the door whose id the hint carries gets here, so the door that is not hovered cannot
    // remove the other one's hint.
    xinpattr_Hide_Input(hint);
    if (panel) {
      xinpattr_Show_Input(panel);
      xinput_Refresh_System_Inputs();
    }
  }
}

void blueprnt_DrawDoorHint(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  // Nothing is drawn without a refresh request, so a change of door must be followed by one, as
  // the handler above does.
  if (!input || !aligned || !refresh) return;
  const char* text = input->word1 ? "Enter Film Room" : "Exit Tech Room";
  VarnelRect shadow = *aligned;
  xrect_Offset_Rect(&shadow, 1, 1);
  xfont_Print_Centered_Text(text, &shadow, 0, 16);
  xfont_Print_Centered_Text(text, aligned, 0, 15);
}

void blueprnt_OpenMusic(VarnelResFile*, VarnelFilm*) {
  // Cleared before the setting is read, so with music off both pointers are null and not left from
  // an earlier visit.
  g_blueprintWaitingMusic = g_blueprintHallMarchMusic = nullptr;
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelSound* music = shellext_FindOrLoadMusic("waiting", "bpmusic.vrf", nullptr);
  if (music) {
    xsound_Set_Sound_Keep(music);
    xsound_Set_Sound_User_Function(music, Cutscene_IgnoreSoundEvent);
  }
  g_blueprintWaitingMusic = music;
  VarnelSound* march = xsound_Find_Gmid("halmarch");
  // The march is kept only if it is found and has exactly one instance; otherwise its pointer
  // stays null.
  if (march && soundext_Count_Resource_Instances(march) == 1) {
    xsound_Set_Sound_Keep(march);
    g_blueprintHallMarchMusic = march;
  }
}

void blueprnt_LoadUiSounds(void) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  // The same three effects that blueprnt_HandleSoundAction plays; a new action there needs its
  // effect loaded here.
  for (int effect : {29, 30, 40}) soundext_LoadSfx(effect, 0, nullptr, 0);
}

void blueprnt_HandleSoundAction(int action) {
  switch (action) {
    case 1: soundext_Play_SFX(29); break;
    case 2: soundext_Play_SFX(30); break;
    case 3: soundext_Play_SFX(40); break;
    case 4: soundext_Fade_SFX(40, 0, 120); break;
    default: break;
  }
}
