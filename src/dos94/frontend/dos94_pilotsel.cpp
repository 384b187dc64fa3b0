/*
 * Runs the DOS pilot assignment screen for scene 120 and the tour's scenes: reads the pilot files
 * into a roster, lets the player put pilots into the craft of each flight group, and leaves for
 * the briefing, the details scenes or the launch. Dos94_PilotSelection loads the graphics, builds
 * the inputs, fills the roster and pushes a task whose steps start the music and then the view.
 * Input callbacks change the shared state `s` and the g_launch tables, and then ask the panels to
 * redraw. A token in those tables is a position among the listed pilots, so the roster must be
 * loaded before any is placed. On launch Dos94_PilotSelection_Exit copies the placed pilots into
 * the slot arrays, and ReleaseScene clears the screen's own state.
 */
#include "dos94/frontend/dos94_pilotsel.h"

#include <cstdio>
#include <cstring>

#include "dos94/frontend/dos94_pilotfile.h"
#include "dos94/frontend/dos94_screen.h"
#include "game98/flight/mission/create.h"
#include "game98/frontend/cutscene.h"
#include "game98/frontend/launch_roster.h"
#include "game98/frontend/pilot_file.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/legacy/crt_random.h"
#include "port/music/music_policy.h"
#include "port/run/run.h"
#include "port/storage/storage.h"
#include "varnel/task.h"
#include "varnel/xactanim.h"
#include "varnel/xactor.h"
#include "varnel/xbtnpush.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfiledir.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xrect.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

// Row 0: briefing, formation (two cells), mission; row 1: the group arrows;
// rows 2-8: the roster's columns (the left cell the briefing in rows 2-4,
// the medals below); row 9: the page arrows.
const int16_t g_dos94PilotSelNavX[40] = {22, 188, 188, 280, 22, 88,  232, 280, 22, 109, 186, 280, 22, 109,
                                         186, 280, 22, 109, 186, 280, 22, 109, 186, 280, 22, 109, 186, 280,
                                         22, 109, 186, 280, 22, 109, 186, 280, 22, 88,  232, 280};
// Pairs with the X table at index row * 4 + column. Rows 2-8 step by 7 pixels from 127 to 169
// because the roster's seven lines are 7 pixels high; the layout in BuildInputs and these points
// have to move together.
const int16_t g_dos94PilotSelNavY[40] = {80,  52,  52,  110, 80,  99,  99,  110, 80,  127, 127, 110, 80,  134,
                                         134, 110, 80,  141, 141, 110, 162, 148, 148, 110, 162, 155, 155, 110,
                                         162, 162, 162, 110, 162, 169, 169, 110, 162, 186, 186, 110};
// One row per formation, one column per craft, in cells of 8 pixels. Positive x is to the right.
const int8_t g_dos94FormationX[10][6] = {{0, 2, -2, 0, 2, -2}, {0, -2, 3, 4, -3, -4}, {0, 0, 0, 0, 0, 0},
                                         {0, 1, -1, 2, -2, 3},  {0, 1, 2, 3, 4, 5},    {0, -1, -2, -3, -4, -5},
                                         {2, 2, 2, -2, -2, -2}, {0, 1, 0, -1, 0, 0},   {0, 0, 0, 0, 0, 0},
                                         {0, 1, -1, 1, -1, 0}};
// Same indexing as the X table, but positive y is up: Layout and IconRect negate it for the
// screen, so -2 lies 16 pixels further down.
const int8_t g_dos94FormationY[10][6] = {{0, -2, -2, -4, -6, -6}, {0, -2, -6, -7, -6, -7}, {0, -1, -2, -3, -4, -5},
                                         {0, 0, 0, 0, 0, 0},      {0, -1, -2, -3, -4, -5}, {0, -1, -2, -3, -4, -5},
                                         {0, -2, -4, 0, -2, -4},  {0, -1, -2, -1, -1, -1}, {0, 0, 0, 0, 0, 0},
                                         {0, 0, 0, 0, 0, -1}};

namespace {

// Indexed by the pilot's rank, lowest first. The card prints these; the roster prints the short
// forms below, which must keep the same order.
const char* const kRankNames[DOS94_PILOT_RANKS] = {"Flt. Cadet", "Flt. Officer", "Lieutenant",
                                                   "Captain",    "Commander",    "General"};
const char* const kRankShort[DOS94_PILOT_RANKS] = {"FC", "FO", "LT", "CP", "CM", "GN"};
// Indexed by s.hint_shown. 0 means that no hint is up; UpdateExit asks for 1 or 2, UpdateDetails
// for 3 or 4.
const char* const kHints[5] = {"", "Return To Briefing", "Enter Mission", "View Medals", "View Pilot Log"};
// Launch scenes by mission ship 0-3: ship 2 leaves scene 120 for 272 and a tour scene for 285. A
// scene added here also belongs in ReleaseScene's keep list, or the music fades on the way to it.
const int16_t kCombatLaunch[4] = {270, 271, 272, 276}, kTourLaunch[4] = {283, 284, 285, 281};
// Input ids that DrawPanel switches on. Arrows, labels and hot spots have id ranges of their own,
// told apart by their callbacks.
enum : int16_t { kGroupPanel, kTitle, kCard, kFormation, kPilotPanel, kRosterTitle, kRosterBox };

// Holds an entry for each file read from the listing, also for pilots that may not be chosen;
// those keep `unlisted` set. Use Listed() to go from a roster position to an entry, as the array
// index can differ.
Dos94RosterEntry s_roster[VARNEL_DIRECTORY_CAPACITY];
int s_loaded;  // entries read from the listing
VarnelDirectory s_listing;

// The whole screen state. Dos94_PilotSelection zeroes it before loading and ReleaseScene zeroes it
// again at the end, so no pointer in it outlives the scene.
struct {
  // `page` counts from 0 and `first` is the roster position at the top of the left column.
  // `highlight` and `own` are roster positions, -1 for none; `focus` is an index into the
  // navigation tables.
  int16_t listed, page, pages, first, highlight, own, focus, hint, hint_shown;
  VarnelResFile* library;
  VarnelFilm* film;
  // The first three are loaded by Dos94_PilotSelection, drawn by hand and freed in ReleaseScene.
  // `door` and `log` are film actors that FilmCallback finds, and stay null if the film has none.
  VarnelActor *faces, *ships, *ships2, *door, *log;
  // Requests that last for one actor update: UpdateDetails sets them while the pointer is over a
  // hot spot, and UpdateDoor and UpdateLog clear them after reading.
  int16_t door_request, log_request;
  // Any of these can be null when its input could not be made, which is why redraws go through
  // Redraw().
  VarnelInput *group_panel, *card, *formation, *pilot_panel, *hint_input;
  VarnelInput* columns[2];
  VarnelSound* adrift;
  VarnelSound* patrol;
} s;

struct SceneTask {
  // 0 starts the music, 1 waits to hand over the position of "patrol", 2 prepares the sounds and
  // starts the view, 3 ends the task.
  int32_t state;
};

// Finds the position-th entry that is not marked unlisted. With the marks 0, 255, 0, position 1 is
// entry 2. Null for a negative position or one past the last listed pilot, so callers may pass a
// token straight in and test the result.
Dos94RosterEntry* Listed(int position) {
  if (position < 0) return nullptr;
  for (int i = 0, n = 0; i < s_loaded; ++i) {
    if (s_roster[i].unlisted) continue;
    if (n++ == position) return &s_roster[i];
  }
  return nullptr;
}

// The group's craft count held to 0 up to the number of slots, so that loops over a group stay
// inside the token table.
int GroupCraft(int group) {
  const int n = g_launchGroupCraftCounts[group];
  return n < 0 ? 0 : n > LAUNCH_CRAFT_PER_GROUP ? LAUNCH_CRAFT_PER_GROUP : n;
}

// The group and craft holding roster position `position`: 1 when one does.
int SlotOf(int position, int* group, int* craft) {
  // Stops at the first match. ClickPilot refuses a second slot to a pilot who already has one, so
  // one match is enough. The outputs are left alone when none is found, and ClickPilot relies on
  // its own -1 for that case.
  for (int g = 0; g < g_launchGroupCount && g < LAUNCH_MAX_GROUPS; ++g)
    for (int c = 0; c < GroupCraft(g); ++c)
      if (g_launchCraftPilotTokens[g][c] == position) {
        *group = g;
        *craft = c;
        return 1;
      }
  return 0;
}

void Redraw(VarnelInput* input) {
  if (input) xinpattr_Refresh_Input(input);
}

void RedrawPanels(void) {
  Redraw(s.group_panel);
  Redraw(s.card);
  Redraw(s.formation);
  Redraw(s.pilot_panel);
  for (VarnelInput* column : s.columns) Redraw(column);
}

// Turns the roster to the page with this pilot. A negative position keeps the current page, so
// choosing an empty craft does not move the list.
void ShowPageOf(int position) {
  if (position < 0) return;
  s.page = (int16_t)(position / DOS94_ROSTER_PAGE_SIZE);
  // With a single page `first` stays at the 0 it had from the start.
  if (s.pages > 1) s.first = (int16_t)(s.page * DOS94_ROSTER_PAGE_SIZE);
}

// Empties all the slots, not just those of the groups in use, and keeps the assigned count in step
// with them.
void ResetAssignments(void) {
  for (auto& group : g_launchCraftPilotTokens)
    for (int16_t& token : group) token = LAUNCH_NO_PILOT;
  g_launchAssignedPilotCount = 0;
  g_launchSelectedGroupIndex = 0;
  g_launchSelectedCraftIndex = -1;
}

}  // namespace

// The bands start at 0, 16384, 32768 and 49152, and only 65535 itself is a top ace: 49151 still
// reads Veteran, 49152 reads Ace.
const char* Dos94_PilotSelection_SkillLabel(uint16_t skill) {
  if (skill == 0xFFFF) return "Top Ace";
  if (skill > 0xBFFF) return "Ace";
  if (skill >= 0x8000) return "Veteran";
  if (skill >= 0x4000) return "Officer";
  return "Rookie";
}

// Rebuilds the roster from the .PLT files and returns how many pilots are listed. Positions are
// handed out anew here, so tokens, `own` and `highlight` from an earlier load no longer fit; the
// caller resets them first and places the own pilot afterwards.
int Dos94_PilotSelection_LoadPilots(void) {
  std::memset(s_roster, 0, sizeof s_roster);
  s_loaded = 0;
  s.listed = 0;
  xfiledir_Free_Directory(&s_listing);
  xfiledir_Init_Directory(&s_listing, ".PLT", 0);
  xfiledir_Read_Directory(&s_listing);
  for (int16_t i = 0; i < s_listing.count && s_loaded < VARNEL_DIRECTORY_CAPACITY; ++i) {
    const VarnelDirectoryEntry* file = xfiledir_Get_Entry(&s_listing, i);
    if (!file || file->is_directory) continue;
    Dos94RosterEntry& entry = s_roster[s_loaded++];
    // Marked before the file is read: an unreadable or refused record leaves through `continue`
    // and must stay hidden from Listed().
    entry.unlisted = 255;
    KsPilotRecord record;
    if (!Dos94PilotFile_Read(file->name, &record)) continue;
    if (record.status != 0 || record.unlisted != 0) continue;  // captured and killed pilots stay home
    // Cut to 23 characters. This text is what PlaceOwnPilot compares with the registered pilot's
    // name and what Exit hands to the mission.
    std::snprintf(entry.name, sizeof entry.name, "%.23s", file->name);
    entry.kind = record.kind;
    entry.unlisted = 0;
    entry.rank = record.rank;
    entry.skill = record.rating;
    entry.score = record.points;
    ++s.listed;
  }
  // Rounded up: with 14 to a page, 14 pilots make one page and 15 make two. No pilots make 0
  // pages, which Navigate has to allow for.
  s.pages = (int16_t)((s.listed + DOS94_ROSTER_PAGE_SIZE - 1) / DOS94_ROSTER_PAGE_SIZE);
  return s.listed;
}

const Dos94RosterEntry* Dos94_PilotSelection_Pilot(int position) { return Listed(position); }
int16_t Dos94_PilotSelection_Highlight(void) { return s.highlight; }
int16_t Dos94_PilotSelection_Own(void) { return s.own; }
int16_t Dos94_PilotSelection_Page(void) { return s.page; }
int16_t Dos94_PilotSelection_PageCount(void) { return s.pages; }

void Dos94_PilotSelection_ClampGroups(void) {
  // The mission file's fields index the formation table and the six craft
  // slots: values past them are held to what the tables have.
  for (int g = 0; g < g_launchGroupCount && g < LAUNCH_MAX_GROUPS; ++g) {
    // Row 8 of the formation tables is all zeros, so a group with an unknown formation is drawn
    // with its craft on one spot.
    if (g_launchGroupFormations[g] < 0 || g_launchGroupFormations[g] >= 10) g_launchGroupFormations[g] = 8;
    if (g_launchGroupCraftCounts[g] > LAUNCH_CRAFT_PER_GROUP) g_launchGroupCraftCounts[g] = LAUNCH_CRAFT_PER_GROUP;
    if (g_launchGroupCraftCounts[g] < 0) g_launchGroupCraftCounts[g] = 0;
    // The ordinal counts from 1, with 0 for a group without the player. It is checked after the
    // craft count has been cut: a count of 9 with ordinal 7 becomes 6, and 7 is then past it and
    // becomes 0.
    if (g_launchGroupPlayerCraftOrdinals[g] > g_launchGroupCraftCounts[g] || g_launchGroupPlayerCraftOrdinals[g] < 0)
      g_launchGroupPlayerCraftOrdinals[g] = 0;
  }
}

// Finds the registered pilot by name and puts him into the first group that has a player craft.
// Needs LoadPilots for the positions, ClampGroups for a valid ordinal and ResetAssignments for
// empty slots. If the name is not listed, `own` and `highlight` stay -1 and no slot is filled.
void Dos94_PilotSelection_PlaceOwnPilot(void) {
  s.own = s.highlight = -1;
  for (int position = 0; position < s.listed; ++position) {
    if (std::strcmp(Listed(position)->name, g_RegisterShellPilot.name) != 0) continue;
    s.own = (int16_t)position;
    for (int g = 0; g < g_launchGroupCount; ++g) {
      if (!g_launchGroupPlayerCraftOrdinals[g]) continue;
      g_launchSelectedGroupIndex = (int16_t)g;
      // From the ordinal that counts from 1 to a craft index from 0: ordinal 1 is craft 0.
      g_launchSelectedCraftIndex = (int16_t)(g_launchGroupPlayerCraftOrdinals[g] - 1);
      g_launchCraftPilotTokens[g][g_launchSelectedCraftIndex] = s.own;
      // Set rather than added to, because the slots were emptied before and this is the first
      // pilot placed.
      g_launchAssignedPilotCount = 1;
      break;
    }
    s.highlight = s.own;
    ShowPageOf(s.own);
    break;
  }
  RedrawPanels();
}

// Handles a click on roster position `d`. A second click on the highlighted pilot takes him off; a
// pilot already in the selected group selects his craft; one in another group is refused; anyone
// else goes into the selected craft. The refusals keep a pilot from holding two slots through this
// path.
void Dos94_PilotSelection_ClickPilot(int d) {
  // Empty roster lines end here, so no token can be stored that has no pilot behind it.
  if (!Listed(d)) return;
  // The old highlight is kept because the code below overwrites s.highlight first and puts it back
  // when the click is refused.
  const int16_t h = s.highlight, p = s.own;
  const int g = g_launchSelectedGroupIndex, c = g_launchSelectedCraftIndex;
  const bool craft = c >= 0 && g >= 0 && g < LAUNCH_MAX_GROUPS && c < LAUNCH_CRAFT_PER_GROUP;
  auto assign = [&] {
    if (!craft) return;
    // At the limit even replacing a pilot is refused; one has to be taken off first.
    if (g_launchAssignedPilotCount >= DOS94_MAX_ASSIGNED) {
      s.highlight = h;
      return;
    }
    // Only an empty slot raises the count. Replacing a pilot leaves the number of filled slots as
    // it was.
    if (g_launchCraftPilotTokens[g][c] == LAUNCH_NO_PILOT) g_launchAssignedPilotCount++;
    g_launchCraftPilotTokens[g][c] = (int16_t)d;
  };
  int slot_group = -1, slot_craft = -1;
  // The player's own pilot is left out of this branch, so clicking him again cannot remove him.
  if (d == h && d != p) {
    s.highlight = -1;
    if (craft && g_launchCraftPilotTokens[g][c] != LAUNCH_NO_PILOT) {
      g_launchCraftPilotTokens[g][c] = LAUNCH_NO_PILOT;
      if (g_launchAssignedPilotCount > 0) g_launchAssignedPilotCount--;
    }
  } else {
    s.highlight = (int16_t)d;
    // Without flight groups no craft is selected, so assign() returns at once and the click only
    // moves the highlight, unless it rests on the own pilot.
    if (g_launchGroupCount == 0) {
      if (h == p) s.highlight = p;
      else assign();
    } else if (SlotOf(d, &slot_group, &slot_craft) && slot_group == g) {
      // No slot changes here; the highlight and the craft selection now point at the same pilot.
      g_launchSelectedCraftIndex = (int16_t)slot_craft;
    } else if (slot_group >= 0) {
      // He flies in another group already: the highlight goes back to where it was and the slots
      // stay untouched.
      s.highlight = h;
    } else if (h == p) {
      s.highlight = h;  // the player's own slot is never given away this way
    } else {
      assign();
    }
  }
  RedrawPanels();
}

// Reads the pilot's whole record, changes only the two combat fields and writes it back, so the
// rest of the file's fields carry over. Returns 1 only when the write succeeded; Exit then lets
// the launch go on.
int Dos94_PilotSelection_WriteCombatSelection(void) {
  KsPilotRecord record;
  // The flight's result goes to this file: one that cannot be read or
  // written stops the launch, and a box names it and says why.
  if (!Dos94PilotFile_Read(g_RegisterShellPilot.name, &record)) {
    PilotFile_ShowSaveRefusal(g_RegisterShellPilot.name, "It cannot be read as a pilot file.",
                              "The mission does not start.", "the pilot selection");
    return 0;
  }
  record.combat_entry = (uint8_t)shipext_Get_Combat_Ship();
  record.combat_mission = (uint8_t)shipext_Get_Combat_Mission();
  char message[128];
  if (Dos94PilotFile_Write(g_RegisterShellPilot.name, &record, message, sizeof message)) return 1;
  char why[1400];
  PilotFile_ShowSaveRefusal(g_RegisterShellPilot.name, KsStorage_SaveFailure(nullptr, why, sizeof why),
                            "The mission does not start.", "the pilot selection");
  return 0;
}

// Gives the scene to go to, or -1 to stay. Id 0 goes back to the briefing and leaves the slot
// arrays alone; any other id builds them from the assignments and picks the launch scene.
int16_t Dos94_PilotSelection_Exit(int id) {
  const int scene = shellext_Get_Cur_Scene();
  if (id == 0) return scene == 120 ? 111 : 112;
  // Cleared first, because the loop fills slots only from the front and a shorter roster would
  // otherwise keep names from an earlier launch behind it.
  std::memset(g_PilotSlotNames, 0, sizeof g_PilotSlotNames);
  std::memset(g_pilotSlotSkillValues, 0, sizeof g_pilotSlotSkillValues);
  std::memset(g_pilotSlotFlightGroupIndices, 0, sizeof g_pilotSlotFlightGroupIndices);
  std::memset(g_pilotSlotCraftIndices, 0, sizeof g_pilotSlotCraftIndices);
  int slot = 0;
  // Empty craft take no slot, so the slots are packed. Pilots in craft 0 and 2 of the first group
  // and craft 1 of the second fill slots 0, 1 and 2, with craft indices 0, 2 and 1.
  for (int g = 0; g < g_launchGroupCount && g < LAUNCH_MAX_GROUPS; ++g)
    for (int c = 0; c < GroupCraft(g) && slot < (int)CREATE_ROSTER; ++c) {
      const Dos94RosterEntry* pilot = Listed(g_launchCraftPilotTokens[g][c]);
      if (!pilot) continue;
      std::snprintf(g_PilotSlotNames[slot], sizeof g_PilotSlotNames[slot], "%s", pilot->name);
      g_pilotSlotSkillValues[slot] = pilot->skill;
      // The group's number in the mission, not its place `g` in the launch list; the two can
      // differ.
      g_pilotSlotFlightGroupIndices[slot] = (uint8_t)g_launchGroupMissionIndices[g];
      g_pilotSlotCraftIndices[slot] = (uint8_t)c;
      ++slot;
    }
  // Only scene 120 stores the choice in the pilot file. The tour scenes skip this and go straight
  // to the launch table.
  if (scene == 120 && !Dos94_PilotSelection_WriteCombatSelection()) {
    Ostrel_LogError("ks.frontend", "The combat selection could not be written; the pilot stays to choose again");
    // The box drew over the screen: it is drawn again whole.
    xview_Refresh_View();
    return -1;
  }
  const int craft = shipext_Get_Mission_Ship();
  // Both launch tables have four entries, so any other ship keeps the player on this screen.
  if (craft < 0 || craft > 3) return -1;
  return scene == 120 ? kCombatLaunch[craft] : kTourLaunch[craft];
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// The formation diagram's layout for the selected group.
struct Diagram {
  // The corner of the cell with the smallest x and y. Craft 0 sits exactly here only if its own
  // offsets are those minimums.
  int16_t left, top;  // of craft 0's icon cell origin
  // In cells, not pixels. IconRect subtracts them so that the leftmost and topmost cells land on
  // `left` and `top`.
  int16_t min_x, min_y;
};

// Centres the group's bounding box in `r`. Formation 0 with three craft spans x -2 to 2 and y 0 to
// 2, so it is 4 * 8 + 5 = 37 wide and 21 high; in the 86 x 71 panel it starts 24 from the left and
// 25 from the top.
Diagram Layout(const VarnelRect* r, int group) {
  const int f = g_launchGroupFormations[group];
  // Starting from 0 keeps cell (0, 0) in the box even when no craft stands there, as with
  // formation 6 and its craft at x 2.
  int min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (int c = 0; c < GroupCraft(group); ++c) {
    const int x = g_dos94FormationX[f][c], y = -g_dos94FormationY[f][c];
    if (x < min_x) min_x = x;
    if (x > max_x) max_x = x;
    if (y < min_y) min_y = y;
    if (y > max_y) max_y = y;
  }
  const int width = (max_x - min_x) * 8 + 5, height = (max_y - min_y) * 8 + 5;
  return {(int16_t)(r->left + (r->right - r->left - width) / 2), (int16_t)(r->top + (r->bottom - r->top - height) / 2),
          (int16_t)min_x, (int16_t)min_y};
}

// Used for drawing and for the pointer test in UpdateFormation alike, so a craft is hit where it
// is seen. In the example above craft 0 lands at 24 + 2 * 8 = 40, 25 and craft 1 at 56, 41.
VarnelRect IconRect(const Diagram& d, int group, int craft) {
  const int f = g_launchGroupFormations[group];
  const int16_t x = (int16_t)(d.left + (g_dos94FormationX[f][craft] - d.min_x) * 8);
  const int16_t y = (int16_t)(d.top + (-g_dos94FormationY[f][craft] - d.min_y) * 8);
  // Without the ship graphics the rectangle falls back to 5 x 5, and craft can still be selected
  // by their frame.
  const int16_t w = s.ships ? s.ships->width : 5, h = s.ships ? s.ships->height : 5;
  VarnelRect r;
  xrect_Set_Rect(&r, x, y, (int16_t)(x + w), (int16_t)(y + h));
  return r;
}

// A missing set or a frame outside it draws nothing, so craft types the graphics do not cover
// simply leave their place empty.
void DrawIcon(VarnelActor* set, int16_t frame, const VarnelRect* at, const VarnelRect* clip) {
  if (!set || frame < 0 || frame >= set->frame_count) return;
  xactanim_Set_Anim_Actor_State(set, frame, 0);
  xstyle_Style_Draw_Centered_Actor(set, at, clip, frame);
}

void DrawFormation(const VarnelRect* r, const VarnelRect* clip) {
  xpaint_Frame_Clipped_Rect(r, 200);
  VarnelRect inside = *r;
  xrect_Inset_Rect(&inside, 1, 1);
  xpaint_Paint_Clipped_Rect(&inside, 16);
  const int g = g_launchSelectedGroupIndex;
  if (g < 0 || g >= g_launchGroupCount) return;
  const Diagram d = Layout(r, g);
  for (int c = 0; c < GroupCraft(g); ++c) {
    const VarnelRect icon = IconRect(d, g, c);
    if (c == g_launchSelectedCraftIndex) {
      VarnelRect around = icon;
      xrect_Inset_Rect(&around, -2, -2);
      xpaint_Frame_Clipped_Rect(&around, 49);
    }
    const int16_t token = g_launchCraftPilotTokens[g][c];
    // 1 is an empty craft, 2 the player's and 0 another pilot's. The shared set holds three craft
    // types per kind: type 3 flown by the player is frame 3 - 1 + 3 * 2 = 8. The extra set holds
    // one type, so there the kind is the frame.
    const int16_t kind = token == LAUNCH_NO_PILOT ? 1 : (token == s.own ? 2 : 0);
    if (g_launchGroupCraftTypes[g] == 2 && g_launchGroupInitialStatus[g] > 9 && s.ships2)
      DrawIcon(s.ships2, kind, &icon, clip);
    else
      DrawIcon(s.ships, (int16_t)(g_launchGroupCraftTypes[g] - 1 + 3 * kind), &icon, clip);
  }
}

void DrawCard(const VarnelRect* r, const VarnelRect* clip) {
  xpaint_Paint_Clipped_Rect(r, 23);
  const Dos94RosterEntry* pilot = Listed(s.highlight);
  if (!pilot) return;
  const int16_t centre = (int16_t)((r->left + r->right) / 2);
  VarnelRect frame;
  xrect_Set_Rect(&frame, (int16_t)(centre - 20), r->top, (int16_t)(centre + 20), (int16_t)(r->top + 50));
  xpaint_Frame_Clipped_Rect(&frame, 200);
  int sum = 0;
  for (const char* c = pilot->name; *c; ++c) sum += (unsigned char)*c;
  // The face follows from the name alone, so a pilot keeps it between visits: "AB" adds up to 131
  // and gives 130 % 24 = 10. An empty name takes face 1.
  const int16_t face = pilot->name[0] ? (int16_t)(((sum - 1) % 24 + 24) % 24) : 1;
  if (s.faces && face < s.faces->frame_count) {
    xactanim_Set_Anim_Actor_State(s.faces, face, 0);
    xactanim_Draw_Anim_Actor(s.faces, clip, clip, (int16_t)(frame.left + 1), (int16_t)(frame.top + 1), 1);
  }
  char skill[32];
  std::snprintf(skill, sizeof skill, "%s: %u", Dos94_PilotSelection_SkillLabel(pilot->skill), (unsigned)pilot->skill);
  const char* lines[3] = {Dos94PilotFile_Text(kRankNames, DOS94_PILOT_RANKS, pilot->rank, "?"), pilot->name, skill};
  for (int i = 0; i < 3; ++i) {
    // The rectangle's fields run top, left, bottom, right. The three lines are 7 pixels each and
    // end one pixel above the card's bottom.
    VarnelRect line = {(int16_t)(r->bottom - 22 + 7 * i), r->left, (int16_t)(r->bottom - 15 + 7 * i), r->right};
    Dos94Screen_PrintCenteredShadowed(lines[i], &line, 1, 15);
  }
}

void DrawTitle(const VarnelRect* r, const char* text) {
  Dos94Screen_PrintCenteredShadowed(text, r, 0, 15);
}

// The one draw function of the inputs made by Panel(), chosen by id. Nothing is painted without a
// refresh, so state changes show only after Redraw().
void DrawPanel(VarnelInput* input, const VarnelRect* r, const VarnelRect* clip, int16_t refresh) {
  if (!input || !refresh) return;
  switch (input->id) {
    case kGroupPanel: xpaint_Paint_Clipped_Rect(r, 23); break;
    case kTitle: DrawTitle(r, "Pilot Assignment"); break;
    case kCard: DrawCard(r, clip); break;
    case kFormation: DrawFormation(r, clip); break;
    case kPilotPanel: xpaint_Paint_Clipped_Rect(r, 1); break;
    case kRosterTitle:
      xpaint_Horiz_Clipped_Line(r->left, r->top, (int16_t)(r->right - r->left), 16);
      DrawTitle(r, "Pilot Roster");
      break;
    case kRosterBox: xpaint_Paint_Clipped_Rect(r, 62); break;
    default: break;
  }
}

// Draws seven lines of one column. The colours are set in rising order of priority: free pilot,
// all places taken, assigned, own pilot, highlighted; a later test overrides an earlier one.
void DrawRoster(VarnelInput* column, const VarnelRect* r, const VarnelRect*, int16_t refresh) {
  if (!column || !refresh) return;
  xpaint_Paint_Clipped_Rect(r, 16);
  // The font's shadow setting is shared, so it is remembered here and switched off again below if
  // it was off.
  const int16_t shadowed = xfont_Is_FontID_Shadow(1);
  xfont_Enable_FontID_Shadow(1);
  for (int row = 0; row < 7; ++row) {
    // The right column continues where the left one ends: with `first` at 14, its row 2 shows
    // position 14 + 2 + 7 = 23. UpdateRoster computes the same sum for a click.
    const int position = s.first + row + (column->id ? 7 : 0);
    const Dos94RosterEntry* pilot = Listed(position);
    if (!pilot) continue;
    uint8_t name = 7, abbreviation = 51;
    // Once the limit is reached the unassigned pilots change colour, matching ClickPilot, which
    // then assigns no more.
    if (g_launchAssignedPilotCount >= DOS94_MAX_ASSIGNED) name = abbreviation = 26;
    for (int g = 0; g < g_launchGroupCount && g < LAUNCH_MAX_GROUPS; ++g)
      for (int c = 0; c < GroupCraft(g); ++c)
        if (g_launchCraftPilotTokens[g][c] == position) name = abbreviation = g == g_launchSelectedGroupIndex ? 62 : 63;
    if (position == s.own) {
      // The own pilot's rank turns to his colour only in the selected group; in another group it
      // keeps 63 to show where he flies.
      if (abbreviation == 62) abbreviation = 15;
      name = 15;
    }
    if (position == s.highlight) name = 14;
    const int16_t y = (int16_t)(r->top + 1 + 7 * row);
    xfont_Print_Clipped_Text(Dos94PilotFile_Text(kRankShort, DOS94_PILOT_RANKS, pilot->rank, "?"),
                             (int16_t)(r->left + 2), y, 1, abbreviation);
    xfont_Print_Clipped_Text(pilot->name, (int16_t)(r->left + 14), y, 1, name);
    const char* label = Dos94_PilotSelection_SkillLabel(pilot->skill);
    // Right-aligned: the label's width is taken off so that it ends 76 pixels into the 78 pixel
    // column.
    xfont_Print_Clipped_Text(label, (int16_t)(r->left + 76 - xfont_Get_String_Width_0(1, label)), y, 1, name);
  }
  if (!shadowed) xfont_Disable_FontID_Shadow(1);
}

// True when the left button is let go, or the right one while the left is idle, so a click with
// both counts once.
bool Release(int16_t left, int16_t right) {
  return left == VARNEL_BUTTON_RELEASED || (right == VARNEL_BUTTON_RELEASED && !left);
}

int16_t UpdateRoster(VarnelInput* column, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left,
                     int16_t right, int16_t, int16_t y) {
  if (key || !column) return 0;
  if (!Release(left, right)) return 1;
  // Undoes the drawing position top + 1 + 7 * row: y 1 to 7 give row 0, y 8 gives row 1. y 0 gives
  // -1 and y 50 gives 7, both turned away below.
  const int row = (y + 6) / 7 - 1;
  if (row < 0 || row > 6) return 1;
  Dos94_PilotSelection_ClickPilot(s.first + row + (column->id ? 7 : 0));
  return 1;
}

// Selects the craft under the pointer when a button goes down, where the roster waits for the
// release. No pilot is moved here; this sets which craft the next roster click fills.
int16_t UpdateFormation(VarnelInput* input, const VarnelRect* aligned, const VarnelRect*, uint16_t key, int16_t left,
                        int16_t right, int16_t x, int16_t y) {
  if (key || !input) return 0;
  const bool press = left == VARNEL_BUTTON_PRESSED || (right == VARNEL_BUTTON_PRESSED && !left);
  const int g = g_launchSelectedGroupIndex;
  if (!press || g < 0 || g >= g_launchGroupCount) return 1;
  const Diagram d = Layout(aligned, g);
  // x and y are relative to the input while the icon rectangles are in screen coordinates.
  const int16_t px = (int16_t)(aligned->left + x), py = (int16_t)(aligned->top + y);
  for (int c = 0; c < GroupCraft(g); ++c) {
    const VarnelRect icon = IconRect(d, g, c);
    if (px < icon.left || px >= icon.right || py < icon.top || py >= icon.bottom) continue;
    if (c != g_launchSelectedCraftIndex) {
      g_launchSelectedCraftIndex = (int16_t)c;
      const int16_t token = g_launchCraftPilotTokens[g][c];
      // The highlight follows the craft's pilot. An empty craft sets it to -1, which takes it off
      // the own pilot; ClickPilot can then assign a pilot to that craft.
      s.highlight = Listed(token) ? token : -1;
      ShowPageOf(s.highlight);
      RedrawPanels();
    }
    break;
  }
  return 1;
}

// Serves all four arrows: ids 0 and 1 change the flight group, 2 and 3 the roster page, with the
// even id stepping back.
void Navigate(VarnelInput* button, int32_t) {
  if (!button || !xinpattr_Get_Input_Selected(button)) return;
  const int step = button->id == 0 || button->id == 2 ? -1 : 1;
  if (button->id <= 1) {
    if (g_launchGroupCount < 2) return;
    // The count is added before the remainder so that stepping back from the first group wraps: (0
    // - 1 + 3) % 3 = 2.
    g_launchSelectedGroupIndex = (int16_t)((g_launchSelectedGroupIndex + step + g_launchGroupCount) % g_launchGroupCount);
    g_launchSelectedCraftIndex = 0;
    const int16_t token = g_launchCraftPilotTokens[g_launchSelectedGroupIndex][0];
    s.highlight = Listed(token) ? token : -1;
    ShowPageOf(s.highlight);
  } else {
    // An empty roster has 0 pages; counting it as one avoids a division by zero.
    const int pages = s.pages < 1 ? 1 : s.pages;
    s.page = (int16_t)((s.page + step + pages) % pages);
    if (s.pages > 1) s.first = (int16_t)(s.page * DOS94_ROSTER_PAGE_SIZE);
  }
  RedrawPanels();
  xview_Refresh_View();
}

// The last argument is true for the forward arrows, ids 1 and 3.
void DrawArrow(VarnelInput* button, const VarnelRect* r, const VarnelRect* clip, int16_t) {
  if (button) Dos94Screen_DrawArrow(button, r, clip, button->id == 1 || button->id == 3);
}

void DrawLabel(VarnelInput* label, const VarnelRect* r, const VarnelRect*, int16_t) {
  if (!label) return;
  char text[40];
  if (label->id == 0)
    std::snprintf(text, sizeof text, "Flight Group %d of %d", g_launchSelectedGroupIndex + 1, g_launchGroupCount);
  else
    std::snprintf(text, sizeof text, "Page %d of %d", s.page + 1, s.pages);
  xstyle_Style_Paint_TextField(r);
  xfont_Print_Centered_Text(text, r, 0, 15);
}

// Runs while the pointer is over an exit. The hint is asked for on each call because UpdateHint
// clears it, and letting go of either button selects the spot for ExitScene.
int16_t UpdateExit(VarnelInput* spot, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left, int16_t right,
                   int16_t, int16_t) {
  if (key || !spot) return 0;
  s.hint = (int16_t)(spot->id == 0 ? 1 : 2);
  if (left == VARNEL_BUTTON_RELEASED || right == VARNEL_BUTTON_RELEASED) xinpattr_Selected_Input(spot);
  return 1;
}

void ExitScene(VarnelInput* spot, int32_t) {
  if (!spot || !xinpattr_Get_Input_Selected(spot)) return;
  const int16_t exit = Dos94_PilotSelection_Exit(spot->id);
  // A negative scene means that Exit refused, and the screen carries on.
  if (exit >= 0) xerror_Set_Varnel_Exit(exit);
}

// Like UpdateExit, for the pilot log (id 0) and the medals (id 1), and also asks for the matching
// actor to open.
int16_t UpdateDetails(VarnelInput* spot, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left,
                      int16_t right, int16_t, int16_t) {
  if (key || !spot) return 0;
  s.hint = (int16_t)(spot->id == 0 ? 4 : 3);
  if (spot->id == 0) s.log_request = 1;
  else s.door_request = 1;
  if (left == VARNEL_BUTTON_RELEASED || right == VARNEL_BUTTON_RELEASED) xinpattr_Selected_Input(spot);
  return 1;
}

void OpenDetails(VarnelInput* spot, int32_t) {
  if (!spot || !xinpattr_Get_Input_Selected(spot)) return;
  const bool combat = shellext_Get_Cur_Scene() == 120;
  // 127 and 128 show the log, 125 and 126 the medals; the first of each pair is for scene 120.
  xerror_Set_Varnel_Exit(spot->id == 0 ? (combat ? 127 : 128) : (combat ? 125 : 126));
}

// The hint over the pilot panel: shown while a hot spot is under the
// pointer, the roster again once none is.
void UpdateHint(void) {
  // The inputs are switched only when the hint changes, so resting on a hot spot does not redraw
  // them on each update.
  if (s.hint != s.hint_shown) {
    s.hint_shown = s.hint;
    Dos94Screen_ShowInput(s.hint_input, s.hint_shown != 0);
    Dos94Screen_ShowInput(s.pilot_panel, s.hint_shown == 0);
    if (!s.hint_shown) RedrawPanels();
  }
  // Cleared after use: a hot spot that still has the pointer must ask again before the next call,
  // or the roster returns.
  s.hint = 0;
}

void DrawHint(VarnelInput*, const VarnelRect* r, const VarnelRect*, int16_t) {
  xpaint_Paint_Clipped_Rect(r, 23);
  if (s.hint_shown > 0 && s.hint_shown < 5) Dos94Screen_PrintCenteredShadowed(kHints[s.hint_shown], r, 0, 15);
}

// Ambient actors.
void PlaySfx33(void) {
  if (ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(33);
}

void UpdateStars(VarnelActor* stars, int32_t) {
  if (!stars) return;
  // One pixel to the right per update; after 320 it starts again at -319.
  stars->x = (int16_t)(stars->x >= 320 ? -319 : stars->x + 1);
}

// Flies one background ship after another. `user1` is the kind of ship and `user2` counts updates
// until the next flight; the count keeps running while the ship is in view.
void UpdateShip(VarnelActor* ship, int32_t view_time) {
  if (!ship) return;
  if (view_time == 0) {
    // A random first delay, up to 127 updates for kind 2 and 255 for the other, keeps the ships
    // from appearing together.
    ship->user2 = (int16_t)(KsCrtRandom_Next() % (ship->user1 == 2 ? 128 : 256));
    xactor_Activate_Actor(ship);
    xactor_Hide_Actor(ship);
    return;
  }
  if (ship->user2 > 0) {
    --ship->user2;
    // A ship is hidden once it has left the stretch from x 180 to 320, on the left or right
    // according to its direction. It then waits for the rest of the count.
    if (xactor_Is_Actor_Visible(ship) &&
        ((ship->speed_x < 0 && ship->x < 180) || (ship->speed_x > 0 && ship->x > 320))) {
      ship->speed_x = 0;
      xactor_Hide_Actor(ship);
    }
    return;
  }
  ship->user2 = (int16_t)(128 + KsCrtRandom_Next() % 256);
  const bool right = KsCrtRandom_Next() % 2 == 0;
  int16_t speed;
  if (ship->user1 == 2) {
    speed = (int16_t)(2 + KsCrtRandom_Next() % 4);
    ship->y = (int16_t)(60 + KsCrtRandom_Next() % 32);
  } else {
    // One random number sets speed, plane and size together so that they agree: 0 gives speed 5,
    // plane 20 and scale 256, 3 gives speed 2, plane 23 and scale 160.
    const int d = (int)(KsCrtRandom_Next() % 4);
    speed = (int16_t)(5 - d);
    ship->y = (int16_t)(64 + KsCrtRandom_Next() % 64);
    ship->z_plane = (int16_t)(20 + d);
    ship->scale_x = ship->scale_y = (int16_t)((8 - d) * 32);
    // States 0-3 are used for flight to the left and 4-7 for flight to the right.
    xactor_Set_Actor_State(ship, (int16_t)(KsCrtRandom_Next() % 4 + (right ? 4 : 0)), 0);
  }
  ship->x = right ? 180 : 320;
  ship->speed_x = right ? speed : (int16_t)-speed;
  xactor_Show_Actor(ship);
}

// Follows the pointer: state 1 while the medals spot asks for it, state 0 again otherwise. Testing
// the current state plays the sound only on a change.
void UpdateDoor(VarnelActor* door, int32_t) {
  if (!door) return;
  if (s.door_request && door->state == 0) {
    PlaySfx33();
    xactor_Set_Actor_State(door, 1, 0);
  } else if (!s.door_request && door->state > 0) {
    PlaySfx33();
    xactor_Set_Actor_State(door, 0, 0);
  }
  s.door_request = 0;
  // FilmCallback made this actor non-refreshable, so its redraw is asked for by hand.
  xactor_Refresh_Actor(door);
}

// Moves the book one state per update: shown at state 0, then forward to its last frame while
// requested, then back down and hidden. Leaving the hot spot halfway simply turns it round from
// the state it has reached.
void UpdateLog(VarnelActor* book, int32_t) {
  if (!book) return;
  if (s.log_request) {
    if (!xactor_Is_Actor_Visible(book)) {
      xactor_Set_Actor_State(book, 0, 0);
      xactor_Show_Actor(book);
      PlaySfx33();
    } else if (book->state + 1 < book->frame_count) {
      xactor_Set_Actor_State(book, (int16_t)(book->state + 1), 0);
    }
  } else if (xactor_Is_Actor_Visible(book)) {
    PlaySfx33();
    if (book->state > 0) xactor_Set_Actor_State(book, (int16_t)(book->state - 1), 0);
    else xactor_Hide_Actor(book);
  }
  s.log_request = 0;
  xactor_Refresh_Actor(book);
  if (s.door) xactor_Refresh_Actor(s.door);
}

// Ties the film's actors to their update functions by the number in `user1`, and remembers the
// door and the book for the hot spots. It writes into `s`, which therefore has to be cleared
// before the film is loaded.
int16_t FilmCallback(VarnelFilm* film, VarnelFilmObject* object) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  switch (actor->user1) {
    case 1:
    case 2: actor->user_function = UpdateShip; break;
    case 5:
      s.door = actor;
      actor->user_function = UpdateDoor;
      xactor_Non_Refreshable_Actor(actor);
      break;
    case 6:
      s.log = actor;
      actor->user_function = UpdateLog;
      xactor_Non_Refreshable_Actor(actor);
      break;
    case 10: actor->user_function = UpdateStars; break;
    case 20: xactor_Non_Refreshable_Actor(actor); break;
    default: break;
  }
  return 0;
}

// Music: "adrift" starts here, picking up the position of "patrol" when
// that plays (sharing its parts), and carries on into the launch.
VarnelTaskStepResult StepScene(void* raw) {
  SceneTask* task = static_cast<SceneTask*>(raw);
  const bool music = ShellPreferences_GetMusicEnabled() != 0;
  switch (task->state) {
    case 0: {
      VarnelSound* adrift = xsound_Find_Gmid("adrift");
      // With music off, or with "adrift" already playing as one instance, there is nothing to
      // start and the hand-over is skipped.
      if (!music || (adrift && soundext_Count_Resource_Instances(adrift) == 1)) {
        s.adrift = adrift;
        task->state = 2;
        return VARNEL_TASK_AGAIN;
      }
      VarnelResFile* library = Dos94Screen_OpenLibrary("plmusic.vrf");
      s.adrift = library ? xsound_Res_Music(library, "adrift") : nullptr;
      if (library) xres_Close_Resource(library);
      s.patrol = shellext_Get_Cur_Scene() != 122 ? xsound_Find_Gmid("patrol") : nullptr;
      if (s.adrift) {
        soundext_Start_Resource_Sound(s.adrift);
        soundext_SetVolume(s.adrift, 95);
      }
      // The usual next state; it becomes 1 only when parts are shared and the music policy uses
      // Sonary, since only then is there a position to wait for.
      task->state = 2;
      if (s.adrift && s.patrol && soundext_Count_Resource_Instances(s.patrol) == 1) {
        soundext_ShareParts(s.patrol, s.adrift);
        if (KsMusicPolicy_UsesSonary()) task->state = 1;
      }
      return VARNEL_TASK_AGAIN;
    }
    case 1:
      // Waits until "adrift" reports a position other than 0 before its place is moved.
      if (soundext_GetMusicParam(s.adrift, 8) == 0) return VARNEL_TASK_WAIT;
      // The three values are read between pause and resume so that they belong to the same moment
      // of "patrol".
      j_lolevel_SnPause();
      {
        const int32_t a = soundext_GetMusicParam(s.patrol, 6), b = soundext_GetMusicParam(s.patrol, 7),
                      c = soundext_GetMusicParam(s.patrol, 8);
        j_lolevel_SnResume();
        soundext_ScanMidi(s.adrift, a, b, c);
      }
      soundext_JumpMidi(s.patrol, 1, 0, 0);
      task->state = 2;
      return VARNEL_TASK_AGAIN;
    case 2:
      if (music && s.adrift) {
        xsound_Set_Sound_Keep(s.adrift);
        xsound_Set_Sound_User_Function(s.adrift, Cutscene_IgnoreSoundEvent);
      }
      if (ShellPreferences_GetSfxEnabled()) soundext_LoadSfx(33, 0, nullptr, 0);
      // Set before the view starts, so that the next step after the view ends the task instead of
      // starting it again.
      task->state = 3;
      if (!j_xviewadd_Handle_View()) {
        KsRun_Fail("Cannot run the pilot selection: the task stack is full");
        return VARNEL_TASK_DONE;
      }
      return VARNEL_TASK_WAIT;
    default:
      return VARNEL_TASK_DONE;
  }
}

// Undoes what the scene set up: music, key buttons, view function, listing, cursor and graphics.
// The exit scene must already be set, because it decides whether the music goes on.
void ReleaseScene(void*) {
  const int16_t exit = xerror_Get_Varnel_Exit();
  // Scene 111 and all the launch scenes keep "adrift" playing. Any other exit, such as 112 or the
  // log at 127, fades it out.
  static const int16_t kKeep[] = {111, 270, 271, 272, 276, 281, 283, 284, 285};
  bool keep = false;
  for (int16_t scene : kKeep) keep = keep || scene == exit;
  if (ShellPreferences_GetMusicEnabled() && !keep && s.adrift) {
    soundext_SetPriority(s.adrift, 0);
    soundext_FadeVolume(s.adrift, 0, 300);
  }
  soundext_ResetEnabledSfxCache();
  xio_Clear_Key_Buttons();
  xview_Clear_View_Update_Function();
  xfiledir_Free_Directory(&s_listing);
  xview_Enable_All_View_Erase();
  std::memset(s_roster, 0, sizeof s_roster);
  s_loaded = 0;
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  // The hand-drawn actors are freed before their library is closed, and `s` is cleared last
  // because these calls still need its pointers.
  Dos94Screen_FreeOffList(s.faces);
  Dos94Screen_FreeOffList(s.ships);
  Dos94Screen_FreeOffList(s.ships2);
  if (s.library) xres_Close_Resource(s.library);
  s = {};
}

const VarnelTaskOps kSceneOps = {StepScene, ReleaseScene, nullptr, nullptr};

// Makes an input that DrawPanel paints and that takes no mouse. Null when it cannot be made; a
// panel that needs clicks changes the mouse mode afterwards.
VarnelInput* Panel(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id) {
  VarnelInput* input = Dos94Screen_Input(parent, left, top, right, bottom);
  if (!input) return nullptr;
  input->id = id;
  input->mouse_mode = VARNEL_MOUSE_NONE;
  input->draw_function = DrawPanel;
  return input;
}

// Two 16 x 16 arrows at the bottom corners of `parent` (its size width x
// height) and the label centred between them.
void Navigation(VarnelInput* parent, int16_t width, int16_t height, int16_t first_id, int16_t label_id) {
  // For the 165 x 106 group panel the arrows start at x 1 and 148 and y 89, with the label from x
  // 20 to 145 between them.
  const int16_t top = (int16_t)(height - 17), bottom = (int16_t)(height - 1);
  const int16_t lefts[2] = {1, (int16_t)(width - 17)};
  for (int16_t i = 0; i < 2; ++i) {
    VarnelRect rect;
    xrect_Set_Rect(&rect, lefts[i], top, (int16_t)(lefts[i] + 16), bottom);
    if (VarnelInput* button = xbtnpush_Alloc_Button(parent, &rect, 0, Navigate, "\0", (int16_t)(first_id + i)))
      button->draw_function = DrawArrow;
  }
  const int16_t left = (int16_t)((width - 125) / 2);
  if (VarnelInput* label = Dos94Screen_Input(parent, left, top, (int16_t)(left + 125), bottom)) {
    label->id = label_id;
    label->mouse_mode = VARNEL_MOUSE_NONE;
    label->draw_function = DrawLabel;
  }
}

// An input without a draw function, for places where the film's picture shows through. `update`
// watches the pointer and `user` acts once the spot is selected.
void HotSpot(VarnelInput* root, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id,
             VarnelInputUpdateFunction update, VarnelInputUserFunction user) {
  VarnelInput* spot = Dos94Screen_Input(root, left, top, right, bottom);
  if (!spot) return;
  spot->id = id;
  spot->mouse_mode = VARNEL_MOUSE_HOVER;
  spot->update_function = update;
  spot->user_function = user;
}

// The panels hold their controls: a child's rectangle is relative to its
// parent, and a parent is drawn before its children.
void BuildInputs(void) {
  VarnelInput* root = Dos94Screen_Input(nullptr, 0, 0, 320, 200);
  if (!root) return;
  VarnelInput* area = Dos94Screen_Input(root, 78, 3, 243, 196);
  if (area) area->mouse_mode = VARNEL_MOUSE_NONE;
  // Covers nearly the same place as the pilot panel, so it starts hidden and UpdateHint shows just
  // one of the two.
  if ((s.hint_input = Dos94Screen_Input(area, 0, 107, 165, 193))) {
    s.hint_input->mouse_mode = VARNEL_MOUSE_NONE;
    s.hint_input->draw_function = DrawHint;
    xinpattr_Hide_Input(s.hint_input);
  }
  if ((s.group_panel = Panel(area, 0, 0, 165, 106, kGroupPanel))) {
    Panel(s.group_panel, 0, 0, 165, 14, kTitle);
    s.card = Panel(s.group_panel, 0, 14, 67, 88, kCard);
    if ((s.formation = Panel(s.group_panel, 67, 14, 153, 85, kFormation))) {
      // Panel() switched the mouse off; the formation needs it to choose craft.
      s.formation->mouse_mode = VARNEL_MOUSE_HOVER;
      s.formation->update_function = UpdateFormation;
    }
    Navigation(s.group_panel, 165, 106, 0, 0);
  }
  if ((s.pilot_panel = Panel(area, 0, 106, 165, 193, kPilotPanel))) {
    Panel(s.pilot_panel, 0, 0, 165, 14, kRosterTitle);
    if (VarnelInput* box = Panel(s.pilot_panel, 3, 14, 162, 66, kRosterBox)) {
      for (int16_t column = 0; column < 2; ++column) {
        const int16_t left = column ? 80 : 1;
        // Each column is 50 pixels high, one pixel and seven lines of 7. A column that cannot be
        // made stays null, which Redraw() accepts.
        if (!(s.columns[column] = Dos94Screen_Input(box, left, 1, (int16_t)(left + 78), 51))) continue;
        s.columns[column]->id = column;
        s.columns[column]->update_function = UpdateRoster;
        s.columns[column]->draw_function = DrawRoster;
      }
    }
    Navigation(s.pilot_panel, 165, 87, 2, 1);
  }
  // The ids repeat between the two pairs of hot spots, but each pair has its own callbacks: the
  // log and medals here, the briefing and mission exits below.
  HotSpot(root, 0, 98, 64, 120, 0, UpdateDetails, OpenDetails);
  HotSpot(root, 0, 120, 64, 200, 1, UpdateDetails, OpenDetails);
  HotSpot(root, 0, 0, 64, 98, 0, UpdateExit, ExitScene);
  HotSpot(root, 260, 56, 320, 200, 1, UpdateExit, ExitScene);
}

}  // namespace

void Dos94_PilotSelection_update_view(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  UpdateHint();
  // The grid has 10 rows of 4 columns, the shape of both navigation tables.
  Dos94Screen_FocusByKey(&s.focus, g_dos94PilotSelNavX, g_dos94PilotSelNavY, 10, 4);
}

// Opens the screen and returns 1, or 0 when it cannot run. The scene itself plays out later in the
// pushed task, so a return of 1 does not mean that the player has chosen.
int16_t Dos94_PilotSelection(ShellContext* shell) {
  // Tested before anything is loaded, so that this refusal leaves nothing behind to free.
  if (varnel_task_depth() >= 6) {
    KsRun_Fail("Cannot run the pilot selection: the task stack is full");
    return 0;
  }
  VarnelResFile* library = Dos94Screen_OpenLibrary("pilot.vrf");
  if (!library) return 0;
  // Cleared before the library is stored and the film loaded, as both put pointers into it.
  s = {};
  s.library = library;
  // Index 31 is row 7, column 3, the point 280, 110 inside the mission exit. The pointer starts
  // just left of that spot, which begins at x 260.
  s.focus = 31;
  s.highlight = s.own = -1;
  xio_Set_Mouse_Position(258, 110);
  g_launchGroupCount = 0;
  ResetAssignments();
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 320, 200);
  s.film = xfilm_Res_Callback_Film(library, "pilot", &canvas, 0, 0, 0, FilmCallback);
  if (s.film && shell) xfilm_Set_Film_Def_Palette(s.film, shell->palette);
  s.faces = Dos94Screen_OffList(xactanim_Res_Anim_Actor(library, "faces", &canvas, 0, 0, 0));
  s.ships = Dos94Screen_OffList(xactanim_Res_Anim_Actor(library, "smlships", &canvas, 0, 0, 0));
  // The extra ship graphics are loaded only when tour 4 is available; without them DrawFormation
  // uses the common set.
  if (shipext_IsTourAvailable(4)) {
    if (VarnelResFile* dorvan = Dos94Screen_OpenLibrary("dorvan.vrf")) {
      s.ships2 = Dos94Screen_OffList(xactanim_Res_Anim_Actor(dorvan, "smldorvn", &canvas, 0, 0, 0));
      xres_Close_Resource(dorvan);
    }
  }
  BuildInputs();
  // The order matters: the groups are loaded, then held to the table sizes, then the pilots are
  // read, and only then can the own pilot be placed by position and ordinal.
  LaunchRoster_LoadLaunchFlightGroups();
  Dos94_PilotSelection_ClampGroups();
  // Cursor 1 is shown while the pilot files are read, and cursor 0 comes back afterwards.
  xcursor_Set_Cursor(1);
  Dos94_PilotSelection_LoadPilots();
  xcursor_Set_Cursor(0);
  Dos94_PilotSelection_PlaceOwnPilot();
  xio_Set_Key_Buttons();
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  xview_Set_View_Update_Function(Dos94_PilotSelection_update_view);
  SceneTask* task = static_cast<SceneTask*>(varnel_task_push(&kSceneOps));
  if (!task) {
    KsRun_Fail("Cannot run the pilot selection: the task stack is full");
    return 0;
  }
  task->state = 0;
  Ostrel_LogInfo("ks.frontend", "DOS pilot selection open");
  return 1;
}
