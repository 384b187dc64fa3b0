/*
 * Runs the medal case and the award box from one shared state, s_screen. Open clears that state,
 * reads the pilot record and works out the available slots before it builds the film and the
 * inputs. The film callback then chooses a frame for an actor, which the actor's user function
 * applies at view time 0. Pointer updates set the hovered slot, and the draw callback turns it
 * into a tooltip. EndView moves the pointer for the arrow keys and turns a button's exit action
 * into the next scene. The keyboard focus of the two screens lies outside s_screen and so outlives
 * a visit.
 */
#include "dos94/frontend/dos94_uniform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos94/frontend/dos94_pilotfile.h"
#include "dos94/frontend/dos94_screen.h"
#include "dos94/frontend/dos94_widgets.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shade.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/tooltip.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "varnel/xactanim.h"
#include "varnel/xactor.h"
#include "varnel/xactrect.h"
#include "varnel/xbtnpush.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xres.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

// The index is the slot number that availability, the tooltips and the keyboard order go by, so
// entries can't be reordered by themselves. Entry 28, at (245, 52), is the rank slot that
// Dos94Uniform_TooltipLines treats apart.
const UniformHotspot g_dos94UniformHotspots[UNIFORM_HOTSPOT_COUNT] = {
    {173, 42},  {150, 54},  {137, 72},  {109, 83},  {139, 88},  {98, 93},   {129, 97},  {87, 103},  {118, 104},
    {74, 115},  {104, 122}, {63, 125},  {93, 134},  {51, 135},  {82, 145},  {36, 151},  {65, 161},  {22, 163},
    {53, 176},  {8, 176},   {38, 190},  {165, 115}, {195, 115}, {225, 115}, {255, 115}, {210, 160}, {178, 160},
    {246, 160}, {245, 52},  {18, 100},  {19, 75},   {37, 71},   {18, 52},   {49, 61},   {19, 65},   {3, 71}};
const UniformHotspot g_dos94AwardBoxHotspots[AWARD_BOX_HOTSPOT_COUNT] = {
    {80, 54},   {60, 96},   {100, 96},  {60, 127},  {100, 127}, {60, 156},  {100, 156}, {135, 56},
    {165, 56},  {195, 56},  {225, 56},  {255, 56},  {208, 132}, {154, 132}, {262, 132}};

namespace {

// A screen other than the medal case counts as the award box, here and in Spots, so the two
// helpers agree on table and length.
int Count(UniformScreen screen) {
  return screen == UNIFORM_MEDAL_CASE ? UNIFORM_HOTSPOT_COUNT : AWARD_BOX_HOTSPOT_COUNT;
}
const UniformHotspot* Spots(UniformScreen screen) {
  return screen == UNIFORM_MEDAL_CASE ? g_dos94UniformHotspots : g_dos94AwardBoxHotspots;
}

}  // namespace

// A slot that isn't available is passed over, so the pointer can pick a farther active slot even
// while it stands on an inactive hot spot.
int Dos94Uniform_NearestSlot(UniformScreen screen, const uint8_t* available, int16_t x, int16_t y) {
  int best = -1, best_distance = 0;
  for (int s = 0; s < Count(screen); ++s) {
    if (!available[s]) continue;
    const int dx = std::abs(x - Spots(screen)[s].x), dy = std::abs(y - Spots(screen)[s].y);
    // This approximates the straight distance without a square root. Offsets of 16 and 6 give 16 +
    // 3 = 19, still in reach; 16 and 8 give 20, which is out.
    const int distance = (dx > dy ? dx : dy) + (dx < dy ? dx : dy) / 2;
    if (best < 0 || distance < best_distance) {
      best = s;
      best_distance = distance;
    }
  }
  // Testing the winner alone is enough, since the other candidates are at least as far away.
  return best >= 0 && best_distance <= 19 ? best : -1;
}

// A slot outside the screen's range restarts at 0. Adding count before the modulo keeps a step
// back from slot 0 from going negative: in the medal case it gives 35, which is skipped, and so
// 34.
int Dos94Uniform_NextSlot(UniformScreen screen, int slot, int direction) {
  const int count = Count(screen);
  if (slot < 0 || slot >= count) return 0;
  if (screen == UNIFORM_MEDAL_CASE) {
    // Slots 21, 23 and 35 are passed over either way.
    int next = (slot + direction + count) % count;
    // One extra step is enough because no two of the skipped slots are neighbours, counting the
    // wrap from 35 to 0. Going forward, 20 leads to 22, 22 to 24 and 34 to 0.
    if (next == 21 || next == 23 || next == 35) next = (next + direction + count) % count;
    return next;
  }
  if (direction > 0) {
    // Forward from 6 the order runs 8, 9, 11, 12, so 7 and 10 are stepped over. They still need
    // their own entries here, because going back can leave the focus on them.
    const bool two = slot == 6 || slot == 7 || slot == 9 || slot == 10;
    return (slot + (two ? 2 : 1)) % count;
  }
  // Going back from 12 the order runs 10, 9, 7, 6, which steps over 11 and 8.
  const bool two = slot == 8 || slot == 9 || slot == 11 || slot == 12;
  return (slot - (two ? 2 : 1) + count) % count;
}

// A focus outside the screen's range is taken as slot 0 before the search starts.
int Dos94Uniform_MoveFocus(UniformScreen screen, const uint8_t* available, int focus, int direction) {
  const int count = Count(screen);
  if (focus < 0 || focus >= count) focus = 0;
  // The award box's order never comes back to slots 7 and 10 going forward
  // (nor to 8 and 11 going back): the search stops after one round of the
  // slots rather than looking for its start slot.
  int slot = focus;
  for (int tries = 0; tries < count; ++tries) {
    slot = Dos94Uniform_NextSlot(screen, slot, direction);
    // Coming round to the start ends the search even when that slot isn't available, so the result
    // can be an inactive slot.
    if (slot == focus || available[slot]) return slot;
  }
  return focus;
}

// The rectangle is 8 pixels high for any count; more lines only make it start higher. A pointer in
// the left half gets the text 24 pixels to its right, one in the right half gets it ending 16
// pixels to its left.
VarnelRect Dos94Uniform_TooltipRect(int16_t x, int16_t y, int16_t width, int count) {
  int top = count >= 3 ? y - 12 : count == 2 ? y - 8 : y - 4;
  int bottom = count >= 3 ? y - 4 : count == 2 ? y : y + 4;
  int left = x < 160 ? x + 24 : x - 16 - width;
  int right = left + width;
  // The edges move together, so the text keeps its width. With x 150 and width 150 the span
  // 174..324 becomes 166..316. The right edge is settled last, so a text wider than 312 runs out
  // on the left.
  if (left < 4) right += 4 - left, left = 4;
  if (right > 316) left -= right - 316, right = 316;
  if (top < 4) bottom += 4 - top, top = 4;
  if (bottom > 180) top -= bottom - 180, bottom = 180;
  VarnelRect r;
  xrect_Set_Rect(&r, (int16_t)left, (int16_t)top, (int16_t)right, (int16_t)bottom);
  return r;
}

int Dos94Uniform_TooltipLines(UniformScreen screen, const KsPilotRecord* record, int slot,
                              char lines[UNIFORM_TOOLTIP_LINES][DOS94_UNIFORM_TOOLTIP_LINE]) {
  // The shared texts are fetched into rows of 48 characters first, since the DOS rows hold 40 with
  // the terminator.
  char wide[UNIFORM_TOOLTIP_LINES][48];
  int count = Uniform_TooltipLines(screen, record, slot, wide);
  // A rank the record cannot hold shows as "?" rather than as another rank.
  if (screen == UNIFORM_MEDAL_CASE && slot == 28 && Dos94PilotFile_Rank(record) < 0) {
    std::snprintf(wide[0], sizeof wide[0], "?");
    count = 1;
  }
  int n = 0;
  for (int i = 0; i < count; ++i) {
    // The return value is the length the text wanted, so 39 characters fit and 40 don't. As n
    // stays put for a line that doesn't fit, the next one overwrites its cut-off copy. Callers
    // must not read rows at or past the returned count.
    const int written = std::snprintf(lines[n], DOS94_UNIFORM_TOOLTIP_LINE, "%s", wide[i]);
    if (written >= 0 && written < DOS94_UNIFORM_TOOLTIP_LINE) ++n;  // a line that does not fit is left out
  }
  return n;
}

// Each row holds a scene, its way back and its twin. The rows pair up: 125 leads to 135 and 135 to
// 125, and both go back to 120. A new scene needs both rows, or its twin can't return. An unknown
// scene or action gives -1.
int16_t Dos94Uniform_ExitScene(int scene, int action) {
  static const int16_t kRows[6][3] = {{125, 120, 135}, {126, 122, 136}, {130, 28, 137},
                                      {135, 120, 125}, {136, 122, 126}, {137, 28, 130}};
  for (const auto& row : kRows)
    if (row[0] == scene) return action == 1 ? row[1] : action == 2 ? row[2] : -1;
  return -1;
}

// ---------------------------------------------------------------------------
// The screens

namespace {

// Valid actor codes are 1 to 15; FilmCallback and UserAward both turn away 0 and 16 upwards before
// they index frames.
enum : int { kCodeCount = 16 };

struct Screen {
  UniformScreen screen;
  KsPilotRecord record;
  // Sized for the medal case's 36 slots; the award box uses the first 15.
  uint8_t available[UNIFORM_HOTSPOT_COUNT];
  int16_t frames[kCodeCount];  // the display frame of each actor code (-1 the film's)
  // The slot near the pointer now and the one at the last refresh, -1 for none. Keeping both lets
  // AwardsUser ask for one more refresh after the pointer has left.
  int16_t hovered, previous;
  int16_t exit_action;  // 0 none, 1 back, 2 the twin screen
  VarnelFilm* film;
};
Screen s_screen;
// EndView indexes this by the UniformScreen value itself, while Dos94Uniform_Focus maps the medal
// case to 0 and the other screen to 1. The two agree as long as the enum's values are 0 and 1.
int16_t s_focus[2];  // each screen's keyboard focus, kept between visits

const char kCategory[] = "ks.frontend";

// Prepares one film actor from its code in user1. Actors without a valid code keep the film's own
// behaviour, apart from being made non-refreshable.
int16_t FilmCallback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  xactor_Non_Refreshable_Actor(actor);
  const int code = actor->user1;
  if (code <= 0 || code >= kCodeCount) return 0;
  const bool medals = s_screen.screen == UNIFORM_MEDAL_CASE;
  actor->user_function = medals ? Dos94_Uniform_user_Award : Dos94_AwardBox_user_AwardState;
  // Set before the decoration is looked up, so a hidden one keeps -1 and UserAward leaves its
  // state alone.
  s_screen.frames[code] = -1;
  UniformDecoration d = Uniform_Decoration(s_screen.screen, &s_screen.record, code);
  // The rank insignia of a rank the record cannot hold stays blank.
  if (medals && code == 15 && Dos94PilotFile_Rank(&s_screen.record) < 0) d.shown = 0;
  if (!d.shown) {
    xactor_Set_Actor_Time(actor, 0, 0);
    return 0;
  }
  s_screen.frames[code] = d.frame;
  // These codes are drawn from the pilot record by Uniform_DrawPatchActor. The function captures
  // nothing and reads s_screen while drawing, so it shows the record held at that moment.
  const bool per_mission = medals ? code >= 6 && code <= 8 : code >= 2 && code <= 5;
  if (per_mission) {
    actor->draw_function = [](VarnelActor* a, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                              int16_t y, int16_t refresh) {
      Uniform_DrawPatchActor(s_screen.screen, &s_screen.record, a, view_frame, clip, x, y, refresh);
    };
  }
  return 0;
}

// Applies the frame FilmCallback chose, once, at the start of the view. A frame of -1, or one at
// or past the actor's frame_count, leaves the actor in the state the film gave it.
void UserAward(VarnelActor* actor, int32_t view_time) {
  if (view_time != 0 || !actor || actor->user1 <= 0 || actor->user1 >= kCodeCount) return;
  const int16_t frame = s_screen.frames[actor->user1];
  if (frame >= 0 && frame < actor->frame_count) xactor_Set_Actor_State(actor, frame, 0);
}

// Refreshes while a slot is hovered, so the tooltip can follow the pointer, and once more to clear
// it. After hovered goes from 5 to -1, previous is still 5: that pass refreshes and sets it to -1,
// and the next one returns early.
void AwardsUser(VarnelInput*, int32_t) {
  if (s_screen.hovered < 0 && s_screen.previous < 0) return;
  s_screen.previous = s_screen.hovered;
  xview_Refresh_View();
}

// Key events get 0 and plain pointer movement gets 1; events with a mouse button go on to the
// framework's own push button handler.
int16_t ButtonUpdate(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip, uint16_t key, int16_t left,
                     int16_t right, int16_t x, int16_t y) {
  s_screen.hovered = -1;  // no tooltip over a button
  if (key) return 0;
  if (!left && !right) return 1;
  return xbtnpush_iupdate_Button(input, aligned, clip, key, left, right, x, y);
}

void ButtonUser(VarnelInput* input, int32_t) {
  // Id 0 is the button to the twin screen and id 1 is Exit, so the ids map crosswise to actions 2
  // and 1. The action is just noted here; EndView carries it out.
  if (input && xinpattr_Get_Input_Selected(input)) s_screen.exit_action = (int16_t)(input->id == 0 ? 2 : 1);
}

void Button(VarnelInput* root, int16_t left, int16_t top, int16_t right, int16_t bottom, const char* label,
            int16_t id) {
  VarnelInput* button = Dos94Widgets_Button(root, left, top, right, bottom, 0, 0, label, id, ButtonUser,
                                            Dos94Widgets_DrawTextButton);
  if (!button) return;
  // Hover mode goes with ButtonUpdate, which must also see the pointer when no mouse button is
  // down in order to clear the tooltip.
  button->mouse_mode = VARNEL_MOUSE_HOVER;
  button->update_function = ButtonUpdate;
}

void EndView(int32_t view_time) {
  if (view_time == 0) {
    if (!xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
    Tooltip_BuildScreenPaletteRemap();
  }
  const uint16_t key = xio_Get_Free_Key();
  const int direction = key == SHELL_KEY_LEFT || key == SHELL_KEY_UP      ? -1
                        : key == SHELL_KEY_RIGHT || key == SHELL_KEY_DOWN ? 1
                                                                          : 0;
  if (direction) {
    int16_t& focus = s_focus[s_screen.screen];
    focus = (int16_t)Dos94Uniform_MoveFocus(s_screen.screen, s_screen.available, focus, direction);
    // The key is taken here, after it has proved to be an arrow; other keys are left alone.
    xio_Get_Key();
    // Moving the pointer onto the hot spot is what shows the tooltip: the awards input then finds
    // the slot as it would for the mouse.
    xio_Set_Mouse_Position(Spots(s_screen.screen)[focus].x, Spots(s_screen.screen)[focus].y);
  }
  // The action isn't cleared, so the exit is set again at each pass until the view closes. A scene
  // without a row gives -1 and sets no exit.
  if (s_screen.exit_action) {
    const int16_t scene = Dos94Uniform_ExitScene(shellext_Get_Cur_Scene(), s_screen.exit_action);
    if (scene >= 0) xerror_Set_Varnel_Exit(scene);
  }
}

// Drops the pointer without freeing the film.
void Release(KsViewContinuation*) { s_screen.film = nullptr; }

constexpr KsFilmFinish Finishing(void (*close_music)(void)) {
  KsFilmFinish f = {};
  f.close_music = close_music;
  f.first_preset = f.view_preset = -1;
  f.finish = KsUniform_FinishView;
  f.release = Release;
  return f;
}
constexpr KsFilmFinish kUniformFinish = Finishing(Dos94_Uniform_CloseMusic);
constexpr KsFilmFinish kAwardBoxFinish = Finishing(AwardBox_CloseMusic);

// Returns 0 when the library is missing or the view could not be pushed, otherwise what
// KsViewContinuation_RunView gave.
int16_t Open(UniformScreen screen, ShellContext* shell) {
  const bool medals = screen == UNIFORM_MEDAL_CASE;
  s_screen = {};
  s_screen.screen = screen;
  // Needed after the zeroing above, because 0 is a real slot and would count as hovered.
  s_screen.hovered = s_screen.previous = -1;
  for (int16_t& frame : s_screen.frames) frame = -1;
  // A pilot whose file does not read shows an empty uniform.
  std::memset(&s_screen.record, 0, sizeof s_screen.record);
  if (!Dos94PilotFile_Read(g_RegisterShellPilot.name, &s_screen.record))
    Ostrel_LogWarn(kCategory, "The pilot file of \"%.23s\" could not be read", g_RegisterShellPilot.name);
  Uniform_Availability(screen, &s_screen.record, s_screen.available);

  // Without its library the screen has no picture: the scene dispatcher
  // shows the box naming it and goes to where the screen's Exit leads.
  VarnelResFile* library = Dos94Screen_OpenLibrary(medals ? "uniform.vrf" : "box.vrf");
  if (!library) return 0;
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  // The screen, its record and the cleared frames must be in place by now, since the film's
  // callback reads them for its actors.
  s_screen.film = xfilm_Res_Callback_Film(library, medals ? "uniform" : "medals", &canvas, 0, 0, 0,
                                          medals ? Dos94_Uniform_film_Callback : Dos94_AwardBox_film_Callback);
  if (s_screen.film && shell && shell->palette) xfilm_Set_Film_Def_Palette(s_screen.film, shell->palette);
  if (VarnelActor* blank = xactrect_Alloc_Blank_Actor(0, &canvas, 0, 0, 200)) xactor_Non_Refreshable_Actor(blank);

  VarnelInput* root = xinput_Alloc_Input(nullptr, &canvas, 0, 0);
  VarnelRect area;
  // Leaves out the 16-pixel strip with the buttons: the top one in the medal case, the bottom one
  // in the award box.
  xrect_Set_Rect(&area, 0, medals ? 16 : 0, 320, medals ? 200 : 184);
  if (VarnelInput* awards = root ? xinput_Alloc_Input(root, &area, 0, 0) : nullptr) {
    awards->mouse_mode = VARNEL_MOUSE_HOVER;
    awards->update_function = Dos94_Uniform_iupdate_Awards;
    awards->user_function = AwardsUser;
    awards->draw_function = Dos94_Uniform_idraw_Awards;
  }
  if (root && medals) {
    // The way to the award box appears when tour 3 or 4 is available, while the award box offers
    // its way back without a condition.
    if (shipext_IsTourAvailable(3) || shipext_IsTourAvailable(4)) Button(root, 180, 0, 270, 16, "Medals Case\0", 0);
    Button(root, 275, 0, 315, 16, "Exit\0", 1);
  } else if (root) {
    Button(root, 160, 184, 250, 200, "View Uniform\0", 0);
    Button(root, 255, 184, 315, 200, "Exit\0", 1);
  }
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xview_Set_View_Update_Function(medals ? Dos94_Uniform_end_View : Dos94_AwardBox_end_View);
  xio_Set_Key_Buttons();
  if (medals) Uniform_OpenMusic(library, s_screen.film);
  else AwardBox_OpenMusic(library, s_screen.film);
  soundext_RecheckSfxPreference();
  const int16_t pushed = KsViewContinuation_RunView(medals ? &kUniformFinish : &kAwardBoxFinish, library, nullptr, 0);
  // The library is closed here when nothing was pushed; otherwise the running view still needs it.
  if (!pushed) xres_Close_Resource(library);
  return pushed;
}

}  // namespace

// This and the next accessor point into s_screen, so the contents change when either screen is
// opened again.
const KsPilotRecord* Dos94Uniform_Record(void) { return &s_screen.record; }
const uint8_t* Dos94Uniform_Available(void) { return s_screen.available; }
int16_t Dos94Uniform_Hovered(void) { return s_screen.hovered; }
int16_t Dos94Uniform_Focus(UniformScreen screen) { return s_focus[screen == UNIFORM_MEDAL_CASE ? 0 : 1]; }
void Dos94Uniform_ResetFocus(void) { s_focus[0] = s_focus[1] = 0; }

int16_t Dos94_Uniform_Uniform(ShellContext* shell) { return Open(UNIFORM_MEDAL_CASE, shell); }
int16_t Dos94_AwardBox_AwardBox(ShellContext* shell) { return Open(UNIFORM_AWARD_BOX, shell); }

void Dos94_Uniform_CloseMusic(void) {
  // As the award box: faded out but kept, so the twin screen fades it in.
  AwardBox_CloseMusic();
}

int16_t Dos94_Uniform_film_Callback(VarnelFilm* film, VarnelFilmObject* object) { return FilmCallback(film, object); }
int16_t Dos94_AwardBox_film_Callback(VarnelFilm* film, VarnelFilmObject* object) { return FilmCallback(film, object); }
void Dos94_Uniform_user_Award(VarnelActor* actor, int32_t view_time) { UserAward(actor, view_time); }
void Dos94_AwardBox_user_AwardState(VarnelActor* actor, int32_t view_time) { UserAward(actor, view_time); }

int16_t Dos94_Uniform_iupdate_Awards(VarnelInput*, const VarnelRect* aligned, const VarnelRect*, uint16_t key,
                                     int16_t left, int16_t right, int16_t x, int16_t y) {
  if (key || !aligned) return 0;
  if (left || right) return 1;
  // The pointer arrives relative to the input, so its corner is added to get the screen
  // coordinates of the hot spots. Without that the medal case would be off by the 16 pixels of its
  // button strip.
  s_screen.hovered = (int16_t)Dos94Uniform_NearestSlot(s_screen.screen, s_screen.available,
                                                       (int16_t)(x + aligned->left), (int16_t)(y + aligned->top));
  return 1;
}

void Dos94_Uniform_idraw_Awards(VarnelInput*, const VarnelRect*, const VarnelRect*, int16_t) {
  if (s_screen.hovered < 0) return;
  char lines[UNIFORM_TOOLTIP_LINES][DOS94_UNIFORM_TOOLTIP_LINE];
  const int count = Dos94Uniform_TooltipLines(s_screen.screen, &s_screen.record, s_screen.hovered, lines);
  if (count <= 0 || !lines[0][0]) return;
  int16_t width = 0;
  for (int i = 0; i < count; ++i) {
    const int16_t w = xfont_Get_String_Width_0(0, lines[i]);
    if (w > width) width = w;
  }
  // Placed by the pointer, not the hot spot, with the widest line deciding the width.
  const VarnelRect text = Dos94Uniform_TooltipRect(xio_Mouse_X(), xio_Mouse_Y(), width, count);
  // Rows at or past count may be unset or cut off, so the count must go along with the pointers.
  const char* const texts[UNIFORM_TOOLTIP_LINES] = {lines[0], lines[1], lines[2]};
  Uniform_PaintTooltip(&text, texts, count);
}

void Dos94_Uniform_end_View(int32_t view_time) { EndView(view_time); }
void Dos94_AwardBox_end_View(int32_t view_time) { EndView(view_time); }
