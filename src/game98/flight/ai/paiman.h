// The craft AI's maneuvers: what a computer-flown craft flies while a plan
// lasts. A maneuver never moves the craft itself; it sets the control
// requests of the craft state (desired heading, pitch and roll with a mode
// and a rate, engine throttles, the push vector) and timers, which the
// craft dynamics turn into motion. The steering primitives all maneuvers
// share, the fire-solution lead, the combat and evasive maneuvers, and the
// station keeping ones: formation, escort, boarding, holding, the hangar
// launch and the hyperspace departure and arrival.
//
// Every routine works on the craft in g_curCraft, slot g_paiObjectIndex.
// Angles are 16-bit (0x10000 a full turn); the pitch word is 0x4000 level,
// smaller nose up; timers count ticks of the 236-a-second clock.
#pragma once
#include <cstdint>

constexpr uint32_t PAIMAN_MANEUVERS = 29;
constexpr uint32_t PAIMAN_FORMATIONS = 10;
constexpr uint32_t PAIMAN_SPACINGS = 10;
constexpr uint32_t PAIMAN_STATIONS = 10;
constexpr uint16_t PAIMAN_FULL_POWER = 0xFFFF;
constexpr uint32_t PAIMAN_LARGE_MODEL = 2999;  // a model size above this is a large craft
constexpr uint32_t PAIMAN_OPERATION_TICKS = 14160;

// Maneuver ids.
constexpr uint8_t PAIMAN_NONE = 0;
constexpr uint8_t PAIMAN_TURN_INSIDE = 1;
constexpr uint8_t PAIMAN_SPLIT_S = 2;
constexpr uint8_t PAIMAN_IMMELMANN = 3;
constexpr uint8_t PAIMAN_SCISSORS = 4;
constexpr uint8_t PAIMAN_RENDEZVOUS = 5;
constexpr uint8_t PAIMAN_CRUISE = 6;
constexpr uint8_t PAIMAN_HEAD_TOWARD_FULL = 7;
constexpr uint8_t PAIMAN_RUN_AWAY = 8;
constexpr uint8_t PAIMAN_HEAD_ON = 9;
constexpr uint8_t PAIMAN_FOLLOW_LEADER = 10;
constexpr uint8_t PAIMAN_SETUP_ATTACK = 11;
constexpr uint8_t PAIMAN_ATTACK = 12;
constexpr uint8_t PAIMAN_ZOOM = 13;
constexpr uint8_t PAIMAN_DIVE = 14;
constexpr uint8_t PAIMAN_SPLIT_S_DIVE = 15;
constexpr uint8_t PAIMAN_SPEED_AWAY = 16;
constexpr uint8_t PAIMAN_ESCORT = 17;
constexpr uint8_t PAIMAN_BOARD = 18;
constexpr uint8_t PAIMAN_AWAIT_BOARDING = 19;
constexpr uint8_t PAIMAN_HEAD_TOWARD = 20;
constexpr uint8_t PAIMAN_INTO_HYPERSPACE = 21;
constexpr uint8_t PAIMAN_OUT_OF_HYPERSPACE = 22;
constexpr uint8_t PAIMAN_WARHEAD_ATTACK = 23;
constexpr uint8_t PAIMAN_TURN_AWAY = 24;
constexpr uint8_t PAIMAN_HOLD = 25;
constexpr uint8_t PAIMAN_OUT_OF_HANGAR = 26;
constexpr uint8_t PAIMAN_EVASIVE_DIVE = 27;
constexpr uint8_t PAIMAN_AVOID_STARSHIP = 28;

typedef uint16_t (*PaiManeuverFn)(void);

extern PaiManeuverFn const g_maneuverInitFunctions[PAIMAN_MANEUVERS];
extern PaiManeuverFn const g_maneuverFunctions[PAIMAN_MANEUVERS];
extern PaiManeuverFn g_currentManeuverInitFunction, g_currentManeuverFunction;

extern const uint16_t g_aiTurnAwayStateDelayBySkill[3];
extern const int16_t g_escortSideOffsets[PAIMAN_STATIONS];
extern const int16_t g_escortUpOffsets[PAIMAN_STATIONS];
extern const int16_t g_escortForwardOffsets[PAIMAN_STATIONS];
extern const uint16_t g_hyperspaceExitSpeedByPhase[11];

// Starts the maneuver in the craft's maneuver field.
void paiman_initmaneuver(void);
// Turn toward the desired heading already stored, at `rate`.
void paiman_setturn(uint16_t rate);
// Every engine of the craft's type gets the throttle.
void paiman_setpower(uint16_t slot, uint16_t throttle);
// Level off: pitch toward level, roll toward 0, no heading request.
void paiman_controlplane(void);
// Fly toward the aim point, `offset` added to the bearing (0x8000 flies
// away); with `pitch` also toward its pitch.
void paiman_setflighttotarget(uint16_t offset, int pitch);
// The route's next waypoint becomes the target.
void paiman_gonextwaypoint(uint16_t slot);
// The fire-solution aim point for the target into the craft's aim point.
void paiman_calcplanelead(uint16_t reference);
// Aim at the target (led or direct) with heading, pitch and full power.
void paiman_attacktarget(uint16_t offset);
// The re-aim steps of turn inside and turn away, and one jink.
void paiman_setnewturninside(uint16_t fallback);
void paiman_setnewturnaway(uint16_t fallback);
void paiman_setjink(uint16_t slot);
// The formation station: the push toward the craft's place beside its
// leader; returns the push z it set.
int32_t paiman_calcformation(void);

// The maneuver routines (entered through the tables).
uint16_t paiman_initturninsidemaneuver(void);
uint16_t paiman_turninsidemaneuver(void);
uint16_t paiman_initsplitsmaneuver(void);
uint16_t paiman_splitsmaneuver(void);
uint16_t paiman_initimmelmannmaneuver(void);
uint16_t paiman_immelmannmaneuver(void);
uint16_t paiman_initscissorsmaneuver(void);
uint16_t paiman_scissorsmaneuver(void);
uint16_t paiman_initrendezvousmaneuver(void);
uint16_t paiman_rendezvousmaneuver(void);
uint16_t paiman_initcruisemaneuver(void);
uint16_t paiman_cruisemaneuver(void);
uint16_t paiman_initheadtowardfullmaneuver(void);
uint16_t paiman_headtowardfullmaneuver(void);
uint16_t paiman_initrunawaymaneuver(void);
uint16_t paiman_runawaymaneuver(void);
uint16_t paiman_initheadonattackmaneuver(void);
uint16_t paiman_headonattackmaneuver(void);
uint16_t paiman_followleadermaneuver(void);
uint16_t paiman_initsetupattackmaneuver(void);
uint16_t paiman_setupattackmaneuver(void);
uint16_t paiman_attackmaneuver(void);
uint16_t paiman_initzoommaneuver(void);
uint16_t paiman_zoommaneuver(void);
uint16_t paiman_initdivemaneuver(void);
uint16_t paiman_zoommaneuver_2(void);
uint16_t paiman_initsplitsdivemaneuver(void);
uint16_t paiman_initspeedawaymaneuver(void);
uint16_t paiman_speedawaymaneuver(void);
uint16_t paiman_escortmaneuver(void);
uint16_t paiman_initboardmaneuver(void);
uint16_t paiman_boardmaneuver(void);
uint16_t paiman_initawaitboardmaneuver(void);
uint16_t paiman_awaitboardmaneuver(void);
uint16_t paiman_initheadtowardmaneuver(void);
uint16_t paiman_headtowardmaneuver(void);
uint16_t paiman_initintohyperspacemaneuver(void);
uint16_t paiman_intohyperspacemaneuver(void);
uint16_t paiman_initoutofhyperspacemaneuver(void);
uint16_t paiman_outofhyperspacemaneuver(void);
uint16_t paiman_initturnawaymaneuver(void);
uint16_t paiman_turnawaymaneuver(void);
uint16_t paiman_initoutofhangarmaneuver(void);
uint16_t paiman_outofhangarmaneuver(void);
uint16_t paiman_initavoidstarshipmaneuver(void);
