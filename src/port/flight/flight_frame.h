// One game frame of a flight, cut into stages so that it can stop in the
// middle and go on in the next host frame: when too few game ticks have
// passed, when the player's input waits (pause, the recording viewer), or
// when a course bonus interrupts the collision pass. The flight session task
// steps it once per host frame; playback of a recording runs the same loop.
//
// The stages keep the 1998 flight's frame order: frame length, player input,
// the world step and the picture, collisions, then movement, animation,
// mission logic, messages, music and sounds and the flip of the display.
#pragma once
#include <cstdint>

#include "port/flight/flight_input.h"

// The 1998 flight code's clock variables, shared with it.
extern uint16_t g_flightAccumulatedTicks;     // game ticks gathered since the last frame
extern uint16_t g_previousFrameMeasuredTicks;
extern uint8_t calcframerate;                 // measure the frame length; cleared after pauses
extern uint8_t g_showSimStepScale;            // draw the step scale readout

// The blinking oscillator of the 1998 code: 0..4, one step every tenth
// reference period.
struct KsFlightOscillator {
  uint8_t counter;
  int8_t value;
  int8_t direction;
};
extern KsFlightOscillator g_flightOscillator;

// Kept in the calling task's state.
struct KsFlightFrame {
  int32_t state;          // next stage: 0 measure, 1 input, 2 advance, 3 collisions, 4 movement and logic
  int32_t input_pending;  // the input could not finish this frame
  KsFlightInputState input;
  int32_t captured;       // a picture was drawn (a capture view is open)
};

// What a frame runs in the flight simulation and the recording: registered
// once by the program, every entry filled (the start's link check sees to
// it).
struct KsFlightFrameServices {
  // Input: the craft code's user interface, which reads the player's input
  // through KsFlightFrame_UpdateInput.
  void (*user_interface)(void);
  // The world step.
  void (*update_time)(void);
  void (*update_flight_groups)(void);
  void (*update_craft_ai)(void);
  void (*update_surface_guns)(void);
  void (*update_course_guns)(void);
  void (*weapons_fire)(void);
  void (*craft_dynamics)(void);
  void (*update_panel)(void);  // the cockpit panel, under the display lock
  // The part of the panel's update that changes the flight (the player's
  // lost target): a frame played back from a recording draws no panel but
  // runs this at the panel's place.
  void (*target_upkeep)(void);
  void (*check_debris)(void);
  void (*collisions)(void);    // suspends itself through the collision loop record
  void (*move_objects)(void);
  void (*mission_logic)(void);
  void (*update_messages)(void);
  // A line of the program's own for the flight's message band (a posted
  // notice, below); the text outlives the call.
  void (*show_notice)(const char* text);
  void (*update_music_state)(void);
  void (*play_speech_queue)(void);
  void (*check_flyby)(void);
  void (*update_engine_loop)(void);
  void (*flip)(void);
  void (*blit_render_surface)(void);
  void (*clear_frame_buffers)(void);
  void (*draw_step_scale)(uint16_t scale);  // the readout in its HUD layer
  // The simulation's state.
  int (*surface_active)(void);  // the battle station's surface is in play
  int (*course)(void);          // the mission is a proving-ground course
  int (*debris_enabled)(void);
  int (*sounds_loaded)(void);   // the flight sound effects are loaded
  int (*speech_queued)(void);
  int (*hardware_3d)(void);
  // Recording playback: 1 when `count` more input records can be read, else
  // 0 with the recording's error text.
  int (*require_records)(uint32_t count);
  const char* (*replay_error)(void);
  // The recording viewer's variables.
  uint8_t* replay_event_consumed;
  uint8_t* fast_forward;
  int32_t* fast_forward_timer;  // game ticks
};
void KsFlightFrame_SetServices(const KsFlightFrameServices* services);  // null: unregistered
const KsFlightFrameServices* KsFlightFrame_Services(void);

// 1 when the frame completed or was ended, 0 when it must wait and be called
// again (the frame keeps its stage).
int KsFlightFrame_TickState(KsFlightFrame* frame);
// All ones while the frame is part-run or a recording plays; else the
// microseconds until the next frame's ticks have accumulated (0 when they have).
uint64_t KsFlightFrame_NextWakeDelayUs(const KsFlightFrame* frame);
// After loading or a pause: the game clock starts again from now.
void KsFlightFrame_ResumeClock(void);
// Each frame, before the game runs: whether the presentation needs a classic
// picture of the flight it does not have (a paused flight then draws one).
void KsFlightFrame_SetClassicWanted(int wanted);
// A line the program tells the player in the flight's own message band: it
// is shown by the next frame's movement step, beside the flight's own
// messages, after the lines posted before it (two wait at most; more are
// lost). `text` must outlive the flight (a constant); null withdraws every
// line not yet shown.
void KsFlightFrame_PostNotice(const char* text);
// Called by the craft code's user interface during the input stage.
void KsFlightFrame_UpdateInput(void);
// Abandons a part-run frame.
void KsFlightFrame_CancelState(KsFlightFrame* frame);
// The same on the legacy per-frame entry's own frame; the port calls it at shutdown.
void KsFlightFrame_Cancel(void);
// The oscillator's start: value 4, counter 0.
void KsFlightFrame_ResetOscillator(void);
