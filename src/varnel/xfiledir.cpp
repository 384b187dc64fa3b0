/*
 * Builds a sorted, filtered listing of one host directory and keeps the current directory, file
 * name and area. A listing is first initialised, which allocates its entry block, then read as
 * often as needed, then freed. Each read starts the count again and reuses the block, so an entry
 * pointer handed out earlier may show another file after it.
 */
#include "varnel/xfiledir.h"

#include <cstring>

#include "varnel/host.h"
#include "varnel/xcursor.h"
#include "varnel/xtimer.h"

static unsigned int file_root_gbl = 2;
static char file_dir_gbl[64];
static char file_name_gbl[14];
static char file_path_gbl[64 + 1 + 14];
static int16_t file_drive_gbl;

// Copies at most capacity - 1 characters and then terminates; a null source gives an empty string.
// The capacity must be at least 1.
static void CopyBounded(char* destination, size_t capacity, const char* source) {
  size_t length = source ? strnlen(source, capacity - 1) : 0;
  if (length) std::memcpy(destination, source, length);
  destination[length] = '\0';
}

void xfiledir_Create_Directory_Module(void) {
  file_root_gbl = 2;
  file_dir_gbl[0] = '\0';
  file_drive_gbl = 0;
}

void xfiledir_Destroy_Directory_Module(void) {}

void xfiledir_Init_Directory(VarnelDirectory* listing, const char* pattern, int16_t want_directories) {
  if (!listing) return;
  // The old contents are wiped without freeing their block, so a listing already in use must go
  // through xfiledir_Free_Directory first.
  std::memset(listing, 0, sizeof *listing);
  listing->entries = xmemhdl_Alloc_Clear_Handle(VARNEL_DIRECTORY_CAPACITY * sizeof(VarnelDirectoryEntry), 0);
  listing->want_directories = want_directories;
  CopyBounded(listing->pattern, sizeof listing->pattern, pattern);
  for (char* p = listing->pattern; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    if (*p == '.') listing->dots++;
  }
  // Dots beyond the stored pattern still count, as the full pattern has them.
  for (const char* p = pattern ? pattern + strnlen(listing->pattern, sizeof listing->pattern) : nullptr; p && *p; ++p)
    if (*p == '.') listing->dots++;
}

// Whether a file name's extension (from its first '.') matches one of the
// pattern's segments; a name without an extension never does.
static bool ExtensionMatches(const char* pattern, const char* name) {
  const char* dot = std::strchr(name, '.');
  if (!dot) return false;
  const char* extension = dot + 1;
  const char* p = pattern;
  // The pattern is a chain of segments: ".TXT.DOC" accepts TXT or DOC. A name such as A.B.TXT has
  // the extension B.TXT, which no segment but "*" can match.
  if (*p == '.') ++p;
  while (true) {
    const char* end = std::strchr(p, '.');
    size_t length = end ? (size_t)(end - p) : std::strlen(p);
    if (length == 1 && p[0] == '*') return true;
    if (std::strlen(extension) == length) {
      bool equal = true;
      for (size_t i = 0; i < length && equal; ++i) {
        // Only the name is raised here; xfiledir_Init_Directory has already upper-cased the
        // pattern.
        char c = extension[i];
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        equal = c == p[i];
      }
      if (equal) return true;
    }
    if (!end) return false;
    p = end + 1;
  }
}

void xfiledir_Add_File_To_Directory(VarnelDirectory* listing, VarnelDirectoryEntry* block,
                                    const VarnelDirectoryEntry* entry) {
  // A full listing drops the entry. The check also guarantees the free slot that the shift below
  // needs.
  if (!listing || !block || !entry || listing->count < 0 || listing->count >= VARNEL_DIRECTORY_CAPACITY) return;
  int at = 0;
  while (at < listing->count) {
    const VarnelDirectoryEntry& existing = block[at];
    // Directories before files; within a group ascending, an equal name first.
    if (entry->is_directory != existing.is_directory) {
      // A new directory stops at the first file, while a new file steps past every directory.
      if (entry->is_directory) break;
    } else if (std::strcmp(entry->name, existing.name) <= 0) {
      break;
    }
    ++at;
  }
  // With at 2 and count 5, entries 2 to 4 move to 3 to 5; the ranges overlap, hence memmove.
  std::memmove(&block[at + 1], &block[at], (size_t)(listing->count - at) * sizeof *block);
  block[at] = *entry;
  listing->count++;
}

void xfiledir_Read_Directory(VarnelDirectory* listing) {
  if (!listing) return;
  VarnelDirectoryEntry* block = static_cast<VarnelDirectoryEntry*>(xmemhdl_Lock_Handle(listing->entries));
  // Insertion is bounded by the fixed capacity alone, so a smaller block must be refused here.
  if (!block || xmemhdl_Get_Handle_Size(listing->entries) < VARNEL_DIRECTORY_CAPACITY * sizeof *block) return;
  listing->count = 0;
  xcursor_Set_Cursor(1);
  void* directory = varnel_host_dir_open(file_root_gbl, file_dir_gbl);
  if (!directory) {
    xcursor_Set_Cursor(0);
    return;
  }
  VarnelDirEntry found;
  // The record is cleared before each host call, so nothing from the previous entry is left in it.
  while (std::memset(&found, 0, sizeof found), varnel_host_dir_next(directory, &found)) {
    xtimer_Often();
    found.name[sizeof found.name - 1] = '\0';  // whatever the host wrote
    VarnelDirectoryEntry entry{};
    if (found.is_directory) {
      if (!listing->want_directories || found.name[0] == '.' || found.name[0] == '\0') continue;
      entry.is_directory = 1;
    } else {
      if (!ExtensionMatches(listing->pattern, found.name)) continue;
      // Rounds up: 1 byte gives 1, 1025 bytes give 2, an empty file 0. Larger sizes stop at 65535.
      uint64_t kb = (found.size + 1023) / 1024;
      entry.size_kb = kb > 0xffff ? 0xffff : (uint16_t)kb;
    }
    CopyBounded(entry.name, sizeof entry.name, found.name);
    // With a single-dot pattern such as ".SAV" the extension is cut, so GAME.SAV is listed, and
    // sorted, as GAME. Patterns with more dots keep it.
    if (!entry.is_directory && listing->dots == 1) {
      char* dot = std::strchr(entry.name, '.');
      if (dot) *dot = '\0';
    }
    xfiledir_Add_File_To_Directory(listing, block, &entry);
  }
  varnel_host_dir_close(directory);
  xcursor_Set_Cursor(0);
}

void xfiledir_Free_Directory(VarnelDirectory* listing) {
  if (!listing) return;
  xmemhdl_Free_Handle(listing->entries);
  listing->entries = 0;
  listing->count = 0;
}

const VarnelDirectoryEntry* xfiledir_Get_Entry(const VarnelDirectory* listing, int16_t index) {
  if (!listing || index < 0 || index >= listing->count) return nullptr;
  const VarnelDirectoryEntry* block = static_cast<const VarnelDirectoryEntry*>(xmemhdl_Lock_Handle(listing->entries));
  return block ? &block[index] : nullptr;
}

void xfiledir_Change_Current_Dir(VarnelDirectory* listing, const char* path) {
  // A path that is not a directory leaves both the current directory and the listing as they were.
  if (!path || !varnel_host_path_is_dir(file_root_gbl, path)) return;
  CopyBounded(file_dir_gbl, sizeof file_dir_gbl, path);
  xfiledir_Read_Directory(listing);
}

const char* xfiledir_Get_Current_Dir(void) { return file_dir_gbl; }
void xfiledir_Change_Current_Drive(VarnelDirectory* listing) { xfiledir_Read_Directory(listing); }
void xfiledir_Change_System_Drive(void) {}
int16_t xfiledir_Get_Current_Drive(void) { return file_drive_gbl; }
void xfiledir_Set_Current_File(const char* name) { CopyBounded(file_name_gbl, sizeof file_name_gbl, name); }
const char* xfiledir_Get_Current_File(void) { return file_name_gbl; }
unsigned int xfiledir_Get_Current_Area(void) { return file_root_gbl; }

const char* xfiledir_Get_Current_Path(void) {
  size_t length = std::strlen(file_dir_gbl);
  std::memcpy(file_path_gbl, file_dir_gbl, length);
  // SAVE and A.DAT give SAVE/A.DAT; an empty directory gives the bare file name. The result lives
  // in a static buffer that the next call overwrites.
  if (length && file_dir_gbl[length - 1] != '/' && file_dir_gbl[length - 1] != '\\') file_path_gbl[length++] = '/';
  std::strcpy(file_path_gbl + length, file_name_gbl);
  return file_path_gbl;
}
