// Stand-ins for what the briefing file readers' loaders reach of storage and
// the shell. The fuzz targets call only the decoders, so these answers only
// satisfy the linker.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "game98/frontend/shipext.h"
#include "ostrel/platform/log.h"
#include "port/flight/flight_mode.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "varnel/xfile.h"

char g_installDriveLetter = 'D';
int shipext_Get_Mission_Path(char* destination, size_t capacity, const char*, int) {
  if (capacity) destination[0] = '\0';
  return 0;
}
void shipext_Set_Mission_Ship(int16_t) {}
OstrelVfsFile* KsStorage_OpenMission(const char*) { return nullptr; }
const char* KsFlightMode_FilePath(const char* name, char* out, size_t capacity) {
  if (capacity) std::snprintf(out, capacity, "%s", name);
  return out;
}
size_t KsFile_Read(void*, size_t, size_t, OstrelVfsFile*) { return 0; }
int KsFile_Close(OstrelVfsFile*) { return 0; }
void* xfile_Open_File(unsigned int, const char*, const char*) { return nullptr; }
int xfile_Close_File(void*) { return 0; }
int16_t xfile_Read_Byte_From_File(void*, uint8_t*) { return 0; }
void Ostrel_LogWarn(const char*, const char*, ...) {}
