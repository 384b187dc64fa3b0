/*
 * Refuses disc images: opening one sets the SDL error and returns null, while lookups, file opens,
 * globs and wildcard matches return zero or null without reading their arguments.
 */
#include "ostrel/iso9660.h"

OstrelIso9660* OstrelIso9660_Open(const char*) {
  SDL_SetError("disc images are not supported in this build");
  return nullptr;
}
void OstrelIso9660_Destroy(OstrelIso9660*) {}
int OstrelIso9660_Stat(const OstrelIso9660*, const char*, int, OstrelVfsStat*) { return 0; }
SDL_IOStream* OstrelIso9660_OpenFile(const OstrelIso9660*, const char*, int) { return nullptr; }
int OstrelIso9660_Glob(const OstrelIso9660*, const char*, const char*, uint32_t, int, OstrelVfsGlobCallback, void*) {
  return 0;
}
int OstrelIso9660_WildcardMatch(const char*, const char*, int) { return 0; }
