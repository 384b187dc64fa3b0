// The virtual file system: four numbered roots per file system, optional
// case-insensitive resolution, and disc images mounted as read-only roots.
#pragma once
#include <SDL3/SDL.h>
#include <cstddef>
#include <cstdint>

struct OstrelInitDesc;
struct OstrelIso9660;

typedef uint32_t OstrelVfsRoot;
enum : uint32_t {
  OSTREL_VFS_ROOT_ASSET = 0,
  OSTREL_VFS_ROOT_USER = 1,
  OSTREL_VFS_ROOT_WORKING = 2,
  OSTREL_VFS_ROOT_RESOURCE = 3,
  OSTREL_VFS_ROOT_COUNT = 4,
};

enum : uint32_t { OSTREL_VFS_OPTION_CASE_INSENSITIVE = 1 };
enum : size_t { OSTREL_VFS_PATH_CAPACITY = 1024 };

typedef uint32_t OstrelVfsOpenMode;
enum : uint32_t {
  OSTREL_VFS_READ = 0,         // "rb"
  OSTREL_VFS_WRITE = 1,        // "wb"
  OSTREL_VFS_UPDATE = 2,       // "r+b"
  OSTREL_VFS_CREATE_UPDATE = 3,  // "w+b"
  OSTREL_VFS_APPEND = 4,       // "ab"
};

// Glob flags.
enum : uint32_t {
  OSTREL_VFS_GLOB_FILES = 1,
  OSTREL_VFS_GLOB_DIRECTORIES = 2,
  OSTREL_VFS_GLOB_CASE_INSENSITIVE = 4,
};

// Resolution modes of Ostrel_ResolveCasePath.
enum : int {
  OSTREL_VFS_RESOLVE_EXISTING = 0,
  OSTREL_VFS_RESOLVE_LAST_MAY_BE_MISSING = 1,
  OSTREL_VFS_RESOLVE_TAIL_MAY_BE_MISSING = 2,
};

struct OstrelVfsDirEntry {
  char* name;
  int32_t ambiguous;
};

// One cached, case-insensitively sorted directory listing.
struct OstrelVfsDirListing {
  char* path;
  OstrelVfsDirEntry* entries;
  uint32_t count;
  uint32_t capacity;
  OstrelVfsDirListing* next;
};

struct OstrelVfs {
  char roots[OSTREL_VFS_ROOT_COUNT][OSTREL_VFS_PATH_CAPACITY];  // indexed by root number
  uint32_t options[OSTREL_VFS_ROOT_COUNT];
  OstrelVfsDirListing* caches[OSTREL_VFS_ROOT_COUNT];
  OstrelIso9660* images[OSTREL_VFS_ROOT_COUNT];
};

struct OstrelVfsDesc {
  const char* organisation;
  const char* application;
  const char* asset_root;
  const char* resource_root;
  const char* user_root;
  const char* working_root;
};

struct OstrelVfsFile {
  SDL_IOStream* stream;
  int32_t eof;
  int32_t error;
};

struct OstrelVfsStat {
  uint64_t size;
  int32_t exists;
  int32_t is_directory;
};

struct OstrelVfsGlobEntry {
  const char* name;
  uint64_t size;
  int32_t is_directory;
};

// Returns 0 to stop the walk.
typedef int (*OstrelVfsGlobCallback)(void* user, const OstrelVfsGlobEntry* entry);

// Set-up and roots.
OstrelVfs* OstrelVfs_Create(const OstrelVfsDesc* desc);
void OstrelVfs_Init(OstrelVfs* vfs, const OstrelVfsDesc* desc);
void OstrelVfs_Destroy(OstrelVfs* vfs);
void Ostrel_InitVfs(const OstrelInitDesc* init_desc);
// The library's own file system, set up by Ostrel_InitVfs; the library's
// start and shutdown clear it.
extern OstrelVfs g_ostrelVfs;
OstrelVfs* Ostrel_GetVfs(void);
void OstrelVfs_DeinitInternal(OstrelVfs* vfs);
const char* Ostrel_AssetRoot(void);
const char* Ostrel_UserPath(void);
const char* Ostrel_ResourceRoot(void);
int OstrelVfs_SetRoot(OstrelVfs* vfs, OstrelVfsRoot root, const char* path);
int OstrelVfs_SetDiscRoot(OstrelVfs* vfs, OstrelVfsRoot root, const char* image_path);
int OstrelVfs_SetRootOptions(OstrelVfs* vfs, OstrelVfsRoot root, uint32_t options);

// Files.
int OstrelVfs_Open(OstrelVfs* vfs, OstrelVfsRoot root, const char* path, OstrelVfsOpenMode mode,
                   OstrelVfsFile** out_file);
int OstrelVfs_Read(OstrelVfsFile* file, void* buffer, size_t size, size_t* out_count);
int OstrelVfs_Write(OstrelVfsFile* file, const void* data, size_t size, size_t* out_count);
int OstrelVfs_Seek(OstrelVfsFile* file, int64_t offset, int whence);
int64_t OstrelVfs_Tell(OstrelVfsFile* file);
int64_t OstrelVfs_GetSize(OstrelVfsFile* file);
int OstrelVfs_ReadLine(OstrelVfsFile* file, char* buffer, size_t capacity);
int OstrelVfs_Flush(OstrelVfsFile* file);
int OstrelVfs_Eof(const OstrelVfsFile* file);
int OstrelVfs_HasError(const OstrelVfsFile* file);
void OstrelVfs_ClearError(OstrelVfsFile* file);
int OstrelVfs_Close(OstrelVfsFile* file);

// Whole files and paths.
int OstrelVfs_ReadAll(OstrelVfs* vfs, OstrelVfsRoot root, const char* path, size_t max_size, void** out_data,
                      size_t* out_size);
int OstrelVfs_Stat(OstrelVfs* vfs, OstrelVfsRoot root, const char* path, OstrelVfsStat* out);
int OstrelVfs_Exists(OstrelVfs* vfs, OstrelVfsRoot root, const char* path);
int OstrelVfs_CreateDirectory(OstrelVfs* vfs, OstrelVfsRoot root, const char* path);
int OstrelVfs_Remove(OstrelVfs* vfs, OstrelVfsRoot root, const char* path);
int OstrelVfs_Rename(OstrelVfs* vfs, OstrelVfsRoot root, const char* from, const char* to);
int OstrelVfs_WriteAllAtomic(OstrelVfs* vfs, OstrelVfsRoot root, const char* path, const void* data, size_t size);
int OstrelVfs_Glob(OstrelVfs* vfs, OstrelVfsRoot root, const char* directory, const char* pattern, uint32_t flags,
                   OstrelVfsGlobCallback callback, void* user);

// Joins a root and a relative path into a host path; refuses ".." components.
int Ostrel_BuildPath(const OstrelVfs* vfs, OstrelVfsRoot root, const char* path, char* out, size_t capacity);
// Resolves a path on a case-insensitive root against cached directory listings.
int Ostrel_ResolveCasePath(OstrelVfs* vfs, OstrelVfsRoot root, const char* path, int mode, char* out,
                           size_t capacity);
// Drops every cached listing of one root.
void OstrelVfs_DropCache(OstrelVfs* vfs, OstrelVfsRoot root);

// The host rename step of every atomic save (the VFS's atomic write and
// OstrelVfs_Rename, the sprite atlas's save); tests replace it to make a
// rename fail. Null restores SDL_RenamePath.
typedef bool (*OstrelVfsRenameFunction)(const char* from, const char* to);
void OstrelVfs_SetRenameFunction(OstrelVfsRenameFunction function);
// Renames a host path through that step.
bool OstrelVfs_HostRename(const char* from, const char* to);
