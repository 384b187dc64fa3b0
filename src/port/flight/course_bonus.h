// The proving-ground course bonus: when the player passes the last gate, the
// collision pass suspends itself (gate_collision) and a task of its own
// counts the remaining course time into bonus points, one second every 4
// game ticks, so each step shows on screen. When the count-up ends the
// collision pass resumes and takes its saved gate-collision context back once.
#pragma once
#include <cstdint>

// What the bonus reaches in the flight engine and sound, registered once by
// the program; every entry is filled (the start's link check sees to it).
// The count-up is paced by the framework's elapsed-period clock, as the
// frame loop is.
struct KsCourseBonusServices {
  uint8_t* clock_minutes;  // the course countdown
  uint8_t* clock_seconds;
  uint16_t* bonus_points;
  int32_t* score;
  int32_t* message_argument;
  void (*message)(int number);         // in-flight message
  void (*load_next_course)(void);
  void (*trigger_sound)(int effect, int channel);
};
void KsCourseBonus_SetServices(const KsCourseBonusServices* services);  // null: unregistered
const KsCourseBonusServices* KsCourseBonus_Services(void);
// Back to idle without running any task end (tests and a new flight); also
// resets the gate-collision hand-over and the collision loop's suspension.
void KsCourseBonus_Reset(void);

// For the gate-collision hand-over: shows the bonus start and pushes the
// count-up task, which takes its first step at once. 1: the task runs; 0: the
// bonus was settled at once, the port quit, or the stack was full (the port
// failed).
int KsCourseBonus_Start(void);
// The edition of the active flight profile (0 without one).
uint32_t KsCourseBonus_ActiveEdition(void);
