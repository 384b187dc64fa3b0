// The three editions of the game.
#pragma once
#include <cstdint>

typedef int32_t KsEditionId;
enum : int32_t {
  KS_EDITION_94 = 0,  // the 1994 CD-ROM edition
  KS_EDITION_98 = 1,  // the 1998 Windows edition
  KS_EDITION_93 = 2,  // the 1993 floppy edition
};

// 1994, 1998 or 1993; 0 for any other value.
int KsGameVersion_Year(KsEditionId edition);
