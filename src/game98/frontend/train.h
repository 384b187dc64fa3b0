// The training simulator room (scene 45): the player picks a craft and a
// proving-ground level and launches a run through the craft's launch walk.
// A monitor cycles through the course's text, the training high scores and
// the craft. The left door returns to the spaceport (43); the room leaves
// the chosen level's mission base name in g_shellMissionName.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game98/frontend/highscore.h"
#include "port/legacy/pilot_record.h"
#include "port/session/frontend.h"
#include "varnel/xmemhdl.h"

enum : int {
  TRAIN_CRAFT_COUNT = 4,          // Kestra, Palisk, Teslin, Dorvan
  TRAIN_CLOCK_PERIOD = 1178,      // the monitor clock runs 0 .. 1177
};

extern KsPilotRecord g_trainingPilot;
extern int16_t g_trainingTotalLevels;
extern int16_t g_trainingAvailableLevels;
extern int32_t g_trainingPresentationFrame;
extern TrainHighScoreEntry g_trainingHighScores[HIGH_SCORE_ENTRIES];
extern bool g_trainingHighScoresReady;  // the built-in table is put in on the first visit
extern VarnelHandle g_trainingLevels;  // the "level" text
extern int16_t g_trainingOpenCount;    // how often the room has opened (kept between visits)
extern const char* const g_trainingCraftNames[TRAIN_CRAFT_COUNT];
// The welcome text's stored lines, laid out as the historic-combat room's.
extern const char g_trainingWelcomeLines[8][40];

// Reads "NAME.PLT" into g_trainingPilot: 1, or 0 (a new pilot's record
// then) when it cannot be read.
int train_LoadPilotProgress(const char* pilot_name);
// The levels offered for a craft: one past the highest completed, at most
// the course list's.
int16_t Train_LevelsOffered(int craft);
// Recomputes the levels offered for the current craft and keeps the level
// among them.
void Train_ClampLevel(void);
// The craft buttons: the next or previous installed craft among the four,
// wrapping. Only the four craft of the room can be chosen.
void Train_StepCraft(int direction);
void Train_StepLevel(int direction);
// The launch walk of a craft (263, 264, 265, 267), or -1.
int16_t Train_LaunchScene(int craft);
void Train_CraftLabel(char* out, size_t capacity);
void Train_LevelLabel(char* out, size_t capacity);
// Copies the chosen level's mission base name into g_shellMissionName.
void Train_SetMissionName(void);
// The end of a training room (either front end's): the mission name stored,
// both views back to their whole depth range and the monitor's frame
// emptied, copying again.
void Train_EndRoom(void);
// Closes the room's music by the exit scene: towards the spaceport (43) it
// jumps on and fades out and in again, into a launch (260-262, 266) it
// plays on, elsewhere it fades out.
void Train_CloseMusicByExit(struct VarnelSound* music);

// The monitor's segments: 1 course text (4-143, a count a frame), 2 high
// scores (148-287, two a frame), 3-6 the four craft, 7 welcome (1037-1176,
// two a frame); 0 between them. `counter` is the segment's count.
int Train_Segment(int32_t clock, int32_t* counter);
int32_t Train_PressMonitor(int32_t clock);
// A craft's data page at count b: the lines as typewriter lines
// (speed from the start, shields and the name from 10, weapons and the
// class from 20) and the logo sliding 40 pixels left into place.
struct TrainSpecLine {
  const char* text;
  int16_t x, y, font, shown;  // shown < 0: not yet
};
enum : int { TRAIN_SPEC_LINES = 5 };
int Train_SpecPage(int craft, int b, TrainSpecLine lines[TRAIN_SPEC_LINES], int16_t* logo_x, const char** logo);
// The count of the page shown at a craft segment's counter, or -1 while
// the panel is closed or still opening.
int Train_SpecCount(int segment, int32_t counter);
// The ship-information panel of a craft segment at its counter: step 0
// closed, 1 sliding open (the craft moves left and shrinks a frame at a
// time), 2 the page typed (`counter` is the page's count), 3 sliding shut
// (the craft moves back and grows), 4 shut. `slide`: the frames the craft
// has moved in (0-6).
struct TrainPanel {
  int16_t step, counter, slide;
};
TrainPanel Train_PanelAt(int segment, int32_t counter);
// The presentation of a craft (0 Kestra .. 3 Dorvan) at the monitor clock:
// shown in its segment, animated unless its panel is open, and where it
// stands (home, moved left by its step per slide frame) and its scale
// (256, 20 less per slide frame).
struct TrainCraftPose {
  int16_t shown, animated, x, y, scale;
};
TrainCraftPose Train_CraftPose(int craft, int32_t clock);
int32_t Train_AdvanceClock(int32_t clock, int32_t view_time, int32_t film_length);
// The music's step for a frame: the hook value asked for (class 0), or 0
// for none, and the next step.
int Train_MusicStep(int step, int film_frame, int32_t clock, int open_count, int32_t position, int* hook_value);

// The room's sounds, shared with the other front end's room (effects on
// only): 1-7 play effects 24-30, 8 plays 39, 9 stops it, 10 starts the
// typing loop 36 unless it plays (faded in), 11 stops it, 12 the tick that
// stops it when no 10 or 11 came since the last tick.
extern int16_t g_trainingTypingSoundActive, g_trainingTypingSoundActivity;
int train_LoadSoundEffects(void);
void train_HandleSoundAction(int action);

void train_Train(ShellContext* shell);
void train_end_Train_View(int32_t view_time);
