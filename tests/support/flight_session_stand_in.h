// The flight session's services for a test that starts a flight session
// without the flight's own modules: every entry filled, each doing nothing
// and answering no (no mission read, no recording, no checkpoint, no
// hyperspace arrival, no CD, no key). A test replaces the entries it follows.
#pragma once
#include "port/config/preferences.h"
#include "port/flight/flight_frame.h"
#include "port/flight/flight_mode.h"
#include "port/flight/flight_sim.h"

namespace vantis_test {

KsFlightSimServices QuietFlightSession();

// Registers QuietFlightSession for its lifetime.
class QuietFlightSessionRegistered {
 public:
  QuietFlightSessionRegistered();
  ~QuietFlightSessionRegistered();
  QuietFlightSessionRegistered(const QuietFlightSessionRegistered&) = delete;
  QuietFlightSessionRegistered& operator=(const QuietFlightSessionRegistered&) = delete;
};

// The flight frame's services the same way: every step does nothing, every
// query answers no (no surface, no course, no sounds, no records left), the
// recording viewer's variables are the stand-in's own.
KsFlightFrameServices QuietFlightFrame();

// What the preferences reach in the game, the same way: the sound steps and
// the flight's own step do nothing, the display mode goes nowhere, the
// gameplay switches and the recording's limits are the stand-in's own.
KsPreferencesHooks QuietPreferences();

// Registers QuietPreferences for its lifetime.
class QuietPreferencesRegistered {
 public:
  QuietPreferencesRegistered();
  ~QuietPreferencesRegistered();
  QuietPreferencesRegistered(const QuietPreferencesRegistered&) = delete;
  QuietPreferencesRegistered& operator=(const QuietPreferencesRegistered&) = delete;
};

// A flight engine the same way, for a test whose flight code reaches the
// flight mode's engine steps without following them: every step does
// nothing, the display and the models load, no countdown runs, no surface
// and no course are in play.
KsFlightModeEngine QuietFlightEngine();

// The flight mode's sounds the same way: no effects load, no DOS music
// system, the flight mode's own handles.
KsFlightSoundServices QuietFlightSounds();

// Binds QuietFlightEngine as both engines and QuietFlightSounds for its
// lifetime (a test that follows them binds its own over them).
class QuietFlightModeBound {
 public:
  QuietFlightModeBound();
  ~QuietFlightModeBound();
  QuietFlightModeBound(const QuietFlightModeBound&) = delete;
  QuietFlightModeBound& operator=(const QuietFlightModeBound&) = delete;
};

}  // namespace vantis_test
