#include "port/input/input.h"

#include <cstdlib>
#include <cstring>

#include "ostrel/platform/input.h"
#include "ostrel/platform/log.h"
#include "port/bindings/controller_config.h"
#include "port/bindings/controller_options.h"
#include "port/bindings/keyboard_mapping.h"
#include "port/config/config.h"
#include "port/config/settings.h"
#include "port/input/controller_mapping.h"
#include "port/input/flight_controls.h"
#include "port/input/input_capture.h"
#include "port/input/mouse_flight.h"
#include "port/legacy/dinput_keys.h"
#include "port/legacy/winmm_joystick.h"
#include "varnel/xdialog.h"
#include "varnel/xio.h"
#include "varnel/xsurface.h"

namespace {

constexpr uint16_t kNoKey = 0xFFFF;
constexpr uint32_t kCentre = 0x8000;
constexpr int32_t kIdleAxis = 32000;
constexpr int kShortcutEscape = 1;  // the keyboard bindings' shortcut number of Escape

// Host keys that matter to the translation (the platform's scancodes).
enum : int {
  kKeyA = 4,
  kKeyC = 6,
  kKeyZ = 29,
  kKeyReturn = 40,
  kKeyEscape = 41,
  kKeyBackspace = 42,
  kKeyTab = 43,
  kKeyF1 = 58,
  kKeyF10 = 67,
  kKeyInsert = 73,
  kKeyUp = 82,
  kKeyKeypadEnter = 88,
  kKeyLeftCtrl = 224,
  kKeyLeftShift = 225,
  kKeyLeftAlt = 226,
  kKeyRightCtrl = 228,
  kKeyRightShift = 229,
  kKeyRightAlt = 230,
};

struct Bridge {
  int32_t route = KS_INPUT_ROUTE_SUPPRESSED;
  uint16_t keys[256] = {};
  uint8_t write_index = 0, read_index = 0;
  int scan_pending = 0;
  uint8_t flight_keys[256] = {};
  uint8_t flight_write = 0, flight_read = 0;
  uint16_t modifiers = 0;
  int32_t mouse_x = 0, mouse_y = 0;
  int32_t delta_x = 0, delta_y = 0;
  int have_pointer = 0;
  uint32_t mouse_buttons = 0;
  uint32_t pending_mouse_presses = 0;
  uint32_t observed_mouse_presses = 0;
  int have_frame = 0;
  uint64_t last_frame = 0;
  const OstrelInputSnapshot* frame = nullptr;  // the snapshot last stepped
  int suppressed_frame = 1;
  KsInputJoystickState joystick = {};
  int connected = 0;
  int32_t cached_axes[3] = {};
  uint32_t devices[OSTREL_MAX_CONTROLLERS] = {};
  KsKeyboardMapping installed_keyboard = {};
  uint32_t config_generation = 0;
  uint64_t reacquire_frame = ~0ull;
  uint8_t virtual_keys[256] = {};
  int last_released_virtual_key = 0;
};

Bridge g_input;
KsInputServices g_services = {};

void CentreJoystick(KsInputJoystickState* j) {
  j->x = j->y = j->z = j->r = kCentre;
  j->buttons = 0;
  j->button_count = 2;
  j->pov = -1;
  j->has_pov = 1;
  j->name = "Vantis Controllers";
}

// Windows virtual keys of host keys 4..99.
const uint8_t kVirtualKeys[96] = {
    65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,   // A..P
    81,  82,  83,  84,  85,  86,  87,  88,  89,  90,                                 // Q..Z
    49,  50,  51,  52,  53,  54,  55,  56,  57,  48,                                 // 1..0
    13,  27,  8,   9,   32,  189, 187, 219, 221, 220,                                // Return..Backslash
    0,                                                                               // non-US hash
    186, 222, 192, 188, 190, 191, 20,                                                // Semicolon..Caps Lock
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123,                      // F1..F12
    44,  145, 19,  45,  36,  33,  46,  35,  34,  39,  37,  40,  38,                  // Print Screen..Up
    0,   0,   0,   0,   0,                                                           // Num Lock, keypad / * - +
    13,                                                                              // keypad Enter
    97,  98,  99,  100, 101, 102, 103, 104, 105, 96,                                 // keypad 1..9, 0
    0,                                                                               // keypad period
};
const uint8_t kModifierVirtualKeys[8] = {162, 160, 164, 91, 163, 161, 165, 92};  // 224..231

void UpdateVirtualKeys(const OstrelInputSnapshot* s) {
  Bridge& b = g_input;
  std::memset(b.virtual_keys, 0, sizeof b.virtual_keys);
  b.last_released_virtual_key = 0;
  for (int key = 0; key < OSTREL_KEY_COUNT; key++) {
    int vk = KsInput_VirtualKey(key);
    if (!vk || KsInputCapture_KeyBlocked(key)) continue;
    // A key pressed and released between two frames is down for this frame,
    // so that a reader of the held keys sees the tap too.
    if (s->key_down[key] || s->key_pressed[key]) b.virtual_keys[vk] = 1;
    if (s->key_released[key]) b.last_released_virtual_key = vk;
  }
  b.virtual_keys[16] = b.virtual_keys[160] | b.virtual_keys[161];
  b.virtual_keys[17] = b.virtual_keys[162] | b.virtual_keys[163];
  b.virtual_keys[18] = b.virtual_keys[164] | b.virtual_keys[165];
}

void ClearKeyQueue() {
  g_input.read_index = g_input.write_index;
  g_input.scan_pending = 0;
}

void ClearQueues() {
  ClearKeyQueue();
  g_input.flight_read = g_input.flight_write;
}

// Overflow keeps only the newest code: the queue is emptied first. An
// auto-repeat of the code that still waits unread at the end of the queue
// is dropped, so a held key never piles up behind a slow screen; every key
// the player pressed is queued, however quickly the presses follow.
void PushKey(uint16_t code, bool repeat = false) {
  Bridge& b = g_input;
  if (repeat && b.read_index != b.write_index && b.keys[(uint8_t)(b.write_index - 1)] == code) return;
  if ((uint8_t)(b.write_index + 1) == b.read_index) ClearKeyQueue();
  b.keys[b.write_index++] = code;
}

void PushFlightKey(uint8_t code) {
  Bridge& b = g_input;
  if ((uint8_t)(b.flight_write + 1) == b.flight_read) {
    Ostrel_LogWarn("ks.input", "Flight command queue is full");
    return;
  }
  b.flight_keys[b.flight_write++] = code;
}

int FlightCodeQueued(unsigned code) { return code != 0 && code != 130 && code != 131 && code != 133 && code != 136; }

void ClearPointerState() {
  g_input.have_pointer = 0;
  g_input.delta_x = g_input.delta_y = 0;
  g_input.mouse_buttons = 0;
  g_input.pending_mouse_presses = 0;
  g_input.observed_mouse_presses = 0;
}

// Everything a change of route (or of the bindings) empties: keys held now
// are withheld until released, so nothing pressed for one consumer reaches
// another.
// `frame_start`: the route changes before anyone read the frame's input,
// so the keys pressed in it are the new route's; later in a frame the old
// route had them, and every key held is withheld.
void ResetForRouteChange(const OstrelInputSnapshot* s, bool frame_start) {
  if (frame_start)
    KsInputCapture_BlockKeysHeldBefore(s);
  else
    KsInputCapture_BlockHeldKeys(s);
  KsInput_ResetPointer();
  ClearQueues();
  KsInput_FlushRawKeyboard();
  KsKeyboardMapping_Suspend();
  KsControllerMapping_ReleaseCommands();
  KsFlightControls_Reset();
  KsMouseFlight_Reset();
}

// Framework key code of a key-down event in the menus, 0 for none.
uint16_t FrameworkKey(int key, uint16_t mods) {
  static const uint16_t kFunction[10] = {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00,
                                         0x4000, 0x4100, 0x4200, 0x4300, 0x4400};
  static const uint16_t kNavigation[10] = {0x5200, 0x4700, 0x4900, 0x5300, 0x4F00,
                                           0x5100, 0x4D00, 0x4B00, 0x5000, 0x4800};
  // Scan codes of A..Z, for Alt+letter.
  static const uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (key == kKeyReturn || key == kKeyKeypadEnter) return 13;
  if (key == kKeyEscape) return 27;
  if (key == kKeyBackspace) return 8;
  if (key == kKeyTab) return (mods & OSTREL_MOD_SHIFT) ? 0x0F00 : 9;
  if (key >= kKeyF1 && key <= kKeyF10) return kFunction[key - kKeyF1];
  if (key >= kKeyInsert && key <= kKeyUp) return kNavigation[key - kKeyInsert];
  if (key >= kKeyA && key <= kKeyZ) {
    if (mods & OSTREL_MOD_CTRL) return (uint16_t)(key - kKeyA + 1);
    if (mods & OSTREL_MOD_ALT) return (uint16_t)(kLetterScan[key - kKeyA] << 8);
  }
  return 0;
}

// The 1998 edition's flight code of a key in the menus, 0 for none.
uint8_t MenuFlightCode(int key, uint16_t mods) {
  int code = KsDinputKeys_FromHostKey(key);
  if (!code) return 0;
  const std::array<uint8_t, 256>& table = (mods & OSTREL_MOD_SHIFT) ? g_dinputShiftKeyCodeTable
                                          : (mods & OSTREL_MOD_CTRL) ? g_dinputCtrlKeyCodeTable
                                          : (mods & OSTREL_MOD_ALT)  ? g_dinputAltKeyCodeTable
                                                                     : g_dinputKeyCodeTable;
  uint8_t result = table[code];
  return result >= 253 ? 0 : result;
}

// Unicode code points that Windows-1252 places at 0x80..0x9F (0 where it
// places none).
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int Cp1252Byte(uint32_t cp) {
  if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) return (int)cp;
  for (int i = 0; i < 32; i++)
    if (kCp1252High[i] && kCp1252High[i] == cp) return 0x80 + i;
  return 0;
}

// The next character of typed UTF-8 text from *at as a Windows-1252 byte:
// 0 for a sequence that has none (four-byte sequences, outside the Basic
// Multilingual Plane, and a sequence with a bad continuation, the offending
// byte included), -1 at the end of the text.
int NextTextByte(const char* text, uint32_t length, uint32_t* at) {
  const uint8_t* s = (const uint8_t*)text;
  uint32_t& i = *at;
  while (i < length) {
    uint8_t lead = s[i++];
    uint32_t cp;
    int more;
    if (lead < 0x80) {
      cp = lead;
      more = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      cp = lead & 0x1F;
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      cp = lead & 0x0F;
      more = 2;
    } else {
      continue;
    }
    if (i + (uint32_t)more > length) {
      i = length;
      return -1;
    }
    for (int n = 0; n < more; n++) {
      uint8_t c = s[i++];
      if ((c & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (more == 2 && cp < 0x800) return 0;
    return Cp1252Byte(cp);
  }
  return -1;
}

// 1 for a key whose press types a character (letters, digits, space,
// punctuation, the keypad's characters) unless Ctrl or Alt is held.
bool TypesText(const OstrelKeyEvent& e) {
  if (e.modifiers & (OSTREL_MOD_CTRL | OSTREL_MOD_ALT)) return false;
  const int k = e.scancode;
  return (k >= 4 && k <= 39) || (k >= 44 && k <= 56) || (k >= 84 && k <= 87) || (k >= 89 && k <= 100) || k == 103;
}

// A pointer found anew (after a reset) is where the 1998 code's mouse is,
// and the framework's while its device input is open.
void PlacePointer(int32_t x, int32_t y) {
  KS_INPUT(legacy_mouse_position)(x, y);
  if (xio_Is_Mouse_Input()) xio_Place_Mouse_Position((int16_t)x, (int16_t)y);
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// Pointer and buttons for the frame: the three buttons in the game's order
// left, right, middle.
void UpdatePointer(const OstrelInputSnapshot* s) {
  Bridge& b = g_input;
  int32_t x = 0, y = 0;
  int inside = KS_INPUT(mouse_to_scene)(s, &x, &y);
  if (!inside) KsInputCapture_BlockMouseButtons(s->buttons_down | s->buttons_pressed);
  if (b.have_pointer) {
    b.delta_x += x - b.mouse_x;
    b.delta_y += y - b.mouse_y;
  } else {
    KS_INPUT(legacy_mouse_position)(x, y);
  }
  b.mouse_x = x;
  b.mouse_y = y;
  b.have_pointer = 1;
  b.mouse_buttons = 0;
  static const uint32_t kHostMask[3] = {1, 4, 2};
  uint32_t down = KsInputCapture_FilterMouseButtons(s->buttons_down);
  uint32_t pressed = KsInputCapture_FilterMouseButtons(s->buttons_pressed);
  if (!inside) return;
  for (int i = 0; i < 3; i++) {
    if (down & kHostMask[i]) b.mouse_buttons |= 1u << i;
    if (pressed & kHostMask[i]) b.pending_mouse_presses |= 1u << i;
  }
}

uint16_t HeldModifiers(const OstrelInputSnapshot* s) {
  uint16_t m = 0;
  if (s->key_down[kKeyRightShift]) m |= KS_INPUT_RIGHT_SHIFT;
  if (s->key_down[kKeyLeftShift]) m |= KS_INPUT_LEFT_SHIFT;
  if (s->key_down[kKeyLeftCtrl] || s->key_down[kKeyRightCtrl]) m |= KS_INPUT_CTRL;
  if (s->key_down[kKeyLeftAlt] || s->key_down[kKeyRightAlt]) m |= KS_INPUT_ALT;
  return m;
}

// The joystick state from the controllers' menu view: a centred stick axis
// takes the hat instead.
void BuildJoystick() {
  KsInputJoystickState& j = g_input.joystick;
  CentreJoystick(&j);
  if (!g_input.connected || g_input.route == KS_INPUT_ROUTE_SUPPRESSED) return;
  j.x = (uint32_t)((KsControllerMapping_MenuAxis(0) + 128) * 256);
  j.y = (uint32_t)((KsControllerMapping_MenuAxis(1) + 128) * 256);
  j.r = (uint32_t)((KsControllerMapping_MenuAxis(2) + 128) * 256);
  j.buttons = KsControllerMapping_MenuButtons();
  uint32_t hat = KsControllerMapping_MenuHat();
  if (j.x == kCentre) j.x = (hat & 2) ? 0xFFFF : (hat & 8) ? 0 : kCentre;
  if (j.y == kCentre) j.y = (hat & 4) ? 0xFFFF : (hat & 1) ? 0 : kCentre;
  uint16_t throttle = 0;
  if (KsControllerMapping_ThrottleSample(&throttle, nullptr)) j.z = throttle;
  j.pov = (hat & 1) ? 0 : (hat & 2) ? 1 : (hat & 4) ? 2 : (hat & 8) ? 3 : -1;
}

uint32_t TextLength(const OstrelInputSnapshot* s) {
  return s->text_length < OSTREL_TEXT_CAPACITY ? s->text_length : (uint32_t)OSTREL_TEXT_CAPACITY;
}

// Queues the frame's typed text from *at on.
void QueueText(const OstrelInputSnapshot* s, uint32_t* at) {
  for (int byte; (byte = NextTextByte(s->text, TextLength(s), at)) >= 0;)
    if (byte) PushKey((uint16_t)byte);
}

// Queues the frame's menu keys and typed text in the order they were made.
// The platform hands the text over as one string beside the key events, so
// each key-down of a key that types a character takes the next character of
// the text at its place among the keys; text no key claims follows them.
// Typed letters and arrow keys of one frame (a quick typist's name and the
// keys that move on) so reach the screen in the order of the keyboard.
// Returns 1 when the step must end at once (Alt+C opened the controller page).
int TranslateMenuKeys(const OstrelInputSnapshot* s, bool with_text) {
  uint32_t at = 0;
  for (uint16_t i = 0; i < s->key_event_count && i < OSTREL_KEY_EVENT_CAPACITY; i++) {
    const OstrelKeyEvent& e = s->key_events[i];
    if (!e.down) continue;
    const bool blocked = KsInputCapture_KeyBlocked(e.scancode) != 0;
    if (with_text && TypesText(e)) {
      // A withheld key's character is used up, never typed.
      const int byte = NextTextByte(s->text, TextLength(s), &at);
      if (byte > 0 && !blocked) PushKey((uint16_t)byte, e.repeat != 0);
    }
    if (blocked) continue;
    if (e.scancode == kKeyC && (e.modifiers & OSTREL_MOD_ALT) && !(e.modifiers & OSTREL_MOD_CTRL) &&
        KS_INPUT(frontend_active)()) {
      KS_INPUT(request_settings)(3);
      return 1;
    }
    uint8_t flight = MenuFlightCode(e.scancode, e.modifiers);
    if (FlightCodeQueued(flight)) PushFlightKey(flight);
    uint16_t code = FrameworkKey(e.scancode, e.modifiers);
    if (code) PushKey(code, e.repeat != 0);
  }
  if (with_text) QueueText(s, &at);
  return 0;
}

// Newly connected gamepads get a model with the default profile in the user's
// configuration, so that they work at once and show on the controller page.
void RecordNewGamepads(const KsSettings* settings, const OstrelInputSnapshot* s) {
  KsControllerOptions* options = (KsControllerOptions*)std::malloc(sizeof(KsControllerOptions));
  if (!options) return;
  *options = settings->controllers;
  char message[1024] = "";
  if (!KsControllerOptions_InitializeGamepads(options, &settings->gamepad_defaults, s, message, sizeof message)) {
    Ostrel_LogWarn("ks.input", "%s", message);
  } else if (!KsControllerOptions_Equals(options, &settings->controllers)) {
    OstrelConfigError err = {};
    OstrelConfigFile* user = nullptr;
    if (!OstrelConfigFile_Clone(KsConfig_UserDocument(), &user, &err) || !KsControllerConfig_Write(user, options, &err)) {
      KsSettings_FileError(&err, message, sizeof message);
      Ostrel_LogError("ks.input", "%s", message);
    } else if (!KsConfig_UpdateUser(user, 1, message, sizeof message)) {
      Ostrel_LogError("ks.input", "%s", message);
    }
    OstrelConfigFile_Destroy(user);
  }
  std::free(options);
}

}  // namespace

void KsInput_SetServices(const KsInputServices* services) {
  if (services)
    g_services = *services;
  else
    g_services = {};
}

const KsInputServices* KsInput_Services(void) { return &g_services; }

void KsInput_MissingService(const char* entry) {
  Ostrel_LogError("ks.input", "The input bridge asked for '%s' with no input services registered", entry);
  std::abort();
}

const OstrelInputSnapshot* KsInput_CurrentSnapshot(void) {
  return KS_INPUT(snapshot)();
}

void KsInput_Init(void) {
  g_input = Bridge();
  KsInput_Reset();
  const KsSettings* settings = KsConfig_Settings();
  KsControllerMapping_Init(settings ? &settings->controllers : nullptr);
  CentreJoystick(&g_input.joystick);
  KsInput_ApplySettings(KsInput_CurrentSnapshot());
  OstrelCompat_SetJoystickSource(KsInput_JoystickSource, nullptr);
}

void KsInput_Shutdown(void) {
  OstrelCompat_SetJoystickSource(nullptr, nullptr);
  KsInput_Reset();
  KsControllerMapping_Shutdown();
  g_input.connected = 0;
}

void KsInput_FlushRawKeyboard(void) {
  KS_INPUT(flush_raw_keyboard)();
}

void KsInput_ClearCommands(void) {
  ClearQueues();
  KsInput_FlushRawKeyboard();
  ClearPointerState();
  KsKeyboardMapping_Suspend();
  KsControllerMapping_ReleaseCommands();
  KsFlightControls_Reset();
  KsMouseFlight_Reset();
}

void KsInput_Reset(void) {
  KsInput_ClearCommands();
  g_input.have_frame = 0;
  g_input.modifiers = 0;
  KsInputCapture_Reset();
}

void KsInput_ResetPointer(void) {
  Bridge& b = g_input;
  ClearPointerState();
  const OstrelInputSnapshot* s = KsInput_CurrentSnapshot();
  if (s) {
    int32_t x = b.mouse_x, y = b.mouse_y;
    KS_INPUT(mouse_to_scene)(s, &x, &y);
    b.mouse_x = x;
    b.mouse_y = y;
    PlacePointer(x, y);
  }
}

void KsInput_SetPointer(int32_t x, int32_t y) {
  g_input.mouse_x = x;
  g_input.mouse_y = y;
  g_input.delta_x = g_input.delta_y = 0;
  g_input.have_pointer = 0;
}

static int32_t Reconcile(bool frame_start) {
  Bridge& b = g_input;
  const OstrelInputSnapshot* s = b.have_frame ? b.frame : nullptr;
  int32_t route;
  if (b.suppressed_frame || !s || !s->focused || KsInputCapture_IsCaptured())
    route = KS_INPUT_ROUTE_SUPPRESSED;
  else if (KS_INPUT(player_control)() && !KS_INPUT(flight_paused)() && !xdialog_Is_Active_Dialog())
    route = KS_INPUT_ROUTE_GAMEPLAY;
  else
    route = KS_INPUT_ROUTE_MENUS;
  if (route != b.route) {
    ResetForRouteChange(s, frame_start);
    b.route = route;
  }
  // The bindings ignore the keys down when they are enabled. At the start of
  // a frame that would drop the keys pressed in it, whose events come next
  // (gameplay resumed by P and a key pressed in the very next frame). A key
  // held from before brings no fresh press to act on, and is withheld
  // besides, so none is ignored there.
  KsKeyboardMapping_Enable(route == KS_INPUT_ROUTE_GAMEPLAY, frame_start ? nullptr : s);
  return b.route;
}

int32_t KsInput_ReconcileKeyboard(void) { return Reconcile(false); }

int32_t KsInput_Route(void) { return g_input.route; }
int KsInput_GameplayActive(void) { return g_input.route == KS_INPUT_ROUTE_GAMEPLAY; }

void KsInput_BeginFrame(const OstrelInputSnapshot* s, int suppressed, int64_t elapsed_us) {
  Bridge& b = g_input;
  if (!s) {
    KsInput_Reset();
    return;
  }
  if (b.have_frame && s->frame_counter == b.last_frame) return;
  b.have_frame = 1;
  b.last_frame = s->frame_counter;
  b.frame = s;
  b.suppressed_frame = suppressed ? 1 : !s->focused;

  Reconcile(true);
  KsControllerMapping_Update(s);
  KsFlightControls_UpdateThrottleContext();
  KsInputCapture_UpdateMouseCapture(s, elapsed_us);
  KsKeyboardMapping_BeginFrame(s);
  if (b.route == KS_INPUT_ROUTE_GAMEPLAY && !s->key_events_overflowed) {
    for (uint16_t i = 0; i < s->key_event_count && i < OSTREL_KEY_EVENT_CAPACITY; i++)
      KsKeyboardMapping_Event(&s->key_events[i], KsInputCapture_KeyBlocked(s->key_events[i].scancode));
    // Escape is the settings overlay's own shortcut. A program without the
    // overlay would leave it dead in flight, with no way to the in-flight
    // screens or out of the flight: the flight takes it instead.
    const int escape = KsKeyboardMapping_Trigger(s, kShortcutEscape);
    if (escape >= 0 && !KsInputCapture_KeyBlocked(escape) && !KS_INPUT(settings_overlay)()) PushFlightKey(27);
  }

  int present = KsControllerMapping_Present();
  if (present != b.connected) {
    b.connected = present;
    std::memset(b.cached_axes, 0, sizeof b.cached_axes);
    KS_INPUT(reset_legacy_joystick)();
    KsFlightControls_Reset();
  }
  BuildJoystick();

  // Start on a gamepad resumes a paused flight, as the pause key does.
  if (b.route == KS_INPUT_ROUTE_MENUS && KS_INPUT(flight_paused)())
    for (int i = 0; i < OSTREL_MAX_CONTROLLERS; i++) {
      const OstrelControllerState& c = s->controllers[i];
      if (c.connected && c.kind == 2 && (c.gamepad_buttons_pressed & (1u << 6))) PushFlightKey(112);
    }

  UpdateVirtualKeys(s);

  int withheld_held = 0;
  for (int k = 0; k < OSTREL_KEY_COUNT && !withheld_held; k++)
    if (s->key_down[k] && KsInputCapture_KeyBlocked(k)) withheld_held = 1;

  b.pending_mouse_presses &= ~b.observed_mouse_presses;
  b.observed_mouse_presses = 0;

  if (b.route == KS_INPUT_ROUTE_SUPPRESSED) {
    // Nobody reads the keyboard: what the 1998 keyboard gathered now (the
    // releases it still queues without focus) is stale by the time anyone does.
    KsInput_FlushRawKeyboard();
    std::memset(b.virtual_keys, 0, sizeof b.virtual_keys);
    ClearKeyQueue();
    b.modifiers = 0;
    KsInput_ResetPointer();
    return;
  }
  b.modifiers = HeldModifiers(s);
  // Gameplay reads its keys through the bindings, never the raw keyboard.
  if (b.route == KS_INPUT_ROUTE_GAMEPLAY) KsInput_FlushRawKeyboard();
  if (b.route == KS_INPUT_ROUTE_MENUS) {
    const bool with_text = !withheld_held && !(b.modifiers & (KS_INPUT_CTRL | KS_INPUT_ALT));
    uint32_t text_at = 0;
    if (s->key_events_overflowed) {
      ClearKeyQueue();
      if (with_text) QueueText(s, &text_at);
    } else if (TranslateMenuKeys(s, with_text))
      return;
  }
  UpdatePointer(s);
}

uint16_t KsInput_KeyPending(void) {
  Bridge& b = g_input;
  if (b.route != KS_INPUT_ROUTE_MENUS || b.read_index == b.write_index) return 0;
  uint16_t code = b.keys[b.read_index];
  return b.scan_pending ? (uint16_t)(code >> 8) : code;
}

uint16_t KsInput_ReadKey(void) {
  Bridge& b = g_input;
  if (b.route != KS_INPUT_ROUTE_MENUS || b.read_index == b.write_index) return kNoKey;
  uint16_t code = b.keys[b.read_index];
  if ((code & 0xFF) == 0) {
    // An extended key comes in two reads: 0, then its scan code.
    if (!b.scan_pending) {
      b.scan_pending = 1;
      return 0;
    }
    b.scan_pending = 0;
    b.read_index++;
    return (uint16_t)(code >> 8);
  }
  b.read_index++;
  return code;
}

uint16_t KsInput_Modifiers(void) { return g_input.modifiers; }

void KsInput_MousePosition(uint16_t* buttons, uint16_t* x, uint16_t* y) {
  Bridge& b = g_input;
  // Only a read of the buttons sees the pending clicks; a read of the
  // position alone (the system cursor's) must leave them for the game.
  if (buttons) {
    *buttons = KsInputCapture_IsCaptured() ? 0 : (uint16_t)(b.mouse_buttons | b.pending_mouse_presses);
    b.observed_mouse_presses |= b.pending_mouse_presses;
  }
  if (x) *x = (uint16_t)b.mouse_x;
  if (y) *y = (uint16_t)b.mouse_y;
}

void KsInput_MouseMovement(int16_t* dx, int16_t* dy) {
  if (dx) *dx = (int16_t)g_input.delta_x;
  if (dy) *dy = (int16_t)g_input.delta_y;
  g_input.delta_x = g_input.delta_y = 0;
}

void KsInput_CursorPosition(int32_t* x, int32_t* y) {
  const Bridge& b = g_input;
  int32_t px = b.mouse_x, py = b.mouse_y;
  if (xio_Is_Mouse_Input()) {
    int16_t live_x = 0, live_y = 0;
    xio_Get_Live_Mouse_Position(&live_x, &live_y);
    px = live_x + b.delta_x;
    py = live_y + b.delta_y;
  }
  VarnelRect screen;
  xsurface_Get_Logical_Bounds(&screen);
  const int32_t width = screen.right - screen.left, height = screen.bottom - screen.top;
  if (x) *x = Clamp(px, 0, width > 0 ? width - 1 : 0);
  if (y) *y = Clamp(py, 0, height > 0 ? height - 1 : 0);
}

void KsInput_QueueFlightKey(uint16_t code) {
  if (!FlightCodeQueued(code)) return;
  // The escape action in gameplay opens the settings overlay rather than
  // reaching the flight code; without an overlay it is the flight's own.
  if (code == 27 && g_input.route == KS_INPUT_ROUTE_GAMEPLAY && KS_INPUT(settings_overlay)()) {
    KS_INPUT(request_settings)(0);
    return;
  }
  PushFlightKey((uint8_t)code);
}

int KsInput_FlightKeyPending(void) {
  if (g_input.route == KS_INPUT_ROUTE_SUPPRESSED) return 0;
  KsFlightControls_CollectCommands();
  return g_input.flight_read != g_input.flight_write;
}

uint8_t KsInput_ReadFlightKey(void) {
  if (!KsInput_FlightKeyPending()) return 0;
  return g_input.flight_keys[g_input.flight_read++];
}

int KsInput_CanReacquireKeyboard(void) {
  const OstrelInputSnapshot* s = KsInput_CurrentSnapshot();
  if (!s || !s->focused || s->frame_counter == g_input.reacquire_frame) return 0;
  g_input.reacquire_frame = s->frame_counter;
  return 1;
}

uint32_t KsInput_JoystickRead(int32_t* x, int32_t* y, int32_t* throttle, int16_t joystick) {
  Bridge& b = g_input;
  int32_t axes[3] = {0, 0, 0};
  uint32_t buttons = 0;
  if (KsInputCapture_IsCaptured()) {
    // nothing: all zero
  } else if (KS_INPUT(joystick_polling_suppressed)()) {
    std::memcpy(axes, b.cached_axes, sizeof axes);
    buttons = KS_INPUT(legacy_joystick_buttons)();
  } else if (!b.connected || joystick != 0) {
    axes[0] = axes[1] = axes[2] = kIdleAxis;
    std::memcpy(b.cached_axes, axes, sizeof axes);
    KS_INPUT(set_legacy_joystick_buttons)(0);
  } else {
    const KsInputJoystickState& j = b.joystick;
    axes[0] = ((int32_t)j.x - (int32_t)kCentre) / 256;
    axes[1] = ((int32_t)j.y - (int32_t)kCentre) / 256;
    axes[2] = ((int32_t)j.z - (int32_t)kCentre) / 256;
    buttons = j.buttons;
    if (j.pov >= 0 && j.pov <= 3) buttons |= 1u << (28 + j.pov);
    std::memcpy(b.cached_axes, axes, sizeof axes);
    KS_INPUT(set_legacy_joystick_buttons)(buttons);
  }
  if (x) *x = axes[0];
  if (y) *y = axes[1];
  if (throttle) *throttle = axes[2];
  return buttons;
}

int KsInput_JoystickSource(KsInputJoystickState* out, void*) {
  if (out) *out = g_input.joystick;
  return g_input.connected;
}

int KsInput_VirtualKey(int host_key) {
  if (host_key >= 4 && host_key < 100) return kVirtualKeys[host_key - 4];
  if (host_key >= 224 && host_key <= 231) return kModifierVirtualKeys[host_key - 224];
  return 0;
}

int KsInput_VirtualKeyDown(int virtual_key) {
  return virtual_key >= 0 && virtual_key < 256 ? g_input.virtual_keys[virtual_key] : 0;
}

int KsInput_LastReleasedVirtualKey(void) { return g_input.last_released_virtual_key; }

int KsInput_SettingsShortcutAllowed(void) {
  if (xdialog_Is_Active_Dialog() || KS_INPUT(text_entry_active)()) return 0;
  if (KS_INPUT(frontend_active)()) return 1;
  return KS_INPUT(player_control)();
}

int KsInput_RendererShortcutAllowed(void) {
  if (KS_INPUT(frontend_layer_shown)() || KS_INPUT(settings_open)() || KsInputCapture_IsCaptured() ||
      KS_INPUT(film_save_pending)())
    return 0;
  return !xdialog_Is_Active_Dialog() && !KS_INPUT(text_entry_active)();
}

void KsInput_ApplySettings(const OstrelInputSnapshot* s) {
  Bridge& b = g_input;
  const KsSettings* settings = KsConfig_Settings();
  if (!settings) return;
  if (s) {
    uint32_t ids[OSTREL_MAX_CONTROLLERS];
    for (int i = 0; i < OSTREL_MAX_CONTROLLERS; i++)
      ids[i] = s->controllers[i].connected ? s->controllers[i].instance_id : 0;
    if (std::memcmp(ids, b.devices, sizeof ids) != 0) {
      std::memcpy(b.devices, ids, sizeof ids);
      if (!KS_INPUT(settings_open)()) RecordNewGamepads(settings, s);
      ResetForRouteChange(s, false);
      KsControllerMapping_Suspend();
    }
  }
  uint32_t generation = KsConfig_Generation();
  if (generation != b.config_generation) {
    b.config_generation = generation;
    if (!KsKeyboardMapping_Equal(&settings->keyboard, &b.installed_keyboard)) {
      b.installed_keyboard = settings->keyboard;
      ResetForRouteChange(s, false);
      KsKeyboardMapping_Install(&b.installed_keyboard);
    }
    KsControllerMapping_SetOptions(&settings->controllers);
  }
  KsControllerMapping_ApplyPending();
}
