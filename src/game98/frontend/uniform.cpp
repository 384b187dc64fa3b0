/*
 * Shows one pilot's awards on two linked screens, a medal case and an award box, each a film with
 * hover tooltips and two buttons at most. OpenScreen resets the shared s_award, reads the pilot's
 * record and works out which hotspots are earned before the film is made, because the film
 * callback reads that state to hide actors or choose their frames. While the view runs, the mouse
 * picks the nearest earned hotspot, the arrow keys move the mouse between hotspots, and a button
 * leaves an exit action that the view function turns into the next scene. The finish step then
 * undoes the view setup.
 */
#include "game98/frontend/uniform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game98/frontend/register.h"
#include "game98/frontend/shade.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/tooltip.h"
#include "game98/frontend/view_continuation.h"
#include "game98/frontend/pilot_file.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/session/frontend.h"
#include "port/session/varnel.h"
#include "varnel/xactanim.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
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
#include "varnel/xsound.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

// The order is a contract: Uniform_Availability, Uniform_TooltipLines and Uniform_MoveFocus
// address these by index. 0-2 are flight badges, 3-20 mission patches in three groups of six,
// 21-24 ribbons, 25-27 tour medals, 28 the rank and 29-35 score medals. Moving an entry means
// changing all three.
const UniformHotspot g_uniformHotspots[UNIFORM_HOTSPOT_COUNT] = {
    {346, 101}, {300, 130}, {274, 173}, {218, 200}, {278, 211}, {196, 223}, {258, 233}, {174, 247}, {236, 250},
    {148, 276}, {208, 293}, {126, 300}, {186, 322}, {102, 324}, {164, 348}, {72, 362},  {130, 386}, {44, 391},
    {106, 422}, {16, 422},  {76, 456},  {330, 276}, {390, 276}, {450, 276}, {510, 276}, {420, 384}, {356, 384},
    {492, 384}, {490, 125}, {36, 240},  {38, 180},  {74, 170},  {36, 125},  {98, 146},  {38, 156},  {6, 170}};
// Indexed like the table above: 0 is the badge, 1-6 the mission patches, 7-11 the ribbons and
// 12-14 the tour medals.
const UniformHotspot g_awardBoxHotspots[AWARD_BOX_HOTSPOT_COUNT] = {
    {160, 130}, {230, 120}, {230, 200}, {305, 120}, {305, 200}, {374, 120}, {374, 200}, {270, 132},
    {330, 132}, {390, 132}, {450, 132}, {510, 132}, {416, 317}, {308, 317}, {524, 317}};

namespace {

// Uniform_TooltipLines reaches these by offset from the hotspot number: 3-5 the patch groups, 6-11
// the ranks, 14-16 the tour medals, 17-22 the score medals, 23-25 the tour numbers. Inserting a
// name shifts everything after it.
const char* const kUniformNames[26] = {
    "Teslin Flight Badge", "Palisk Flight Badge",  "Kestra Flight Badge",    "Teslin Battle Patch",
    "Kestra Battle Patch", "Palisk Battle Patch",  "Rank of Flight Cadet",   "Rank of Flight Officer",
    "Rank of Lieutenant",  "Rank of Captain",      "Rank of Commander",      "Rank of General",
    "Tour ",               "Ribbon(s)",            "The Tessarine Cross",    "The Belvoran Medallion",
    "The Star of Caldris", "The Torvane Crescent", "Bronze Comet",           "Silver Claws",
    "Silver Sabre",        "Golden Feather",       "Diamond Star",           "One ",
    "Two ",                "Three "};
// Entries 4-6 belong to hotspots 12-14 and entries 7-9 number the box's three tours.
const char* const kAwardBoxNames[10] = {"Dorvan Flight Badge", "Dorvan Battle Patch", "Tour ",
                                        "Ribbon(s)",           "The Shield of Tolvan", "The Talons of Skarn",
                                        "The Unused Medal",    "Four ",                "Five ",
                                        "Six "};

// The medal case's patch actors read historic entries 2, 0 and 1.
const int kPatchEntries[3] = {2, 0, 1};

int Min(int a, int b) { return a < b ? a : b; }
// A count of 0 means no ribbons, and so does 255 or more.
bool Ribboned(int count) { return count >= 1 && count <= 254; }

// Gives the number of hotspots valid for a screen, which bounds each loop over an availability
// array.
int Count(UniformScreen screen) {
  return screen == UNIFORM_MEDAL_CASE ? UNIFORM_HOTSPOT_COUNT : AWARD_BOX_HOTSPOT_COUNT;
}

}  // namespace

// Maps an actor code of the film to whether the award is shown and on which frame. Frame -1 leaves
// the film's own frame, and a code outside the known ranges comes back as not shown. The record
// must not be null.
UniformDecoration Uniform_Decoration(UniformScreen screen, const KsPilotRecord* r, int code) {
  UniformDecoration d = {0, -1};
  if (screen == UNIFORM_MEDAL_CASE) {
    int medals = r->score_medals;
    if (code == 1) d.shown = medals >= 1;
    else if (code == 2) {
      // Code 2 shares one actor among the higher score medals: 2 medals give frame 1, 5 give frame
      // 4.
      d.shown = medals >= 2;
      if (d.shown) d.frame = (int16_t)(medals - 1);
    } else if (code >= 3 && code <= 5) d.shown = r->course_level[6 - code] >= 8;  // courses 3, 2, 1
    else if (code >= 6 && code <= 8) d.shown = 1;
    else if (code >= 9 && code <= 11) {
      int count = r->tour_operations_done[code - 9];
      d.shown = Ribboned(count);
      // Each tour owns twelve frames, one per ribbon count. Code 10 with 5 operations gives 5 + 12
      // - 1 = 16; with 20 the cap holds it at 23, the tour's last frame, instead of running into
      // the next tour's.
      if (d.shown) d.frame = (int16_t)(Min(count, 12) + 12 * (code - 9) - 1);
    } else if (code >= 12 && code <= 14) d.shown = r->tour_completed[code - 12] != 0;
    else if (code == 15) {
      d.shown = 1;
      // Frame 5 is passed over: rank 3 gives frame 4, rank 4 gives frame 6.
      d.frame = (int16_t)(r->rank + 1 + (r->rank > 3 ? 1 : 0));
    }
  } else {
    if (code == 1) d.shown = r->course_level[4] >= 8;
    else if (code == 2) d.shown = 1;
    else if (code >= 3 && code <= 5) {
      // The code serves directly as the tour index here, while the medals below subtract 3 from
      // theirs to reach the same three tours.
      int count = r->tour_operations_done[code];  // tours 4, 5, 6
      d.shown = Ribboned(count);
      // Three ribbon steps for every five operations, starting at frame 7, 19 or 31. Capping the
      // count at 19 keeps the step at 11 or less, inside the tour's twelve frames: code 3 with 19
      // operations gives 7 + 11 = 18.
      if (d.shown) d.frame = (int16_t)(12 * code - 29 + (3 * Min(count, 19)) / 5);
    } else if (code >= 6 && code <= 8) d.shown = r->tour_completed[code - 3] != 0;
  }
  return d;
}

// Fills one flag per hotspot of the screen, so the caller's array must hold Count(screen) bytes.
// The flags decide what can be hovered and where the arrow keys can stop.
void Uniform_Availability(UniformScreen screen, const KsPilotRecord* r, uint8_t* a) {
  std::memset(a, 0, (size_t)Count(screen));
  if (screen == UNIFORM_MEDAL_CASE) {
    int medals = r->score_medals;
    a[29] = medals >= 1;
    a[30] = medals >= 2;
    // Two hotspots stand for the same medal, and Uniform_TooltipLines names both "Silver Claws". A
    // score of 3 therefore lights 29, 30, 31 and 35.
    a[31] = a[35] = medals >= 3;
    a[32] = medals >= 4;
    a[33] = medals >= 5;
    a[34] = medals >= 6;
    for (int i = 0; i < 3; ++i) a[i] = r->course_level[3 - i] >= 8;
    // Hotspots run craft by craft, six missions each, so patch group 1, mission index 2 is hotspot
    // 3 + 6 + 2 = 11. kPatchEntries turns the group into the record's own craft order.
    for (int p = 0; p < 3; ++p)
      for (int m = 0; m < 6; ++m) a[3 + 6 * p + m] = r->combat_completed[kPatchEntries[p]][m] != 0;
    // Ribbon spots are available even without ribbons; Uniform_TooltipLines then returns no lines
    // and no tooltip is drawn.
    for (int h = 21; h <= 24; ++h) a[h] = 1;
    for (int t = 0; t < 3; ++t) a[25 + t] = r->tour_completed[t] != 0;
    a[28] = 1;
  } else {
    a[0] = r->course_level[4] >= 8;
    for (int m = 0; m < 6; ++m) a[1 + m] = r->combat_completed[3][m] != 0;
    for (int h = 7; h <= 11; ++h) a[h] = 1;
    for (int t = 0; t < 3; ++t) a[12 + t] = r->tour_completed[3 + t] != 0;
  }
}

// Lists the frames that one actor has to draw on top of each other, and returns their number. 0
// means the actor draws nothing. The missions need separate frames because they can be completed
// in any combination.
int Uniform_PatchFrames(UniformScreen screen, const KsPilotRecord* r, int code, int16_t frames[12]) {
  int n = 0;
  if (screen == UNIFORM_MEDAL_CASE) {
    if (code < 6 || code > 8) return 0;
    // The frames run backwards through the missions: code 6 covers 5 down to 0, code 7 covers 11
    // down to 6 and code 8 covers 17 down to 12.
    for (int j = 0; j < 6; ++j)
      if (r->combat_completed[kPatchEntries[code - 6]][j]) frames[n++] = (int16_t)(6 * code - 31 - j);
  } else if (code == 2) {
    for (int j = 0; j < 6; ++j)
      if (r->combat_completed[3][j]) frames[n++] = (int16_t)(j + 1);
  } else if (code >= 3 && code <= 5) {
    // The ribbon drawer: one frame per ribbon, none below two operations.
    int count = r->tour_operations_done[code];
    if (count < 2 || count > 254) return 0;
    // Ten operations give 6 ribbons. From 20 on it stays at 12, which is also the size of the
    // caller's array.
    int ribbons = Min((3 * count) / 5, 12);
    for (int i = 0; i < ribbons; ++i) frames[n++] = (int16_t)(12 * code - 29 + i);
  }
  return n;
}

// Returns the closest available hotspot, or -1 when none lies within reach. On a tie the lower
// index wins, since only a smaller distance replaces the best.
int Uniform_NearestHotspot(UniformScreen screen, const uint8_t* available, int16_t x, int16_t y) {
  const UniformHotspot* spots = screen == UNIFORM_MEDAL_CASE ? g_uniformHotspots : g_awardBoxHotspots;
  int best = -1, best_distance = 0;
  for (int h = 0; h < Count(screen); ++h) {
    if (!available[h]) continue;
    int dx = std::abs(x - spots[h].x), dy = std::abs(y - spots[h].y);
    // Estimates the distance without a square root, as the longer side plus half the shorter. An
    // offset of 30 and 20 gives 30 + 10 = 40, which just misses the limit below.
    int distance = (dx > dy ? dx : dy) + (dx < dy ? dx : dy) / 2;
    if (best < 0 || distance < best_distance) {
      best = h;
      best_distance = distance;
    }
  }
  return best >= 0 && best_distance < 40 ? best : -1;
}

// Writes the tooltip for a hotspot and returns the number of lines, 0 for an unknown hotspot or a
// tour set without ribbons. Lines past UNIFORM_TOOLTIP_LINES are dropped, and each is cut to 47
// characters.
int Uniform_TooltipLines(UniformScreen screen, const KsPilotRecord* r, int h, char lines[UNIFORM_TOOLTIP_LINES][48]) {
  int n = 0;
  auto line = [&](const char* a, const char* b = "", const char* c = "", const char* d = "") {
    if (n < UNIFORM_TOOLTIP_LINES) std::snprintf(lines[n++], 48, "%s%s%s%s", a, b, c, d);
  };
  char number[16];
  if (screen == UNIFORM_MEDAL_CASE) {
    if (h >= 0 && h <= 2) line(kUniformNames[h]);
    else if (h >= 3 && h <= 20) {
      line(kUniformNames[3 + (h - 3) / 6]);
      std::snprintf(number, sizeof number, "Mission %d", (h - 3) % 6 + 1);
      line(number);
    } else if (h >= 21 && h <= 24) {
      for (int t = 0; t < 3; ++t) {
        int c = r->tour_operations_done[t];
        if (!Ribboned(c)) continue;
        std::snprintf(number, sizeof number, "%d ", Min(c, 12));
        // Pieces join as number, "Tour ", tour number, "Ribbon(s)": five operations in the second
        // tour read "5 Tour Two Ribbon(s)".
        line(number, kUniformNames[12], kUniformNames[23 + t], kUniformNames[13]);
      }
    } else if (h >= 25 && h <= 27) line(kUniformNames[14 + h - 25]);
    else if (h == 28) line(kUniformNames[6 + (r->rank <= 5 ? r->rank : 5)]);
    else if (h >= 29 && h <= 34) line(kUniformNames[17 + h - 29]);
    else if (h == 35) line("Silver Claws");
  } else {
    if (h == 0) line(kAwardBoxNames[0]);
    else if (h >= 1 && h <= 6) {
      line(kAwardBoxNames[1]);
      std::snprintf(number, sizeof number, "Mission %d", h);
      line(number);
    } else if (h >= 7 && h <= 11) {
      for (int t = 0; t < 3; ++t) {
        int c = r->tour_operations_done[3 + t];
        if (c < 2 || c > 254) continue;
        std::snprintf(number, sizeof number, "%d ", (3 * c) / 5);
        line(number, kAwardBoxNames[2], kAwardBoxNames[7 + t], kAwardBoxNames[3]);
      }
    } else if (h >= 12 && h <= 14) line(kAwardBoxNames[4 + h - 12]);
  }
  return n;
}

// Places the first text line beside the mouse, to the right in the left half of the screen and to
// the left otherwise. Uniform_PaintTooltip adds the further lines below it. With y 200 and three
// lines the box runs from 188 to 196, so the block is roughly centred on the mouse.
VarnelRect Uniform_TooltipBox(int16_t x, int16_t y, int16_t width, int count) {
  int left = x < 320 ? x + 48 : x - width - 32;
  int right = left + width;
  int top = y - 4 * count;
  int bottom = y + 8 - 4 * count;
  // Each clamp moves both opposite edges, so the box keeps its size. The margin of 4 on the left
  // leaves room for the frame, which Uniform_PaintTooltip widens by 4.
  if (left < 4) {
    right += 4 - left;
    left = 4;
  }
  if (right > 632) {
    left -= right - 632;
    right = 632;
  }
  if (top < 4) {
    bottom += 4 - top;
    top = 4;
  }
  if (bottom > 460) {
    top -= bottom - 460;
    bottom = 460;
  }
  VarnelRect box;
  box.left = (int16_t)left;
  box.right = (int16_t)right;
  box.top = (int16_t)top;
  box.bottom = (int16_t)bottom;
  return box;
}

// Finds the next available hotspot in the given direction, wrapping at both ends. It returns the
// old focus when nothing else is available, which EndView takes as no move.
int Uniform_MoveFocus(UniformScreen screen, const uint8_t* available, int focus, int direction) {
  static const int kMedalSkips[] = {21, 23, 35};
  static const int kBoxSkips[] = {7, 8, 10, 11};
  const int* skips = screen == UNIFORM_MEDAL_CASE ? kMedalSkips : kBoxSkips;
  const int skip_count = screen == UNIFORM_MEDAL_CASE ? 3 : 4;
  const int count = Count(screen);
  // A focus left out of range restarts from 0 rather than indexing past the table.
  if (focus < 0 || focus >= count) focus = 0;
  // The second modulo handles negative steps: from 0 going back in the medal case, -1 becomes 35.
  auto step = [&](int at) { return ((at + direction) % count + count) % count; };
  auto skipped = [&](int at) {
    for (int i = 0; i < skip_count; ++i)
      if (skips[i] == at) return true;
    return false;
  };
  int candidate = focus;
  for (int tries = 0; tries < 2 * count; ++tries) {
    candidate = step(candidate);
    if (candidate == focus) return focus;
    // Forward from 20 in the medal case, 21 is passed over and 22 is tried.
    if (skipped(candidate)) {
      candidate = step(candidate);
      if (candidate == focus) return focus;
    }
    if (available[candidate]) return candidate;
  }
  return focus;
}

// Each row holds a scene, the scene its Exit leads to, and its counterpart screen. From 125,
// action 1 goes to 111 and action 2 to 135, whose own action 2 comes back to 125. An unknown scene
// or action gives -1.
int16_t Uniform_ExitScene(int scene, int action) {
  static const int16_t kRows[6][3] = {{125, 111, 135}, {126, 112, 136}, {130, 28, 137},
                                      {135, 111, 125}, {136, 112, 126}, {137, 28, 130}};
  for (const auto& row : kRows)
    if (row[0] == scene) return action == 1 ? row[1] : action == 2 ? row[2] : -1;
  return -1;
}

// ---------------------------------------------------------------------------
// The scenes

KsPilotRecord g_uniformPilot;
KsPilotRecord g_awardBoxPilot;
// The keyboard focus of each screen. OpenScreen does not reset these, so the position lasts from
// one visit to the next.
int16_t g_uniformFocus;
int16_t g_awardBoxFocus;

namespace {

enum : int { kCodeCount = 16 };

// The open screen. Only one of the two is up at a time.
struct {
  UniformScreen screen;
  KsPilotRecord* record;
  // Sized for the medal case, the larger screen; the award box uses only the first entries.
  uint8_t available[UNIFORM_HOTSPOT_COUNT];
  int16_t frames[kCodeCount];  // by actor code; -1 the film's frame
  // Hotspot numbers, or -1 for none; `previous` is the value at the last Uniform_iuser_Awards
  // call.
  int16_t hovered, previous;
  int16_t exit_action;         // 0 none, 1 exit, 2 the other screen
  VarnelFilm* film;
} s_award;

const char kMusicName[] = "uniform";

// Returns 1 only when the file was actually read; every other outcome of the load gives 0.
int ReadInto(KsPilotRecord* record, const char* pilot_name) {
  return PilotFile_Load(pilot_name, record, PILOT_FILE_REFUSE, nullptr, 0) == PILOT_FILE_READ;
}

int16_t& Focus(void) { return s_award.screen == UNIFORM_MEDAL_CASE ? g_uniformFocus : g_awardBoxFocus; }

const UniformHotspot* Spots(void) {
  return s_award.screen == UNIFORM_MEDAL_CASE ? g_uniformHotspots : g_awardBoxHotspots;
}

// The music function of a piece that needs nothing per frame.
void IgnoreSoundEvent(VarnelSound*, int32_t) {}

// Music still held from the other screen is faded back up instead of being started again.
// Otherwise the piece is loaded from its library. The keep mark set at the end is what lets the
// sound outlast a change of screen.
void OpenMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelSound* music = xsound_Find_Gmid(kMusicName);
  if (music) {
    soundext_FadeVolume(music, 128, 60);
  } else {
    VarnelResFile* library = shellext_OpenLibrary("unmusic.vrf");
    music = library ? xsound_Res_Music(library, kMusicName) : nullptr;
    if (music) soundext_Start_Resource_Sound(music);
    if (library) xres_Close_Resource(library);
  }
  if (!music) return;
  xsound_Set_Sound_Keep(music);
  xsound_Set_Sound_User_Function(music, IgnoreSoundEvent);
}

// Prepares each actor of the film from the pilot's record, using the actor's user1 as the award
// code. Anything that is not an actor is passed over, and an actor without a valid code gets no
// award handling.
int16_t FilmCallback(VarnelFilm* film, VarnelFilmObject* object) {
  if (!object || object->kind != VARNEL_FILM_KIND_ACTOR || !object->object) return 0;
  xfilm_Rewind_Actor_Film(film, object, xfilm_Object_Script(object));
  VarnelActor* actor = static_cast<VarnelActor*>(object->object);
  if (!actor) return 0;
  xactor_Non_Refreshable_Actor(actor);
  const int code = actor->user1;
  if (code <= 0 || code >= kCodeCount) return 0;
  actor->user_function = s_award.screen == UNIFORM_MEDAL_CASE ? Uniform_user_Award : AwardBox_user_AwardState;
  // The view's user function is already attached, so -1 must stand here for the awards that are
  // not shown; UserAward then leaves them alone.
  s_award.frames[code] = -1;
  UniformDecoration d = Uniform_Decoration(s_award.screen, s_award.record, code);
  if (!d.shown) {
    // Never shown in this view, and no part of it.
    xactor_Set_Actor_Time(actor, 0, 0);
    return 0;
  }
  s_award.frames[code] = d.frame;
  // These actors carry several patches or ribbons at once, which a single frame cannot show, so
  // their drawing goes through Uniform_PatchFrames.
  const bool drawn_per_mission = s_award.screen == UNIFORM_MEDAL_CASE ? code >= 6 && code <= 8 : code >= 2 && code <= 5;
  if (drawn_per_mission) actor->draw_function = Uniform_draw_CombatPatches;
  return 0;
}

// Applies the frame chosen in FilmCallback, once, on the view's first tick.
void UserAward(VarnelActor* actor, int32_t view_time) {
  if (view_time != 0 || !actor || actor->user1 <= 0 || actor->user1 >= kCodeCount) return;
  int16_t frame = s_award.frames[actor->user1];
  if (frame >= 0) xactor_Set_Actor_State(actor, frame, 0);
}

VarnelInput* Button(VarnelInput* root, int16_t left, int16_t top, int16_t right, int16_t bottom, const char* label,
                    int16_t id) {
  VarnelRect rect;
  xrect_Set_Rect(&rect, left, top, right, bottom);
  VarnelInput* button = xbtnpush_Alloc_Button(root, &rect, 0, Uniform_iuser_Button, label, id);
  if (!button) return nullptr;
  button->mouse_mode = VARNEL_MOUSE_HOVER;
  button->update_function = Uniform_iupdate_Button;
  button->draw_function = AwardsUI_DrawTextButton;
  return button;
}

// The labels, each list ended by an empty string.
const char kMedalsCaseLabel[] = "Medals Case\0";
const char kViewUniformLabel[] = "View Uniform\0";
const char kExitLabel[] = "Exit\0";

void OpenScreen(UniformScreen screen, ShellContext* shell) {
  // Clears the last visit's exit action too; left set, it would make EndView leave the new screen
  // on its first frame.
  s_award = {};
  s_award.screen = screen;
  s_award.record = screen == UNIFORM_MEDAL_CASE ? &g_uniformPilot : &g_awardBoxPilot;
  s_award.hovered = s_award.previous = -1;
  for (int16_t& frame : s_award.frames) frame = -1;
  xcanvas_Erase_Canvas();
  ReadInto(s_award.record, g_RegisterShellPilot.name);
  // Record, flags and frames have to be ready before the film is created below, since its callback
  // works from them.
  Uniform_Availability(screen, s_award.record, s_award.available);

  const bool medals = screen == UNIFORM_MEDAL_CASE;
  const char* library_name = medals ? "unfrm640.vrf" : "box640.vrf";
  // Without its library the screen has no picture: the player goes where its
  // Exit leads, with a box naming the file.
  VarnelResFile* library = shellext_OpenScreenLibrary(library_name);
  if (!library) return;
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 640, 480);
  s_award.film = library ? xfilm_Res_Callback_Film(library, medals ? "unifr640" : "box_640", &canvas, 0, 0, 0,
                                                   medals ? Uniform_film_Callback : AwardBox_film_Callback)
                         : nullptr;
  if (s_award.film && shell) s_award.film->def_palette = shell->palette;
  if (VarnelActor* blank = xactcust_Alloc_Custom_Actor(0, &canvas, 0, 0, 200)) xactor_Non_Refreshable_Actor(blank);

  VarnelInput* root = xinput_Alloc_Input(nullptr, &canvas, 0, 0);
  VarnelRect area;
  // The hover area stops 16 pixels short of the edge that carries the buttons: the top in the
  // medal case, the bottom in the award box.
  xrect_Set_Rect(&area, 0, medals ? 16 : 0, 640, medals ? 480 : 464);
  if (VarnelInput* award = root ? xinput_Alloc_Dialog_Input(root, &area, 0, 0) : nullptr) {
    award->mouse_mode = VARNEL_MOUSE_HOVER;
    award->update_function = Uniform_iupdate_Awards;
    award->user_function = Uniform_iuser_Awards;
    award->draw_function = Uniform_idraw_Awards;
  }
  if (root && medals) {
    // Without either tour the button is missing, and with it the only way to reach the award box
    // from here.
    if (shipext_IsTourAvailable(3) || shipext_IsTourAvailable(4)) Button(root, 360, 0, 540, 32, kMedalsCaseLabel, 0);
    Button(root, 550, 0, 630, 32, kExitLabel, 1);
  } else if (root) {
    Button(root, 320, 448, 500, 480, kViewUniformLabel, 0);
    Button(root, 510, 448, 630, 480, kExitLabel, 1);
  }

  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xview_Set_View_Update_Function(medals ? Uniform_end_View : AwardBox_end_View);
  xio_Set_Key_Buttons();
  if (medals) Uniform_OpenMusic(library, s_award.film);
  else AwardBox_OpenMusic(library, s_award.film);
  soundext_RecheckSfxPreference();
  if (medals) KsUniform_RunView(library);
  else KsAwardBox_RunView(library);
}

// Runs for every frame of the view: prepares cursor and tooltip colours on the first, then handles
// arrow keys and a pending exit.
void EndView(int32_t view_time) {
  if (view_time == 0) {
    if (!xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
    Tooltip_BuildScreenPaletteRemap();
  }
  uint16_t key = xio_Get_Free_Key();
  int direction = key == SHELL_KEY_LEFT || key == SHELL_KEY_UP ? -1 : key == SHELL_KEY_RIGHT || key == SHELL_KEY_DOWN ? 1 : 0;
  if (direction) {
    int16_t& focus = Focus();
    int moved = Uniform_MoveFocus(s_award.screen, s_award.available, focus, direction);
    if (moved != focus) {
      focus = (int16_t)moved;
      // Moving the mouse is what shows the new hotspot's tooltip, because Uniform_iupdate_Awards
      // derives the hover from the mouse position.
      xio_Set_Mouse_Position(Spots()[moved].x, Spots()[moved].y);
    }
    xio_Clear_Key();
  }
  if (s_award.exit_action) {
    int16_t scene = Uniform_ExitScene(shellext_Get_Cur_Scene(), s_award.exit_action);
    // A scene that Uniform_ExitScene does not know gives -1, and the view then stays open.
    if (scene >= 0) xerror_Set_Varnel_Exit(scene);
  }
}

// Drops the film pointer at release so that s_award does not keep pointing at a film that is gone.
void Release(KsViewContinuation*) { s_award.film = nullptr; }

}  // namespace

// Undoes what OpenScreen and EndView set up: the visible cursor, the key buttons, the view
// function and the disabled view erase. A step added there needs its counterpart here, or it
// carries over into the next scene.
VarnelTaskStepResult KsUniform_FinishView(KsViewContinuation* state) {
  KsViewContinuation_CloseMusic(state->film);
  KsViewContinuation_RefreshSfx(KS_SFX_RECHECK);
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  xio_Clear_Key_Buttons();
  xview_Clear_View_Update_Function();
  xview_Enable_All_View_Erase();
  return VARNEL_TASK_DONE;
}

namespace {

const KsFilmFinish kUniformFinish = [] {
  KsFilmFinish f = {};
  f.close_music = Uniform_CloseMusic;
  f.first_preset = f.view_preset = -1;
  f.finish = KsUniform_FinishView;
  f.release = Release;
  return f;
}();
// Differs from the medal case's only in how it closes the music.
const KsFilmFinish kAwardBoxFinish = [] {
  KsFilmFinish f = {};
  f.close_music = AwardBox_CloseMusic;
  f.first_preset = f.view_preset = -1;
  f.finish = KsUniform_FinishView;
  f.release = Release;
  return f;
}();

}  // namespace

int16_t Uniform_HoveredHotspot(void) { return s_award.hovered; }
// Points into the live state, so the flags change when the next screen opens.
const uint8_t* Uniform_SceneAvailability(void) { return s_award.available; }
int16_t Uniform_SceneFrame(int code) { return code > 0 && code < kCodeCount ? s_award.frames[code] : -1; }

void Uniform_Uniform(ShellContext* shell) { OpenScreen(UNIFORM_MEDAL_CASE, shell); }
void AwardBox_AwardBox(ShellContext* shell) { OpenScreen(UNIFORM_AWARD_BOX, shell); }

int16_t KsUniform_RunView(VarnelResFile* library) { return KsViewContinuation_RunView(&kUniformFinish, library, nullptr, 0); }
int16_t KsAwardBox_RunView(VarnelResFile* library) {
  return KsViewContinuation_RunView(&kAwardBoxFinish, library, nullptr, 0);
}

int Uniform_ReadPilot(const char* pilot_name) { return ReadInto(&g_uniformPilot, pilot_name); }
int AwardBox_ReadPilot(const char* pilot_name) { return ReadInto(&g_awardBoxPilot, pilot_name); }

void Uniform_OpenMusic(VarnelResFile*, VarnelFilm*) { OpenMusic(); }
void AwardBox_OpenMusic(VarnelResFile*, VarnelFilm*) { OpenMusic(); }

// Gives up both the keep mark set by OpenMusic and the sound itself, whichever scene comes next.
void Uniform_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelSound* music = xsound_Find_Gmid(kMusicName);
  if (!music) return;
  soundext_SetPriority(music, 0);
  soundext_FadeVolume(music, 0, 300);
  xsound_Clear_Sound_Keep(music);
  xsound_Free_Sound(music);
}

void AwardBox_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelSound* music = xsound_Find_Gmid(kMusicName);
  if (!music) return;
  // Faded out but kept: the medal case finds it and fades it back in.
  soundext_SetPriority(music, 0);
  soundext_FadeVolume(music, 0, 300);
}

int16_t Uniform_film_Callback(VarnelFilm* film, VarnelFilmObject* object) { return FilmCallback(film, object); }
int16_t AwardBox_film_Callback(VarnelFilm* film, VarnelFilmObject* object) { return FilmCallback(film, object); }
void Uniform_user_Award(VarnelActor* actor, int32_t view_time) { UserAward(actor, view_time); }
void AwardBox_user_AwardState(VarnelActor* actor, int32_t view_time) { UserAward(actor, view_time); }

void Uniform_draw_CombatPatches(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                                int16_t y, int16_t refresh) {
  Uniform_DrawPatchActor(s_award.screen, s_award.record, actor, view_frame, clip, x, y, refresh);
}

// Draws one actor several times, once per frame from Uniform_PatchFrames. Screen and record are
// parameters, so it does not depend on s_award.
void Uniform_DrawPatchActor(UniformScreen screen, const KsPilotRecord* record, VarnelActor* actor,
                            const VarnelRect* view_frame, const VarnelRect* clip, int16_t x, int16_t y,
                            int16_t refresh) {
  if (!actor || !record || actor->type != VARNEL_ACTOR_ANIM) return;
  int16_t frames[12];
  int count = Uniform_PatchFrames(screen, record, actor->user1, frames);
  // Drawing goes through the actor's own state, so the state is saved here and put back after the
  // loop.
  const int16_t kept = actor->state;
  for (int i = 0; i < count; ++i) {
    // Frames the animation does not have are skipped, not drawn.
    if (frames[i] < 0 || frames[i] >= actor->frame_count) continue;
    xactanim_Set_Anim_Actor_State(actor, frames[i], 0);
    xactanim_Draw_Anim_Actor(actor, view_frame, clip, x, y, refresh);
  }
  xactanim_Set_Anim_Actor_State(actor, kept, 0);
}

int16_t Uniform_iupdate_Awards(VarnelInput*, const VarnelRect* aligned, const VarnelRect*, uint16_t key, int16_t left,
                               int16_t right, int16_t x, int16_t y) {
  // Arrow keys are not handled here; EndView reads them.
  if (key) return 0;
  if (left || right) return 1;  // presses change nothing
  // The mouse position arrives relative to the input, while the hotspots are in screen
  // coordinates.
  s_award.hovered = (int16_t)Uniform_NearestHotspot(s_award.screen, s_award.available, (int16_t)(x + aligned->left),
                                                    (int16_t)(y + aligned->top));
  return 1;
}

void Uniform_iuser_Awards(VarnelInput*, int32_t) {
  // Testing `previous` as well gives one more refresh after the mouse leaves a hotspot, which
  // removes the old tooltip.
  if (s_award.hovered >= 0 || s_award.previous >= 0) xview_Refresh_View();
  s_award.previous = s_award.hovered;
}

void Uniform_idraw_Awards(VarnelInput*, const VarnelRect*, const VarnelRect*, int16_t) {
  if (s_award.hovered < 0) return;
  char lines[UNIFORM_TOOLTIP_LINES][48];
  int count = Uniform_TooltipLines(s_award.screen, s_award.record, s_award.hovered, lines);
  if (count <= 0) return;
  // The widest line sets the width, and all lines are centred in it.
  int16_t width = 0;
  for (int i = 0; i < count; ++i) {
    int16_t w = xfont_Get_String_Width_0(0, lines[i]);
    if (w > width) width = w;
  }
  const VarnelRect box = Uniform_TooltipBox(xio_Mouse_X(), xio_Mouse_Y(), width, count);
  const char* const texts[UNIFORM_TOOLTIP_LINES] = {lines[0], lines[1], lines[2]};
  Uniform_PaintTooltip(&box, texts, count);
}

void Uniform_PaintTooltip(const VarnelRect* text, const char* const* lines, int count) {
  if (!text || !lines || count <= 0) return;
  VarnelRect frame = *text;
  xrect_Inset_Rect(&frame, -4, -2);
  // The text box covers one line, and each further line adds 10 pixels. Three lines in a box from
  // 188 to 196 get a frame from 186 to 218.
  frame.bottom = (int16_t)(frame.bottom + 10 * (count - 1));
  xcanvas_Max_Drawing_Canvas_Clip();
  VarnelRect inside = frame;
  xrect_Inset_Rect(&inside, 1, 1);
  shade_RemapClippedRect(&inside);
  xpaint_Frame_Clipped_Rect(&frame, 16);
  // The font's shadow setting is shared, so it is switched off again at the end only if it was off
  // before.
  const int16_t shadowed = xfont_Is_FontID_Shadow(0);
  xfont_Enable_FontID_Shadow(0);
  for (int i = 0; i < count; ++i) {
    VarnelRect line = *text;
    xrect_Offset_Rect(&line, 0, (int16_t)(10 * i));
    xfont_Print_Centered_Text(lines[i], &line, 0, 15);
  }
  if (!shadowed) xfont_Disable_FontID_Shadow(0);
}

int16_t Uniform_iupdate_Button(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip, uint16_t key,
                               int16_t left, int16_t right, int16_t x, int16_t y) {
  // No tooltip shows over a button.
  s_award.hovered = -1;
  // Only mouse presses go on to the standard button handling; keys are declined with 0 and plain
  // hovering is accepted with 1.
  if (key || (!left && !right)) return key ? 0 : 1;
  return xbtnpush_iupdate_Button(input, aligned, clip, key, left, right, x, y);
}

void Uniform_iuser_Button(VarnelInput* input, int32_t) {
  // Only notes the choice, id 1 for Exit and anything else for the other screen; EndView changes
  // the scene.
  if (input && xinpattr_Get_Input_Selected(input)) s_award.exit_action = input->id == 1 ? 1 : 2;
}

void Uniform_end_View(int32_t view_time) { EndView(view_time); }
void AwardBox_end_View(int32_t view_time) { EndView(view_time); }

void AwardsUI_DrawTextButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!button || !refresh) return;
  const int16_t pressed = xbtnpush_Get_Button(button)->armed;
  xstyle_Style_Paint_Border(aligned, pressed);
  xfont_Print_Centered_Text(xbtnpush_Get_Button_Label(button), aligned, 2, pressed ? 38 : 26);
}
