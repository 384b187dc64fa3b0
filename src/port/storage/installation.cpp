/*
 * Decides whether a path holds a complete installation of one edition and, if so, keeps it open in
 * a record. Opening resolves the path, builds a file system over it, mounts a disc image for the
 * 1994 and 1998 editions where one is needed, and runs that edition's checks. The checks stop at
 * the first failure, so the caller's message describes that one problem. A record takes ownership
 * of the file system only after every check has passed, and closing the record destroys it.
 * Validation is the same open followed by a close.
 */
#include "port/storage/installation.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ostrel/audio/audio_decode.h"
#include "ostrel/platform/core.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

// Check1993 supplies this text because CheckSpecies answers only yes or no.
static const char kSpeciesMessage[] =
    "RESOURCE/SPECIES.VRF must contain the original 1993 CRFT/BTMP models. Select an extracted Kestra 1993 Dorvan "
    "installation.";
static const char kOpenFailed[] = "Could not open this game folder. Please try again.";


// Reads a little-endian length whatever the host's byte order: 10 02 00 00 in hex gives 0x210, or
// 528. Each byte is widened before its shift, so a top byte of 0x80 or more does not shift into
// the sign bit of an int.
static uint32_t Le32(const unsigned char* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// A required file opens through the installation lookup, holds at least one
// byte that reads, and closes cleanly.
static int ProbeFile(OstrelVfs* vfs, const char* path, char* message, size_t capacity) {
  char found[1024];
  OstrelVfsFile* file = KsStorage_OpenAssetVfs(vfs, path, found, sizeof found);
  if (!file) {
    Ostrel_FormatString(message, capacity, "Required game file '%s' is missing or inaccessible.", path);
    return 0;
  }
  unsigned char byte;
  // KsFile_Length gives -1 for a size it cannot report, so such a file fails here along with an
  // empty one.
  int ok = KsFile_Length(file) >= 1 && KsFile_Read(&byte, 1, 1, file) == 1;
  if (KsFile_Close(file) != 0) ok = 0;
  // Names the place where the file was found; the message for a file that did not open can only
  // name the path asked for.
  if (!ok) Ostrel_FormatString(message, capacity, "Required game file '%s' is empty or unreadable.", found);
  return ok;
}

// A front-end screen library opens far enough for its screen: a resource
// map whose directory lies inside the file and whose every resource lies
// whole inside it, its chunk header matching its directory record, as the
// framework checks when it opens the library. A truncated or empty copy was
// found only when its screen opened. A library that is not there is the
// required-file check's to report (`required`), or no fault.
static int CheckLibrary(OstrelVfs* vfs, const char* path, int required, char* message, size_t capacity) {
  char found[1024];
  OstrelVfsFile* file = KsStorage_OpenAssetVfs(vfs, path, found, sizeof found);
  if (!file) {
    if (required) Ostrel_FormatString(message, capacity, "Required game file '%s' is missing or inaccessible.", path);
    // An optional library that does not open passes and leaves the message alone.
    return !required;
  }
  const long size = KsFile_Length(file);
  unsigned char header[16];
  int ok = size >= 16 && KsFile_Read(header, 1, 16, file) == 16 && std::memcmp(header, "RMAP", 4) == 0;
  const uint32_t map_length = ok ? Le32(header + 12) : 0;
  // The directory is a run of 16-byte records after the 16-byte header. It must hold at least one
  // whole record and end inside the file.
  ok = ok && map_length > 0 && map_length % 16 == 0 && (long)map_length <= size - 16;
  // Resources are expected back to back, straight after the directory. With a map length of 32 the
  // records stand at 16 and 32 and the first chunk at 48; if that chunk holds 100 bytes, the next
  // header is due at 48 + 16 + 100 = 164.
  long chunk = 16 + (long)map_length;
  for (uint32_t at = 16; ok && at < 16 + map_length; at += 16) {
    unsigned char entry[16], chunk_header[16];
    ok = KsFile_Seek(file, (int32_t)at, SEEK_SET) == 0 && KsFile_Read(entry, 1, 16, file) == 16;
    const uint32_t length = ok ? Le32(entry + 12) : 0;
    // The chunk must fit before its header is read. Header and record must agree in their first
    // four bytes and in the length at offset 12; the eight bytes between are not compared. Bytes
    // after the last chunk are accepted, unlike in CheckSpecies.
    ok = ok && chunk + 16 + (long)length <= size && KsFile_Seek(file, (int32_t)chunk, SEEK_SET) == 0 &&
         KsFile_Read(chunk_header, 1, 16, file) == 16 && std::memcmp(chunk_header, entry, 4) == 0 &&
         Le32(chunk_header + 12) == length;
    chunk += 16 + (long)length;
  }
  // The file is closed whether or not the walk succeeded, and a failed close also counts as
  // damage.
  if (KsFile_Close(file) != 0) ok = 0;
  if (!ok)
    Ostrel_FormatString(message, capacity, "Game file '%s' is damaged: it cannot be opened as a resource library.",
                        found);
  return ok;
}

// The front end's screen libraries of the 1994 and 1998 editions under the
// folder `prefix`, with the mission library the combat room lists and the
// medal case's and landing film's, which play meets only later: the main
// menu's and the shell's are required; any other that is there must open.
static int CheckScreenLibraries(OstrelVfs* vfs, const char* prefix, char* message, size_t capacity) {
  static const struct {
    const char* name;
    int required;
  } kLibraries[] = {{"MAINMENU.VRF", 1}, {"KESTRA.VRF", 1},  {"REGISTER.VRF", 0}, {"PILOT.VRF", 0},
                    {"COMBAT.VRF", 0},   {"BRIEF.VRF", 0},   {"DEBRIEF.VRF", 0},  {"INFLIGHT.VRF", 0},
                    {"TOURDESK.VRF", 0}, {"LOG.VRF", 0},     {"FILMVIEW.VRF", 0}, {"TRAIN.VRF", 0},
                    {"BLUEPRNT.VRF", 0}, {"MM640.VRF", 0},    {"REGIS640.VRF", 0}, {"MISSIONS.VRF", 0},
                    {"UNIFORM.VRF", 0},  {"LAND.VRF", 0}};
  int ok = 1;
  // The loop ends at the first bad library, so the message still names that one. The prefix must
  // bring its own trailing slash, since the name is appended directly.
  for (size_t i = 0; ok && i < sizeof kLibraries / sizeof kLibraries[0]; ++i) {
    char path[96];
    std::snprintf(path, sizeof path, "%s%s", prefix, kLibraries[i].name);
    ok = CheckLibrary(vfs, path, kLibraries[i].required, message, capacity);
  }
  // Looking for a library that is not there keeps the folder's listing:
  // dropped, so that a file put there later is still found.
  OstrelVfs_DropCache(vfs, OSTREL_VFS_ROOT_ASSET);
  return ok;
}

// Only a result of exactly 1 counts as found; anything else is reported under the path asked for.
static int ProbeDirectory(OstrelVfs* vfs, const char* path, char* message, size_t capacity) {
  char found[1024];
  if (KsStorage_ResolveAssetDirectory(vfs, path, found, sizeof found) == 1) return 1;
  Ostrel_FormatString(message, capacity, "Required game directory '%s' is missing or inaccessible.", path);
  return 0;
}

// Stops at the first file that fails, which leaves ProbeFile's message about it in place.
static int ProbeFiles(OstrelVfs* vfs, const char* const* paths, size_t count, char* message, size_t capacity) {
  for (size_t i = 0; i < count; ++i)
    if (!ProbeFile(vfs, paths[i], message, capacity)) return 0;
  return 1;
}

// The caller owns the result and must destroy it; null means it could not be created. Names are
// matched without regard to case, so the fixed spellings in the lists below also find files stored
// in another case.
static OstrelVfs* CreateInstallationVfs(const char* folder) {
  OstrelVfsDesc desc = {"Fernhollow", "Vantis", folder, nullptr, nullptr, nullptr};
  OstrelVfs* vfs = OstrelVfs_Create(&desc);
  if (vfs) OstrelVfs_SetRootOptions(vfs, 0, OSTREL_VFS_OPTION_CASE_INSENSITIVE);
  return vfs;
}

// ---------------------------------------------------------------------------
// The 1993 edition

// SPECIES.VRF: a resource map, then only ship models and bitmaps, ending
// exactly at the end of the file.
static int CheckSpecies(OstrelVfs* vfs) {
  char found[1024];
  OstrelVfsFile* file = KsStorage_OpenAssetVfs(vfs, "RESOURCE/SPECIES.VRF", found, sizeof found);
  if (!file) return 0;
  int ok = 0;
  long length = KsFile_Length(file);
  unsigned char header[16];
  if (length >= 16 && KsFile_Read(header, 16, 1, file) == 1 && std::memcmp(header, "RMAP", 4) == 0) {
    // Held in 64 bits, so that adding a 32-bit length from the file to a position cannot wrap
    // round and slip past the bounds tests.
    uint64_t map_size = Le32(header + 12);
    uint64_t position = 16 + map_size;
    // The directory is skipped, not read: a map size of 48 puts the first chunk header at 64. Its
    // size must still be a multiple of 16 and end inside the file.
    int crft = 0, btmp = 0, bad = map_size % 16 != 0 || position > (uint64_t)length;
    // Walks from header to header. A chunk at 64 with 100 bytes of data leads to 64 + 16 + 100 =
    // 180, and the walk ends well only if the last step lands exactly on the file's length.
    while (!bad && position < (uint64_t)length) {
      if (position + 16 > (uint64_t)length || KsFile_Seek(file, (int32_t)position, 0) != 0 ||
          KsFile_Read(header, 16, 1, file) != 1) {
        bad = 1;
        break;
      }
      uint64_t size = Le32(header + 12);
      if (std::memcmp(header, "CRFT", 4) == 0)
        crft = 1;
      else if (std::memcmp(header, "BTMP", 4) == 0)
        btmp = 1;
      else
        bad = 1;
      // An empty chunk, or one whose data runs past the end, spoils the whole file.
      if (size == 0 || position + 16 + size > (uint64_t)length) bad = 1;
      position += 16 + size;
    }
    // Both kinds must have been seen at least once, so a library holding only models or only
    // bitmaps fails, as does a map with nothing after it.
    ok = !bad && position == (uint64_t)length && crft && btmp;
  }
  // Asked before the close, because the stream cannot be used afterwards.
  if (OstrelVfs_HasError(file)) ok = 0;
  if (KsFile_Close(file) != 0) ok = 0;
  return ok;
}

// The 20 records of 30 bytes fill the first 600 bytes, and the panel name starts at 1050. The
// bytes between are not examined here.
enum { kIntSize = 1061, kIntRecords = 20, kIntRecordSize = 30, kIntPanelOffset = 1050 };

// Checks a craft's definition file and then the files it names: a library for each record in use,
// and one panel.
static int CheckCockpit(OstrelVfs* vfs, const char* craft, char* message, size_t capacity) {
  char path[64];
  std::snprintf(path, sizeof path, "CP/%s.INT", craft);
  unsigned char data[kIntSize];
  char found[1024];
  OstrelVfsFile* file = KsStorage_OpenAssetVfs(vfs, path, found, sizeof found);
  // The size must match exactly, which also guarantees that every record and the panel name lie
  // inside the array.
  int ok = file && KsFile_Length(file) == kIntSize && KsFile_Read(data, 1, kIntSize, file) == kIntSize;
  if (file && KsFile_Close(file) != 0) ok = 0;
  if (!ok) {
    Ostrel_FormatString(message, capacity, "%s: missing or invalid cockpit definition.", path);
    return 0;
  }
  char name[64];
  for (int record = 0; record < kIntRecords; ++record) {
    const unsigned char* entry = data + record * kIntRecordSize;
    // A first byte of 1 marks a record whose library is needed; its name starts at the next byte.
    // Record 2, for example, starts at 60 and its name at 61.
    if (entry[0] != 1) continue;
    // The precision stops the copy after eight bytes, so a name that fills its field needs no
    // terminator.
    std::snprintf(name, sizeof name, "CP/%.8s.VRF", (const char*)entry + 1);
    if (!ProbeFile(vfs, name, message, capacity)) return 0;
  }
  std::snprintf(name, sizeof name, "CP/%.8s.PNL", (const char*)data + kIntPanelOffset);
  return ProbeFile(vfs, name, message, capacity);
}

static int Check1993(OstrelVfs* vfs, char* message, size_t capacity) {
  static const char* const kFiles[] = {
      "RESOURCE/DORVAN.CFT", "CP/PARTS.PNL", "CP/CAMERAP.PNL", "CP/CAMERA.VRF", "CP/FILM.VRF", "TINY.FNT",
      "MICRO.FNT", "VGA.PAC", "RESOURCE/DMISSION.VRF", "SHIP1.KID", "SHIP2.KID", "SHIP3.KID", "SHIP4.KID",
      "TOUR1.KID", "TOUR2.KID", "TOUR3.KID", "TOUR5.KID"};
  static const char* const kCraft[] = {"KESTRA", "PALISK", "TESLIN", "DORVAN"};
  // The checks write here first, so that the edition's name can be put in front without formatting
  // a buffer into itself.
  char inner[1024];
  // Each later step runs only while the earlier ones hold, so the inner text belongs to the first
  // failure.
  int ok = CheckSpecies(vfs);
  if (!ok) Ostrel_CopyString(inner, sizeof inner, kSpeciesMessage);
  if (ok) ok = ProbeDirectory(vfs, "MISSION", inner, sizeof inner);
  if (ok) ok = ProbeFiles(vfs, kFiles, sizeof kFiles / sizeof kFiles[0], inner, sizeof inner);
  for (size_t i = 0; ok && i < sizeof kCraft / sizeof kCraft[0]; ++i) ok = CheckCockpit(vfs, kCraft[i], inner, sizeof inner);
  if (!ok) Ostrel_FormatString(message, capacity, "Kestra 1993: %s", inner);
  return ok;
}

// ---------------------------------------------------------------------------
// The 1994 and 1998 editions

// Mounts the disc image the path names, or the first image descriptor found
// in the folder. 1 when the file system is ready; 0 with a message (or with
// none when the path cannot be examined).
static int MountDiscIfNeeded(OstrelVfs* vfs, const char* path, char* message, size_t capacity) {
  char found[1024];
  // If this file can already be opened, the folder serves as it is and no image is looked for.
  OstrelVfsFile* probe = KsStorage_OpenAssetVfs(vfs, "Kestra Data/RESOURCE/MAINMENU.VRF", found, sizeof found);
  if (probe) {
    KsFile_Close(probe);
    return 1;
  }
  SDL_PathInfo info = {};
  // Fails without a text; the caller has already emptied the message.
  if (!SDL_GetPathInfo(path, &info)) return 0;
  // A path to a file is taken as the disc image itself, whatever its name.
  if (info.type == SDL_PATHTYPE_FILE) {
    if (OstrelVfs_SetDiscRoot(vfs, 0, path)) return 1;
    Ostrel_FormatString(message, capacity, "Cannot read Kestra CD image: %s", path);
    return 0;
  }
  if (info.type != SDL_PATHTYPE_DIRECTORY) return 0;
  // Tried in this order. The first one present decides the result: if it cannot be mounted, the
  // later names are not tried.
  static const char* const kImages[] = {"game.ins", "game.gog", "game.fil"};
  for (const char* name : kImages) {
    char image[1024];
    OstrelVfsStat stat;
    if (!OstrelVfs_Stat(vfs, 0, name, &stat) || !stat.exists || stat.is_directory) continue;
    if (!Ostrel_BuildPath(vfs, 0, name, image, sizeof image)) return 0;
    SDL_PathInfo image_info = {};
    // The built path carries the spelling from the list. Where the host's file system is
    // case-sensitive, the real file may be spelled otherwise, so its actual path is looked up
    // before mounting.
    if (!SDL_GetPathInfo(image, &image_info) &&
        !Ostrel_ResolveCasePath(vfs, 0, name, OSTREL_VFS_RESOLVE_EXISTING, image, sizeof image))
      return 0;
    if (std::strlen(image) >= 1024) return 0;
    if (OstrelVfs_SetDiscRoot(vfs, 0, image)) return 1;
    Ostrel_FormatString(message, capacity, "Cannot read Kestra CD image: %s", image);
    return 0;
  }
  // A folder with no image descriptor is not a failure at this point; the edition's own checks
  // decide whether its files are enough.
  return 1;
}

static int Check1994(OstrelVfs* vfs, char* message, size_t capacity) {
  static const char* const kFiles[] = {
      "RESOURCE/MAINMENU.VRF", "RESOURCE/BLAST.VRF",   "RESOURCE/SFX.VRF",     "RESOURCE/SPEECH.VRF",
      "RESOURCE/KESTRA.VRF",   "RESOURCE/SPECIES.VRF", "RESOURCE/DORVAN.CFT",  "RESOURCE/ADLIB.VRF",
      "RESOURCE/ROLAND.VRF",   "RESOURCE/GMIDI.VRF",   "RESOURCE/LGMUSIC.VRF", "RESOURCE/TLMUSIC.VRF",
      "RESOURCE/INMUSIC.VRF",  "CP/KESTRAP.PNL",       "CP/PALISKP.PNL",       "CP/TESLINP.PNL",
      "CP/DORVANP.PNL",        "TINY.FNT",             "MICRO.FNT",            "VGA.PAC",
      "CP/PARTS.PNL",          "CP/CAMERAP.PNL",       "CP/CAMERA.VRF",        "CP/FILM.VRF",
      "CP/KESTRA.INT",         "CP/PALISK.INT",        "CP/TESLIN.INT",        "CP/DORVAN.INT",
      "RESOURCE/MISSIONS.VRF"};
  char inner[1024];
  // The chain stops at the first failure, leaving its message in the inner buffer. The plain files
  // come first, so an absent main menu library is reported before its structure is examined.
  int ok = ProbeFiles(vfs, kFiles, sizeof kFiles / sizeof kFiles[0], inner, sizeof inner) &&
           ProbeDirectory(vfs, "MISSION", inner, sizeof inner) && ProbeDirectory(vfs, "CLASSIC", inner, sizeof inner) &&
           CheckScreenLibraries(vfs, "RESOURCE/", inner, sizeof inner);
  if (!ok) Ostrel_FormatString(message, capacity, "Kestra 1994: %s", inner);
  return ok;
}

// Ctrl-Z counts as a line end here too, matching the cut made in CheckCraftList.
static int LineEndsWithin(const char* line, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (line[i] == '\r' || line[i] == '\n' || line[i] == 26) return 1;
  return 0;
}

// The first ship model named in the 640 craft list must exist.
static int CheckCraftList(OstrelVfs* vfs, char* message, size_t capacity) {
  const char* list = "ivfiles/SPEC640.LST";
  char found[1024];
  OstrelVfsFile* file = KsStorage_OpenAssetVfs(vfs, list, found, sizeof found);
  if (!file) {
    Ostrel_FormatString(message, capacity, "Cannot read game file '%s'.", list);
    return 0;
  }
  // Written in advance as the answer for a list that runs out without a model. Later failures
  // overwrite it, and after a success KsInstallation_Open clears it.
  Ostrel_FormatString(message, capacity, "Game file '%s' contains no ship models. Select a complete game installation.", list);
  int model_found = 0, model_ok = 0, damaged = 0;
  char line[1024];
  // This reader keeps CR and Ctrl-Z in the line, so both are handled below.
  while (KsFile_Gets(line, sizeof line, file)) {
    size_t length = std::strlen(line);
    // A full buffer without a line end is no line of a craft list; a last
    // line that simply ends with the file is.
    if (length >= sizeof line - 1 && !LineEndsWithin(line, length)) {
      damaged = 1;
      break;
    }
    // Cuts at the first line end or Ctrl-Z: "A.OPT" followed by CR LF is cut at index 5. With none
    // present, the cut falls on the terminator and changes nothing.
    size_t cut = std::strcspn(line, "\r\n\x1a");
    // Noted before the cut overwrites the character.
    int at_ctrl_z = line[cut] == 26;
    line[cut] = '\0';
    const char* dot = std::strrchr(line, '.');
    // The first line whose extension is .opt, in any case, settles the matter; models further down
    // are not probed.
    if (dot && SDL_strcasecmp(dot, ".opt") == 0) {
      model_found = 1;
      model_ok = ProbeFile(vfs, line, message, capacity);
      break;
    }
    // Tested after the model, so a name standing before Ctrl-Z on the same line still counts.
    if (at_ctrl_z) break;
  }
  // The line reader returns null both at the end and on an error, so the stream is asked which it
  // was while it is still open.
  int read_error = OstrelVfs_HasError(file);
  int close_failed = KsFile_Close(file) != 0;
  // Trouble with the list itself outranks the result for the model, and replaces any message
  // ProbeFile left.
  if (damaged) {
    Ostrel_FormatString(message, capacity, "Game file '%s' appears damaged. Select a complete game installation.", list);
    return 0;
  }
  if (read_error) {
    Ostrel_FormatString(message, capacity, close_failed ? "Could not finish reading game file '%s'." : "Cannot read game file '%s'.",
               list);
    return 0;
  }
  if (close_failed) {
    Ostrel_FormatString(message, capacity, "Could not finish reading game file '%s'.", list);
    return 0;
  }
  return model_found && model_ok;
}

// Unlike the other two edition checks, this one writes its messages straight to the caller,
// without an edition prefix.
static int Check1998(OstrelVfs* vfs, char* message, size_t capacity) {
  static const char* const kFiles[] = {
      "Kestra Data/RESOURCE/MAINMENU.VRF", "Kestra Data/RESOURCE/KESTRA.VRF", "Kestra Data/RESOURCE/BLAST.VRF",
      "Kestra Data/CP640/KESTRAP.PNL",     "Kestra Data/CP640/PALISKP.PNL",   "Kestra Data/CP640/TESLINP.PNL",
      "Kestra Data/CP640/DORVANP.PNL",     "Kestra Data/CP640/PARTS.PNL",     "KestraCD/MUSIC/MAINMENU.WAV",
      "KestraCD/TALK/ORUUN/ORUUN.P02"};
  static const char* const kLists[] = {"SPEC", "SPEC2", "SPEC3", "GRIMH"};
  if (!ProbeFiles(vfs, kFiles, sizeof kFiles / sizeof kFiles[0], message, capacity)) return 0;
  if (!ProbeDirectory(vfs, "Kestra Data/MISSION", message, capacity)) return 0;
  if (!ProbeDirectory(vfs, "Kestra Data/CLASSIC", message, capacity)) return 0;
  if (!CheckScreenLibraries(vfs, "Kestra Data/RESOURCE/", message, capacity)) return 0;
  for (const char* list : kLists) {
    // Four lists in two widths make eight required files; SPEC with 640 gives ivfiles/SPEC640.LST,
    // the one CheckCraftList reads at the end.
    for (int width : {320, 640}) {
      char path[64];
      std::snprintf(path, sizeof path, "ivfiles/%s%d.LST", list, width);
      if (!ProbeFile(vfs, path, message, capacity)) return 0;
    }
  }
  return CheckCraftList(vfs, message, capacity);
}

// Either folder is enough. The answer serves both ways: the 1998 edition requires it, and the 1994
// edition refuses it.
static int IsWindowsEdition(OstrelVfs* vfs) {
  char found[1024];
  return KsStorage_ResolveAssetDirectory(vfs, "IVFILES", found, sizeof found) == 1 ||
         KsStorage_ResolveAssetDirectory(vfs, "CP640", found, sizeof found) == 1;
}

// ---------------------------------------------------------------------------
// Records

int KsInstallation_Open(KsInstallation* record, KsEditionId edition, const char* path, char* message,
                        size_t capacity) {
  // Callers may pass no message buffer; the checks below then write here, and need no null tests
  // of their own.
  char scratch[1024];
  if (!message || capacity == 0) {
    message = scratch;
    capacity = sizeof scratch;
  }
  int year = KsGameVersion_Year(edition);
  // Returns before the message is touched, so a caller's buffer keeps its old contents in this
  // case.
  if (!record || year == 0) return 0;
  size_t length = path ? std::strlen(path) : 0;
  // The longest path accepted is 1023 characters, which with its terminator just fills the folder
  // buffer.
  if (length == 0 || length >= 1024) {
    Ostrel_FormatString(message, capacity, "Select the complete Kestra %d installation folder.", year);
    return 0;
  }
  char folder[1024];
  SDL_PathInfo info = {};
  int is_file = SDL_GetPathInfo(path, &info) && info.type == SDL_PATHTYPE_FILE;
  // A file is kept exactly as given, to be mounted as an image later; anything else must resolve
  // to an installation folder.
  if (is_file) {
    Ostrel_CopyString(folder, sizeof folder, path);
  } else if (!KsStorage_ResolveInstallation(path, folder, sizeof folder)) {
    Ostrel_FormatString(message, capacity, "Select the complete Kestra %d installation folder.", year);
    return 0;
  }

  // Some failures below give no text. Emptying the message now keeps an older one from being taken
  // for theirs.
  message[0] = '\0';
  if (edition == KS_EDITION_93 && is_file) {
    Ostrel_FormatString(message, capacity, "Kestra 1993 requires an extracted Dorvan installation folder.");
    return 0;
  }
  OstrelVfs* vfs = CreateInstallationVfs(folder);
  if (!vfs) {
    Ostrel_FormatString(message, capacity, "%s", kOpenFailed);
    return 0;
  }
  int ok;
  if (edition == KS_EDITION_93) {
    ok = Check1993(vfs, message, capacity);
  } else {
    // Mounting comes before the edition test, so that the folders it looks for can also be found
    // on the disc.
    ok = MountDiscIfNeeded(vfs, folder, message, capacity);
    if (ok) {
      int windows = IsWindowsEdition(vfs);
      if (edition == KS_EDITION_98 && !windows) {
        Ostrel_FormatString(message, capacity,
                   "This folder does not contain Kestra (1998). Choose the folder where that version is installed.");
        ok = 0;
      } else if (edition == KS_EDITION_94 && windows) {
        Ostrel_FormatString(message, capacity, "This is Kestra (1998). Choose your Vellum CD-ROM (1994) folder instead.");
        ok = 0;
      }
    }
    if (ok) ok = edition == KS_EDITION_94 ? Check1994(vfs, message, capacity) : Check1998(vfs, message, capacity);
  }
  // Only the new file system is destroyed. The record has not been touched, so an installation it
  // already held stays open.
  if (!ok) {
    OstrelVfs_Destroy(vfs);
    return 0;
  }
  // Closing clears the whole record, so it must come before the fields are filled. The record must
  // therefore already be zeroed or hold an earlier installation when it is passed in.
  KsInstallation_Close(record);
  record->edition = edition;
  Ostrel_CopyString(record->folder, sizeof record->folder, folder);
  record->vfs = vfs;
  message[0] = '\0';
  return 1;
}

void KsInstallation_Close(KsInstallation* record) {
  if (!record) return;
  OstrelVfs_Destroy(record->vfs);
  // A null file system is what marks a record as empty for KsInstallation_Get.
  std::memset(record, 0, sizeof *record);
}

void KsInstallation_CloseSet(KsInstallationSet* set) {
  if (!set) return;
  for (KsInstallation& record : set->records) KsInstallation_Close(&record);
}

// Returns a pointer into the set, which keeps ownership, or null when that edition is not open.
// Slots run by year, not by edition value: KS_EDITION_93 has the value 2 but uses slot 0.
KsInstallation* KsInstallation_Get(KsInstallationSet* set, KsEditionId edition) {
  if (!set) return nullptr;
  int index;
  switch (edition) {
    case KS_EDITION_93: index = 0; break;
    case KS_EDITION_94: index = 1; break;
    case KS_EDITION_98: index = 2; break;
    default: return nullptr;
  }
  return set->records[index].vfs ? &set->records[index] : nullptr;
}

// Runs every check of a real open but keeps nothing open. The folder handed back is the resolved
// one, which may differ from the path given.
int KsInstallation_ValidatePath(KsEditionId edition, const char* path, char* out_folder, size_t folder_capacity,
                                char* message, size_t capacity) {
  KsInstallation record;
  // KsInstallation_Open closes the record it is given, so it must start out empty.
  std::memset(&record, 0, sizeof record);
  if (!KsInstallation_Open(&record, edition, path, message, capacity)) return 0;
  int ok = 1;
  if (out_folder) {
    // Counts the terminator: a folder of 20 characters needs a capacity of 21. When it does not
    // fit, the output is left unchanged.
    if (std::strlen(record.folder) + 1 > folder_capacity) {
      Ostrel_FormatString(message, capacity, "Installation path is too long.");
      ok = 0;
    } else {
      Ostrel_CopyString(out_folder, folder_capacity, record.folder);
    }
  }
  KsInstallation_Close(&record);
  return ok;
}

int KsInstallation_CdMusicAvailable(const KsInstallation* record) {
  if (!record || record->edition != KS_EDITION_98 || !record->vfs) return 0;
  // All three tracks must be usable; one failure means no CD music. Track 2 is looked up as
  // MUSIC/Track02.ogg.
  for (int track : {2, 3, 7}) {
    char path[64];
    std::snprintf(path, sizeof path, "MUSIC/Track%02d.ogg", track);
    OstrelAudioDecoder* decoder = Ostrel_AudioDecoderOpen(record->vfs, 0, path);
    if (!decoder) return 0;
    OstrelAudioDecoderInfo info;
    Ostrel_AudioDecoderGetInfo(decoder, &info);
    // Closed before the values are judged, so the early return leaves no decoder open.
    Ostrel_AudioDecoderClose(decoder);
    if (info.sample_rate <= 0 || info.channels <= 0 || info.duration_us <= 0) return 0;
  }
  return 1;
}
