#include "game98/frontend/train.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game98/frontend/combat.h"
#include "game98/frontend/pilot_file.h"
#include "game98/frontend/push_buttons.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/frontend/textext.h"
#include "game98/frontend/view_continuation.h"
#include "game98/sound/frontend_audio.h"
#include "game98/sound/soundext.h"
#include "ostrel/platform/log.h"
#include "port/session/varnel.h"
#include "varnel/xactanim.h"
#include "varnel/xactcust.h"
#include "varnel/xactdelt.h"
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

KsPilotRecord g_trainingPilot;
int16_t g_trainingTotalLevels;
int16_t g_trainingAvailableLevels;
int32_t g_trainingPresentationFrame;
TrainHighScoreEntry g_trainingHighScores[HIGH_SCORE_ENTRIES];
bool g_trainingHighScoresReady;
VarnelHandle g_trainingLevels;
int16_t g_trainingOpenCount;
int16_t g_trainingTypingSoundActive, g_trainingTypingSoundActivity;
const char* const g_trainingCraftNames[TRAIN_CRAFT_COUNT] = {"Kestra", "Palisk", "Teslin", "Dorvan"};
const char g_trainingWelcomeLines[COMBAT_WELCOME_LINES][COMBAT_WELCOME_SLOT] = {
    "Welcome to the proving ground.", "Fly your craft through the maze", "of gates as fast as you can.",
    "Every gate passed and every", "target hit adds to your score:", "speed and accuracy win.",
    "Each level passed opens the", "next one. Good flying, pilot."};

namespace {

int Craft(void) { return shipext_Get_Train_Ship(); }

}  // namespace

int train_LoadPilotProgress(const char* pilot_name) {
  return PilotFile_Load(pilot_name, &g_trainingPilot, PILOT_FILE_REFUSE, nullptr, 0) == PILOT_FILE_READ;
}

int train_LoadSoundEffects(void) {
  const int enabled = ShellPreferences_GetSfxEnabled();
  if (enabled) {
    for (int effect : {24, 25, 26, 27, 28, 29, 30, 39, 36}) soundext_LoadSfx(effect, 0, nullptr, 0);
    g_trainingTypingSoundActive = g_trainingTypingSoundActivity = 0;
  }
  return enabled;
}

void train_HandleSoundAction(int action) {
  if (!ShellPreferences_GetSfxEnabled()) return;
  if (action >= 1 && action <= 7) {
    soundext_Play_SFX(23 + action);
    return;
  }
  switch (action) {
    case 8: soundext_Play_SFX(39); break;
    case 9: soundext_Stop_SFX(39); break;
    case 10:
      if (shellext_TypingLoop(SHELL_TYPING_START, &g_trainingTypingSoundActive, &g_trainingTypingSoundActivity))
        soundext_Fade_SFX(36, 32, 0);
      break;
    case 11: shellext_TypingLoop(SHELL_TYPING_STOP, &g_trainingTypingSoundActive, &g_trainingTypingSoundActivity); break;
    case 12: shellext_TypingLoop(SHELL_TYPING_SETTLE, &g_trainingTypingSoundActive, &g_trainingTypingSoundActivity); break;
    default: break;
  }
}

int16_t Train_LevelsOffered(int craft) {
  if (craft < 0 || craft >= TRAIN_CRAFT_COUNT) return 0;
  const int offered = g_trainingPilot.course_level[craft + 1] + 1;
  return (int16_t)(offered < g_trainingTotalLevels ? offered : g_trainingTotalLevels);
}

void Train_ClampLevel(void) {
  g_trainingAvailableLevels = Train_LevelsOffered(Craft());
  const int level = shipext_Get_Train_Level();
  if (level < 0 || level >= g_trainingAvailableLevels)
    shipext_Set_Train_Level((int16_t)(g_trainingAvailableLevels > 0 ? g_trainingAvailableLevels - 1 : 0));
}

void Train_StepCraft(int direction) {
  int craft = Craft();
  if (craft < 0 || craft >= TRAIN_CRAFT_COUNT) craft = 0;
  // The room presents four craft; a further installed craft has no
  // presentation or launch walk here, so the buttons keep to the four.
  for (int tries = 0; tries < TRAIN_CRAFT_COUNT; ++tries) {
    craft = direction > 0 ? (craft + 1) % TRAIN_CRAFT_COUNT : (craft + TRAIN_CRAFT_COUNT - 1) % TRAIN_CRAFT_COUNT;
    if (shipext_IsShipAvailable(craft)) break;
  }
  shipext_Set_Train_Ship((int16_t)craft);
  Train_ClampLevel();
}

void Train_StepLevel(int direction) {
  const int n = g_trainingAvailableLevels;
  if (n <= 0) return;
  int level = shipext_Get_Train_Level();
  level = direction > 0 ? (level + 1 >= n ? 0 : level + 1) : (level <= 0 ? n - 1 : level - 1);
  shipext_Set_Train_Level((int16_t)level);
}

int16_t Train_LaunchScene(int craft) {
  static const int16_t kScenes[TRAIN_CRAFT_COUNT] = {263, 264, 265, 267};
  return craft >= 0 && craft < TRAIN_CRAFT_COUNT ? kScenes[craft] : -1;
}

void Train_CraftLabel(char* out, size_t capacity) {
  const int craft = Craft();
  std::snprintf(out, capacity, "%s", craft >= 0 && craft < TRAIN_CRAFT_COUNT ? g_trainingCraftNames[craft] : "");
}

void Train_LevelLabel(char* out, size_t capacity) {
  std::snprintf(out, capacity, "Level %d/%d", shipext_Get_Train_Level() + 1, g_trainingAvailableLevels);
}

void Train_SetMissionName(void) {
  if (g_trainingLevels <= 0) return;
  char name[SHELL_MISSION_NAME_SIZE];
  xparagrp_Get_Paragraph_String(g_trainingLevels, name, sizeof name, 0, shipext_Get_Train_Level());
  shipext_Set_Mission_Name(name);
}

int Train_Segment(int32_t clock, int32_t* counter) {
  struct Range {
    int32_t first, last, step;
  };
  static const Range kRanges[7] = {{4, 143, 1},   {148, 287, 2}, {292, 472, 1}, {477, 662, 1},
                                   {667, 847, 1}, {852, 1032, 1}, {1037, 1176, 2}};
  for (int i = 0; i < 7; ++i)
    if (clock >= kRanges[i].first && clock <= kRanges[i].last) {
      if (counter) *counter = (clock - kRanges[i].first) * kRanges[i].step;
      return i + 1;
    }
  if (counter) *counter = 0;
  return 0;
}

namespace {

struct Spec {
  const char *speed, *shields, *weapons, *name, *kind, *logo;
  int16_t logo_x;
};
const Spec kSpecs[TRAIN_CRAFT_COUNT] = {
    {"Speed: 100 TAVU", "Shields/Hull: 50 PDU/20 HU", "Lasers and Krell Torpedoes", "KESTRA", "Fighter", "orlin", 375},
    {"Speed: 80 TAVU", "Shields/Hull: 75 PDU/40 HU", "Lasers, Ion Cannons and Krell Torpedoes ", "PALISK", "Bomber",
     "orlin", 375},
    {"Speed: 120 TAVU", "Shields/Hull: 50 PDU/15 HU", "Lasers and Shockfall Missiles", "TESLIN", "Fighter", "concord",
     379},
    {"Speed:  90 TAVU", "Shields/Hull:  125 PDU/60 HU", "Lasers, Ion Cannons and Krell Torpedoes ", "Dorvan",
     "Fighter", "concord", 375},
};

}  // namespace

int Train_SpecPage(int craft, int b, TrainSpecLine lines[TRAIN_SPEC_LINES], int16_t* logo_x, const char** logo) {
  if (craft < 0 || craft >= TRAIN_CRAFT_COUNT) return 0;
  const Spec& s = kSpecs[craft];
  const int16_t stage2 = (int16_t)(b > 9 ? b - 10 : -1), stage3 = (int16_t)(b > 19 ? b - 20 : -1);
  lines[0] = {s.speed, 160, 227, 2, (int16_t)b};
  lines[1] = {s.shields, 160, 241, 2, stage2};
  lines[2] = {s.weapons, 160, 255, 2, stage3};
  lines[3] = {s.name, 375, 152, 3, stage2};
  lines[4] = {s.kind, 375, 174, 3, stage3};
  if (logo_x) *logo_x = (int16_t)(b <= 19 ? s.logo_x + 40 - 2 * b : s.logo_x);
  if (logo) *logo = s.logo;
  return TRAIN_SPEC_LINES;
}

namespace {
// Counts into each craft segment (3-6) at which its panel opens; it closes
// 100 counts later.
const int32_t kPanelOpen[4] = {34, 56, 41, 25};
}  // namespace

int Train_SpecCount(int segment, int32_t counter) {
  // The panel takes six frames to slide open before the page is typed.
  if (segment < 3 || segment > 6) return -1;
  const int32_t open = kPanelOpen[segment - 3];
  if (counter < open + 6 || counter >= open + 100) return -1;
  const int32_t b = 2 * (counter - open - 6);
  return b < 168 ? b : 168;
}

TrainPanel Train_PanelAt(int segment, int32_t counter) {
  if (segment < 3 || segment > 6) return {0, 0, 0};
  const int32_t since = counter - kPanelOpen[segment - 3];
  if (since < 0 || since >= 100) return {0, 0, 0};
  if (since < 6) return {1, (int16_t)(18 * since), (int16_t)(since + 1)};
  if (since < 90) return {2, (int16_t)(2 * (since - 6)), 6};
  if (since < 97) return {3, (int16_t)(18 * (since - 90)), (int16_t)(6 - (since - 90))};
  return {4, 0, 0};
}

TrainCraftPose Train_CraftPose(int craft, int32_t clock) {
  // By craft (Kestra, Palisk, Teslin, Dorvan): home and step, and the
  // segment that presents it.
  static const int16_t kHomeX[4] = {1, 19, 1, 24}, kHomeY[4] = {2, 14, 8, 1}, kStep[4] = {4, 7, 3, 8};
  static const int kSegment[4] = {4, 5, 3, 6};
  if (craft < 0 || craft >= TRAIN_CRAFT_COUNT) return {0, 0, 0, 0, 256};
  TrainCraftPose pose = {0, 0, kHomeX[craft], kHomeY[craft], 256};
  int32_t counter = 0;
  if (Train_Segment(clock, &counter) != kSegment[craft]) return pose;
  const TrainPanel panel = Train_PanelAt(kSegment[craft], counter);
  pose.shown = 1;
  pose.animated = panel.step == 0;
  pose.x = (int16_t)(pose.x - kStep[craft] * panel.slide);
  pose.scale = (int16_t)(256 - 20 * panel.slide);
  return pose;
}

int32_t Train_PressMonitor(int32_t clock) {
  if (clock < 144) return 143;
  if (clock < 288) return 287;
  if (clock < 473) return 472;
  if (clock < 663) return 662;
  if (clock < 848) return 847;
  return 1176;
}

int32_t Train_AdvanceClock(int32_t clock, int32_t view_time, int32_t film_length) {
  if (view_time < film_length - 11) return clock;
  return (clock + 1) % TRAIN_CLOCK_PERIOD;
}

int Train_MusicStep(int step, int film_frame, int32_t clock, int open_count, int32_t position, int* hook_value) {
  *hook_value = 0;
  switch (step) {
    case 0:
      if (film_frame < 4) return 0;
      *hook_value = open_count > 3 ? 3 : 1;
      return 1;
    case 1:
      if (clock < 273) return 1;
      *hook_value = 5;
      return 2;
    case 2:
      if (clock < 983) return 2;
      *hook_value = position <= 127 ? 3 : 2;
      return 4;
    default: return step;
  }
}

void Train_CloseMusicByExit(VarnelSound* music) {
  if (!ShellPreferences_GetMusicEnabled() || !music) return;
  switch (xerror_Get_Varnel_Exit()) {
    case 43:
      soundext_JumpMidi(music, 3, 3, soundext_GetMusicParam(music, 8));
      soundext_FadeVolume(music, 0, 600);
      soundext_FadeVolume(music, 127, 180);
      break;
    case 260: case 261: case 262: case 266: break;  // the music plays on into the launch
    default:
      soundext_SetPriority(music, 0);
      soundext_FadeVolume(music, 0, 300);
      break;
  }
}

void Train_EndRoom(void) {
  Train_SetMissionName();
  // The view frames go back to their full z-range; the monitor's frame is
  // emptied and copies again.
  xview_Set_View_ZPlane(0, -32000, 32000);
  xview_Set_View_ZPlane(1, -32000, 32000);
  const VarnelRect none = {0, 0, 0, 0};
  xview_Set_View_Frame(1, &none);
  xview_Enable_View_Copy(1);
}

// ---------------------------------------------------------------------------
// The scene

namespace {

const VarnelRect kMonitor = {78, 156, 279, 473};
// The monitor's own view frame, in its coordinates.
const VarnelRect kMonitorFrame = {0, 0, 202, 318};
const VarnelRect kDoors[2] = {{132, 0, 370, 117}, {132, 518, 480, 640}};
const VarnelRect kButtons[4] = {{378, 87, 422, 151}, {378, 372, 423, 436}, {436, 67, 479, 139}, {435, 378, 479, 447}};
const VarnelRect kCraftLabel = {392, 171, 404, 357};
const VarnelRect kLevelLabel = {441, 161, 455, 361};
const int16_t kFocusX[15] = {32, 160, 160, 160, 310, 32, 94, 144, 194, 310, 32, 94, 144, 194, 310};
const int16_t kFocusY[15] = {98, 74, 74, 74, 98, 98, 166, 166, 166, 98, 98, 184, 184, 184, 98};
// The focus table's points are laid out for the 320x200 room and miss these
// 640x480 areas; the arrow keys keep that table for their moves, and each
// cell puts the pointer in the middle of the control it stands for: the
// doors at either end, the monitor in the first row, the craft buttons
// around their label in the second, the level buttons around theirs in the
// third.
const VarnelRect* const kFocusControls[15] = {
    &kDoors[0], &kMonitor,   &kMonitor,     &kMonitor,   &kDoors[1], &kDoors[0],  &kButtons[0],   &kCraftLabel,
    &kButtons[1], &kDoors[1], &kDoors[0], &kButtons[2], &kLevelLabel, &kButtons[3], &kDoors[1]};
const char* const kDoorTexts[2] = {"Return To Spaceport", "Enter Maze"};

struct Scene {
  VarnelFilm* film;
  VarnelActor* doors[2];
  VarnelActor* crafts[TRAIN_CRAFT_COUNT];  // by craft: the presentation actors
  VarnelActor* logos[2];                   // orlin, concord: drawn by the data page only
  VarnelActor* stars[2];
  VarnelActor* monitor;                    // the monitor's texts and panel
  VarnelActor* buttons[4];                 // the arrow buttons' pictures
  VarnelActor* stills[2];                  // the background and the monitor's screen
  int16_t buttons_hidden;                  // a door is hovered
  int16_t label_again;                     // the labels are drawn again after the stills
  int16_t hovered[2];
  int16_t focus;
  int16_t music_step;
  VarnelSound* music;
  int32_t drawn_selection;
  int16_t drawn_label;
  int16_t course_complete;  // the course text shows whole (after a change of selection)
};
Scene s_scene;

bool Inside(const VarnelRect& r, int16_t x, int16_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void DrawLabels(int door) {
  char text[64];
  xpaint_Paint_Clipped_Rect(&kCraftLabel, 16);
  xpaint_Paint_Clipped_Rect(&kLevelLabel, 16);
  if (door >= 0) {
    VarnelRect shadow = {(int16_t)(kCraftLabel.top + 1), (int16_t)(kCraftLabel.left + 1),
                         (int16_t)(kCraftLabel.bottom + 1), (int16_t)(kCraftLabel.right + 1)};
    xfont_Print_Centered_Text(kDoorTexts[door], &shadow, 0, 16);
    xfont_Print_Centered_Text(kDoorTexts[door], &kCraftLabel, 0, 15);
  } else {
    Train_CraftLabel(text, sizeof text);
    xfont_Print_Centered_Text(text, &kCraftLabel, 0, 15);
    Train_LevelLabel(text, sizeof text);
    xfont_Print_Centered_Text(text, &kLevelLabel, 0, 15);
  }
  s_scene.drawn_label = (int16_t)door;
  s_scene.drawn_selection = Craft() * 256 + shipext_Get_Train_Level();
  xdirty_Dirty_Rect(&kCraftLabel);
  xdirty_Dirty_Rect(&kLevelLabel);
}

// A typed-out line: a space at the reveal point stops the typing loop,
// another character starts it.
void TypewriterLine(const char* text, int font, int x, int y, int shown) {
  if (const int action = Combat_TypingAction(text, shown)) train_HandleSoundAction(action == 7 ? 11 : 10);
  textext_Draw_Typewriter_Line(text, font, x, y, shown);
}

// The monitor: the segment of the clock, typed out.
void DrawCourse(int32_t counter) {
  VarnelRect row = {(int16_t)(kMonitor.top + 4), kMonitor.left, (int16_t)(kMonitor.top + 24), kMonitor.right};
  xfont_Print_Centered_Text("Concord Proving Ground", &row, 3, 15);
  const int16_t level = shipext_Get_Train_Level();
  char title[80] = "", line[112];
  if (g_trainingLevels > 0) xparagrp_Get_Paragraph_String(g_trainingLevels, title, sizeof title, 1, level);
  char craft[16];
  Train_CraftLabel(craft, sizeof craft);
  std::snprintf(line, sizeof line, "%s %s", craft, title);
  row.top = (int16_t)(row.top + 22), row.bottom = (int16_t)(row.bottom + 22);
  xfont_Print_Centered_Text(line, &row, 3, 15);
  if (counter < 11 || g_trainingLevels <= 0) return;
  const int16_t paragraph = (int16_t)(level + 2);
  int16_t count = xparagrp_Count_Paragraph_Strings(g_trainingLevels, paragraph);
  if (count > 16) count = 16;
  int16_t lengths[16], shown[16], width = 0, height = 0;
  char lines[16][96];
  for (int i = 0; i < count; ++i) {
    xparagrp_Get_Paragraph_String(g_trainingLevels, lines[i], sizeof lines[i], paragraph, (int16_t)i);
    lengths[i] = (int16_t)std::strlen(lines[i]);
  }
  xparagrp_Get_Paragraph_Size(g_trainingLevels, 3, paragraph, &width, &height);
  const int16_t left = (int16_t)(kMonitor.left + (kMonitor.right - kMonitor.left - width) / 2);
  xfont_Set_FontID_Bold_Color(3, 59);
  const int n = Combat_RevealLines(counter - 10, lengths, count, shown);
  for (int i = 0; i < n; ++i)
    TypewriterLine(lines[i], 3, left, kMonitor.top + 46 + 22 * i, shown[i]);
  xfont_Set_FontID_Bold_Color(3, 15);
}

void DrawScores(int32_t counter) {
  bool named[8];
  for (int k = 0; k < 8; ++k) named[k] = g_trainingHighScores[k].name[0] != '\0';
  CombatScoreRow rows[8];
  const int n = Combat_ScoreRows(counter, named, rows);
  const int16_t score_x = (int16_t)(kMonitor.left + 4 + xfont_Get_String_Width_0(2, "abcdefghijklmnop  "));
  for (int i = 0; i < n; ++i) {
    const TrainHighScoreEntry& e = g_trainingHighScores[rows[i].entry];
    const int16_t y = (int16_t)(kMonitor.top + rows[i].y);
    xfont_Print_Clipped_Text(e.name, (int16_t)(kMonitor.left + 4), y, 2, rows[i].colour);
    char line[64];
    std::snprintf(line, sizeof line, "Score %6ld    Level %u", (long)e.score, (unsigned)e.level);
    TypewriterLine(line, 0, score_x, y + 2, rows[i].shown);
  }
}

// A craft's data panel: sliding open, typed out, sliding shut.
void DrawSpec(int segment, const TrainPanel& panel) {
  static const int kCraftOfSegment[4] = {2, 0, 1, 3};  // Teslin, Kestra, Palisk, Dorvan
  int16_t side_left = 365, bottom_top = 225;
  if (panel.step == 1) side_left = (int16_t)(473 - panel.counter), bottom_top = (int16_t)(279 - panel.counter / 2);
  else if (panel.step == 3) side_left = (int16_t)(365 + panel.counter), bottom_top = (int16_t)(225 + panel.counter / 2);
  else if (panel.step != 2) return;
  const VarnelRect side = {78, side_left, 279, 473}, bottom = {bottom_top, 156, 279, 473};
  xpaint_Paint_Clipped_Rect(&side, 48);
  xpaint_Paint_Clipped_Rect(&bottom, 48);
  if (panel.step != 2) return;
  TrainSpecLine lines[TRAIN_SPEC_LINES];
  int16_t logo_x = 0;
  const char* logo = nullptr;
  const int n = Train_SpecPage(kCraftOfSegment[segment - 3], panel.counter, lines, &logo_x, &logo);
  for (int i = 0; i < n; ++i)
    if (lines[i].shown >= 0) TypewriterLine(lines[i].text, lines[i].font, lines[i].x, lines[i].y, lines[i].shown);
  VarnelActor* mark = logo && std::strcmp(logo, "orlin") == 0 ? s_scene.logos[0] : s_scene.logos[1];
  if (mark && mark->data > 0) xactdelt_Draw_Clipped_Delta(mark->data, logo_x, 86, 1);
}

// The presentation actors follow the monitor clock: a craft shows in its
// segment and slides aside for its panel; elsewhere it waits at home,
// still, on frame 0, at full size.
void RunCrafts(void) {
  for (int c = 0; c < TRAIN_CRAFT_COUNT; ++c) {
    VarnelActor* craft = s_scene.crafts[c];
    if (!craft) continue;
    const TrainCraftPose pose = Train_CraftPose(c, g_trainingPresentationFrame);
    if (!pose.shown) {
      if (!xactor_Is_Actor_Visible(craft)) continue;
      xactor_Hide_Actor(craft);
      xactor_Set_Actor_Speed(craft, 0, 0, 0, 0);
      xactor_Set_Actor_State(craft, 0, 0);
      xactor_Stop_Actor(craft);
    } else if (!xactor_Is_Actor_Visible(craft)) {
      xactor_Show_Actor(craft);
      xactor_Set_Actor_State(craft, 0, 0);
    }
    // Held still: inactive, but still shown.
    if (pose.shown && pose.animated) xactor_Activate_Actor(craft);
    else xactor_Deactivate_Actor(craft);
    xactor_Set_Actor_Pos(craft, pose.x, pose.y, 0, 0);
    xactor_Set_Actor_Scale(craft, pose.scale, pose.scale);
  }
}

// The star field behind the craft: two copies side by side, moving right 4
// pixels a frame and jumping back 1,280 once past the right edge.
void RunStars(void) {
  for (VarnelActor* stars : s_scene.stars) {
    if (!stars || !xactor_Is_Actor_Active(stars)) continue;
    int16_t x = (int16_t)(stars->x + 4);
    if (x > 639) x = (int16_t)(x - 1280);
    xactor_Set_Actor_Pos(stars, x, stars->y, 0, 0);
  }
}

void DrawWelcome(int32_t counter) {
  CombatWelcomeRow rows[COMBAT_WELCOME_LINES];
  const int n = Combat_WelcomeRows(g_trainingWelcomeLines, counter, rows);
  for (int i = 0; i < n; ++i)
    TypewriterLine(g_trainingWelcomeLines[rows[i].line], 3, kMonitor.left + 4, kMonitor.top + rows[i].y, rows[i].shown);
}

// The monitor's texts and panel: an actor of the monitor's view frame, drawn
// on every frame after the frame is erased and the craft and stars are
// drawn, so whatever the clock shows stands in front of them. The canvas
// clip is the monitor: texts rising from below it are cut at its edge.
void DrawMonitor(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t) {
  int32_t counter = 0;
  const int segment = Train_Segment(g_trainingPresentationFrame, &counter);
  const TrainPanel panel = Train_PanelAt(segment, counter);
  if (segment == 1) DrawCourse(s_scene.course_complete ? 120 + counter : counter);
  else if (segment == 2) DrawScores(counter);
  else if (segment == 7) DrawWelcome(counter);
  else if (panel.step >= 1 && panel.step <= 3) DrawSpec(segment, panel);
  xdirty_Dirty_Rect(&kMonitor);
}

void UserDoor(VarnelActor* actor, int32_t) {
  int door = -1;
  for (int d = 0; d < 2; ++d)
    if (actor && actor == s_scene.doors[d]) door = d;
  if (door < 0) return;
  shellext_StepDoor(actor, &s_scene.hovered[door]);
}

void OpenMusic(void) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  int loaded = 0;
  VarnelSound* music = shellext_FindOrLoadMusic("concord", "trmusic.vrf", &loaded);
  if (loaded) {
    if (g_trainingOpenCount < 3) soundext_ScanMidi(music, 0, 13, 0);
    else soundext_SetHook(music, 0, 4, 0);
  }
  if (!music) return;
  soundext_FadeVolume(music, 95, 300);
  xsound_Set_Sound_Keep(music);
  s_scene.music = music;
  ++g_trainingOpenCount;
}

void RunMusic(void) {
  if (!s_scene.music || !ShellPreferences_GetMusicEnabled()) return;
  int value = 0;
  const int frame = s_scene.film ? s_scene.film->current_frame : 0;
  const int before = s_scene.music_step;
  s_scene.music_step = (int16_t)Train_MusicStep(before, frame, g_trainingPresentationFrame, g_trainingOpenCount,
                                                soundext_GetMusicParam(s_scene.music, 7), &value);
  if (before == 0 && s_scene.music_step == 1) soundext_ClearTriggers();
  if (value) soundext_SetHook(s_scene.music, 0, value, 0);
}

void CloseMusic(void) {
  s_scene.music_step = 0;
  Train_CloseMusicByExit(s_scene.music);
}

void Finish(void) {
  CloseMusic();
  Train_EndRoom();
}

void ReleaseScene(KsViewContinuation*) {
  shellext_ReleaseRoomInput();
  if (g_trainingLevels > 0) xparagrp_Free_Paragraph(g_trainingLevels);
  g_trainingLevels = 0;
  s_scene = {};
}

constexpr KsFilmFinish kFinish = KsViewContinuation_RoomFinish(Finish, ReleaseScene);

}  // namespace

void train_end_Train_View(int32_t view_time) {
  if (view_time == 0) {
    if (!xcursor_Is_Cursor_Visible()) xcursor_Show_Cursor();
    train_HandleSoundAction(8);
  }
  if (view_time == 11) train_HandleSoundAction(9);
  shellext_FocusByKey(&s_scene.focus, kFocusX, kFocusY, 3, 5, kFocusControls);
  const int16_t x = xio_Mouse_X(), y = xio_Mouse_Y();
  const bool released = xio_Left_Button_Release() || xio_Right_Button_Release();
  const int hovered = shellext_HoveredDoor(kDoors, x, y, s_scene.hovered);
  if (hovered >= 0 && released) {
    const int16_t exit = hovered == 0 ? 43 : Train_LaunchScene(Craft());
    if (exit >= 0) xerror_Set_Varnel_Exit(exit);
  }
  PushButtons_Show(s_scene.buttons, kButtons, 4, x, y, hovered < 0 && xio_Left_Button());
  bool restart = false;
  if (released && hovered < 0) {
    if (Inside(kButtons[0], x, y)) Train_StepCraft(-1), restart = true;
    else if (Inside(kButtons[1], x, y)) Train_StepCraft(1), restart = true;
    else if (Inside(kButtons[2], x, y)) Train_StepLevel(-1), restart = true;
    else if (Inside(kButtons[3], x, y)) Train_StepLevel(1), restart = true;
    else if (Inside(kCraftLabel, x, y) || Inside(kLevelLabel, x, y)) restart = true;
  }
  // The monitor answers the press itself, once the film has played.
  const bool pressed = xio_Button_Changed() && (xio_Left_Button() || xio_Right_Button());
  if (pressed && hovered < 0 && Inside(kMonitor, x, y) && view_time >= (s_scene.film ? s_scene.film->length : 0))
    g_trainingPresentationFrame = Train_PressMonitor(g_trainingPresentationFrame);
  if (restart) {
    // The presentation starts again; a course text already showing is shown
    // whole at once, any other is typed out anew.
    if (Train_Segment(g_trainingPresentationFrame, nullptr) == 1) s_scene.course_complete = 1;
    g_trainingPresentationFrame = 4;
  }
  // A hovered door hides the arrow buttons; the room's stills are drawn
  // again in their place and the labels once more after them.
  const bool again = PushButtons_GiveWayToDoor(s_scene.buttons, 4, hovered >= 0, &s_scene.buttons_hidden,
                                               &s_scene.label_again, s_scene.stills, 2);
  if (hovered != s_scene.drawn_label || Craft() * 256 + shipext_Get_Train_Level() != s_scene.drawn_selection || again)
    DrawLabels(hovered);
  const int32_t length = s_scene.film ? s_scene.film->length : 0;
  g_trainingPresentationFrame = Train_AdvanceClock(g_trainingPresentationFrame, view_time, length);
  if (Train_Segment(g_trainingPresentationFrame, nullptr) != 1) s_scene.course_complete = 0;
  RunCrafts();
  RunStars();
  RunMusic();
  train_HandleSoundAction(12);
}

void train_Train(ShellContext* shell) {
  s_scene = {};
  s_scene.focus = 9;
  s_scene.drawn_label = -2;
  s_scene.drawn_selection = -1;
  xio_Set_Mouse_Position(270, 98);
  g_trainingPresentationFrame = 0;
  if (!g_trainingHighScoresReady) HighScore_DefaultTrain(g_trainingHighScores);
  g_trainingHighScoresReady = true;
  HighScore_ReadTrain(g_trainingHighScores);
  VarnelResFile* missions = KsVarnel_OpenMissionResource("missions.vrf");
  if (g_trainingLevels > 0) xparagrp_Free_Paragraph(g_trainingLevels);
  g_trainingLevels = missions ? xparagrp_Res_Paragraph(missions, "level") : 0;
  if (g_trainingLevels <= 0) g_trainingLevels = 0;
  g_trainingTotalLevels = g_trainingLevels > 0 ? xparagrp_Count_Paragraph_Strings(g_trainingLevels, 0) : 0;
  if (missions) xres_Close_Resource(missions);
  // Without its library the screen has no picture: its safe screen follows
  // with a box naming the file.
  VarnelResFile* library = shellext_OpenScreenLibrary("train640.vrf");
  if (!library) return;
  xview_Disable_All_View_Erase();
  // The room draws in view frame 0 (z-planes 60-100); the monitor is frame
  // 1 (z-planes 0-50), erased each frame and not copied.
  xview_Set_View_ZPlane(0, 60, 100);
  xview_Set_View_Frame(1, &kMonitor);
  xview_Set_View_ZPlane(1, 0, 50);
  xview_Disable_View_Copy(1);
  xview_Enable_View_Erase(1);
  VarnelRect frame = {0, 0, 480, 640};
  s_scene.film = library ? xfilm_Res_Film(library, "train", &frame, 0, 0, 0) : nullptr;
  if (s_scene.film && shell) s_scene.film->def_palette = shell->palette;
  // The background and the monitor's screen are drawn once; drawn again on
  // every frame they would cover the labels.
  s_scene.stills[0] = xactor_Find_Actor(VarnelResTypeOf("DELT"), "train");
  s_scene.stills[1] = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "screen");
  for (VarnelActor* still : s_scene.stills)
    if (still) xactor_Non_Refreshable_Actor(still);
  static const char* const kButtonNames[4] = {"butttl", "butttr", "buttbl", "buttbr"};
  PushButtons_Find(kButtonNames, 4, s_scene.buttons);
  const char* const doors[2] = {"ldoor", "rdoor"};
  for (int d = 0; d < 2; ++d) {
    s_scene.doors[d] = xactor_Find_Actor(VarnelResTypeOf("ANIM"), doors[d]);
    if (s_scene.doors[d]) s_scene.doors[d]->user_function = UserDoor;
  }
  const char* const logos[2] = {"orlin", "concord"};
  for (int l = 0; l < 2; ++l) {
    VarnelActor* logo = library ? xactdelt_Res_Delta_Actor(library, logos[l], &frame, 0, 0, 10) : nullptr;
    s_scene.logos[l] = logo;
    if (logo) xactor_Set_Actor_Time(logo, 0, 0);  // no part in the view
  }
  // By craft: Kestra, Palisk, Teslin, Dorvan.
  const char* const crafts[TRAIN_CRAFT_COUNT] = {"kestra", "palisk", "teslin", "dorvan"};
  for (int c = 0; c < TRAIN_CRAFT_COUNT; ++c) {
    const TrainCraftPose home = Train_CraftPose(c, -1);
    VarnelActor* craft =
        library ? xactanim_Res_Anim_Actor(library, crafts[c], &kMonitorFrame, home.x, home.y, 10) : nullptr;
    s_scene.crafts[c] = craft;
    if (!craft) continue;
    xactor_Set_Actor_State_Speed(craft, 1, 0);
    xactor_Hide_Actor(craft);
    xactor_Stop_Actor(craft);
  }
  // The stars come in at view time 11.
  for (int i = 0; i < 2; ++i) {
    VarnelActor* stars =
        library ? xactdelt_Res_Delta_Actor(library, "stars", &kMonitorFrame, (int16_t)(640 * i), -78, 50) : nullptr;
    s_scene.stars[i] = stars;
    if (stars) xactor_Set_Actor_Time(stars, 11, -1);
  }
  s_scene.monitor = xactcust_Alloc_Custom_Actor(0, &kMonitorFrame, 0, 0, 0);
  if (s_scene.monitor) s_scene.monitor->draw_function = DrawMonitor;
  train_LoadPilotProgress(g_RegisterShellPilot.name);
  // A craft outside the room's four (or a missing one) gives way to the
  // first installed one.
  if (Craft() < 0 || Craft() >= TRAIN_CRAFT_COUNT || !shipext_IsShipAvailable(Craft())) {
    shipext_Set_Train_Ship(TRAIN_CRAFT_COUNT - 1);
    Train_StepCraft(1);
  }
  Train_ClampLevel();
  OpenMusic();
  train_LoadSoundEffects();
  FrontendAudio_PlayFile("KestraCD\\music\\combat.wav", 1);
  xio_Set_Key_Buttons();  // Enter clicks at the pointer
  xview_Set_View_Update_Function(train_end_Train_View);
  KsViewContinuation_RunView(&kFinish, library, nullptr, 0);
}
