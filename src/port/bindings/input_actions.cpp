/*
 * Holds the table of flight commands and answers lookups by name or by index. An action is known
 * elsewhere by its row number: configuration text goes through KsInputActions_FromName to get it,
 * and the other functions turn it back into names, a category or key codes. The table is constant,
 * so there is no state and no required order of calls. Index lookups are range-checked and give
 * the values of a harmless default instead of failing.
 */
#include "port/bindings/input_actions.h"

#include <cstring>

// The row position is the action number, and other code compares those numbers directly: 1 and 2
// are the polled buttons, 74 and 75 do not repeat, and KsInputActions_Visible lists four more.
// Inserting or moving a row shifts them all. The columns are configuration name, display name,
// category and key code. Too few rows would still compile but leave null names, which
// KsInputActions_FromName would pass to strcmp.
static const KsInputAction g_actions[KS_INPUT_ACTION_COUNT] = {
    {"none", "None", 5, 0},
    {"fire_weapon", "Fire weapon", 0, 156},
    {"target_roll_modifier", "Roll / target modifier", 1, 157},
    {"cycle_weapon_group", "Cycle weapon group", 0, 119},
    {"cycle_weapon_firing_mode", "Cycle firing mode", 0, 120},
    {"toggle_tessfolds", "Toggle tessfolds", 0, 102},
    {"cycle_cannon_recharge_rate", "Cycle cannon recharge", 0, 203},
    {"cycle_shield_recharge_rate", "Cycle shield recharge", 0, 204},
    {"cycle_shield_mode", "Cycle shield distribution", 0, 115},
    {"xfer_shields_to_cannon", "Transfer shields to cannons", 0, 215},
    {"xfer_cannon_to_shields", "Transfer cannons to shields", 0, 216},
    {"target_next", "Next target", 1, 116},
    {"target_prev", "Previous target", 1, 121},
    {"target_nearest_fighter", "Nearest enemy fighter", 1, 114},
    {"target_my_attacker", "Nearest attacker", 1, 101},
    {"target_clear", "Clear target", 1, 111},
    {"identify", "Toggle target identification", 1, 105},
    {"auto_target", "Target in crosshairs", 1, 155},
    {"target_preset_recall_1", "Recall target 1", 1, 199},
    {"target_preset_store_1", "Store target 1", 1, 211},
    {"target_preset_recall_2", "Recall target 2", 1, 200},
    {"target_preset_store_2", "Store target 2", 1, 212},
    {"target_preset_recall_3", "Recall target 3", 1, 201},
    {"target_preset_store_3", "Store target 3", 1, 213},
    {"target_preset_recall_4", "Recall target 4", 1, 202},
    {"target_preset_store_4", "Store target 4", 1, 214},
    {"throttle_up", "Increase throttle", 2, 61},
    {"throttle_down", "Decrease throttle", 2, 45},
    {"throttle_zero", "Stop engines", 2, 92},
    {"throttle_one_third", "One-third throttle", 2, 91},
    {"throttle_two_thirds", "Two-thirds throttle", 2, 93},
    {"throttle_full", "Full throttle", 2, 8},
    {"match_speed", "Match target speed", 2, 13},
    {"view_toggle_elevated", "Toggle elevated view", 3, 48},
    {"hold_view_elevated", "Hold elevated view", 3, 178},
    {"view_left_shoulder", "View left shoulder", 3, 49},
    {"hold_view_left_shoulder", "Hold view left shoulder", 3, 179},
    {"view_rear", "View rear", 3, 50},
    {"hold_view_rear", "Hold view rear", 3, 180},
    {"view_right_shoulder", "View right shoulder", 3, 51},
    {"hold_view_right_shoulder", "Hold view right shoulder", 3, 181},
    {"view_left_wing", "View left wing", 3, 52},
    {"hold_view_left_wing", "Hold view left wing", 3, 182},
    {"view_straight_up", "View straight up", 3, 53},
    {"hold_view_straight_up", "Hold view straight up", 3, 183},
    {"view_right_wing", "View right wing", 3, 54},
    {"hold_view_right_wing", "Hold view right wing", 3, 184},
    {"view_left_forward", "View left forward", 3, 55},
    {"hold_view_left_forward", "Hold view left forward", 3, 185},
    {"view_forward", "View forward", 3, 56},
    {"hold_view_forward", "Hold view forward", 3, 186},
    {"view_right_forward", "View right forward", 3, 57},
    {"hold_view_right_forward", "Hold view right forward", 3, 187},
    {"view_toggle_cockpit", "Toggle cockpit", 3, 46},
    {"view_player", "Return to player craft", 3, 195},
    {"view_warhead", "Follow fired warhead", 3, 196},
    {"view_external", "Toggle external view", 3, 47},
    {"view_manual_camera", "Toggle camera control", 3, 63},
    {"info_map", "Map", 4, 109},
    {"info_damage", "Damage report", 4, 100},
    {"info_briefing", "Mission briefing", 4, 98},
    {"replay_record", "Toggle film recording", 4, 99},
    {"replay_view", "View recorded film", 4, 118},
    {"comm_head_home", "Order target home", 6, 72},
    {"comm_stop_and_wait", "Stop and wait", 6, 87},
    {"comm_continue_mission", "Continue mission", 6, 71},
    {"comm_evade", "Evade", 6, 69},
    {"comm_assign_target", "Attack my target", 6, 65},
    {"comm_cover_me", "Cover me", 6, 67},
    {"comm_ignore_target", "Ignore target", 6, 73},
    {"comm_report_orders", "Report orders", 6, 82},
    {"hyperspace", "Hyperspace / leave proving grounds", 5, 104},
    {"eject", "Eject", 5, 132},
    {"confirm_order", "Target incoming warhead / acknowledge mission end", 5, 32},
    {"pause", "Pause", 5, 112},
    {"escape", "Open settings", 5, 27},
    {"cycle_graphics_detail", "Cycle graphics detail", 5, 0},
    {"rebuild_cockpit", "Rebuild cockpit", 5, 0},
    {"toggle_interlace", "Toggle interlace", 5, 0},
    {"show_version", "Show version", 5, 149},
    {"frame_rate", "Frame rate display", 5, 0},
    {"toggle_music", "Toggle music", 5, 140},
    {"toggle_sound", "Toggle sound effects", 5, 146},
};

// Indexed by the category column of g_actions, so the order matters: 0 is Weapons and 6 is
// Communications, although Communications rows stand before the System ones in the table.
static const char* const kCategoryNames[7] = {"Weapons",     "Targeting", "Throttle",      "View",
                                              "Information", "System",    "Communications"};

// Row 0 counts as in range here, while KsInputActions_KeyboardBindable starts at 1.
static int InRange(int index) { return index >= 0 && index <= KS_INPUT_ACTION_LAST; }

// Linear, case-sensitive search. Since "none" is row 0, an unknown name and "none" give the same
// result, and a caller rejects both with one KsInputActions_KeyboardBindable test.
int KsInputActions_FromName(const char* name) {
  if (!name) return 0;
  for (int i = 0; i < KS_INPUT_ACTION_COUNT; i++)
    if (std::strcmp(g_actions[i].name, name) == 0) return i;
  return 0;
}

const char* KsInputActions_ToName(int index) { return InRange(index) ? g_actions[index].name : "none"; }
const char* KsInputActions_DisplayName(int index) { return InRange(index) ? g_actions[index].display_name : "None"; }
// An index out of range falls into category 5, System, the same as the "none" row.
int KsInputActions_Category(int index) { return InRange(index) ? g_actions[index].category : 5; }
// The bound 7 must follow the size of kCategoryNames. A category outside it gives an empty string,
// not null, so the result can be printed directly.
const char* KsInputActions_CategoryName(int category) {
  return category >= 0 && category < 7 ? kCategoryNames[category] : "";
}
// Gives 0 for an index out of range, but also for the rows whose key column is 0, such as 76.
uint16_t KsInputActions_Key(int index) { return InRange(index) ? g_actions[index].key : 0; }
// The four hidden rows are cycle_graphics_detail, rebuild_cockpit, toggle_interlace and
// frame_rate, whose key code is 0. They can still be bound from the configuration, because
// KsInputActions_KeyboardBindable does not exclude them.
int KsInputActions_Visible(int index) {
  return InRange(index) && index != 76 && index != 77 && index != 78 && index != 80;
}
int KsInputActions_KeyboardBindable(int index) { return index >= 1 && index <= KS_INPUT_ACTION_LAST; }
// Tells the key code to queue when a held action ends, or 0 when the action has no release step.
// It works from the key code, not the index, so new hold rows need codes inside these ranges.
uint16_t KsInputActions_ReleaseKey(int index) {
  uint16_t key = KsInputActions_Key(index);
  // The elevated view uses the same code for both ends of the hold: 178 on press and 178 again on
  // release.
  if (key == 178) return 178;
  // The other held views end by going forward. For example hold_view_rear queues 180 on press and
  // 186, the code of hold_view_forward, on release.
  if (key >= 179 && key <= 187) return 186;
  return 0;
}
