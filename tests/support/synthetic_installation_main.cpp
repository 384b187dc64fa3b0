// Writes the synthetic 1998 installation that the program's flight tests
// use into a folder, with its mission the fight of FlightBattleMission (two
// waves of raiders to shoot down), so the program can be started on it by
// hand:
//   synthetic_installation <folder>
//   Vantis --ks98-data <folder>
#include <cstdio>
#include <cstring>

#include "support/flight_installation.h"

static const char kUsage[] =
    "usage: synthetic_installation <folder>\n"
    "Writes the small synthetic Kestra 1998 installation of the tests into <folder>;\n"
    "then start the program with: Vantis --ks98-data <folder>\n";

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A folder name that looks like an option is a mistyped option, not a
  // folder to create (write "./-name" for such a folder).
  if (argc != 2 || argv[1][0] == '-' || !argv[1][0]) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!vantis_test::Ks98FlightInstallation().WriteTo(argv[1])) {
    std::fprintf(stderr, "synthetic_installation: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("wrote the synthetic 1998 installation to %s\n", argv[1]);
  return 0;
}
