/*
 * Runs the concourse, the main menu's picture with its doors, labels, hot spots and music. The
 * opening loads the pilot's record and the actors, lays out the hot spots and hands over to the
 * view. While the view runs, the hot spot under the pointer leaves marks in the shared scene
 * state, and the door and title actors act on those marks and clear them. A click becomes an exit
 * code, and the closing step picks the music to hand over to from that code. Keyboard focus takes
 * the same path, because it only moves the pointer.
 */
#include "game98/frontend/mainmenu.h"

#include <cstdio>
#include <cstring>

#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/frontend/pilot_file.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/legacy/crt_random.h"
#include "varnel/xactanim.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

// Each row gives left, top, right and bottom, then the door it opens (-1 for none) and the scene
// it leads to. The scene numbers are also the cases of mainmenu_CloseMusic_For, so a changed scene
// needs its case changed too.
const MainMenuHotspot g_mainMenuHotspots[MAINMENU_HOTSPOT_COUNT] = {
    {39, 132, 137, 195, 0, 40},   {247, 125, 368, 188, 1, 50}, {478, 128, 564, 204, 2, 80},
    {136, 269, 155, 313, 3, 95},  {466, 270, 482, 308, 4, 90}, {580, 332, 622, 400, 5, 28},
    {470, 176, 523, 206, -1, 70},
};
const char* const g_mainMenuDoorNames[MAINMENU_DOOR_COUNT] = {"mm-tpldr", "mm-tpmdr", "mm-tprdr",
                                                              "mm-btldr", "mm-btrdr", "mm-regdr"};
// Two rows of four cells, used to work out where an arrow key moves the focus; the pointer itself
// goes to the position with the same index in the tables below.
const int16_t g_MainMenuMouseX[8] = {34, 145, 245, 262, 71, 71, 222, 298};
const int16_t g_MainMenuMouseY[8] = {64, 64, 76, 64, 122, 122, 122, 170};
// The shared table's cells are laid out for the 320x200 concourse; here
// each cell puts the pointer in the middle of the 640x480 hot spot that
// stands where that cell does: the doors 0-2, the tour desk, the tech room
// (cells 4 and 5, as in the shared table), the film room and registration.
const int16_t g_MainMenuPointerX[8] = {88, 307, 521, 496, 145, 145, 474, 601};
const int16_t g_MainMenuPointerY[8] = {163, 156, 166, 191, 291, 291, 289, 366};

KsPilotRecord g_MainMenuPilotData;
int16_t g_MainMenuLastMusicDoorId = -1;
int16_t g_MainMenuFocus = 1;
// Both pointers are cleared when the scene is released, while sounds marked as kept are looked up
// again by name at the next opening.
VarnelSound* g_mainMenuMarch;
VarnelSound* g_mainMenuSecurity;

namespace {

constexpr int16_t kOutcomeFilmRoom = 16;

time_t (*s_clock)(void);

// State of one visit, cleared at opening and at release. `title` and `selected` must then be set
// to -1, since 0 is a valid hot spot.
struct {
  VarnelFilm* film;
  VarnelActor* doors[MAINMENU_DOOR_COUNT];
  VarnelActor *stars, *title_actor;
  int hovered[MAINMENU_DOOR_COUNT];
  int16_t title;     // the hot spot whose label shows this frame, -1 none
  int16_t selected;  // the hot spot clicked, -1 none
  int16_t extras;    // the ambient extras of this visit
  VarnelSound* speech[3];
  int32_t speech_countdown;
} s_scene;

const char* const kTourNumbers[8] = {" I", " II", " III", " IV", " V", " VI", " VII", " VIII"};

int CurrentTour(void) { return g_MainMenuPilotData.current_tour; }
bool CurrentTourActive(void) {
  int tour = CurrentTour();
  // The range test comes first so that a tour number of 8 or more never indexes the eight
  // statuses.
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

// Does not switch the part off itself: it sets the hook that DoorOpens cleared, to 1 for the same
// part, and brings the march back to 95, the level it has after opening.
void DoorCloses(int door) {
  soundext_SetHook(g_mainMenuMarch, 2, 1, kDoorMusic[door].part);
  soundext_FadeVolume(g_mainMenuMarch, 95, 180);
  g_MainMenuLastMusicDoorId = (int16_t)door;
}

// Gives null when the library cannot be opened, so callers test the result before using it as a
// sound.
VarnelSound* LoadMusic(const char* library_name, const char* name) {
  VarnelResFile* library = shellext_OpenLibrary(library_name);
  if (!library) return nullptr;
  VarnelSound* music = xsound_Res_Music(library, name);
  xres_Close_Resource(library);
  return music;
}

// Every hand-over first readies the march: no triggers left, the march
// playing (started, with the security music faded out, when it had
// stopped) and brought up to full volume.
void PrepareMarch(void) {
  // Clearing has to come before the callers queue their own commands, or it would drop them.
  soundext_ClearTriggers();
  if (g_mainMenuMarch && soundext_Count_Resource_Instances(g_mainMenuMarch) == 0) {
    soundext_FadeVolume(g_mainMenuSecurity, 0, 60);
    soundext_Start_Resource_Sound(g_mainMenuMarch);
  }
  soundext_FadeVolume(g_mainMenuMarch, 127, 120);
}

// A transition: the target music waits in the march's triggers.
VarnelSound* PrepareTransition(const char* library_name, const char* name, int hook, int faded) {
  VarnelSound* target = LoadMusic(library_name, name);
  PrepareMarch();
  soundext_SetHook(g_mainMenuMarch, 0, hook, 0);
  soundext_SetTriggerContext(g_mainMenuMarch, 1);
  soundext_QueueTriggerCommand(8, target, 0, 0, 0);
  if (faded) soundext_QueueTriggerCommand(269, target, 95, 300, 0);
  soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
  // Kept so that the target outlives this screen and is still there when the march reaches its
  // trigger.
  if (target) xsound_Set_Sound_Keep(target);
  return target;
}

// The tour desk's hand-over readies the march as the others do: without
// that, a march that had stopped never reached the triggers that start the
// desk's music, and the desk opened in silence.
void TransitionToTourDesk(void) {
  VarnelSound* desk = LoadMusic("tdmusic.vrf", "tourdesk");
  PrepareMarch();
  // Two lists are queued here where PrepareTransition has one: context 2 holds a command on the
  // march itself, context 1 the commands for the desk's music. Each list is closed by its own -1.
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

// Reports whether the file was read. The opening ignores the result and carries on with whatever
// record the load left.
int mainmenu_LoadPilotRecord(void) {
  return PilotFile_Load(g_RegisterShellPilot.name, &g_MainMenuPilotData, PILOT_FILE_REFUSE, nullptr, 0) ==
         PILOT_FILE_READ;
}

// Only the tour door depends on the pilot: it needs a current tour that is available and has
// status 1.
int mainmenu_Hotspot_Available(int hotspot) {
  if (hotspot < 0 || hotspot >= MAINMENU_HOTSPOT_COUNT) return 0;
  return hotspot != 2 || CurrentTourActive();
}

// Right and bottom edges are outside, and the lowest matching number wins. The point (500, 190)
// lies in both spots 2 and 6: it gives 2 while the current tour is active and 6 otherwise.
int mainmenu_Hotspot_At(int16_t x, int16_t y) {
  for (int h = 0; h < MAINMENU_HOTSPOT_COUNT; ++h) {
    const MainMenuHotspot& r = g_mainMenuHotspots[h];
    if (mainmenu_Hotspot_Available(h) && x >= r.left && x < r.right && y >= r.top && y < r.bottom) return h;
  }
  return -1;
}

// Returns the scene to go to, or -1 for a spot that is not available. The film room also needs its
// mission outcome set before that scene opens, so this call is more than a lookup.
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
    // The mask keeps the index within the eight numerals; a current tour of 2 gives "Continue Tour
    // III".
    std::snprintf(out, capacity, "%s%s", kLabels[2], kTourNumbers[CurrentTour() & 7]);
  } else if (hotspot == 6) {
    bool any = false;
    // Spot 6 has no entry in kLabels and is named by the pilot's state. An active current tour
    // gives "Change Tours"; failing that, one available tour with status 0 or 1 is enough for "New
    // Tour"; with neither, the cutscene label is used.
    for (int t = 0; t < 8; ++t)
      if (shipext_IsTourAvailable(t) && g_MainMenuPilotData.tour_status[t] <= 1) any = true;
    std::snprintf(out, capacity, "%s", CurrentTourActive() ? "Change Tours" : any ? "New Tour" : "View TOD Cutscenes");
  } else {
    std::snprintf(out, capacity, "%s", kLabels[hotspot]);
  }
  return 1;
}

// Expects the frame the door shows before it is stepped. Hovered at frame 0 means it is about to
// open, and not hovered at frame 1 means the next step shuts it. Door 2 has two further edges, at
// frames 4 and 5, where the second word decides instead of the hover.
void mainmenu_UpdateDoorMusic(int door, int hovered, int frame, int second_word) {
  if (door < 0 || door > 2) return;
  if (hovered && frame == 0) DoorOpens(door);
  else if (!hovered && frame == 1) DoorCloses(door);
  else if (door == 2 && second_word == 0 && frame == 4) DoorCloses(door);
  else if (door == 2 && second_word != 0 && frame == 5) DoorOpens(door);
}

// The exit codes are the hot spots' scenes. A code without a case only gets the march raised to
// full volume. With music off nothing is touched.
void mainmenu_CloseMusic_For(int16_t exit_code) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  soundext_FadeVolume(g_mainMenuMarch, 127, 180);
  switch (exit_code) {
    case 28:
      mainmenu_StopMusicForExit();
      break;
    case 40:
      mainmenu_TransitionToTrainingMusic();
      break;
    case 50:
    case 80:
      mainmenu_TransitionToCombatMusic();
      break;
    case 70:
      mainmenu_TransitionToTourDeskMusic();
      break;
    case 90:
      mainmenu_TransitionToFilmMusic();
      break;
    case 95:
      mainmenu_TransitionToBlueprintMusic();
      break;
    default:
      break;
  }
}

// `out` may be null; otherwise it receives the target, which is null when the music could not be
// loaded.
void mainmenu_PrepareMusicTransition(const char* library, const char* name, int hook, VarnelSound** out) {
  VarnelSound* target = PrepareTransition(library, name, hook, 0);
  if (out) *out = target;
}
void mainmenu_PrepareFadedMusicTransition(const char* library, const char* name, int hook) {
  PrepareTransition(library, name, hook, 1);
}
void mainmenu_TransitionToTrainingMusic(void) { mainmenu_PrepareMusicTransition("trmusic.vrf", "concord", 1, nullptr); }
void mainmenu_TransitionToCombatMusic(void) { mainmenu_PrepareMusicTransition("cbmusic.vrf", "mission", 1, nullptr); }
// The film room and the tech room share one piece and one hook, so the two transitions differ only
// in name.
void mainmenu_TransitionToFilmMusic(void) { mainmenu_PrepareFadedMusicTransition("bpmusic.vrf", "waiting", 2); }
void mainmenu_TransitionToBlueprintMusic(void) { mainmenu_PrepareFadedMusicTransition("bpmusic.vrf", "waiting", 2); }
void mainmenu_TransitionToTourDeskMusic(void) { TransitionToTourDesk(); }
// Leaving for the registration has no following piece: the security music is cut at once and the
// march fades to silence, replacing the rise to 127 begun by the caller.
void mainmenu_StopMusicForExit(void) {
  if (g_mainMenuSecurity) soundext_Stop_Resource_Sound(g_mainMenuSecurity);
  soundext_FadeVolume(g_mainMenuMarch, 0, 120);
}

// Reads the exit code at the time of the call, so the exit must already be set.
void mainmenu_CloseMusic(void) { mainmenu_CloseMusic_For(xerror_Get_Varnel_Exit()); }

void KsMainMenu_SetClock(time_t (*now)(void)) { s_clock = now; }

// Writes the local date as month/day/year, such as "12/25/98". On a failure the buffer holds an
// empty string; a null or zero-sized buffer is left alone.
void KsMainMenu_GetDate(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = '\0';
  // The system's clock unless a fixed one was set (tests date the menu).
  time_t now = s_clock ? s_clock() : time(nullptr);
  struct tm local;
  if (!localtime_r(&now, &local)) return;
  // When strftime returns 0 the buffer's contents are undefined, so the string is emptied again.
  if (strftime(buffer, size, "%m/%d/%y", &local) == 0) buffer[0] = '\0';
}

// Returns a bit set: 1 on 25 December of any year, 2 and 4 each from its own random draw matching
// one value in 256. On that day, with only the second draw matching, the result is 1 | 4 = 5,
// which loads "wave" and "shake".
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

// The actor is tested for null because a door missing from the film is stored as null and would
// otherwise match.
int DoorOf(const VarnelActor* actor) {
  for (int d = 0; d < MAINMENU_DOOR_COUNT; ++d)
    if (actor && s_scene.doors[d] == actor) return d;
  return -1;
}

// Forgets the pointers without freeing the sounds, so a kept march can play on into the next
// screen.
void ReleaseScene(KsViewContinuation*) {
  s_scene = {};
  s_scene.title = s_scene.selected = -1;
  g_mainMenuMarch = g_mainMenuSecurity = nullptr;
}

VarnelTaskStepResult FinishScene(KsViewContinuation*) {
  xview_Enable_All_View_Erase();
  xview_Clear_View_Update_Function();
  // Must run while the exit code and both music pointers are still valid; ReleaseScene clears the
  // pointers.
  mainmenu_CloseMusic();
  soundext_ResetEnabledSfxCache();
  xio_Clear_Key_Buttons();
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

int Playing(VarnelSound* sound) { return sound && soundext_Count_Resource_Instances(sound) > 0; }

}  // namespace

// Attached to the march, it frees the security music once that no longer has exactly one playing
// instance. The keep mark is taken off before the sound is freed.
void mainmenu_user_Music(VarnelSound*, int32_t) {
  VarnelSound* security = xsound_Find_Gmid("security");
  if (!security || soundext_Count_Resource_Instances(security) == 1) return;
  xsound_Clear_Sound_Keep(security);
  xsound_Free_Sound(security);
  // Without this the exit and hand-over code would go on using a freed sound.
  if (g_mainMenuSecurity == security) g_mainMenuSecurity = nullptr;
}

// Decides which copy of the march this visit uses and stores it at the end. A copy still playing
// at its start is kept and faded to 95; one that has moved on is replaced. With music off it
// returns early and leaves both pointers as they were.
void mainmenu_OpenMusic(VarnelResFile*, VarnelFilm*) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  g_mainMenuSecurity = xsound_Find_Gmid("security");
  if (g_mainMenuSecurity) xsound_Set_Sound_Keep(g_mainMenuSecurity);
  VarnelSound* march = xsound_Find_Gmid("halmarch");
  if (march && !Playing(march)) {
    xsound_Set_Sound_Keep(march);
    xsound_Set_Sound_User_Function(march, mainmenu_user_Music);
  } else if (march && soundext_GetMusicParam(march, 6) != 0) {
    // The march has moved on past its start: it fades out and a new copy begins.
    soundext_FadeVolume(march, 0, 120);
    march = nullptr;
  } else if (march) {
    soundext_FadeVolume(march, 95, 300);
    xsound_Set_Sound_Keep(march);
  }
  if (!march) {
    march = LoadMusic("mmmusic.vrf", "halmarch");
    if (march) {
      soundext_Start_Resource_Sound(march);
      soundext_FadeVolume(march, 95, 300);
      xsound_Set_Sound_Keep(march);
      // A freshly loaded copy has no user function yet, so the one that frees the security music
      // is attached again.
      xsound_Set_Sound_User_Function(march, mainmenu_user_Music);
    }
  }
  g_mainMenuMarch = march;
}

// One countdown serves all three speeches. It starts at 16 to 47 calls, and after each turn it
// restarts at 64 to 127. A turn picks a speech at random and passes in silence if that one did not
// load or effects are off.
void mainmenu_user_AmbientSpeech(VarnelSound*, int32_t view_time) {
  if (view_time == 0) {
    s_scene.speech_countdown = 16 + KsCrtRandom_Next() % 32;
    return;
  }
  if (--s_scene.speech_countdown > 0) return;
  VarnelSound* speech = s_scene.speech[KsCrtRandom_Next() % 3];
  if (speech && ShellPreferences_GetSfxEnabled()) soundext_Start_Resource_Voice(speech);
  s_scene.speech_countdown = 64 + KsCrtRandom_Next() % 64;
}

void mainmenu_LoadSoundEffects(VarnelResFile*, VarnelFilm*) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  soundext_LoadSfx(34, 0, nullptr, 0);
  soundext_LoadSfx(35, 0, nullptr, 0);
  // Only the first speech carries the countdown function; giving it to the others as well would
  // run the shared countdown down faster.
  s_scene.speech[0] = soundext_LoadSpeech(5, 0, mainmenu_user_AmbientSpeech);
  s_scene.speech[1] = soundext_LoadSpeech(6, 0, nullptr);
  s_scene.speech[2] = soundext_LoadSpeech(29, 0, nullptr);
}

// Cue 1 is a door starting to open and cue 2 a door about to shut; other values play nothing.
void mainmenu_PlayDoorSoundCue(int cue) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  if (cue == 1) soundext_Play_SFX(34);
  else if (cue == 2) soundext_Play_SFX(35);
}

// Returns 0 for a cell outside 0 to 7 and leaves x and y as they were.
int16_t mainmenu_Focus_Pointer(int16_t cell, int16_t* x, int16_t* y) {
  if (cell < 0 || cell > 7) return 0;
  *x = g_MainMenuPointerX[cell];
  *y = g_MainMenuPointerY[cell];
  return 1;
}

int16_t mainmenu_Selected_Hotspot(void) { return s_scene.selected; }
VarnelActor* mainmenu_Title_Actor(void) { return s_scene.title_actor; }

// Moves the door one frame per call, towards its last frame while hovered and back to 0 otherwise.
// A door with 5 frames goes from 0 to 4 and stays there as long as the hover is marked again
// before each call.
void mainmenu_user_Door(VarnelActor* actor, int32_t) {
  int door = DoorOf(actor);
  if (door < 0) return;
  int hovered = s_scene.hovered[door];
  // The music is updated before the step, since its edges are defined on the frame the door is
  // leaving.
  if (ShellPreferences_GetMusicEnabled()) mainmenu_UpdateDoorMusic(door, hovered, actor->state, actor->user2);
  const int16_t before = actor->state;
  if (hovered) {
    if (actor->state == 0) mainmenu_PlayDoorSoundCue(1);
    if (actor->state + 1 < actor->frame_count) xactor_Set_Actor_State(actor, (int16_t)(actor->state + 1), 0);
    // The mark lasts for one call. If the pointer has left, nobody sets it again and the door
    // starts to close.
    s_scene.hovered[door] = 0;
  } else {
    if (actor->state == 1) mainmenu_PlayDoorSoundCue(2);
    if (actor->state > 0) xactor_Set_Actor_State(actor, (int16_t)(actor->state - 1), 0);
  }
  if (door == 1 && actor->state != before) {
    // The stars show through the middle door: its opening is painted black
    // and they are drawn again behind it.
    VarnelRect bounds;
    xactor_Get_Actor_Rect(actor, &bounds);
    xpaint_Paint_Clipped_Rect(&bounds, 0);
    if (s_scene.stars) xactor_Refresh_Actor(s_scene.stars);
  }
}

void mainmenu_user_Title(VarnelActor* actor, int32_t) {
  if (!actor) return;
  // Shown for the frame a hot spot marked it, with that hot spot's label.
  if (s_scene.title >= 0) {
    // Hands the hot spot's number to the draw function, which builds the label from it.
    actor->user2 = s_scene.title;
    xactor_Show_Actor(actor);
    xactor_Refresh_Actor(actor);
  } else if (xactor_Is_Actor_Visible(actor)) {
    xactor_Hide_Actor(actor);
    xview_Refresh_View();  // nothing erases under it otherwise
  }
  s_scene.title = -1;
}

void mainmenu_draw_Title(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                         int16_t y, int16_t refresh) {
  if (!actor) return;
  xactdelt_Draw_Delta_Actor(actor, view_frame, clip, x, y, refresh);
  char label[48];
  if (!mainmenu_Title_Label(actor->user2, label, sizeof label)) return;
  VarnelRect rect;
  xactor_Get_Actor_Rect(actor, &rect);
  // The label is printed twice, first in colour 16 and then in 15 one pixel up and to the left, so
  // the first print shows as an edge below and to the right. The order matters, as the second
  // covers the first.
  xfont_Print_Centered_Text(label, &rect, 3, 16);
  xrect_Offset_Rect(&rect, -1, -1);
  xfont_Print_Centered_Text(label, &rect, 3, 15);
}

void KsMainMenu_DrawTitle(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                          int16_t y, int16_t refresh) {
  mainmenu_draw_Title(actor, view_frame, clip, x, y, refresh);
}

void mainmenu_draw_AmbientAnimation(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                    int16_t x, int16_t y, int16_t refresh) {
  if (!actor || actor->frame_count < 1) return;
  // Drawn with refresh forced to 1 because the frame changes with each draw. The state then steps
  // on and wraps, so with 4 frames 3 is followed by 0.
  xactanim_Draw_Anim_Actor(actor, view_frame, clip, x, y, 1);
  (void)refresh;
  xactanim_Set_Anim_Actor_State(actor, (int16_t)(actor->state + 1 < actor->frame_count ? actor->state + 1 : 0), 0);
}

// Runs for the hot spot under the pointer and leaves marks for the door and title functions. Key
// events are turned away at the top. Releasing either button selects the spot; a press alone does
// not.
int16_t mainmenu_iupdate_MainMenu(VarnelInput* input, const VarnelRect*, const VarnelRect*, uint16_t key,
                                  int16_t left, int16_t right, int16_t, int16_t) {
  if (key || !input) return 0;
  const int hotspot = input->id;
  if (hotspot < 0 || hotspot >= MAINMENU_HOTSPOT_COUNT) return 0;
  const int door = g_mainMenuHotspots[hotspot].door;
  if (door >= 0) s_scene.hovered[door] = 1;
  s_scene.title = (int16_t)hotspot;
  if (left == VARNEL_BUTTON_RELEASED || right == VARNEL_BUTTON_RELEASED) {
    s_scene.selected = (int16_t)hotspot;
    xinpattr_Selected_Input(input);
  }
  return 1;
}

// Acts on the selection made by the update function. A spot that is not available gives -1, and
// the exit then stays unset.
void mainmenu_iuser_MainMenu(VarnelInput* input, int32_t) {
  if (!input || !xinpattr_Get_Input_Selected(input)) return;
  const int16_t scene = mainmenu_Select_Hotspot(input->id);
  if (scene >= 0) xerror_Set_Varnel_Exit(scene);
}

void mainmenu_end_View(int32_t view_time) {
  if (view_time == 0) {
    if (!xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
    // On the first call the stars' frame is narrowed to the middle door's rectangle, so they are
    // confined to its opening.
    if (s_scene.stars && s_scene.doors[1]) {
      VarnelRect bounds;
      xactor_Get_Actor_Rect(s_scene.doors[1], &bounds);
      xactor_Set_Actor_Frame(s_scene.stars, &bounds);
    }
  }
  uint16_t key = xio_Get_Free_Key();
  int16_t x = 0, y = 0;
  // The pointer moves only if the key moved the focus and the new cell has a position. Hover,
  // label and door then follow from the pointer as they do with the mouse.
  if (key && shellext_MoveGridFocus(&g_MainMenuFocus, g_MainMenuMouseX, g_MainMenuMouseY, 2, 4, key) &&
      mainmenu_Focus_Pointer(g_MainMenuFocus, &x, &y))
    xio_Set_Mouse_Position(x, y);
}

namespace {

// Any type other than the animation type is loaded as a delta actor.
VarnelActor* LoadActor(VarnelResFile* library, uint32_t type, const char* name, const VarnelRect* canvas) {
  if (!library) return nullptr;
  return type == VARNEL_ACTOR_ANIM ? xactanim_Res_Anim_Actor(library, name, canvas, 0, 0, 0)
                                   : xactdelt_Res_Delta_Actor(library, name, canvas, 0, 0, 0);
}

}  // namespace

void mainmenu_Main_Menu(ShellContext* shell) {
  s_scene = {};
  s_scene.title = s_scene.selected = -1;
  g_MainMenuFocus = 1;
  // This point lies in none of the hot spots, so no label or door is triggered by the starting
  // position.
  xio_Set_Mouse_Position(147, 100);
  // Has to come before the hot spots are laid out, since the tour door's availability is read from
  // this record.
  mainmenu_LoadPilotRecord();
  // Without its library the concourse has no picture: the player goes back
  // to the registration with a box naming the file.
  VarnelResFile* library = shellext_OpenScreenLibrary("mm640.vrf");
  if (!library) return;
  VarnelRect canvas;
  xrect_Set_Rect(&canvas, 0, 0, 640, 480);
  s_scene.film = library ? xfilm_Res_Film(library, "mm-640", &canvas, 0, 0, 0) : nullptr;
  if (s_scene.film && shell) s_scene.film->def_palette = shell->palette;
  if (VarnelActor* back = xactor_Find_Actor(VARNEL_ACTOR_DELT, "mainmen1")) xactor_Non_Refreshable_Actor(back);
  for (int d = 0; d < MAINMENU_DOOR_COUNT; ++d) {
    // The doors come with the film loaded above, so they are looked up by name. One that is
    // missing stays null and the door code passes over it.
    VarnelActor* door = xactor_Find_Actor(VARNEL_ACTOR_ANIM, g_mainMenuDoorNames[d]);
    s_scene.doors[d] = door;
    if (door) door->user_function = mainmenu_user_Door;
  }
  s_scene.stars = xactor_Find_Actor(VARNEL_ACTOR_DELT, "mm-stars");
  s_scene.title_actor = LoadActor(library, VARNEL_ACTOR_DELT, "mm-ttlol", &canvas);
  if (s_scene.title_actor) {
    s_scene.title_actor->user_function = mainmenu_user_Title;
    s_scene.title_actor->draw_function = KsMainMenu_DrawTitle;
    s_scene.title_actor->user2 = -1;
    xactor_Hide_Actor(s_scene.title_actor);
  }

  VarnelInput* root = xinput_Alloc_Input(nullptr, &canvas, 0, 0);
  // Allocated last to first: the list keeps the newest first, so where two
  // hot spots overlap the lower number is found first.
  for (int h = MAINMENU_HOTSPOT_COUNT - 1; root && h >= 0; --h) {
    // Checked once per visit: an unavailable tour door gets no input at all, which leaves the
    // whole of spot 6 reachable.
    if (!mainmenu_Hotspot_Available(h)) continue;
    const MainMenuHotspot& spot = g_mainMenuHotspots[h];
    VarnelRect rect;
    xrect_Set_Rect(&rect, spot.left, spot.top, spot.right, spot.bottom);
    VarnelInput* input = xinput_Alloc_Dialog_Input(root, &rect, 0, 0);
    if (!input) continue;
    input->id = (int16_t)h;
    input->mouse_mode = VARNEL_MOUSE_HOVER;
    input->update_function = mainmenu_iupdate_MainMenu;
    input->user_function = mainmenu_iuser_MainMenu;
  }

  s_scene.extras = (int16_t)mainmenu_Ambient_Extras();
  const char* const kExtras[3] = {"wave", "wind", "shake"};
  for (int e = 0; e < 3; ++e) {
    // Bit e of the extras stands for name e, so 2 loads "wind" alone.
    if (!(s_scene.extras & (1 << e))) continue;
    if (VarnelActor* extra = LoadActor(library, VARNEL_ACTOR_ANIM, kExtras[e], &canvas))
      extra->draw_function = mainmenu_draw_AmbientAnimation;
  }

  xio_Set_Key_Buttons();
  mainmenu_OpenMusic(library, s_scene.film);
  mainmenu_LoadSoundEffects(library, s_scene.film);
  FrontendAudio_PlayFile("KestraCD\\music\\mainmenu.wav", 1);
  // This function, the key buttons and the disabled erasing are settings that outlast this call;
  // FinishScene undoes all three.
  xview_Set_View_Update_Function(mainmenu_end_View);
  xviewadd_Clear_View();
  xview_Disable_All_View_Erase();
  Ostrel_LogInfo("ks.frontend", "Concourse open");
  // The library is not closed here but handed to the view together with the finish and release
  // steps.
  KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
