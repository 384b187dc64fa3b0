/*
 * Maps edition ids, whose numeric order is not chronological, to years.
 */
#include "port/storage/game_version.h"

int KsGameVersion_Year(KsEditionId edition) {
  switch (edition) {
    case KS_EDITION_94: return 1994;
    case KS_EDITION_98: return 1998;
    case KS_EDITION_93: return 1993;
    default: return 0;
  }
}
