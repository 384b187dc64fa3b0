/*
 * Maps paths relative to a few named roots onto host files or a mounted disc image, and offers
 * stream, whole-file, directory and glob operations on them. A call checks its root and mode, then
 * goes to the image if the root has one; otherwise it builds a host path that cannot climb out of
 * the root. On case-insensitive roots a name missing as written is looked up in sorted directory
 * listings, cached per root. Nothing here notices outside changes to a listed directory, so
 * operations that may change a root drop its listings. Streams are wrapped in a handle that keeps
 * end-of-file and error flags between calls.
 */
#include "ostrel/files/vfs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "ostrel/files/iso9660.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"

OstrelVfs g_ostrelVfs;

OstrelVfs* Ostrel_GetVfs(void) { return &g_ostrelVfs; }

// Process-wide, not per instance: while this is null, renames go through SDL_RenamePath.
static OstrelVfsRenameFunction s_rename_function = nullptr;

void OstrelVfs_SetRenameFunction(OstrelVfsRenameFunction function) { s_rename_function = function; }

// A replacement function receives the finished host paths, after root joining and case resolution,
// and its result decides whether OstrelVfs_Rename succeeds.
bool OstrelVfs_HostRename(const char* from, const char* to) {
  return s_rename_function ? s_rename_function(from, to) : SDL_RenamePath(from, to);
}

static void CopyText(char* destination, size_t capacity, const char* source) {
  Ostrel_CopyString(destination, capacity, source);
}

// Turns each "\" into "/" in place. Later steps such as JoinComponent and SyncDirectoryOf look
// only for "/", so stored roots and built paths have to pass through here first.
static void Backslashes(char* text) {
  for (; *text; ++text)
    if (*text == '\\') *text = '/';
}

static int IsSeparator(char c) { return c == '/' || c == '\\'; }

// ---------------------------------------------------------------------------
// Directory caches

static void FreeListing(OstrelVfsDirListing* listing) {
  // Also used on half-built listings: count covers just the entries whose name was stored, so the
  // loop frees no unset pointer.
  for (uint32_t i = 0; i < listing->count; ++i) std::free(listing->entries[i].name);
  std::free(listing->entries);
  std::free(listing->path);
  std::free(listing);
}

// Frees every listing of one root. Entries returned by FindCaseEntry point into these listings and
// must not be used after this call.
void OstrelVfs_DropCache(OstrelVfs* vfs, OstrelVfsRoot root) {
  if (!vfs || root >= OSTREL_VFS_ROOT_COUNT) return;
  OstrelVfsDirListing* listing = vfs->caches[root];
  while (listing) {
    // The link has to be read before the node that holds it is freed.
    OstrelVfsDirListing* next = listing->next;
    FreeListing(listing);
    listing = next;
  }
  vfs->caches[root] = nullptr;
}

static void DropImage(OstrelVfs* vfs, OstrelVfsRoot root) {
  OstrelIso9660_Destroy(vfs->images[root]);
  // A non-null image pointer is what sends Open, Stat and Glob to the disc code, so it must be
  // cleared once the image is destroyed.
  vfs->images[root] = nullptr;
}

// ---------------------------------------------------------------------------
// Set-up

static void CurrentDirectoryOrDot(char* out) {
  char* current = SDL_GetCurrentDirectory();
  // If SDL cannot tell the current directory, "." still gives a usable relative root.
  CopyText(out, OSTREL_VFS_PATH_CAPACITY, current ? current : ".");
  SDL_free(current);
}

// Fills all roots from the description. It first releases the caches and images the instance
// already holds, so the memory must be zeroed or come from an earlier set-up; stray pointers would
// be freed.
static void InitRoots(OstrelVfs* vfs, const OstrelVfsDesc* desc) {
  for (uint32_t root = 0; root < OSTREL_VFS_ROOT_COUNT; ++root) {
    OstrelVfs_DropCache(vfs, root);
    DropImage(vfs, root);
    vfs->options[root] = 0;
  }
  if (desc && desc->asset_root && desc->asset_root[0])
    CopyText(vfs->roots[OSTREL_VFS_ROOT_ASSET], OSTREL_VFS_PATH_CAPACITY, desc->asset_root);
  else
    CurrentDirectoryOrDot(vfs->roots[OSTREL_VFS_ROOT_ASSET]);
  if (desc && desc->resource_root && desc->resource_root[0])
    CopyText(vfs->roots[OSTREL_VFS_ROOT_RESOURCE], OSTREL_VFS_PATH_CAPACITY, desc->resource_root);
  else
    CurrentDirectoryOrDot(vfs->roots[OSTREL_VFS_ROOT_RESOURCE]);

  char* user = vfs->roots[OSTREL_VFS_ROOT_USER];
  // A null user root and an empty one differ: null asks SDL for the per-user preference folder,
  // with "ostrel" standing in for a missing organisation or application, while "" means the
  // current directory.
  if (!desc || !desc->user_root) {
    const char* organisation = desc && desc->organisation ? desc->organisation : "ostrel";
    const char* application = desc && desc->application ? desc->application : "ostrel";
    char* pref = SDL_GetPrefPath(organisation, application);
    if (pref)
      CopyText(user, OSTREL_VFS_PATH_CAPACITY, pref);
    else
      CurrentDirectoryOrDot(user);
    SDL_free(pref);
  } else if (!desc->user_root[0]) {
    CurrentDirectoryOrDot(user);
  } else {
    CopyText(user, OSTREL_VFS_PATH_CAPACITY, desc->user_root);
  }

  char* working = vfs->roots[OSTREL_VFS_ROOT_WORKING];
  // A null working root copies the user root, so the user root must be settled before this point.
  // An empty string again means the current directory.
  if (!desc || !desc->working_root)
    CopyText(working, OSTREL_VFS_PATH_CAPACITY, user);
  else if (!desc->working_root[0])
    CurrentDirectoryOrDot(working);
  else
    CopyText(working, OSTREL_VFS_PATH_CAPACITY, desc->working_root);

  for (uint32_t root = 0; root < OSTREL_VFS_ROOT_COUNT; ++root) Backslashes(vfs->roots[root]);
}

// Sets up storage owned by the caller, which must be zeroed or already initialised, because the
// old caches and images are released first.
void OstrelVfs_Init(OstrelVfs* vfs, const OstrelVfsDesc* desc) {
  if (!vfs) return;
  InitRoots(vfs, desc);
}

OstrelVfs* OstrelVfs_Create(const OstrelVfsDesc* desc) {
  // Zeroed memory is required here: InitRoots walks the cache and image pointers before it sets
  // them.
  OstrelVfs* vfs = (OstrelVfs*)std::calloc(1, sizeof(OstrelVfs));
  if (!vfs) return nullptr;
  InitRoots(vfs, desc);
  return vfs;
}

// Releases caches and images and resets the options but leaves the root strings and the structure
// itself. This suits instances that were not allocated by OstrelVfs_Create.
void OstrelVfs_DeinitInternal(OstrelVfs* vfs) {
  if (!vfs) return;
  for (uint32_t root = 0; root < OSTREL_VFS_ROOT_COUNT; ++root) {
    OstrelVfs_DropCache(vfs, root);
    DropImage(vfs, root);
    vfs->options[root] = 0;
  }
}

// Only for instances from OstrelVfs_Create, since the structure itself goes back to the heap.
void OstrelVfs_Destroy(OstrelVfs* vfs) {
  if (!vfs) return;
  OstrelVfs_DeinitInternal(vfs);
  std::free(vfs);
}

// Sets up the shared instance. The user and working roots stay null in the description, so the
// user root becomes the preference folder and the working root follows it.
void Ostrel_InitVfs(const OstrelInitDesc* init_desc) {
  OstrelVfsDesc desc;
  std::memset(&desc, 0, sizeof desc);
  if (init_desc) {
    desc.organisation = init_desc->organisation;
    desc.application = init_desc->application;
    desc.asset_root = init_desc->asset_root;
    desc.resource_root = init_desc->resource_root;
  }
  InitRoots(&g_ostrelVfs, &desc);
}

const char* Ostrel_AssetRoot(void) { return g_ostrelVfs.roots[OSTREL_VFS_ROOT_ASSET]; }
const char* Ostrel_UserPath(void) { return g_ostrelVfs.roots[OSTREL_VFS_ROOT_USER]; }
const char* Ostrel_ResourceRoot(void) { return g_ostrelVfs.roots[OSTREL_VFS_ROOT_RESOURCE]; }

// Only these two roots can be moved or turned into a disc image after set-up; the user and working
// roots keep what InitRoots gave them.
static int SettableRoot(OstrelVfsRoot root) {
  return root == OSTREL_VFS_ROOT_ASSET || root == OSTREL_VFS_ROOT_RESOURCE;
}

// Points a root at a host directory. Existence is not checked. The root's options survive the
// change, while its listings and any mounted image are dropped because they belong to the old
// location.
int OstrelVfs_SetRoot(OstrelVfs* vfs, OstrelVfsRoot root, const char* path) {
  if (!vfs || !SettableRoot(root) || !path || !path[0]) return 0;
  // An overlong path is refused before anything changes, so the old root stays in force.
  if (std::strlen(path) >= OSTREL_VFS_PATH_CAPACITY) return 0;
  CopyText(vfs->roots[root], OSTREL_VFS_PATH_CAPACITY, path);
  Backslashes(vfs->roots[root]);
  OstrelVfs_DropCache(vfs, root);
  DropImage(vfs, root);
  return 1;
}

int OstrelVfs_SetDiscRoot(OstrelVfs* vfs, OstrelVfsRoot root, const char* image_path) {
  if (!vfs || !SettableRoot(root) || !image_path || !image_path[0]) return 0;
  if (std::strlen(image_path) > OSTREL_VFS_PATH_CAPACITY - 1) return 0;
  // The new image is opened before the old state is released, so a failed mount leaves the root as
  // it was.
  OstrelIso9660* image = OstrelIso9660_Open(image_path);
  if (!image) return 0;
  OstrelVfs_DropCache(vfs, root);
  DropImage(vfs, root);
  vfs->images[root] = image;
  // The root string then names the image file itself, which is what Ostrel_AssetRoot or
  // Ostrel_ResourceRoot will return.
  CopyText(vfs->roots[root], OSTREL_VFS_PATH_CAPACITY, image_path);
  Backslashes(vfs->roots[root]);
  return 1;
}

int OstrelVfs_SetRootOptions(OstrelVfs* vfs, OstrelVfsRoot root, uint32_t options) {
  // Only 0 and 1 are accepted as option values. Setting the value already in force returns success
  // and keeps the cached listings.
  if (!vfs || root >= OSTREL_VFS_ROOT_COUNT || options > 1) return 0;
  if (vfs->options[root] == options) return 1;
  OstrelVfs_DropCache(vfs, root);
  vfs->options[root] = options;
  return 1;
}

static int CaseInsensitive(const OstrelVfs* vfs, OstrelVfsRoot root) {
  return (vfs->options[root] & OSTREL_VFS_OPTION_CASE_INSENSITIVE) != 0;
}

// ---------------------------------------------------------------------------
// Paths

// 1 when the path holds a ".." component (either separator).
static int HasParentComponent(const char* path) {
  // Compares whole components, so "a/../b" and "..\b" are caught while "a..b" and "..." are not.
  const char* p = path;
  while (*p) {
    while (IsSeparator(*p)) ++p;
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    if (p - start == 2 && start[0] == '.' && start[1] == '.') return 1;
  }
  return 0;
}

// Joins a root and a relative path into out, with "/" throughout. With root "/data", the path
// "\maps\a.txt" gives "/data/maps/a.txt". A null or empty path gives the root with a trailing "/".
// Leading separators are skipped first, so a path that looks absolute still lands under the root.
int Ostrel_BuildPath(const OstrelVfs* vfs, OstrelVfsRoot root, const char* path, char* out, size_t capacity) {
  if (!vfs || root >= OSTREL_VFS_ROOT_COUNT || !out || capacity == 0) return 0;
  const char* base = vfs->roots[root];
  if (!base[0]) return 0;
  if (!path) path = "";
  while (IsSeparator(*path)) ++path;
  // Paths never climb out of their root.
  if (HasParentComponent(path)) {
    SDL_SetError("path '%s' leaves its root", path);
    return 0;
  }
  size_t base_length = std::strlen(base);
  // A root such as "/" already ends in a separator, so a second one is not added.
  const char* format = IsSeparator(base[base_length - 1]) ? "%s%s" : "%s/%s";
  int written = std::snprintf(out, capacity, format, base, path);
  // The extra limit applies even when the caller's buffer is larger, because other functions copy
  // built paths into buffers of OSTREL_VFS_PATH_CAPACITY bytes.
  if (written < 0 || (size_t)written >= capacity || (size_t)written >= OSTREL_VFS_PATH_CAPACITY) {
    SDL_SetError("path is too long");
    out[0] = '\0';
    return 0;
  }
  Backslashes(out);
  return 1;
}

// Any failure to query the path counts as "does not exist", including one caused by missing
// access.
static int PathType(const char* path, SDL_PathInfo* info_out = nullptr) {
  SDL_PathInfo info = {};
  if (!SDL_GetPathInfo(path, &info)) return SDL_PATHTYPE_NONE;
  if (info_out) *info_out = info;
  return info.type;
}

static int ExistsAsWritten(const char* path) { return PathType(path) != SDL_PATHTYPE_NONE; }

// Case-insensitive name order with an exact comparison between names that
// differ only in case.
static int CompareCaseNames(const char* a, const char* b) {
  // Sorting by the folded comparison first keeps names that differ only in case next to each
  // other, which the duplicate scan and the binary search both need. The exact tie-break makes the
  // order independent of how the host lists them.
  int folded = SDL_strcasecmp(a, b);
  if (folded != 0) return folded;
  return std::strcmp(a, b);
}

static int CompareCaseEntries(const void* a, const void* b) {
  return CompareCaseNames(((const OstrelVfsDirEntry*)a)->name, ((const OstrelVfsDirEntry*)b)->name);
}

// Carries the listing through SDL's enumeration callback; failed is set when an allocation fails
// there.
struct CollectState {
  OstrelVfsDirListing* listing;
  int failed;
};

static SDL_EnumerationResult CollectCaseEntry(void* user, const char*, const char* name) {
  CollectState* state = (CollectState*)user;
  OstrelVfsDirListing* listing = state->listing;
  if (listing->count == listing->capacity) {
    // Room for 32 entries at first, then doubled: 32, 64, 128.
    uint32_t capacity = listing->capacity ? listing->capacity * 2 : 32;
    void* grown = std::realloc(listing->entries, capacity * sizeof(OstrelVfsDirEntry));
    // After a failed realloc the old block is still valid and still owned by the listing, so
    // FreeListing can release it.
    if (!grown) {
      state->failed = 1;
      return SDL_ENUM_FAILURE;
    }
    listing->entries = (OstrelVfsDirEntry*)grown;
    listing->capacity = capacity;
  }
  char* owned = (char*)std::malloc(std::strlen(name) + 1);
  if (!owned) {
    state->failed = 1;
    return SDL_ENUM_FAILURE;
  }
  std::strcpy(owned, name);
  listing->entries[listing->count].name = owned;
  listing->entries[listing->count].ambiguous = 0;
  // Counted only after the name is stored, which keeps a partly filled listing fit for
  // FreeListing.
  listing->count++;
  return SDL_ENUM_CONTINUE;
}

// Returns the cached listing of a directory, or reads, sorts and links a new one. The lookup
// compares the directory text exactly. The root's cache owns the result, which lives until
// OstrelVfs_DropCache.
static OstrelVfsDirListing* FindOrMakeListing(OstrelVfs* vfs, OstrelVfsRoot root, const char* directory) {
  for (OstrelVfsDirListing* listing = vfs->caches[root]; listing; listing = listing->next)
    if (std::strcmp(listing->path, directory) == 0) return listing;

  OstrelVfsDirListing* listing = (OstrelVfsDirListing*)std::calloc(1, sizeof(OstrelVfsDirListing));
  if (!listing) return nullptr;
  listing->path = (char*)std::malloc(std::strlen(directory) + 1);
  if (!listing->path) {
    std::free(listing);
    return nullptr;
  }
  std::strcpy(listing->path, directory);
  CollectState state = {listing, 0};
  // A directory that cannot be read in full is not cached, so a later lookup tries again.
  if (!SDL_EnumerateDirectory(directory, CollectCaseEntry, &state) || state.failed) {
    FreeListing(listing);
    return nullptr;
  }
  if (listing->count > 1) std::qsort(listing->entries, listing->count, sizeof(OstrelVfsDirEntry), CompareCaseEntries);
  // Walks runs of names equal apart from case. Sorted "MAP", "Map", "map", "menu" give i = 0 and j
  // = 3, so the first three are marked ambiguous and the scan goes on at "menu". Every member is
  // marked because a lookup may start from any spelling.
  uint32_t i = 0;
  while (i < listing->count) {
    uint32_t j = i + 1;
    while (j < listing->count && SDL_strcasecmp(listing->entries[i].name, listing->entries[j].name) == 0) ++j;
    if (j - i >= 2) {
      for (uint32_t k = i; k < j; ++k) listing->entries[k].ambiguous = 1;
      Ostrel_LogWarn("ostrel.vfs", "ambiguous case-insensitive names in '%s': '%s' and '%s'", directory,
                     listing->entries[i].name, listing->entries[i + 1].name);
    }
    i = j;
  }
  listing->next = vfs->caches[root];
  vfs->caches[root] = listing;
  return listing;
}

// Binary search for the first entry whose folded name is not below the wanted one. In a run of
// equal names it returns the first, which is enough because the whole run carries the ambiguous
// mark.
static const OstrelVfsDirEntry* FindCaseEntry(const OstrelVfsDirListing* listing, const char* name) {
  uint32_t low = 0, high = listing->count;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    if (SDL_strcasecmp(listing->entries[middle].name, name) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  if (low < listing->count && SDL_strcasecmp(listing->entries[low].name, name) == 0) return &listing->entries[low];
  return nullptr;
}

// The component is given by length because it is a slice of a longer path with no terminator of
// its own. Returns 0 instead of accepting a cut-off result.
static int JoinComponent(char* candidate, size_t capacity, const char* base, const char* component, size_t length) {
  size_t base_length = std::strlen(base);
  const char* separator = base_length > 0 && base[base_length - 1] == '/' ? "" : "/";
  int written = std::snprintf(candidate, capacity, "%s%s%.*s", base, separator, (int)length, component);
  return written >= 0 && (size_t)written < capacity && (size_t)written < OSTREL_VFS_PATH_CAPACITY;
}

// Finds the on-disk spelling of a path, one component at a time. With root "/r" and "maps/a.txt"
// on disk, "Maps/A.TXT" first tries "/r/Maps", finds "maps" in the listing of "/r", then repeats
// inside "/r/maps" and returns "/r/maps/a.txt". It returns 0 on roots without the case-insensitive
// option, and the mode decides whether missing components are accepted.
int Ostrel_ResolveCasePath(OstrelVfs* vfs, OstrelVfsRoot root, const char* path, int mode, char* out,
                           size_t capacity) {
  if (!vfs || root >= OSTREL_VFS_ROOT_COUNT || !out || capacity == 0 || !CaseInsensitive(vfs, root)) return 0;
  // A non-empty root is also what makes it valid to look at the last character of base further
  // down.
  if (!vfs->roots[root][0]) return 0;
  char base[OSTREL_VFS_PATH_CAPACITY];
  char rest[OSTREL_VFS_PATH_CAPACITY];
  if (std::strlen(vfs->roots[root]) > OSTREL_VFS_PATH_CAPACITY - 1) return 0;
  CopyText(base, sizeof base, vfs->roots[root]);
  if (!path) path = "";
  while (IsSeparator(*path)) ++path;
  if (std::strlen(path) > OSTREL_VFS_PATH_CAPACITY - 1) return 0;
  CopyText(rest, sizeof rest, path);
  Backslashes(rest);
  if (HasParentComponent(rest)) return 0;

  const char* p = rest;
  while (*p == '/') ++p;
  while (*p) {
    const char* component = p;
    while (*p && *p != '/') ++p;
    size_t length = (size_t)(p - component);
    while (*p == '/') ++p;
    // Separators after the component were skipped first, so in "saves/" the component "saves"
    // still counts as the last.
    int is_last = *p == '\0';

    char candidate[OSTREL_VFS_PATH_CAPACITY];
    if (!JoinComponent(candidate, sizeof candidate, base, component, length)) return 0;
    // The name as written is tried before the listing, so an exact match wins even when other
    // names differ from it only in case.
    int type = PathType(candidate);
    if (type == SDL_PATHTYPE_NONE) {
      if ((length == 1 && component[0] == '.') || (length == 2 && component[0] == '.' && component[1] == '.'))
        return 0;
      char name[OSTREL_VFS_PATH_CAPACITY];
      std::snprintf(name, sizeof name, "%.*s", (int)length, component);
      const OstrelVfsDirListing* listing = FindOrMakeListing(vfs, root, base);
      const OstrelVfsDirEntry* entry = listing ? FindCaseEntry(listing, name) : nullptr;
      if (entry) {
        // With several candidates and no exact match there is no basis for a choice, so the lookup
        // fails.
        if (entry->ambiguous) return 0;
        if (!JoinComponent(candidate, sizeof candidate, base, entry->name, std::strlen(entry->name))) return 0;
        // The listing may be older than the disk, so the name found in it is checked again.
        type = PathType(candidate);
        if (type == SDL_PATHTYPE_NONE) return 0;
      } else {
        // One mode accepts a missing last component, the other a missing tail of any length. The
        // component pointer runs to the end of rest, so with base "/r/maps" and "New/x.txt" left
        // over the result is "/r/maps/New/x.txt".
        if (mode == OSTREL_VFS_RESOLVE_TAIL_MAY_BE_MISSING ||
            (mode == OSTREL_VFS_RESOLVE_LAST_MAY_BE_MISSING && is_last)) {
          // The rest of the path stays as written.
          int written = std::snprintf(out, capacity, "%s%s%s", base, base[std::strlen(base) - 1] == '/' ? "" : "/",
                                      component);
          if (written < 0 || (size_t)written >= capacity || (size_t)written >= OSTREL_VFS_PATH_CAPACITY) return 0;
          // Drops trailing separators, so a missing "New/" comes out as "New".
          size_t out_length = std::strlen(out);
          while (out_length > 0 && out[out_length - 1] == '/') out[--out_length] = '\0';
          return 1;
        }
        return 0;
      }
    }
    // Only a directory can have further components below it.
    if (!is_last && type != SDL_PATHTYPE_DIRECTORY) return 0;
    CopyText(base, sizeof base, candidate);
  }
  if (std::strlen(base) >= capacity) return 0;
  CopyText(out, capacity, base);
  return 1;
}

// ---------------------------------------------------------------------------
// Files

static const char* ModeText(OstrelVfsOpenMode mode) {
  switch (mode) {
    case OSTREL_VFS_READ: return "rb";
    case OSTREL_VFS_WRITE: return "wb";
    case OSTREL_VFS_UPDATE: return "r+b";
    case OSTREL_VFS_CREATE_UPDATE: return "w+b";
    case OSTREL_VFS_APPEND: return "ab";
    default: return nullptr;
  }
}

// The modes that may bring a new file into being; OSTREL_VFS_UPDATE needs an existing one.
static int CreatingMode(OstrelVfsOpenMode mode) {
  return mode == OSTREL_VFS_WRITE || mode == OSTREL_VFS_CREATE_UPDATE || mode == OSTREL_VFS_APPEND;
}

// Takes over the stream: if the handle cannot be allocated the stream is closed here, so the
// caller has nothing to release.
static OstrelVfsFile* WrapStream(SDL_IOStream* stream) {
  OstrelVfsFile* file = (OstrelVfsFile*)std::calloc(1, sizeof(OstrelVfsFile));
  if (!file) {
    SDL_CloseIO(stream);
    SDL_OutOfMemory();
    return nullptr;
  }
  file->stream = stream;
  return file;
}

// Opens a file on any root and hands the caller a handle to pass to OstrelVfs_Close. On failure
// the out pointer is null. Disc images and the resource root accept only OSTREL_VFS_READ.
int OstrelVfs_Open(OstrelVfs* vfs, OstrelVfsRoot root, const char* path, OstrelVfsOpenMode mode,
                   OstrelVfsFile** out_file) {
  if (out_file) *out_file = nullptr;
  if (!vfs || !out_file || root >= OSTREL_VFS_ROOT_COUNT || !ModeText(mode)) return 0;
  if (vfs->images[root]) {
    if (mode != OSTREL_VFS_READ || !path) return 0;
    SDL_IOStream* stream = OstrelIso9660_OpenFile(vfs->images[root], path, CaseInsensitive(vfs, root));
    if (!stream) return 0;
    *out_file = WrapStream(stream);
    return *out_file != nullptr;
  }
  if (root == OSTREL_VFS_ROOT_RESOURCE && mode != OSTREL_VFS_READ) return 0;
  char full[OSTREL_VFS_PATH_CAPACITY];
  if (!Ostrel_BuildPath(vfs, root, path, full, sizeof full)) return 0;
  int insensitive = CaseInsensitive(vfs, root);
  char resolved[OSTREL_VFS_PATH_CAPACITY];
  const char* target = full;
  // Creating modes resolve the name before opening. Opening "Save.dat" directly beside an existing
  // "save.dat" would create a second file on a case-sensitive host and leave the two names
  // ambiguous.
  if (CreatingMode(mode) && insensitive) {
    if (!Ostrel_ResolveCasePath(vfs, root, path, OSTREL_VFS_RESOLVE_LAST_MAY_BE_MISSING, resolved, sizeof resolved))
      return 0;
    target = resolved;
  }
  SDL_IOStream* stream = SDL_IOFromFile(target, ModeText(mode));
  // Reading and updating try the path as written first and pay for the case lookup only when that
  // fails.
  if (!stream && insensitive) {
    char first_error[256];
    // The lookup and the second attempt can overwrite SDL's error text, so the first message is
    // kept and put back if the retry fails too.
    CopyText(first_error, sizeof first_error, SDL_GetError());
    int resolve_mode = CreatingMode(mode) ? OSTREL_VFS_RESOLVE_LAST_MAY_BE_MISSING : OSTREL_VFS_RESOLVE_EXISTING;
    // A file that exists as written failed for some other reason, and resolving it would only
    // return the same path.
    if (!ExistsAsWritten(full) && Ostrel_ResolveCasePath(vfs, root, path, resolve_mode, resolved, sizeof resolved))
      stream = SDL_IOFromFile(resolved, ModeText(mode));
    if (!stream) SDL_SetError("%s", first_error);
  }
  if (!stream) return 0;
  // The open may have created a file that the cached listings lack.
  if (mode != OSTREL_VFS_READ) OstrelVfs_DropCache(vfs, root);
  *out_file = WrapStream(stream);
  return *out_file != nullptr;
}

// Succeeds only when the full size was read. Asking for 16 bytes with 10 left returns 0, sets eof
// and reports 10 in out_count, so callers that accept partial data must look at the count.
int OstrelVfs_Read(OstrelVfsFile* file, void* buffer, size_t size, size_t* out_count) {
  if (out_count) *out_count = 0;
  if (!file) return 0;
  if (!file->stream || (!buffer && size > 0)) {
    file->error = 1;
    return 0;
  }
  if (size == 0) return 1;
  // A stream may deliver fewer bytes than asked before it reports the end,
  // so keep reading until it delivers nothing.
  size_t count = 0;
  while (count < size) {
    size_t got = SDL_ReadIO(file->stream, (char*)buffer + count, size - count);
    if (got == 0) break;
    count += got;
  }
  if (out_count) *out_count = count;
  // A short count alone does not tell the end of the file from a failure; the stream's status
  // does.
  SDL_IOStatus status = SDL_GetIOStatus(file->stream);
  if (count < size) {
    if (status == SDL_IO_STATUS_EOF)
      file->eof = 1;
    else
      file->error = 1;
    return 0;
  }
  // A full count with an end status is still a success, and eof stays clear until a later read
  // comes up short.
  if (status != SDL_IO_STATUS_READY && status != SDL_IO_STATUS_EOF) {
    file->error = 1;
    return 0;
  }
  return 1;
}

int OstrelVfs_Write(OstrelVfsFile* file, const void* data, size_t size, size_t* out_count) {
  if (out_count) *out_count = 0;
  if (!file) return 0;
  if (!file->stream || (!data && size > 0)) {
    file->error = 1;
    return 0;
  }
  if (size == 0) return 1;
  // Unlike reading, there is no loop: a single short write counts as an error.
  size_t count = SDL_WriteIO(file->stream, data, size);
  if (out_count) *out_count = count;
  if (count < size) {
    file->error = 1;
    return 0;
  }
  return 1;
}

int OstrelVfs_Seek(OstrelVfsFile* file, int64_t offset, int whence) {
  if (!file) return 0;
  if (!file->stream || whence < 0 || whence > 2) {
    file->error = 1;
    return 0;
  }
  // The numbers 0, 1 and 2 mean start, current position and end.
  SDL_IOWhence sdl_whence = whence == 0 ? SDL_IO_SEEK_SET : whence == 1 ? SDL_IO_SEEK_CUR : SDL_IO_SEEK_END;
  if (SDL_SeekIO(file->stream, offset, sdl_whence) < 0) {
    file->error = 1;
    return 0;
  }
  // Moving the position ends the end-of-file state, but an earlier error stays until
  // OstrelVfs_ClearError.
  file->eof = 0;
  return 1;
}

int64_t OstrelVfs_Tell(OstrelVfsFile* file) {
  if (!file) return -1;
  if (!file->stream) {
    file->error = 1;
    return -1;
  }
  int64_t position = SDL_TellIO(file->stream);
  if (position < 0) {
    file->error = 1;
    return -1;
  }
  return position;
}

int64_t OstrelVfs_GetSize(OstrelVfsFile* file) {
  if (!file) return -1;
  if (!file->stream) {
    file->error = 1;
    return -1;
  }
  int64_t size = SDL_GetIOSize(file->stream);
  if (size >= 0) return size;
  // Streams that cannot report a size are measured by seeking to the end and back. The old
  // position must be restored, or the caller's next read would start at the end.
  int64_t position = SDL_TellIO(file->stream);
  if (position < 0 || SDL_SeekIO(file->stream, 0, SDL_IO_SEEK_END) < 0) {
    file->error = 1;
    return -1;
  }
  size = SDL_TellIO(file->stream);
  if (SDL_SeekIO(file->stream, position, SDL_IO_SEEK_SET) < 0 || size < 0) {
    file->error = 1;
    return -1;
  }
  file->eof = 0;
  return size;
}

// Reads one line byte by byte and keeps its newline, with "\r\n" stored as "\n": "ab\r\n" becomes
// "ab\n". A line too long for the buffer arrives in pieces; with capacity 4, "abcdef\n" gives
// "abc", "def", "\n". A last line without a newline still returns 1, and the next call returns 0.
int OstrelVfs_ReadLine(OstrelVfsFile* file, char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  buffer[0] = '\0';
  if (!file || capacity == 1) return 0;
  size_t stored = 0;
  while (stored < capacity - 1) {
    char c;
    if (!OstrelVfs_Read(file, &c, 1, nullptr)) break;
    if (c == '\n') {
      if (stored > 0 && buffer[stored - 1] == '\r') --stored;
      buffer[stored++] = '\n';
      break;
    }
    buffer[stored++] = c;
  }
  buffer[stored] = '\0';
  return stored > 0;
}

int OstrelVfs_Flush(OstrelVfsFile* file) {
  if (!file) return 0;
  if (!file->stream || !SDL_FlushIO(file->stream)) {
    file->error = 1;
    return 0;
  }
  return 1;
}

int OstrelVfs_Eof(const OstrelVfsFile* file) { return file ? file->eof : 0; }
// A null handle reports an error but no end of file, so a loop waiting only for eof would not stop
// on it.
int OstrelVfs_HasError(const OstrelVfsFile* file) { return file ? file->error : 1; }

void OstrelVfs_ClearError(OstrelVfsFile* file) {
  if (!file) return;
  file->eof = 0;
  file->error = 0;
}

// The handle is freed whatever the result. The result still matters after writing, because
// buffered data may fail to reach the file only at this point.
int OstrelVfs_Close(OstrelVfsFile* file) {
  if (!file) return 0;
  int result = file->stream ? (SDL_CloseIO(file->stream) ? 1 : 0) : 1;
  std::free(file);
  return result;
}

// ---------------------------------------------------------------------------
// Whole files and paths

int OstrelVfs_ReadAll(OstrelVfs* vfs, OstrelVfsRoot root, const char* path, size_t max_size, void** out_data,
                      size_t* out_size) {
  if (out_data) *out_data = nullptr;
  if (out_size) *out_size = 0;
  if (!out_data || !out_size) return 0;
  OstrelVfsFile* file = nullptr;
  if (!OstrelVfs_Open(vfs, root, path, OSTREL_VFS_READ, &file)) return 0;
  int64_t size = OstrelVfs_GetSize(file);
  // An empty file or one of unknown size is reported as a failure. A max_size of 0 means no limit.
  // The SIZE_MAX test matters where size_t is narrower than 64 bits.
  if (size <= 0 || (max_size > 0 && (uint64_t)size > max_size) || (uint64_t)size > SIZE_MAX) {
    OstrelVfs_Close(file);
    return 0;
  }
  void* data = std::malloc((size_t)size);
  if (!data) {
    OstrelVfs_Close(file);
    return 0;
  }
  int read = OstrelVfs_Read(file, data, (size_t)size, nullptr);
  int closed = OstrelVfs_Close(file);
  // The out values are set only after both the read and the close succeed. The caller then owns
  // the block and releases it with free; no terminator is added to the data.
  if (!read || !closed) {
    std::free(data);
    return 0;
  }
  *out_data = data;
  *out_size = (size_t)size;
  return 1;
}

// Builds the path and, on a case-insensitive root where it does not exist as
// written, resolves it with the given mode.
static int PlainPath(OstrelVfs* vfs, OstrelVfsRoot root, const char* path, int resolve_mode, char* out) {
  if (!Ostrel_BuildPath(vfs, root, path, out, OSTREL_VFS_PATH_CAPACITY)) return 0;
  if (CaseInsensitive(vfs, root) && !ExistsAsWritten(out)) {
    char resolved[OSTREL_VFS_PATH_CAPACITY];
    // If resolving fails, only OSTREL_VFS_RESOLVE_EXISTING makes the call fail. In the other modes
    // out keeps the path as written.
    if (Ostrel_ResolveCasePath(vfs, root, path, resolve_mode, resolved, sizeof resolved))
      CopyText(out, OSTREL_VFS_PATH_CAPACITY, resolved);
    else if (resolve_mode == OSTREL_VFS_RESOLVE_EXISTING)
      return 0;
  }
  return 1;
}

int OstrelVfs_Stat(OstrelVfs* vfs, OstrelVfsRoot root, const char* path, OstrelVfsStat* out) {
  // Cleared before the checks, so a caller that ignores the result sees a missing, empty file.
  if (out) std::memset(out, 0, sizeof *out);
  if (!vfs || !out || root >= OSTREL_VFS_ROOT_COUNT) return 0;
  if (vfs->images[root]) return OstrelIso9660_Stat(vfs->images[root], path, CaseInsensitive(vfs, root), out);
  char full[OSTREL_VFS_PATH_CAPACITY];
  if (!PlainPath(vfs, root, path, OSTREL_VFS_RESOLVE_EXISTING, full)) return 0;
  SDL_PathInfo info = {};
  if (!SDL_GetPathInfo(full, &info) || info.type == SDL_PATHTYPE_NONE) return 0;
  out->exists = 1;
  out->is_directory = info.type == SDL_PATHTYPE_DIRECTORY;
  out->size = info.size;
  return 1;
}

int OstrelVfs_Exists(OstrelVfs* vfs, OstrelVfsRoot root, const char* path) {
  OstrelVfsStat stat;
  return OstrelVfs_Stat(vfs, root, path, &stat) && stat.exists;
}

// The shared gate for creating, removing and renaming: the resource root and roots backed by a
// disc image are read-only.
static int WritableRoot(const OstrelVfs* vfs, OstrelVfsRoot root) {
  return vfs && root < OSTREL_VFS_ROOT_COUNT && root != OSTREL_VFS_ROOT_RESOURCE && !vfs->images[root];
}

int OstrelVfs_CreateDirectory(OstrelVfs* vfs, OstrelVfsRoot root, const char* path) {
  if (!WritableRoot(vfs, root) || !path || !path[0]) return 0;
  char full[OSTREL_VFS_PATH_CAPACITY];
  // A missing tail is accepted so that existing parents keep their spelling: with "saves" on disk,
  // "Saves/new/a" becomes "saves/new/a".
  if (!PlainPath(vfs, root, path, OSTREL_VFS_RESOLVE_TAIL_MAY_BE_MISSING, full)) return 0;
  if (!SDL_CreateDirectory(full)) return 0;
  OstrelVfs_DropCache(vfs, root);
  return 1;
}

int OstrelVfs_Remove(OstrelVfs* vfs, OstrelVfsRoot root, const char* path) {
  if (!WritableRoot(vfs, root)) return 0;
  char full[OSTREL_VFS_PATH_CAPACITY];
  if (!Ostrel_BuildPath(vfs, root, path, full, sizeof full)) return 0;
  if (CaseInsensitive(vfs, root) && !ExistsAsWritten(full)) {
    char resolved[OSTREL_VFS_PATH_CAPACITY];
    if (Ostrel_ResolveCasePath(vfs, root, path, OSTREL_VFS_RESOLVE_EXISTING, resolved, sizeof resolved))
      CopyText(full, sizeof full, resolved);
  }
  if (!SDL_RemovePath(full)) return 0;
  OstrelVfs_DropCache(vfs, root);
  return 1;
}

int OstrelVfs_Rename(OstrelVfs* vfs, OstrelVfsRoot root, const char* from, const char* to) {
  if (!WritableRoot(vfs, root) || !from || !to) return 0;
  char source[OSTREL_VFS_PATH_CAPACITY];
  char target[OSTREL_VFS_PATH_CAPACITY];
  if (!Ostrel_BuildPath(vfs, root, from, source, sizeof source)) return 0;
  if (!Ostrel_BuildPath(vfs, root, to, target, sizeof target)) return 0;
  int insensitive = CaseInsensitive(vfs, root);
  char resolved[OSTREL_VFS_PATH_CAPACITY];
  if (insensitive && !ExistsAsWritten(source) &&
      Ostrel_ResolveCasePath(vfs, root, from, OSTREL_VFS_RESOLVE_EXISTING, resolved, sizeof resolved))
    CopyText(source, sizeof source, resolved);
  // The last component of the target may be missing, but its parents must resolve. An existing
  // target that differs only in case is found here, so the rename goes to that file's spelling.
  if (insensitive && !ExistsAsWritten(target) &&
      Ostrel_ResolveCasePath(vfs, root, to, OSTREL_VFS_RESOLVE_LAST_MAY_BE_MISSING, resolved, sizeof resolved))
    CopyText(target, sizeof target, resolved);
  if (!OstrelVfs_HostRename(source, target)) return 0;
  OstrelVfs_DropCache(vfs, root);
  return 1;
}

// Pushes a written file's data to the disk before it replaces the old one.
static int SyncStream(SDL_IOStream* stream) {
  // Which property is set depends on how SDL opened the stream, so a native handle is tried first
  // and a stdio file second. With neither, the result is 0, and OstrelVfs_WriteAllAtomic treats
  // that as a failed write. The stream must still be open and already flushed, since the sync
  // covers only data the system has received.
  SDL_PropertiesID props = SDL_GetIOProperties(stream);
#if defined(_WIN32)
  HANDLE handle = (HANDLE)SDL_GetPointerProperty(props, SDL_PROP_IOSTREAM_WINDOWS_HANDLE_POINTER, nullptr);
  if (handle) return FlushFileBuffers(handle) ? 1 : 0;
  FILE* fp = (FILE*)SDL_GetPointerProperty(props, SDL_PROP_IOSTREAM_STDIO_FILE_POINTER, nullptr);
  if (fp) return _commit(_fileno(fp)) == 0;
  return 0;
#else
  int fd = (int)SDL_GetNumberProperty(props, SDL_PROP_IOSTREAM_FILE_DESCRIPTOR_NUMBER, -1);
  if (fd < 0) {
    FILE* fp = (FILE*)SDL_GetPointerProperty(props, SDL_PROP_IOSTREAM_STDIO_FILE_POINTER, nullptr);
    if (fp) fd = fileno(fp);
  }
  if (fd < 0) return 0;
  return fsync(fd) == 0;
#endif
}

// Makes a rename inside a directory durable (a no-op where renames are).
static void SyncDirectoryOf(const char* path) {
#if !defined(_WIN32)
  char directory[OSTREL_VFS_PATH_CAPACITY];
  CopyText(directory, sizeof directory, path);
  char* slash = std::strrchr(directory, '/');
  if (!slash) return;
  // For a file directly under "/" the slash itself is the directory and must stay; otherwise
  // "/d/a" is cut to "/d".
  if (slash == directory)
    slash[1] = '\0';
  else
    *slash = '\0';
  int fd = open(directory, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  // Best effort: neither a failed open nor a failed sync is reported to the caller.
  fsync(fd);
  close(fd);
#else
  (void)path;
#endif
}

// Replaces a file through "<path>.tmp" in the same directory, which keeps the rename within one
// directory. The order matters: write, flush, sync, close, and only then rename. If a step before
// the rename fails, the old file has not been touched.
int OstrelVfs_WriteAllAtomic(OstrelVfs* vfs, OstrelVfsRoot root, const char* path, const void* data, size_t size) {
  if (!vfs || !path || !path[0] || (!data && size > 0) || root >= OSTREL_VFS_ROOT_COUNT ||
      root == OSTREL_VFS_ROOT_RESOURCE)
    return 0;
  char temporary[OSTREL_VFS_PATH_CAPACITY];
  int written = std::snprintf(temporary, sizeof temporary, "%s.tmp", path);
  if (written < 0 || (size_t)written >= sizeof temporary) return 0;

  OstrelVfsFile* file = nullptr;
  if (!OstrelVfs_Open(vfs, root, temporary, OSTREL_VFS_WRITE, &file)) return 0;
  int ok = OstrelVfs_Write(file, data, size, nullptr) && OstrelVfs_Flush(file) && SyncStream(file->stream);
  // The file has to be closed before it is renamed, and a failed close means the data cannot be
  // relied on, so the rename is skipped.
  if (!OstrelVfs_Close(file)) ok = 0;
  char full[OSTREL_VFS_PATH_CAPACITY];
  if (ok && Ostrel_BuildPath(vfs, root, temporary, full, sizeof full)) SyncDirectoryOf(full);
  if (ok) ok = OstrelVfs_Rename(vfs, root, temporary, path);
  if (!ok) {
    char error[256];
    // Removing the temporary file may replace SDL's error text, so the original cause is saved and
    // set again afterwards.
    CopyText(error, sizeof error, SDL_GetError());
    OstrelVfs_Remove(vfs, root, temporary);
    SDL_SetError("%s", error);
    return 0;
  }
  // The second directory sync, after the rename, is the one that covers the new name.
  if (Ostrel_BuildPath(vfs, root, path, full, sizeof full)) SyncDirectoryOf(full);
  return 1;
}

// ---------------------------------------------------------------------------
// Glob

static int GlobPlain(const char* directory, const char* pattern, uint32_t flags, OstrelVfsGlobCallback callback,
                     void* user, int* out_started) {
  int count = 0;
  char** names = SDL_GlobDirectory(directory, pattern, (flags & OSTREL_VFS_GLOB_CASE_INSENSITIVE) ? SDL_GLOB_CASEINSENSITIVE : 0,
                                   &count);
  *out_started = names != nullptr;
  if (!names) return 0;
  uint32_t kinds = flags & (OSTREL_VFS_GLOB_FILES | OSTREL_VFS_GLOB_DIRECTORIES);
  // With neither kind asked for, both are reported.
  if (!kinds) kinds = OSTREL_VFS_GLOB_FILES | OSTREL_VFS_GLOB_DIRECTORIES;
  int result = 1;
  for (int i = 0; i < count && result; ++i) {
    char full[OSTREL_VFS_PATH_CAPACITY];
    int written = std::snprintf(full, sizeof full, "%s/%s", directory, names[i]);
    SDL_PathInfo info = {};
    // An entry that cannot be queried, for instance because it vanished after the listing, ends
    // the glob with a failure.
    if (written < 0 || (size_t)written >= sizeof full || !SDL_GetPathInfo(full, &info)) {
      result = 0;
      break;
    }
    int is_directory = info.type == SDL_PATHTYPE_DIRECTORY;
    if (info.type != SDL_PATHTYPE_FILE && !is_directory) continue;
    if (!(kinds & (is_directory ? OSTREL_VFS_GLOB_DIRECTORIES : OSTREL_VFS_GLOB_FILES))) continue;
    // The name is relative to the globbed directory and points into memory freed after the loop,
    // so a callback that keeps it must copy it. Directories report size 0.
    OstrelVfsGlobEntry entry = {names[i], is_directory ? 0 : info.size, is_directory};
    // A callback that returns 0 stops the glob and makes the whole call return 0.
    if (!callback(user, &entry)) result = 0;
  }
  SDL_free(names);
  return result;
}

int OstrelVfs_Glob(OstrelVfs* vfs, OstrelVfsRoot root, const char* directory, const char* pattern, uint32_t flags,
                   OstrelVfsGlobCallback callback, void* user) {
  if (!vfs || !callback || root >= OSTREL_VFS_ROOT_COUNT) return 0;
  if (!directory || !directory[0]) directory = ".";
  if (!pattern || !pattern[0]) pattern = "*";
  if (vfs->images[root]) {
    // The image's table stores its root as "", so "." is translated.
    const char* image_directory = std::strcmp(directory, ".") == 0 ? "" : directory;
    return OstrelIso9660_Glob(vfs->images[root], image_directory, pattern, flags, CaseInsensitive(vfs, root),
                              callback, user);
  }
  char full[OSTREL_VFS_PATH_CAPACITY];
  if (!Ostrel_BuildPath(vfs, root, directory, full, sizeof full)) return 0;
  int started = 0;
  int result = GlobPlain(full, pattern, flags, callback, user, &started);
  // The retry is allowed only if the first listing never started; otherwise the callback could see
  // the same entries twice. On host directories the root's option affects just the directory path,
  // while the case of the pattern follows flags.
  if (started || !CaseInsensitive(vfs, root)) return result;
  char first_error[256];
  CopyText(first_error, sizeof first_error, SDL_GetError());
  char resolved[OSTREL_VFS_PATH_CAPACITY];
  if (!Ostrel_ResolveCasePath(vfs, root, directory, OSTREL_VFS_RESOLVE_EXISTING, resolved, sizeof resolved)) {
    SDL_SetError("%s", first_error);
    return 0;
  }
  return GlobPlain(resolved, pattern, flags, callback, user, &started);
}
