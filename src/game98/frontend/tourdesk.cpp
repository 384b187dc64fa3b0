/*
 * Runs the tour desk from set-up to exit. tourdesk_TourDesk loads the pilot record, the replay
 * list and the texts in that order, finds the actors, and leaves the room to tourdesk_end_View,
 * which handles input and redraws on each update. Tours and films share one numbering, tours
 * first, so g_tourDeskSelection means something only beside g_tourDeskTourCount. A click that
 * enters a tour changes the record, saves it, and only then sets the exit. s_scene carries actors,
 * sounds and redraw marks between updates until the release step clears it.
 */
#include "game98/frontend/tourdesk.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game98/frontend/pilot_file.h"
#include "game98/frontend/push_buttons.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "game98/world/pilot.h"
#include "ostrel/platform/log.h"
#include "port/session/port.h"
#include "port/session/varnel.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xerror.h"
#include "varnel/xfilm.h"
#include "varnel/xfont.h"
#include "varnel/xio.h"
#include "varnel/xpaint.h"
#include "varnel/xparagrp.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

KsPilotRecord g_tourDeskPilotRecord;
int16_t g_tourDeskTourCount;
int16_t g_tourDeskReplayCount;
uint8_t g_tourDeskReplayCutsceneIndices[TOURDESK_MAX_REPLAYS];
int16_t g_tourDeskSelection;
int16_t g_tourDeskFocusIndex = 2;
VarnelHandle g_tourDeskText;
// Indexed by an operation's film number, 0 to 15, not by its place in the replay list.
const uint16_t g_tourReplayScenes[16] = {190, 140, 180, 186, 160, 150, 170, 410,
                                         420, 400, 430, 510, 520, 500, 70,  70};

namespace {

const int16_t kFocusX[4] = {10, 42, 208, 310};
const int16_t kFocusY[4] = {128, 128, 128, 128};

// With 3 tours and 2 films, entries 0 to 2 are tours and 3 and 4 are films; a film's place in the
// replay list is its entry less the tour count.
int Entries(void) { return g_tourDeskTourCount + g_tourDeskReplayCount; }

bool IsTour(int entry) { return entry >= 0 && entry < g_tourDeskTourCount; }

}  // namespace

// Without a file the desk starts from a new pilot, whose first tour creates
// the file; a damaged file is kept and no tour is written over it.
int tourdesk_LoadPilotRecord(void) {
  return PilotFile_Load(g_RegisterShellPilot.name, &g_tourDeskPilotRecord, PILOT_FILE_NEW_PILOT, nullptr, 0) ==
         PILOT_FILE_READ;
}

void tourdesk_BuildReplayList(void) {
  // Starts from zero so that a second call rebuilds the list instead of adding to it.
  g_tourDeskReplayCount = 0;
  for (int t = 0; t < PILOT_TOUR_COUNT; ++t) {
    if (!shipext_IsTourAvailable(t) || !g_tourOperationTables[t]) continue;
    int done = g_tourDeskPilotRecord.tour_operations_done[t];
    // The count comes from the pilot file, so it is cut to the table's length before it serves as
    // a loop bound: 9 done in a tour of 8 reads operations 0 to 7.
    if (done > g_tourOperationCounts[t]) done = g_tourOperationCounts[t];
    for (int o = 0; o < done && g_tourDeskReplayCount < TOURDESK_MAX_REPLAYS; ++o) {
      const uint8_t film = g_tourOperationTables[t][o].film;
      // A film number of 16 or more gets no entry, as g_tourReplayScenes has no scene for it. A
      // film shared by two operations is listed twice.
      if (film < 16) g_tourDeskReplayCutsceneIndices[g_tourDeskReplayCount++] = film;
    }
  }
}

int TourDesk_Selectable(int entry) {
  if (entry < 0 || entry >= Entries()) return 0;
  if (!IsTour(entry)) return 1;
  // The range test has to come first: the tour count is taken from the text and could exceed the
  // record's tour_status array. Status 3 is what bars a completed tour.
  return entry < PILOT_TOUR_COUNT && shipext_IsTourAvailable(entry) && g_tourDeskPilotRecord.tour_status[entry] != 3;
}

int16_t TourDesk_InitialSelection(void) {
  for (int e = 0; e < Entries(); ++e)
    if (TourDesk_Selectable(e)) return (int16_t)e;
  return 0;
}

void TourDesk_Step(int direction) {
  const int n = Entries();
  if (n <= 0) return;
  int entry = g_tourDeskSelection;
  // Tries each entry once, ending on the current one, so the loop stops and the selection stays
  // put when no other entry can be chosen.
  for (int tries = 0; tries < n; ++tries) {
    // Wraps at both ends: with 5 entries, forward from 4 gives 0 and back from 0 gives 4. A
    // direction of 0 steps back.
    entry = direction > 0 ? (entry + 1 >= n ? 0 : entry + 1) : (entry <= 0 ? n - 1 : entry - 1);
    if (TourDesk_Selectable(entry)) {
      g_tourDeskSelection = (int16_t)entry;
      return;
    }
  }
}

// Changes only the record in memory; tourdesk_WritePilotRecord must follow for the tour to reach
// the pilot file.
int tourdesk_CommitTourSelection(void) {
  const int t = g_tourDeskSelection;
  if (!IsTour(t) || t >= PILOT_TOUR_COUNT) return -1;
  KsPilotRecord& r = g_tourDeskPilotRecord;
  // The count of finished operations is also the index of the next one: 2 done means operations 0
  // and 1 are over and index 2 is flown next.
  const int o = r.tour_operations_done[t];
  r.tour_flights = 0;
  r.current_tour = (uint8_t)t;
  r.tour_operation = (uint8_t)o;
  // An operation past the tour's table has no missions to give.
  const bool known = g_tourOperationTables[t] && o < g_tourOperationCounts[t];
  // 255 in both fields stands for no mission. It is used when the tour has no table or every
  // operation in it is done, such as 8 done of 8.
  r.operation_first = known ? g_tourOperationTables[t][o].first : 255;
  r.operation_second = known ? g_tourOperationTables[t][o].second : 255;
  r.tour_status[t] = 1;
  return t;
}

int tourdesk_WritePilotRecord(void) {
  // The shell's entry is updated only after a successful save, so it does not name a tour that the
  // file failed to take.
  if (!PilotFile_Save(g_RegisterShellPilot.name, &g_tourDeskPilotRecord, 1, nullptr, 0)) return -1;
  g_RegisterShellPilot.current_tour = g_tourDeskPilotRecord.current_tour;
  return g_tourDeskPilotRecord.current_tour;
}

int16_t TourDesk_ClickScene(int side) {
  if (side == 0) return 30;
  if (IsTour(g_tourDeskSelection)) return 8;
  const int replay = g_tourDeskSelection - g_tourDeskTourCount;
  if (replay < 0 || replay >= g_tourDeskReplayCount) return -1;
  shipext_Set_Pending_Medal(70, 0);
  shipext_Set_Post_Award_Scene(70);
  return (int16_t)g_tourReplayScenes[g_tourDeskReplayCutsceneIndices[replay] & 15];
}

void TourDesk_TitleText(char* out, size_t capacity) {
  if (!out || !capacity) return;
  out[0] = '\0';
  // Starts empty, so a missing "tours" text gives a blank title rather than stray memory.
  char name[80] = "";
  const int s = g_tourDeskSelection;
  if (IsTour(s)) {
    // Paragraph 0 of the text lists the tour names by tour; paragraph 1, used below, lists the
    // film titles by film number.
    if (g_tourDeskText > 0) xparagrp_Get_Paragraph_String(g_tourDeskText, name, sizeof name, 0, (int16_t)s);
    const int done = s < PILOT_TOUR_COUNT ? g_tourDeskPilotRecord.tour_operations_done[s] : 0;
    // The number shown is the operation to fly next: 2 done gives "Operation 3". A tour not yet
    // begun shows its name alone.
    if (done) std::snprintf(out, capacity, "%s Operation %d", name, done + 1);
    else std::snprintf(out, capacity, "%s", name);
  } else if (s - g_tourDeskTourCount < g_tourDeskReplayCount) {
    const int film = g_tourDeskReplayCutsceneIndices[s - g_tourDeskTourCount];
    if (g_tourDeskText > 0) xparagrp_Get_Paragraph_String(g_tourDeskText, name, sizeof name, 1, (int16_t)film);
    std::snprintf(out, capacity, "%s", name);
  }
}

// Paragraphs 0 and 1 are the name lists, so descriptions start at 2: the tours first, then the
// films by film number. With 5 tours, tour 4 has paragraph 6 and film 3 has paragraph 10.
int16_t TourDesk_TextParagraph(void) {
  const int s = g_tourDeskSelection;
  if (IsTour(s)) return (int16_t)(s + 2);
  const int replay = s - g_tourDeskTourCount;
  if (replay < 0 || replay >= g_tourDeskReplayCount) return -1;
  return (int16_t)(g_tourDeskTourCount + g_tourDeskReplayCutsceneIndices[replay] + 2);
}

// ---------------------------------------------------------------------------
// The scene

namespace {

// The fields run top, left, bottom, right: this is the 60-pixel strip at the left edge, over the
// full height.
const VarnelRect kExitSide = {0, 0, 480, 60};
const VarnelRect kActionSide = {0, 400, 480, 640};
// Encloses kText, so painting the hint wipes the description, which must be drawn again once the
// hint goes.
const VarnelRect kHint = {328, 44, 424, 391};
const VarnelRect kButtons[2] = {{444, 125, 479, 163}, {444, 297, 479, 332}};
// The focus table's points are laid out for the 320x200 desk and miss these
// 640x480 areas; the arrow keys keep that table for their moves, and each
// cell puts the pointer in the middle of the control it stands for: the
// way out, the two arrow buttons, the way in.
const VarnelRect* const kFocusControls[4] = {&kExitSide, &kButtons[0], &kButtons[1], &kActionSide};
const VarnelRect kTitle = {452, 168, 465, 282};
const VarnelRect kText = {340, 60, 410, 370};

struct Scene {
  VarnelResFile* missions;
  VarnelActor* door;
  VarnelActor* overlay;  // drawn again over the hint when the hint changes
  VarnelActor* buttons[2];  // the arrow buttons' pictures
  VarnelSound* speech[2];
  VarnelSound* music;
  VarnelSound* march;  // the concourse's march, kept while it plays
  int16_t door_asked;
  int16_t hint;  // -1 the empty hint, 0 left, 1 right
  // What the screen shows now, compared with the wanted state to avoid needless drawing; -1
  // matches no entry and so forces the texts to be redrawn.
  int16_t drawn_selection;
  int16_t drawn_hint;
};
Scene s_scene;

// The right and bottom edges lie outside: x 59 is on the exit side, x 60 is not.
bool Inside(const VarnelRect& r, int16_t x, int16_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
bool Playing(VarnelSound* sound) { return sound && soundext_Count_Resource_Instances(sound) > 0; }

void DrawHint(void) {
  xpaint_Paint_Clipped_Rect(&kHint, 131);
  const char* text = s_scene.hint == 0 ? "Exit Tour Desk" : IsTour(g_tourDeskSelection) ? "Enter Tour of Duty" : "View Cutscene";
  // The shadow sits one pixel down and right and is printed first, so that the text proper lies
  // over it.
  VarnelRect shadow = {(int16_t)(kHint.top + 1), (int16_t)(kHint.left + 1), (int16_t)(kHint.bottom + 1),
                       (int16_t)(kHint.right + 1)};
  xfont_Print_Centered_Text(text, &shadow, 3, 16);
  xfont_Print_Centered_Text(text, &kHint, 3, 17);
  s_scene.drawn_hint = s_scene.hint;
  xdirty_Dirty_Rect(&kHint);
  if (s_scene.overlay) xactor_Refresh_Actor(s_scene.overlay);
}

void DrawTexts(void) {
  char title[96];
  TourDesk_TitleText(title, sizeof title);
  xpaint_Paint_Clipped_Rect(&kTitle, 16);
  xfont_Print_Centered_Text(title, &kTitle, 0, IsTour(g_tourDeskSelection) ? 18 : 14);
  xpaint_Paint_Clipped_Rect(&kText, 131);
  const int16_t paragraph = TourDesk_TextParagraph();
  // Without a text or a valid paragraph the count is 0, and the panel is painted but left empty.
  const int16_t lines = g_tourDeskText > 0 && paragraph >= 0 ? xparagrp_Count_Paragraph_Strings(g_tourDeskText, paragraph) : 0;
  for (int16_t i = 0; i < lines; ++i) {
    char line[96];
    xparagrp_Get_Paragraph_String(g_tourDeskText, line, sizeof line, paragraph, i);
    VarnelRect row = {(int16_t)(kText.top + 3 + 20 * i), (int16_t)(kText.left + 2 * i),
                      (int16_t)(kText.top + 23 + 20 * i), (int16_t)(kText.right + 2 * i)};
    xfont_Print_Centered_Text(line, &row, 3, IsTour(g_tourDeskSelection) ? 17 : 2);
  }
  s_scene.drawn_selection = g_tourDeskSelection;
  xdirty_Dirty_Rect(&kTitle);
  xdirty_Dirty_Rect(&kText);
}

void UserDoor(VarnelActor* actor, int32_t) {
  if (!actor || actor != s_scene.door) return;
  // tourdesk_TourDesk takes the door out of the regular redraw, so a change of state has to ask
  // for its own refresh here.
  const int16_t before = actor->state;
  shellext_StepDoor(actor, &s_scene.door_asked);
  // The door is drawn only when it moves.
  if (actor->state != before) xactor_Refresh_Actor(actor);
}

void UserRobot(VarnelActor* actor, int32_t) {
  // Steps through the frames and wraps: with 17 frames, state 16 goes to 0. The frame_count test
  // also prevents a division by zero.
  if (actor && actor->frame_count > 0) actor->state = (int16_t)((actor->state + 1) % actor->frame_count);
}

}  // namespace

void tourdesk_OpenMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  VarnelSound* march = xsound_Find_Gmid("halmarch");
  if (march) soundext_FadeVolume(march, 95, 300);
  s_scene.music = shellext_FindOrLoadMusic("tourdesk", "tdmusic.vrf", nullptr);
  if (s_scene.music) {
    soundext_FadeVolume(s_scene.music, 95, 300);
    xsound_Set_Sound_Keep(s_scene.music);
  }
  // The march is kept only when exactly one instance plays; s_scene.march then tells
  // tourdesk_CloseMusic that there is a march to deal with.
  if (march && soundext_Count_Resource_Instances(march) == 1) {
    xsound_Set_Sound_Keep(march);
    s_scene.march = march;
  }
}

void tourdesk_CloseMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  soundext_ClearTriggers();
  // With no march kept, this result does not matter and the desk's music is faded in either case.
  const bool desk_plays = s_scene.music && soundext_Count_Resource_Instances(s_scene.music) == 1;
  // A march kept from the concourse plays on unless the desk's own music is
  // the one playing; then the desk's fades and the march is let go.
  if (s_scene.march && !desk_plays) return;
  if (s_scene.music) {
    soundext_SetPriority(s_scene.music, 126);
    soundext_FadeVolume(s_scene.music, 0, 180);
  }
  if (s_scene.march) {
    xsound_Clear_Sound_Keep(s_scene.march);
    xsound_Free_Sound(s_scene.march);
    s_scene.march = nullptr;
  }
}

void tourdesk_LoadSounds(void) {
  soundext_LoadSfx(29, 0, nullptr, 0);
  soundext_LoadSfx(30, 0, nullptr, 0);
  // With effects off both speech pointers stay null, which the later uses test for.
  if (ShellPreferences_GetSfxEnabled()) {
    s_scene.speech[0] = soundext_LoadSpeech(46, 0, nullptr);
    s_scene.speech[1] = soundext_LoadSpeech(47, 1, nullptr);
  }
}

void tourdesk_PlayWelcome(void) {
  if (ShellPreferences_GetSfxEnabled() && s_scene.speech[0] && !Playing(s_scene.speech[0]))
    soundext_Start_Resource_Voice(s_scene.speech[0]);
}

void tourdesk_ReleaseScene(void) {
  shellext_ReleaseRoomInput();
  if (g_tourDeskText > 0) xparagrp_Free_Paragraph(g_tourDeskText);
  // Zeroed so that the next tourdesk_LoadTexts or release does not free the same handle again.
  g_tourDeskText = 0;
  s_scene = {};
}

namespace {

void ReleaseScene(KsViewContinuation*) { tourdesk_ReleaseScene(); }

// tourdesk_CloseMusic reads s_scene.music and s_scene.march, so it has to run before ReleaseScene
// clears them.
constexpr KsFilmFinish kFinish = KsViewContinuation_RoomFinish(tourdesk_CloseMusic, ReleaseScene);

// Holds the screen while the send-off speech plays.
VarnelTaskStepResult WaitForSpeech(void*) {
  return Playing(s_scene.speech[1]) ? VARNEL_TASK_WAIT : VARNEL_TASK_DONE;
}
const VarnelTaskOps kSpeechWait = {WaitForSpeech, nullptr, nullptr, nullptr};

}  // namespace

int16_t TourDesk_Click(int side) {
  const int16_t exit = TourDesk_ClickScene(side);
  if (exit < 0) return -1;
  if (exit == 8) {
    // The commit comes before the write because the file is written from the record.
    tourdesk_CommitTourSelection();
    if (tourdesk_WritePilotRecord() < 0) {
      // The tour is not entered when the pilot file could not keep it.
      Ostrel_LogError("ks.frontend", "Tour desk: the pilot file was not saved; the tour is not entered");
      return -1;
    }
    if (ShellPreferences_GetSfxEnabled() && s_scene.speech[1] && !Playing(s_scene.speech[1])) {
      // Cuts off a welcome still being spoken, so that the two speeches do not overlap.
      if (Playing(s_scene.speech[0])) xsound_Stop_Sound(s_scene.speech[0]);
      soundext_Start_Resource_Voice(s_scene.speech[1]);
      if (xcursor_Is_Cursor_Visible()) xcursor_Hide_Cursor();
      if (!varnel_task_push(&kSpeechWait)) KsRun_Fail("The tour desk cannot wait for its speech");
    }
  }
  // Set at once, not when the speech ends; the wait task pushed above is what delays the
  // departure.
  xerror_Set_Varnel_Exit(exit);
  return exit;
}

VarnelResFile* tourdesk_LoadTexts(ShellContext* shell) {
  VarnelResFile* missions = nullptr;
  if (shipext_IsTourAvailable(3) || shipext_IsTourAvailable(4) || shipext_IsTourAvailable(5)) {
    missions = KsVarnel_OpenMissionResource(":Kestra Data\\Resource\\missions.vrf");
    if (!missions) missions = KsVarnel_OpenMissionResource("missions.vrf");
  }
  // Falls back to the shell's library. If that is missing too, the tour count becomes 0 and only
  // films can be listed.
  VarnelResFile* texts = missions ? missions : shell ? shell->library : nullptr;
  if (g_tourDeskText > 0) xparagrp_Free_Paragraph(g_tourDeskText);
  g_tourDeskText = texts ? xparagrp_Res_Paragraph(texts, "tours") : 0;
  if (g_tourDeskText < 0) g_tourDeskText = 0;
  g_tourDeskTourCount = g_tourDeskText > 0 ? xparagrp_Count_Paragraph_Strings(g_tourDeskText, 0) : 0;
  // Needs the pilot record, the replay list and the tour count just set, since all three decide
  // which entries can be chosen.
  g_tourDeskSelection = TourDesk_InitialSelection();
  return missions;
}

void tourdesk_end_View(int32_t view_time) {
  if (view_time == 0 && !xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
  if (view_time == 2) tourdesk_PlayWelcome();
  // Comes before the pointer is read below, because an arrow key moves the pointer onto a control.
  shellext_FocusByKey(&g_tourDeskFocusIndex, kFocusX, kFocusY, 1, 4, kFocusControls);
  const int16_t x = xio_Mouse_X(), y = xio_Mouse_Y();
  const bool released = xio_Left_Button_Release() || xio_Right_Button_Release();
  int side = Inside(kExitSide, x, y) ? 0 : Inside(kActionSide, x, y) ? 1 : -1;
  s_scene.hint = (int16_t)side;
  if (side == 1) s_scene.door_asked = 1;
  PushButtons_Show(s_scene.buttons, kButtons, 2, x, y, side < 0 && xio_Left_Button());
  if (released) {
    // The result can be ignored: on -1 no exit was set, so the desk simply stays open.
    if (side >= 0) TourDesk_Click(side);
    else if (Inside(kButtons[0], x, y)) TourDesk_Step(-1);
    else if (Inside(kButtons[1], x, y)) TourDesk_Step(1);
  }
  // The action hint stands in the text's place while a side is hovered;
  // without it the selection's text shows.
  if (s_scene.hint >= 0) {
    // Draws once per change: entering the left side finds drawn_hint at -1 and draws hint 0, and
    // later updates there draw nothing. On leaving, drawn_selection is -1, so DrawTexts runs and
    // drawn_hint returns to -1.
    if (s_scene.drawn_hint != s_scene.hint) DrawHint();
    s_scene.drawn_selection = -1;  // the text comes back when the hint goes
  } else if (s_scene.drawn_selection != g_tourDeskSelection) {
    DrawTexts();
    s_scene.drawn_hint = -1;
  }
}

void tourdesk_TourDesk(ShellContext* shell) {
  s_scene = {};
  s_scene.hint = -1;
  s_scene.drawn_selection = -1;
  s_scene.drawn_hint = -2;
  // Cell 2 of the focus table is the point (208, 128), where the pointer is placed next, so the
  // first arrow key moves from there.
  g_tourDeskFocusIndex = 2;
  xio_Set_Mouse_Position(208, 128);
  // The order matters: the replay list is built from the record, and tourdesk_LoadTexts picks the
  // first selection from both.
  tourdesk_LoadPilotRecord();
  tourdesk_BuildReplayList();
  s_scene.missions = tourdesk_LoadTexts(shell);
  // Without its library the screen has no picture: its safe screen follows
  // with a box naming the file.
  VarnelResFile* library = shellext_OpenScreenLibrary("toddesk.vrf");
  if (!library) return;
  VarnelRect frame = {0, 0, 480, 640};
  VarnelFilm* film = library ? xfilm_Res_Film(library, "toddesk", &frame, 0, 0, 0) : nullptr;
  if (film && shell) film->def_palette = shell->palette;
  VarnelActor* robot = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "rbot17");
  if (robot) robot->user_function = UserRobot;
  // The still pictures are drawn once: redrawn on every frame they would
  // cover the desk's texts and hint.
  for (const char* name : {"desk_01", "toddskbk", "overlay", "starstod"}) {
    VarnelActor* still = xactor_Find_Actor(VarnelResTypeOf("DELT"), name);
    // The names are looked up as DELT first and then as ANIM, so a picture of either type is
    // found; a missing one is skipped.
    if (!still) still = xactor_Find_Actor(VarnelResTypeOf("ANIM"), name);
    if (still) xactor_Non_Refreshable_Actor(still);
    if (still && std::strcmp(name, "overlay") == 0) s_scene.overlay = still;
  }
  static const char* const kButtonNames[2] = {"td_but_l", "td_but_r"};
  PushButtons_Find(kButtonNames, 2, s_scene.buttons);
  s_scene.door = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "door-01");
  if (s_scene.door) {
    s_scene.door->user_function = UserDoor;
    xactor_Non_Refreshable_Actor(s_scene.door);
  }
  tourdesk_OpenMusic();
  tourdesk_LoadSounds();
  FrontendAudio_PlayFile("KestraCD\\music\\mainmenu.wav", 1);
  xio_Set_Key_Buttons();  // Enter clicks at the pointer
  xview_Set_View_Update_Function(tourdesk_end_View);
  xview_Disable_All_View_Erase();
  // Hands over both libraries and the finish steps; missions is null when none of tours 3 to 5 is
  // installed or the file did not open.
  KsViewContinuation_RunView(&kFinish, library, s_scene.missions, 0);
}
