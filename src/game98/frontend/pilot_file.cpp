#include "game98/frontend/pilot_file.h"

#include <cstdio>
#include <cstring>

#include "game98/frontend/register.h"
#include "game98/frontend/shipext.h"
#include "ostrel/platform/log.h"
#include "port/legacy/pilot_record.h"
#include "port/run/run.h"
#include "port/storage/storage.h"
#include "varnel/xfile.h"

namespace {

// The copies loaded so far: which pilot each was loaded for, what its file
// held then, and whether the load lets it be saved. Eight screens keep a
// copy each; the table has room to spare.
struct LoadedCopy {
  const KsPilotRecord* copy;
  char name[REGISTER_NAME_MAX + 1];
  int8_t status;
  int8_t savable;
};
enum : int { kCopyCapacity = 16 };
LoadedCopy s_copies[kCopyCapacity];

LoadedCopy* Find(const KsPilotRecord* copy) {
  for (LoadedCopy& c : s_copies)
    if (c.copy == copy) return &c;
  return nullptr;
}

LoadedCopy* Slot(const KsPilotRecord* copy) {
  if (LoadedCopy* c = Find(copy)) return c;
  return Find(nullptr);
}

void Say(char* message, size_t capacity, const char* format, const char* name) {
  if (message && capacity) std::snprintf(message, capacity, format, name);
}

}  // namespace

int PilotFile_ReadPath(const char* path, KsPilotRecord* out) {
  if (!path) return PILOT_FILE_MISSING;
  // A record whose save failed is newer than the file.
  KsPilotRecord unsaved;
  if (KsPilotRecord_Unsaved(path, &unsaved)) {
    if (out) *out = unsaved;
    return PILOT_FILE_READ;
  }
  void* file = xfile_Open_File(2, path, "rb");
  if (!file) return PILOT_FILE_MISSING;
  uint8_t bytes[KS_PILOT_RECORD_SIZE + 1];
  int32_t length = -1;
  if (xfile_Seek_File(file, 0, SEEK_END) == 0) length = xfile_Tell_File(file);
  const size_t wanted = length > 0 ? KsPilotRecord_BytesNeeded((size_t)length) : 0;
  KsPilotRecord record;
  const int read = wanted && xfile_Seek_File(file, 0, SEEK_SET) == 0 &&
                   xfile_Read_Data_From_File(file, bytes, (uint32_t)wanted) &&
                   KsPilotRecord_Decode(bytes, (size_t)length, &record);
  xfile_Close_File(file);
  if (!read) return PILOT_FILE_DAMAGED;
  if (out) std::memcpy(out, &record, sizeof record);
  return PILOT_FILE_READ;
}

int PilotFile_Read(const char* name, KsPilotRecord* out) {
  char path[32];
  if (!register_Pilot_File_Name(name, path, sizeof path)) return PILOT_FILE_NO_NAME;
  return PilotFile_ReadPath(path, out);
}

int PilotFile_Load(const char* name, KsPilotRecord* copy, int policy, char* message, size_t capacity) {
  if (message && capacity) message[0] = '\0';
  if (!copy) return PILOT_FILE_NO_NAME;
  const int status = PilotFile_Read(name, copy);
  // Whatever is not this pilot's own record goes: a screen that showed or
  // wrote what it held before would show or write the previous pilot.
  if (status != PILOT_FILE_READ) KsPilotRecord_New(copy);
  const bool savable = status == PILOT_FILE_READ || (status == PILOT_FILE_MISSING && policy == PILOT_FILE_NEW_PILOT);
  if (LoadedCopy* slot = Slot(copy)) {
    slot->copy = copy;
    std::snprintf(slot->name, sizeof slot->name, "%s", status == PILOT_FILE_NO_NAME ? "" : name);
    slot->status = (int8_t)status;
    slot->savable = savable;
  } else {
    Ostrel_LogError("ks.files", "More pilot copies than the loader keeps; %s's copy cannot be saved",
                    name ? name : "");
  }
  switch (status) {
    case PILOT_FILE_READ: break;
    case PILOT_FILE_MISSING:
      if (policy == PILOT_FILE_NEW_PILOT) {
        Ostrel_LogInfo("ks.files", "Pilot %s has no file yet; starting from a new pilot", name);
      } else {
        Say(message, capacity, "The pilot file of %s is missing.", name);
        Ostrel_LogWarn("ks.files", "Pilot file %s.PLT is missing; nothing will be saved for this pilot", name);
      }
      break;
    case PILOT_FILE_DAMAGED:
      Say(message, capacity, "The pilot file of %s is damaged; it is kept as it is.", name);
      Ostrel_LogError("ks.files", "Pilot file %s.PLT is damaged (not a pilot file); it is kept and not written", name);
      break;
    default:
      Say(message, capacity, "%s is no pilot's name.", name ? name : "(none)");
      Ostrel_LogWarn("ks.files", "No pilot file for the name \"%s\"", name ? name : "");
      break;
  }
  return status;
}

int PilotFile_Save(const char* name, const KsPilotRecord* copy, int copies, char* message, size_t capacity) {
  if (message && capacity) message[0] = '\0';
  char path[32];
  LoadedCopy* loaded = copy ? Find(copy) : nullptr;
  const char* shown = name && name[0] ? name : "the pilot";
  if (!register_Pilot_File_Name(name, path, sizeof path) || !loaded || std::strcmp(loaded->name, name) != 0) {
    // The copy holds some other pilot's record, or none: it never goes out
    // under this name.
    Say(message, capacity, "The pilot file of %s was not written: no record of this pilot is loaded.", shown);
    Ostrel_LogError("ks.files", "Pilot file of %s not written: the copy was not loaded for this pilot", shown);
    return 0;
  }
  if (!loaded->savable) {
    Say(message, capacity, "The pilot file of %s was not written: it could not be read.", shown);
    Ostrel_LogError("ks.files", "Pilot file %s not written: it could not be read when the screen opened", path);
    return 0;
  }
  // The file may have changed since the copy was read: a file that is now
  // damaged is kept, and a copy made for a pilot without a file never
  // replaces a file that has appeared since.
  const int now = PilotFile_ReadPath(path, nullptr);
  if (now == PILOT_FILE_DAMAGED || (loaded->status == PILOT_FILE_MISSING && now != PILOT_FILE_MISSING)) {
    Say(message, capacity, "The pilot file of %s was not written: the file on disk is not the one read.", shown);
    Ostrel_LogError("ks.files", "Pilot file %s not written: it changed since it was read (%s)", path,
                    now == PILOT_FILE_DAMAGED ? "damaged" : "created");
    return 0;
  }
  if (!shipext_Save_Pilot(path, copy, copies)) {
    // Why, as the system said it ("It could not be saved: <reason>; the old
    // file is kept").
    if (message && capacity) KsStorage_SaveFailure(nullptr, message, capacity);
    return 0;
  }
  loaded->status = PILOT_FILE_READ;  // the file is now this copy
  return 1;
}

void PilotFile_ShowSaveRefusal(const char* name, const char* message, const char* outcome, const char* safe_screen) {
  char path[32], shown[1024], problem[1600];
  if (!register_Pilot_File_Name(name, path, sizeof path)) std::snprintf(path, sizeof path, "%s", "(no pilot)");
  std::snprintf(problem, sizeof problem, "%s%s %s", message && message[0] ? message : "It could not be saved",
                message && message[0] && message[std::strlen(message) - 1] == '.' ? "" : ".", outcome ? outcome : "");
  KsRun_FileFailure(KsStorage_UserFilePath(path, shown, sizeof shown), problem, safe_screen);
}

void PilotFile_Reset(void) { std::memset(s_copies, 0, sizeof s_copies); }
