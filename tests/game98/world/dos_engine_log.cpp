/*
 * Supplies an engine table whose entries note their calls as lines of text or give fixed, neutral
 * answers. While a DosEngineLog lives, its table is the registered engine and its line list
 * receives the notes. The table's functions capture nothing, so they find the current log through
 * one file-level pointer. Constructor and destructor save and restore both the table and that
 * pointer, which lets logs nest as long as the inner one ends first.
 */
#include "game98/world/dos_engine_log.h"

#include <initializer_list>

namespace vantis_test {

namespace {

// The log that receives lines at present, or null when none is alive.
DosEngineLog* s_active = nullptr;

// Joins the name and its numbers with spaces: draw_dot with 10, 20 and 5 becomes "draw_dot 10 20
// 5". Tests compare this text, so a change in format or argument order breaks them.
void Note(const char* name, std::initializer_list<long long> arguments = {}) {
  std::string line = name;
  for (long long a : arguments) line += " " + std::to_string(a);
  DosEngineLog::Write(line);
}

// Calls with an effect to watch are noted. Queries mostly answer zero, null or -1 without a line,
// so they do not clutter the log.
KsDosEngine Logged() {
  KsDosEngine e = {};
  e.display_up = [] { return 1; };
  e.bind_graphics = [] { Note("bind_graphics"); };
  e.set_font_size = [](int size) { Note("set_font_size", {size}); };
  e.draw_dot = [](uint16_t x, uint16_t y, uint8_t colour) { Note("draw_dot", {x, y, colour}); };
  // The blips themselves are not logged, just how many there were.
  e.draw_blips = [](FlightRadarBlip*, uint16_t count) { Note("draw_blips", {count}); };
  e.remove_blips = [](FlightRadarBlip*, uint16_t count) { Note("remove_blips", {count}); };
  e.draw_bracket = [] { Note("draw_bracket"); };
  e.remove_bracket = [] { Note("remove_bracket"); };
  e.draw_cross = [](uint16_t x, uint16_t y, uint8_t colour) { Note("draw_cross", {x, y, colour}); };
  e.remove_cross = [](uint16_t x, uint16_t y) { Note("remove_cross", {x, y}); };
  e.calcrotatemove = [](uint16_t pitch, uint16_t heading, KsFlightObject*) {
    Note("calcrotatemove", {pitch, heading});
  };
  e.transformaxes = [](int32_t x, int32_t y, int32_t z, uint16_t angle) { Note("transformaxes", {x, y, z, angle}); };
  // Logs the three angles; the remaining numbers and the object are dropped.
  e.newcalcview = [](uint16_t roll, uint16_t pitch, uint16_t heading, uint16_t, uint16_t, uint16_t, KsFlightObject*) {
    Note("newcalcview", {roll, pitch, heading});
  };
  e.newcalcrotate = [](uint16_t roll, uint16_t pitch, uint16_t heading, uint16_t, KsFlightObject*) {
    Note("newcalcrotate", {roll, pitch, heading});
  };
  // Real division, unlike the fixed answers around it: 100 by 7 gives 14. A zero divisor gives 0
  // instead of a fault.
  e.divide = [](uint32_t value, uint32_t divisor) { return divisor ? value / divisor : 0u; };
  // The result goes out through the pointer, so it must be written even here, or the caller would
  // read an unset angle.
  e.arctan = [](int32_t, int32_t, uint16_t* angle) { *angle = 0; };
  e.sight_score = [](int32_t, int32_t, int32_t) { return 0; };
  e.set_detail_level = [](uint16_t preset) { Note("set_detail_level", {preset}); };
  e.restore_craft_sprites = [] { Note("restore_craft_sprites"); };
  e.training_panel = [](int32_t x, int32_t y) { Note("training_panel", {x, y}); };
  e.ion_exhausted = [] { Note("ion_exhausted"); };
  // Answers 1 and leaves the text buffer untouched, so a caller finds nothing written there.
  e.model_ensure = [](uint16_t type, char*, size_t) -> int32_t {
    Note("model_ensure", {type});
    return 1;
  };
  e.assets_1993 = [] { return 0; };
  e.component_count = [](uint16_t) -> int32_t { return -1; };
  e.component_end = [](uint16_t) -> int32_t { return -1; };
  e.init_components = [](KsCraftState*, uint16_t type) { Note("init_components", {type}); };
  e.init_closed_folds = [](KsCraftState*, uint16_t type) { Note("init_closed_folds", {type}); };
  // The count is optional, and where it is asked for it is set to 0 to agree with the null data.
  e.component = [](uint16_t, int32_t, uint32_t* count) -> const uint8_t* {
    if (count) *count = 0;
    return nullptr;
  };
  e.face = [](const uint8_t*, uint32_t, Dos94CollideFace*) { return 0; };
  e.vertex = [](const uint8_t*, uint32_t, int16_t*) { return 0; };
  e.bounds = [](uint16_t, int32_t, int16_t*) { return 0; };
  e.hit = [](const int16_t*, int32_t, int32_t, int32_t, int, int32_t*) { return 0; };
  e.trench_key = [](uint16_t) -> uint16_t { return 0; };
  e.gate_plane_test = [](uint16_t) { return 0; };
  e.clamp_dot = [](int32_t) -> int32_t { return 0; };
  // Hands the damage back unchanged after noting it, so the caller goes on with the full amount.
  e.damage_component = [](uint16_t ship, uint16_t mesh, uint16_t damage) {
    Note("damage_component", {ship, mesh, damage});
    return damage;
  };
  e.partial_explosion = [](uint16_t ship) { Note("partial_explosion", {ship}); };
  e.final_explosion = [](uint16_t ship) { Note("final_explosion", {ship}); };
  e.gun_component = [](int32_t) -> int32_t { return -1; };
  e.tessfold_sound = [] { Note("tessfold_sound"); };
  e.hyperspace_init = [] { Note("hyperspace_init"); };
  e.hyperspace_streak = [](int32_t phase) { Note("hyperspace_streak", {phase}); };
  return e;
}

}  // namespace

// The earlier table and log are read in the initialiser list, before the body replaces them. The
// engine is registered by the address of a member, so this object must stay where it is while it
// is registered.
DosEngineLog::DosEngineLog() : engine(Logged()), previous_(KsDosEngine_Registered()), previous_log_(s_active) {
  s_active = this;
  KsDosEngine_Register(&engine);
}

// Puts back what the constructor found, so an outer log takes over again where it left off.
DosEngineLog::~DosEngineLog() {
  s_active = previous_log_;
  KsDosEngine_Register(previous_);
}

// A line written while no log is alive is dropped.
void DosEngineLog::Write(const std::string& line) {
  if (s_active) s_active->lines.push_back(line);
}

}  // namespace vantis_test
