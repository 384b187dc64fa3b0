#include "game98/frontend/register.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "ostrel/platform/log.h"
#include "port/storage/storage.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xio.h"
#include "varnel/xres.h"
#include "varnel/xview.h"

RegisterFastPilotRecord g_RegisterShellPilot;
RegisterFastPilotRecord g_RegisterFastPilots[REGISTER_LIST_CAPACITY];
int16_t g_RegisterLoadedPilotCount;
int16_t g_RegisterPilotCount;
int16_t g_RegisterActivePilot = -1;
int16_t g_RegisterCurrentPage;
int16_t g_RegisterPageCount = 1;
int16_t g_RegisterPilotOffset;
char g_RegisterNameField[REGISTER_NAME_MAX + 1];

namespace {

constexpr uint16_t kKeyBackspace = 8;
constexpr uint16_t kKeyDelete = 0x5300;
constexpr uint8_t kEnter = 13;
constexpr int16_t kSceneConcourse = 30;

VarnelDirectory s_directory;
VarnelFilm* s_film;

void CopyName(char* out, size_t capacity, const char* name) {
  std::snprintf(out, capacity, "%s", name ? name : "");
}

bool IsNameCharacter(char c) {
  return std::isalpha((unsigned char)c) || std::isdigit((unsigned char)c) || c == '-' || c == '_';
}

// Windows device names open a device, not a file, whatever the extension.
bool IsDeviceName(const char* name) {
  char upper[8] = {};
  size_t length = strnlen(name, sizeof upper);
  if (length >= sizeof upper) return false;
  for (size_t i = 0; i < length; ++i) upper[i] = (char)std::toupper((unsigned char)name[i]);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (strcmp(upper, device) == 0) return true;
  return length == 4 && (strncmp(upper, "COM", 3) == 0 || strncmp(upper, "LPT", 3) == 0) && upper[3] >= '1' &&
         upper[3] <= '9';
}

RegisterFastPilotRecord* Listed(int n) {
  int position = 0;
  return register_Index_To_Pilot(n, &position) ? &g_RegisterFastPilots[position] : nullptr;
}

int StatusOf(const RegisterFastPilotRecord& entry) { return entry.status_rank & 0xff; }

void ClearShellPilot(void) { std::memset(&g_RegisterShellPilot, 0, sizeof g_RegisterShellPilot); }

}  // namespace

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
    entry.status_rank = (uint16_t)(g_RegisterPilotData.status | g_RegisterPilotData.rank << 8);
    entry.current_tour = g_RegisterPilotData.current_tour;
    entry.points = g_RegisterPilotData.points;
    g_RegisterPilotCount++;
  }
  g_RegisterLoadedPilotCount = (int16_t)count;
  g_RegisterPageCount = register_Page_Count();
  std::memcpy(&g_RegisterPilotData, &kept, sizeof kept);
}

void register_Build_Fast_Pilot_Record(const VarnelDirectory* listing) {
  static const char* names[REGISTER_LIST_CAPACITY];
  int count = 0;
  for (int16_t i = 0; listing && i < listing->count && count < REGISTER_LIST_CAPACITY; ++i) {
    const VarnelDirectoryEntry* entry = xfiledir_Get_Entry(listing, i);
    if (entry && !entry->is_directory) names[count++] = entry->name;
  }
  register_Build_Fast_Pilot_Record_From(names, count);
}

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
  int pages = (g_RegisterPilotCount + REGISTER_PAGE_SIZE - 1) / REGISTER_PAGE_SIZE;
  return (int16_t)(pages < 1 ? 1 : pages);
}

int register_Add_Key_To_Reg_String(int, char* text, char character) {
  size_t length = strnlen(text, REGISTER_NAME_MAX + 1);
  if (length > REGISTER_NAME_MAX - 1) return 0;
  text[length] = character;
  text[length + 1] = '\0';
  return 1;
}

int register_Edit_Reg_String(char* text, uint16_t key, int extended) {
  size_t length = strnlen(text, REGISTER_NAME_MAX + 1);
  if (key == kKeyBackspace || key == kKeyDelete) {
    if (length == 0) return 0;
    text[length - 1] = '\0';
    return 1;
  }
  if (key > 0xff) return 0;
  char c = (char)key;
  if (std::isalpha((unsigned char)c)) return register_Add_Key_To_Reg_String(0, text, (char)std::toupper((unsigned char)c));
  if (extended && (c == '-' || c == '_' || std::isdigit((unsigned char)c)))
    return register_Add_Key_To_Reg_String(0, text, c);
  return 0;
}

void register_xuser_Pilot_Name(const char* text) {
  for (int n = 0; n < g_RegisterPilotCount; ++n) {
    RegisterFastPilotRecord* entry = Listed(n);
    if (!entry || strcmp(entry->name, text) != 0) continue;
    if (n != g_RegisterActivePilot) {
      g_RegisterActivePilot = (int16_t)n;
      int16_t page = (int16_t)(n / REGISTER_PAGE_SIZE);
      if (page != g_RegisterCurrentPage) {
        g_RegisterCurrentPage = page;
        g_RegisterPilotOffset = (int16_t)(page * REGISTER_PAGE_SIZE);
      }
    }
    return;
  }
  g_RegisterActivePilot = -1;
}

void register_Turn_Page(int id) {
  if (id == 0) g_RegisterCurrentPage = (int16_t)(g_RegisterCurrentPage > 0 ? g_RegisterCurrentPage - 1 : g_RegisterPageCount - 1);
  else if (id == 1) g_RegisterCurrentPage = (int16_t)(g_RegisterCurrentPage + 1 < g_RegisterPageCount ? g_RegisterCurrentPage + 1 : 0);
  else return;
  if (g_RegisterPageCount < 2) return;
  g_RegisterPilotOffset = (int16_t)(g_RegisterCurrentPage * REGISTER_PAGE_SIZE);
}

void register_Click_List_Line(int line) {
  if (line < 0) line = 0;
  if (line > REGISTER_PAGE_SIZE - 1) line = REGISTER_PAGE_SIZE - 1;
  RegisterFastPilotRecord* entry = Listed(g_RegisterPilotOffset + line);
  if (!entry) return;
  g_RegisterActivePilot = (int16_t)(g_RegisterPilotOffset + line);
  CopyName(g_RegisterNameField, sizeof g_RegisterNameField, entry->name);
}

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

int register_Door_State(int over_door, int released) {
  if (!over_door) return 0;
  if (!g_RegisterNameField[0]) return 3;
  const RegisterFastPilotRecord* active = g_RegisterActivePilot >= 0 ? Listed(g_RegisterActivePilot) : nullptr;
  if (active && StatusOf(*active) == 1) return 4;
  if (active && StatusOf(*active) == 2) return 5;
  return released ? 1 : 2;
}

int register_Make_Pilot_Current(void) {
  const RegisterFastPilotRecord* active = g_RegisterActivePilot >= 0 ? Listed(g_RegisterActivePilot) : nullptr;
  if (active) {
    g_RegisterShellPilot = *active;
    return 1;
  }
  // A typed name that is not listed: a new pilot file. Only a name the field
  // could produce reaches storage.
  char path[32];
  if (!register_Pilot_File_Name(g_RegisterNameField, path, sizeof path)) return 0;
  ClearShellPilot();
  CopyName(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, g_RegisterNameField);
  return shipext_Revive_Pilot(path, 1);
}

void register_Delete_Pilot_Record(void) {
  int position = 0;
  if (g_RegisterActivePilot >= 0 && register_Index_To_Pilot(g_RegisterActivePilot, &position)) {
    g_RegisterFastPilots[position].list_mark = REGISTER_NO_PILOT;
    if (g_RegisterPilotCount > 0) g_RegisterPilotCount--;
  }
  g_RegisterPageCount = register_Page_Count();
  if (g_RegisterCurrentPage >= g_RegisterPageCount) {
    g_RegisterCurrentPage = (int16_t)(g_RegisterPageCount - 1);
    g_RegisterPilotOffset = (int16_t)(g_RegisterCurrentPage * REGISTER_PAGE_SIZE);
  }
  g_RegisterActivePilot = -1;
  std::memset(&g_RegisterPilotData, 0, sizeof g_RegisterPilotData);
}

void register_Revive_Pilot_Record(void) {
  RegisterFastPilotRecord* active = g_RegisterActivePilot >= 0 ? Listed(g_RegisterActivePilot) : nullptr;
  char path[32];
  if (!active || !register_Pilot_File_Name(active->name, path, sizeof path)) return;
  if (!shipext_Load_Pilot(path, 0)) return;
  if (shipext_Revive_Pilot(path, 0)) active->status_rank = 0;
}

void KsRegister_CompletePilotDeletion(int16_t exit_code) {
  if (exit_code == 1) {
    char path[32];
    if (register_Pilot_File_Name(g_RegisterNameField, path, sizeof path) && !KsStorage_Remove(path))
      Ostrel_LogWarn("ks.files", "Pilot file %s could not be removed", path);
    g_RegisterNameField[0] = '\0';
    register_Delete_Pilot_Record();
  } else if (exit_code == 3) {
    register_Revive_Pilot_Record();
  }
}

// ---------------------------------------------------------------------------
// The scene

namespace {

void ReleaseScene(KsViewContinuation*) {
  s_film = nullptr;  // the view's teardown frees the films
  xfiledir_Free_Directory(&s_directory);
}

const KsFilmFinish kFinish = [] {
  KsFilmFinish f = {};
  f.sfx = KS_SFX_RESET;
  f.view = KS_VIEW_ERASE;
  f.first_preset = -1;
  f.view_preset = -1;
  f.release = ReleaseScene;
  return f;
}();

// Listed pilot first, else the current pilot's name when no pilot is active.
void SetYourRegPilot(void) {
  if (g_RegisterLoadedPilotCount == 0) {
    ClearShellPilot();
    return;
  }
  if (g_RegisterActivePilot < 0) register_xuser_Pilot_Name(g_RegisterShellPilot.name);
  if (g_RegisterActivePilot >= 0)
    CopyName(g_RegisterNameField, sizeof g_RegisterNameField, g_RegisterShellPilot.name);
}

void Accept(void) {
  if (!register_Make_Pilot_Current()) {
    Ostrel_LogWarn("ks.frontend", "The pilot %s could not be made current", g_RegisterNameField);
    return;
  }
  shipext_ResetMissionSelections();
  xerror_Set_Varnel_Exit(kSceneConcourse);
}

}  // namespace

void register_end_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  if (view_time == 0 || view_time == -1) {
    xfiledir_Read_Directory(&s_directory);
    register_Build_Fast_Pilot_Record(&s_directory);
    SetYourRegPilot();
  }
  uint16_t key = xio_Get_Key();
  if (key && (key & 0xff) == kEnter) {
    // Enter walks through the door, as a click on it does.
    if (register_Door_State(1, 1) == 1) Accept();
  } else if (key) {
    register_Edit_Reg_String(g_RegisterNameField, key, 1);
  }
  int16_t x = xio_Mouse_X(), y = xio_Mouse_Y();
  int over_door = x >= 0 && x < 170 && y >= 127 && y < 400;
  if (register_Door_State(over_door, xio_Left_Button_Release()) == 1) Accept();
  register_xuser_Pilot_Name(g_RegisterNameField);
}

void register_Register(ShellContext* shell) {
  KsRegister_Reset();
  VarnelResFile* library = xres_Open_Resource(":Kestra Data\\RESOURCE\\regis640.vrf");
  if (!library) library = xres_Open_Resource("regis640.vrf");
  if (!library) Ostrel_LogWarn("ks.frontend", "The registration library regis640.vrf is missing");
  VarnelRect frame = {0, 0, 480, 640};
  s_film = library ? xfilm_Res_Film(library, "regis4", &frame, 0, 0, 0) : nullptr;
  if (s_film && shell) s_film->def_palette = shell->palette;
  xfiledir_Init_Directory(&s_directory, ".PLT", 0);
  xview_Set_View_Update_Function(register_end_View);
  xview_Disable_All_View_Erase();
  Ostrel_LogInfo("ks.frontend", "Pilot registration open");
  KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
