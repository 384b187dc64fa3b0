// The flight mode and the dispatch to the two flight engines. Everything
// outside the engines goes through here: the module asks the object-type
// module which engine the active flight uses and calls that engine's
// operation. It also owns the flight mode itself: activating a flight (the
// edition's profile, flight timing, object types, the capture's mission and
// the framework's tick period), deactivating it, and suspending it while the
// in-flight menus run over a flight that is to be resumed.
#pragma once
#include <cstddef>
#include <cstdint>

// One engine's operations. The engines are bound by the product once they
// exist; a null table or entry does nothing.
struct KsFlightModeEngine {
  void (*init_buffers)(void);
  void (*load_resources)(void);
  void (*free_resources)(void);  // the engine's own part, after the common one
  void (*load_panel)(void);
  void (*set_panel_view)(int view);
  void (*apply_panel_view)(int view, int second);
  void (*update_course_bonus)(void);
  void (*update_screen)(void);
  void (*update_animation)(void);
  void (*reset_assets)(void);           // the DOS engine's asset state; null for the 1998 flight
  uint16_t (*countdown_timer)(int i);  // the flight's global countdown timers
  // The DOS engine's buffers, which this module sets up in place of
  // init_buffers: its display, its input-record cursor and buffer start (null
  // when no buffer) and its flight sound effects.
  int (*display_init)(char* message, size_t capacity);
  void (*set_replay_buffer)(uint8_t* buffer);
  void (*load_sounds)(void);
};

// The DOS engine's input-record buffer: 1,024 records of 13 bytes.
enum : size_t { KS_FLIGHT_MODE_REPLAY_BYTES = 13312 };

void KsFlightMode_Bind(const KsFlightModeEngine* sim, const KsFlightModeEngine* dos);

// Flight mode.
int KsFlightMode_IsSuspended(void);
void KsFlightMode_Suspend(void);
void KsFlightMode_DiscardSuspended(void);
int KsFlightMode_PrepareMission(char* message, size_t capacity);
int KsFlightMode_Activate(char* message, size_t capacity);
void KsFlightMode_Deactivate(void);
void KsFlightMode_ReleaseMission(void);
void KsFlightMode_ReportError(const char* text);
// Fails the port with "Kestra <year> <subject>: <message>", the year being
// the mission's flight edition's; the caller then abandons its work.
void KsFlightMode_ResourceError(const char* subject, const char* message);
const uint8_t* KsFlightMode_ReplayBuffer(void);  // null when no DOS flight is loaded

// Engine dispatch.
void KsFlightMode_InitBuffers(void);
void KsFlightMode_LoadResources(void);
void KsFlightMode_FreeResources(void);
void KsFlightMode_LoadPanel(void);
void KsFlightMode_SetPanelView(int view);
void KsFlightMode_ApplyPanelView(int view, int second);
void KsFlightMode_UpdateCourseBonus(void);
void KsFlightMode_UpdateScreen(void);
void KsFlightMode_UpdateAnimation(void);
