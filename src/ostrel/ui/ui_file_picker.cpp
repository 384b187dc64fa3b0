/*
 * Shows a modal window for browsing folders and hands back one chosen path, reading directories on
 * a worker thread so that a slow listing does not hold up drawing. Navigation stores a wanted
 * folder under the lock and bumps a generation; the worker reads and sorts that folder and leaves
 * a listing, which the next draw takes over and filters into rows. The lock guards the request,
 * the delivered listing and the quit flag, while the rest of the picker belongs to the UI thread.
 * The caller creates and opens the picker, then draws it each frame until it reports an accepted
 * or cancelled result.
 */
#include "ostrel/ui/ui_file_picker.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ostrel/platform/threads.h"
#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_form.h"
#include "ostrel/ui/ui_layout.h"
#include "ostrel/ui/ui_list_box.h"
#include "ostrel/ui/ui_text_input.h"
#include "ostrel/ui/ui_window.h"

// Counts the folder on show too: HistoryPush drops the oldest entry once 32 are held, so the
// history never grows past this.
static const int32_t kHistoryCapacity = 32;
static const char kEmptyFolder[] = "This folder is empty.";
static const char kLoading[] = "Loading folder contents...";

// One file or folder of a listing. The id is a hash of the path, so the same entry keeps its id
// across a refresh; size_text stays empty for folders.
struct PickerEntry {
  uint64_t id;
  std::string name, path;
  char size_text[32];
  uint8_t is_folder, hidden;
};

// The outcome of one read, made by the worker and owned by whoever holds the pointer: the worker,
// then delivered, then current. A non-empty error means the read failed and entries is empty.
struct PickerListing {
  uint64_t serial;
  std::string folder;
  std::vector<PickerEntry> entries;
  char error[OSTREL_UI_PICKER_MESSAGE];
};

struct PickerLocation {
  std::string label, path;
};

// A named set of patterns; a file passes when one of them matches. A filter without patterns lets
// no file through, only folders.
struct PickerFilter {
  std::string name;
  std::vector<std::string> patterns;
};

struct OstrelUiFilePicker {
  OstrelThread* worker;
  OstrelMutex* lock;
  OstrelCondition* condition;
  int32_t quit;
  // The folder the worker should read next. There is one slot and no queue, so a newer request
  // overwrites one that has not been started.
  std::string pending;
  int32_t has_pending;
  // Goes up with each request and each opening. The worker notes it before reading and throws its
  // listing away if it has moved on since.
  uint64_t generation;
  // A finished listing waiting for the UI thread, or null. Whoever replaces or takes it under the
  // lock becomes responsible for deleting the old one.
  PickerListing* delivered;
  int32_t read_failed;

  int32_t open;
  uint32_t mode;
  std::string title, prompt, accept_label, cancel_label;
  std::vector<PickerFilter> filters;
  // Points into the strings of filters, so it must be refilled whenever filters changes.
  std::vector<const char*> filter_names;
  int32_t filter_index;
  int32_t show_hidden;
  OstrelUiFilePickerAccept accept;
  void* data;
  // The listing on screen, owned by the UI thread; null until the first successful read after
  // opening. The rows in visible point into its strings.
  PickerListing* current;
  std::vector<OstrelUiListItem> visible;
  // Runs parallel to visible and gives each row its index in current->entries. With a hidden .git,
  // then src and a.txt, and hidden files off, it holds 1 and 2.
  std::vector<size_t> visible_entry;
  uint64_t selected_row;
  // The text field edits this buffer in place, and a request or an arriving listing overwrites it.
  char location[OSTREL_UI_PICKER_PATH];
  // The folder that Up leads to; empty at a root, which disables the button.
  char parent[OSTREL_UI_PICKER_PATH];
  // The folder that held the last accepted path. Open does not clear it, so the next opening can
  // start there.
  char last_accepted[OSTREL_UI_PICKER_PATH];
  char status[OSTREL_UI_PICKER_MESSAGE];
  std::vector<PickerLocation> locations;
  std::vector<OstrelUiListItem> location_items;
  uint64_t selected_location;
  std::vector<std::string> history;
  // Index of the present folder in history. Entries after it are what Forward can reach.
  int32_t history_position;
  int32_t loading;
  // A result waiting for the next draw to report, or 0 for none.
  int32_t pending_result;
};

// Truncates to fit and always terminates; a null text gives an empty string, and a capacity of 0
// writes nothing.
static void Copy(char* out, size_t capacity, const char* text) {
  if (capacity) std::snprintf(out, capacity, "%s", text ? text : "");
}

// ---- paths ----

size_t ostrel_picker_root_length(const char* p) {
  if (!p) return 0;
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' && p[2] == '/') return 3;
  if (p[0] == '/' && p[1] == '/') {
    const char* server_end = std::strchr(p + 2, '/');
    if (!server_end) return std::strlen(p);
    const char* share_end = std::strchr(server_end + 1, '/');
    return share_end ? (size_t)(share_end - p) + 1 : std::strlen(p);
  }
  return p[0] == '/' ? 1 : 0;
}

// Makes a path absolute, with forward slashes and without ".", ".." or doubled slashes. It works
// on text alone, so the path need not exist. Returns 0 with out untouched when the path is empty,
// no absolute base can be found, or the result does not fit; it never truncates.
int ostrel_picker_path_normalize(const char* path, const char* base, char* out, size_t capacity) {
  if (!path || !path[0] || !out || !capacity) return 0;
  std::string p(path);
  // Has to come before the root test, which knows forward slashes only.
  std::replace(p.begin(), p.end(), '\\', '/');
  // A relative path is joined to the base, or to the working directory when there is no base:
  // "docs" on "/home/u" becomes "/home/u/docs". A base that is itself relative leaves no root, and
  // the call fails.
  if (ostrel_picker_root_length(p.c_str()) == 0) {
    std::string b;
    if (base && base[0]) {
      b = base;
    } else {
      char* cwd = SDL_GetCurrentDirectory();
      if (cwd) b = cwd;
      SDL_free(cwd);
    }
    std::replace(b.begin(), b.end(), '\\', '/');
    if (!b.empty() && b.back() != '/') b += '/';
    p = b + p;
    if (ostrel_picker_root_length(p.c_str()) == 0) return 0;
  }
  size_t root = ostrel_picker_root_length(p.c_str());
  std::string result = p.substr(0, root);
  std::vector<std::string> parts;
  size_t at = root;
  // The bound is inclusive so that a path ending exactly at its root still passes through once,
  // with an empty part that is skipped.
  while (at <= p.size()) {
    size_t end = p.find('/', at);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(at, end - at);
    if (part == "..") {
      // At the root there is nothing left to pop, so the extra ".." is dropped: "/a/../../b"
      // becomes "/b".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) result += '/';
    result += parts[i];
  }
  while (result.size() > root && result.back() == '/') result.pop_back();
  if (result.size() >= capacity) return 0;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return 1;
}

// Cuts the last component and the slash before it: "/a/b" gives "/a" and "/a" gives "/". A root is
// its own parent, and callers compare the two strings to learn that they have reached the top.
int ostrel_picker_path_parent(const char* path, char* out, size_t capacity) {
  char normal[OSTREL_UI_PICKER_PATH];
  if (!ostrel_picker_path_normalize(path, nullptr, normal, sizeof normal)) return 0;
  size_t root = ostrel_picker_root_length(normal), length = std::strlen(normal);
  if (length > root) {
    while (length > root && normal[length - 1] != '/') --length;
    while (length > root && normal[length - 1] == '/') --length;
    normal[length] = '\0';
  }
  if (std::strlen(normal) >= capacity) return 0;
  std::memcpy(out, normal, std::strlen(normal) + 1);
  return 1;
}

// Compares only the ending, without regard to case, and requires a dot before it. "*.PNG" is
// reduced to "PNG" and matches "a.png", whose character at 5 - 3 - 1 = 1 is the dot; "tar.gz"
// works as well. A pattern of only stars and dots is reduced to nothing and matches no name.
int ostrel_picker_pattern_matches(const char* pattern, const char* name) {
  if (!pattern || !name) return 0;
  while (*pattern == '*' || *pattern == '.') ++pattern;
  size_t p = std::strlen(pattern), n = std::strlen(name);
  if (p == 0 || n <= p) return 0;
  return name[n - p - 1] == '.' && SDL_strcasecmp(name + n - p, pattern) == 0;
}

// Values below 10 keep one decimal and larger ones none: 1536 gives "1.5 KiB" and 20480 gives "20
// KiB". The division stops at TiB, so anything larger is a bigger count of those.
void ostrel_picker_size_text(uint64_t size, char* out, size_t capacity) {
  if (size < 1024) {
    std::snprintf(out, capacity, "%llu B", (unsigned long long)size);
    return;
  }
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = (double)size / 1024.0;
  int unit = 0;
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  std::snprintf(out, capacity, value < 10.0 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
}

static uint64_t EntryId(const std::string& path) {
  uint64_t h = 0x14650fb0739d0383ull;
  for (unsigned char c : path) h = (h ^ c) * 0x100000001b3ull;
  // 0 is kept free, because RebuildVisible takes a keep id of 0 as no selection.
  return h ? h : 1;
}

// ---- the worker ----

struct Collect {
  PickerListing* listing;
};

// Runs on the worker, once per name in the folder. An entry that cannot be queried, or is neither
// a file nor a folder, is left out, and the enumeration goes on so that one bad entry does not
// cost the whole listing.
static SDL_EnumerationResult CollectName(void* user, const char* folder, const char* name) {
  Collect* collect = static_cast<Collect*>(user);
  if (!name[0] || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return SDL_ENUM_CONTINUE;
  PickerEntry entry = {};
  entry.name = name;
  entry.path = std::string(folder) + name;
  SDL_PathInfo info = {};
  if (!SDL_GetPathInfo(entry.path.c_str(), &info)) return SDL_ENUM_CONTINUE;
  if (info.type != SDL_PATHTYPE_FILE && info.type != SDL_PATHTYPE_DIRECTORY) return SDL_ENUM_CONTINUE;
  entry.id = EntryId(entry.path);
  entry.is_folder = info.type == SDL_PATHTYPE_DIRECTORY;
  // Hidden is the dot prefix here; the file systems this program runs on
  // keep no separate hidden attribute.
  entry.hidden = name[0] == '.';
  if (!entry.is_folder) ostrel_picker_size_text(info.size, entry.size_text, sizeof entry.size_text);
  collect->listing->entries.push_back(std::move(entry));
  return SDL_ENUM_CONTINUE;
}


// Names in the order a player reads them: letters without regard to case,
// runs of digits by their value, so that d_2 comes before d_10.
static int NaturalCompare(const char* a, const char* b) {
  while (*a && *b) {
    unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
    // Where both names have a digit, the whole runs are compared. Leading zeros are skipped except
    // for a final digit, so "0" still counts as one digit; after that the longer run is the larger
    // number, and runs of equal length compare digit by digit. No integer is built, so long runs
    // cannot overflow.
    if (ca >= '0' && ca <= '9' && cb >= '0' && cb <= '9') {
      while (*a == '0' && a[1] >= '0' && a[1] <= '9') a++;
      while (*b == '0' && b[1] >= '0' && b[1] <= '9') b++;
      size_t na = 0, nb = 0;
      while (a[na] >= '0' && a[na] <= '9') na++;
      while (b[nb] >= '0' && b[nb] <= '9') nb++;
      if (na != nb) return na < nb ? -1 : 1;
      int c = std::strncmp(a, b, na);
      if (c) return c;
      a += na;
      b += nb;
      continue;
    }
    int la = SDL_tolower(ca), lb = SDL_tolower(cb);
    if (la != lb) return la < lb ? -1 : 1;
    a++;
    b++;
  }
  // One name is a prefix of the other, or they are equal in this order; the shorter comes first.
  // "a07" and "a7" also end here as equal.
  return *a ? 1 : *b ? -1 : 0;
}

// Returns a listing even on failure, with the reason in its error; the caller owns it. Called
// without the lock, since the disk may be slow.
static PickerListing* ReadFolder(const std::string& folder, uint64_t serial) {
  PickerListing* listing = new PickerListing();
  listing->serial = serial;
  listing->folder = folder;
  listing->entries.reserve(64);
  Collect collect = {listing};
  // SDL hands the callback the folder with a separator at its end.
  if (!SDL_EnumerateDirectory(folder.c_str(), CollectName, &collect)) {
    // SDL keeps its error text per thread, so the message has to be copied here, on the thread
    // where the call failed.
    Copy(listing->error, sizeof listing->error, SDL_GetError());
    if (!listing->error[0]) Copy(listing->error, sizeof listing->error, "Could not read this folder.");
    // Entries gathered before the failure are dropped, so a partial folder is not taken for a
    // whole one.
    listing->entries.clear();
    return listing;
  }
  // Folders come first, then natural order. Names that compare equal there, such as "A7" and
  // "a07", fall back to the byte order, which makes the result the same on each read.
  std::sort(listing->entries.begin(), listing->entries.end(), [](const PickerEntry& a, const PickerEntry& b) {
    if (a.is_folder != b.is_folder) return a.is_folder > b.is_folder;
    int c = NaturalCompare(a.name.c_str(), b.name.c_str());
    if (c) return c < 0;
    return a.name < b.name;
  });
  return listing;
}

static int WorkerMain(void* argument) {
  OstrelUiFilePicker* picker = static_cast<OstrelUiFilePicker*>(argument);
  for (;;) {
    Ostrel_MutexLock(picker->lock);
    while (!picker->quit && !picker->has_pending) Ostrel_ConditionWait(picker->condition, picker->lock);
    if (picker->quit) {
      Ostrel_MutexUnlock(picker->lock);
      return 0;
    }
    // The request is copied out and its flag cleared before unlocking. A request that arrives
    // during the read sets the flag again, and the next pass finds it without having to be woken.
    std::string folder = picker->pending;
    picker->has_pending = 0;
    uint64_t serial = picker->generation;
    Ostrel_MutexUnlock(picker->lock);
    PickerListing* listing = ReadFolder(folder, serial);
    Ostrel_MutexLock(picker->lock);
    // The folder may have changed, the picker may have been opened anew or be closing; then nobody
    // wants this listing and the worker deletes it.
    if (picker->generation != serial || picker->quit) {
      delete listing;
    } else {
      // An earlier listing the UI thread has not yet collected gives way to the newer one.
      delete picker->delivered;
      picker->delivered = listing;
      picker->read_failed = 0;
    }
    Ostrel_MutexUnlock(picker->lock);
  }
}

// ---- the UI thread ----

OstrelUiFilePicker* OstrelUiFilePicker_Create(void) {
  // The empty parentheses zero the plain fields, so Destroy can be called on a picker that is only
  // partly built.
  OstrelUiFilePicker* picker = new OstrelUiFilePicker();
  picker->lock = Ostrel_MutexCreate();
  picker->condition = Ostrel_ConditionCreate();
  picker->selected_row = OSTREL_UI_LIST_NONE;
  picker->selected_location = OSTREL_UI_LIST_NONE;
  if (!picker->lock || !picker->condition) {
    OstrelUiFilePicker_Destroy(picker);
    return nullptr;
  }
  return picker;
}

// Waits for the worker, so a read in progress has to finish first. Only after the join may the
// listings, the lock and the condition go, as the worker uses them until it returns.
void OstrelUiFilePicker_Destroy(OstrelUiFilePicker* picker) {
  if (!picker) return;
  if (picker->worker) {
    Ostrel_MutexLock(picker->lock);
    picker->quit = 1;
    Ostrel_ConditionBroadcast(picker->condition);
    Ostrel_MutexUnlock(picker->lock);
    Ostrel_ThreadJoin(picker->worker);
  }
  delete picker->delivered;
  delete picker->current;
  if (picker->condition) Ostrel_ConditionDestroy(picker->condition);
  if (picker->lock) Ostrel_MutexDestroy(picker->lock);
  delete picker;
}

int OstrelUiFilePicker_IsOpen(const OstrelUiFilePicker* picker) { return picker ? picker->open : 0; }

// Closes at once, but the cancelled result is reported by the next draw, and only once. Does
// nothing on a closed picker.
void OstrelUiFilePicker_Cancel(OstrelUiFilePicker* picker) {
  if (!picker || !picker->open) return;
  picker->open = 0;
  picker->pending_result = OSTREL_UI_PICKER_CANCELLED;
}

// Counts the entries of the listing, including those hidden or filtered out of the rows; -1 while
// there is no listing.
int64_t OstrelUiFilePicker_ShownCount(const OstrelUiFilePicker* picker) {
  return picker && picker->current ? (int64_t)picker->current->entries.size() : -1;
}

const char* OstrelUiFilePicker_ShownFolder(const OstrelUiFilePicker* picker) {
  return picker && picker->current ? picker->current->folder.c_str() : "";
}

// The text belongs to the current listing and lasts only until another replaces it or the picker
// is opened again.
const char* OstrelUiFilePicker_RowText(const OstrelUiFilePicker* picker, uint64_t index) {
  return picker && index < picker->visible.size() ? picker->visible[index].text : nullptr;
}

const char* OstrelUiFilePicker_Status(const OstrelUiFilePicker* picker) { return picker ? picker->status : ""; }

static const char* CurrentFolder(const OstrelUiFilePicker* picker) {
  return picker->current ? picker->current->folder.c_str() : nullptr;
}

// Queues a folder for the worker and returns without waiting. Relative paths start from the folder
// shown. Returns 0 with a status message if the path cannot be used, and then the earlier request
// stands. The history is left alone, which is what Back, Forward and Refresh need.
static int Request(OstrelUiFilePicker* picker, const char* path, int clear_status) {
  // Twice the permitted length, so that a path somewhat over the limit still normalizes and gets
  // the message about length, not the one about an invalid location.
  char normal[OSTREL_UI_PICKER_PATH * 2];
  if (!ostrel_picker_path_normalize(path, CurrentFolder(picker), normal, sizeof normal)) {
    Copy(picker->status, sizeof picker->status, "The location is invalid.");
    return 0;
  }
  if (std::strlen(normal) >= OSTREL_UI_PICKER_PATH) {
    Copy(picker->status, sizeof picker->status, "The location path is too long for the picker.");
    return 0;
  }
  Copy(picker->location, sizeof picker->location, normal);
  Ostrel_MutexLock(picker->lock);
  picker->pending = normal;
  picker->has_pending = 1;
  ++picker->generation;
  picker->read_failed = 0;
  picker->loading = 1;
  Ostrel_ConditionBroadcast(picker->condition);
  Ostrel_MutexUnlock(picker->lock);
  if (clear_status) picker->status[0] = '\0';
  return 1;
}

// Goes to a folder as a new step. The path enters the history before it has been read, and going
// to the same folder twice adds it twice. Needs a valid history_position, which Open sets up.
static void HistoryPush(OstrelUiFilePicker* picker, const char* path) {
  char normal[OSTREL_UI_PICKER_PATH * 2];
  if (!ostrel_picker_path_normalize(path, CurrentFolder(picker), normal, sizeof normal)) return;
  if (std::strlen(normal) >= OSTREL_UI_PICKER_PATH) {
    Copy(picker->status, sizeof picker->status, "The location path is too long for the picker.");
    return;
  }
  // Drops what Forward could reach: with three entries and the position at 0, one is kept, the new
  // one becomes the second and the position moves to 1.
  picker->history.resize((size_t)picker->history_position + 1);
  if ((int32_t)picker->history.size() >= kHistoryCapacity) picker->history.erase(picker->history.begin());
  picker->history.push_back(normal);
  picker->history_position = (int32_t)picker->history.size() - 1;
  Request(picker, normal, 1);
}

static std::string HomeFolder(void) {
  const char* home = SDL_GetUserFolder(SDL_FOLDER_HOME);
  char normal[OSTREL_UI_PICKER_PATH];
  return home && ostrel_picker_path_normalize(home, nullptr, normal, sizeof normal) ? std::string(normal)
                                                                                      : std::string();
}

// The first entry for a path wins, compared without regard to case, so a desktop folder that is
// the home folder itself stays listed as Home. A null label shows the path.
static void AddLocation(OstrelUiFilePicker* picker, const char* label, const std::string& path) {
  if (path.empty()) return;
  for (const PickerLocation& l : picker->locations)
    if (SDL_strcasecmp(l.path.c_str(), path.c_str()) == 0) return;
  picker->locations.push_back(PickerLocation{label ? label : path, path});
}

// The user's folders and the root of the home folder. Drive letters are a
// Windows notion: on the platforms without them the list stops at the root.
static void BuildLocations(OstrelUiFilePicker* picker) {
  picker->locations.clear();
  static const struct {
    const char* label;
    SDL_Folder folder;
  } kFolders[] = {{"Home", SDL_FOLDER_HOME},
                  {"Desktop", SDL_FOLDER_DESKTOP},
                  {"Documents", SDL_FOLDER_DOCUMENTS},
                  {"Downloads", SDL_FOLDER_DOWNLOADS}};
  for (const auto& f : kFolders) {
    const char* path = SDL_GetUserFolder(f.folder);
    char normal[OSTREL_UI_PICKER_PATH];
    SDL_PathInfo info = {};
    if (!path || !ostrel_picker_path_normalize(path, nullptr, normal, sizeof normal)) continue;
    // A user folder that is configured but does not exist is left out.
    if (!SDL_GetPathInfo(normal, &info) || info.type != SDL_PATHTYPE_DIRECTORY) continue;
    AddLocation(picker, f.label, normal);
  }
  std::string home = HomeFolder();
  if (!home.empty()) {
    // Climbs until the parent equals the path itself: "/home/u", "/home", "/", and then "/" again
    // ends the loop.
    char at[OSTREL_UI_PICKER_PATH], up[OSTREL_UI_PICKER_PATH];
    Copy(at, sizeof at, home.c_str());
    while (ostrel_picker_path_parent(at, up, sizeof up) && std::strcmp(up, at) != 0) Copy(at, sizeof at, up);
    AddLocation(picker, nullptr, at);
  }
  // The items point into the labels, so they are built only once the list of locations is
  // complete; a growing vector would move the strings.
  picker->location_items.clear();
  for (const PickerLocation& l : picker->locations)
    picker->location_items.push_back(OstrelUiListItem{0, l.label.c_str(), nullptr, 0});
  picker->selected_location = OSTREL_UI_LIST_NONE;
}

// Resets everything from an earlier opening except last_accepted and the worker, then asks for the
// first folder. Opening a picker that is already open replaces its session without a cancelled
// result. The options' strings and patterns are copied, while data is kept as a bare pointer for
// the accept callback.
int OstrelUiFilePicker_Open(OstrelUiFilePicker* picker, const OstrelUiFilePickerOptions* options, char* error,
                            size_t error_size) {
  if (!picker || !options || options->mode > 1 || (options->filter_count > 0 && !options->filters) ||
      options->filter_count < 0) {
    Copy(error, error_size, "Invalid file picker options.");
    return 0;
  }
  picker->open = 0;
  picker->loading = 0;
  picker->pending_result = 0;
  Ostrel_MutexLock(picker->lock);
  picker->has_pending = 0;
  delete picker->delivered;
  picker->delivered = nullptr;
  // Makes a read still running for the previous opening outdated, so the worker discards its
  // listing.
  ++picker->generation;
  picker->read_failed = 0;
  Ostrel_MutexUnlock(picker->lock);
  delete picker->current;
  picker->current = nullptr;
  picker->visible.clear();
  picker->visible_entry.clear();
  picker->selected_row = OSTREL_UI_LIST_NONE;
  picker->history.clear();

  picker->mode = options->mode;
  picker->show_hidden = options->show_hidden ? 1 : 0;
  picker->accept = options->accept;
  picker->data = options->data;
  picker->status[0] = picker->parent[0] = '\0';
  picker->filter_index = 0;
  auto or_default = [](const char* text, const char* fallback) { return text && text[0] ? text : fallback; };
  picker->title = or_default(options->title, "SELECT LOCATION");
  picker->prompt = options->prompt ? options->prompt : "";
  picker->accept_label = or_default(options->accept_label, "Select");
  picker->cancel_label = or_default(options->cancel_label, "Cancel");
  picker->filters.clear();
  picker->filter_names.clear();
  for (int32_t i = 0; i < options->filter_count; ++i) {
    const OstrelUiFilePickerFilter& f = options->filters[i];
    PickerFilter copy;
    copy.name = or_default(f.name, "Files");
    // A null pattern is stored as an empty one, which matches nothing.
    for (int32_t p = 0; p < f.pattern_count && f.patterns; ++p) copy.patterns.push_back(f.patterns[p] ? f.patterns[p] : "");
    picker->filters.push_back(std::move(copy));
  }
  // A second pass, after filters has stopped growing, because the pointers would not survive its
  // strings being moved.
  for (const PickerFilter& f : picker->filters) picker->filter_names.push_back(f.name.c_str());
  BuildLocations(picker);

  // The thread starts with the first opening and is kept for later ones until Destroy.
  if (!picker->worker) {
    picker->worker = Ostrel_ThreadCreate("ostrel-file-picker", WorkerMain, picker);
    if (!picker->worker) {
      Copy(error, error_size, SDL_GetError());
      return 0;
    }
  }
  // The caller's folder comes first, then the last accepted one, then the home folder, and at last
  // the working directory.
  std::string start = options->start_folder && options->start_folder[0] ? options->start_folder
                      : picker->last_accepted[0]                         ? picker->last_accepted
                                                                         : HomeFolder();
  if (start.empty()) start = ".";
  char normal[OSTREL_UI_PICKER_PATH];
  if (!ostrel_picker_path_normalize(start.c_str(), nullptr, normal, sizeof normal)) {
    Copy(error, error_size, "Could not open this folder. Choose another location.");
    return 0;
  }
  // Written directly because HistoryPush sizes the history by history_position, which still holds
  // the value of the previous opening, and would also clear the caller's status.
  picker->history.push_back(normal);
  picker->history_position = 0;
  Copy(picker->status, sizeof picker->status, options->status);
  if (!Request(picker, normal, 0)) return 0;
  picker->open = 1;
  return 1;
}

// In folder mode files pass whatever the filters say, since they are listed for orientation only
// and RebuildVisible disables them. Filters never remove folders, which would block the way to
// files below them.
static int Shown(const OstrelUiFilePicker* picker, const PickerEntry& e) {
  if (e.hidden && !picker->show_hidden) return 0;
  if (e.is_folder || picker->mode == OSTREL_UI_PICK_FOLDER || picker->filters.empty()) return 1;
  for (const std::string& pattern : picker->filters[(size_t)picker->filter_index].patterns)
    if (ostrel_picker_pattern_matches(pattern.c_str(), e.name.c_str())) return 1;
  return 0;
}

// Must run after each change of the listing, the filter or the hidden-files switch, because the
// rows point into the listing. The selection follows keep_id to its new row, or is lost if that
// entry is no longer shown.
static void RebuildVisible(OstrelUiFilePicker* picker, uint64_t keep_id) {
  picker->visible.clear();
  picker->visible_entry.clear();
  picker->selected_row = OSTREL_UI_LIST_NONE;
  if (!picker->current) return;
  const std::vector<PickerEntry>& entries = picker->current->entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PickerEntry& e = entries[i];
    if (!Shown(picker, e)) continue;
    uint8_t flags = e.is_folder ? OSTREL_UI_LIST_MARKED
                    : picker->mode == OSTREL_UI_PICK_FOLDER ? OSTREL_UI_LIST_DISABLED
                                                             : 0;
    if (e.id == keep_id) picker->selected_row = picker->visible.size();
    picker->visible.push_back(OstrelUiListItem{e.id, e.name.c_str(), e.is_folder ? nullptr : e.size_text, flags});
    picker->visible_entry.push_back(i);
  }
}

static const PickerEntry* SelectedEntry(const OstrelUiFilePicker* picker) {
  if (!picker->current || picker->selected_row >= picker->visible.size()) return nullptr;
  return &picker->current->entries[picker->visible_entry[picker->selected_row]];
}

// Tries to finish with this path. One that does not fit the caller's buffer, or that the callback
// refuses, sets the status and leaves the picker open with out untouched. On success
// "/home/u/a.txt" leaves "/home/u" as the next starting folder.
static int32_t Accept(OstrelUiFilePicker* picker, const char* path, char* out, size_t capacity) {
  if (std::strlen(path) >= capacity) {
    Copy(picker->status, sizeof picker->status, "The selected path is too long for this application.");
    return 0;
  }
  if (picker->accept) {
    char message[OSTREL_UI_PICKER_MESSAGE] = "";
    if (!picker->accept(path, picker->data, message, sizeof message)) {
      Copy(picker->status, sizeof picker->status, message[0] ? message : "The selected location was rejected.");
      return 0;
    }
  }
  char parent[OSTREL_UI_PICKER_PATH];
  if (ostrel_picker_path_parent(path, parent, sizeof parent)) Copy(picker->last_accepted, sizeof picker->last_accepted, parent);
  Copy(out, capacity, path);
  picker->open = 0;
  return OSTREL_UI_PICKER_ACCEPTED;
}

// Only the pointer changes hands under the lock; from then on the listing is the UI thread's, and
// the slower work is done without holding up the worker.
static void TakeDelivery(OstrelUiFilePicker* picker) {
  Ostrel_MutexLock(picker->lock);
  PickerListing* listing = picker->delivered;
  int read_failed = picker->read_failed;
  picker->delivered = nullptr;
  picker->read_failed = 0;
  Ostrel_MutexUnlock(picker->lock);
  const char* folder = CurrentFolder(picker);
  if (read_failed) {
    picker->loading = 0;
    Copy(picker->status, sizeof picker->status, "Not enough memory to read this folder.");
    Copy(picker->location, sizeof picker->location, folder);
  }
  if (!listing) return;
  picker->loading = 0;
  if (listing->error[0]) {
    // A folder that cannot be read leaves the one shown on screen.
    Copy(picker->status, sizeof picker->status, listing->error);
    // The field showed the requested folder; it goes back to the one still on screen, or to empty
    // if none has been read.
    Copy(picker->location, sizeof picker->location, folder);
    delete listing;
    return;
  }
  // The id is read before the old listing is deleted, as the selected entry lives inside it. After
  // a refresh the same path has the same id and stays selected; in another folder it finds no
  // match.
  const PickerEntry* selected = SelectedEntry(picker);
  uint64_t keep = selected ? selected->id : 0;
  delete picker->current;
  picker->current = listing;
  Copy(picker->location, sizeof picker->location, listing->folder.c_str());
  char parent[OSTREL_UI_PICKER_PATH] = "";
  if (!ostrel_picker_path_parent(listing->folder.c_str(), parent, sizeof parent) || listing->folder == parent)
    parent[0] = '\0';
  Copy(picker->parent, sizeof picker->parent, parent);
  RebuildVisible(picker, keep);
}

static float Clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The height of what follows the two lists: the selection line, the status,
// the file-type selector, the hidden-files toggle, the loading or empty-folder
// note, the separator and the buttons.
static float TrailingHeight(const OstrelUiFilePicker* picker, OstrelUiContext* ui, float w, int show_empty) {
  // Serves both the window height and the list height, so its conditions must stay in step with
  // what DrawListOptions and DrawChoice draw. With rows of 30 and no notes it gives 3 * 30 + 9 =
  // 99, and with two filters 129.
  const OstrelUiTheme& t = ui->theme;
  float row = t.row_height + t.item_spacing;
  float h = row + 9.0f + row + row;
  if (picker->status[0]) h += OstrelUi_MeasureHelpHeight(ui, picker->status, w) + t.item_spacing;
  if (picker->filters.size() >= 2) h += row;
  if (picker->loading) h += OstrelUi_MeasureHelpHeight(ui, kLoading, w) + t.item_spacing;
  if (show_empty) h += OstrelUi_MeasureHelpHeight(ui, kEmptyFolder, w) + t.item_spacing;
  return h;
}

// Back, Forward, Up, Home and Refresh.
static void DrawNavigationRow(OstrelUiFilePicker* picker, OstrelUiContext* ui) {
  // Back and Forward only move the position and request that entry again. Up and Home push a new
  // step, which cuts off Forward, and Refresh leaves the history as it is.
  OstrelUi_BeginColumns(ui, 5, nullptr);
  if (OstrelUi_ButtonEnabled(ui, "Back##picker", picker->history_position > 0)) {
    --picker->history_position;
    Request(picker, picker->history[(size_t)picker->history_position].c_str(), 1);
  }
  OstrelUi_NextColumn(ui);
  if (OstrelUi_ButtonEnabled(ui, "Forward##picker", picker->history_position + 1 < (int32_t)picker->history.size())) {
    ++picker->history_position;
    Request(picker, picker->history[(size_t)picker->history_position].c_str(), 1);
  }
  OstrelUi_NextColumn(ui);
  if (OstrelUi_ButtonEnabled(ui, "Up##picker", picker->parent[0] != '\0')) {
    std::string up = picker->parent;
    HistoryPush(picker, up.c_str());
  }
  OstrelUi_NextColumn(ui);
  std::string home = HomeFolder();
  if (OstrelUi_ButtonEnabled(ui, "Home##picker", !home.empty())) HistoryPush(picker, home.c_str());
  OstrelUi_NextColumn(ui);
  if (OstrelUi_ButtonEnabled(ui, "Refresh##picker", picker->current != nullptr))
    Request(picker, picker->current->folder.c_str(), 1);
  OstrelUi_EndColumns(ui);
}

// The location field and its Go button.
static void DrawLocationRow(OstrelUiFilePicker* picker, OstrelUiContext* ui) {
  const float location_weights[2] = {1.0f, -90.0f};
  OstrelUi_BeginColumns(ui, 2, location_weights);
  // Return in the field goes there, as the Go button does.
  int typed_flags =
      OstrelUi_InputTextWithAction(ui, "Location##picker", picker->location, sizeof picker->location, 0, nullptr);
  OstrelUi_NextColumn(ui);
  int go = OstrelUi_ButtonEnabled(ui, "Go##picker", picker->location[0] != '\0');
  // An empty field is ignored. The typed text may be relative: "docs" while "/home/u" is shown
  // leads to "/home/u/docs".
  if ((go || (typed_flags & OSTREL_UI_INPUT_SUBMITTED)) && picker->location[0] != '\0') {
    std::string typed = picker->location;
    HistoryPush(picker, typed.c_str());
  }
  OstrelUi_EndColumns(ui);
}

// The places list and the folder's list, filling the height the trailing
// rows leave. Returns what activating a file gave, or OPEN.
static int32_t DrawLists(OstrelUiFilePicker* picker, OstrelUiContext* ui, float content_width, int show_empty,
                         char* path, size_t path_capacity) {
  const OstrelUiTheme& t = ui->theme;
  float s = ui->scale > 0.0f ? ui->scale : 1.0f;
  int32_t result = OSTREL_UI_PICKER_OPEN;
  const OstrelUiLayoutFrame* frame = ui_layout_top(ui);
  // The frame's width is in scaled pixels; dividing by the scale brings it to the units the theme
  // and the measuring calls use here.
  float row_width = frame ? frame->content_width / s : content_width;
  float trailing = TrailingHeight(picker, ui, row_width, show_empty);
  // With 600 available, 99 trailing and a spacing of 4 the lists get 497. The floor of 1 keeps the
  // height positive in a very small window.
  float list_height = std::fmax(OstrelUi_AvailableHeight(ui) - trailing - t.item_spacing, 1.0f);
  // The places column is sized from 40% of the row, at most 230: a row of 500 gives 200, and one
  // of 800 is held at 230.
  const float list_weights[2] = {frame ? -Clampf(0.4f * row_width, 0.0f, 230.0f) : -230.0f, 1.0f};
  OstrelUi_BeginColumns(ui, 2, list_weights);
  if (OstrelUi_ListBox(ui, "Locations##picker", picker->location_items.data(), picker->location_items.size(),
                       &picker->selected_location, list_height) &
      OSTREL_UI_LIST_ACTIVATED) {
    if (picker->selected_location < picker->locations.size())
      HistoryPush(picker, picker->locations[picker->selected_location].path.c_str());
  }
  OstrelUi_NextColumn(ui);
  uint64_t before = picker->selected_row;
  // While loading, the list is given no rows, so nothing in the old folder can be activated; the
  // rows themselves stay in place until the new listing arrives.
  int32_t list = OstrelUi_ListBox(ui, "Files and folders##picker", picker->visible.data(),
                                  picker->loading ? 0 : picker->visible.size(), &picker->selected_row, list_height);
  // A message about the previous choice no longer applies once another row is selected.
  if ((list & OSTREL_UI_LIST_CHANGED) && picker->selected_row != before) picker->status[0] = '\0';
  // Activating a folder enters it in both modes. A file is accepted at once in file mode, and in
  // folder mode nothing happens.
  if ((list & OSTREL_UI_LIST_ACTIVATED) && !picker->loading) {
    const PickerEntry* e = SelectedEntry(picker);
    if (e && e->is_folder) {
      std::string into = e->path;
      HistoryPush(picker, into.c_str());
    } else if (e && picker->mode == OSTREL_UI_PICK_FILE) {
      std::string chosen = e->path;
      result = Accept(picker, chosen.c_str(), path, path_capacity);
    }
  }
  OstrelUi_EndColumns(ui);
  return result;
}

// The file-type selector, the hidden-files toggle, and the loading or
// empty-folder note.
static void DrawListOptions(OstrelUiFilePicker* picker, OstrelUiContext* ui) {
  // A single filter still applies through index 0, but offers no choice and so gets no selector.
  if (picker->filters.size() >= 2 &&
      OstrelUi_Selector(ui, "File type##picker", &picker->filter_index, picker->filter_names.data(),
                        (int32_t)picker->filter_names.size())) {
    // The widget has already changed the setting, but the rows are still the old ones, so the
    // selected row still leads to the right entry. Its id must be read before the rebuild clears
    // them.
    const PickerEntry* e = SelectedEntry(picker);
    RebuildVisible(picker, e ? e->id : 0);
  }
  if (OstrelUi_Toggle(ui, "Show hidden files##picker", &picker->show_hidden)) {
    const PickerEntry* e = SelectedEntry(picker);
    RebuildVisible(picker, e ? e->id : 0);
  }
  if (picker->loading) {
    OstrelUi_Help(ui, kLoading);
  } else if (picker->current && picker->visible.empty()) {
    OstrelUi_Help(ui, kEmptyFolder);
  }
}

// What the accept button would choose: a selected file, or in folder mode
// the selected folder or else the folder shown; empty for nothing.
static std::string Selection(const OstrelUiFilePicker* picker) {
  std::string selection;
  // Nothing can be chosen during a load, so the accept button is disabled from the moment a
  // navigation is requested.
  if (!picker->loading && picker->current) {
    const PickerEntry* e = SelectedEntry(picker);
    if (picker->mode == OSTREL_UI_PICK_FOLDER)
      selection = e && e->is_folder ? e->path : picker->current->folder;
    else if (e && !e->is_folder)
      selection = e->path;
  }
  return selection;
}

// The selection line, the status, and the cancel and accept buttons.
static int32_t DrawChoice(OstrelUiFilePicker* picker, OstrelUiContext* ui, int32_t result, char* path,
                          size_t path_capacity) {
  // Taken after the lists and the options have been drawn, so that it reflects this frame's
  // clicks.
  std::string selection = Selection(picker);
  char selected_line[OSTREL_UI_PICKER_PATH + 16];
  std::snprintf(selected_line, sizeof selected_line, "Selected: %s", selection.empty() ? "None" : selection.c_str());
  OstrelUi_Label(ui, selected_line);
  if (picker->status[0]) OstrelUi_Error(ui, picker->status);
  OstrelUi_Separator(ui);

  OstrelUi_BeginColumns(ui, 2, nullptr);
  std::string cancel = picker->cancel_label + "##picker-cancel";
  if (OstrelUi_Button(ui, cancel.c_str())) {
    picker->open = 0;
    result = OSTREL_UI_PICKER_CANCELLED;
  }
  OstrelUi_NextColumn(ui);
  std::string accept = picker->accept_label + "##picker-accept";
  // Skipped when activating a file or pressing Cancel has already settled the result in this
  // frame, so the accept callback does not run a second time.
  if (OstrelUi_ButtonEnabled(ui, accept.c_str(), !selection.empty()) && result == OSTREL_UI_PICKER_OPEN)
    result = Accept(picker, selection.c_str(), path, path_capacity);
  OstrelUi_EndColumns(ui);
  return result;
}

// Draws one frame and reports the outcome. The path is written only with an accepted result, and
// error only for invalid arguments. A closed picker also returns OPEN, so the result alone does
// not tell whether the window is up; IsOpen does.
int32_t OstrelUiFilePicker_Draw(OstrelUiFilePicker* picker, OstrelUiContext* ui, char* path, size_t path_capacity,
                                char* error, size_t error_size) {
  if (!picker || !ui || !path || !path_capacity) {
    Copy(error, error_size, "Invalid file picker draw arguments.");
    return OSTREL_UI_PICKER_INVALID;
  }
  // Comes before the open test, because Cancel has already closed the picker and its result would
  // otherwise be lost.
  if (picker->pending_result) {
    int32_t result = picker->pending_result;
    picker->pending_result = 0;
    return result;
  }
  if (!picker->open) return OSTREL_UI_PICKER_OPEN;
  // Done before anything is measured, so that the heights below and the widgets drawn later see
  // the same listing and status.
  TakeDelivery(picker);

  const OstrelUiTheme& t = ui->theme;
  float s = ui->scale > 0.0f ? ui->scale : 1.0f;
  float W = (float)ui->target_width / s, H = (float)ui->target_height / s;
  // Margins shrink before the window does: a target 1280 wide gives 32 and a width of min(1216,
  // 1120) = 1120, while one 40 wide gives 19.5 and leaves a width of 1.
  float margin_x = Clampf((W - 1.0f) * 0.5f, 0.0f, 32.0f), margin_y = Clampf((H - 1.0f) * 0.5f, 0.0f, 32.0f);
  float width = std::fmin(W - 2.0f * margin_x, 1120.0f);
  float content_width = std::fmax(width - 2.0f * t.window_pad, 1.0f);
  float row = t.row_height + t.item_spacing;
  float prompt_height =
      picker->prompt.empty() ? 0.0f : OstrelUi_MeasureHelpHeight(ui, picker->prompt.c_str(), content_width) + t.item_spacing;
  int show_empty = !picker->loading && picker->current && picker->visible.empty();
  // The wanted height allows 16 row heights for the lists and is capped by the screen. When the
  // cap applies, DrawLists makes up the difference by shortening the lists.
  float height = std::fmin(2.0f * t.window_pad + t.title_height + 2.0f * row + prompt_height + 16.0f * t.row_height +
                               t.item_spacing + TrailingHeight(picker, ui, content_width, show_empty),
                           H - 2.0f * margin_y);
  OstrelUiWindowDesc desc = {width, height, 0.0f, 0.0f, 1, 0};
  int32_t open = 1;
  // With no window begun, EndModal must not run, so this path returns early. A cleared open flag
  // means the user closed the window, which counts as cancelling.
  if (!OstrelUi_BeginModal(ui, picker->title.c_str(), &open, &desc)) {
    if (!open) {
      picker->open = 0;
      return OSTREL_UI_PICKER_CANCELLED;
    }
    return OSTREL_UI_PICKER_OPEN;
  }
  if (!picker->prompt.empty()) OstrelUi_Help(ui, picker->prompt.c_str());
  DrawNavigationRow(picker, ui);
  DrawLocationRow(picker, ui);
  int32_t result = DrawLists(picker, ui, content_width, show_empty, path, path_capacity);
  DrawListOptions(picker, ui);
  result = DrawChoice(picker, ui, result, path, path_capacity);
  OstrelUi_EndModal(ui);
  return result;
}
