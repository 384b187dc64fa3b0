/*
 * Lets the player pick, create, delete or revive a pilot and takes the chosen one through the
 * door. Pilot files found on disk become entries in g_RegisterFastPilots, and the text in
 * g_RegisterNameField decides which is active: register_end_View matches it against the list each
 * frame, and the buttons, card and door follow. A click on the list therefore writes the name
 * field as well. The door ends in register_Make_Pilot_Current, which sets g_RegisterShellPilot for
 * the screens that follow. register_Register must prepare the directory before the view starts,
 * since the view's first frame reads it.
 */
#include "game98/frontend/register.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game98/frontend/pilot_file.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/legacy/pilot_record.h"
#include "port/run/run.h"
#include "port/session/port.h"
#include "port/storage/storage.h"
#include "varnel/xactanim.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xbtnpush.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xdialog.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xparagrp.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xstyle.h"
#include "varnel/xview.h"

// KsRegister_Reset leaves this alone, so the pilot chosen before can be selected again once the
// list has been rebuilt.
RegisterFastPilotRecord g_RegisterShellPilot;
// Entries stay in the slot where they were read. One that is left out or deleted becomes a hole
// marked REGISTER_NO_PILOT, and the others do not move up.
RegisterFastPilotRecord g_RegisterFastPilots[REGISTER_LIST_CAPACITY];
// Slots in use, holes included; this bounds a walk through the array.
int16_t g_RegisterLoadedPilotCount;
// Only the entries that are not holes; pages and pilot numbers are counted from this.
int16_t g_RegisterPilotCount;
// A number among the listed pilots, not a slot in the array; register_Index_To_Pilot turns one
// into the other. -1 means none.
int16_t g_RegisterActivePilot = -1;
int16_t g_RegisterCurrentPage;
int16_t g_RegisterPageCount = 1;
// The number of the first pilot on the page, kept equal to the page times the page size.
int16_t g_RegisterPilotOffset;
char g_RegisterNameField[REGISTER_NAME_MAX + 1];
int16_t g_RegisterPageSize = REGISTER_PAGE_SIZE;

namespace {

constexpr uint16_t kKeyBackspace = 8;
// The low byte is zero and the value lies above 0xff, so it has to be tested before the editor
// turns such keys away.
constexpr uint16_t kKeyDelete = 0x5300;
constexpr uint8_t kEnter = 13;
constexpr int16_t kSceneConcourse = 30;

VarnelDirectory s_directory;

// Copies as much of the name as fits, always terminated.
void CopyName(char* out, size_t capacity, const char* name) {
  // With no capacity there is no room even for the terminator, so nothing is written. A null name
  // copies as an empty one.
  if (!capacity) return;
  size_t length = name ? strnlen(name, capacity - 1) : 0;
  if (length) std::memcpy(out, name, length);
  out[length] = '\0';
}

bool IsNameCharacter(char c) {
  // The casts are needed because isalpha and isdigit are undefined for negative values, which a
  // plain char can hold. Dots, slashes and spaces are not taken, so a name brings no extension or
  // folder of its own.
  return std::isalpha((unsigned char)c) || std::isdigit((unsigned char)c) || c == '-' || c == '_';
}

bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper((unsigned char)*a) != std::toupper((unsigned char)*b)) return false;
  // True only when both texts ended together: "ACE" against "ACES" stops at the end of the first
  // and compares the terminator with "S".
  return *a == *b;
}

// Windows device names open a device, not a file, whatever the extension.
bool IsDeviceName(const char* name) {
  char upper[8] = {};
  size_t length = strnlen(name, sizeof upper);
  // A name of 8 characters or more is longer than any device name tested here; a shorter one
  // leaves at least one zero byte as its terminator.
  if (length >= sizeof upper) return false;
  for (size_t i = 0; i < length; ++i) upper[i] = (char)std::toupper((unsigned char)name[i]);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (strcmp(upper, device) == 0) return true;
  // Matches COM1 to COM9 and LPT1 to LPT9. COM0 and COM10 are ordinary names here.
  return length == 4 && (strncmp(upper, "COM", 3) == 0 || strncmp(upper, "LPT", 3) == 0) && upper[3] >= '1' &&
         upper[3] <= '9';
}

// The pointer goes into g_RegisterFastPilots, so it describes the pilot only until the list is
// rebuilt. A number outside the list gives null.
RegisterFastPilotRecord* Listed(int n) {
  int position = 0;
  return register_Index_To_Pilot(n, &position) ? &g_RegisterFastPilots[position] : nullptr;
}

// The low byte of status_rank; in this screen 1 is captured and 2 is killed.
int StatusOf(const RegisterFastPilotRecord& entry) { return entry.status_rank & 0xff; }

void ClearShellPilot(void) { std::memset(&g_RegisterShellPilot, 0, sizeof g_RegisterShellPilot); }

// What the typed name's file says when the name is not on the list: a
// file that is there but did not list (damaged, or marked to be left out)
// is never made a new pilot over; the door refuses it.
int UnlistedFileState(const char* name) {
  // Read into a local record, so asking about a file leaves g_RegisterPilotData, which the card
  // draws from, as it was. Storage is read on each call.
  KsPilotRecord probe;
  switch (PilotFile_Read(name, &probe)) {
    case PILOT_FILE_DAMAGED: return REGISTER_DOOR_DAMAGED;
    case PILOT_FILE_READ: return REGISTER_DOOR_WITHHELD;
    default: return 0;
  }
}

// A typed name whose file is there but damaged: the player is told which
// file and why in a box, once for each Enter or click on the door, and
// stays at the registration; the file is kept as it is.
void ReportDamagedPilotFile(void) {
  char path[32], shown[1024];
  if (!register_Pilot_File_Name(g_RegisterNameField, path, sizeof path)) return;
  KsRun_FileFailure(KsStorage_UserFilePath(path, shown, sizeof shown),
                    "It is damaged: it does not read as a pilot file. It is kept as it is, and no new pilot is made "
                    "over it.",
                    "the pilot registration");
}

}  // namespace

// Also empties the name field and the selection, so a rebuild of the list must be followed by
// register_Set_Your_Reg_Pilot to bring them back.
void KsRegister_Reset(void) {
  std::memset(g_RegisterFastPilots, 0, sizeof g_RegisterFastPilots);
  g_RegisterLoadedPilotCount = g_RegisterPilotCount = 0;
  g_RegisterActivePilot = -1;
  g_RegisterCurrentPage = g_RegisterPilotOffset = 0;
  g_RegisterPageCount = 1;
  g_RegisterNameField[0] = '\0';
}

int register_Is_Typable_Name(const char* name) {
  if (!name || !name[0]) return 0;
  // Looks one character past the limit, which is enough to tell a name that is too long from one
  // that just fits.
  size_t length = strnlen(name, REGISTER_NAME_MAX + 1);
  if (length > REGISTER_NAME_MAX) return 0;
  for (size_t i = 0; i < length; ++i)
    if (!IsNameCharacter(name[i])) return 0;
  return IsDeviceName(name) ? 0 : 1;
}

int register_Pilot_File_Name(const char* name, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  out[0] = '\0';
  if (!register_Is_Typable_Name(name)) return 0;
  int written = std::snprintf(out, capacity, "%s.PLT", name);
  // A cut name would be a different file, so it is refused and the output left empty.
  if (written < 0 || (size_t)written >= capacity) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

void register_Build_Fast_Pilot_Record_From(const char* const* names, int count) {
  KsRegister_Reset();
  if (count > REGISTER_LIST_CAPACITY) count = REGISTER_LIST_CAPACITY;
  // The list reads each file through the registration's record; the card's
  // copy is put back afterwards.
  KsPilotRecord kept;
  std::memcpy(&kept, &g_RegisterPilotData, sizeof kept);
  for (int i = 0; i < count; ++i) {
    RegisterFastPilotRecord& entry = g_RegisterFastPilots[i];
    // Marked as a hole first, so each early continue below leaves an entry that the list passes
    // over.
    entry.list_mark = REGISTER_NO_PILOT;
    char path[32];
    // A name typing cannot produce (too long for the list's and the name
    // field's buffers, or with characters the field never takes) is left
    // out: the player could never choose it, and it is never copied whole.
    if (!register_Pilot_File_Name(names[i], path, sizeof path)) continue;
    if (!shipext_Load_Pilot(path, 0)) continue;
    CopyName(entry.name, sizeof entry.name, names[i]);
    entry.kind = g_RegisterPilotData.kind;
    entry.list_mark = g_RegisterPilotData.unlisted;
    // Status goes in the low byte and rank in the high one: rank 2 with status 1 is stored as
    // 0x0201.
    entry.status_rank = (uint16_t)(g_RegisterPilotData.status | g_RegisterPilotData.rank << 8);
    entry.current_tour = g_RegisterPilotData.current_tour;
    entry.points = g_RegisterPilotData.points;
    // A file whose mark is the list's own "no pilot" stays off the list and
    // out of the count the pages are made from.
    if (entry.list_mark != REGISTER_NO_PILOT) g_RegisterPilotCount++;
  }
  // All slots tried, not just those that loaded. A smaller number would hide pilots that stand
  // behind a hole.
  g_RegisterLoadedPilotCount = (int16_t)count;
  g_RegisterPageCount = register_Page_Count();
  std::memcpy(&g_RegisterPilotData, &kept, sizeof kept);
}

// Returns 1 with the name copied, 0 when there is no such entry, and -1 when the entry exists but
// its name cannot be used or does not fit.
int register_Find_Reg_Dir_Name(const VarnelDirectory* directory, char* out, size_t capacity, int i) {
  if (out && capacity) out[0] = '\0';
  const VarnelDirectoryEntry* entry = directory && i >= 0 && i < directory->count ? xfiledir_Get_Entry(directory, (int16_t)i) : nullptr;
  if (!entry) return 0;
  // Only a name the field could have produced is handed on, and only whole.
  const size_t length = strnlen(entry->name, sizeof entry->name);
  if (!out || length >= capacity || !register_Is_Typable_Name(entry->name)) return -1;
  std::memcpy(out, entry->name, length + 1);
  return 1;
}

void register_Build_Fast_Pilot_Record(const VarnelDirectory* listing) {
  // Holds pointers into the listing, which must stay as it is until the build is finished; the
  // names themselves are copied there.
  static const char* names[REGISTER_LIST_CAPACITY];
  int count = 0;
  for (int16_t i = 0; listing && i < listing->count && count < REGISTER_LIST_CAPACITY; ++i) {
    const VarnelDirectoryEntry* entry = xfiledir_Get_Entry(listing, i);
    // Folders are passed over without using up one of the REGISTER_LIST_CAPACITY places.
    if (entry && !entry->is_directory) names[count++] = entry->name;
  }
  register_Build_Fast_Pilot_Record_From(names, count);
}

// Counts past the holes: with slots A, hole, B, number 0 gives slot 0, number 1 gives slot 2, and
// number 2 gives no pilot.
int register_Index_To_Pilot(int n, int* position) {
  if (n < 0) return 0;
  for (int i = 0, seen = 0; i < g_RegisterLoadedPilotCount; ++i) {
    if (g_RegisterFastPilots[i].list_mark == REGISTER_NO_PILOT) continue;
    if (seen++ == n) {
      if (position) *position = i;
      return 1;
    }
  }
  return 0;
}

int register_Index_To_Pilot_Record(int n, RegisterFastPilotRecord* out) {
  RegisterFastPilotRecord* entry = Listed(n);
  if (!entry) return 0;
  if (out) *out = *entry;
  return 1;
}

int16_t register_Page_Count(void) {
  // Divides rounding up: with a page size of 10, 21 pilots make (21 + 9) / 10 = 3 pages. An empty
  // list still has one page, so the page number reads 1/1.
  int pages = (g_RegisterPilotCount + g_RegisterPageSize - 1) / g_RegisterPageSize;
  return (int16_t)(pages < 1 ? 1 : pages);
}

int register_Add_Key_To_Reg_String(int, char* text, char character) {
  size_t length = strnlen(text, REGISTER_NAME_MAX + 1);
  // The new character may take the last place before the terminator at most; a full field refuses
  // the key and stays as it is.
  if (length > REGISTER_NAME_MAX - 1) return 0;
  text[length] = character;
  text[length + 1] = '\0';
  return 1;
}

// Returns 1 only when the text changed, which tells the field whether it has used the key. Delete
// and Backspace both remove the last character, since the field has no position inside the text.
int register_Edit_Reg_String(char* text, uint16_t key, int extended) {
  size_t length = strnlen(text, REGISTER_NAME_MAX + 1);
  if (key == kKeyBackspace || key == kKeyDelete) {
    if (length == 0) return 0;
    text[length - 1] = '\0';
    return 1;
  }
  // Without this limit the cast below would keep only the low byte, and an extended key such as
  // 0x5241 would type an "A".
  if (key > 0xff) return 0;
  char c = (char)key;
  // Letters are stored as capitals whatever was typed; digits, "-" and "_" are taken only when the
  // field allows them.
  if (std::isalpha((unsigned char)c)) return register_Add_Key_To_Reg_String(0, text, (char)std::toupper((unsigned char)c));
  if (extended && (c == '-' || c == '_' || std::isdigit((unsigned char)c)))
    return register_Add_Key_To_Reg_String(0, text, c);
  return 0;
}

// Makes the listed pilot whose name equals the text the active one, or none when no name matches.
void register_xuser_Pilot_Name(const char* text) {
  for (int n = 0; n < g_RegisterPilotCount; ++n) {
    RegisterFastPilotRecord* entry = Listed(n);
    // Storage matches file names whatever their case, and so does the list:
    // the field's capitals name a file listed in small letters.
    if (!entry || !SameName(entry->name, text)) continue;
    // The page moves only when the selection changes. This runs each frame, so without the test a
    // player turning pages would be thrown back at once to the page of the pilot named in the
    // field.
    if (n != g_RegisterActivePilot) {
      g_RegisterActivePilot = (int16_t)n;
      int16_t page = (int16_t)(n / g_RegisterPageSize);
      if (page != g_RegisterCurrentPage) {
        g_RegisterCurrentPage = page;
        g_RegisterPilotOffset = (int16_t)(page * g_RegisterPageSize);
      }
    }
    return;
  }
  g_RegisterActivePilot = -1;
}

void register_Turn_Page(int id) {
  // Wraps at both ends: with 3 pages, previous from page 0 goes to 2 and next from page 2 goes to
  // 0. Only the view of the list moves; the selected pilot stays.
  if (id == 0) g_RegisterCurrentPage = (int16_t)(g_RegisterCurrentPage > 0 ? g_RegisterCurrentPage - 1 : g_RegisterPageCount - 1);
  else if (id == 1) g_RegisterCurrentPage = (int16_t)(g_RegisterCurrentPage + 1 < g_RegisterPageCount ? g_RegisterCurrentPage + 1 : 0);
  else return;
  if (g_RegisterPageCount < 2) return;
  g_RegisterPilotOffset = (int16_t)(g_RegisterCurrentPage * g_RegisterPageSize);
}

void register_Click_List_Line(int line) {
  if (line < 0) line = 0;
  if (line > REGISTER_PAGE_SIZE - 1) line = REGISTER_PAGE_SIZE - 1;
  RegisterFastPilotRecord* entry = Listed(g_RegisterPilotOffset + line);
  // A click below the last name changes nothing.
  if (!entry) return;
  g_RegisterActivePilot = (int16_t)(g_RegisterPilotOffset + line);
  // The name has to follow the click. The next frame matches the field against the list again and
  // would otherwise go back to the pilot named there before.
  CopyName(g_RegisterNameField, sizeof g_RegisterNameField, entry->name);
}

// Pages are turned in place and give -1. The log and the merits need a name and a current pilot,
// so a typed name that is not listed gets its file here, before the scene changes.
int16_t register_Pilot_Button(int id) {
  if (id == 0 || id == 1) {
    register_Turn_Page(id);
    return -1;
  }
  if ((id != 2 && id != 3) || !g_RegisterNameField[0]) return -1;
  if (!register_Make_Pilot_Current()) return -1;
  int16_t scene = id == 2 ? 131 : 130;
  xerror_Set_Varnel_Exit(scene);
  return scene;
}

void register_Page_Number(char* out, size_t capacity) {
  std::snprintf(out, capacity, "Page %d/%d", g_RegisterCurrentPage + 1, g_RegisterPageCount);
}

// Answers 0 when the pointer is elsewhere, 1 to let the pilot through now, 2 when a click would do
// so, and 3 or more for a refusal. A listed pilot's status is tested first; the file is looked up
// only for a name that is not on the list.
int register_Door_State(int over_door, int released) {
  if (!over_door) return 0;
  if (!g_RegisterNameField[0]) return 3;
  const RegisterFastPilotRecord* active = g_RegisterActivePilot >= 0 ? Listed(g_RegisterActivePilot) : nullptr;
  if (active && StatusOf(*active) == 1) return 4;
  if (active && StatusOf(*active) == 2) return 5;
  if (!active) {
    const int kept = UnlistedFileState(g_RegisterNameField);
    if (kept) return kept;
  }
  return released ? 1 : 2;
}

int register_Make_Pilot_Current(void) {
  const RegisterFastPilotRecord* active = g_RegisterActivePilot >= 0 ? Listed(g_RegisterActivePilot) : nullptr;
  // A listed pilot is taken over as listed, without touching his file.
  if (active) {
    g_RegisterShellPilot = *active;
    return 1;
  }
  // A typed name that is not listed: a new pilot file. Only a name the field
  // could produce reaches storage, and only when no file of that name is
  // there: a file that did not list is kept as it is.
  char path[32];
  // Fails before g_RegisterShellPilot is cleared, so a name that cannot be used leaves the former
  // pilot current.
  if (!register_Pilot_File_Name(g_RegisterNameField, path, sizeof path)) return 0;
  if (const int kept = UnlistedFileState(g_RegisterNameField)) {
    Ostrel_LogError("ks.files", "Pilot file %s is there but %s; it is kept and no new pilot is made", path,
                    kept == REGISTER_DOOR_DAMAGED ? "is not a pilot file" : "is marked to be left out of the list");
    return 0;
  }
  // Cleared so that a new pilot does not inherit the status, rank, tour or points of the one
  // before.
  ClearShellPilot();
  CopyName(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, g_RegisterNameField);
  return shipext_Revive_Pilot(path, 1);
}

// Takes the active pilot off the list in memory; KsRegister_CompletePilotDeletion deals with the
// file. The slot is looked up first, because the selection is dropped further down.
void register_Delete_Pilot_Record(void) {
  int position = 0;
  if (g_RegisterActivePilot >= 0 && register_Index_To_Pilot(g_RegisterActivePilot, &position)) {
    g_RegisterFastPilots[position].list_mark = REGISTER_NO_PILOT;
    if (g_RegisterPilotCount > 0) g_RegisterPilotCount--;
  }
  g_RegisterPageCount = register_Page_Count();
  // Losing a pilot can empty the last page: with a page size of 10, going from 11 to 10 pilots
  // leaves one page, and page 1 steps back to 0.
  if (g_RegisterCurrentPage >= g_RegisterPageCount) {
    g_RegisterCurrentPage = (int16_t)(g_RegisterPageCount - 1);
    g_RegisterPilotOffset = (int16_t)(g_RegisterCurrentPage * g_RegisterPageSize);
  }
  g_RegisterActivePilot = -1;
  // The record behind the card may be the deleted pilot's, so it is emptied too.
  std::memset(&g_RegisterPilotData, 0, sizeof g_RegisterPilotData);
}

void register_Revive_Pilot_Record(void) {
  RegisterFastPilotRecord* active = g_RegisterActivePilot >= 0 ? Listed(g_RegisterActivePilot) : nullptr;
  char path[32];
  if (!active || !register_Pilot_File_Name(active->name, path, sizeof path)) return;
  // The record is loaded before the revival; if the file does not load, both it and the list entry
  // are left alone.
  if (!shipext_Load_Pilot(path, 0)) return;
  // Clears both bytes, so the entry reads as alive and as the lowest rank. It stays as it was when
  // the revival fails.
  if (shipext_Revive_Pilot(path, 0)) active->status_rank = 0;
}

// Takes the exit codes of the dialog's buttons: 1 deletes and 3 revives. Any other, such as 2 for
// Cancel, changes nothing.
void KsRegister_CompletePilotDeletion(int16_t exit_code) {
  if (exit_code == 1) {
    char path[32];
    // The path is built from the name field, so this must come before the field is emptied.
    if (register_Pilot_File_Name(g_RegisterNameField, path, sizeof path)) {
      KsPilotRecord_ForgetUnsaved(path);
      // A file that could not be removed is only logged. Its pilot leaves the list all the same,
      // and appears again if the file still reads when the list is next built.
      if (KsStorage_Remove(path) != 0) Ostrel_LogWarn("ks.files", "Pilot file %s could not be removed", path);
    }
    g_RegisterNameField[0] = '\0';
    register_Delete_Pilot_Record();
  } else if (exit_code == 3) {
    register_Revive_Pilot_Record();
  }
}

// ---------------------------------------------------------------------------
// The scene

VarnelHandle g_RegisterTourParagraph;
int16_t g_RegisterNavigationIndex = 54;
// An index into kDeleteFocusX, from 0 to 2.
int16_t g_RegisterDeleteFocus = 1;
// Cell = row x 5 + column; cell 54 is the start position. The positions are
// the roster's (shared with the DOS front end, in its 320x200 units but for
// the last cell) and the pointer goes to them as they stand: column 0 lies
// on the door, the start cell on the page buttons.
const int16_t g_RegisterNavigationX[55] = {
    12, 118, 153, 153, 153, 12, 118, 153, 153, 153, 12, 118, 153, 153, 153, 12, 118, 153, 153, 153,
    12, 118, 153, 153, 153, 12, 118, 153, 153, 153, 12, 118, 153, 153, 153, 12, 118, 153, 153, 153,
    12, 118, 153, 153, 153, 12, 118, 153, 219, 256, 12, 115, 175, 243, 536};
const int16_t g_RegisterNavigationY[55] = {
    160, 98,  98,  98,  98,  160, 105, 105, 105, 105, 160, 112, 112, 112, 112, 160, 119, 119, 119, 119,
    160, 126, 126, 126, 126, 160, 133, 133, 133, 133, 160, 140, 140, 140, 140, 160, 147, 147, 147, 147,
    160, 154, 154, 154, 154, 160, 161, 161, 179, 179, 160, 175, 175, 191, 394};
// Row 0 is for a door that opens. A refusal uses its door state less 2, so state 3 shows row 1 and
// state 4 row 2; the rows must keep the order of the states.
const char* const g_RegisterMessages[REGISTER_MESSAGE_COUNT][2] = {
    {"Enter", "Spaceport"},         {"You MUST", "Register!"},       {"This Pilot is", "Captured!"},
    {"This Pilot is", "Dead!"},     {"This Pilot File", "is Damaged!"}, {"This Pilot is", "Not Listed!"}};

namespace {

// Slots in s_reg.speech; register_LoadSoundEffects lists its speech numbers in this same order.
enum : int { kSpeechGreeting, kSpeechAcceptance, kSpeechRefusal, kSpeechCount };
// The values serve as input ids and as indices into button_art and buttons. register_Pilot_Button
// also tests them as plain numbers, 0 to 3, so they cannot be reordered here alone.
enum : int16_t { kButtonBack, kButtonForward, kButtonLog, kButtonMerits, kButtonDelete, kButtonCount };
constexpr int kCardFrames = 16;
const char* const kCardRanks[6] = {"Flt. Cadet", "Flt. Officer", "Lieutenant", "Captain", "Commander", "General"};

// The name field's tail: where its text lives and whether digits, '-' and
// '_' are taken.
struct RegStringTail {
  // Points to the caller's text, which must have room for REGISTER_NAME_MAX + 1 characters and
  // outlive the field.
  char* text;
  int16_t extended;
};

// What the scene's callbacks share. The desks and the button art are owned here and freed by
// ReleaseScene; the film's actors, the inputs and the sounds are only pointed to.
struct {
  VarnelFilm* film;
  VarnelActor *door, *robot, *trooper;
  VarnelActor *right_desk, *left_desk;  // off the actor list: the list and the card draw them
  VarnelActor* button_art[kButtonCount];
  VarnelInput *door_input, *list, *message, *page_number, *name, *card;
  VarnelInput* buttons[kButtonCount];
  int16_t door_state;   // this frame's, from the door hot spot
  int16_t door_open;    // the pointer is over the door and it lets the pilot through
  int16_t refused;      // the trooper steps in
  int16_t message_shown;
  int16_t card_pilot;   // the listed pilot the card shows or loads, -1 none
  int16_t card_counter; // frames of the "accessing" animation, kCardFrames when done
  int16_t card_loaded;
  int16_t accepting;
  int16_t delete_button_status;  // the status the delete button's label was made for
  VarnelSound* speech[kSpeechCount];
  VarnelSound* security;
  VarnelResFile* library;
} s_reg;

// Images the inputs draw themselves: taken off the actor list, so that the
// view neither draws nor frees them.
VarnelActor* OffList(VarnelActor* actor) {
  if (actor) xactor_Free_Actor_From_System(actor);
  return actor;
}

// Takes the pointer by reference and clears it, so a second release finds nothing to free.
void FreeArt(VarnelActor*& actor) {
  if (actor) xactor_Free_Actor(actor);
  actor = nullptr;
}

// Runs when the scene ends and also at the start of register_Register, so it has to cope with a
// scene that was never set up.
void ReleaseScene(KsViewContinuation*) {
  FreeArt(s_reg.right_desk);
  FreeArt(s_reg.left_desk);
  for (VarnelActor*& art : s_reg.button_art) FreeArt(art);
  xfiledir_Free_Directory(&s_directory);
  s_reg.film = nullptr;
  s_reg.door = s_reg.robot = s_reg.trooper = nullptr;
  s_reg.door_input = s_reg.list = s_reg.message = s_reg.page_number = s_reg.name = s_reg.card = nullptr;
  for (VarnelInput*& button : s_reg.buttons) button = nullptr;
  for (VarnelSound*& speech : s_reg.speech) speech = nullptr;
  s_reg.security = nullptr;
  s_reg.library = nullptr;
  // A handle counts as held only above 0; it goes back to 0 so that register_Tour_Name answers
  // with no name.
  if (g_RegisterTourParagraph > 0) xparagrp_Free_Paragraph(g_RegisterTourParagraph);
  g_RegisterTourParagraph = 0;
}

VarnelTaskStepResult FinishScene(KsViewContinuation*) {
  xio_Clear_Key_Buttons();
  xview_Enable_All_View_Erase();
  // Chooses its ending from the exit code, so the next scene must already be set when this runs.
  register_CloseMusic();
  soundext_ResetEnabledSfxCache();
  // Keeps register_end_View from running for the next screen, where its inputs no longer exist.
  xview_Clear_View_Update_Function();
  if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  return VARNEL_TASK_DONE;
}

const KsFilmFinish kFinish = [] {
  KsFilmFinish f = {};
  f.first_preset = -1;
  f.view_preset = -1;
  f.finish = FinishScene;
  f.release = ReleaseScene;
  return f;
}();

// A sound that was not loaded counts as not playing, so nothing waits for it.
int Playing(VarnelSound* sound) { return sound && soundext_Count_Resource_Instances(sound) > 0; }

void Accept(void) {
  // On failure no exit is set, and the player stays at the registration.
  if (!register_Make_Pilot_Current()) {
    Ostrel_LogWarn("ks.frontend", "The pilot %s could not be made current", g_RegisterNameField);
    return;
  }
  shipext_ResetMissionSelections();
  xerror_Set_Varnel_Exit(kSceneConcourse);
}

// The acceptance: the second speech to its end, then the pilot goes through.
struct AcceptTask {
  // 0 starts the speech and 1 waits for it; frames counts the waits of step 1.
  int32_t step;
  int32_t frames;
};
enum : int32_t { kSpeechWaitFrames = 600 };

VarnelTaskStepResult AcceptStep(void* raw) {
  AcceptTask* task = static_cast<AcceptTask*>(raw);
  if (task->step == 0) {
    register_PlaySpeech(kSpeechAcceptance, 0);
    task->step = 1;
    return VARNEL_TASK_AGAIN;
  }
  // A speech that never ends does not hold the door for good.
  if (Playing(s_reg.speech[kSpeechAcceptance]) && ++task->frames < kSpeechWaitFrames) return VARNEL_TASK_WAIT;
  Accept();
  s_reg.accepting = 0;
  return VARNEL_TASK_DONE;
}

// KsRegister_ScheduleAcceptPilot turns away new requests while this flag is set, so it has to be
// cleared when the task is over.
void AcceptEnd(void*) { s_reg.accepting = 0; }

const VarnelTaskOps kAcceptOps = {AcceptStep, AcceptEnd, nullptr, nullptr};

void ShowInput(VarnelInput* input, bool shown) {
  if (!input) return;
  // Called each frame with the wanted state, so it returns when nothing changes; otherwise the
  // whole view would be refreshed each time.
  if (shown == (xinpattr_Is_Input_Visible(input) != 0)) return;
  if (shown) {
    xinpattr_Show_Input(input);
    xinpattr_Refresh_Input(input);
  } else {
    xinpattr_Hide_Input(input);
  }
  xview_Refresh_View();
}

// Starts the card again for the active pilot. card_loaded is cleared so that the former pilot's
// record is not shown under the new name.
void RequestCard(void) {
  s_reg.card_pilot = g_RegisterActivePilot;
  s_reg.card_counter = 0;
  s_reg.card_loaded = 0;
}

const RegisterFastPilotRecord* Active(void) {
  return g_RegisterActivePilot >= 0 ? Listed(g_RegisterActivePilot) : nullptr;
}

void DrawArt(VarnelActor* art, const VarnelRect* rect, const VarnelRect* clip, int16_t state) {
  // A picture that did not load is skipped, which leaves the painted background in its place.
  if (art) xstyle_Style_Draw_Centered_Actor(art, rect, clip, state);
}

void PrintShadowed(const char* text, int16_t x, int16_t y, uint8_t colour) {
  // The dark copy one pixel down and to the right goes first, so the text lies on top of it.
  xfont_Print_Clipped_Text(text, (int16_t)(x + 1), (int16_t)(y + 1), 0, 16);
  xfont_Print_Clipped_Text(text, x, y, 0, colour);
}

// The delete dialog.
const char kDeleteLabel[] = "Delete\0";
const char kReviveLabel[] = "Revive\0";
const char kCancelLabel[] = "Cancel\0";
// Pointer positions for the dialog's arrow keys, indexed by g_RegisterDeleteFocus; the height is
// always 254.
const int16_t kDeleteFocusX[3] = {274, 376, 478};
// Kept outside the function that opens the dialog, because the title is drawn after that function
// has returned.
char s_deleteTitle[48];
// Whether keys acted as buttons before the dialog opened; DeleteDialogDone turns that off again
// only if it was off.
int16_t s_keyButtonsWereOn;

void DeleteDialogCleanup(VarnelInput* root) { xinput_Free_Inputs(root); }

void DeleteDialogDone(int16_t exit_code, void*, void*, void*) {
  if (!s_keyButtonsWereOn) xio_Clear_Key_Buttons();
  // A dialog closed because the game is quitting deletes and revives nobody.
  if (g_quitRequested) return;
  KsRegister_CompletePilotDeletion(exit_code);
  // Makes the card differ from the selection, so a pilot who was revived or kept is read again on
  // the next pass and the card shows his present file.
  s_reg.card_pilot = -1;
  xview_Refresh_View();
}

}  // namespace

// ---------------------------------------------------------------------------

void register_Set_Your_Reg_Pilot(void) {
  // Follows each rebuild of the list, which has emptied the field and the selection, and brings
  // back the current pilot. If there were no files at all, the current pilot is cleared as well.
  if (g_RegisterLoadedPilotCount == 0) {
    ClearShellPilot();
    return;
  }
  if (g_RegisterActivePilot < 0) register_xuser_Pilot_Name(g_RegisterShellPilot.name);
  // The name returns only if its pilot is still listed; a deleted pilot's name is not put back in
  // the field.
  if (g_RegisterActivePilot >= 0)
    CopyName(g_RegisterNameField, sizeof g_RegisterNameField, g_RegisterShellPilot.name);
}

int register_Tour_Name(int tour, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  out[0] = '\0';
  // Only tours 0 to 7 have names; outside that, or with no text loaded, the output is empty and
  // the answer 0.
  if (g_RegisterTourParagraph <= 0 || tour < 0 || tour > 7) return 0;
  // One paragraph a tour, or one paragraph with a line a tour.
  if (xparagrp_Count_Paragraphs(g_RegisterTourParagraph) > 1)
    xparagrp_Get_Paragraph_String(g_RegisterTourParagraph, out, (uint32_t)capacity, (int16_t)tour, 0);
  else
    xparagrp_Get_Paragraph_String(g_RegisterTourParagraph, out, (uint32_t)capacity, 0, (int16_t)tour);
  return out[0] != '\0';
}

// True when typing goes to the name field: it is shown and active, and no dialog stands over it.
int register_Is_Text_Entry_Active(void) {
  return s_reg.name && xinpattr_Is_Input_Visible(s_reg.name) && xinpattr_Is_Input_Active(s_reg.name) &&
         !xdialog_Is_Active_Dialog();
}

int16_t register_Message_Shown(void) { return s_reg.message_shown; }
int16_t register_Card_Loaded(void) { return s_reg.card_loaded; }

VarnelInput* register_Alloc_Input_Reg_String_Button(VarnelInput* parent, const VarnelRect* rect, int16_t z,
                                                    VarnelInputUserFunction user, char* text, int16_t extended,
                                                    int16_t id) {
  // The field's own data is allocated together with the input, behind it, so it needs no separate
  // release.
  VarnelInput* field = xinput_Alloc_Dialog_Input(parent, rect, z, sizeof(RegStringTail));
  if (!field) return nullptr;
  RegStringTail* tail = static_cast<RegStringTail*>(xinput_Input_Tail(field));
  tail->text = text;
  tail->extended = extended;
  field->id = id;
  field->user_function = user;
  field->update_function = register_iupdate_Reg_String_Button;
  field->draw_function = register_idraw_Reg_String_Button;
  return field;
}

int register_Set_Reg_String_Button_Name(VarnelInput* field, const char* text) {
  if (!field) return 0;
  RegStringTail* tail = static_cast<RegStringTail*>(xinput_Input_Tail(field));
  CopyName(tail->text, REGISTER_NAME_MAX + 1, text);
  xinpattr_Refresh_Input(field);
  return (int)strnlen(tail->text, REGISTER_NAME_MAX + 1);
}

int register_Get_Reg_String_Button_Name(VarnelInput* field, char* out) {
  if (!field || !out) return 0;
  RegStringTail* tail = static_cast<RegStringTail*>(xinput_Input_Tail(field));
  // Copies up to REGISTER_NAME_MAX characters and a terminator, so the caller's buffer must be
  // that large.
  CopyName(out, REGISTER_NAME_MAX + 1, tail->text);
  return (int)strnlen(out, REGISTER_NAME_MAX + 1);
}

// Returns 1 for a key the field has used and 0 for one it leaves to others, such as the arrow
// keys.
int16_t register_iupdate_Reg_String_Button(VarnelInput* field, const VarnelRect*, const VarnelRect*, uint16_t key,
                                           int16_t, int16_t, int16_t, int16_t) {
  if (!key || !field) return 0;
  RegStringTail* tail = static_cast<RegStringTail*>(xinput_Input_Tail(field));
  if ((key & 0xff) == kEnter && key < 0x100) {
    // Enter takes the typed name through the door, as a click on it does.
    if (field == s_reg.name) {
      // Asks the door as if it had been clicked, so the keyboard meets the same refusals as the
      // mouse. Only an answer of 1 starts the acceptance.
      const int state = register_Door_State(1, 1);
      if (state == 1) KsRegister_ScheduleAcceptPilot(s_reg.door_input, 1);
      if (state == REGISTER_DOOR_DAMAGED) ReportDamagedPilotFile();
    }
    return 1;
  }
  if (!register_Edit_Reg_String(tail->text, key, tail->extended)) return 0;
  // The mark is what register_iuser_Pilot_Name waits for before it matches the changed name
  // against the list.
  xinpattr_Selected_Input(field);
  xinpattr_Refresh_Input(field);
  return 1;
}

void register_idraw_Reg_String_Button(VarnelInput* field, const VarnelRect* aligned, const VarnelRect*,
                                      int16_t refresh) {
  if (!field || !refresh) return;
  RegStringTail* tail = static_cast<RegStringTail*>(xinput_Input_Tail(field));
  xstyle_Style_Paint_TextField(aligned);
  VarnelRect inside = *aligned;
  xstyle_Style_Trim_TextField(&inside);
  xfont_Print_Clipped_Text(tail->text, (int16_t)(inside.left + 2), (int16_t)(inside.top + 2), 0, 15);
  // The cursor is a line under the place of the next character, drawn only in one half of the
  // blink.
  if (xio_Blink()) {
    int16_t x = (int16_t)(inside.left + 2 + xfont_Get_String_Width_0(0, tail->text));
    xpaint_Horiz_Clipped_Line(x, (int16_t)(inside.top + 2 + xfont_Get_FontID_Height(0)), 6, 15);
  }
}

// The registration's own look for the field. It paints whatever the refresh flag says, and centres
// the text by height: in a field 23 pixels high a 9 pixel font starts 7 down.
void register_idraw_Pilot_Name(VarnelInput* field, const VarnelRect* aligned, const VarnelRect*, int16_t) {
  if (!field) return;
  RegStringTail* tail = static_cast<RegStringTail*>(xinput_Input_Tail(field));
  xpaint_Paint_Clipped_Rect(aligned, 0);
  const int16_t height = xfont_Get_FontID_Height(2);
  const int16_t y = (int16_t)(aligned->top + (aligned->bottom - aligned->top - height) / 2);
  xfont_Print_Clipped_Text(tail->text, (int16_t)(aligned->left + 2), y, 2, 18);
  // A full field shows no cursor, as it takes no more characters.
  if (strnlen(tail->text, REGISTER_NAME_MAX + 1) < REGISTER_NAME_MAX && xio_Blink()) {
    int16_t x = (int16_t)(aligned->left + 3 + xfont_Get_String_Width_0(2, tail->text));
    xpaint_Horiz_Clipped_Line(x, (int16_t)(y + height - 1), 5, 18);
  }
}

void KsRegister_DrawPilotName(VarnelInput* field, const VarnelRect* aligned, const VarnelRect* clipped,
                              int16_t refresh) {
  register_idraw_Pilot_Name(field, aligned, clipped, refresh);
}

void register_iuser_Pilot_Name(VarnelInput* field, int32_t) {
  if (!field || !xinpattr_Get_Input_Selected(field)) return;
  register_xuser_Pilot_Name(g_RegisterNameField);
}

// Leaves keys alone, so typing still reaches the name field while the pointer is on the door. The
// state is stored for register_iuser_Register to act on.
int16_t register_iupdate_Register(VarnelInput*, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left,
                                  int16_t right, int16_t, int16_t) {
  if (key) return 0;
  const bool released = left == VARNEL_BUTTON_RELEASED || right == VARNEL_BUTTON_RELEASED;
  s_reg.door_state = (int16_t)register_Door_State(1, released);
  if (s_reg.door_state == 1) KsRegister_ScheduleAcceptPilot(s_reg.door_input, 1);
  // A damaged file gives the same state on each pass while the pointer stays, so the box waits for
  // a released button.
  if (released && s_reg.door_state == REGISTER_DOOR_DAMAGED) ReportDamagedPilotFile();
  return 1;
}

void register_iuser_Register(VarnelInput*, int32_t) {
  const int16_t state = s_reg.door_state;
  // Cleared after reading. When the pointer has left the door, nothing sets the state again, and
  // the next pass sees 0: the door shuts, the trooper withdraws and the message goes.
  s_reg.door_state = 0;
  s_reg.refused = state >= 3;
  s_reg.door_open = state == 1 || state == 2;
  int16_t message = -1;
  if (state >= 3) {
    // Tested on each pass, so the refusal is spoken again once it has ended if the pointer is
    // still there.
    if (!Playing(s_reg.speech[kSpeechRefusal])) register_PlaySpeech(kSpeechRefusal, 0);
    message = (int16_t)(state - 2);
  } else if (state == 2 || state == 1) {
    message = 0;
  }
  if (message != s_reg.message_shown) {
    s_reg.message_shown = message;
    // Message and list share one rectangle, so one is shown as the other is hidden; that happens
    // only when the message changes.
    ShowInput(s_reg.message, message >= 0);
    ShowInput(s_reg.list, message < 0);
  }
}

int16_t register_iupdate_Pilot_List(VarnelInput*, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t left,
                                    int16_t right, int16_t, int16_t y) {
  if (key) return 0;
  if (left == VARNEL_BUTTON_RELEASED || right == VARNEL_BUTTON_RELEASED) {
    register_Click_List_Line(y / 10);
    if (s_reg.name) xinpattr_Refresh_Input(s_reg.name);
  }
  return 1;
}

void register_idraw_Pilot_List(VarnelInput*, const VarnelRect* aligned, const VarnelRect* clipped, int16_t) {
  xpaint_Paint_Clipped_Rect(aligned, 0);
  DrawArt(s_reg.right_desk, aligned, clipped, 0);
  for (int line = 0; line < REGISTER_PAGE_SIZE; ++line) {
    const int n = g_RegisterPilotOffset + line;
    const RegisterFastPilotRecord* entry = Listed(n);
    // Listed numbers have no gaps, so the first one without a pilot ends the page.
    if (!entry) break;
    xfont_Print_Clipped_Text(entry->name, (int16_t)(aligned->left + 4), (int16_t)(aligned->top + 10 * line + 1), 0,
                             n == g_RegisterActivePilot ? 18 : 15);
  }
}

void register_idraw_ListMessage(VarnelInput*, const VarnelRect* aligned, const VarnelRect* clipped, int16_t) {
  // Guards the index into the messages; -1, for no message, draws nothing.
  if (s_reg.message_shown < 0 || s_reg.message_shown >= REGISTER_MESSAGE_COUNT) return;
  xpaint_Paint_Clipped_Rect(aligned, 0);
  DrawArt(s_reg.right_desk, aligned, clipped, 0);
  const uint8_t colour = s_reg.message_shown == 0 ? 15 : 4;
  const int16_t shadowed = xfont_Is_FontID_Shadow(0);
  // The setter gives back the colour it replaces. Colour and shadow setting are both put back at
  // the end, because other texts use the same font.
  const uint8_t shadow = xfont_Set_FontID_Shadow_Color(0, 16);
  xfont_Enable_FontID_Shadow(0);
  const int16_t middle = (int16_t)((aligned->top + aligned->bottom) / 2);
  VarnelRect first = {(int16_t)(middle - 12), aligned->left, middle, aligned->right};
  VarnelRect second = {middle, aligned->left, (int16_t)(middle + 12), aligned->right};
  xfont_Print_Centered_Text(g_RegisterMessages[s_reg.message_shown][0], &first, 0, colour);
  xfont_Print_Centered_Text(g_RegisterMessages[s_reg.message_shown][1], &second, 0, colour);
  xfont_Set_FontID_Shadow_Color(0, shadow);
  if (!shadowed) xfont_Disable_FontID_Shadow(0);
}

void register_idraw_PageNumber(VarnelInput*, const VarnelRect* aligned, const VarnelRect*, int16_t) {
  char text[24];
  register_Page_Number(text, sizeof text);
  xpaint_Paint_Clipped_Rect(aligned, 0);
  xfont_Print_Centered_Text(text, aligned, 0, 15);
}

int16_t register_iupdate_Pilot_Button(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip,
                                      uint16_t key, int16_t left, int16_t right, int16_t x, int16_t y) {
  // A pointer that only rests on the button is taken without reaching the button's own handling,
  // and keys are left for others; only a mouse button event goes on.
  if (key || (!left && !right)) return key ? 0 : 1;
  return xbtnpush_iupdate_Button(input, aligned, clip, key, left, right, x, y);
}

void register_iuser_Pilot_Button(VarnelInput* button, int32_t) {
  if (!button || !xinpattr_Get_Input_Selected(button)) return;
  // Deleting goes through the dialog, never straight to register_Pilot_Button.
  if (button->id == kButtonDelete) {
    KsRegister_ScheduleDeleteDialog();
    return;
  }
  register_Pilot_Button(button->id);
  xview_Refresh_View();
}

void register_idraw_Pilot_Button(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clipped,
                                 int16_t) {
  // The id indexes button_art below, so one outside the range is turned away first.
  if (!button || button->id < 0 || button->id >= kButtonCount) return;
  const int16_t pressed = xbtnpush_Get_Button(button)->armed;
  xpaint_Paint_Clipped_Rect(aligned, 0);
  DrawArt(s_reg.button_art[button->id], aligned, clipped, pressed ? 1 : 0);
  const char* label = xbtnpush_Get_Button_Label(button);
  if (label && label[0]) xfont_Print_Centered_Text(label, aligned, 0, pressed ? 16 : 15);
}

void KsRegister_DrawPilotButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clipped,
                                int16_t refresh) {
  register_idraw_Pilot_Button(button, aligned, clipped, refresh);
}

// Runs the card's steps: a change of selection restarts it, 16 passes of animation follow, and the
// file is read at the last one. Choosing another pilot before then starts the count again, so the
// one passed over is never read.
void register_iuser_Pilot_Info(VarnelInput*, int32_t) {
  if (s_reg.card_pilot != g_RegisterActivePilot) {
    if (g_RegisterActivePilot >= 0) RequestCard();
    else s_reg.card_pilot = -1, s_reg.card_loaded = 0;
  }
  if (s_reg.card_pilot < 0 || s_reg.card_counter >= kCardFrames) return;
  s_reg.card_counter++;
  // Played at the fourth pass, when the "accessing" text first appears.
  if (s_reg.card_counter == 4 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(66);
  if (s_reg.card_counter < kCardFrames) return;
  const RegisterFastPilotRecord* active = Active();
  char path[32];
  // This fills g_RegisterPilotData, which the card draws from. The count has now reached
  // kCardFrames, so later passes return early and the file is read once per request.
  if (!active || !register_Pilot_File_Name(active->name, path, sizeof path) || !shipext_Load_Pilot(path, 0)) {
    // The file has gone since the list was made: the pilot is dropped from the selection.
    g_RegisterNameField[0] = '\0';
    g_RegisterActivePilot = -1;
    s_reg.card_pilot = -1;
    return;
  }
  s_reg.card_loaded = 1;
}

void register_idraw_Pilot_Info(VarnelInput*, const VarnelRect* aligned, const VarnelRect* clipped, int16_t) {
  xpaint_Paint_Clipped_Rect(aligned, 0);
  DrawArt(s_reg.left_desk, aligned, clipped, 0);
  const int16_t left = (int16_t)(aligned->left + 4), top = aligned->top;
  const RegisterFastPilotRecord* active = Active();
  if (s_reg.card_pilot >= 0 && s_reg.card_counter < kCardFrames) {
    // Bit 2 of the counter makes the text blink: shown for 4-7 and 12-15, blank for 0-3 and 8-11.
    if (s_reg.card_counter & 4) {
      PrintShadowed("accessing", left, (int16_t)(top + 4), 2);
      if (active) PrintShadowed(active->name, left, (int16_t)(top + 14), 2);
    }
    return;
  }
  // g_RegisterPilotData belongs to this pilot only after the load has succeeded, so nothing is
  // printed from it before.
  if (!s_reg.card_loaded || !active) return;
  const KsPilotRecord& r = g_RegisterPilotData;
  struct Label {
    const char* text;
    int16_t offset;
    uint8_t colour;
  };
  // The first test also protects the index into tour_status, since the number comes from the file.
  // Without an active tour the fourth label and the tour's name are left out.
  const bool tour_active = r.current_tour < 8 && r.tour_status[r.current_tour] == 1;
  const Label labels[4] = {{"Name", 4, 17}, {"Rank", 34, 24}, {"TOD Score", 64, 21}, {"Active Tour", 94, 19}};
  for (int i = 0; i < (tour_active ? 4 : 3); ++i) {
    xfont_Print_Clipped_Text(labels[i].text, left, (int16_t)(top + labels[i].offset), 0, labels[i].colour);
    xpaint_Horiz_Clipped_Line(aligned->left, (int16_t)(top + labels[i].offset + 10), (int16_t)(aligned->right - aligned->left), 1);
  }
  const int status = active->status_rank & 0xff;
  if (status == 1 || status == 2)
    xfont_Print_Clipped_Text(status == 1 ? "(Captured)" : "(Killed)",
                             (int16_t)(left + xfont_Get_String_Width_0(0, "Name") + 6), (int16_t)(top + 4), 0, 14);
  char points[16];
  std::snprintf(points, sizeof points, "%lu", (unsigned long)r.points);
  xfont_Print_Clipped_Text(active->name, left, (int16_t)(top + 16), 2, 18);
  // A rank beyond the table is shown as the last one.
  xfont_Print_Clipped_Text(kCardRanks[r.rank < 6 ? r.rank : 5], left, (int16_t)(top + 46), 2, 23);
  xfont_Print_Clipped_Text(points, left, (int16_t)(top + 76), 2, 22);
  char tour[48];
  if (tour_active && register_Tour_Name(r.current_tour, tour, sizeof tour)) {
    VarnelRect line = {(int16_t)(top + 106), aligned->left, (int16_t)(top + 118), aligned->right};
    xfont_Print_Centered_Text(tour, &line, 2, 20);
  }
}

// Moves the door one frame per call towards open or shut and stops at either end. If the pointer
// leaves halfway, the door turns back from the frame it has reached.
void register_user_Door(VarnelActor* actor, int32_t) {
  if (!actor) return;
  const bool sfx = ShellPreferences_GetSfxEnabled() != 0;
  if (s_reg.door_open) {
    if (actor->state == 0 && sfx) soundext_Play_SFX(34);
    if (actor->state + 1 < actor->frame_count) xactor_Set_Actor_State(actor, (int16_t)(actor->state + 1), 0);
  } else {
    // The closing sound comes with the last step, from frame 1 to 0; the opening sound comes with
    // the first step away from 0.
    if (actor->state == 1 && sfx) soundext_Play_SFX(35);
    if (actor->state > 0) xactor_Set_Actor_State(actor, (int16_t)(actor->state - 1), 0);
  }
}

void register_user_Troop(VarnelActor* actor, int32_t view_time) {
  // Moves on odd times only, so the trooper steps at half the pace of the view.
  if (!actor || !(view_time & 1)) return;
  if (s_reg.refused) {
    if (actor->state + 1 < actor->frame_count) {
      xactor_Set_Actor_State(actor, (int16_t)(actor->state + 1), 0);
      // Tested only on the way in, so his withdrawal through the same frame is silent.
      if (actor->state == 7 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(33);
    }
  } else if (actor->state > 0) {
    xactor_Set_Actor_State(actor, (int16_t)(actor->state - 1), 0);
  }
}

void register_user_Robot(VarnelActor* actor, int32_t) {
  if (!actor || actor->frame_count < 1) return;
  // Runs through the frames and starts again at 0 after the last.
  xactor_Set_Actor_State(actor, (int16_t)(actor->state + 1 < actor->frame_count ? actor->state + 1 : 0), 0);
}

void register_draw_Register_Back(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                                 int16_t y, int16_t refresh) {
  if (!refresh) return;
  // The view's erasing is off in this scene, so the background clears its own area before the
  // picture goes on.
  xpaint_Paint_Clipped_Rect(clip, 0);
  xactdelt_Draw_Delta_Actor(actor, view_frame, clip, x, y, refresh);
}

void register_user_Music(VarnelSound* music, int32_t) {
  // The music waits for the film's frame 1; without a film it does not start.
  if (!music || !s_reg.film || s_reg.film->current_frame != 1) return;
  soundext_Start_Resource_Sound(music);
  xsound_Set_Sound_Keep(music);
  soundext_FadeVolume(music, 95, 300);
  // Moved on so that the music starts once.
  s_reg.film->current_frame++;
}

void register_OpenMusic(VarnelResFile*, VarnelFilm*) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelResFile* library = shellext_OpenLibrary("rgmusic.vrf");
  s_reg.security = library ? xsound_Res_Music(library, "security") : nullptr;
  if (library) xres_Close_Resource(library);
  // The piece is only loaded here. Its user function starts it once the film has reached the right
  // frame.
  if (s_reg.security) xsound_Set_Sound_User_Function(s_reg.security, register_user_Music);
}

void register_CloseMusic_For(int16_t exit_code) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelSound* security = xsound_Find_Gmid("security");
  // Only the way to the concourse passes from this piece to the march; any other exit fades it to
  // silence.
  if (exit_code != kSceneConcourse) {
    soundext_FadeVolume(security, 0, 180);
    return;
  }
  soundext_FadeVolume(security, 127, 180);
  VarnelResFile* library = shellext_OpenLibrary("mmmusic.vrf");
  VarnelSound* march = library ? xsound_Res_Music(library, "halmarch") : nullptr;
  if (library) xres_Close_Resource(library);
  // The hook and the context are set on the playing piece before the commands are queued, and the
  // entry with -1 is queued last.
  soundext_SetHook(security, 0, 1, 0);
  soundext_SetTriggerContext(security, 1);
  soundext_QueueTriggerCommand(8, march, 0, 0, 0);
  soundext_QueueTriggerCommand(281, security, 0, 0, 0);
  soundext_QueueTriggerCommand(269, march, 95, 300, 0);
  soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
  if (march) xsound_Set_Sound_Keep(march);
}

void register_CloseMusic(void) { register_CloseMusic_For(xerror_Get_Varnel_Exit()); }

void register_LoadSoundEffects(VarnelResFile*, VarnelFilm*) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  // These are the effects the scene plays: 33 for the trooper, 34 and 35 for the door, 66 for the
  // card. A new one has to be added here as well.
  for (int effect : {33, 34, 35, 66}) soundext_LoadSfx(effect, 0, nullptr, 0);
  const int speeches[kSpeechCount] = {36, 37, 27};
  for (int slot = 0; slot < kSpeechCount; ++slot) s_reg.speech[slot] = soundext_LoadSpeech(speeches[slot], 0, nullptr);
}

void register_PlaySpeech(int slot, int) {
  if (slot < 0 || slot >= kSpeechCount || !ShellPreferences_GetSfxEnabled()) return;
  VarnelSound* speech = s_reg.speech[slot];
  if (!speech || Playing(speech)) return;
  // The acceptance cuts the greeting short, so the two are not heard together. The other speeches
  // do not stop one another.
  if (slot == kSpeechAcceptance && Playing(s_reg.speech[kSpeechGreeting]))
    soundext_Stop_Resource_Sound(s_reg.speech[kSpeechGreeting]);
  soundext_Start_Resource_Voice(speech);
}

void register_PlaySoundCue(int cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  // Cues 1 to 3 play effects 33 to 35; any other number is ignored.
  if (cue >= 1 && cue <= 3) soundext_Play_SFX(32 + cue);
}

void KsRegister_ScheduleAcceptPilot(VarnelInput*, int) {
  // The door can answer 1 again while the speech is playing, and this keeps a second acceptance
  // from being started.
  if (s_reg.accepting) return;
  if (!varnel_task_push(&kAcceptOps)) {
    KsRun_Fail("Cannot accept the pilot: the task stack is full");
    return;
  }
  s_reg.accepting = 1;
}

int16_t KsRegister_ScheduleDeleteDialog(void) {
  const RegisterFastPilotRecord* active = Active();
  if (!active) return 0;
  // Tested before the inputs are made, so a refusal leaves none to free.
  if (xdialog_Is_Sub_Dialog_Pending()) {
    KsRun_Fail("A pilot dialog is already pending");
    return 0;
  }
  const int status = active->status_rank & 0xff;
  // A captured or killed pilot may also be revived, so the title says "Modify" and the third
  // button is added below.
  const bool modify = status == 1 || status == 2;
  std::snprintf(s_deleteTitle, sizeof s_deleteTitle, "%s %s?", modify ? "Modify Pilot" : "Delete Pilot", active->name);
  VarnelRect rect;
  xrect_Set_Rect(&rect, 0, 0, 180, 46);
  VarnelInput* root = xinput_Alloc_Dialog_Input(nullptr, &rect, 0, 0);
  if (!root) return 0;
  root->align_x = root->align_y = 1;
  root->draw_function = register_idraw_Delete_Input;
  root->update_function = register_iupdate_Delete_Input;
  root->mouse_mode = VARNEL_MOUSE_NONE;
  const struct {
    const char* label;
    // The exit value becomes the button's id and then the dialog's exit code, so it must agree
    // with KsRegister_CompletePilotDeletion.
    int16_t exit, left;
  } buttons[3] = {{kDeleteLabel, 1, 8}, {kReviveLabel, 3, 65}, {kCancelLabel, 2, 122}};
  for (const auto& b : buttons) {
    if (b.exit == 3 && !modify) continue;
    VarnelRect r;
    xrect_Set_Rect(&r, b.left, 26, (int16_t)(b.left + 50), 42);
    VarnelInput* button = xbtnpush_Alloc_Button(root, &r, 0, register_iuser_Delete_Input, b.label, b.exit);
    if (button) button->draw_function = register_idraw_DialogButton;
  }
  // Noted before the next line changes it, or the former setting would be lost. While the dialog
  // is open keys act as buttons, and the arrows put the pointer on one.
  s_keyButtonsWereOn = xio_Is_Key_Buttons();
  xio_Set_Key_Buttons();
  g_RegisterDeleteFocus = 1;
  xio_Set_Mouse_Position(kDeleteFocusX[1], 254);
  // The root goes to the dialog together with DeleteDialogCleanup, which frees it and its buttons.
  return xdialog_Schedule_Owned_Sub_Dialog(root, DeleteDialogCleanup, DeleteDialogDone, nullptr);
}

void register_idraw_Delete_Input(VarnelInput*, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!refresh) return;
  xpaint_Paint_Clipped_Bevel(aligned, 242, 244, 243, 0);
  VarnelRect strip = {(int16_t)(aligned->top + 4), (int16_t)(aligned->left + 4), (int16_t)(aligned->top + 18),
                      (int16_t)(aligned->right - 4)};
  xpaint_Paint_Clipped_Bevel(&strip, 244, 242, 6, 1);
  xpaint_Frame_Clipped_Rect(&strip, 16);
  const int16_t shadowed = xfont_Is_FontID_Shadow(0);
  xfont_Enable_FontID_Shadow(0);
  xfont_Print_Centered_Text(s_deleteTitle, &strip, 0, 15);
  if (!shadowed) xfont_Disable_FontID_Shadow(0);
}

int16_t register_iupdate_Delete_Input(VarnelInput*, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t,
                                      int16_t, int16_t, int16_t) {
  if (!key) return 0;
  int direction = key == SHELL_KEY_LEFT || key == SHELL_KEY_UP ? -1 : key == SHELL_KEY_RIGHT || key == SHELL_KEY_DOWN ? 1 : 0;
  if (direction) {
    // Adding 3 keeps the value from going negative: left from 0 gives (0 - 1 + 3) % 3 = 2, and
    // right from 2 gives 0.
    g_RegisterDeleteFocus = (int16_t)((g_RegisterDeleteFocus + direction + 3) % 3);
    xio_Set_Mouse_Position(kDeleteFocusX[g_RegisterDeleteFocus], 254);
    return 1;
  }
  return 0;
}

void register_iuser_Delete_Input(VarnelInput* button, int32_t) {
  if (button && xinpattr_Get_Input_Selected(button)) xdialog_Set_Dialog_Exit(button->id);
}

void register_idraw_DialogButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect*, int16_t refresh) {
  if (!button || !refresh) return;
  const int16_t pressed = xbtnpush_Get_Button(button)->armed;
  xpaint_Paint_Clipped_DBevel(aligned, 70, 71, 72, 73, pressed ? 245 : 240, pressed);
  xfont_Print_Centered_Text(xbtnpush_Get_Button_Label(button), aligned, 0, pressed ? 16 : 15);
}

void register_end_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  // The list is rebuilt only at these two times, because each rebuild reads all the pilot files.
  // It empties the name field, which is why register_Set_Your_Reg_Pilot follows at once.
  if (view_time == 0 || view_time == -1) {
    xfiledir_Read_Directory(&s_directory);
    xcursor_Set_Cursor(1);
    register_Build_Fast_Pilot_Record(&s_directory);
    xcursor_Set_Cursor(0);
    register_Set_Your_Reg_Pilot();
    if (s_reg.name) xinpattr_Refresh_Input(s_reg.name);
  }
  // Must come before Active() is asked below, so that the buttons follow the name as it now
  // stands.
  register_xuser_Pilot_Name(g_RegisterNameField);

  // The buttons follow the name and the chosen pilot.
  const bool named = g_RegisterNameField[0] != 0;
  const RegisterFastPilotRecord* active = Active();
  ShowInput(s_reg.buttons[kButtonLog], named);
  ShowInput(s_reg.buttons[kButtonMerits], named);
  // The log and the merits need only a name, but deleting needs a pilot on the list.
  ShowInput(s_reg.buttons[kButtonDelete], named && active);
  if (named && active) {
    // Keeps the current pilot in step with the selection, so a later rebuild of the list finds the
    // same one again.
    g_RegisterShellPilot = *active;
    const int16_t status = (int16_t)(active->status_rank & 0xff);
    // The label is made again only when the status differs from the one it was made for, for
    // example when a killed pilot is selected after a living one.
    if (status != s_reg.delete_button_status && s_reg.buttons[kButtonDelete]) {
      xbtnpush_Set_Button_Name(s_reg.buttons[kButtonDelete], status ? "Modify Pilot\0" : "Delete Pilot\0");
      s_reg.delete_button_status = status;
    }
  }
  // The list, the page number, the name and the card show what this frame left.
  for (VarnelInput* input : {s_reg.list, s_reg.page_number, s_reg.name, s_reg.card, s_reg.message})
    if (input && xinpattr_Is_Input_Visible(input)) xinpattr_Refresh_Input(input);

  // The greeting belongs to scene 26 alone and is tried at one time value, so it is not repeated
  // while the player stays.
  if (view_time == 2 && shellext_Get_Cur_Scene() == 26 && !Playing(s_reg.speech[kSpeechGreeting]))
    register_PlaySpeech(kSpeechGreeting, 0);

  const uint16_t key = xio_Get_Free_Key();
  // The grid has 11 rows of 5 cells. The pointer is moved only when the key really changed the
  // cell, so other keys leave it where the player put it.
  if (key && shellext_MoveGridFocus(&g_RegisterNavigationIndex, g_RegisterNavigationX, g_RegisterNavigationY, 11, 5, key))
    xio_Set_Mouse_Position(g_RegisterNavigationX[g_RegisterNavigationIndex],
                           g_RegisterNavigationY[g_RegisterNavigationIndex]);
}

namespace {

VarnelInput* Input(VarnelInput* parent, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  VarnelRect rect;
  xrect_Set_Rect(&rect, left, top, right, bottom);
  // Without a parent the result is a root of its own, which the scene's other inputs then hang
  // from.
  return parent ? xinput_Alloc_Dialog_Input(parent, &rect, 0, 0) : xinput_Alloc_Input(nullptr, &rect, 0, 0);
}

VarnelInput* PilotButton(VarnelInput* root, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t id,
                         const char* art, const char* label) {
  VarnelRect rect;
  xrect_Set_Rect(&rect, left, top, right, bottom);
  // Art is made only after the button exists, so none is left over when the allocation fails. The
  // id is used as the index into button_art and must be below kButtonCount.
  VarnelInput* button = xbtnpush_Alloc_Button(root, &rect, 0, register_iuser_Pilot_Button, label, id);
  if (!button) return nullptr;
  button->update_function = register_iupdate_Pilot_Button;
  button->draw_function = KsRegister_DrawPilotButton;
  button->mouse_mode = VARNEL_MOUSE_HOVER;
  s_reg.button_art[id] = s_reg.library ? OffList(xactanim_Res_Anim_Actor(s_reg.library, art, &rect, 0, 0, 0)) : nullptr;
  return button;
}

VarnelActor* FilmActor(VarnelResType type, const char* name) { return xactor_Find_Actor(type, name); }

// The tour names: the shell library's "tours" text.
void LoadTourNames(ShellContext* shell) {
  // The former text is freed before its handle is overwritten. Without a shell library the handle
  // becomes 0, and the card shows no tour name.
  if (g_RegisterTourParagraph > 0) xparagrp_Free_Paragraph(g_RegisterTourParagraph);
  g_RegisterTourParagraph = shell && shell->library ? xparagrp_Res_Paragraph(shell->library, "tours") : 0;
}

}  // namespace

void register_Register(ShellContext* shell) {
  KsRegister_Reset();
  // Frees what an earlier visit may have left before the pointers below are filled again.
  ReleaseScene(nullptr);
  // -1 and not 0, because 0 is a real message and a real pilot number.
  s_reg.message_shown = -1;
  s_reg.card_pilot = -1;
  s_reg.delete_button_status = 0;
  s_reg.accepting = 0;
  g_RegisterNavigationIndex = 54;
  xio_Set_Mouse_Position(g_RegisterNavigationX[54], g_RegisterNavigationY[54]);
  LoadTourNames(shell);
  // Without its library the registration has no picture, and no screen
  // before it is safe: a box names the file and the run ends (exit code 1).
  VarnelResFile* library = shellext_OpenScreenLibrary("regis640.vrf");
  if (!library) return;
  // Set before the buttons are made, since PilotButton takes its pictures from here.
  s_reg.library = library;
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 640, 480);
  s_reg.film = library ? xfilm_Res_Film(library, "regis4", &canvas, 0, 0, 0) : nullptr;
  if (s_reg.film && shell) s_reg.film->def_palette = shell->palette;
  // The actors are found by name, so this works only after the film has been loaded. One that is
  // missing is skipped, and the screen runs without it.
  if (VarnelActor* back = FilmActor(VARNEL_ACTOR_DELT, "regis")) back->draw_function = register_draw_Register_Back;
  s_reg.door = FilmActor(VARNEL_ACTOR_ANIM, "door2mm");
  s_reg.robot = FilmActor(VARNEL_ACTOR_ANIM, "robot42");
  s_reg.trooper = FilmActor(VARNEL_ACTOR_ANIM, "solder28");
  if (s_reg.door) s_reg.door->user_function = register_user_Door;
  if (s_reg.robot) s_reg.robot->user_function = register_user_Robot;
  if (s_reg.trooper) {
    s_reg.trooper->user_function = register_user_Troop;
    s_reg.trooper->user1 = 1;
  }
  if (library) {
    // Both desks are drawn by the list and the card beneath their text, so they come off the actor
    // list.
    s_reg.right_desk = OffList(xactdelt_Res_Delta_Actor(library, "rh-desk", &canvas, 0, 0, 0));
    s_reg.left_desk = OffList(xactdelt_Res_Delta_Actor(library, "lh-desk", &canvas, 0, 0, 0));
  }

  VarnelInput* root = Input(nullptr, 0, 0, 640, 480);
  if (root) {
    s_reg.door_input = Input(root, 0, 127, 170, 400);
    if (s_reg.door_input) {
      s_reg.door_input->mouse_mode = VARNEL_MOUSE_HOVER;
      s_reg.door_input->update_function = register_iupdate_Register;
      s_reg.door_input->user_function = register_iuser_Register;
    }
    s_reg.list = Input(root, 425, 180, 540, 370);
    if (s_reg.list) {
      s_reg.list->update_function = register_iupdate_Pilot_List;
      s_reg.list->draw_function = register_idraw_Pilot_List;
    }
    // Covers the same place as the list and starts hidden; register_iuser_Register swaps the two.
    s_reg.message = Input(root, 425, 180, 540, 370);
    if (s_reg.message) {
      s_reg.message->draw_function = register_idraw_ListMessage;
      s_reg.message->mouse_mode = VARNEL_MOUSE_NONE;
      xinpattr_Hide_Input(s_reg.message);
    }
    PilotButton(root, 522, 389, 557, 421, kButtonBack, "lh_btn", "\0");
    PilotButton(root, 431, 388, 464, 421, kButtonForward, "rh_btn", "\0");
    s_reg.page_number = Input(root, 464, 388, 522, 421);
    if (s_reg.page_number) {
      s_reg.page_number->id = 5;
      s_reg.page_number->draw_function = register_idraw_PageNumber;
    }
    VarnelRect field;
    xrect_Set_Rect(&field, 436, 430, 543, 453);
    // The field edits g_RegisterNameField in place, so the list, the door and the buttons see each
    // key without any copying.
    s_reg.name = register_Alloc_Input_Reg_String_Button(root, &field, 0, register_iuser_Pilot_Name,
                                                        g_RegisterNameField, 1, 0);
    if (s_reg.name) s_reg.name->draw_function = KsRegister_DrawPilotName;
    s_reg.card = Input(root, 282, 186, 381, 373);
    if (s_reg.card) {
      s_reg.card->user_function = register_iuser_Pilot_Info;
      s_reg.card->draw_function = register_idraw_Pilot_Info;
    }
    s_reg.buttons[kButtonLog] = PilotButton(root, 346, 389, 385, 421, kButtonLog, "button2", "Log\0");
    s_reg.buttons[kButtonMerits] = PilotButton(root, 258, 387, 344, 419, kButtonMerits, "button1", "Merits\0");
    s_reg.buttons[kButtonDelete] = PilotButton(root, 260, 420, 384, 455, kButtonDelete, "button3", "Delete Pilot\0");
    // Hidden until register_end_View finds a name in the field.
    for (int id : {kButtonLog, kButtonMerits, kButtonDelete})
      if (s_reg.buttons[id]) xinpattr_Hide_Input(s_reg.buttons[id]);
  }

  // Only files with this extension are listed. It has to be set up before the view starts, because
  // register_end_View reads the directory at time 0.
  xfiledir_Init_Directory(&s_directory, ".PLT", 0);
  register_OpenMusic(library, s_reg.film);
  register_LoadSoundEffects(library, s_reg.film);
  FrontendAudio_PlayFile("KestraCD\\music\\regbrief.wav", 1);
  xview_Set_View_Update_Function(register_end_View);
  xview_Disable_All_View_Erase();
  // Keys stay keys here: with keys acting as buttons Enter would click
  // wherever the pointer stands, and a typed name could not be taken
  // through the door from the keyboard.
  Ostrel_LogInfo("ks.frontend", "Pilot registration open");
  // Comes last, with all inputs and callbacks in place; kFinish names what closes and releases the
  // scene.
  KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
