// The toolkit's modal for choosing a file or a folder on the local file
// system. Folders are read on a worker thread ("ostrel-file-picker") so a
// slow drive never stalls the frame; each listing that answers the newest
// request replaces the one shown. Paths are kept in a normal form: '/' as
// the only separator, a root ("C:/", "//server/share/" or "/"), no "." or
// ".." components, no doubled or trailing separators. The caller's accept
// callback validates a chosen path before the picker closes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/ui/ui_context.h"

enum : uint32_t {
  OSTREL_UI_PICK_FILE = 0,
  OSTREL_UI_PICK_FOLDER = 1,
};

enum : int32_t {
  OSTREL_UI_PICKER_OPEN = 0,  // or closed without news
  OSTREL_UI_PICKER_ACCEPTED = 1,
  OSTREL_UI_PICKER_CANCELLED = 2,
  OSTREL_UI_PICKER_INVALID = 3,
};

enum : size_t {
  OSTREL_UI_PICKER_PATH = 4096,
  OSTREL_UI_PICKER_MESSAGE = 1024,
};

// 1 accepts; 0 refuses with an optional message in `error`.
typedef int (*OstrelUiFilePickerAccept)(const char* path, void* data, char* error, size_t error_size);

struct OstrelUiFilePickerFilter {
  const char* name;  // null or empty: "Files"
  const char* const* patterns;  // extensions: "*.ROM", ".ROM" and "ROM" are the same
  int32_t pattern_count;
};

struct OstrelUiFilePickerOptions {
  uint32_t mode;  // OSTREL_UI_PICK_*
  const char* title;          // null or empty: "SELECT LOCATION"
  const char* prompt;         // null: no help line
  const char* accept_label;   // null or empty: "Select"
  const char* cancel_label;   // null or empty: "Cancel"
  const char* start_folder;   // null or empty: the last accepted folder, else home, else "."
  const char* status;         // initial error line, or null
  const OstrelUiFilePickerFilter* filters;
  int32_t filter_count;
  uint32_t show_hidden;
  OstrelUiFilePickerAccept accept;  // null: every path is accepted
  void* data;
};

struct OstrelUiFilePicker;

OstrelUiFilePicker* OstrelUiFilePicker_Create(void);
void OstrelUiFilePicker_Destroy(OstrelUiFilePicker* picker);
int OstrelUiFilePicker_Open(OstrelUiFilePicker* picker, const OstrelUiFilePickerOptions* options, char* error,
                            size_t error_size);
int OstrelUiFilePicker_IsOpen(const OstrelUiFilePicker* picker);
// Closes an open picker; the next draw returns OSTREL_UI_PICKER_CANCELLED.
void OstrelUiFilePicker_Cancel(OstrelUiFilePicker* picker);
// Once per UI frame, after the caller's own window.
int32_t OstrelUiFilePicker_Draw(OstrelUiFilePicker* picker, OstrelUiContext* ui, char* path, size_t path_capacity,
                                char* error, size_t error_size);

// The path helpers, for the picker's callers and tests. 0 when the path has
// no normal form (empty, or relative with no rooted base).
int ostrel_picker_path_normalize(const char* path, const char* base, char* out, size_t capacity);
int ostrel_picker_path_parent(const char* path, char* out, size_t capacity);
size_t ostrel_picker_root_length(const char* path);
// Extension match ignoring case: "*.dat" matches "SOUND.DAT" and ".dat", not "dat" or "x.data".
int ostrel_picker_pattern_matches(const char* pattern, const char* name);
// "%llu B", then KiB .. TiB with one decimal below 10.
void ostrel_picker_size_text(uint64_t size, char* out, size_t capacity);
// The number of entries the shown listing has (for tests); -1 without one.
int64_t OstrelUiFilePicker_ShownCount(const OstrelUiFilePicker* picker);
// The folder the listing shown reads (for tests); "" without one.
const char* OstrelUiFilePicker_ShownFolder(const OstrelUiFilePicker* picker);
// The text of the list's row `index` (for tests); null past the rows.
const char* OstrelUiFilePicker_RowText(const OstrelUiFilePicker* picker, uint64_t index);
// The modal's error line (for tests).
const char* OstrelUiFilePicker_Status(const OstrelUiFilePicker* picker);
