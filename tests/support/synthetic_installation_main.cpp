// Writes the synthetic 1998 installation that the program's flight tests
// use into a folder, with its mission the fight of FlightBattleMission (two
// waves of raiders to shoot down), so the program can be started on it by
// hand:
//   synthetic_installation <folder>
//   Vantis --ks98-data <folder>
#include <cstdio>

#include "support/flight_installation.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: synthetic_installation <folder>\n");
    return 2;
  }
  if (!vantis_test::Ks98FlightInstallation().WriteTo(argv[1])) {
    std::fprintf(stderr, "synthetic_installation: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("wrote the synthetic 1998 installation to %s\n", argv[1]);
  return 0;
}
