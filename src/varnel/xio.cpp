/*
 * Turns mouse, joystick and keyboard input from the host into one steady snapshot per poll.
 * xio_Poll_Fast_Input is meant to run often: it moves the cursor and gathers buttons and release
 * marks. xio_Poll_Input then condenses what was gathered into a position and button state, reads
 * at most one key and works out which buttons were released. The plain accessors return that
 * snapshot, so callers between two polls agree on what they see. Without fast polls in between,
 * nothing is gathered and the buttons read as up.
 */
#include "varnel/xio.h"

#include "varnel/host.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xjoy.h"
#include "varnel/xmouse.h"
#include "varnel/xtimer.h"
#include "varnel/xview.h"

// Presence.
static uint8_t mouse_exists_gbl;
static int16_t joy_exists_gbl;
static int16_t joy_port_gbl;
static uint8_t io_module_gbl;

// Snapshot of the last poll.
static int16_t mouse_x_gbl, mouse_y_gbl;
// In the button masks, bit 1 is the left button and bit 2 the right one.
static uint16_t down_button_gbl, release_button_gbl;
static int16_t last_mouse_x_gbl, last_mouse_y_gbl;
static uint16_t last_button_gbl;

// Fast-poll state.
static int16_t mouse_cursor_x_gbl, mouse_cursor_y_gbl;
// The last position at which a button was down, so a short click is reported where it happened
// even if the cursor has moved on since.
static int16_t fast_mouse_x_gbl, fast_mouse_y_gbl;
// All buttons seen by the fast polls since the last snapshot, combined with OR.
static uint16_t fast_button_gbl;
// Set once the device has been seen with no button down since the last snapshot.
static uint8_t fast_mouse_release_gbl, fast_joy_release_gbl;
static uint32_t cursor_time_gbl;
// The shortest time between two joystick and cursor updates, in units of xtimer_Current_Time.
static int16_t cursor_rate_gbl = 8;
// Parts of a pixel, in 1/256, carried over to the next joystick step.
static int16_t joy_xf_gbl, joy_yf_gbl;
// Counts successive deflected steps up to 32 and multiplies the motion, so the cursor speeds up
// while the stick is held.
static int16_t joy_move_gbl;

static VarnelRect mouse_limits_gbl = {0, 0, 479, 639};  // right and bottom inclusive

// Keys.
static uint16_t key_gbl;
// Set once key_gbl has been taken. The value stays readable until a poll replaces or clears it.
static uint8_t ask_key_gbl;
static uint8_t key_btn_gbl;
static uint16_t special_key_gbl;

static int16_t system_speed_gbl = 2;

void xio_Reset_Module(void) {
  mouse_exists_gbl = 0;
  joy_exists_gbl = joy_port_gbl = 0;
  io_module_gbl = 0;
  mouse_x_gbl = mouse_y_gbl = last_mouse_x_gbl = last_mouse_y_gbl = 0;
  down_button_gbl = release_button_gbl = last_button_gbl = 0;
  mouse_cursor_x_gbl = mouse_cursor_y_gbl = fast_mouse_x_gbl = fast_mouse_y_gbl = 0;
  fast_button_gbl = 0;
  fast_mouse_release_gbl = fast_joy_release_gbl = 0;
  cursor_time_gbl = 0;
  cursor_rate_gbl = 8;
  joy_xf_gbl = joy_yf_gbl = joy_move_gbl = 0;
  mouse_limits_gbl = {0, 0, 479, 639};
  key_gbl = 0;
  ask_key_gbl = key_btn_gbl = 0;
  special_key_gbl = 0;
  system_speed_gbl = 2;
  xjoy_Joystick_Init(0);
}

// The low bound is applied last and wins if the bounds cross: 5 with low 0 and high -1 gives 0.
static int16_t Clamp(int32_t v, int32_t low, int32_t high) {
  if (v > high) v = high;
  if (v < low) v = low;
  return (int16_t)v;
}

// This poll's position and buttons from what the fast polls gathered; then
// the gathered buttons and the release marks start again.
static void ChoosePosition(int16_t* x, int16_t* y, uint16_t* buttons) {
  if (!mouse_exists_gbl && !joy_exists_gbl) {
    *x = *y = 0;
    *buttons = 0;
  } else {
    uint16_t gathered = fast_button_gbl;
    // Read before any output is written, because xio_Poll_Input passes down_button_gbl itself as
    // the buttons output.
    uint16_t previous = down_button_gbl;
    // Each device present must have been seen with its buttons up; a missing joystick does not
    // hold this back.
    bool released = fast_mouse_release_gbl && (!joy_exists_gbl || fast_joy_release_gbl);
    // A button that was down last time and has been let go since is reported up for one poll, even
    // if it is down again, so the release is not lost. A click that falls wholly between two polls
    // has previous 0 and gathered 1, so it is reported down now and up at the next poll.
    if (released && (previous & gathered)) {
      *x = mouse_cursor_x_gbl;
      *y = mouse_cursor_y_gbl;
      *buttons = 0;
    } else if (gathered) {
      *x = fast_mouse_x_gbl;
      *y = fast_mouse_y_gbl;
      *buttons = gathered;
    } else {
      *x = mouse_cursor_x_gbl;
      *y = mouse_cursor_y_gbl;
      *buttons = 0;
    }
  }
  fast_button_gbl = 0;
  // A missing device starts out as released, or it would block the release test.
  fast_mouse_release_gbl = mouse_exists_gbl ? 0 : 1;
  fast_joy_release_gbl = joy_exists_gbl == 0;
}

int16_t xio_Create_IO_Module(void) {
  mouse_exists_gbl = 1;
  // Buttons gathered before the module was created are dropped below, but the cursor first takes
  // over the position where they were seen.
  if (fast_button_gbl) {
    bool released = fast_mouse_release_gbl && (!joy_exists_gbl || fast_joy_release_gbl);
    if (!(released && (down_button_gbl & fast_button_gbl))) {
      mouse_cursor_x_gbl = fast_mouse_x_gbl;
      mouse_cursor_y_gbl = fast_mouse_y_gbl;
    }
  }
  joy_exists_gbl = xjoy_Joystick_Init((int16_t)varnel_host_joystick_count());
  // With two joysticks the second port is read, otherwise the first.
  joy_port_gbl = joy_exists_gbl == 2 ? 1 : 0;
  key_gbl = 0;
  ask_key_gbl = 0;
  down_button_gbl = release_button_gbl = last_button_gbl = 0;
  fast_button_gbl = 0;
  special_key_gbl = 0;
  key_btn_gbl = 0;
  io_module_gbl = 1;
  if (!mouse_exists_gbl) mouse_cursor_x_gbl = mouse_cursor_y_gbl = 128;
  return joy_exists_gbl;
}

void xio_Destroy_IO_Module(void) {
  mouse_exists_gbl = 0;
  joy_exists_gbl = xjoy_Joystick_Init(0);
  joy_port_gbl = 0;
  io_module_gbl = 0;
}

static void PollFastMouse(void) {
  uint16_t buttons = 0;
  int16_t ignored_x, ignored_y, dx = 0, dy = 0;
  // Only the buttons are used from this call. The cursor is built up from relative movement, so it
  // can be clamped to the limits and shared with the joystick.
  xmouse_MS_Get_Mouse_Pos(&buttons, &ignored_x, &ignored_y);
  xmouse_MS_Mouse_Movement(&dx, &dy);
  // Keeps the left and right buttons and drops any others.
  buttons &= 3;
  mouse_cursor_x_gbl = Clamp((int32_t)mouse_cursor_x_gbl + dx, mouse_limits_gbl.left, mouse_limits_gbl.right);
  mouse_cursor_y_gbl = Clamp((int32_t)mouse_cursor_y_gbl + dy, mouse_limits_gbl.top, mouse_limits_gbl.bottom);
  if (buttons) {
    fast_mouse_x_gbl = mouse_cursor_x_gbl;
    fast_mouse_y_gbl = mouse_cursor_y_gbl;
  }
  fast_button_gbl |= buttons;
  if (!buttons) fast_mouse_release_gbl = 1;
}

// Splits a motion in 1/256 pixels into whole pixels and the signed remainder.
static int16_t SplitMotion(int16_t motion, int16_t* fraction) {
  *fraction = (int16_t)(motion % 256);
  // Division truncates towards zero and the remainder keeps the sign: -300 gives -1 pixel and -44
  // carried over, so slow motion adds up evenly in both directions.
  return (int16_t)(motion / 256);
}

static void PollFastJoystick(uint32_t now) {
  int16_t axes[2] = {0, 0};
  uint16_t buttons = xjoy_Joystick_Read_Axes(axes, 2, joy_port_gbl);
  int16_t step_x = 0, step_y = 0;
  // The cast makes negative values large, so any negative reading counts as deflected, while 0 to
  // 7 is the dead zone.
  bool deflected = (uint16_t)axes[0] > 7 || (uint16_t)axes[1] > 7;
  if (deflected) {
    // Elapsed intervals times the speed-up count. With 16 units elapsed, rate 8 and count 4, k is
    // 8; an axis value of 64 then gives 512, or 2 pixels across. Vertical motion uses half of k
    // and moves 1 pixel.
    int16_t k = (int16_t)((int32_t)((now - cursor_time_gbl) / (uint32_t)cursor_rate_gbl) * joy_move_gbl);
    int16_t half_k = (int16_t)(k >= 0 ? k / 2 : -((-k + 1) / 2));
    int16_t motion_x = (int16_t)((int16_t)(axes[0] & ~7) * k + joy_xf_gbl);
    int16_t motion_y = (int16_t)((int16_t)(axes[1] & ~7) * half_k + joy_yf_gbl);
    step_x = SplitMotion(motion_x, &joy_xf_gbl);
    step_y = SplitMotion(motion_y, &joy_yf_gbl);
    if (joy_move_gbl < 32) ++joy_move_gbl;
  } else {
    // A centred stick drops the remainders and the speed-up, so the next deflection starts slowly
    // again.
    joy_xf_gbl = joy_yf_gbl = 0;
    joy_move_gbl = 0;
  }
  int16_t x = Clamp((int32_t)mouse_cursor_x_gbl + step_x, mouse_limits_gbl.left, mouse_limits_gbl.right - 1);
  int16_t y = Clamp((int32_t)mouse_cursor_y_gbl + step_y, mouse_limits_gbl.top, mouse_limits_gbl.bottom - 1);
  // Stored only when the stick moved. The clamp above stops one pixel before the mouse's limits,
  // so a resting stick would otherwise pull the cursor back from the edge.
  if (deflected) {
    mouse_cursor_x_gbl = x;
    mouse_cursor_y_gbl = y;
  }
  if (buttons) {
    fast_mouse_x_gbl = x;
    fast_mouse_y_gbl = y;
  }
  fast_button_gbl |= buttons;
  if (!buttons) fast_joy_release_gbl = 1;
}

uint32_t xio_Poll_Fast_Input(void) {
  uint32_t now = xtimer_Current_Time();
  int16_t count = (int16_t)varnel_host_joystick_count();
  count = count < 0 ? 0 : count > 2 ? 2 : count;
  // Joysticks may come and go while running; a change in the number sets them up again and marks
  // the joystick as released, so that it does not hold back a release.
  if (count != joy_exists_gbl) {
    joy_exists_gbl = xjoy_Joystick_Init(count);
    fast_joy_release_gbl = 1;
    joy_port_gbl = count == 2 ? 1 : 0;
  }
  if (mouse_exists_gbl) PollFastMouse();
  // The mouse is read on every call, but the joystick and drawn cursor wait for the interval.
  // Unsigned subtraction survives a timer wrap: from 0xFFFFFFFC to 2 is 6.
  if (now - cursor_time_gbl < (uint32_t)cursor_rate_gbl) return now;
  if (joy_exists_gbl) PollFastJoystick(now);
  if (xcursor_Is_Cursor() && xcursor_Is_Cursor_Visible()) xcursor_Cursor_To_Screen(mouse_cursor_x_gbl, mouse_cursor_y_gbl);
  cursor_time_gbl = now;
  return now;
}

// The next key from the host: a 0 is followed by the extended key's scan code.
static uint16_t NormaliseKey(int code) {
  // A non-zero low byte is a plain key and is returned alone; an extended key has a zero low byte
  // and keeps its scan code in the high byte.
  uint16_t key = (uint16_t)code;
  return (key & 0xFF) ? (uint16_t)(key & 0xFF) : key;
}

// 0 when no key waits. An extended key whose scan code does not follow its
// 0 is dropped too, rather than read as the scan code 0xFF.
static uint16_t ReadHostKey(void) {
  int code = varnel_host_key_read();
  if (varnel_host_key_is_none(code)) return 0;
  if (code == 0) {
    int scan = varnel_host_key_read();
    if (varnel_host_key_is_none(scan)) return 0;
    // A 0 followed by 0x4B becomes 0x4B00, which cannot collide with a plain key.
    code = (scan & 0xFF) << 8;
  }
  return NormaliseKey(code);
}

void xio_Poll_Input(void) {
  // The old snapshot must be saved before ChoosePosition overwrites it; the change and release
  // tests compare the two.
  last_mouse_x_gbl = mouse_x_gbl;
  last_mouse_y_gbl = mouse_y_gbl;
  last_button_gbl = down_button_gbl;
  ChoosePosition(&mouse_x_gbl, &mouse_y_gbl, &down_button_gbl);

  VarnelView* view = xview_Get_Current_View();
  // Completes the single step started by the delete key: a countdown of 1 set in one poll pauses
  // the view again in the next.
  if (view && view->pause_countdown != 0 && --view->pause_countdown == 0) view->paused = 1;

  special_key_gbl = varnel_host_modifier_keys();

  // Keys are read only when no button is down now or was down at the last poll; until then they
  // wait in the host's queue.
  if (down_button_gbl == 0 && last_button_gbl == 0) {
    int pending = varnel_host_key_pending();
    if (!pending) {
      // An untaken key survives polls that bring no new one, so a slow reader can still get it.
      if (ask_key_gbl) key_gbl = 0;
    } else {
      // One key a poll, each in its turn. Waiting copies of the same code
      // are not swallowed as auto-repeat here: the host queues a repeat only
      // when no copy of its key waits, so every copy that waits is a key the
      // player pressed (Left, Left, Left typed faster than the screen polls
      // moves three places).
      uint16_t key = ReadHostKey();
      key_gbl = key;
      ask_key_gbl = 0;
      switch (key) {
        case VARNEL_KEY_ENTER:
          // While key buttons are on, Enter acts as a right click and is not reported as a key.
          // The next poll rebuilds the mask from the gathered buttons, which produces the release.
          if (key_btn_gbl) {
            key_gbl = 0;
            down_button_gbl |= 2;
          }
          break;
        case VARNEL_KEY_ESCAPE:
          xerror_Do_Varnel_Escape((int16_t)key);
          break;
        case VARNEL_KEY_INSERT:
          if (view) {
            view->paused = !view->paused;
            // Cancels a pending single step, which would otherwise pause the view again after the
            // toggle.
            view->pause_countdown = 0;
          }
          break;
        case VARNEL_KEY_DELETE:
          // One more frame while paused.
          if (view && view->paused) {
            view->paused = 0;
            view->pause_countdown = 1;
          }
          break;
        default:
          break;
      }
    }
  }
  // Comes last because Enter may have added a button above. With 3 down before and 2 now, the
  // result is 1, the left button.
  release_button_gbl = (uint16_t)(last_button_gbl & ~down_button_gbl);
}

void xio_Flush_Input(void) {
  xio_Poll_Fast_Input();
  uint16_t buttons = 0;
  // Updates the position and throws away the gathered buttons and release marks. The current key
  // is left alone.
  ChoosePosition(&mouse_x_gbl, &mouse_y_gbl, &buttons);
  fast_button_gbl = 0;
  down_button_gbl = 0;
  release_button_gbl = 0;
}

// Uses up the gathered buttons and release marks, so a click reported here is not seen by the next
// xio_Poll_Input. Null outputs are skipped; the result is 0 with a mouse and 1 without.
int16_t xio_Calc_Mouse_Pos(int16_t* x, int16_t* y, uint16_t* buttons) {
  int16_t px = 0, py = 0;
  uint16_t b = 0;
  ChoosePosition(&px, &py, &b);
  if (x) *x = px;
  if (y) *y = py;
  if (buttons) *buttons = b;
  return mouse_exists_gbl ? 0 : 1;
}

uint16_t xio_Any_Button(void) { return down_button_gbl; }
uint16_t xio_Left_Button(void) { return down_button_gbl & 1; }
uint16_t xio_Right_Button(void) { return down_button_gbl & 2; }
uint16_t xio_Any_Button_Release(void) { return release_button_gbl; }
uint16_t xio_Left_Button_Release(void) { return release_button_gbl & 1; }
uint16_t xio_Right_Button_Release(void) { return release_button_gbl & 2; }
int16_t xio_Button_Changed(void) { return down_button_gbl != last_button_gbl; }
int16_t xio_Mouse_X(void) { return mouse_x_gbl; }
int16_t xio_Mouse_Y(void) { return mouse_y_gbl; }
int16_t xio_Mouse_Moved(void) { return mouse_x_gbl != last_mouse_x_gbl || mouse_y_gbl != last_mouse_y_gbl; }

int16_t xio_Input_Changed(void) { return xio_Button_Changed() || xio_Mouse_Moved() || key_gbl != 0; }

// Moves the cursor and the host's mouse. The snapshot that xio_Mouse_X and xio_Mouse_Y return
// changes at the next poll.
void xio_Set_Mouse_Position(int16_t x, int16_t y) {
  mouse_cursor_x_gbl = x;
  mouse_cursor_y_gbl = y;
  xmouse_MS_Set_Mouse_Pos(x, y);
}

void xio_Get_Live_Mouse_Position(int16_t* x, int16_t* y) {
  if (x) *x = mouse_cursor_x_gbl;
  if (y) *y = mouse_cursor_y_gbl;
}

// Changes the snapshot at once along with the cursor, but does not tell the host's mouse.
void xio_Place_Mouse_Position(int16_t x, int16_t y) {
  mouse_x_gbl = mouse_cursor_x_gbl = x;
  mouse_y_gbl = mouse_cursor_y_gbl = y;
}

void xio_Set_Mouse_Limits(const VarnelRect* rect) {
  if (!rect) return;
  // The caller's right and bottom are exclusive and are stored inclusive: 320 is kept as 319.
  // xio_Get_Mouse_Limits adds the 1 back.
  mouse_limits_gbl = *rect;
  --mouse_limits_gbl.right;
  --mouse_limits_gbl.bottom;
}

void xio_Get_Mouse_Limits(VarnelRect* out) {
  if (!out) return;
  *out = mouse_limits_gbl;
  ++out->right;
  ++out->bottom;
}

uint16_t xio_Get_Key(void) {
  // Taking a key only marks it, so further calls before the next poll return the same key.
  ask_key_gbl = 1;
  return key_gbl;
}

// Looks at the key without marking it as taken.
uint16_t xio_Get_Free_Key(void) { return key_gbl; }

void xio_Clear_Key(void) {
  key_gbl = 0;
  ask_key_gbl = 0;
}

int16_t xio_Is_Key_Taken(void) { return ask_key_gbl; }

uint16_t xio_Wait_For_Key(void) {
  // A polled key that nobody has taken goes first; otherwise the host is read directly, and the
  // result is 0 if it has no key. Either way the key counts as taken.
  if (key_gbl && !ask_key_gbl) {
    ask_key_gbl = 1;
    return key_gbl;
  }
  key_gbl = ReadHostKey();
  ask_key_gbl = 1;
  return key_gbl;
}

// Bypasses the current key, which stays as it was.
uint16_t xio_Wait_Key(void) { return ReadHostKey(); }
int16_t xio_Test_Key(void) { return (int16_t)varnel_host_key_pending(); }
void xio_Set_Key_Buttons(void) { key_btn_gbl = 1; }
void xio_Clear_Key_Buttons(void) { key_btn_gbl = 0; }
int16_t xio_Is_Key_Buttons(void) { return key_btn_gbl; }

// Asks the host now, whereas the tests below use the modifiers stored by the last xio_Poll_Input.
uint16_t xio_Special_Keys(void) { return varnel_host_modifier_keys(); }
int16_t xio_Is_Right_Shift_Key_Down(void) { return (special_key_gbl & VARNEL_MOD_RIGHT_SHIFT) != 0; }
int16_t xio_Is_Left_Shift_Key_Down(void) { return (special_key_gbl & VARNEL_MOD_LEFT_SHIFT) != 0; }
int16_t xio_Is_Shift_Key_Down(void) {
  return (special_key_gbl & (VARNEL_MOD_RIGHT_SHIFT | VARNEL_MOD_LEFT_SHIFT)) != 0;
}
int16_t xio_Is_Ctrl_Key_Down(void) { return (special_key_gbl & VARNEL_MOD_CTRL) != 0; }
int16_t xio_Is_Alt_Key_Down(void) { return (special_key_gbl & VARNEL_MOD_ALT) != 0; }
int16_t xio_Is_Scroll_Lock_Down(void) { return (special_key_gbl & VARNEL_MOD_SCROLL_LOCK) != 0; }
int16_t xio_Is_Num_Lock_Down(void) { return (special_key_gbl & VARNEL_MOD_NUM_LOCK) != 0; }
int16_t xio_Is_Caps_Lock_Down(void) { return (special_key_gbl & VARNEL_MOD_CAPS_LOCK) != 0; }
int16_t xio_Is_Insert_Key_Down(void) { return (special_key_gbl & VARNEL_MOD_INSERT) != 0; }

int16_t xio_Is_Mouse_Input(void) { return mouse_exists_gbl; }
int16_t xio_Is_Joystick_Input(void) { return joy_exists_gbl; }

// Bit 6 of the time changes every 64 units; the fast version uses bit 4 and changes every 16.
int16_t xio_Blink(void) { return (int16_t)((xtimer_Current_Time() >> 6) & 1); }
int16_t xio_Fast_Blink(void) { return (int16_t)((xtimer_Current_Time() >> 4) & 1); }
void xio_Set_System_Speed(int16_t speed) { system_speed_gbl = speed; }
// Only the low byte of n counts, so 0x0102 is compared as 2.
int16_t xio_Is_System_Fast_Enough(int16_t n) { return system_speed_gbl >= (n & 0xFF); }
int16_t xio_Is_System_Slower_Than(int16_t n) { return system_speed_gbl < n; }
