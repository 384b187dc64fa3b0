// The flight music's host with every slot filled, as the program's binder
// fills it, each answering as a game without the music system does: no
// instance, music not through the music system, no catalogue, no flight. A
// test sets the slots it watches over these.
#pragma once
#include "sonary/sound/flight_music.h"

namespace vantis_test {

inline KsFlightMusicHost QuietFlightMusicHost() {
  KsFlightMusicHost host = {};
  host.instance = []() -> SonaryInstance* { return nullptr; };
  host.uses_sonary = []() -> int32_t { return 0; };
  host.resource_type = []() -> uint32_t { return 0; };
  host.open_1994 = [](const char*) -> OstrelVfsFile* { return nullptr; };
  host.start_music = [](SonarySoundId) -> int32_t { return -1; };
  host.read_situation = [](KsFlightMusicSituation*) -> int32_t { return 0; };
  return host;
}

}  // namespace vantis_test
