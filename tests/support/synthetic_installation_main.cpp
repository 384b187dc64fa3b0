// Writes a synthetic installation of the tests into a folder, so the
// program can be started on it by hand:
//   synthetic_installation <folder>                  the 1998 edition
//   Vantis --ks98-data <folder>
//   synthetic_installation --edition 1994 <folder>   the 1994 edition
//   Vantis --ks94-data <folder>  (front end and flight set to "ks94")
//   synthetic_installation --edition 1993 <folder>   the 1993 edition's flight
//   Vantis --ks94-data <1994 folder> --ks93-data <folder>  (flight "ks93")
// Each holds the fight of FlightBattleMission (two waves of raiders to shoot
// down) as the first craft's first historic-combat mission; the 1994 and
// 1993 ones also the battle station's surface and trench as its second and
// third missions and a gate course as the proving ground's first level. Each
// is written for a person to play (playable_installation.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "support/dos_installation.h"
#include "support/flight_installation.h"
#include "support/playable_installation.h"

static const char kUsage[] =
    "usage: synthetic_installation [--edition 1998|1994|1993] <folder>\n"
    "Writes the small synthetic Kestra installation of the tests into <folder>\n"
    "(the 1998 edition unless another is named); then start the program with\n"
    "  Vantis --ks98-data <folder>   for the 1998 edition, or\n"
    "  Vantis --ks94-data <folder>   for the 1994 edition, with the front end and the\n"
    "                                flight set to \"ks94\" in the settings, or\n"
    "  Vantis --ks94-data <1994 folder> --ks93-data <folder>   for the 1993 edition's\n"
    "                                flight (\"ks93\") from the 1994 edition's front end\n";

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  int edition = 1998;
  int arg = 1;
  if (argc == 4 && std::strcmp(argv[1], "--edition") == 0) {
    if (std::strcmp(argv[2], "1998") == 0) {
      edition = 1998;
    } else if (std::strcmp(argv[2], "1994") == 0) {
      edition = 1994;
    } else if (std::strcmp(argv[2], "1993") == 0) {
      edition = 1993;
    } else {
      std::fprintf(stderr, "synthetic_installation: no synthetic installation of edition %s\n", argv[2]);
      std::fputs(kUsage, stderr);
      return 2;
    }
    arg = 3;
  }
  // A folder name that looks like an option is a mistyped option, not a
  // folder to create (write "./-name" for such a folder).
  if (argc != arg + 1 || argv[arg][0] == '-' || !argv[arg][0]) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* folder = argv[arg];
  const vantis_test::MissionFile mission = vantis_test::FlightBattleMission();
  vantis_test::FileTree tree = edition == 1994   ? vantis_test::Ks94GameInstallation(mission)
                                     : edition == 1993 ? vantis_test::Ks93GameInstallation(mission)
                                                       : vantis_test::Ks98FlightInstallation(mission);
  // Written for a person to play: named doors and buttons, readable fonts.
  std::string error;
  if (!vantis_test::MakePlayable(edition, &tree, &error)) {
    std::fprintf(stderr, "synthetic_installation: %s\n", error.c_str());
    return 1;
  }
  if (!tree.WriteTo(folder)) {
    std::fprintf(stderr, "synthetic_installation: cannot write %s\n", folder);
    return 1;
  }
  std::printf("wrote the synthetic %d installation to %s\n", edition, folder);
  return 0;
}
