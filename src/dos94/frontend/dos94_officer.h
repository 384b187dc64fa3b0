// The officers of the DOS briefing room: Velisko in the historic-combat
// briefing (scene 111), Oruun in the tour briefing (112). Each is a few
// actors (body, head, hand; for Oruun also a turned pose and an arm) that
// the body's user function drives: idle pose cycles chosen at random, each
// part stepping one state a frame toward its target, and a mouth that
// follows the narration. Pauses between cycles run out only while the
// briefing page plays.
#pragma once
#include <cstdint>

#include "varnel/xrect.h"

struct VarnelResFile;

// Per head state: {mouth flag (0 closed, 1 open), the state that shows the
// same pose with the other mouth}.
extern const uint8_t g_dos94OruunPoses[24][2];
extern const uint8_t g_dos94VeliskoPoses[32][2];

enum : int16_t { DOS94_OFFICER_HIDDEN = -1 };

// The timing of an officer's idle poses.
struct Dos94OfficerPose {
  int16_t speech_phase;    // toggles on odd view times
  int16_t tick;            // negative: a pause
  int16_t mode, next_mode;  // 0..3
};
// Where the parts go this frame; DOS94_OFFICER_HIDDEN hides a part.
// `shown` is 0 on the frame a cycle ends (the parts keep their visibility).
struct Dos94OfficerTargets {
  int16_t head, body, hand, arm, turn;
  int16_t shown;
};

// One frame of an officer's timing (scene 111 Velisko, else Oruun) at view
// time t, with the page playing or not; draws from the game's random
// numbers. At t = 0 only the pose is set up (shown = 0, targets all
// hidden).
Dos94OfficerTargets Dos94Officer_Step(Dos94OfficerPose* pose, int scene, int32_t t, int playing);
// Velisko's and Oruun's targets at a frame of a cycle (f = tick / 2) or in
// a pause (pause set).
Dos94OfficerTargets Dos94Officer_VeliskoTargets(int mode, int f, int pause);
Dos94OfficerTargets Dos94Officer_OruunTargets(int mode, int f, int pause);
// The head's next state toward `target` for a mouth mode (0 any mouth, 1
// closed, 2 open) over a pose table of `count` states.
int Dos94Officer_MoveHead(int state, int target, int mouth, const uint8_t (*poses)[2], int count);
// The mouth mode: 0 with effects off or silent, else 1, or the speech phase
// + 1 while the narration plays.
int Dos94Officer_MouthMode(int effects_on, int volume, int narrating, int speech_phase);

// Builds the officer of scene 111 or 112 from the room's library (nothing
// for other scenes) and sets its region.
void Dos94Officer_Create(VarnelResFile* library, const VarnelRect* frame, int scene);
// Forgets the actors (the view frees them) and the region.
void Dos94Officer_Destroy(void);
// The officer's screen region; empty without an officer.
VarnelRect Dos94Officer_Region(void);
