/*
 * Tests MT-32 ROM files and SC-55 ROM folders by loading them through the synthesizer back ends,
 * and finds the folder part of a path. Each MT-32 check creates a temporary synth context, feeds
 * files to it through AddRom and frees it before returning, so nothing is kept between calls. The
 * first step that fails writes the message, which is emptied only after success.
 */
#include "port/music/midi_resources.h"

#include <cstdio>
#include <cstring>

#include "ostrel/platform/core.h"
#include "sonary/backends/mt32_synth.h"
#include "sonary/backends/sc55.h"

namespace {


void Clear(char* message, size_t size) {
  if (message && size > 0) message[0] = '\0';
}

bool Empty(const char* text) { return !text || !*text; }

const char* KindName(int is_control) { return is_control ? "control" : "PCM"; }

const char* RejectReason(int32_t result) {
  switch (result) {
    case SN_MT32_ROM_FILE_NOT_FOUND:
    case SN_MT32_ROM_FILE_NOT_LOADED:
      return "is missing or unreadable";
    case SN_MT32_ROM_PARTIAL_CONTROL:
    case SN_MT32_ROM_PARTIAL_PCM:
      return "is a partial ROM; select a complete image";
    case SN_MT32_ROM_CONTROL:
    case SN_MT32_ROM_PCM:
      return "has the wrong ROM type";  // only reached for the other kind
    default:
      return "is not a supported ROM image";
  }
}

// Adds the file to the context; 1 when it is a complete ROM of the kind asked for.
int AddRom(const SnMt32SynthOps* ops, void* context, const char* path, int is_control, char* message,
           size_t size) {
  // add_rom_file reports what it found in the file, so a complete PCM image offered as the control
  // ROM differs from `wanted` and is refused.
  const int32_t wanted = is_control ? SN_MT32_ROM_CONTROL : SN_MT32_ROM_PCM;
  const int32_t result = ops->add_rom_file(context, path);
  if (result == wanted) return 1;
  Ostrel_FormatString(message, size, "MT-32 %s ROM %s:\n%s", KindName(is_control), RejectReason(result), path);
  return 0;
}

}  // namespace

int KsMidiResources_Mt32Available(void) { return 1; }

int KsMidiResources_Mt32RomValidate(const char* path, int is_control, char* message, size_t size) {
  if (Empty(path)) {
    Ostrel_FormatString(message, size, "Select an MT-32 %s ROM file.", KindName(is_control));
    return 0;
  }
  const SnMt32SynthOps* ops = SnMt32Synth_Ops();
  void* context = ops->create_context();
  if (!context) {
    Ostrel_FormatString(message, size, "Could not inspect the MT-32 ROM file.");
    return 0;
  }
  const int ok = AddRom(ops, context, path, is_control, message, size);
  ops->free_context(context);
  if (ok) Clear(message, size);
  return ok;
}

int KsMidiResources_Mt32PairValidate(const char* control_path, const char* pcm_path, char* message, size_t size) {
  if (Empty(control_path) || Empty(pcm_path)) {
    Ostrel_FormatString(message, size, "Select both MT-32 control and PCM ROM files.");
    return 0;
  }
  const SnMt32SynthOps* ops = SnMt32Synth_Ops();
  void* context = ops->create_context();
  if (!context) {
    Ostrel_FormatString(message, size, "Could not inspect the MT-32 ROM files.");
    return 0;
  }
  // && stops at a bad control file, so its message is not overwritten by one about the PCM file.
  int ok = AddRom(ops, context, control_path, 1, message, size) && AddRom(ops, context, pcm_path, 0, message, size);
  if (ok) {
    // Two ROMs can each be complete and still not work together, so the pair is tried by opening
    // the synth; 0 means it opened.
    if (ops->open_synth(context) == 0) {
      ops->close_synth(context);
    } else {
      Ostrel_FormatString(message, size, "The selected MT-32 control and PCM ROMs are incompatible.");
      ok = 0;
    }
  }
  ops->free_context(context);
  if (ok) Clear(message, size);
  return ok;
}

int KsMidiResources_Sc55RomDirectoryValidate(const char* directory, char* message, size_t size) {
  char reason[768] = "";
  SonaryNukedSc55Romset* romset = sonary_nuked_sc55_romset_load(directory, reason, sizeof reason);
  if (!romset) {
    Ostrel_FormatString(message, size, "%s", reason);
    return 0;
  }
  // The set was loaded only as a test and no caller receives it, so it is released here.
  sonary_nuked_sc55_romset_release(romset);
  Clear(message, size);
  return 1;
}

const char* KsMidiResources_ParentDirectory(const char* path, char* out, size_t size) {
  if (Empty(path) || !out || size == 0) return nullptr;
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  // The later separator counts when both kinds occur: "C:\roms/a.rom" gives "C:\roms".
  const char* last = !slash ? backslash : (!backslash ? slash : (slash > backslash ? slash : backslash));
  if (!last) {
    std::snprintf(out, size, ".");
    return out;
  }
  // The separator itself is left out: in "C:\roms\a.rom" it is at 7, giving "C:\roms". In
  // "C:\a.rom" it is at 2, so length grows to 3 and gives "C:\".
  size_t length = (size_t)(last - path);
  // A separator that begins the path or follows a drive ("C:\") is the root: keep it.
  if (length == 0 || (length == 2 && path[1] == ':')) ++length;
  std::snprintf(out, size, "%.*s", (int)length, path);
  return out;
}
