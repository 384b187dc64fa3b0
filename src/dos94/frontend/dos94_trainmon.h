// The monitor of the DOS training room: a presentation that loops every
// 948 frames over the chosen level's mission text, the proving-ground high
// scores, the three craft with their data panels and a welcome
// text. It lives in the framework's second view (depths 0-50), which slides
// down into place as the room opens; stars scroll behind the craft.
//
// The monitor's custom actors keep their mode in user word 1 and their
// counter in user word 2.
#pragma once
#include <cstdint>

struct VarnelActor;
struct VarnelInput;
struct VarnelRect;
struct VarnelResFile;

enum : int32_t { DOS94_TRAIN_LOOP = 948 };

// What the monitor shows at a presentation frame.
enum Dos94TrainItem : int {
  DOS94_TRAIN_ITEM_NONE,
  DOS94_TRAIN_ITEM_MISSION,  // 4-143
  DOS94_TRAIN_ITEM_SCORES,   // 148-287
  DOS94_TRAIN_ITEM_TESLIN,   // 292-448
  DOS94_TRAIN_ITEM_KESTRA,   // 453-628
  DOS94_TRAIN_ITEM_PALISK,   // 633-802
  DOS94_TRAIN_ITEM_WELCOME,  // 807-946
};
int Dos94TrainMonitor_Item(int32_t frame);
// A press on the monitor: the end of the current item (143, 287, 448, 628,
// 802 or 946), the first that is not below the frame; 947 stays.
int32_t Dos94TrainMonitor_SkipTarget(int32_t frame);

// A presented craft: its actor's name, start position and slide speed, and
// the frames at which it shows, opens its data panel and closes it.
struct Dos94TrainCraftCue {
  const char* name;
  int16_t x, y, slide;
  int32_t start, spec, end;
};
enum : int { DOS94_TRAIN_PRESENTED = 3 };
extern const Dos94TrainCraftCue g_dos94TrainCraftCues[DOS94_TRAIN_PRESENTED];  // Teslin, Kestra, Palisk

// The high-score rows at counter n: the base row falls from 90 rows below
// the top to 6 while n < 85; row k shows from n = 12 k, its name fading in
// and its score line typed; rows with an empty name are left out.
struct Dos94TrainScoreRow {
  int16_t entry;
  int16_t name_y, line_y;  // from the actor's top
  uint8_t colour;          // of the name
  int16_t shown;           // characters of the score line
};
int Dos94TrainMonitor_ScoreRows(int32_t n, Dos94TrainScoreRow rows[8]);
// The row of the welcome text's first line at counter n, from the top.
int16_t Dos94TrainMonitor_WelcomeTop(int32_t n);

// The data panel's two colour-48 strips for a mode and counter:
// the right one from x = `right_left`, the bottom one from y = `bottom_top`,
// both ending at (246,127). 0 in modes without panels.
int Dos94TrainMonitor_PanelStrips(int mode, int counter, VarnelRect* right, VarnelRect* bottom);

// The monitor's actors.
struct Dos94TrainMonitor {
  VarnelActor* stars[2];
  VarnelActor* orlin;
  VarnelActor* concord;
  VarnelActor* crafts[DOS94_TRAIN_PRESENTED];  // Teslin, Kestra, Palisk
  VarnelActor* displayed;                      // the craft whose data shows
  VarnelActor* ship_info;
  VarnelActor* scores;
  VarnelActor* welcome;
  VarnelActor* mission;
  VarnelActor* background;  // "TRAIN-B", repainted while the monitor slides
  VarnelActor* screen;      // "SCREEN"
};
Dos94TrainMonitor* Dos94TrainMonitor_State(void);
// Builds the monitor's actors: the stars from the shell library, the logos
// and the craft from the room's, the panel and the three text actors.
void Dos94TrainMonitor_Build(VarnelResFile* room, VarnelResFile* shell);
void Dos94TrainMonitor_Reset(void);
// Hides a visible data panel (mode 0).
void Dos94TrainMonitor_HidePanel(void);
// After a new choice of craft or level: a mission text on show is shown
// whole (mode 1, counter 120) and a panel hidden.
void Dos94TrainMonitor_Restart(void);

// Actor and input functions.
void Dos94_train_user_TeslinPresentation(VarnelActor* actor, int32_t view_time);
void Dos94_train_user_KestraPresentation(VarnelActor* actor, int32_t view_time);
void Dos94_train_user_PaliskPresentation(VarnelActor* actor, int32_t view_time);
void Dos94_train_user_Stars(VarnelActor* actor, int32_t view_time);
void Dos94_train_UpdateShipInfoAnimation(VarnelActor* actor);
void Dos94_train_user_ShipInfo(VarnelActor* actor, int32_t view_time);
void Dos94_train_DrawShipInfoPanel(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip, int16_t x,
                                   int16_t y, int16_t refresh);
void Dos94_train_user_HighScores(VarnelActor* actor, int32_t view_time);
void Dos94_train_Draw_Train_Screen_Score(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip, int16_t x,
                                         int16_t y, int16_t refresh);
void Dos94_train_user_Welcome(VarnelActor* actor, int32_t view_time);
void Dos94_train_DrawWelcomeText(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip, int16_t x,
                                 int16_t y, int16_t refresh);
void Dos94_train_user_MissionText(VarnelActor* actor, int32_t view_time);
void Dos94_train_Draw_Train_Screen_Mission(VarnelActor* actor, const VarnelRect* view, const VarnelRect* clip,
                                           int16_t x, int16_t y, int16_t refresh);
// The monitor input's user function: a press skips to the end of the item.
void Dos94_train_iuser_Train_Screen(VarnelInput* input, int32_t view_time);
