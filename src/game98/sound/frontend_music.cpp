#include "game98/sound/frontend_music.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/music/midi_backend.h"
#include "port/music/music_policy.h"
#include "port/run/run.h"
#include "port/storage/storage.h"
#include "sonary/core/commands.h"
#include "sonary/core/kestra_commands.h"
#include "sonary/sound/music_archive.h"
#include "varnel/xmemhdl.h"

namespace {

// The archive header's name matches without regard to case and with the same length.
bool SameName(const char* stored, const char* wanted) {
  return strlen(stored) == strlen(wanted) && strncasecmp(stored, wanted, 8) == 0;
}

// Reads the matching entry into a framework sound, or null.
VarnelSound* ReadPiece(OstrelVfsFile* file, const KsMusicArchiveHeader& header, const char* name) {
  const VarnelHandle handle = xmemhdl_Alloc_Handle(header.size ? header.size : 1, 0);
  if (!handle) return nullptr;
  uint8_t* data = (uint8_t*)xmemhdl_Lock_Handle(handle);
  size_t got = 0;
  const bool valid = data && OstrelVfs_Read(file, data, header.size, &got) && got == header.size &&
                     sonary_kestra_validate_sound(data, header.size);
  xmemhdl_Unlock_Handle(handle);
  VarnelSound* sound = valid ? xsound_Alloc_Sound(handle, 0, header.size) : nullptr;
  if (!sound) {
    xmemhdl_Free_Handle(handle);
    return nullptr;
  }
  xsound_Set_Sound_Name(sound, header.type, name);
  sound->kind = VARNEL_SOUND_KIND_MUSIC;
  xsound_Discard_Sound_Data(sound);
  return sound;
}

}  // namespace

VarnelSound* KsFrontendMusic_Load(VarnelResFile* library, const char* name) {
  if (!KsMusicPolicy_UsesSonary()) return library ? xsound_Res_Sound_Data(library, VARNEL_RES_GMID, name, 1) : nullptr;
  if (!library || !name || strlen(name) > 8) return nullptr;
  const char* file_name = library->path;
  for (const char* p = library->path; *p; ++p)
    if (*p == '/' || *p == '\\') file_name = p + 1;
  char path[96];
  snprintf(path, sizeof path, "RESOURCE/%s", file_name);
  OstrelVfsFile* file = KsStorage_OpenInstallation(KS_EDITION_94, path);
  // Messages name the archive by its path in the player's DOS installation.
  char shown[1024];
  KsStorage_InstallationPath(KS_EDITION_94, path, shown, sizeof shown);
  if (!file) {
    // An installation may lack its music: the screen goes on without it.
    KsRun_OptionalFileMissing("ks.music", shown, "The music archive");
    return nullptr;
  }
  const uint32_t wanted = KsMidiBackend_ResourceType();
  VarnelSound* sound = nullptr;
  KsMusicArchiveHeader header;
  while (KsMusicArchive_ReadHeader(file, &header) > 0) {
    if (header.type == wanted && SameName(header.name, name)) {
      sound = ReadPiece(file, header, name);
      break;
    }
    if (!OstrelVfs_Seek(file, header.size, 1)) break;
  }
  OstrelVfs_Close(file);
  if (!sound) Ostrel_LogWarn("ks.music", "Missing or invalid selected music %s/%s; going on without it", shown, name);
  return sound;
}

void KsFrontendMusic_Release(VarnelSound* sound) {
  // The game sound layer reached through the shell sound interface.
  SonaryInstance* instance = soundext_Instance();
  if (!instance || !sound) return;
  sonary_forget_sound(instance, (SonarySoundId)(uintptr_t)sound);
  soundext_ReleaseTriggerContext(sound);
}
