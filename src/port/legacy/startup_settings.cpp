/*
 * Defines the storage of the start-up settings; each one starts as zero, empty or null, so a
 * switch that nobody sets reads as off.
 */
#include "port/legacy/startup_settings.h"

int g_flightTrainCourseRequested = 0;
int g_flightConfDirectInput = 0;
int g_flightConfSfxEnabled = 0;
int g_flightConfMusicEnabled = 0;
int g_flightConfVoiceEnabled = 0;
int g_flightConfFlicker = 0;
int g_flightFullscreen = 0;
int g_flightPageFlip = 0;
int g_SoftwareCursor = 0;
int g_useHardware3D = 0;
int g_joystickCalibrationInitialized = 0;
char g_installDriveLetter = 0;
char g_currentMissionFile[260] = "";
void* g_flightMainWindow = nullptr;
uint32_t g_flightStartupTimeMs = 0;
