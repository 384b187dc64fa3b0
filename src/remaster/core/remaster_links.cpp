/*
 * Holds one static link table, empty at first, so readers never get null.
 */
#include "remaster/core/remaster_links.h"

#include <cstring>

static KsRemasterLinks links;

void KsRemasterLinks_Set(const KsRemasterLinks* next) {
  if (next) links = *next;
  else std::memset(&links, 0, sizeof links);
}

const KsRemasterLinks* KsRemasterLinks_Get(void) { return &links; }
