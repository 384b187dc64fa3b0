#include "game98/frontend/brief_room.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "game98/frontend/brief_draw.h"
#include "game98/frontend/brief_player.h"
#include "game98/frontend/launch_roster.h"
#include "game98/frontend/pilot_file.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/config/profile.h"
#include "port/music/music_policy.h"
#include "port/session/port.h"
#include "port/session/varnel.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "varnel/task.h"
#include "varnel/xactanim.h"
#include "varnel/xactcust.h"
#include "varnel/xcanvas.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xio.h"
#include "varnel/xmemhdl.h"
#include "varnel/xpaint.h"
#include "varnel/xparagrp.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

BriefRuntime* g_briefingRuntime;
BriefMusicState g_briefMusicState;
int16_t g_briefingTextSoundRequested;
int16_t g_briefingTextSoundActive;
int16_t g_briefingHasMissionChoice;
int16_t g_briefingRequestedNarrationPage = -1;
int16_t g_briefingLoadedNarrationPage = -1;
VarnelSound* g_briefingNarrationSound;
int16_t g_briefingSelectedIconPlusOne;
int16_t g_briefingFocusIndex = 9;

const uint8_t g_briefingOruunAnimationSteps[45][2] = {
    {0, 2},  {1, 3},  {0, 4},  {1, 5},  {0, 8},  {0, 8},  {0, 8},  {1, 9},  {0, 11}, {1, 11}, {1, 12}, {0, 13},
    {0, 15}, {0, 15}, {0, 16}, {1, 17}, {0, 19}, {0, 19}, {1, 20}, {0, 21}, {1, 22}, {0, 24}, {0, 24}, {1, 25},
    {0, 27}, {0, 27}, {0, 28}, {1, 29}, {0, 30}, {1, 32}, {1, 32}, {0, 33}, {1, 34}, {0, 35}, {1, 36}, {0, 37},
    {1, 39}, {1, 39}, {0, 41}, {0, 41}, {1, 42}, {0, 43}, {1, 44}, {0, 45}, {0, 1},
};
const uint8_t g_briefingVeliskoAnimationSteps[55][2] = {
    {0, 2},  {1, 3},  {0, 5},  {0, 7},  {0, 7},  {0, 7},  {1, 8},  {0, 11}, {0, 11}, {0, 11}, {1, 12},
    {0, 15}, {0, 15}, {0, 15}, {1, 16}, {0, 17}, {1, 18}, {0, 19}, {1, 20}, {0, 23}, {0, 23}, {0, 23},
    {0, 24}, {0, 25}, {1, 26}, {0, 27}, {1, 28}, {0, 29}, {1, 30}, {0, 31}, {1, 32}, {0, 33}, {1, 34},
    {0, 35}, {1, 36}, {0, 37}, {1, 38}, {0, 39}, {1, 40}, {0, 41}, {1, 42}, {0, 43}, {1, 44}, {0, 45},
    {1, 46}, {0, 47}, {1, 48}, {0, 51}, {0, 51}, {0, 51}, {1, 52}, {0, 54}, {0, 54}, {1, 55}, {0, 1},
};

namespace {

constexpr uint32_t kNarrationBytes = 65520;
constexpr size_t kPilotOperation = 643, kPilotMissionA = 647, kPilotMissionB = 648, kPilotTour = 640;
const VarnelRect kTextRect = {22, 135, 352, 555};
const VarnelRect kFullScreen = {0, 0, 480, 640};
const VarnelRect kLeftDoor = {100, 0, 350, 100};
const VarnelRect kRightDoor = {100, 534, 350, 640};
const VarnelRect kPageLabel = {391, 270, 403, 384};

struct Button {
  int16_t id;
  VarnelRect rect;  // top, left, bottom, right
};
const Button kButtons[] = {
    {2, {363, 269, 388, 294}}, {3, {362, 301, 388, 350}}, {4, {362, 356, 388, 379}},
    {0, {387, 223, 416, 261}}, {1, {387, 397, 416, 435}}, {6, {411, 337, 439, 399}},
    {5, {411, 259, 439, 335}},
};

// The buttons' animations by id; ids 5 / 7 and 6 / 8 share theirs.
const char* const kButtonAnims[] = {"br_left", "br_right", "br_rwnd", "br_stop", "br_play", "br_log", "br_medal"};
int ButtonAnim(int id) { return id < 7 ? id : id - 2; }

// The focus grid: 2 rows of 5, or 3 with the mission choice.
const int16_t kFocusX[] = {4, 118, 156, 200, 316, 4, 104, 156, 210, 316};
const int16_t kFocusY[] = {104, 157, 157, 157, 104, 104, 185, 185, 185, 104};
const int16_t kChoiceFocusX[] = {4, 118, 156, 200, 316, 4, 128, 128, 180, 316, 4, 104, 156, 210, 316};
const int16_t kChoiceFocusY[] = {104, 157, 157, 157, 104, 104, 171, 171, 171, 104, 104, 185, 185, 185, 104};
// The focus tables' points are laid out for the 320x200 room and miss these
// 640x480 controls; the arrow keys keep those tables for their moves, and
// each cell puts the pointer in the middle of the control it stands for:
// the doors at either end, rewind, stop and play in the first row, the page
// buttons around the page label in the last, and between them, with the
// choice, mission A (two cells) and mission B.
const VarnelRect* const kFocusControls[] = {&kLeftDoor, &kButtons[0].rect, &kButtons[1].rect, &kButtons[2].rect,
                                            &kRightDoor, &kLeftDoor, &kButtons[3].rect, &kPageLabel,
                                            &kButtons[4].rect, &kRightDoor};
const VarnelRect* const kChoiceFocusControls[] = {
    &kLeftDoor,        &kButtons[0].rect, &kButtons[1].rect, &kButtons[2].rect, &kRightDoor,
    &kLeftDoor,        &kButtons[6].rect, &kButtons[6].rect, &kButtons[5].rect, &kRightDoor,
    &kLeftDoor,        &kButtons[3].rect, &kPageLabel,       &kButtons[4].rect, &kRightDoor};

struct Scene {
  std::unique_ptr<BriefRuntime> runtime;
  VarnelResFile* library;
  VarnelFilm* film;
  VarnelActor* doors[2];
  int16_t door_open_request[2];
  VarnelActor* officer;
  VarnelActor* text;
  VarnelActor* button_anims[7];
  VarnelActor* interior;  // the film's interior, redrawn when the door hint changes
  VarnelActor* officer_cover;  // the actor that puts the officer's pixels back
  VarnelRect officer_rect;     // empty without an officer
  VarnelHandle officer_buffer;
  int16_t officer_restored;
  BriefDrawAssets assets;
  int scene;
  VarnelRect text_rect;  // the text actor's rectangle: the areas are relative to it
  int16_t hint_door;  // the door whose hint shows, -1 none
  int16_t sounds_pending;  // the room's effects and ambience wait for the music
  char launch_message[160];
  int16_t pilot_unread;  // the pilot's file could not be read: no launch will write it
};
Scene s_scene;

bool In(const VarnelRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

uint8_t* PilotBytes() { return reinterpret_cast<uint8_t*>(&g_briefingPilotRecord); }

void PlayEffect(int effect) {
  if (ShellPreferences_GetSfxEnabled()) soundext_Play_SFX(effect);
}

// The narration is kept from the view's own clean-up (which frees every
// sound it lists when its loop ends, before the room's release runs): it is
// freed here, once, whether the view ended first or not.
void FreeNarration() {
  if (g_briefingNarrationSound) {
    xsound_Clear_Sound_Keep(g_briefingNarrationSound);
    xsound_Free_Playing_Sound(g_briefingNarrationSound, 1);
  }
  g_briefingNarrationSound = nullptr;
}

VarnelSound* LoadRoomMusic(const char* name) {
  VarnelResFile* library = shellext_OpenLibrary("bfmusic.vrf");
  if (!library) return nullptr;
  VarnelSound* music = xsound_Res_Music(library, name);
  xres_Close_Resource(library);
  return music;
}

void FreeMusic(VarnelSound* music) {
  if (!music) return;
  xsound_Clear_Sound_Keep(music);
  xsound_Free_Playing_Sound(music, 1);
}

// The main piece picks up where "adrift" is, read while the music stands
// still; "adrift" then starts over at its first position.
void ScanToSecondPiece(void) {
  BriefMusicState& m = g_briefMusicState;
  if (!m.main || !m.second) return;
  j_lolevel_SnPause();
  const int32_t track = soundext_GetMusicParam(m.second, 6);
  const int32_t position = soundext_GetMusicParam(m.second, 7);
  const int32_t tick = soundext_GetMusicParam(m.second, 8);
  soundext_ScanMidi(m.main, track, position, tick);
  soundext_JumpMidi(m.second, 0, 1, 0);
  j_lolevel_SnResume();
}

void FinishMainPiece(void) {
  BriefMusicState& m = g_briefMusicState;
  if (!m.main) return;
  if (soundext_Count_Resource_Instances(m.main) == 0) soundext_Start_Resource_Sound(m.main);
  soundext_FadeVolume(m.main, 95, 300);
  m.group_level = 128;
  xsound_Set_Sound_Keep(m.main);
  if (m.second) xsound_Set_Sound_Keep(m.second);
  xsound_Set_Sound_User_Function(m.main, BriefRoom_user_Music);
}

// The room's effects and its looping ambience, once the music is set up
// (after the wait for the main piece's first tick, when there is one).
void StartRoomSounds(void) {
  if (!s_scene.sounds_pending) return;
  s_scene.sounds_pending = 0;
  soundext_LoadCommonUiSounds();
  BriefRoom_LoadUiSounds();
  FrontendAudio_PlayFile("KestraCD\\music\\regbrief.wav", 1);
}

struct TickWait {
  int32_t frames;
};

VarnelTaskStepResult WaitForMainTick(void* raw) {
  TickWait* wait = static_cast<TickWait*>(raw);
  BriefMusicState& m = g_briefMusicState;
  if (m.main && soundext_GetMusicParam(m.main, 8) == 0 && ++wait->frames <= BRIEF_MUSIC_WAIT_FRAMES)
    return VARNEL_TASK_WAIT;
  ScanToSecondPiece();
  FinishMainPiece();
  StartRoomSounds();
  return VARNEL_TASK_DONE;
}

const VarnelTaskOps kTickWaitOps = {WaitForMainTick, nullptr, nullptr, nullptr};

// Copies the officer's rectangle between the drawing canvas and the buffer,
// row by row, clipped to the canvas.
void CopyOfficerRegion(bool to_buffer) {
  VarnelRect r = s_scene.officer_rect;
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  const int width = xcanvas_Get_Draw_Width(), height = xcanvas_Get_Draw_Height();
  if (!canvas || s_scene.officer_buffer <= 0) return;
  r.left = std::max<int16_t>(r.left, 0), r.top = std::max<int16_t>(r.top, 0);
  r.right = std::min<int16_t>(r.right, (int16_t)width), r.bottom = std::min<int16_t>(r.bottom, (int16_t)height);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0 || w * h > BRIEF_OFFICER_REGION_BYTES) return;
  uint8_t* buffer = static_cast<uint8_t*>(xmemhdl_Lock_Handle(s_scene.officer_buffer));
  if (!buffer) return;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = canvas + (size_t)(r.top + y) * width + r.left;
    if (to_buffer) std::memcpy(buffer + y * w, row, w);
    else std::memcpy(row, buffer + y * w, w);
  }
  xmemhdl_Unlock_Handle(s_scene.officer_buffer);
}

void ReleaseScene(KsViewContinuation* state) {
  xio_Clear_Key_Buttons();
  // The room's end hides the pointer it showed; the next scene shows its own.
  if (state && xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
  if (s_scene.officer_buffer > 0) xmemhdl_Free_Handle(s_scene.officer_buffer);
  FreeNarration();
  for (VarnelActor* icons : s_scene.assets.icons)
    if (icons) xactor_Free_Actor(icons);
  if (s_scene.assets.radar) xactor_Free_Actor(s_scene.assets.radar);
  for (VarnelActor* anim : s_scene.button_anims)
    if (anim) xactor_Free_Actor(anim);
  if (s_scene.assets.stars) xactor_Free_Actor(s_scene.assets.stars);
  s_scene.runtime.reset();
  g_briefingRuntime = nullptr;
  s_scene = Scene{};
  s_scene.hint_door = -1;
}

const KsFilmFinish kFinish = [] {
  KsFilmFinish f = {};
  f.close_music = BriefRoom_CloseMusic;
  f.close_1998_only = 1;
  f.sfx = KS_SFX_RESET;
  f.view = KS_VIEW_ERASE;
  f.first_preset = -1;
  f.view_preset = -1;
  f.release = ReleaseScene;
  return f;
}();

VarnelActor* HiddenAnim(VarnelResFile* library, const char* name) {
  if (!library) return nullptr;
  VarnelRect frame;
  xrect_Max_Rect(&frame);
  VarnelActor* actor = xactanim_Res_Anim_Actor(library, name, &frame, 0, 0, 0);
  // Drawn by the map, not by the view: taken out of the actor list, and
  // freed with the scene.
  if (actor) xactor_Free_Actor_From_System(actor);
  return actor;
}

void Redraw() {
  if (s_scene.text) xactor_Refresh_Actor(s_scene.text);
}

// Every step of the player can show a text in area 1 and so ask for its
// narration page: a rewind, a page change and a section skip as much as the
// frame's own step. The view update starts what was asked for.
void RequestNarration(const BriefStepResult& step) {
  if (step.narrationPage >= 0) g_briefingRequestedNarrationPage = step.narrationPage;
}

// The default briefing, put in place before a briefing is loaded: the
// narration of the previous one stops and no page counts as loaded, so the
// next one's narration starts even on a page of the same number.
void InitRuntime(BriefRuntime* r) {
  FreeNarration();
  g_briefingLoadedNarrationPage = -1;
  BriefPlayer_InitRuntime(r);
}

}  // namespace

int BriefRoom_WaitForTick(VarnelFilm* film) {
  BriefMusicState& m = g_briefMusicState;
  m.film = film;
  if (!KsMusicPolicy_UsesSonary() || !m.main || soundext_GetMusicParam(m.main, 8) != 0) return 0;
  if (!varnel_task_push(&kTickWaitOps)) {
    KsRun_Fail("Cannot wait for the briefing music: the task stack is full");
    return 0;
  }
  return 1;
}

int BriefRoom_OpenMusic(VarnelResFile*, VarnelFilm* film) {
  BriefMusicState& m = g_briefMusicState;
  m = BriefMusicState{};
  m.group_level = 128;
  m.scene = (int16_t)shellext_Get_Cur_Scene();
  m.film = film;
  if (!ShellPreferences_GetMusicEnabled()) return 0;
  const char* name = m.scene == 112 ? "wrkmarch" : "patrol";
  m.main = xsound_Find_Gmid(name);
  if (!m.main) m.main = LoadRoomMusic(name);
  if (!m.main) return 0;
  if (m.scene == 111) {
    if (VarnelSound* adrift = xsound_Find_Gmid("adrift")) {
      m.second = adrift;
      if (KsMusicPolicy_UsesSonary()) {
        soundext_SetVolume(m.main, 95);
        soundext_Start_Resource_Sound(m.main);
        soundext_ShareParts(m.main, adrift);
        if (BriefRoom_WaitForTick(film)) return 1;  // the wait finishes the setup
      }
      ScanToSecondPiece();
    } else if (VarnelSound* mission = xsound_Find_Gmid("mission")) {
      m.second = mission;
      m.second_is_mission = 1;
      soundext_ClearTriggers();
      soundext_SetPartEnabled(mission, 8, 0);
      soundext_SetTriggerContext(mission, 2);
      soundext_QueueTriggerCommand(8, m.main, 0, 0, 0);
      soundext_QueueTriggerCommand(258, m.main, 95, 0, 0);
      soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
      soundext_QueueTriggerCommand(9, mission, 0, 0, 0);
      soundext_QueueTriggerCommand(-1, nullptr, 0, 0, 0);
    }
  }
  FinishMainPiece();
  return 0;
}

void BriefRoom_user_Music(VarnelSound*, int32_t) {
  BriefMusicState& m = g_briefMusicState;
  if (m.scene != 111 || !m.second || soundext_Count_Resource_Instances(m.second) != 1) return;
  const int32_t played = soundext_GetMusicParam(m.second, 7);
  int32_t hook = 0;
  if (played >= 183) {
    if (m.group_level > 112) soundext_SetGroup(m.second, --m.group_level);
    if (m.group_level <= 112) hook = 4;
  } else if (played >= 134) {
    hook = 4;
  } else if (played >= 81) {
    hook = 3;
  } else if (played >= 33) {
    hook = 2;
  }
  if (hook) soundext_SetHook(m.second, 0, hook, 0);
}

void BriefRoom_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  soundext_ClearTriggers();
  BriefMusicState& m = g_briefMusicState;
  if (xerror_Get_Varnel_Exit() == BRIEF_EXIT_COMBAT_ROOM) {
    // The "mission" piece still hands over to a main piece that is not yet
    // playing alone: both keep playing into the combat room.
    if (m.second && m.second_is_mission && soundext_Count_Resource_Instances(m.second) == 1 &&
        soundext_Count_Resource_Instances(m.main) != 1) {
      // The room's user function has nothing to steer once the room is gone.
      if (m.main) xsound_Set_Sound_User_Function(m.main, nullptr);
      m = BriefMusicState{};
      return;
    }
  }
  FreeMusic(m.main);
  FreeMusic(m.second);
  m = BriefMusicState{};
}

int16_t BriefRoom_DoorExit(int scene, int door) {
  if (scene == 111) return door == 0 ? BRIEF_EXIT_COMBAT_ROOM : BRIEF_EXIT_COMBAT_LAUNCH;
  return door == 0 ? BRIEF_EXIT_CONCOURSE : BRIEF_EXIT_TOUR_LAUNCH;
}

int16_t BriefRoom_LaunchScene(int exit, int craft) {
  static const int16_t kCombat[4] = {273, 274, 275, 277};
  static const int16_t kTour[4] = {286, 287, 288, 282};
  if (craft < 0 || craft > 3) return 0;
  if (exit == BRIEF_EXIT_COMBAT_LAUNCH) return kCombat[craft];
  if (exit == BRIEF_EXIT_TOUR_LAUNCH) return kTour[craft];
  return 0;
}

int16_t BriefRoom_Launch(int exit, char* message, size_t capacity) {
  if (message && capacity) message[0] = '\0';
  if (exit == BRIEF_EXIT_TOUR_LAUNCH) {
    LaunchRoster_CommitMissionChoice();
    LaunchRoster_WritePilotRecord(nullptr, 0);
  }
  // A pilot file that cannot be written must not start the flight: its
  // result would have nowhere to go. The room stays open, and a box names
  // the file and says why.
  char why[1400] = "";
  if (!LaunchRoster_PrepareLaunchAndSavePilot(why, sizeof why)) {
    Ostrel_LogError("ks.frontend", "Launch refused: %s", why[0] ? why : "the pilot file could not be written");
    if (message && capacity) std::snprintf(message, capacity, "%s", why[0] ? why : "not saved");
    PilotFile_ShowSaveRefusal(g_RegisterShellPilot.name, why, "The mission does not start.", "the briefing room");
    return 0;
  }
  return BriefRoom_LaunchScene(exit, shipext_Get_Mission_Ship());
}

int BriefRoom_OfficerNextFrame(const uint8_t (*steps)[2], int count, int frame, int playing, int page, int talking) {
  if (page != 0) return 0;
  if (!playing) return frame;
  if (frame < 0 || frame >= count - 1) return 0;
  if (talking) {
    const int next = steps[frame][1] - 1;
    return next >= 0 && next < count ? next : 0;
  }
  int next = frame + 1;
  while (next < count && steps[next][0]) ++next;
  return next < count ? next : 0;
}

const char* BriefRoom_ButtonLabel(int id, int has_choice) {
  switch (id) {
    case 5: return has_choice ? "Mission A" : "Medals";
    case 6: return has_choice ? "Mission B" : "Log";
    case 7: return "Log";
    case 8: return "Medals";
    default: return nullptr;
  }
}

void BriefRoom_DrawPlaybackButton(int id, const VarnelRect* rect, const VarnelRect* clip, int pressed, int redraw) {
  if (!redraw || id < 0 || id > 8 || !rect || !clip) return;
  if (VarnelActor* anim = s_scene.button_anims[ButtonAnim(id)]) {
    xactanim_Set_Anim_Actor_State(anim, (int16_t)(pressed ? 1 : 0), 0);
    VarnelRect saved;
    xcanvas_Get_Drawing_Canvas_Clip(&saved);
    xcanvas_Set_Drawing_Canvas_Clip(clip);
    xactanim_Draw_Anim_Actor(anim, &kFullScreen, clip, -85, -2, 1);
    xcanvas_Set_Drawing_Canvas_Clip(&saved);
  }
  if (id <= 4) return;
  VarnelRect field = *rect;
  xrect_Offset_Rect(&field, 0, -4);
  if (const char* text = BriefRoom_ButtonLabel(id, g_briefingHasMissionChoice)) xfont_Print_Centered_Text(text, &field, 0, 15);
}

int BriefRoom_ButtonAt(int x, int y, int has_choice) {
  for (const Button& b : kButtons) {
    if (!In(b.rect, x, y)) continue;
    if (b.id == 5) return has_choice ? 5 : 8;
    if (b.id == 6) return has_choice ? 6 : 7;
    return b.id;
  }
  return -1;
}

void BriefRoom_HandlePlaybackButton(int id) {
  BriefRuntime* r = g_briefingRuntime;
  if (!r) return;
  switch (id) {
    case 0:
    case 1:
      if (r->pageCount < 2) return;
      RequestNarration(BriefPlayer_SelectPage(r, r->currentPage + (id == 0 ? -1 : 1)));
      RequestNarration(BriefPlayer_RewindPage(r, r->currentPage));
      g_briefingSelectedIconPlusOne = 0;
      Redraw();
      return;
    case 2: RequestNarration(BriefPlayer_RewindPage(r, r->currentPage)); Redraw(); return;
    case 3: r->playing = 0; return;
    case 4:
      r->playing = 1;
      g_briefingSelectedIconPlusOne = 0;
      return;
    case 5:
    case 6:
      if (g_briefingHasMissionChoice && g_briefingMissionChoice != id - 5) {
        BriefRoom_LoadMissionChoice(id - 5);
        Redraw();
      }
      return;
    case 7: xerror_Set_Varnel_Exit(shellext_Get_Cur_Scene() == 111 ? 127 : 128); return;
    case 8: xerror_Set_Varnel_Exit(shellext_Get_Cur_Scene() == 111 ? 125 : 126); return;
    default: return;
  }
}

int BriefRoom_NarrationPath(int scene, const char* mission, int page, char* out, size_t capacity) {
  if (!out || !capacity || !mission) return 0;
  char name[SHELL_MISSION_NAME_SIZE];
  std::snprintf(name, sizeof name, "%s", mission);
  if (char* dot = std::strchr(name, '.')) *dot = '\0';
  const int written = std::snprintf(out, capacity, scene == 112 ? "talk/oruun/%s.p%02d" : "talk/velisko/%s.p%02d",
                                    name, page);
  if (written < 0 || (size_t)written >= capacity) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

int BriefRoom_LoadNarration(void) {
  FreeNarration();
  g_briefingLoadedNarrationPage = g_briefingRequestedNarrationPage;
  if (g_briefingRequestedNarrationPage < 0) return 0;
  char path[96];
  if (!BriefRoom_NarrationPath(shellext_Get_Cur_Scene(), g_shellMissionName, g_briefingRequestedNarrationPage, path,
                               sizeof path))
    return 0;
  const KsFrontendProfile* frontend = KsProfile_ActiveFrontend();
  const KsEditionId edition = frontend && frontend->edition == 0 ? KS_EDITION_94 : KS_EDITION_98;
  OstrelVfsFile* file = KsStorage_OpenInstallation(edition, path);
  if (!file) return 0;
  VarnelHandle data = xmemhdl_Alloc_Handle(kNarrationBytes, 0);
  size_t size = data > 0 ? KsFile_Read(xmemhdl_Lock_Handle(data), 1, kNarrationBytes, file) : 0;
  KsFile_Close(file);
  if (data > 0 && size == 0) xmemhdl_Free_Handle(data);
  if (data <= 0 || size == 0) return 0;
  VarnelSound* sound = xsound_Alloc_Sound(data, 0, (uint32_t)size);
  if (!sound) {
    xmemhdl_Free_Handle(data);
    return 0;
  }
  xsound_Set_Sound_Name(sound, VARNEL_RES_VOIC, path);
  // A digital sound, as the speech library's lines are: the sound action
  // passes a stop on only for those (and for music the music system
  // plays). Left without a kind, the stop that freeing sends while the
  // officer still spoke was dropped, and the music system went on playing
  // a freed record, asking for its bytes every frame through the flight.
  sound->kind = VARNEL_SOUND_KIND_DIGITAL;
  xsound_Discard_Sound_Data(sound);  // the sound owns its data: freed with it
  xsound_Set_Sound_Keep(sound);      // freed by FreeNarration, not by the view
  sound->play_mode = 1;
  soundext_SetPriority(sound, 127);
  soundext_Start_Resource_Voice(sound);
  g_briefingNarrationSound = sound;
  return 1;
}

int BriefRoom_TourMissionsOpen(ShellLibraryFailure* failure) {
  VarnelResFile* library = shellext_OpenMissionLibrary(failure);
  if (library) xres_Close_Resource(library);
  return library != nullptr;
}

void BriefRoom_NameTourMission(int mission) {
  VarnelResFile* library = shellext_OpenMissionLibrary(nullptr);
  char name[SHELL_MISSION_NAME_SIZE] = "";
  if (library) {
    char text_name[16];
    std::snprintf(text_name, sizeof text_name, "tour%d", PilotBytes()[kPilotTour] + 1);
    VarnelHandle text = xparagrp_Res_Paragraph(library, text_name);
    if (text > 0) {
      if (mission >= 0 && mission < xparagrp_Count_Paragraph_Strings(text, 0))
        xparagrp_Get_Paragraph_String(text, name, sizeof name, 0, (int16_t)mission);
      xparagrp_Free_Paragraph(text);
    }
    xres_Close_Resource(library);
  }
  // The mission is the one the tour's table names, or none: a byte past the
  // table (or no table) clears the name, which kept the mission briefed
  // before and launched that one in its place.
  shipext_Set_Mission_Name(name);
}

int BriefRoom_LoadMissionChoice(int choice) {
  BriefRuntime* r = g_briefingRuntime;
  if (!r) return 0;
  g_briefingMissionChoice = (int16_t)(choice == 1 ? 1 : 0);
  BriefRoom_NameTourMission(LaunchRoster_CommitMissionChoice());
  InitRuntime(r);
  const int read = BriefFile_LoadBriefingFile(g_shellMissionName, r);
  BriefPlayer_ApplyLayout(r, r->pageLayout[r->currentPage]);
  RequestNarration(BriefPlayer_RewindPage(r, r->currentPage));
  return read;
}

void BriefRoom_ApplyMapSelection(int x, int y) {
  BriefRuntime* r = g_briefingRuntime;
  if (!r || r->playing || !r->mapAreaShown) return;
  VarnelRect map = r->mapArea;
  xrect_Offset_Rect(&map, s_scene.text_rect.left, s_scene.text_rect.top);
  int icon = -1;
  g_briefingSelectedIconPlusOne =
      (int16_t)(BriefPlayer_FindShipOnScreen(r, &map, x, y, &icon) ? icon + 1 : 0);
  Redraw();
}

void BriefRoom_user_Text(VarnelActor*, int32_t view_time) {
  BriefRuntime* r = g_briefingRuntime;
  if (!r) return;
  BriefStepResult step = BriefPlayer_Advance(r, view_time);
  RequestNarration(step);
  if (step.textChanged) Redraw();
}

void BriefRoom_draw_Text(VarnelActor*, const VarnelRect*, const VarnelRect* clip, int16_t, int16_t, int16_t refresh) {
  if (!g_briefingRuntime) return;
  BriefDraw_ViewportAndSelection(g_briefingRuntime, &s_scene.text_rect, clip, refresh, g_briefingSelectedIconPlusOne,
                                 xio_Mouse_X(), &s_scene.assets);
  if (s_scene.officer_restored) BriefRoom_SetOfficerRegionRestored(0);
}

int BriefRoom_OfficerRegionRestored(void) { return s_scene.officer_restored; }

void BriefRoom_SetOfficerRegionRestored(int restored) {
  restored = restored ? 1 : 0;
  if (restored == s_scene.officer_restored) return;
  CopyOfficerRegion(restored == 0);
  s_scene.officer_restored = (int16_t)restored;
}

void BriefRoom_draw_OfficerRegion(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t) {
  xcanvas_Max_Drawing_Canvas_Clip();
  BriefRoom_SetOfficerRegionRestored(1);
}

void BriefRoom_LoadUiSounds(void) {
  g_briefingTextSoundRequested = g_briefingTextSoundActive = 0;
  if (!ShellPreferences_GetSfxEnabled()) return;
  for (int effect : {31, 32, 36, 38}) soundext_LoadSfx(effect, 0, nullptr, 0);
}

void BriefRoom_HandleSoundAction(int action) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  switch (action) {
    case 1: soundext_Play_SFX(31); return;
    case 2: soundext_Play_SFX(32); return;
    case 3: soundext_Play_SFX(38); return;
    case 4: shellext_TypingLoop(SHELL_TYPING_START, &g_briefingTextSoundActive, &g_briefingTextSoundRequested); return;
    case 5: shellext_TypingLoop(SHELL_TYPING_STOP, &g_briefingTextSoundActive, &g_briefingTextSoundRequested); return;
    case 6: shellext_TypingLoop(SHELL_TYPING_SETTLE, &g_briefingTextSoundActive, &g_briefingTextSoundRequested); return;
    default: return;
  }
}

void BriefRoom_user_Door(VarnelActor* actor, int32_t) {
  const int door = actor == s_scene.doors[0] ? 0 : actor == s_scene.doors[1] ? 1 : -1;
  if (door < 0) return;
  if (s_scene.door_open_request[door]) {
    if (actor->state + 1 < actor->frame_count) {
      if (actor->state == 0) PlayEffect(31);
      actor->state++;
    }
    s_scene.door_open_request[door] = 0;
  } else if (actor->state > 0) {
    if (actor->state == 1) PlayEffect(32);
    actor->state--;
  }
}

void BriefRoom_user_Officer(VarnelActor* actor, int32_t) {
  BriefRuntime* r = g_briefingRuntime;
  if (!r || !actor) return;
  const bool velisko = s_scene.scene == 111;
  const int talking = ShellPreferences_GetSfxEnabled() && g_savedShellPreferences.sfx_volume != 0 &&
                      g_briefingNarrationSound && soundext_Count_Resource_Instances(g_briefingNarrationSound) > 0;
  const int count = velisko ? 55 : 45;
  actor->state = (int16_t)BriefRoom_OfficerNextFrame(
      velisko ? g_briefingVeliskoAnimationSteps : g_briefingOruunAnimationSteps, std::min<int>(count, actor->frame_count),
      actor->state, r->playing, r->currentPage, talking);
}

void BriefRoom_DrawLabel(int hint_door) {
  xpaint_Paint_Clipped_Rect(&kPageLabel, 16);
  if (s_scene.launch_message[0] || hint_door == 0 || hint_door == 1) {
    // The door hint, or the reason a launch was refused: font 2, one pixel
    // up and left of the centre.
    VarnelRect field = kPageLabel;
    xrect_Offset_Rect(&field, -1, -1);
    const char* hint = s_scene.pilot_unread        ? "Pilot file unreadable"
                       : s_scene.launch_message[0] ? "Not saved"  // the box says which file and why
                       : hint_door == 1          ? "Enter Mission"
                                                 : "Abort Mission";
    xfont_Print_Centered_Text(hint, &field, 2, 15);
    return;
  }
  if (!g_briefingRuntime) return;
  char label[40];
  std::snprintf(label, sizeof label, "Page %d of %d", g_briefingRuntime->currentPage + 1, g_briefingRuntime->pageCount);
  xfont_Print_Centered_Text(label, &kPageLabel, 0, 15);
}

void BriefRoom_end_View(int32_t view_time) {
  if (!xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  const uint16_t key = xio_Get_Free_Key();
  const bool choice = g_briefingHasMissionChoice != 0;
  // The arrow key is used up: left waiting (the room has no inputs that
  // would take it), it would move the focus again every frame.
  if (key && shellext_MoveGridFocus(&g_briefingFocusIndex, choice ? kChoiceFocusX : kFocusX,
                                    choice ? kChoiceFocusY : kFocusY, choice ? 3 : 2, 5, key)) {
    shellext_FocusControl(*(choice ? kChoiceFocusControls : kFocusControls)[g_briefingFocusIndex]);
  }
  const int x = xio_Mouse_X(), y = xio_Mouse_Y();
  const int16_t hint_before = s_scene.hint_door;
  const bool released = xio_Left_Button_Release() || xio_Right_Button_Release();
  for (int door = 0; door < 2; ++door) {
    if (!In(door == 0 ? kLeftDoor : kRightDoor, x, y)) continue;
    s_scene.door_open_request[door] = 1;
    s_scene.hint_door = (int16_t)door;
    if (!released) continue;
    const int16_t exit = BriefRoom_DoorExit(s_scene.scene, door);
    if (exit == BRIEF_EXIT_CONCOURSE) shipext_ResetMissionSelections();
    if (exit == BRIEF_EXIT_COMBAT_ROOM || exit == BRIEF_EXIT_CONCOURSE) {
      xerror_Set_Varnel_Exit(exit);
    } else {
      const int16_t scene = BriefRoom_Launch(exit, s_scene.launch_message, sizeof s_scene.launch_message);
      if (scene) xerror_Set_Varnel_Exit(scene);
    }
  }
  if (!In(kLeftDoor, x, y) && !In(kRightDoor, x, y)) s_scene.hint_door = -1;
  // The hint is drawn over the interior: it is redrawn when the hint shows,
  // changes door or hides.
  if (s_scene.hint_door != hint_before && s_scene.interior) xactor_Refresh_Actor(s_scene.interior);
  if (released) {
    const int button = BriefRoom_ButtonAt(x, y, choice);
    if (button >= 0) BriefRoom_HandlePlaybackButton(button);
    else if (In(kPageLabel, x, y) && g_briefingRuntime)
      RequestNarration(BriefPlayer_SeekPageSection(g_briefingRuntime, g_briefingRuntime->currentPage));
    else if (In(s_scene.text_rect, x, y)) BriefRoom_ApplyMapSelection(x, y);
  }
  BriefRoom_DrawLabel(s_scene.hint_door);
  // The buttons, pressed while the left button is held over them.
  for (const Button& b : kButtons) {
    const int id = b.id < 5 || choice ? b.id : (b.id == 5 ? 8 : 7);
    BriefRoom_DrawPlaybackButton(id, &b.rect, &b.rect, xio_Left_Button() && In(b.rect, x, y), 1);
  }
  BriefRoom_HandleSoundAction(6);
  // The film's own frames may draw over the text areas while it runs: they
  // are painted again each frame until it has played.
  if (s_scene.film && view_time < s_scene.film->length) Redraw();
  if (view_time && g_briefingRequestedNarrationPage != g_briefingLoadedNarrationPage) BriefRoom_LoadNarration();
}

void BriefRoom_ResetSharedState(void) {
  g_briefingRequestedNarrationPage = g_briefingLoadedNarrationPage = -1;
  g_briefingSelectedIconPlusOne = 0;
  g_briefingMissionChoice = 0;
  g_briefingFocusIndex = 9;
  xio_Set_Mouse_Position(298, 104);
}

void BriefRoom_Brief(ShellContext* shell) {
  ReleaseScene(nullptr);
  s_scene.scene = shellext_Get_Cur_Scene();
  BriefRoom_ResetSharedState();
  s_scene.runtime.reset(new BriefRuntime);
  std::memset(s_scene.runtime.get(), 0, sizeof(BriefRuntime));
  g_briefingRuntime = s_scene.runtime.get();
  // A pilot file that does not read is said over the page label at once;
  // the launch will refuse to write it.
  s_scene.pilot_unread = !LaunchRoster_LoadPilotRecord(s_scene.launch_message, sizeof s_scene.launch_message);
  // The tour's mission is named from the mission library: without it the
  // launch would fly no mission, so its safe screen follows with a box
  // naming the library.
  ShellLibraryFailure failure = {};
  if (s_scene.scene == 112 && !BriefRoom_TourMissionsOpen(&failure)) {
    shellext_ScreenLibraryFailed(&failure, s_scene.scene);
    ReleaseScene(nullptr);
    return;
  }
  if (s_scene.scene == 112) {
    BriefRoom_LoadMissionChoice(0);
    g_briefingHasMissionChoice = PilotBytes()[kPilotMissionA] != 255 && PilotBytes()[kPilotMissionB] != 255;
    shipext_Set_Last_Briefed_Tour_Operation(PilotBytes()[kPilotOperation]);
  } else {
    InitRuntime(g_briefingRuntime);
    BriefFile_LoadBriefingFile(g_shellMissionName, g_briefingRuntime);
    BriefPlayer_ApplyLayout(g_briefingRuntime, g_briefingRuntime->pageLayout[g_briefingRuntime->currentPage]);
    RequestNarration(BriefPlayer_RewindPage(g_briefingRuntime, g_briefingRuntime->currentPage));
    g_briefingHasMissionChoice = 0;
  }
  // Without its library the screen has no picture: its safe screen follows
  // with a box naming the file, and the briefing and its narration go.
  VarnelResFile* library = shellext_OpenScreenLibrary("brief640.vrf");
  if (!library) {
    ReleaseScene(nullptr);
    return;
  }
  s_scene.library = library;
  xview_Disable_All_View_Erase();
  VarnelRect frame = kFullScreen;
  s_scene.film = library ? xfilm_Res_Film(library, s_scene.scene == 111 ? "briefdf4" : "briefaf4", &frame, 0, 0, 0)
                         : nullptr;
  if (s_scene.film && shell) s_scene.film->def_palette = shell->palette;
  for (const char* name : {"br_bg_f", "br_srcnf", "br_intr"})
    if (VarnelActor* a = xactor_Find_Actor(VarnelResTypeOf("ANIM"), name)) xactor_Non_Refreshable_Actor(a);
  s_scene.interior = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "br_intr");
  const char* door_names[2] = {"bdoor_l", "bdoor_r"};
  for (int d = 0; d < 2; ++d) {
    s_scene.doors[d] = xactor_Find_Actor(VarnelResTypeOf("ANIM"), door_names[d]);
    if (s_scene.doors[d]) s_scene.doors[d]->user_function = BriefRoom_user_Door;
  }
  for (int g = 0; g < 3; ++g) s_scene.assets.icons[g] = HiddenAnim(library, g_briefingIconResourceNames[g]);
  for (int b = 0; b < 7; ++b) s_scene.button_anims[b] = HiddenAnim(library, kButtonAnims[b]);
  s_scene.assets.radar = HiddenAnim(library, "radar640");
  s_scene.assets.stars = HiddenAnim(library, "stars640");
  s_scene.assets.sound_effects_on = ShellPreferences_GetSfxEnabled();
  s_scene.assets.play_effect = PlayEffect;
  if (s_scene.scene == 111 || s_scene.scene == 112) {
    s_scene.officer = xactor_Find_Actor(VarnelResTypeOf("ANIM"), s_scene.scene == 111 ? "ve_lisko" : "b_oruun");
    if (s_scene.officer) s_scene.officer->user_function = BriefRoom_user_Officer;
    // top, left, bottom, right
    s_scene.officer_rect = s_scene.scene == 111 ? VarnelRect{172, 38, 323, 207} : VarnelRect{180, 65, 320, 170};
  }
  s_scene.officer_buffer = xmemhdl_Alloc_Handle(BRIEF_OFFICER_REGION_BYTES, 0);
  s_scene.officer_restored = 1;
  s_scene.text_rect = s_scene.scene == 110 ? kFullScreen : kTextRect;
  VarnelRect text = s_scene.text_rect;
  s_scene.text = xactcust_Alloc_Custom_Actor(0, &text, 0, 0, 90);
  if (s_scene.text) {
    xactor_Non_Refreshable_Actor(s_scene.text);
    s_scene.text->user_function = BriefRoom_user_Text;
    s_scene.text->draw_function = BriefRoom_draw_Text;
  }
  s_scene.officer_cover = xactcust_Alloc_Custom_Actor(0, &text, 0, 0, 200);
  if (s_scene.officer_cover) s_scene.officer_cover->draw_function = BriefRoom_draw_OfficerRegion;
  xio_Set_Key_Buttons();
  xview_Set_View_Update_Function(BriefRoom_end_View);
  if (!KsViewContinuation_RunView(&kFinish, library, nullptr, 0)) return;
  // The music first: a wait for its first tick, pushed after the view, runs
  // before it. The room's effects and ambience follow once the music is set
  // up, so they start with the room and not during that wait.
  s_scene.sounds_pending = 1;
  if (!BriefRoom_OpenMusic(library, s_scene.film)) StartRoomSounds();
}
