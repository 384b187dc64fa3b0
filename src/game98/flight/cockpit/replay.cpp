/*
 * Handles the keys, camera and panels of the replay viewer while a recorded flight plays.
 * replay_openpanel draws the camera or the film panel; replay_replayinput then turns keys and
 * stick input into changes of playback and camera state, and replay_calcreplayview makes the
 * flight camera from that state. Both panels share the button numbers 0 to 17, which
 * replay_drawreplaybutton shifts for the film panel. Drawing an object's field also remembers its
 * type, and replay_calcreplayview compares that type to notice that the object is gone.
 * replay_setreturnview gives the screen back to the cockpit.
 */
#include "game98/flight/cockpit/replay.h"

#include <cstdio>

#include "game98/flight/cockpit/cockpit_shell.h"
#include "game98/flight/cockpit/dos94_replay.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/snapshot/flight_snapshot.h"
#include "game98/maths/math2.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/render/render_scene.h"
#include "game98/sound/hilevel.h"
#include "game98/sound/lolevel.h"
#include "game98/world/dos_engine.h"
#include "game98/world/feinput.h"
#include "game98/world/fediskio.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_sim.h"
#include "port/present/display.h"
#include "port/present/hud.h"
#include "port/present/render_capture.h"
#include "port/record/recording_file.h"
#include "port/record/replay_save.h"
#include "port/record/replay_viewer.h"
#include "port/run/run.h"
#include "port/world/flight_timing.h"

KsReplayCamera g_replayCamera = {};
uint16_t g_trackobject = REPLAY_NO_OBJECT;
// The types that the chased and the looked-at object had when they were last shown; a slot holding
// another type now no longer holds the same object.
uint16_t g_replayChaseObjectType = 0, g_replayTrackedObjectType = 0;
uint8_t g_ReplayChaseStatusVisible = 0;
uint16_t g_ReplayMessageTimer = 0;
int16_t g_ReplayProgressPercent = -1;
uint8_t g_ReplayFastForward = 0;
int32_t g_ReplayFastForwardTimer = 0;
uint8_t g_ReplayExitRequested = 0;
uint8_t g_ReplayReturnToExistingCheckpoint = 0;
uint8_t g_ReplayReenterSimulation = 0;

// Indexed by the result of replay_getstatusnum. Each text is eight characters wide, and the ninth
// byte holds the terminator.
const char g_ReplayScreenStatusStrings[REPLAY_STATUS_TEXTS][9] = {
    "      OK", " STOPPED", "DISABLED", "CAPTURED", "        ", "  HOMING", "SHLDS DN", "HULL DMG"};

// Camera panel buttons 0..17, film panel buttons 18..35 (the film panel's
// n + 18 for the camera panel's n), and the take-over pair 36, 37.
const int16_t g_replayButtonX[REPLAY_BUTTONS] = {
    94, 94, 164, 164, 234, 234, 420, 420, 490, 490, 62, 62, 64, 64, 150, 150, 150, 150,
    74, 74, 124, 124, 178, 178, 348, 348, 516, 516, 84, 84, 86, 86, 171, 171, 172, 172, 0, 0};
const int16_t g_replayButtonY[REPLAY_BUTTONS] = {
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 382, 382, 428, 428, 428, 428, 394, 394,
    352, 352, 352, 352, 352, 352, 352, 352, 352, 352, 383, 383, 428, 428, 428, 428, 394, 394, 0, 0};

// Entry 0 belongs to the camera panel and entry 1 to the film panel; Fields picks between them.
const ReplayPanelFields g_replayPanelFields[2] = {
    {{256, 402, 400, 414}, {461, 402, 533, 414}, {256, 435, 400, 448}, {461, 435, 533, 448},
     {338, 14, 411, 25}, {310, 14, 329, 25}, 312, 14},
    {{280, 401, 420, 414}, {485, 401, 554, 414}, {280, 435, 420, 447}, {485, 435, 554, 447},
     {262, 360, 337, 373}, {232, 360, 251, 373}, 234, 360},
};

namespace {

enum : uint16_t {
  kEscape = 27,
  // Object references use two ranges: numbers below FLIGHTOBJ_SLOTS index g_objectTable, and
  // numbers from here up index g_missionObjects, so 0x3802 is mission object 2.
  kMissionObjects = 0x3800,
  kMissionObjectsEnd = kMissionObjects + FLIGHTOBJ_MISSION_OBJECTS,
  kFieldColour = 64,
  kStatusColour = 71,
  kNameColour = 73,
  kMoveStep = 128,
  kWideChaseType1 = 49,
  kWideChaseType2 = 53,
};
constexpr int32_t kEyeLimit = 0x1000000;

bool Dos() { return KsFlightTypes_Dos() != 0; }

bool IsMissionObject(uint16_t object) { return object >= kMissionObjects && object < kMissionObjectsEnd; }

// The type an object reference holds now (0: nothing there).
uint16_t TypeOf(uint16_t object) {
  if (IsMissionObject(object)) return g_missionObjects[object - kMissionObjects].missionType;
  // A reference in neither range reads as type 0, the same as an empty slot.
  return object < FLIGHTOBJ_SLOTS ? g_objectTable[object].type : 0;
}

void WorldPosition(uint16_t object, int32_t out[3]) {
  if (IsMissionObject(object)) {
    const KsMissionObject& m = g_missionObjects[object - kMissionObjects];
    // Mission positions are 256 times coarser than world positions: 10 becomes 2,560. The cast
    // widens the value before it is multiplied.
    out[0] = (int32_t)m.missionX * 256;
    out[1] = (int32_t)m.missionY * 256;
    out[2] = (int32_t)m.missionZ * 256;
  } else if (object < FLIGHTOBJ_SLOTS) {
    out[0] = g_objectTable[object].x;
    out[1] = g_objectTable[object].y;
    out[2] = g_objectTable[object].z;
  } else {
    // A reference in neither range reads as the world's origin.
    out[0] = out[1] = out[2] = 0;
  }
}

// view_angles packs two 16-bit angles, pitch in the low half and heading in the high half:
// 0x40001000 is heading 0x4000 and pitch 0x1000.
uint16_t Pitch() { return (uint16_t)(g_replayCamera.view_angles & 0xFFFF); }
uint16_t Heading() { return (uint16_t)(g_replayCamera.view_angles >> 16); }
void SetAngles(uint16_t pitch, uint16_t heading) {
  g_replayCamera.view_angles = (uint32_t)pitch | ((uint32_t)heading << 16);
}

void StopPlayback() {
  g_ReplayPlaybackActive = 0;
  // Fast forward ends together with playback, so Advance does not take the next key press for
  // switching it off.
  g_ReplayFastForward = 0;
  g_ReplayFastForwardTimer = 0;
}

bool RecordsRemain() { return g_ReplayPlaybackFrameIndex < g_ReplayFrameCount; }

void RequestExit(int32_t end_code) {
  StopPlayback();
  g_ReplayExitRequested = 1;
  // An end code of 0 leaves the flight's end state alone, for the exits that go back to a
  // checkpoint or into the simulation.
  if (end_code) g_missionRuntimeState.flightEndState = (uint8_t)end_code;
}

// The next object after `from` in the direction of step, the player's own
// craft included (the player's slot is hidden from the search).
uint16_t StepObject(uint16_t from, int32_t step) {
  const uint16_t player = g_playerFlightState.slot;
  // The slot is changed just for the search and must be put back right after it, because other
  // code finds the player's craft through it.
  g_playerFlightState.slot = (uint16_t)-2;
  // A start of -1 stands for no object yet, and a negative result means that nothing was found.
  const int32_t next = user_picknexttarget(from == REPLAY_NO_OBJECT ? -1 : (int32_t)from, step);
  g_playerFlightState.slot = player;
  return next < 0 ? (uint16_t)REPLAY_NO_OBJECT : (uint16_t)next;
}

void AimAt(uint16_t object) {
  int32_t at[3];
  WorldPosition(object, at);
  // trig2_ctop leaves its angles in g_trig2Pitch and g_trig2Yaw, so they have to be taken before
  // another call replaces them.
  trig2_ctop(at[0] - g_replayCamera.eye[0], at[1] - g_replayCamera.eye[1], at[2] - g_replayCamera.eye[2]);
  SetAngles(g_trig2Pitch, g_trig2Yaw);
  g_replayCamera.roll = 0;
}

void Window(const ReplayField& f) {
  festring_setbound(f.left, f.top, f.right, f.bottom);
  festring_setcursor(f.left, f.top);
}

// Leaves the bounds and the cursor on the field, so text written right afterwards lands inside it.
void ClearField(const ReplayField& f) {
  Window(f);
  festring_setbackcolor(kFieldColour);
  g_flightFillClipRectFn();
}

const ReplayPanelFields& Fields() { return g_replayPanelFields[replay_CameraPanel() ? 0 : 1]; }

// The picture shown while the save's name is typed: the current frame
// presented as it is.
void PresentPicture() {
  KsRenderCapture_BeginReplayOverlay();
  // The surface is unlocked for presenting and stays unlocked on return; StartSave locks it again.
  FlightDisplay_UnlockSurface();
  FlightDisplay_Flip();
  KsRenderCapture_BeginReplayOverlay();
  FlightDisplay_PresentBackBuffer();
}

// Save from the camera panel: the picture stays as it is while the name is
// typed; the save answers at once only when it could not start.
void StartSave() {
  replay_PauseMusic();
  PresentPicture();
  // Cleared before the lock and set again below only when the save answers at once; while a save
  // is running it stays 0.
  g_flightLockOffscreenSurface = 0;
  FlightDisplay_LockSurface();
  replay_drawreplaybutton(7);
  const int32_t result = KsReplaySave_Run();
  // A running save is not finished here: later calls of replay_replayinput follow it through
  // KsReplayInput_ResumeSave.
  if (result == KS_REPLAY_SAVE_RUNNING) {
    KsReplayInput_WaitForSave();
    return;
  }
  g_flightLockOffscreenSurface = 1;
  // The save's result is also the number of the message to show.
  replay_replaymessage(result);
  replay_outputclipname();
}

// Take-over from the film panel: only in one of the four flyable craft
// whose craft state does not block it (a craft on its way out or dying).
void TakeOver() {
  const KsFlightObject* player = g_playerFlightState.object;
  const KsCraftState* craft = g_playerFlightState.craft;
  // Without a player object the type is 0, which falls outside the accepted range of 1 to 4.
  const uint16_t canonical = player ? KsFlightTypes_CanonicalType(player->type) : 0;
  const bool blocked = !craft || craft->craftStatus >= 3;
  if (canonical < 1 || canonical > 4 || blocked) {
    replay_replaymessage(REPLAY_MESSAGE_NO_TAKEOVER);
    return;
  }
  replay_drawreplaybutton(37);
  RequestExit(0);
  // With an end code of 0 above, this flag is what tells a take-over from an ordinary exit.
  g_ReplayReenterSimulation = 1;
}

// Toggles fast forward. Switching it off leaves playback running, while switching it on also
// starts playback, so the play button is drawn as on too.
void Advance() {
  if (g_ReplayFastForward) {
    g_ReplayFastForward = 0;
    g_ReplayFastForwardTimer = 0;
    replay_replaymessage(REPLAY_MESSAGE_ADVANCE_OFF);
    replay_drawreplaybutton(4);
  } else if (RecordsRemain()) {
    g_ReplayFastForward = 1;
    g_ReplayFastForwardTimer = KS_FLIGHT_TICKS_PER_SECOND;
    g_ReplayPlaybackActive = 1;
    replay_replaymessage(REPLAY_MESSAGE_ADVANCE_ON);
    replay_drawreplaybutton(5);
    replay_drawreplaybutton(3);
  } else {
    replay_replaymessage(REPLAY_MESSAGE_AT_END);
  }
}

// In these button pairs the even number is the off state and the odd one the on state: 2 stopped,
// 3 playing.
void PlayOrStop() {
  if (g_ReplayPlaybackActive) {
    StopPlayback();
    replay_replaymessage(REPLAY_MESSAGE_STOPPED);
    replay_drawreplaybutton(2);
  } else if (RecordsRemain()) {
    g_ReplayPlaybackActive = 1;
    replay_replaymessage(REPLAY_MESSAGE_STARTED);
    replay_drawreplaybutton(3);
  } else {
    replay_replaymessage(REPLAY_MESSAGE_AT_END);
  }
}

void ToggleFreeMode() {
  if (g_replayCamera.free_mode) {
    g_replayCamera.free_mode = 0;
    replay_replaymessage(REPLAY_MESSAGE_FOLLOW);
    replay_drawreplaybutton(10);
    // Button 17 shows the chased object's name again; its partner 16 clears the field when the
    // camera is set free.
    replay_drawreplaybutton(17);
  } else {
    g_replayCamera.free_mode = 1;
    replay_replaymessage(REPLAY_MESSAGE_FREE);
    replay_drawreplaybutton(11);
    replay_drawreplaybutton(16);
    // The free camera starts from the eye position that following last stored, and is only turned
    // here to face the object.
    AimAt(g_replayCamera.chase_object);
  }
}

void HandleKey(uint16_t key) {
  const bool camera_panel = replay_CameraPanel() != 0;
  switch (key) {
    case kEscape:
      // From the camera panel Escape goes back to the existing checkpoint and leaves the end state
      // alone; from the film panel it sets an end code.
      if (camera_panel) {
        RequestExit(0);
        g_ReplayReturnToExistingCheckpoint = 1;
      } else {
        RequestExit(REPLAY_END_ESCAPE);
      }
      return;
    case 'A': case 'a':
      Advance();
      return;
    case 'C': case 'c': {
      // The capital letter steps backwards through the objects and the small one forwards; when
      // none is found the current object stays.
      const uint16_t next = StepObject(g_replayCamera.chase_object, key == 'C' ? -1 : 1);
      if (next != REPLAY_NO_OBJECT) g_replayCamera.chase_object = next;
      // This draw also stores the new object's type. Without it replay_calcreplayview would see a
      // type that does not match and go back to the player's craft.
      replay_drawreplaybutton(17);
      // The free camera does not follow, so it is moved behind the new object once.
      if (g_replayCamera.free_mode) replay_movecambehind(g_replayCamera.chase_object);
      return;
    }
    case 'E': case 'e':
      replay_drawreplaybutton(9);
      RequestExit(REPLAY_END_EXIT);
      return;
    case 'F': case 'f':
      ToggleFreeMode();
      return;
    case 'L': case 'l':
      if (camera_panel) return;
      replay_drawreplaybutton(25);
      RequestExit(REPLAY_END_FILM_EXIT);
      return;
    case 'O': case 'o': {
      const uint16_t next = StepObject(g_trackobject, key == 'O' ? -1 : 1);
      if (next != REPLAY_NO_OBJECT) g_trackobject = next;
      replay_drawreplaybutton(13);
      // Button 15 writes the name and remembers the type, which keeps replay_calcreplayview from
      // dropping the new object at once.
      replay_drawreplaybutton(15);
      return;
    }
    case 'P': case 'p':
      PlayOrStop();
      return;
    case 'R': case 'r':
      replay_drawreplaybutton(1);
      replay_rewindreplay();
      replay_replaymessage(REPLAY_MESSAGE_REWOUND);
      replay_drawreplaybutton(0);
      return;
    case 'S': case 's':
      // The same key has two meanings: it saves from the camera panel and takes over the craft
      // from the film panel.
      if (camera_panel)
        StartSave();
      else
        TakeOver();
      return;
    case 'T': case 't':
      if (g_trackobject == REPLAY_NO_OBJECT) {
        // Looking at an object starts with the first one the search finds; pressing the key again
        // ends it.
        g_trackobject = StepObject(REPLAY_NO_OBJECT, 1);
        replay_drawreplaybutton(13);
        replay_drawreplaybutton(15);
      } else {
        g_trackobject = REPLAY_NO_OBJECT;
        replay_drawreplaybutton(12);
        replay_drawreplaybutton(14);
      }
      return;
    default:
      return;
  }
}

// The sum arrives in 64 bits and is limited before it is narrowed, so the eye stays within
// 16,777,216 of the origin on each axis and cannot wrap.
int32_t ClampEye(int64_t value) {
  return value < -kEyeLimit ? -kEyeLimit : value > kEyeLimit ? kEyeLimit : (int32_t)value;
}

void CameraControls() {
  uint32_t saved = 0;
  if (!KsReplayScreen_BeginCameraControls(&saved)) return;
  // Only one button pressed alone counts: with both down the value is 3, which moves nothing and
  // puts the speed back to rest.
  const uint16_t buttons = g_flightKeyMods & 0x0F;
  if (buttons == 1 || buttons == 2) {
    // Speed grows by 128 on each call while a button is held. It is added in 32 bits, so the limit
    // is applied before the value could wrap in its 16-bit field.
    const uint32_t speed = (uint32_t)g_replayCamera.move_speed + kMoveStep;
    g_replayCamera.move_speed = (uint16_t)(speed > REPLAY_MOVE_SPEED_MAX ? REPLAY_MOVE_SPEED_MAX : speed);
  } else {
    g_replayCamera.move_speed = REPLAY_MOVE_SPEED_REST;
  }
  const int32_t step = user_framerateadjust((int16_t)g_replayCamera.move_speed);
  if (!g_replayCamera.free_mode) {
    int32_t distance = g_replayCamera.chase_distance;
    if (buttons == 2) distance += step;
    if (buttons == 1) distance -= step;
    constexpr int32_t kMax = REPLAY_CHASE_DISTANCE_MAX;
    // Button 2 backs away and button 1 closes in. Even at 0 replay_movecambehind still keeps a
    // distance taken from the object's extent.
    distance = distance < 0 ? 0 : distance > kMax ? kMax : distance;
    g_replayCamera.chase_distance = (int16_t)distance;
  } else {
    // Has to run before the move: the direction for the current angles is read from g_craftMoveX,
    // g_craftMoveY and g_craftMoveZ.
    fview_calcrotatemove(Pitch(), Heading(), nullptr);
    if (buttons == 1 || buttons == 2) {
      const int64_t sign = buttons == 1 ? 1 : -1;
      const int32_t direction[3] = {g_craftMoveX, g_craftMoveY, g_craftMoveZ};
      // The direction is a fraction of 32,768: with a component of 16,384 and a step of 256 the
      // eye moves 128 on that axis. The product is formed in 64 bits so that it cannot overflow
      // before the shift.
      for (int axis = 0; axis < 3; ++axis)
        g_replayCamera.eye[axis] =
            ClampEye(g_replayCamera.eye[axis] + sign * (((int64_t)direction[axis] * step) >> 15));
    }
  }
  const int32_t pitch_in = user_framerateadjust(g_scaledInputPitch);
  const int32_t yaw_in = user_framerateadjust(g_scaledInputYaw);
  // The free camera turns itself, while a following camera changes its offsets from the object's
  // own angles. Headings wrap at 65,536, so 65,500 + 100 gives 64 and a turn runs on past the full
  // circle.
  if (g_replayCamera.free_mode) {
    SetAngles((uint16_t)(Pitch() - pitch_in), (uint16_t)(Heading() + yaw_in));
  } else {
    g_replayCamera.chase_pitch_offset = (int16_t)(g_replayCamera.chase_pitch_offset + pitch_in);
    g_replayCamera.chase_heading_offset = (int16_t)(g_replayCamera.chase_heading_offset + yaw_in);
  }
  // Gives back the clock value that KsReplayScreen_BeginCameraControls stored in saved.
  KsFlightTiming_RestoreClock(saved);
}

// The name and status fields of the chase (16, 17) and look-at (14, 15)
// objects: odd numbers show the object, even ones clear the field.
void DrawObjectField(int32_t button) {
  const ReplayPanelFields& fields = Fields();
  const bool chase = button >= 16;
  const ReplayField& name = chase ? fields.chase_name : fields.look_name;
  const ReplayField& status = chase ? fields.chase_status : fields.look_status;
  ClearField(name);
  if (button & 1) {
    const uint16_t object = chase ? g_replayCamera.chase_object : g_trackobject;
    if (object < FLIGHTOBJ_SLOTS || IsMissionObject(object)) {
      // The name goes into the field cleared last. Clearing the status field then moves the bounds
      // there for the status text, so these steps cannot change places.
      replay_outputobjectname(object);
      replay_RememberType(chase, object);
      ClearField(status);
      festring_settextcolor(kStatusColour);
      festring_outstringcenter(g_ReplayScreenStatusStrings[replay_getstatusnum(object)]);
    } else {
      ClearField(status);
    }
  } else {
    ClearField(status);
  }
  if (chase) g_ReplayChaseStatusVisible = (uint8_t)(button & 1);
}

}  // namespace


void replay_RememberType(int chase, uint16_t object) {
  (chase ? g_replayChaseObjectType : g_replayTrackedObjectType) = TypeOf(object);
}

// Only the low byte of the mode counts, so 0x0100 would still mean the film panel.
int replay_CameraPanel(void) { return (g_flightDisplaySurfaceMode & 0xFF) != 0 ? 1 : 0; }

void replay_LeaveDamagedFilm(void) { RequestExit(REPLAY_END_FILM_EXIT); }

void replay_ResetCamera(void) {
  g_replayCamera.chase_object = g_playerFlightState.slot;
  g_replayCamera.free_mode = 0;
  g_replayCamera.chase_distance = REPLAY_CHASE_DISTANCE;
  g_replayCamera.chase_pitch_offset = 0;
  g_replayCamera.chase_heading_offset = 0;
  g_replayCamera.move_speed = REPLAY_MOVE_SPEED_REST;
  g_trackobject = REPLAY_NO_OBJECT;
  // Must follow the choice of the chased object, or replay_calcreplayview would compare it with an
  // old type. The looked-at type needs no reset, as no object is tracked.
  g_replayChaseObjectType = TypeOf(g_replayCamera.chase_object);
}

void replay_PauseMusic(void) {
  // Music already paused is left alone; a second pass would save the muted volume of 0 over the
  // real one.
  if (!g_flightAudioMode || g_ReplayMusicActive != 1) return;
  g_ReplaySavedVolume = (uint16_t)hilevel_SnGetMasterVol();
  hilevel_SnSetMasterVol(0);
  lolevel_SnPause();
  g_ReplayMusicActive = 0;
}

void replay_replayinput(void) {
  const int save = KsReplayInput_ResumeSave();
  // While a save is still running, neither keys nor camera controls are handled.
  if (save == 1) return;
  if (save == 2) {
    // In this state the camera clock is reset and no key is read, but the camera controls below
    // still run.
    KsReplayScreen_ResetCameraClock();
  } else {
    feinput_getrawinput();
    feinput_checkinput();
    HandleKey(g_currentActionKey);
  }
  CameraControls();
}

void replay_drawreplaybutton(int32_t button) {
  if (button < 0 || button >= (int32_t)REPLAY_BUTTONS) return;
  const int saved = KsHud_Push(REPLAY_HUD_PANE_BUTTONS);
  if (Dos()) {
    Dos94_replay_drawreplaybutton(button);
    KsHud_Pop(saved);
    return;
  }
  // On the film panel button 7 becomes 25. Numbers from 18 up already name their own sprite and
  // pass unchanged, as HandleKey's 25 does.
  const int32_t index = !replay_CameraPanel() && button < 18 ? button + 18 : button;
  const uint32_t record = REPLAY_SPRITE_BASE + (uint32_t)index;
  const void* sprite = record < FEDISKIO_PANEL_SPRITE_COUNT ? g_hudPanelSpriteDataByIndex[record] : nullptr;
  // A missing sprite skips only the picture; the object's field below is still drawn.
  if (sprite) g_flightBlitSpriteFn(sprite, g_replayButtonX[index], g_replayButtonY[index], 0, 0);
  // Tests the number the caller gave, not the shifted index, so the same four buttons own the
  // object fields on both panels.
  if (button >= 14 && button <= 17) DrawObjectField(button);
  KsHud_Pop(saved);
}

void replay_outputobjectname(uint16_t object) {
  // The name is left in g_flightTextScratchBuffer and has to be printed before that buffer is used
  // again.
  panel_buildobjectname(object);
  festring_outstringcenter(g_flightTextScratchBuffer);
}

int replay_getstatusnum(uint16_t object) {
  if (IsMissionObject(object) || object >= FLIGHTOBJ_SLOTS) return 0;
  const KsFlightObject& o = g_objectTable[object];
  if (KsFlightTypes_IsWarhead(o.type)) {
    const KsWarheadGuidance* guidance = static_cast<const KsWarheadGuidance*>(o.state);
    // The state pointer is compared with the bounds of the guidance table before its tier is read.
    // A warhead with a nonzero tier reads as homing, any other gets the blank text.
    const bool entry = guidance >= g_warheadGuidanceTable && guidance < g_warheadGuidanceTable + FLIGHTOBJ_GUIDANCE;
    return entry && guidance->tier != 0 ? 5 : 4;
  }
  // Only craft have a state to tell: every other object (mission objects,
  // debris, pieces) reads "OK".
  const int index = o.kind == 0 && object < FLIGHTOBJ_CRAFT ? flightobj_craftindex(&o) : -1;
  if (index < 0) return 0;
  const KsCraftState* craft = &g_craftTable[index];
  // The order sets which state wins: a captured craft reads as captured even when it is disabled
  // as well, and the shields are looked at last.
  if (craft->capturedBy != 0) return 3;
  if (craft->ionSystemFlags == 0) return 2;
  if (craft->shield[0] + craft->shield[1] != 0) return 0;
  // A craft without shields reads as shields down unless its genus is 0, which still reads as OK.
  return o.genus != 0 ? 6 : 0;
}

void replay_outputclipname(void) {
  const int saved = KsHud_Push(REPLAY_HUD_PANE_CLIP);
  if (Dos()) {
    Dos94_replay_outputclipname();
  } else {
    ClearField(Fields().clip);
    festring_setfontsize(2);
    festring_settextcolor(kNameColour);
    festring_outstringcenter(g_ReplayClipName);
  }
  KsHud_Pop(saved);
}

void replay_movecambehind(uint16_t object) {
  int32_t at[3];
  WorldPosition(object, at);
  const uint16_t type = TypeOf(object);
  const KsModelTypeInfo* row = create_typerow(type);
  // A type without a model row counts as having no size, so only the chase distance separates the
  // eye from it.
  const int64_t half = row ? row->extent : 0;
  const int64_t scale = type == kWideChaseType1 || type == kWideChaseType2 ? 4 : 2;
  const int64_t distance = g_replayCamera.chase_distance;
  for (uint32_t axis = 0; axis < 3; ++axis) {
    // The forward direction comes from the current view matrix, so fview_newcalcview must have run
    // for the wanted angles first, as replay_calcreplayview does when following.
    const int64_t forward = axis == 0 ? g_camMatR2_X : axis == 1 ? g_camMatR2_Y : g_camMatR2_Z;
    // With a forward component of 16,384, a distance of 1,000, an extent of 200 and a scale of 2,
    // the eye lies 500 + 100 * 2 = 700 behind the object on that axis.
    g_replayCamera.eye[axis] = (int32_t)(at[axis] - ((forward * distance) >> 15) - (((forward * half) >> 15) * scale));
  }
}

void replay_calcreplayview(void) {
  KsFlightCameraState* camera = &g_flightCamera;
  if (TypeOf(g_replayCamera.chase_object) != g_replayChaseObjectType) {
    // The chased object is gone (its slot is free or holds another): back
    // to the player's craft.
    g_replayCamera.chase_object = g_playerFlightState.slot;
    g_replayChaseObjectType = TypeOf(g_replayCamera.chase_object);
    replay_drawreplaybutton(17);
  }
  if (g_replayCamera.free_mode) {
    for (int axis = 0; axis < 3; ++axis) camera->eye[axis] = g_replayCamera.eye[axis];
    camera->pitch = (int16_t)Pitch();
    camera->heading = (int16_t)Heading();
    camera->roll = 0;
    // The free camera's angles are complete in themselves, so the offset arguments are 0.
    fview_newcalcview(0, Pitch(), Heading(), 0, 0, 0, nullptr);
  } else {
    const uint16_t chased = g_replayCamera.chase_object;
    uint16_t heading = 0, pitch = 0, roll = 0;
    if (IsMissionObject(chased)) {
      const KsMissionObject& m = g_missionObjects[chased - kMissionObjects];
      // A mission object keeps each angle in units of 256, so the shift turns 0x40 into 0x4000.
      heading = (uint16_t)(m.missionOrient[0] << 8);
      pitch = (uint16_t)(m.missionOrient[1] << 8);
      roll = (uint16_t)(m.missionOrient[2] << 8);
    } else if (chased < FLIGHTOBJ_SLOTS) {
      heading = g_objectTable[chased].heading;
      pitch = g_objectTable[chased].pitch;
      roll = g_objectTable[chased].roll;
    }
    // Sets up the view matrix with the chase offsets included. It must come before
    // replay_movecambehind, which places the eye along that matrix.
    fview_newcalcview(roll, pitch, heading, 0, (uint16_t)g_replayCamera.chase_pitch_offset,
                      (uint16_t)g_replayCamera.chase_heading_offset, nullptr);
    replay_movecambehind(chased);
    for (int axis = 0; axis < 3; ++axis) camera->eye[axis] = g_replayCamera.eye[axis];
    camera->pitch = (int16_t)pitch;
    camera->heading = (int16_t)heading;
    camera->roll = (int16_t)roll;
  }
  // From here on a looked-at object replaces the direction of either camera mode, while the eye
  // position found above stays.
  if (g_trackobject == REPLAY_NO_OBJECT) return;
  if (TypeOf(g_trackobject) != g_replayTrackedObjectType) {
    // Another type in the slot ends the tracking, and the view already worked out above is used as
    // it is.
    g_trackobject = REPLAY_NO_OBJECT;
    replay_drawreplaybutton(12);
    replay_drawreplaybutton(14);
    return;
  }
  int32_t at[3];
  WorldPosition(g_trackobject, at);
  // Measured from the eye just written to the flight camera, so the direction fits this frame's
  // position.
  trig2_ctop(at[0] - camera->eye[0], at[1] - camera->eye[1], at[2] - camera->eye[2]);
  camera->pitch = (int16_t)g_trig2Pitch;
  camera->heading = (int16_t)g_trig2Yaw;
  camera->roll = 0;
  fview_newcalcview(0, g_trig2Pitch, g_trig2Yaw, 0, 0, 0, nullptr);
}

void replay_replaymessage(int32_t number) {
  const int saved = KsHud_Push(REPLAY_HUD_PANE_MESSAGE);
  msg_readymessage();
  // A number outside the table gives an empty text, which still ends the line and restarts the
  // message timer.
  const char* text = number >= 0 && number < (int32_t)MSG_TEMPLATES ? g_flightMessageTemplates[number] : "";
  uint8_t last = ' ';
  for (const char* p = text; *p; ++p) {
    const uint8_t ch = (uint8_t)*p;
    if (ch < 16) {
      // Codes below 16 change the colour and print nothing: code 7 selects colour 71.
      festring_settextcolor((uint16_t)(64 + ch));
      continue;
    }
    g_flightDrawCharFn(ch);
    last = ch;
  }
  // A text gets a full stop unless it ends in a space or in one of these marks. An empty text
  // keeps the starting space and so gets none.
  if (last != ' ' && last != '!' && last != ':' && last != '?') g_flightDrawCharFn('.');
  // Autofill is on for the line break alone, so later text is not affected by it.
  festring_setautofill(1);
  g_flightDrawCharFn('\n');
  festring_setautofill(0);
  festring_setfontsize(2);
  g_ReplayMessageTimer = REPLAY_MESSAGE_TICKS;
  KsHud_Pop(saved);
}

int replay_loadreplayinput(void) {
  replay_replaymessage(REPLAY_MESSAGE_LOADING);
  if (KsReplayFormat_RefillInput()) return 1;
  KsRun_Fail(KsReplayFormat_Error());
  return 0;
}

void replay_rewindreplay(void) {
  replay_PauseMusic();
  // The checkpoint comes first, so the counters and the seed set below are not overwritten by the
  // state it brings back.
  if (!KsReplayFormat_LoadCheckpoint(g_ReplayStartFilename)) {
    KsRun_Fail("Cannot rewind the flight recording");
    return;
  }
  KsCockpitShell_RebuildLevelPath();
  g_ReplayPlaybackFrameIndex = 0;
  // Playback has to draw the same random numbers as the recorded flight, so the seed goes back
  // along with the first record.
  g_gameRandomSeed = (uint16_t)g_ReplayRandomSeed;
  g_ReplayProgressPercent = -1;
  // A spooled recording has to fill its input buffer again from the beginning, and the playback
  // index is already 0 when it does.
  if (g_ReplaySpoolEnabled) {
    replay_replaymessage(REPLAY_MESSAGE_LOADING);
    if (!KsReplayFormat_RefillInput()) {
      KsRun_Fail(KsReplayFormat_Error());
      return;
    }
  }
  g_ReplayBufferIndex = 0;
  StopPlayback();
  // Pointer and index go back to the buffer's start together; leaving one behind would read the
  // wrong input.
  g_ReplayInputPointer = g_ReplayBufferStart;
  replay_drawreplaybutton(2);
}

int replay_loadreplay(void) { return KsReplayFormat_LoadFilm(); }

namespace {

// Where the replay panels put the flight view: the camera panel's view
// below its top row of buttons, the film panel's above its bottom panel.
struct ReplayPanelLayout {
  uint16_t width, height, top;
  int16_t area[4];  // the view area filled before the panel is drawn (film)
};
// The first index is 1 for the film panel, the second 1 for the 320x200 mode: [1][0] is the film
// panel's view, 640 x 295 from row 19.
const ReplayPanelLayout kPanelLayouts[2][2] = {
    {{640, 325, 40, {0, 0, 640, 480}}, {320, 135, 17, {0, 0, 320, 200}}},
    {{640, 295, 19, {0, 19, 611, 315}}, {320, 123, 8, {14, 8, 306, 131}}},
};
enum : int { kReplayPanelSprites = 38, kReturnView = 18 };

}  // namespace

int replay_openpanel(int film) {
  const bool small = g_flightResolutionMode == KS_FLIGHT_MODE_320x200;
  const ReplayPanelLayout& layout = kPanelLayouts[film ? 1 : 0][small ? 1 : 0];
  // The replay buttons take the craft's sprite records; the craft's set is
  // read again when the cockpit comes back.
  char sprites[FEDISKIO_NAME_CAPACITY];
  std::snprintf(sprites, sizeof sprites, "%scamerap.PNL", g_hudCockpitResolutionDirectory);
  // Without a loaded cockpit there is no craft start, and the buttons go to the beginning of the
  // sprite buffer.
  uint8_t* start = g_hudPanelSpriteCraftDataStart ? g_hudPanelSpriteCraftDataStart : g_hudPanelSpriteDataBuffer;
  if (!start) {
    KsRun_Fail("The replay panel's sprites have no buffer");
    return 0;
  }
  g_hudPanelSpriteDataWriteCursor = start;
  g_hudLoadedPanelSetId = PANEL_SET_RELOAD;
  const size_t used = (size_t)(start - g_hudPanelSpriteDataBuffer);
  if (!fediskio_loadbufferdata(sprites, REPLAY_SPRITE_BASE, kReplayPanelSprites, 0, FEDISKIO_PANEL_SPRITE_BYTES - used))
    return 0;
  // The panel's picture, mask and palette are read where an unloaded
  // cockpit panel is: the off-screen buffer.
  const uint8_t* resources[3] = {};
  uint32_t sizes[3] = {};
  g_hudCockpitResourceWriteCursor = g_flightOffscreenBuffer;
  g_hudCockpitResourceWriteSpace =
      g_flightOffscreenBuffer && g_surfaceHeight > 0 && g_surfacePitch > 0 ? (size_t)g_surfaceHeight * (size_t)g_surfacePitch : 0;
  const char* name = film ? "film" : "camera";
  if (!panel_loadcontrolpanel(name, resources, sizes, 3)) return 0;
  // A shorter palette is passed over and the colours in use stay, whereas LoadViewPanel refuses a
  // cockpit panel for it.
  if (sizes[2] >= 64 * 3) g_flightSetPaletteRangeFn(resources[2], 0, 64);
  if (film) {
    festring_setbound(layout.area[0], layout.area[1], layout.area[2], layout.area[3]);
  } else {
    festring_setbound(0, 0, festring_screenwidth(), festring_screenheight());
  }
  festring_setbackcolor(g_flightColorEscapeBypassChar);
  g_flightFillClipRectFn();
  // The fill (not a cockpit record) covers what the flight drew there, its
  // message band included, before the panel's picture is drawn over it: the
  // cockpit capture lets go of that too. It kept the flight's band, whose
  // black edge the modern picture drew where the classic one shows the
  // panel's grey frame around the replay's band.
  int32_t filled[4];
  // Has to read the bounds before the film panel's text band replaces them below, so that it gets
  // the area just filled.
  KsHud_Clip(filled);
  KsHud_Erase(KsHud_Working(), filled);
  // The film panel's text goes to the message band below it.
  if (film) festring_setbound(0, small ? 190 : 456, small ? 320 : 640, small ? 200 : 480);
  g_flightBlitSpriteFn(resources[0], 0, 0, 0, 0);
  const int32_t offset = g_flightComputePixelOffsetFn(0, layout.top);
  SetFlightViewport(layout.width, layout.height, g_flightViewportMode, (uint32_t)offset);
  // A refused mask does not stop the replay: the whole window is opened in its place, where
  // ShowPanel would end the flight.
  if (panel_copymaskdata(resources[1], sizes[1], layout.width, layout.height, 0) < 0)
    panel_clearmaskdata(layout.width, layout.height);
  const int32_t rect[4] = {0, layout.top, layout.width, layout.height};
  KsHud_View(kReturnView, film ? "FILM.VRF" : "CAMERA.VRF", rect, 0);
  return 1;
}

void replay_setreturnview(void) {
  if (Dos()) {
    // A DOS flight's cockpit sprites read again after the replay panel's.
    KS_DOS(restore_craft_sprites)();
  } else {
    g_hudLoadedPanelSetId = PANEL_SET_RELOAD;
    // Takes the cursor back over the replay buttons, to the place where the craft's set belongs.
    g_hudPanelSpriteDataWriteCursor = g_hudPanelSpriteCraftDataStart;
  }
  KsFlightCameraState& camera = g_flightCamera;
  uint8_t& saved = camera.viewBytes[USER_CAMERA_SAVED_VIEW];
  // The player's own view counts only when the camera is on the player's craft and no manual view
  // is set.
  const bool own_view = camera.target == g_playerFlightState.slot && !camera.manual;
  // With no view saved (the in-flight menus save none) the player's own
  // camera goes back to the view the checkpoint brought back: view 18 in
  // its place left the flight without its cockpit after the map.
  int view = kReturnView;
  // 255 means that no view was saved. A saved 3 gives view 3; with none saved, a panelView of 0
  // gives view 0, and one outside the table gives 18.
  if (own_view) view = saved != 255 ? saved : camera.panelView < PANEL_VIEWS ? camera.panelView : (int)kReturnView;
  // The saved view is used once; a later return without a new save must not find it.
  saved = 255;
  // The cockpit is rebuilt whole even when its view is the one the flight
  // had before (the checkpoint brings that view number back): selecting the
  // same view again does nothing, and the replay panel's picture, fields and
  // shorter view stayed over the flight.
  panel_forcenewviewdir(view);
}

KsReplayFormatServices replay_RecordingFormat(void) {
  // Starts zeroed, so a service that is not set below stays null.
  KsReplayFormatServices s = {};
  s.state_size = KsReplaySnapshot_Size;
  s.capture_state = KsReplaySnapshot_Capture;
  s.check_state = KsReplaySnapshot_Check;
  s.apply_state = KsReplaySnapshot_Apply;
  s.flush_textures = [] { g_textureCacheFlushPending = 1; };
  s.clear_messages = msg_clearmessagequeue;
  // The counters and buffer fields are passed as addresses of the live globals, so the recording
  // code works on the same values as the functions here.
  s.frame_count = &g_ReplayFrameCount;
  s.playback_index = &g_ReplayPlaybackFrameIndex;
  s.buffer_start = &g_ReplayBufferStart;
  s.spool_enabled = &g_ReplaySpoolEnabled;
  s.message = [](int32_t number) { msg_messageprintf(static_cast<uint16_t>(number)); };
  s.messages_suppressed = &g_replaySpoolMessagesSuppressed;
  s.buffer_index = &g_ReplayBufferIndex;
  return s;
}
