#include "game98/frontend/mainmenu.h"

#include <cstdio>
#include <cstring>

#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/legacy/crt_random.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xio.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

const MainMenuHotspot g_mainMenuHotspots[MAINMENU_HOTSPOT_COUNT] = {
    {39, 132, 137, 195, 0, 40},   {247, 125, 368, 188, 1, 50}, {478, 128, 564, 204, 2, 80},
    {136, 269, 155, 313, 3, 95},  {466, 270, 482, 308, 4, 90}, {580, 332, 622, 400, 5, 28},
    {470, 176, 523, 206, -1, 70},
};
const char* const g_mainMenuDoorNames[MAINMENU_DOOR_COUNT] = {"mm-tpldr", "mm-tpmdr", "mm-tprdr",
                                                              "mm-btldr", "mm-btrdr", "mm-regdr"};
const int16_t g_MainMenuMouseX[8] = {34, 145, 245, 262, 71, 71, 222, 298};
const int16_t g_MainMenuMouseY[8] = {64, 64, 76, 64, 122, 122, 122, 170};

KsPilotRecord g_MainMenuPilotData;
int16_t g_MainMenuLastMusicDoorId = -1;
int16_t g_MainMenuFocus = 1;
VarnelSound* g_mainMenuMarch;
VarnelSound* g_mainMenuSecurity;

namespace {

constexpr int16_t kSceneRegister = 28;
constexpr int16_t kOutcomeFilmRoom = 16;

time_t (*s_clock)(void);

struct {
  VarnelFilm* film;
  VarnelActor* doors[MAINMENU_DOOR_COUNT];
  int hovered[MAINMENU_DOOR_COUNT];
  int16_t title;  // hovered hot spot, -1 none
} s_scene;

const char* const kTourNumbers[8] = {" I", " II", " III", " IV", " V", " VI", " VII", " VIII"};

int CurrentTour(void) { return g_MainMenuPilotData.current_tour; }
bool CurrentTourActive(void) {
  int tour = CurrentTour();
  return tour < 8 && shipext_IsTourAvailable(tour) && g_MainMenuPilotData.tour_status[tour] == 1;
}

// The march's part, hook and fades of doors 0-2 at their edges.
const struct {
  int part, open_volume;
} kDoorMusic[3] = {{3, 110}, {5, 110}, {6, 105}};

void DoorOpens(int door) {
  soundext_SetPartEnabled(g_mainMenuMarch, kDoorMusic[door].part, 1);
  soundext_SetHook(g_mainMenuMarch, 2, 0, kDoorMusic[door].part);
  soundext_FadeVolume(g_mainMenuMarch, kDoorMusic[door].open_volume, 120);
  g_MainMenuLastMusicDoorId = (int16_t)door;
}

void DoorCloses(int door) {
  soundext_SetHook(g_mainMenuMarch, 2, 1, kDoorMusic[door].part);
  soundext_FadeVolume(g_mainMenuMarch, 95, 180);
  g_MainMenuLastMusicDoorId = (int16_t)door;
}

VarnelSound* LoadMusic(const char* library_name, const char* name) {
  char path[96];
  std::snprintf(path, sizeof path, ":Kestra Data\\RESOURCE\\%s", library_name);
  VarnelResFile* library = xres_Open_Resource(path);
  if (!library) library = xres_Open_Resource(library_name);
  if (!library) return nullptr;
  VarnelSound* music = xsound_Res_Music(library, name);
  xres_Close_Resource(library);
  return music;
}

// A transition: the target music waits in the march's triggers.
void PrepareTransition(const char* library_name, const char* name, int hook, int faded) {
  VarnelSound* target = LoadMusic(library_name, name);
  soundext_ClearTriggers();
  if (g_mainMenuMarch && soundext_Count_Resource_Instances(g_mainMenuMarch) == 0) {
    soundext_FadeVolume(g_mainMenuSecurity, 0, 60);
    soundext_Start_Resource_Sound(g_mainMenuMarch);
  }
  soundext_FadeVolume(g_mainMenuMarch, 127, 120);
  soundext_SetHook(g_mainMenuMarch, 0, hook, 0);
  soundext_SetTriggerContext(g_mainMenuMarch, 1);
  soundext_QueueTriggerCommand(8, target, 0, 0, 0);
  if (faded) soundext_QueueTriggerCommand(269, target, 95, 300, 0);
  soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
  if (target) xsound_Set_Sound_Keep(target);
}

void TransitionToTourDesk(void) {
  VarnelSound* desk = LoadMusic("tdmusic.vrf", "tourdesk");
  soundext_ClearTriggers();
  soundext_FadeVolume(g_mainMenuMarch, 127, 120);
  soundext_SetTriggerContext(g_mainMenuMarch, 2);
  soundext_QueueTriggerCommand(263, g_mainMenuMarch, 3, 0, 0);
  soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
  soundext_SetHook(g_mainMenuMarch, 0, 1, 0);
  soundext_SetTriggerContext(g_mainMenuMarch, 1);
  soundext_QueueTriggerCommand(8, desk, 0, 0, 0);
  soundext_QueueTriggerCommand(281, g_mainMenuMarch, 0, 0, 0);
  soundext_QueueTriggerCommand(269, desk, 95, 300, 0);
  soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
  if (desk) xsound_Set_Sound_Keep(desk);
}

}  // namespace

int mainmenu_LoadPilotRecord(void) {
  char path[32];
  if (!register_Pilot_File_Name(g_RegisterShellPilot.name, path, sizeof path)) return 0;
  // The file is read through the registration's record, which keeps its own copy.
  KsPilotRecord kept;
  std::memcpy(&kept, &g_RegisterPilotData, sizeof kept);
  int read = shipext_Load_Pilot(path, 0);
  if (read) std::memcpy(&g_MainMenuPilotData, &g_RegisterPilotData, sizeof g_MainMenuPilotData);
  std::memcpy(&g_RegisterPilotData, &kept, sizeof kept);
  return read;
}

int mainmenu_Hotspot_Available(int hotspot) {
  if (hotspot < 0 || hotspot >= MAINMENU_HOTSPOT_COUNT) return 0;
  return hotspot != 2 || CurrentTourActive();
}

int mainmenu_Hotspot_At(int16_t x, int16_t y) {
  for (int h = 0; h < MAINMENU_HOTSPOT_COUNT; ++h) {
    const MainMenuHotspot& r = g_mainMenuHotspots[h];
    if (mainmenu_Hotspot_Available(h) && x >= r.left && x < r.right && y >= r.top && y < r.bottom) return h;
  }
  return -1;
}

int16_t mainmenu_Select_Hotspot(int hotspot) {
  if (!mainmenu_Hotspot_Available(hotspot)) return -1;
  if (hotspot == 4) shipext_Set_Mission_Outcome(kOutcomeFilmRoom);
  return g_mainMenuHotspots[hotspot].scene;
}

int mainmenu_Title_Label(int hotspot, char* out, size_t capacity) {
  static const char* const kLabels[6] = {"Pilot Proving Ground", "Historical Combat", "Continue Tour",
                                         "Tech Room",            "Film Room",         "Register"};
  if (!out || capacity == 0) return 0;
  out[0] = '\0';
  if (hotspot < 0 || hotspot >= MAINMENU_HOTSPOT_COUNT) return 0;
  if (hotspot == 2) {
    std::snprintf(out, capacity, "%s%s", kLabels[2], kTourNumbers[CurrentTour() & 7]);
  } else if (hotspot == 6) {
    bool any = false;
    for (int t = 0; t < 8; ++t)
      if (shipext_IsTourAvailable(t) && g_MainMenuPilotData.tour_status[t] <= 1) any = true;
    std::snprintf(out, capacity, "%s", CurrentTourActive() ? "Change Tours" : any ? "New Tour" : "View TOD Cutscenes");
  } else {
    std::snprintf(out, capacity, "%s", kLabels[hotspot]);
  }
  return 1;
}

void mainmenu_UpdateDoorMusic(int door, int hovered, int frame, int second_word) {
  if (door < 0 || door > 2) return;
  if (hovered && frame == 0) DoorOpens(door);
  else if (!hovered && frame == 1) DoorCloses(door);
  else if (door == 2 && second_word == 0 && frame == 4) DoorCloses(door);
  else if (door == 2 && second_word != 0 && frame == 5) DoorOpens(door);
}

void mainmenu_CloseMusic_For(int16_t exit_code) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  soundext_FadeVolume(g_mainMenuMarch, 127, 180);
  switch (exit_code) {
    case 28:
      if (g_mainMenuSecurity) soundext_Stop_Resource_Sound(g_mainMenuSecurity);
      soundext_FadeVolume(g_mainMenuMarch, 0, 120);
      break;
    case 40:
      PrepareTransition("trmusic.vrf", "concord", 1, 0);
      break;
    case 50:
    case 80:
      PrepareTransition("cbmusic.vrf", "mission", 1, 0);
      break;
    case 70:
      TransitionToTourDesk();
      break;
    case 90:
    case 95:
      PrepareTransition("bpmusic.vrf", "waiting", 2, 1);
      break;
    default:
      break;
  }
}

void mainmenu_CloseMusic(void) { mainmenu_CloseMusic_For(xerror_Get_Varnel_Exit()); }

void KsMainMenu_SetClock(time_t (*now)(void)) { s_clock = now; }

void KsMainMenu_GetDate(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = '\0';
  time_t now = s_clock ? s_clock() : time(nullptr);
  struct tm local;
  if (!localtime_r(&now, &local)) return;
  if (strftime(buffer, size, "%m/%d/%y", &local) == 0) buffer[0] = '\0';
}

int mainmenu_Ambient_Extras(void) {
  char date[16];
  KsMainMenu_GetDate(date, sizeof date);
  int extras = std::strncmp(date, "12/25", 5) == 0 ? 1 : 0;
  if (KsCrtRandom_Next() % 256 == 31) extras |= 2;
  if (KsCrtRandom_Next() % 256 == 97) extras |= 4;
  return extras;
}

// ---------------------------------------------------------------------------
// The scene

namespace {

int DoorOf(const VarnelActor* actor) {
  for (int d = 0; d < MAINMENU_DOOR_COUNT; ++d)
    if (actor && s_scene.doors[d] == actor) return d;
  return -1;
}

void ReleaseScene(KsViewContinuation*) {
  s_scene = {};
  g_mainMenuMarch = g_mainMenuSecurity = nullptr;
}

const KsFilmFinish kFinish = [] {
  KsFilmFinish f = {};
  f.close_music = mainmenu_CloseMusic;
  f.sfx = KS_SFX_RESET;
  f.view = KS_VIEW_ERASE;
  f.first_preset = -1;
  f.view_preset = -1;
  f.release = ReleaseScene;
  return f;
}();

}  // namespace

void mainmenu_user_Door(VarnelActor* actor, int32_t) {
  int door = DoorOf(actor);
  if (door < 0) return;
  int hovered = s_scene.hovered[door];
  if (ShellPreferences_GetMusicEnabled()) mainmenu_UpdateDoorMusic(door, hovered, actor->state, actor->user2);
  if (hovered) {
    if (actor->state == 0 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(34);
    if (actor->state + 1 < actor->frame_count) actor->state++;
    s_scene.hovered[door] = 0;
  } else {
    if (actor->state == 1 && ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(35);
    if (actor->state > 0) actor->state--;
  }
}

void mainmenu_end_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  uint16_t key = xio_Get_Free_Key();
  if (key && shellext_MoveGridFocus(&g_MainMenuFocus, g_MainMenuMouseX, g_MainMenuMouseY, 2, 4, key))
    xio_Set_Mouse_Position(g_MainMenuMouseX[g_MainMenuFocus], g_MainMenuMouseY[g_MainMenuFocus]);
  int hotspot = mainmenu_Hotspot_At(xio_Mouse_X(), xio_Mouse_Y());
  s_scene.title = (int16_t)hotspot;
  if (hotspot < 0) return;
  int door = g_mainMenuHotspots[hotspot].door;
  if (door >= 0) s_scene.hovered[door] = 1;
  if (xio_Left_Button_Release() || xio_Right_Button_Release()) {
    int16_t scene = mainmenu_Select_Hotspot(hotspot);
    if (scene >= 0) xerror_Set_Varnel_Exit(scene);
  }
}

void mainmenu_Main_Menu(ShellContext* shell) {
  s_scene = {};
  s_scene.title = -1;
  g_MainMenuFocus = 1;
  xio_Set_Mouse_Position(147, 100);
  mainmenu_LoadPilotRecord();
  VarnelResFile* library = xres_Open_Resource(":Kestra Data\\RESOURCE\\mm640.vrf");
  if (!library) library = xres_Open_Resource("mm640.vrf");
  if (!library) Ostrel_LogWarn("ks.frontend", "The concourse library mm640.vrf is missing");
  VarnelRect frame = {0, 0, 480, 640};
  s_scene.film = library ? xfilm_Res_Film(library, "mm-640", &frame, 0, 0, 0) : nullptr;
  if (s_scene.film && shell) s_scene.film->def_palette = shell->palette;
  for (int d = 0; d < MAINMENU_DOOR_COUNT; ++d) {
    VarnelActor* door = xactor_Find_Actor(VarnelResTypeOf("ANIM"), g_mainMenuDoorNames[d]);
    s_scene.doors[d] = door;
    if (door) door->user_function = mainmenu_user_Door;
  }
  g_mainMenuSecurity = xsound_Find_Gmid("security");
  g_mainMenuMarch = xsound_Find_Gmid("halmarch");
  if (ShellPreferences_GetMusicEnabled() && !g_mainMenuMarch) {
    g_mainMenuMarch = LoadMusic("mmmusic.vrf", "halmarch");
    if (g_mainMenuMarch) {
      soundext_Start_Resource_Sound(g_mainMenuMarch);
      soundext_FadeVolume(g_mainMenuMarch, 95, 300);
    }
  }
  if (g_mainMenuMarch) xsound_Set_Sound_Keep(g_mainMenuMarch);
  if (g_mainMenuSecurity) xsound_Set_Sound_Keep(g_mainMenuSecurity);
  xview_Set_View_Update_Function(mainmenu_end_View);
  xview_Disable_All_View_Erase();
  Ostrel_LogInfo("ks.frontend", "Concourse open");
  KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
