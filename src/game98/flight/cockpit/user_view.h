// The smaller operations of the player's side of the flight: the flight
// preferences turned into the rendering and sound switches, the graphics
// detail presets, the view after a camera change, the camera when the
// player ejects or dies, the counters of recording and playback (blocks of
// 1,023 input records), per-second amounts for the frame, the status the
// in-flight screens show, and the rescue of an ejected pilot.
// Main thread only.
#pragma once
#include <cstdint>

#include "game98/flight/picture/ks.h"
#include "game98/flight/station/grimhold.h"
#include "port/world/flight_world.h"

enum : uint32_t {
  USER_DETAIL_LEVELS = 14,    // detail bytes 0..13
  USER_DETAIL_PRESETS = 4,    // graphics detail presets 0..3
  USER_REPLAY_BLOCK = 1023,   // input records per buffer block
  USER_VOLUME_STEPS = 16,     // effects and music volumes 0..16
  USER_PILOT_VIEW_OUTSIDE = 18,  // the view from outside the cockpit
  USER_PILOT_VIEW_NO_COCKPIT = 19,
  USER_MESSAGE_RECORDING_STOPPED = 55,
  USER_MESSAGE_FILM_USED_UP = 59,
  USER_MESSAGE_EJECTED = 162,
  USER_MESSAGE_DIED = 167,
};

// The camera record's view bytes and words as the player's views use them:
// the pilot view is the panel view; the view angle pair is (pitchOffset,
// headingOffset); the elevation toggle (0 or 8) and the pilot view saved
// while the camera is outside sit in viewBytes; the saved view angle pair in
// viewWords.
enum : uint32_t { USER_CAMERA_ELEVATION = 0, USER_CAMERA_SAVED_VIEW = 1 };

// Detail tables indexed by a detail byte 0..13.
extern const uint8_t g_grimholdDetailLevelByDetail[USER_DETAIL_LEVELS];
extern const uint8_t g_starshipDetailByDetail[USER_DETAIL_LEVELS];
extern const int16_t g_shipDetailValueByDetail[USER_DETAIL_LEVELS];

// What the preferences and presets set, read by the renderer and the panel
// (with the star density and the backdrops switch of the renderer's own
// modules).
extern uint16_t g_craftExplosionSpawnThreshold;
extern uint16_t g_starshipDetail;
extern uint16_t g_debrisEnabled;
extern int16_t g_shipDetailValue;
extern uint16_t g_shipDetailPolyCount;
extern uint16_t g_drawMarkingsFlag;
extern uint16_t g_grimholdDetailLevel;
extern uint16_t g_hyperspaceEffectObjectCount;
extern uint16_t g_gouraudEnableMask;
extern uint8_t g_engineGlowEnabled;
extern uint8_t g_flightSfxGroupUnmuted;

// The counters of recording and playback, shared with the recording's own
// code and the port's flight input. The buffer (g_ReplayBufferStart, kept
// with the flight's buffers) holds 1,024 records of 13 bytes; a block is
// 1,023 of them.
extern uint8_t g_ReplayRecording;
extern uint8_t g_ReplayRecordedFlightAvailable;  // 1 once a recording of the current flight exists
extern uint32_t g_ReplayBufferIndex;
extern uint32_t g_ReplayFrameCount;
extern uint32_t g_ReplayCapacityFrames;
extern uint32_t g_ReplayPlaybackFrameIndex;
extern uint8_t g_ReplayPlaybackActive;
extern uint8_t* g_ReplayInputPointer;
extern uint8_t g_ReplaySpoolEnabled;
extern uint8_t g_replaySpoolMessagesSuppressed;  // spooling shows no messages
extern uint8_t g_ReplayMusicActive;
extern uint16_t g_ReplaySavedVolume;

// Sound group `group` at volume step 0..16 (v x 8 - 1, 0 stays 0).
void user_SetSoundGroup(int32_t group, uint8_t volume);

void user_ApplyPreferences(void);
// Presets above 3 are refused (nothing changes).
void user_setdetaillevel(uint16_t preset);
void user_resetview(void);
void user_ejectcamera(void);
void user_checkreplaycamera(void);
void user_nextreplaycount(void);
void user_nextreplaystore(void);
int32_t user_framerateadjust(int16_t amount);
void user_PrepareFlightStatusSnapshot(void);
// 1 when the record was read; 0 after failing playback with the recording
// error (no record left, or priorities that are not subsystems 0..7).
int user_RestoreRepairPriorities(void);
int user_isrescued(uint16_t slot);
void user_userinterface(void);

// Playback: the next input record inside the buffer, or null. Fails
// playback with the recording error when `count` records are not there.
const uint8_t* user_RequireRecord(uint32_t count);
void user_FailPlayback(void);
