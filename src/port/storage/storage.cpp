/*
 * Turns the game's old path spellings into relative paths and opens, lists, saves or removes the
 * files behind them. Reads of installed content go to one file system per edition; the user, temp
 * and resource roots share another, and writing is allowed only in user and temp. Bind must come
 * before BindInstallations, because it clears the edition pointers. Most opens normalise the path,
 * choose a root or edition and note what was tried in the last-path state, from which the error
 * messages are later built. A lookup goes on to the next place only when the file is proven absent
 * from the one before.
 */
#include "port/storage/storage.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"
#include "port/run/run.h"
#include "port/storage/file.h"

// One node for each stream that OpenRoot opens for writing. It remembers root and path, so that a
// failed close can still name the file and remove it. The node does not own the stream; freeing
// the node leaves the stream open.
struct KsWritableFile {
  KsWritableFile* next;
  OstrelVfsFile* stream;
  KsStorageRoot root;
  char path[1024];
};

// Serves every root except ASSET, which RootVfs sends to the 1998 installation. These four
// pointers are borrowed: storage replaces them but does not destroy what they point to.
static OstrelVfs* g_vfs = nullptr;
static OstrelVfs* g_ks93 = nullptr;
static OstrelVfs* g_ks94 = nullptr;
static OstrelVfs* g_ks98 = nullptr;
// Last path, root and edition form one record that LastFilePath turns into text. Most opens
// overwrite it, so a message about a failure has to be built before the next storage call.
static char g_lastPath[1024];
static KsStorageRoot g_lastRoot = KS_STORAGE_ASSET;
static KsEditionId g_lastInstallation = KS_EDITION_98;
static KsWritableFile* g_writableFiles = nullptr;
// The profiles register it as they start; before that (setup, the
// installation check) there is no flight, mission or front end, and storage
// answers as for an entry that returns 0.
static KsStorageEditionSource g_editionSource;

// Both prefixes end in a slash, so only a whole folder name matches: "Kestra Database/x" is left
// alone, and so is a bare "Kestra Data". The lengths leave out the terminator and serve as offsets
// to the rest of the path.
static const char kDataPrefix[] = "Kestra Data/";
static const size_t kDataPrefixLength = sizeof kDataPrefix - 1;
static const char kCdPrefix[] = "KestraCD/";
static const size_t kCdPrefixLength = sizeof kCdPrefix - 1;

// The source is copied, so the caller's struct need not outlive the call. Null clears every entry,
// and the functions that ask for an edition then fail as they do before registration.
void KsStorage_SetEditionSource(const KsStorageEditionSource* source) {
  if (source)
    g_editionSource = *source;
  else
    std::memset(&g_editionSource, 0, sizeof g_editionSource);
}

static void SetLast(KsStorageRoot root, const char* path) {
  g_lastRoot = root;
  Ostrel_CopyString(g_lastPath, sizeof g_lastPath, path);
}

// ---------------------------------------------------------------------------
// Binding and state

static uint32_t s_bindGeneration = 0;

// Forgets the installations as well, so BindInstallations has to be called again after each Bind.
// A null file system unbinds storage and still raises the generation.
void KsStorage_Bind(OstrelVfs* vfs) {
  ++s_bindGeneration;
  g_lastPath[0] = '\0';
  g_lastRoot = KS_STORAGE_ASSET;
  g_ks93 = g_ks94 = g_ks98 = nullptr;
  g_vfs = vfs;
  if (vfs)
    for (OstrelVfsRoot root = 0; root <= 2; ++root) OstrelVfs_SetRootOptions(vfs, root, OSTREL_VFS_OPTION_CASE_INSENSITIVE);
}

// Changes with every Bind, so a caller that keeps something derived from the binding can compare
// the number and see that it is out of date. BindInstallations does not change it.
uint32_t KsStorage_BindGeneration(void) { return s_bindGeneration; }

OstrelVfs* KsStorage_Vfs(void) { return g_vfs; }
OstrelVfs* KsStorage_RootVfs(KsStorageRoot root) { return root == KS_STORAGE_ASSET ? g_ks98 : g_vfs; }

void KsStorage_BindInstallations(OstrelVfs* ks93, OstrelVfs* ks94, OstrelVfs* ks98) {
  g_ks93 = ks93;
  g_ks94 = ks94;
  g_ks98 = ks98;
}

// Null stands both for an edition that is not bound and for an unknown edition value, so callers
// need only one test.
OstrelVfs* KsStorage_InstallationVfs(KsEditionId edition) {
  switch (edition) {
    case KS_EDITION_94: return g_ks94;
    case KS_EDITION_98: return g_ks98;
    case KS_EDITION_93: return g_ks93;
    default: return nullptr;
  }
}

int KsStorage_HasInstallation(KsEditionId edition) { return KsStorage_InstallationVfs(edition) != nullptr; }
const char* KsStorage_LastPath(void) { return g_lastPath; }
KsEditionId KsStorage_LastInstallation(void) { return g_lastInstallation; }
KsStorageRoot KsStorage_LastRoot(void) { return g_lastRoot; }

const char* KsStorage_RootName(KsStorageRoot root) {
  switch (root) {
    case KS_STORAGE_ASSET: return "ASSET";
    case KS_STORAGE_USER: return "USER";
    case KS_STORAGE_TEMP: return "TEMP";
    case KS_STORAGE_RESOURCE: return "RESOURCE";
    default: return "INVALID";
  }
}

// ---------------------------------------------------------------------------
// Paths

static int StartsWithNoCase(const char* text, const char* prefix) {
  // Compares no more than the prefix's length. A text shorter than the prefix fails at its
  // terminator, so callers need not check the length first.
  return SDL_strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

static const char* StripDataPrefix(const char* path) {
  return StartsWithNoCase(path, kDataPrefix) ? path + kDataPrefixLength : path;
}

// The separator after the colon is required: "C:\a" matches, but "C:a" does not and is later
// refused by Normalize for its colon. The tests run left to right and stop at a terminator, so
// short strings are not read past their end.
static int HasDrivePrefix(const char* path) {
  return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
         (path[2] == '/' || path[2] == '\\');
}

// Windows opens a device, not a file, for these names whatever the
// extension ("con.plt", "LPT1.txt", "nul .x"), and it drops a trailing dot
// or space, so "ace." and "ace " would reach a file of another name. Names
// like these never occur in the game's data (its DOS names could not use
// them), so they are refused on every platform: a name taken here is taken
// everywhere.
static int ComponentAllowed(const char* start, size_t length) {
  // The length must be at least 1 here; Normalize skips empty components before it calls this.
  char last = start[length - 1];
  if (last == '.' || last == ' ') return 0;
  // Finds the part before the first dot and drops the spaces at its end. For "nul .x" the base is
  // 4 at the dot and 3 after the trim, so it is compared as "nul".
  size_t base = 0;
  while (base < length && start[base] != '.') ++base;
  while (base > 0 && start[base - 1] == ' ') --base;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  // The length has to match too, so "console" passes although it starts with "con".
  for (const char* device : kDevices)
    if (base == std::strlen(device) && SDL_strncasecmp(start, device, base) == 0) return 0;
  // Only a single digit from 1 to 9 makes a port name: "COM1" is refused, while "COM0" and "COM10"
  // pass.
  if (base >= 4 && (SDL_strncasecmp(start, "COM", 3) == 0 || SDL_strncasecmp(start, "LPT", 3) == 0)) {
    const char* number = start + 3;
    size_t rest = base - 3;
    if (rest == 1 && number[0] >= '1' && number[0] <= '9') return 0;
    // Windows also takes the superscript digits one to three (UTF-8).
    if (rest == 2 && (unsigned char)number[0] == 0xC2 &&
        ((unsigned char)number[1] == 0xB9 || (unsigned char)number[1] == 0xB2 || (unsigned char)number[1] == 0xB3))
      return 0;
  }
  return 1;
}

// A pilot file is the pilot's name and ".plt" directly in the user folder;
// a separator inside the name would put it elsewhere, so it is refused.
static int IsNestedPilotFile(const char* name) {
  // Looks at the last dot of the whole path, so only the final component decides: "a.plt/b" passes
  // and "a/b.plt" is refused. Callers strip the data folder prefix first, or its slash would count
  // as nesting.
  const char* dot = std::strrchr(name, '.');
  return dot && SDL_strcasecmp(dot, ".plt") == 0 && std::strchr(name, '/') != nullptr;
}

// Builds a relative path with single forward slashes: "Kestra Data\.\A//b.dat" becomes "Kestra
// Data/A/b.dat". Letter case is kept. It returns 0 with an empty result when the path is refused,
// does not fit or has no component left, as for ".". The output must not be the input buffer,
// because it is emptied before the path is read.
int KsStorage_Normalize(const char* path, char* out, size_t capacity) {
  if (!path || !out || capacity == 0) return 0;
  out[0] = '\0';
  // Absolute paths and anything with a colon are refused, so a caller that accepts drive letters
  // has to remove them beforehand.
  if (!path[0] || path[0] == '/' || path[0] == '\\' || std::strchr(path, ':')) return 0;
  size_t length = 0;
  const char* p = path;
  while (*p) {
    while (*p == '/' || *p == '\\') ++p;
    const char* start = p;
    while (*p && *p != '/' && *p != '\\') ++p;
    size_t component = (size_t)(p - start);
    // A trailing separator gives an empty component, and "." adds nothing, so both are passed
    // over.
    if (component == 0 || (component == 1 && start[0] == '.')) continue;
    // A ".." is refused and not resolved, even where the result would stay inside the root, as in
    // "a/../b". The output is emptied so that no half-built path is left for the caller.
    if ((component == 2 && start[0] == '.' && start[1] == '.') || !ComponentAllowed(start, component)) {
      out[0] = '\0';
      return 0;
    }
    // Counts the joining slash only after the first component: "Kestra Data" (11) plus "a.dat" (5)
    // needs 17, and 18 bytes with the terminator.
    size_t needed = length + (length ? 1 : 0) + component;
    if (needed + 1 > capacity) {
      out[0] = '\0';
      return 0;
    }
    if (length) out[length++] = '/';
    std::memcpy(out + length, start, component);
    length += component;
    out[length] = '\0';
  }
  return length > 0;
}

// Reduces the spellings that point into an installation to one relative form: "D:\KestraCD\Kestra
// Data\x.dat" becomes "Kestra Data/x.dat" with the prefix flag set. The flag is set for a drive
// letter, for the disc folder, or for both. The output buffer must hold 1024 bytes, as no capacity
// is passed.
int KsStorage_LegacyPath(const char* path, char* out, int* out_had_prefix) {
  int had_prefix = 0;
  if (out_had_prefix) *out_had_prefix = 0;
  if (!path || !out) return 0;
  if (HasDrivePrefix(path)) {
    // Skips the letter, the colon and the separator. What remains is relative, as Normalize
    // demands; a bare "D:\" leaves nothing and is refused there.
    path += 3;
    had_prefix = 1;
  }
  if (!KsStorage_Normalize(path, out, 1024)) return 0;
  if (StartsWithNoCase(out, kCdPrefix)) {
    // Source and target overlap in the same buffer, hence memmove; the extra 1 carries the
    // terminator along.
    std::memmove(out, out + kCdPrefixLength, std::strlen(out + kCdPrefixLength) + 1);
    had_prefix = 1;
  }
  if (out_had_prefix) *out_had_prefix = had_prefix;
  return 1;
}

struct FoundFlag {
  int found;
};

static int MarkFound(void* user, const OstrelVfsGlobEntry*) {
  ((FoundFlag*)user)->found = 1;
  return 1;
}

// Returns 1 for an existing file, 0 only when the path is proven absent, and -1 for all else: a
// directory, a refused path, no file system or a listing that failed. A failed stat alone does not
// prove absence, so the parent folder is listed as well.
int KsStorage_ProbeVfs(OstrelVfs* vfs, OstrelVfsRoot root, const char* path) {
  char normal[1024];
  if (!vfs || !KsStorage_Normalize(path, normal, sizeof normal)) return -1;
  OstrelVfsStat stat;
  if (OstrelVfs_Stat(vfs, root, normal, &stat) && stat.exists) return stat.is_directory ? -1 : 1;
  char parent[1024] = "";
  const char* name = normal;
  const char* slash = std::strrchr(normal, '/');
  if (slash) {
    std::snprintf(parent, sizeof parent, "%.*s", (int)(slash - normal), normal);
    name = slash + 1;
    // With the parent not found either, the child is absent only if the parent is proven absent.
    // For "a/b/c.dat" with "a" present and no "b" in it, the inner call lists "a", returns 0, and
    // so does this one.
    if (!OstrelVfs_Stat(vfs, root, parent, &stat) || !stat.exists)
      return KsStorage_ProbeVfs(vfs, root, parent) == 0 ? 0 : -1;
    if (!stat.is_directory) return -1;
  }
  FoundFlag flag = {0};
  if (!OstrelVfs_Glob(vfs, root, parent, name, OSTREL_VFS_GLOB_CASE_INSENSITIVE, MarkFound, &flag)) return -1;
  // The listing shows a name that stat could not reach, so the two disagree and absence is not
  // proven.
  return flag.found ? -1 : 0;
}

int KsStorage_Probe(KsStorageRoot root, const char* path) {
  return KsStorage_ProbeVfs(KsStorage_RootVfs(root), root, path);
}

// The spellings an installation may use for a mapped path, in the order
// the lookup tries them; returns their count.
typedef char KsLookupCandidates[4][1100];
// "Kestra Data/a.dat" gives itself, "KESTRACD/Kestra Data/a.dat", "KESTRACD/a.dat" and "a.dat"; a
// path outside the data folder gives only the "KESTRACD/" form and itself. The bare form comes
// last in both cases, and InstallationPath relies on that. A mapped path has at most 1023
// characters, so the 9 added ones fit in 1100 bytes.
static int LookupCandidates(const char* mapped, KsLookupCandidates candidates) {
  int count = 0;
  if (StartsWithNoCase(mapped, kDataPrefix)) {
    const char* rest = mapped + kDataPrefixLength;
    std::snprintf(candidates[count++], sizeof candidates[0], "%s", mapped);
    std::snprintf(candidates[count++], sizeof candidates[0], "KESTRACD/%s", mapped);
    std::snprintf(candidates[count++], sizeof candidates[0], "KESTRACD/%s", rest);
    std::snprintf(candidates[count++], sizeof candidates[0], "%s", rest);
  } else {
    std::snprintf(candidates[count++], sizeof candidates[0], "KESTRACD/%s", mapped);
    std::snprintf(candidates[count++], sizeof candidates[0], "%s", mapped);
  }
  return count;
}

// The installation lookup: tries the spellings an installation may use and
// proves each one absent before it tries the next. Returns 1 found (with a
// stream in file mode), 0 absent, -1 anything else.
static int InstallationLookup(OstrelVfs* vfs, const char* path, int directory_mode, char* out, size_t capacity,
                              OstrelVfsFile** out_stream) {
  // The stream is cleared before any check, so a caller may ignore the return code and test the
  // stream alone. The output path holds the spelling tried last, also when the lookup fails.
  if (out_stream) *out_stream = nullptr;
  if (!vfs || !out || capacity == 0) return -1;
  char mapped[1024];
  if (!KsStorage_LegacyPath(path, mapped, nullptr)) return -1;
  KsLookupCandidates candidates;
  const int count = LookupCandidates(mapped, candidates);
  for (int i = 0; i < count; ++i) {
    const char* candidate = candidates[i];
    size_t length = std::strlen(candidate);
    // A spelling that does not fit ends the lookup with -1. Skipping it would let the result claim
    // an absence that was not checked.
    if (length >= 1024 || length + 1 > capacity) return -1;
    std::memcpy(out, candidate, length + 1);
    OstrelVfsStat stat;
    if (directory_mode) {
      if (OstrelVfs_Stat(vfs, 0, candidate, &stat) && stat.exists) return stat.is_directory ? 1 : -1;
    } else {
      OstrelVfsFile* stream = nullptr;
      // The 1998 installation is opened through OpenRoot, which also records the attempt as the
      // last path. A directory of that name yields no stream there, and the probe below then
      // answers -1. For the other editions the directory test is made here and the last path stays
      // as it was.
      if (vfs == g_ks98) {
        stream = KsStorage_OpenRoot(KS_STORAGE_ASSET, candidate, "rb");
      } else {
        if (OstrelVfs_Stat(vfs, 0, candidate, &stat) && stat.exists && stat.is_directory) return -1;
        OstrelVfs_Open(vfs, 0, candidate, OSTREL_VFS_READ, &stream);
      }
      if (stream) {
        if (out_stream)
          *out_stream = stream;
        else
          KsFile_Close(stream);
        return 1;
      }
    }
    // Stops unless this spelling is proven absent. Otherwise a file that exists but cannot be
    // opened would be hidden by another copy further down the list.
    if (KsStorage_ProbeVfs(vfs, 0, candidate) != 0) return -1;
  }
  return 0;
}

// Gives the path to show for a game file. The output is filled even when 0 is returned, first with
// the name as given and later with the best spelling known, so callers may use it without testing
// the result. A return of 1 means that a full path was built, not that the file exists.
int KsStorage_InstallationPath(KsEditionId edition, const char* name, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  Ostrel_CopyString(out, capacity, name ? name : "");
  if (!name) return 0;
  // The game's folder marks: ":" the disc folder, ";" and "+" the data
  // folder. A name with no folder of its own lies in the data folder, as
  // the flight's and the front ends' content opens take it.
  char spelled[1100];
  if (name[0] == ':')
    std::snprintf(spelled, sizeof spelled, "%s%s", kCdPrefix, name + 1);
  else if (name[0] == ';' || name[0] == '+')
    std::snprintf(spelled, sizeof spelled, "%s%s", kDataPrefix, name + 1);
  else
    Ostrel_CopyString(spelled, sizeof spelled, name);
  char mapped[1024];
  int had_prefix = 0;
  if (!KsStorage_LegacyPath(spelled, mapped, &had_prefix)) return 0;
  // An explicit drive or disc prefix already says where the file lies, so the data folder is added
  // only without one: ":a.dat" stays "a.dat" at the top, while "a.dat" becomes "Kestra
  // Data/a.dat".
  if (!had_prefix && !StartsWithNoCase(mapped, kDataPrefix)) {
    char content[1100];
    // Built in a second buffer because the text being extended is also the target.
    std::snprintf(content, sizeof content, "%s%s", kDataPrefix, mapped);
    Ostrel_CopyString(mapped, sizeof mapped, content);
  }
  OstrelVfs* vfs = KsStorage_InstallationVfs(edition);
  if (!vfs) {
    Ostrel_CopyString(out, capacity, mapped);
    return 0;
  }
  // The spelling the installation holds; for a missing file the one the
  // edition keeps its files under (the 1998 data folder, the DOS editions'
  // top folder).
  KsLookupCandidates candidates;
  const int count = LookupCandidates(mapped, candidates);
  // For a missing "Kestra Data/a.dat" this keeps that spelling for 1998 and takes "a.dat" for the
  // other two editions.
  const char* chosen = edition == KS_EDITION_98 ? candidates[0] : candidates[count - 1];
  // Stat is enough here, without the proof of absence that InstallationLookup asks for, because
  // the result only names a file and opens nothing.
  for (int i = 0; i < count; ++i) {
    OstrelVfsStat stat;
    if (OstrelVfs_Stat(vfs, 0, candidates[i], &stat) && stat.exists && !stat.is_directory) {
      chosen = candidates[i];
      break;
    }
  }
  // The folder's own letter case where the folder has the file; a disc
  // image's path is followed by the path inside it.
  if (Ostrel_ResolveCasePath(vfs, 0, chosen, OSTREL_VFS_RESOLVE_TAIL_MAY_BE_MISSING, out, capacity) ||
      Ostrel_BuildPath(vfs, 0, chosen, out, capacity))
    return 1;
  Ostrel_CopyString(out, capacity, chosen);
  return 0;
}

// Turns a folder chosen by the player into the installation's top folder: "D:\Games\KESTRACD\"
// becomes "D:/Games". Relative paths are refused, and the output is written only on success.
int KsStorage_ResolveInstallation(const char* path, char* out, size_t capacity) {
  if (!path || !out || capacity == 0) return 0;
  size_t length = std::strlen(path);
  if (length == 0 || length >= 1024) return 0;
  char folder[1024];
  std::memcpy(folder, path, length + 1);
  for (char* c = folder; *c; ++c)
    if (*c == '\\') *c = '/';
  // The characters that make up the root and must survive all trimming: 1 for "/", 3 for "D:/".
  // Without the slash, "D:" would mean the current folder on that drive.
  size_t root_length;
  if (folder[0] == '/')
    root_length = 1;
  else if (HasDrivePrefix(folder))
    root_length = 3;
  else
    return 0;
  while (length > root_length && folder[length - 1] == '/') folder[--length] = '\0';
  const char* slash = std::strrchr(folder, '/');
  if (slash && SDL_strcasecmp(slash + 1, "KESTRACD") == 0) {
    size_t cut = (size_t)(slash - folder);
    // For "D:/KESTRACD" the last slash is at 2, so the cut moves up to 3 and leaves "D:/"; for
    // "/KESTRACD" it moves from 0 to 1.
    if (cut < root_length) cut = root_length;
    folder[cut] = '\0';
    length = cut;
  }
  if (length + 1 > capacity) return 0;
  // A temporary file system is made only to ask whether its top is an existing directory; it is
  // destroyed before the answer is used.
  OstrelVfsDesc desc = {"Fernhollow", "Vantis", folder, nullptr, nullptr, nullptr};
  OstrelVfs* vfs = OstrelVfs_Create(&desc);
  if (!vfs) return 0;
  OstrelVfsStat stat;
  int ok = OstrelVfs_Stat(vfs, 0, "", &stat) && stat.exists && stat.is_directory;
  OstrelVfs_Destroy(vfs);
  if (!ok) return 0;
  std::memcpy(out, folder, length + 1);
  return 1;
}

// Writes the directory's path relative to its root. An empty path is a valid answer and means the
// top of the root, so callers have to go by the return value and not by the text.
int KsStorage_ResolveDirectory(KsStorageRoot root, const char* path, char* out, size_t capacity) {
  OstrelVfs* vfs = KsStorage_RootVfs(root);
  if (!vfs || !path || !out || capacity == 0 || root > KS_STORAGE_RESOURCE) return 0;
  char relative[1024];
  if (!path[0] || std::strcmp(path, ".") == 0) {
    if (root == KS_STORAGE_ASSET) {
      OstrelVfsStat stat;
      // The top of an installation is its "KESTRACD" folder if there is one. The file system's own
      // top is used only once that folder is proven absent. The 9 below is the eight letters and
      // the terminator.
      if (OstrelVfs_Stat(vfs, 0, "KESTRACD", &stat) && stat.is_directory) {
        if (capacity < 9) return 0;
        Ostrel_CopyString(out, capacity, "KESTRACD");
        return 1;
      }
      if (KsStorage_ProbeVfs(vfs, 0, "KESTRACD") != 0) return 0;
      out[0] = '\0';
      return 1;
    }
    relative[0] = '\0';
  } else if (root == KS_STORAGE_USER || root == KS_STORAGE_TEMP) {
    // The data folder of the old layout is the user or temp root itself. Its bare name has no
    // trailing slash, so StripDataPrefix would not catch it.
    if (SDL_strcasecmp(path, "Kestra Data") == 0) {
      relative[0] = '\0';
    } else {
      char normal[1024];
      if (!KsStorage_Normalize(path, normal, sizeof normal)) return 0;
      Ostrel_CopyString(relative, sizeof relative, StripDataPrefix(normal));
    }
  } else if (root == KS_STORAGE_RESOURCE) {
    if (!KsStorage_Normalize(path, relative, sizeof relative)) return 0;
  } else {
    char found[1024];
    // In directory mode the lookup tries the same spellings as for files, and the one that matched
    // becomes the answer.
    if (InstallationLookup(vfs, path, 1, found, sizeof found, nullptr) != 1) return 0;
    if (std::strlen(found) + 1 > capacity) return 0;
    Ostrel_CopyString(out, capacity, found);
    return 1;
  }
  if (std::strlen(relative) + 1 > capacity) return 0;
  OstrelVfsStat stat;
  if (!OstrelVfs_Stat(vfs, root, relative, &stat) || !stat.exists || !stat.is_directory) return 0;
  Ostrel_CopyString(out, capacity, relative);
  return 1;
}

int KsStorage_IsDirectory(KsStorageRoot root, const char* path) {
  char resolved[1024];
  return KsStorage_ResolveDirectory(root, path, resolved, sizeof resolved);
}

// ---------------------------------------------------------------------------
// Opening files

static int IsReadMode(const char* mode) { return std::strcmp(mode, "rb") == 0 || std::strcmp(mode, "r") == 0; }
static int IsWriteMode(const char* mode) { return std::strcmp(mode, "wb") == 0 || std::strcmp(mode, "ab") == 0; }

static int IsTempName(const char* name) {
  return SDL_strcasecmp(name, "rpybuff.tmp") == 0 || SDL_strcasecmp(name, "input.spl") == 0;
}

// Opens one exact path in one root, without trying other spellings. The last path is set before
// the open, so a failure can be named. ASSET and RESOURCE can only be read; USER and TEMP also
// take "wb" and "ab", and those streams enter the writable list.
OstrelVfsFile* KsStorage_OpenRoot(KsStorageRoot root, const char* path, const char* mode) {
  char normal[1024];
  if (!KsStorage_Normalize(path, normal, sizeof normal)) {
    if (root == KS_STORAGE_ASSET) g_lastInstallation = KS_EDITION_98;
    SetLast(root, path ? path : "");
    return nullptr;
  }
  const char* relative = normal;
  if (root == KS_STORAGE_USER || root == KS_STORAGE_TEMP) relative = StripDataPrefix(normal);
  SetLast(root, relative);
  // Tested after SetLast, so that the refused pilot file is the one a message names.
  if ((root == KS_STORAGE_USER || root == KS_STORAGE_TEMP) && IsNestedPilotFile(relative)) return nullptr;
  OstrelVfs* vfs;
  if (root == KS_STORAGE_ASSET) {
    vfs = g_ks98;
    g_lastInstallation = KS_EDITION_98;
  } else {
    vfs = g_vfs;
  }
  if (!vfs || !mode || root > KS_STORAGE_RESOURCE) return nullptr;
  OstrelVfsStat stat;
  int is_directory = OstrelVfs_Stat(vfs, root, relative, &stat) && stat.exists && stat.is_directory;
  OstrelVfsFile* file = nullptr;
  if (IsReadMode(mode)) {
    if (is_directory) return nullptr;
    OstrelVfs_Open(vfs, root, relative, OSTREL_VFS_READ, &file);
    return file;
  }
  if (!IsWriteMode(mode) || is_directory || (root != KS_STORAGE_USER && root != KS_STORAGE_TEMP)) return nullptr;
  const char* slash = std::strrchr(relative, '/');
  if (slash) {
    char parent[1024];
    std::snprintf(parent, sizeof parent, "%.*s", (int)(slash - relative), relative);
    // A missing parent folder is created for a write. Reads have returned by now, so they leave no
    // folders behind.
    if (!(OstrelVfs_Stat(vfs, root, parent, &stat) && stat.is_directory) && !OstrelVfs_CreateDirectory(vfs, root, parent))
      return nullptr;
  }
  // The node is allocated before the file is opened, so that running out of memory leaves the file
  // untouched. Once the open succeeds, nothing after it can fail.
  KsWritableFile* node = (KsWritableFile*)std::calloc(1, sizeof(KsWritableFile));
  if (!node) return nullptr;
  OstrelVfsOpenMode vfs_mode = std::strcmp(mode, "ab") == 0 ? OSTREL_VFS_APPEND : OSTREL_VFS_WRITE;
  if (!OstrelVfs_Open(vfs, root, relative, vfs_mode, &file)) {
    std::free(node);
    return nullptr;
  }
  node->stream = file;
  node->root = root;
  Ostrel_CopyString(node->path, sizeof node->path, relative);
  node->next = g_writableFiles;
  g_writableFiles = node;
  return file;
}

// Opens a file by the game's own spelling. A path with a drive or disc prefix is read from the
// 1998 installation only; other names go to the user or temp root, and a read may then fall back
// to that installation. A user file therefore wins over an installed one of the same name.
OstrelVfsFile* KsStorage_Open(const char* path, const char* mode) {
  SetLast(KS_STORAGE_ASSET, path ? path : "");
  if (!path || !mode || (!IsReadMode(mode) && !IsWriteMode(mode))) return nullptr;
  char mapped[1024];
  int had_prefix = 0;
  if (!KsStorage_LegacyPath(path, mapped, &had_prefix)) return nullptr;
  int reading = IsReadMode(mode);
  char found[1024];
  OstrelVfsFile* stream = nullptr;
  if (had_prefix) {
    // Prefixed paths point into an installation, which is not written to.
    if (!reading) return nullptr;
    InstallationLookup(g_ks98, mapped, 0, found, sizeof found, &stream);
    return stream;
  }
  const char* name = StripDataPrefix(mapped);
  int temp = IsTempName(name);
  KsStorageRoot root = temp ? KS_STORAGE_TEMP : KS_STORAGE_USER;
  stream = KsStorage_OpenRoot(root, name, mode);
  if (stream || !reading) return stream;
  // Pilot files and recordings are never taken from an installation.
  const char* dot = std::strrchr(name, '.');
  if (dot && (SDL_strcasecmp(dot, ".plt") == 0 || SDL_strcasecmp(dot, ".clp") == 0 || SDL_strcasecmp(dot, ".rpy") == 0))
    return nullptr;
  // The fallback needs proof that the user folder lacks the file; one that is there but cannot be
  // read is not replaced by the installed copy. Temp names have no fallback.
  if (temp || KsStorage_ProbeVfs(g_vfs, KS_STORAGE_USER, name) != 0) return nullptr;
  // Passes the mapped path and not the stripped name, because the data folder prefix makes the
  // lookup try all four spellings.
  InstallationLookup(g_ks98, mapped, 0, found, sizeof found, &stream);
  return stream;
}

// Only "r" is accepted. Other modes return null before the last path is touched.
OstrelVfsFile* KsStorage_OpenText(const char* path, const char* mode) {
  if (!mode || std::strcmp(mode, "r") != 0) return nullptr;
  return KsStorage_Open(path, "rb");
}

// On success the last path becomes the spelling that matched, together with its edition. On
// failure this function records nothing itself, so its callers decide what a message will name.
static OstrelVfsFile* OpenInstallationFound(KsEditionId edition, OstrelVfs* vfs, const char* path) {
  char found[1024];
  OstrelVfsFile* stream = nullptr;
  if (InstallationLookup(vfs, path, 0, found, sizeof found, &stream) == 1 && stream) {
    g_lastInstallation = edition;
    SetLast(KS_STORAGE_ASSET, found);
    return stream;
  }
  return nullptr;
}

OstrelVfsFile* KsStorage_OpenInstallation(KsEditionId edition, const char* path) {
  OstrelVfs* vfs = KsStorage_InstallationVfs(edition);
  if (!vfs) return nullptr;
  return OpenInstallationFound(edition, vfs, path);
}

// Takes the path as content of the data folder whatever prefix it has: "KestraCD/Kestra
// Data/a.dat", "Kestra Data/a.dat" and "a.dat" all become "Kestra Data/a.dat". The disc prefix has
// to be removed first, as the data prefix can follow it.
static OstrelVfsFile* OpenContentPath(KsEditionId edition, const char* path) {
  char content[1024] = "";
  char normal[1024];
  if (path && KsStorage_Normalize(path, normal, sizeof normal)) {
    const char* rest = normal;
    if (StartsWithNoCase(rest, kCdPrefix)) rest += kCdPrefixLength;
    if (StartsWithNoCase(rest, kDataPrefix)) rest += kDataPrefixLength;
    int written = std::snprintf(content, sizeof content, "%s%s", kDataPrefix, rest);
    // A path cut short would name another file, so it is emptied and no open is tried.
    if (written < 0 || (size_t)written >= sizeof content) content[0] = '\0';
  }
  OstrelVfs* vfs = KsStorage_InstallationVfs(edition);
  if (content[0] && vfs) {
    OstrelVfsFile* stream = OpenInstallationFound(edition, vfs, content);
    if (stream) return stream;
  }
  char last[1024];
  // The edition goes into the path itself, as in "ks94/Kestra Data/a.dat", where LastFilePath
  // finds it again. The limit of 1000 leaves room for the five characters in front and the
  // terminator.
  std::snprintf(last, sizeof last, "ks%02d/%.1000s", KsGameVersion_Year(edition) % 100,
                content[0] ? content : (path ? path : ""));
  SetLast(KS_STORAGE_ASSET, last);
  return nullptr;
}

// Drops one folder mark and then a drive prefix. The mark does not choose a folder here, unlike in
// InstallationPath, because content is looked up under the data folder in each case.
OstrelVfsFile* KsStorage_OpenContent(KsEditionId edition, const char* path) {
  if (path && (path[0] == ':' || path[0] == ';' || path[0] == '+')) ++path;
  if (path && HasDrivePrefix(path)) path += 3;
  return OpenContentPath(edition, path);
}

// Without a registered source or an active flight this returns null and leaves the last path
// unchanged.
OstrelVfsFile* KsStorage_OpenFlight(const char* path) {
  KsEditionId edition;
  if (!g_editionSource.active_flight_edition || !g_editionSource.active_flight_edition(&edition)) return nullptr;
  return KsStorage_OpenContent(edition, path);
}

OstrelVfsFile* KsStorage_OpenMission(const char* path) {
  KsEditionId edition;
  // The default text is logged when no source is registered, and also when the source fails
  // without writing a message.
  char message[1024] = "no mission has been requested";
  if (!g_editionSource.pin_requested_mission || !g_editionSource.pin_requested_mission(&edition, message, sizeof message)) {
    Ostrel_LogError("ks.files", "%s", message);
    return nullptr;
  }
  char mapped[1024];
  if (path && (path[0] == ':' || path[0] == ';' || path[0] == '+')) ++path;
  // A refused path is still passed on. OpenContentPath cannot open it either, but records it under
  // the mission's edition for the error message.
  if (!KsStorage_LegacyPath(path, mapped, nullptr)) return OpenContentPath(edition, path);
  return OpenContentPath(edition, mapped);
}

OstrelVfsFile* KsStorage_OpenAsset(const char* path) {
  char found[1024];
  OstrelVfsFile* stream = nullptr;
  InstallationLookup(g_ks98, path, 0, found, sizeof found, &stream);
  return stream;
}

// The output path is required although only the stream is returned: the lookup fails at once
// without a buffer to build its spellings in.
OstrelVfsFile* KsStorage_OpenAssetVfs(OstrelVfs* vfs, const char* path, char* out_path, size_t capacity) {
  OstrelVfsFile* stream = nullptr;
  InstallationLookup(vfs, path, 0, out_path, capacity, &stream);
  return stream;
}

// Proves that the file can be opened by opening and closing it. Returns 1, 0 or -1 as the lookup
// does, with a failed close counted as -1.
int KsStorage_ResolveAssetVfs(OstrelVfs* vfs, const char* path, char* out_path, size_t capacity) {
  OstrelVfsFile* stream = nullptr;
  int code = InstallationLookup(vfs, path, 0, out_path, capacity, &stream);
  if (code == 1 && KsFile_Close(stream) != 0) return -1;
  return code;
}

int KsStorage_ResolveAsset(const char* path, char* out_path, size_t capacity) {
  return KsStorage_ResolveAssetVfs(g_ks98, path, out_path, capacity);
}

int KsStorage_ResolveAssetDirectory(OstrelVfs* vfs, const char* path, char* out_path, size_t capacity) {
  return InstallationLookup(vfs, path, 1, out_path, capacity, nullptr);
}

// ---------------------------------------------------------------------------
// Writing and other operations

// A refused path becomes the last path as the caller gave it, so that the
// caller's message names the file that was refused and not the one before
// it. Installation spellings (a drive letter, "KestraCD/") are named under
// ASSET, where they point; anything else under USER, where it was meant to go.
static int RefuseWritable(KsStorageRoot root, const char* path) {
  SetLast(root, path ? path : "");
  return 0;
}

// The single gate for paths that are to be saved, removed or shown as user files. It picks temp or
// user by name and records the choice as the last path; it creates nothing. The outputs are
// written only on success.
static int SelectWritable(const char* path, KsStorageRoot* out_root, char* out_name, size_t capacity) {
  if (!g_vfs || !path) return RefuseWritable(KS_STORAGE_USER, path);
  // The drive test must come before Normalize, which would refuse the colon and put the path under
  // USER instead of ASSET.
  if (HasDrivePrefix(path)) return RefuseWritable(KS_STORAGE_ASSET, path);
  char normal[1024];
  if (!KsStorage_Normalize(path, normal, sizeof normal)) return RefuseWritable(KS_STORAGE_USER, path);
  if (StartsWithNoCase(normal, kCdPrefix)) return RefuseWritable(KS_STORAGE_ASSET, path);
  const char* name = StripDataPrefix(normal);
  if (!name[0] || IsNestedPilotFile(name)) return RefuseWritable(KS_STORAGE_USER, path);
  KsStorageRoot root = IsTempName(name) ? KS_STORAGE_TEMP : KS_STORAGE_USER;
  SetLast(root, name);
  if (out_root) *out_root = root;
  if (out_name) Ostrel_CopyString(out_name, capacity, name);
  return 1;
}

int KsStorage_SelectWritable(const char* path) { return SelectWritable(path, nullptr, nullptr, 0); }

// Returns its own buffer, so it can stand inside another call's arguments. If the path is refused
// or cannot be built, the caller's spelling is copied instead. The call also moves the last path.
const char* KsStorage_UserFilePath(const char* path, char* out, size_t capacity) {
  if (!out || capacity == 0) return out;
  KsStorageRoot root = KS_STORAGE_USER;
  char name[1024];
  if (!SelectWritable(path, &root, name, sizeof name) || !Ostrel_BuildPath(g_vfs, root, name, out, capacity))
    Ostrel_CopyString(out, capacity, path ? path : "");
  return out;
}

// The last save that failed, for the message of its caller.
static struct {
  char file[1024];   // its path in the user folder (or as given)
  char reason[256];  // what the system said
  int kept;          // an older file of that name is there, whole
} s_saveFailure;

// Notes a failed save of `name` in `root` (`name` empty: not a writable
// path, `given` as the caller spelled it) with the system's reason.
static void NoteSaveFailure(KsStorageRoot root, const char* name, const char* given, int error) {
  // The message is copied first, because the calls below may replace SDL's error text.
  Ostrel_CopyString(s_saveFailure.reason, sizeof s_saveFailure.reason, SDL_GetError());
  // A large write that the disk cut short comes back short without a
  // message from the stream layer; the system's own reason is then the one
  // the failed write left.
  if (!s_saveFailure.reason[0] && error)
    Ostrel_CopyString(s_saveFailure.reason, sizeof s_saveFailure.reason, std::strerror(error));
  s_saveFailure.kept = 0;
  if (!name[0] || !Ostrel_BuildPath(g_vfs, root, name, s_saveFailure.file, sizeof s_saveFailure.file)) {
    Ostrel_CopyString(s_saveFailure.file, sizeof s_saveFailure.file, given ? given : "");
    return;
  }
  OstrelVfsStat stat;
  // Looked up after the failed save, so it tells whether a file of that name is there now.
  s_saveFailure.kept = OstrelVfs_Stat(g_vfs, root, name, &stat) && stat.exists && !stat.is_directory;
}

// Describes the most recent failed save. A later successful save does not clear the record, so
// this is meant to be called only after WriteAtomic has returned 0.
const char* KsStorage_SaveFailure(const char* what, char* out, size_t capacity) {
  if (!out || capacity == 0) return out;
  const char* reason = s_saveFailure.reason[0] ? s_saveFailure.reason : "the system gave no reason";
  const char* kept = s_saveFailure.kept ? "the old file is kept" : "there was no old file";
  if (what)
    std::snprintf(out, capacity, "%s %s could not be saved: %s; %s", what, s_saveFailure.file, reason, kept);
  else
    std::snprintf(out, capacity, "It could not be saved: %s; %s", reason, kept);
  return out;
}

// Returns 1 when the whole file was saved. On any failure, a refused path included, it fills the
// record that SaveFailure reads, logs the reason and returns 0.
int KsStorage_WriteAtomic(const char* path, const void* data, size_t size) {
  KsStorageRoot root = KS_STORAGE_USER;
  char name[1024] = "";
  int ok = SelectWritable(path, &root, name, sizeof name);
  if (!ok) name[0] = '\0';
  if (ok) {
    const char* slash = std::strrchr(name, '/');
    if (slash) {
      char parent[1024];
      std::snprintf(parent, sizeof parent, "%.*s", (int)(slash - name), name);
      OstrelVfsStat stat;
      if (!(OstrelVfs_Stat(g_vfs, root, parent, &stat) && stat.is_directory))
        ok = OstrelVfs_CreateDirectory(g_vfs, root, parent);
    }
  }
  int error = 0;
  if (ok) {
    // Both error sources are cleared just before the write, so that a message left by an earlier
    // call is not taken for the reason of this one.
    SDL_ClearError();
    errno = 0;
    ok = OstrelVfs_WriteAllAtomic(g_vfs, root, name, data, size);
    // Read at once, before another library call can change errno.
    error = errno;
  }
  if (!ok) {
    NoteSaveFailure(root, name, path, error);
    Ostrel_LogError("ks.files", "Cannot save %s/%s: %s", KsStorage_RootName(g_lastRoot), g_lastPath,
                    s_saveFailure.reason);
    return 0;
  }
  return 1;
}

// Returns 0 on success and -1 on failure. The probe has to find a file, so a directory or a
// missing name gives -1 and nothing is removed.
int KsStorage_Remove(const char* path) {
  KsStorageRoot root;
  char name[1024];
  if (!SelectWritable(path, &root, name, sizeof name)) return -1;
  if (KsStorage_ProbeVfs(g_vfs, root, name) != 1) return -1;
  return OstrelVfs_Remove(g_vfs, root, name) ? 0 : -1;
}

static KsWritableFile* FindWritable(OstrelVfsFile* stream) {
  for (KsWritableFile* node = g_writableFiles; node; node = node->next)
    if (node->stream == stream) return node;
  return nullptr;
}

// Walks the links and not the nodes, so the first node is unlinked like any other. It frees only
// the node, does not close the stream, and does nothing for a stream that is not in the list.
void KsStorage_ForgetFile(OstrelVfsFile* stream) {
  KsWritableFile** link = &g_writableFiles;
  while (*link) {
    if ((*link)->stream == stream) {
      KsWritableFile* node = *link;
      *link = node->next;
      std::free(node);
      return;
    }
    link = &(*link)->next;
  }
}

// Returns 1 if any write or the close itself failed, and 0 otherwise, also for null. Data may
// reach the disk only at the close, so a caller that skips this result can miss a lost file.
int KsStorage_CloseGlobalStream(OstrelVfsFile* stream, int remove_on_failure) {
  if (!stream) return 0;
  KsWritableFile* node = FindWritable(stream);
  KsStorageRoot root = node ? node->root : KS_STORAGE_USER;
  char path[1024] = "";
  // Root and path are copied before the close, because the node belongs to the list and ForgetFile
  // frees it.
  if (node) Ostrel_CopyString(path, sizeof path, node->path);
  // The error flag has to be read while the stream is still open.
  int had_error = OstrelVfs_HasError(stream);
  int close_failed = KsFile_Close(stream) != 0;
  if (!had_error && !close_failed) return 0;
  // A stream that is not in the writable list has no path. Its failure is still returned, but
  // nothing is logged or removed.
  if (path[0]) {
    SetLast(root, path);
    Ostrel_LogError("ks.files", "Cannot close output: %s/%s", KsStorage_RootName(root), path);
    if (remove_on_failure && !OstrelVfs_Remove(g_vfs, root, path))
      Ostrel_LogError("ks.files", "Cannot remove failed output: %s/%s", KsStorage_RootName(root), path);
  }
  return 1;
}

int KsStorage_Glob(KsStorageRoot root, const char* pattern_path, OstrelVfsGlobCallback callback, void* user) {
  OstrelVfs* vfs = KsStorage_RootVfs(root);
  if (!vfs || !callback || root > KS_STORAGE_RESOURCE) return 0;
  char normal[1024];
  if (!KsStorage_Normalize(pattern_path, normal, sizeof normal)) return 0;
  const char* relative = normal;
  if (root == KS_STORAGE_USER || root == KS_STORAGE_TEMP) relative = StripDataPrefix(normal);
  char directory[1024] = "";
  const char* pattern = relative;
  const char* slash = std::strrchr(relative, '/');
  if (slash) {
    std::snprintf(directory, sizeof directory, "%.*s", (int)(slash - relative), relative);
    pattern = slash + 1;
  }
  return OstrelVfs_Glob(vfs, root, directory, pattern, OSTREL_VFS_GLOB_FILES | OSTREL_VFS_GLOB_CASE_INSENSITIVE,
                        callback, user);
}

// Tests whether the file can be opened in the front end's edition and closes it again; 0 means
// that it cannot or that no edition is known. One leading mark or backslash is skipped, since
// Normalize refuses both.
int KsStorage_FindMountedCdDrive(const char* path) {
  if (!path) return 0;
  if (path[0] == ':' || path[0] == '\\') ++path;
  KsEditionId edition;
  if (!g_editionSource.frontend_edition || !g_editionSource.frontend_edition(&edition)) return 0;
  OstrelVfsFile* stream = KsStorage_OpenInstallation(edition, path);
  if (!stream) return 0;
  return KsFile_Close(stream) == 0 ? 68 : 0;
}

// A failed content open leaves "ks%02d/" and the data folder path as the
// last path, naming the edition.
const char* KsStorage_LastFilePath(char* out, size_t capacity) {
  if (!out || capacity == 0) return out;
  if (g_lastRoot != KS_STORAGE_ASSET) {
    // A path too long for the message is cut there.
    const char* root = KsStorage_RootName(g_lastRoot);
    // Room left after the root name and the slash: with a capacity of 100, "USER" leaves 95. The
    // test keeps the unsigned subtraction from wrapping in a very small buffer.
    const int room = (int)(capacity > std::strlen(root) + 1 ? capacity - std::strlen(root) - 1 : 0);
    std::snprintf(out, capacity, "%s/%.*s", root, room, g_lastPath);
    return out;
  }
  KsEditionId edition = g_lastInstallation;
  const char* path = g_lastPath;
  static const KsEditionId kEditions[] = {KS_EDITION_93, KS_EDITION_94, KS_EDITION_98};
  for (KsEditionId e : kEditions) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "ks%02d/", KsGameVersion_Year(e) % 100);
    // A prefix such as "ks94/" overrides the last installation, which a failed content open for
    // that edition may not have updated. The prefix is then skipped, as it is no part of the
    // file's path.
    if (StartsWithNoCase(g_lastPath, prefix)) {
      edition = e;
      path = g_lastPath + std::strlen(prefix);
    }
  }
  // The result is ignored because the output is filled in either case.
  KsStorage_InstallationPath(edition, path, out, capacity);
  return out;
}

// Joins the caller's message and the last path, so no other storage call should come between the
// failure and this one. A null message gets a general text.
void KsStorage_Fatal(const char* message, int status) {
  (void)status;  // every fatal request ends the run with exit code 1
  char last[1024];
  KsStorage_LastFilePath(last, sizeof last);
  char text[2048];
  std::snprintf(text, sizeof text, "%s\n\n%s", message ? message : "File operation failed", last);
  Ostrel_LogError("ks.files", "%s", text);
  // The fatal request shows the box and ends the run through the orderly
  // shutdown, so preferences, configuration and audio are closed properly.
  // The game's own stop flag is set too: some of its loops test only that.
  g_quitRequested = 1;
  Ostrel_RequestFatalError("Vantis", text);
}

void KsStorage_SaveFailureBox(const char* path, const char* kept, const char* safe_screen) {
  char failure[1400], shown[1024];
  KsStorage_SaveFailure(nullptr, failure, sizeof failure);
  // Appends to the sentence already in the buffer. That text is always shorter than the buffer, so
  // the size passed is at least 1.
  std::snprintf(failure + std::strlen(failure), sizeof failure - std::strlen(failure), ". %s", kept ? kept : "");
  KsRun_FileFailure(KsStorage_UserFilePath(path, shown, sizeof shown), failure, safe_screen);
}

// The run layer is asked first whether it can hold the failure. Only if it declines does the
// failure become fatal, with the second text.
void KsStorage_FileFailure(const char* problem, const char* fatal_text) {
  char last[1024];
  if (KsRun_HoldFileFailure(KsStorage_LastFilePath(last, sizeof last), problem)) return;
  KsStorage_Fatal(fatal_text, -1);
}

// ---------------------------------------------------------------------------
// Directory listings

struct ListingState {
  KsDirectory* directory;
  // Set when memory runs out, so that OpenDirectory can tell a list cut short from a complete one.
  int failed;
};

// Copies one entry into the growing array. Returning 1 goes on with the listing; 0 is returned
// only when memory runs out.
static int AppendEntry(void* user, const OstrelVfsGlobEntry* entry) {
  ListingState* state = (ListingState*)user;
  KsDirectory* directory = state->directory;
  size_t length = std::strlen(entry->name);
  if (length > sizeof directory->entries[0].name - 1) return 1;  // too long for the entry: skipped
  if (directory->count == directory->capacity) {
    // Starts at 16 entries and doubles to 32, 64 and so on. The result goes into a separate
    // pointer because a failed realloc leaves the old array valid, and the directory must keep it
    // to free it later.
    uint32_t capacity = directory->capacity ? directory->capacity * 2 : 16;
    void* grown = std::realloc(directory->entries, capacity * sizeof(KsDirectoryEntry));
    if (!grown) {
      state->failed = 1;
      return 0;
    }
    directory->entries = (KsDirectoryEntry*)grown;
    directory->capacity = capacity;
  }
  KsDirectoryEntry* out = &directory->entries[directory->count++];
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->name, entry->name, length + 1);
  out->is_directory = entry->is_directory ? 1 : 0;
  out->size = entry->is_directory ? 0 : entry->size;
  return 1;
}

// Reads the whole folder at once, so files added or removed later do not change the list. The
// caller releases it with CloseDirectory.
KsDirectory* KsStorage_OpenDirectory(KsStorageRoot root, const char* path) {
  char resolved[1024];
  if (!KsStorage_ResolveDirectory(root, path, resolved, sizeof resolved)) return nullptr;
  // The zeroed struct is an empty list with its cursor at the start, and its capacity of 0 makes
  // AppendEntry allocate on the first entry.
  KsDirectory* directory = (KsDirectory*)std::calloc(1, sizeof(KsDirectory));
  if (!directory) return nullptr;
  ListingState state = {directory, 0};
  int walked = OstrelVfs_Glob(KsStorage_RootVfs(root), root, resolved, "*",
                              OSTREL_VFS_GLOB_FILES | OSTREL_VFS_GLOB_DIRECTORIES | OSTREL_VFS_GLOB_CASE_INSENSITIVE,
                              AppendEntry, &state);
  // A partial list is dropped and null returned, so that missing entries are not taken for missing
  // files.
  if (!walked || state.failed) {
    KsStorage_CloseDirectory(directory);
    return nullptr;
  }
  return directory;
}

// Copies the next entry out and moves the cursor, so the copy stays valid after the directory is
// closed. At the end it returns 0 and leaves the caller's entry as it was.
int KsStorage_NextEntry(KsDirectory* directory, KsDirectoryEntry* out_entry) {
  if (!directory || !out_entry || directory->cursor >= directory->count) return 0;
  *out_entry = directory->entries[directory->cursor++];
  return 1;
}

// Accepts null. An empty folder has no array, and free takes that null as well.
void KsStorage_CloseDirectory(KsDirectory* directory) {
  if (!directory) return;
  std::free(directory->entries);
  std::free(directory);
}
