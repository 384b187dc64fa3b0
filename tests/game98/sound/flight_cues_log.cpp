/*
 * Turns the flight's sound cues into lines of text through a table of static functions given to
 * KsFlightCues_Register. The entries get no context argument, so they find their log through
 * s_active. Logs nest: each one remembers the log before it and registers the table again for that
 * one when it goes.
 */
#include "game98/sound/flight_cues_log.h"

#include "game98/sound/flight_cues.h"

namespace vantis_test {

namespace {
FlightCueLog* s_active = nullptr;
}  // namespace

struct FlightCueLogTable {
  static void Sound(int32_t effect, int32_t object) {
    s_active->Write("sound " + std::to_string(effect) + " " + std::to_string(object));
  }
  static void Laser(int32_t object) { s_active->Write("laser " + std::to_string(object)); }
  static void Voice(int32_t voice) { s_active->Write("voice " + std::to_string(voice)); }
  static int Speaker() { return s_active->speaker; }
  static void Gunsight(int32_t state) { s_active->Write("gunsight " + std::to_string(state)); }
  static void LoadEffects(const char* path, int32_t type) {
    s_active->Write("effects " + std::string(path) + " " + std::to_string(type));
  }
  static void UnloadEffects() { s_active->Write("unload effects"); }
  static void Stop(int32_t effect) { s_active->Write("stop " + std::to_string(effect)); }
  static int32_t Playing(int32_t) { return 0; }
  static constexpr KsFlightCues kCues = {Sound,       Laser,         Voice, Speaker, Gunsight,
                                         LoadEffects, UnloadEffects, Stop,  Playing};
};

FlightCueLog::FlightCueLog(void (*sink)(const std::string& line), int speaker_answer)
    : speaker(speaker_answer), sink_(sink), previous_(s_active) {
  s_active = this;
  KsFlightCues_Register(&FlightCueLogTable::kCues);
}

// Logs have to go in the reverse order of their making, because previous_ is put back without
// asking whether that log still exists.
FlightCueLog::~FlightCueLog() {
  s_active = previous_;
  KsFlightCues_Register(previous_ ? &FlightCueLogTable::kCues : nullptr);
}

void FlightCueLog::Write(const std::string& line) {
  if (sink_)
    sink_(line);
  else
    lines.push_back(line);
}

}  // namespace vantis_test
