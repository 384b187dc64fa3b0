// The 1998 code's start-up settings, set from the switch string by the
// start-up task (port/session/startup) and read by the display, the flight
// and the 1998 code.
#pragma once
#include <cstdint>

extern int g_flightTrainCourseRequested;
extern int g_flightConfDirectInput;
extern int g_flightConfSfxEnabled;
extern int g_flightConfMusicEnabled;
extern int g_flightConfVoiceEnabled;
extern int g_flightConfFlicker;
extern int g_flightFullscreen;
extern int g_flightPageFlip;
extern int g_SoftwareCursor;
extern int g_useHardware3D;
extern int g_joystickCalibrationInitialized;
extern char g_installDriveLetter;
extern char g_currentMissionFile[260];
extern void* g_flightMainWindow;
extern uint32_t g_flightStartupTimeMs;  // host clock in milliseconds at start-up
