// The input bridge: turns the platform's per-frame input snapshot into what
// the ported game reads: the framework's key queue with BIOS-style shift
// flags, the one-byte flight command queue, the pointer in scene coordinates
// and the joystick state. Each frame it routes the keyboard to exactly one
// consumer: the menus, gameplay, or nobody.
#pragma once
#include <cstdint>

struct OstrelInputSnapshot;
struct KsInputJoystickState;

enum : int32_t {
  KS_INPUT_ROUTE_MENUS = 0,
  KS_INPUT_ROUTE_GAMEPLAY = 1,
  KS_INPUT_ROUTE_SUPPRESSED = 2,
};

enum : uint16_t {
  KS_INPUT_RIGHT_SHIFT = 1,
  KS_INPUT_LEFT_SHIFT = 2,
  KS_INPUT_CTRL = 4,
  KS_INPUT_ALT = 8,
};

// What the bridge asks of the flight session, the settings overlay, the
// presentation and the 1998 code's input layer, all above the port's input.
// The application fills every entry before the port starts; an entry asked
// for while null is a binding fault that stops the program, naming it.
struct KsInputServices {
  // The platform's current snapshot (the program's is Ostrel_InputSnapshot).
  const OstrelInputSnapshot* (*snapshot)(void);
  int (*flight_active)(void);          // a flight session exists
  int (*player_control)(void);         // the flight is under player control
  int (*flight_paused)(void);
  int (*frontend_active)(void);        // the front-end task exists
  // Maps the snapshot's pointer into the scene inside the classic picture;
  // 1 inside, 0 outside (the position is then clamped to the picture).
  int (*mouse_to_scene)(const OstrelInputSnapshot* snapshot, int32_t* x, int32_t* y);
  void (*request_settings)(int page);  // opens the settings overlay on a page
  int (*settings_overlay)(void);       // the program has a settings overlay to open
  int (*pointer_suppressed)(void);     // the presentation hides the classic pointer
  void (*warp_scene)(int32_t x, int32_t y);
  int (*settings_open)(void);          // the settings overlay is open
  int (*frontend_layer_shown)(void);   // the classic frame shows the framework's layer
  int (*film_save_pending)(void);
  int (*text_entry_active)(void);      // a pilot-name field is in the active input list
  // The 1998 code's input state, which only the application reaches.
  // Empties its DirectInput keyboard's buffer and clears its Shift, Control
  // and Alt flags.
  void (*flush_raw_keyboard)(void);
  // Clears its joystick's calibration flags and cached buttons, so that its
  // next poll calibrates against the controllers present now.
  void (*reset_legacy_joystick)(void);
  // Its joystick polling is suppressed: the framework's joystick read
  // answers what it answered last.
  int (*joystick_polling_suppressed)(void);
  // Its joystick's cached buttons, which the framework's read keeps.
  uint32_t (*legacy_joystick_buttons)(void);
  void (*set_legacy_joystick_buttons)(uint32_t buttons);
  // Puts its current, previous and cursor mouse positions (scene
  // coordinates) at the pointer.
  void (*legacy_mouse_position)(int32_t x, int32_t y);
};

// Copies the services in (null: none).
void KsInput_SetServices(const KsInputServices* services);
const KsInputServices* KsInput_Services(void);
// Logs the entry asked for with no such service registered and stops the
// program.
[[noreturn]] void KsInput_MissingService(const char* entry);
template <typename Entry>
Entry KsInput_CheckService(Entry entry, const char* name) {
  if (!entry) KsInput_MissingService(name);
  return entry;
}
// An entry of the registered services, to be called: KS_INPUT(flight_paused)().
#define KS_INPUT(entry) (KsInput_CheckService(KsInput_Services()->entry, #entry))

void KsInput_Init(void);
void KsInput_Shutdown(void);
void KsInput_Reset(void);
void KsInput_ClearCommands(void);
// Empties the 1998 code's DirectInput keyboard and clears its modifiers.
void KsInput_FlushRawKeyboard(void);
void KsInput_ResetPointer(void);
void KsInput_SetPointer(int32_t x, int32_t y);
void KsInput_BeginFrame(const OstrelInputSnapshot* snapshot, int suppressed, int64_t elapsed_us);
int32_t KsInput_ReconcileKeyboard(void);
int32_t KsInput_Route(void);
int KsInput_GameplayActive(void);

uint16_t KsInput_KeyPending(void);
uint16_t KsInput_ReadKey(void);
uint16_t KsInput_Modifiers(void);
void KsInput_MousePosition(uint16_t* buttons, uint16_t* x, uint16_t* y);
void KsInput_MouseMovement(int16_t* dx, int16_t* dy);
// Where the cursor layer draws the game's pointer, in the framework's
// logical screen: while the framework's device input is open its live
// pointer plus the motion it has not read yet, else the scene pointer.
void KsInput_CursorPosition(int32_t* x, int32_t* y);

void KsInput_QueueFlightKey(uint16_t code);
int KsInput_FlightKeyPending(void);
uint8_t KsInput_ReadFlightKey(void);
int KsInput_CanReacquireKeyboard(void);

uint32_t KsInput_JoystickRead(int32_t* x, int32_t* y, int32_t* throttle, int16_t joystick);
// The winmm joystick source: copies the joystick state, 1 while a configured
// controller is present.
int KsInput_JoystickSource(KsInputJoystickState* out, void* user);

void KsInput_ApplySettings(const OstrelInputSnapshot* snapshot);

// The 1998 edition's window-message key state of the frame: 1 while the
// Windows virtual key is down; the last virtual key released (0 none).
int KsInput_VirtualKeyDown(int virtual_key);
int KsInput_LastReleasedVirtualKey(void);
// Windows virtual key of a host key, 0 for none.
int KsInput_VirtualKey(int host_key);

int KsInput_SettingsShortcutAllowed(void);
int KsInput_RendererShortcutAllowed(void);

// The platform's current snapshot, through the services.
const OstrelInputSnapshot* KsInput_CurrentSnapshot(void);
