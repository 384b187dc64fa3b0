// The 1998 flight's picture: one picture a frame, put together from the
// flight camera, the frame capture, the sky, the battle station's surface and
// a render list of every object in view sorted by eye depth, each handed to
// the scene renderer nearest first. Also the eye-space results of an object
// that the renderer and the animations read, the point lights that
// explosions and embers cast on a craft, and the display constants of the
// flight resolution.
//
// The picture moves the flight camera, reports the frame and the mission
// objects' poses to the capture, has the animations draw the embers,
// explosions and simple pieces, has the battle station and the course draw
// their own objects, and draws the rest through the scene renderer and the
// flight display. Main thread only.
//
// The flight's clock work and its CD music. Once per flight frame the clock
// counts down the ten shared countdown timers and the AI countdowns of every
// craft, blinks the target highlight and, once per second of mission time,
// advances the elapsed mission clock, runs the mission countdown with its
// warnings and its end (a hyperspace jump out or the end of the flight),
// repairs the player's damaged subsystems in priority order and ages every
// live object. Later in the frame the music step keeps the CD music going:
// the flight loop track, and the victory or defeat track once the goals are
// decided, played by the CD music device (which answers nothing and plays
// nothing while it is closed or CD music is off). Main thread only.

#pragma once

#include <cstddef>
#include <cstdint>

#include "port/flight/flight_sim.h"

enum : uint16_t {
  KS_SUBSYSTEMS = 8,
  KS_TIMER_REFERENCE_MASK = 0x1CC,  // timers 2, 3, 6, 7 and 8 count by the reference period
  KS_BLINK_BIT = 0x400,
  KS_BLINK_LONG_TICKS = 118,
  KS_BLINK_SHORT_TICKS = 14,
  KS_MESSAGE_REPAIRED = 24,  // "<system> system is <state>"
  KS_MESSAGE_ARG_REPAIRED = 26,
  KS_MESSAGE_TWO_MINUTES = 70,
  KS_MESSAGE_ONE_MINUTE = 71,
  KS_MESSAGE_TIME_EXPIRED = 72,
  KS_SOUND_COUNTDOWN = 23,
  KS_SOUND_HYPERSPACE = 29,
  KS_SOUND_REPAIRED = 37,
  KS_SOUND_WARNING = 38,
  KS_TRACK_LOOP = 2,
  KS_TRACK_VICTORY = 3,
  KS_TRACK_DEFEAT = 7,
};

// The eight subsystem numbers in repair order, as the in-flight status
// screen edits them; the copy of the player's repairOrder.
extern uint8_t g_playerSubsystemRepairPriority[KS_SUBSYSTEMS];
extern int16_t g_targetHighlightBlinkTicks;
extern uint16_t g_playerHyperspaceElapsedTicks;  // ticks since the player's jump began
// Set when the player's preferences are applied; nothing clears it.
extern uint8_t g_flightMusicPlaybackEnabled;
// The four start points (minute, second) into the loop track at flight start.
extern const uint8_t g_flightCdStartMinutes[4];
extern const uint8_t g_flightCdStartSeconds[4];

// The CD music's state, shared with the flight session (which starts the
// loop track and keeps the remaining time across the in-flight menus).
KsFlightCdMusic* Ks_CdMusic(void);
extern uint32_t g_dynamicMusicElapsedMs;
extern uint32_t g_dynamicMusicCurrentTick;
extern uint8_t g_dynamicMusicResumeMinute, g_dynamicMusicResumeSecond;

// The countdown timer `index` (0..9), 0 outside.
uint16_t Ks_CountdownTimer(int32_t index);

void Ks_updatetime(void);
void Ks_UpdateDynamicMusicState(void);

enum : uint32_t {
  KS_RENDER_LIST_CAPACITY = 180,
  KS_RENDER_LIST_MISSION_BASE = 0x3800,  // a mission object's reference: base + index
  KS_FIRST_DEBRIS_SLOT = 108,
  KS_OBJECT_SLOT_END = 116,
  KS_MISSION_OBJECTS = 64,
  KS_CRAFT_SLOT_END = 28,
};

// One entry of the render list, in the flight's render-list buffer.
struct KsRenderListEntry {
  int32_t depth;       // eye depth
  uint16_t reference;  // object slot, or KS_RENDER_LIST_MISSION_BASE + mission object
  KsRenderListEntry* next;
};
static_assert(sizeof(KsRenderListEntry) * KS_RENDER_LIST_CAPACITY == 2880, "the render list fills its buffer");

// The list: its entries live in the flight's render-list buffer
// (g_renderObjectListEntries); without that buffer nothing is queued.
extern int32_t g_renderObjectListCount;
extern KsRenderListEntry* g_renderListHead;

// The size of the object being tested.
extern uint16_t g_renderSphereRadius;

// Display constants of the flight resolution.
extern int32_t g_flightScreenWidth, g_flightScreenHeight;
extern int32_t g_hudClearHeight;
extern int32_t g_swFramebufferClearChunkSize;
extern int32_t g_flightLowResolutionState;
extern int32_t g_flightResolutionScale;
extern uint16_t g_flightDefaultResolutionMode;
// The cockpit folder, ";CP640\" or ";CP320\".
extern char g_hudCockpitResolutionDirectory[8];

// The picture draws into the offscreen surface (set after each picture;
// replay views read and clear it).
extern uint8_t g_flightLockOffscreenSurface;

// One picture.
void Ks_updatescreen(void);
// Sorts the list by depth, nearest first; of equal depths the entry queued
// later comes first.
void Ks_SortRenderListDepthAscending(void);
// Empties the list and queues an entry (nothing when the list is full or
// has no buffer): 1 when queued.
void Ks_ClearRenderList(void);
int Ks_QueueRenderListEntry(int32_t depth, uint16_t reference);

// The eye results of an object slot (a craft also keeps them in its state)
// and of a mission object.
void Ks_getobjecteyexyz(uint16_t slot);
void Ks_GetMissionObjectEyeXYZ(uint16_t index);
// The eye results, and 1 when a sphere of that radius can be in view; the
// static form takes mission units (world >> 8).
uint16_t Ks_checkobjecteyexyz(uint16_t slot, uint16_t radius);
uint16_t Ks_checkstaticobjecteyexyz(int16_t x, int16_t y, int16_t z, uint16_t radius);

// The point lights near an object of the object table, into the renderer's
// light table: their count (0 for any other record, or while local lights
// are off).
int32_t Ks_MakeLocalLights(void* object);
// The intensity of the light of an ember or explosion of this type in this
// animation frame.
int32_t Ks_LocalLightIntensity(uint8_t type, uint8_t frame);

// Applies the display mode g_flightResolutionMode: the display constants,
// and the display rebuilt when the mode is not the default one. Returns the
// cockpit folder.
const char* Ks_InitFlightResolution(void);

// The entry by which the flight shell starts a flight session.
void Ks_simulator(int entry);
