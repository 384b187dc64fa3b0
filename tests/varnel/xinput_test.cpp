/*
 * Drives the input lists through whole frames with a scripted host. Frame turns a pointer position
 * and buttons into host motion, runs both polls and then the event pass; the inputs call Record,
 * which logs to g_events, and Trace turns that log into text and empties it. Draw keeps a matching
 * log of refreshes in g_drawn. The logs and g_key_answer are globals, so SetUp has to reset them
 * before each test, and TearDown frees the inputs while the host is still up.
 */
#include "varnel/xinput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varnel/xcanvas.h"
#include "varnel/xinpattr.h"
#include "varnel/xinpcall.h"
#include "varnel/xio.h"
#include "varnel/xmemptr.h"
#include "varnel_test_fixture.h"

namespace {

struct Event {
  int16_t who;  // the input's word1
  uint16_t key;
  int16_t left, right, x, y;
};
std::vector<Event> g_events;
std::vector<int16_t> g_drawn;
int16_t g_key_answer = 0;

int16_t Record(VarnelInput* input, const VarnelRect*, const VarnelRect*, uint16_t key, int16_t l, int16_t r, int16_t x,
               int16_t y) {
  g_events.push_back({input->word1, key, l, r, x, y});
  // An input claims a key only when its word2 equals g_key_answer. The ids used here start at 1,
  // so the default answer of 0 leaves keys unclaimed.
  return key ? (input->word2 == g_key_answer) : 1;
}

void Draw(VarnelInput* input, const VarnelRect*, const VarnelRect*, int16_t refresh) {
  // A draw call without refresh leaves no entry, so g_drawn shows which inputs were due and not
  // which were visited.
  if (refresh) g_drawn.push_back(input->word1);
}

// Inputs on the current view, driven by scripted host mouse and keys.
class Inputs : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    g_events.clear();
    g_drawn.clear();
    g_key_answer = 0;
    xio_Reset_Module();
    xio_Create_IO_Module();
    xinpcall_Clear_Active_Input();
    // In the braces bottom comes before right, so this is 640 wide and 480 high. xrect_Set_Rect
    // takes right before bottom.
    VarnelRect screen{0, 0, 480, 640};
    xinput_Set_System_Input_Frame(&screen);
  }
  void TearDown() override {
    xinput_Free_Input_Lists();
    xinpcall_Clear_Active_Input();
    VarnelHosted::TearDown();
  }
  VarnelInput* Add(int16_t who, int16_t left, int16_t top, int16_t right, int16_t bottom, int32_t mode, int16_t z = 0,
                   VarnelInput* parent = nullptr) {
    VarnelRect r;
    xrect_Set_Rect(&r, left, top, right, bottom);
    VarnelInput* input = xinput_Alloc_Input(parent, &r, z, 0);
    input->word1 = who;
    input->word2 = who;
    input->mouse_mode = mode;
    input->update_function = &Record;
    input->draw_function = &Draw;
    return input;
  }
  // One view frame: the pointer moves to (x, y) with the given buttons, then
  // the poll and the event pass.
  void Frame(int16_t x, int16_t y, uint16_t buttons) {
    int16_t lx, ly;
    xio_Get_Live_Mouse_Position(&lx, &ly);
    // The host reports motion, not positions, so the step from the live pointer is fed in: going
    // from x 12 to 110 gives 98.
    host_.mouse_dx = (int16_t)(x - lx);
    host_.mouse_dy = (int16_t)(y - ly);
    host_.mouse_buttons = buttons;
    host_.now_us += 4000;
    // The order matters: the fast poll takes in motion and buttons, the poll makes this frame's
    // snapshot of them, and the event pass acts on that snapshot.
    xio_Poll_Fast_Input();
    xio_Poll_Input();
    xinput_Update_System_Inputs();
  }
  // Each event reads "who:left/right " with a trailing space. A button is 0 when idle, 1 at the
  // press, 2 while held and 3 at the release. As the log is emptied, each call covers just the
  // frames since the last one.
  std::string Trace() {
    std::string out;
    for (const Event& e : g_events)
      out += std::to_string(e.who) + ":" + std::to_string(e.left) + "/" + std::to_string(e.right) + " ";
    g_events.clear();
    return out;
  }
};

TEST_F(Inputs, ListsKeepDescendingZAndNewestFirstAmongEquals) {
  VarnelInput* a = Add(1, 0, 0, 100, 100, VARNEL_MOUSE_RELEASE);
  VarnelInput* b = Add(2, 0, 0, 100, 100, VARNEL_MOUSE_RELEASE);
  VarnelInput* c = Add(3, 0, 0, 100, 100, VARNEL_MOUSE_RELEASE, 5);
  EXPECT_EQ(xinput_Get_System_Inputs(), c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->next, a);
  xinput_Draw_System_Inputs();  // new inputs are due for a refresh
  EXPECT_EQ(g_drawn, (std::vector<int16_t>{3, 2, 1}));
  g_drawn.clear();
  xinput_Draw_System_Inputs();
  EXPECT_TRUE(g_drawn.empty());  // refresh bits were cleared
  xinpattr_Refreshable_Input(a);
  xinput_Draw_System_Inputs();
  EXPECT_EQ(g_drawn, std::vector<int16_t>{1});
  xinpattr_Hide_Input(c);
  Frame(10, 10, 1);
  EXPECT_EQ(Trace(), "2:1/0 ");  // the first live input hit takes the press
  // Removal unlinks without freeing. It returns a, which stood after b, then null once b is no
  // longer listed, and b must be freed by hand because the lists no longer reach it.
  EXPECT_EQ(xinput_Remove_Input_From_System(b), a);
  EXPECT_EQ(xinput_Remove_Input_From_System(b), nullptr);
  xinput_Free_Input(b);
}

TEST_F(Inputs, CaptureModesDeliverPressHoldAndRelease) {
  // Each id equals its input's mode number, and the rects lie side by side, so the pointer's x
  // picks the mode under test.
  Add(2, 0, 0, 50, 50, VARNEL_MOUSE_RELEASE);
  Add(3, 100, 0, 150, 50, VARNEL_MOUSE_HOLD);
  Add(1, 200, 0, 250, 50, VARNEL_MOUSE_PRESS);
  // Mode 2: the press and the release only.
  Frame(10, 10, 1);
  Frame(12, 10, 1);
  Frame(12, 10, 0);
  EXPECT_EQ(Trace(), "2:1/0 2:3/0 ");
  // Mode 3: every held frame, also outside its rect, then the release.
  Frame(110, 10, 1);
  Frame(300, 300, 1);
  Frame(300, 300, 0);
  // This has to be a fatal check, as the next line indexes the log, and both must come before
  // Trace empties it.
  ASSERT_EQ(g_events.size(), 3u);
  // Pointer 300 less the rect's left of 100 gives 200, far beyond its width of 50: positions of a
  // held input are not clamped.
  EXPECT_EQ(g_events[1].x, 200);  // relative to the rect at the press
  EXPECT_EQ(Trace(), "3:1/0 3:2/0 3:3/0 ");
  // Mode 1: the press, no release.
  Frame(210, 10, 1);
  Frame(210, 10, 0);
  EXPECT_EQ(Trace(), "1:1/0 ");
  // The right button captures in the same way.
  Frame(10, 10, 2);
  Frame(10, 10, 0);
  EXPECT_EQ(Trace(), "2:0/1 2:0/3 ");
  EXPECT_EQ(xinpcall_Get_Active_State(), VARNEL_CAPTURE_IDLE);
}

TEST_F(Inputs, PressOutsideEveryInputIsIgnoredUntilReleased) {
  Add(4, 0, 0, 50, 50, VARNEL_MOUSE_HOVER);
  Frame(400, 400, 1);
  EXPECT_EQ(xinpcall_Get_Active_State(), VARNEL_CAPTURE_LEFT_IGNORED);
  Frame(10, 10, 1);  // dragged over the input: hover only, no press
  EXPECT_EQ(Trace(), "4:0/0 ");
  Frame(10, 10, 0);
  EXPECT_EQ(xinpcall_Get_Active_State(), VARNEL_CAPTURE_IDLE);
  // Drops whatever the release frame logged, so the trace below shows the new press alone.
  g_events.clear();
  Frame(11, 10, 1);
  EXPECT_EQ(Trace(), "4:1/0 ");
}

TEST_F(Inputs, HiddenCapturingInputStillGetsTheRelease) {
  VarnelInput* a = Add(2, 0, 0, 50, 50, VARNEL_MOUSE_RELEASE);
  Frame(10, 10, 1);
  // The release follows the capture made at the press. A fresh search under the pointer would pass
  // over a hidden input and lose it.
  xinpattr_Hide_Input(a);
  Frame(10, 10, 0);
  EXPECT_EQ(Trace(), "2:1/0 2:3/0 ");
}

TEST_F(Inputs, ChildrenTakePressesAndTheParentIsNotCalled) {
  VarnelInput* parent = Add(1, 100, 100, 300, 300, VARNEL_MOUSE_RELEASE);
  // A child's rect is relative to its parent: 10 to 60 inside a parent at 100 covers 110 to 160 on
  // the screen.
  VarnelInput* child = Add(2, 10, 10, 60, 60, VARNEL_MOUSE_RELEASE, 0, parent);
  Frame(120, 120, 1);  // inside the child, placed in its parent
  Frame(120, 120, 0);
  EXPECT_EQ(Trace(), "2:1/0 2:3/0 ");
  Frame(250, 250, 1);  // inside the parent, outside the child
  // The parent is not called even where no child lies, so the press counts as one on empty screen
  // and stays ignored until the release.
  EXPECT_EQ(Trace(), "");
  EXPECT_EQ(xinpcall_Get_Active_State(), VARNEL_CAPTURE_LEFT_IGNORED);
  Frame(250, 250, 0);
  // Right-aligned child: left' = parent right - right.
  child->align_x = 2;
  // Here that is 300 - 60 = 240, and the width of 50 takes it to 290, so x 250 now hits the child
  // that used to end at 160.
  Frame(250, 120, 1);
  EXPECT_EQ(Trace(), "2:1/0 ");
  Frame(250, 120, 0);
}

// Hover goes to the child under the pointer; when that child is hidden or
// inactive nobody is hovered (the parent does not stand in for it).
TEST_F(Inputs, HoverGoesIntoTheChildUnderThePointerOnly) {
  VarnelInput* parent = Add(1, 100, 100, 300, 300, VARNEL_MOUSE_HOVER);
  VarnelInput* child = Add(2, 10, 10, 60, 60, VARNEL_MOUSE_HOVER, 0, parent);
  struct Case {
    void (*change)(VarnelInput*);
    void (*restore)(VarnelInput*);
    int16_t x, y;
    const char* trace;
  } cases[] = {
      {nullptr, nullptr, 120, 120, "2:0/0 "},
      {nullptr, nullptr, 250, 250, "1:0/0 "},
      {&xinpattr_Hide_Input, &xinpattr_Show_Input, 120, 120, ""},
      {&xinpattr_Deactivate_Input, &xinpattr_Activate_Input, 120, 120, ""},
      {&xinpattr_Hide_Input, &xinpattr_Show_Input, 250, 250, "1:0/0 "},
  };
  for (const Case& c : cases) {
    // A null change means the child is left as it is. Each change is undone after its frame, so
    // every row starts with the child visible and active.
    if (c.change) c.change(child);
    Frame(c.x, c.y, 0);
    EXPECT_EQ(Trace(), c.trace) << c.x << "," << c.y;
    if (c.restore) c.restore(child);
  }
}

TEST_F(Inputs, KeysGoToEachInputInOrderUntilOneHandlesThem) {
  Add(1, 0, 0, 10, 10, VARNEL_MOUSE_RELEASE, 3);
  Add(2, 0, 0, 10, 10, VARNEL_MOUSE_RELEASE, 2);
  VarnelInput* quiet = Add(3, 0, 0, 10, 10, VARNEL_MOUSE_RELEASE, 1);
  quiet->key_mode = 0;
  host_.keys = {'k'};
  // Input 1 declines because its word2 is 1, input 2 accepts, and the walk ends before the third
  // input.
  g_key_answer = 2;
  Frame(300, 300, 0);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].key, 'k');
  EXPECT_EQ(Trace(), "1:0/0 2:0/0 ");
  EXPECT_TRUE(xio_Is_Key_Taken());
  host_.keys = {'j'};
  // With no id equal to 9 the key passes down the whole list. The third input is still absent from
  // the trace because its key_mode is 0.
  g_key_answer = 9;  // nobody handles it: still consumed
  Frame(300, 300, 0);
  EXPECT_EQ(Trace(), "1:0/0 2:0/0 ");
  EXPECT_TRUE(xio_Is_Key_Taken());
  Frame(300, 300, 0);
  EXPECT_EQ(Trace(), "");
}

TEST_F(Inputs, VgaCompatibilityPlacesTopLevelInputsInTheLowResolutionScreen) {
  VarnelRect frame{100, 100, 300, 300};
  xinput_Set_System_Input_Frame(&frame);
  Add(1, 0, 0, 10, 10, VARNEL_MOUSE_RELEASE);
  // The frame puts the input at 100 to 110, so a press at 5 misses it. In compatibility mode the
  // same point hits, as the reported frame is then the 320 by 200 screen.
  Frame(5, 5, 1);
  EXPECT_EQ(Trace(), "");
  // The ignored press must end here, or the next button-down would not count as a new press.
  Frame(5, 5, 0);
  xbitmap_Set_VGA_Compatibility_Mode(1, 320, 200);
  VarnelRect got;
  xinput_Get_System_Input_Frame(&got);
  EXPECT_EQ(got.right, 320);
  EXPECT_EQ(got.bottom, 200);
  Frame(5, 5, 1);
  EXPECT_EQ(Trace(), "1:1/0 ");
  Frame(5, 5, 0);
  xbitmap_Reset_Logical_Screen();
}

TEST_F(Inputs, FreeingReleasesOwnedDataAndTheCapture) {
  VarnelInput* a = Add(1, 0, 0, 50, 50, VARNEL_MOUSE_RELEASE);
  VarnelInput* child = Add(2, 0, 0, 10, 10, VARNEL_MOUSE_RELEASE, 0, a);
  child->data_handle = xmemhdl_Alloc_Handle(32, 0);
  child->data = xmemptr_Alloc_System_Pointer(16);
  xinpattr_Discard_Input_Data(child);
  // Counted after the discard call, which leaves the handle allocated. The handle goes when the
  // child is freed, hence one less below.
  int32_t handles = xmemhdl_Count_Handles();
  Frame(5, 5, 1);
  EXPECT_EQ(xinpcall_Get_Active_Input(), child);
  xinput_Free_Input_Lists();
  EXPECT_EQ(xinput_Get_System_Inputs(), nullptr);
  EXPECT_EQ(xmemhdl_Count_Handles(), handles - 1);
  // Freeing must also clear the capture, otherwise the release in the next frame would be sent to
  // a freed input.
  EXPECT_EQ(xinpcall_Get_Active_Input(), nullptr);
  Frame(5, 5, 0);  // the release finds nobody
}

TEST_F(Inputs, AttributesAndSelection) {
  VarnelInput* a = Add(1, 10, 20, 50, 60, VARNEL_MOUSE_RELEASE);
  EXPECT_EQ(a->flags, VARNEL_INPUT_DEFAULT_FLAGS);
  xinpattr_Selected_Input(a);
  EXPECT_EQ(xinpattr_Get_Input_Selected(a), 1);
  // Reading the selection clears it, so the second read gives 0.
  EXPECT_EQ(xinpattr_Get_Input_Selected(a), 0);
  xinpattr_Stop_Input(a);
  EXPECT_FALSE(xinpattr_Is_Input_Visible(a));
  EXPECT_FALSE(xinpattr_Is_Input_Active(a));
  xinpattr_Start_Input(a);
  EXPECT_TRUE(xinpattr_Is_Input_Active(a));
  xinpattr_Move_Input(a, 0, 0);
  // A move keeps the size: 50 - 10 and 60 - 20 both leave 40 from the new origin.
  EXPECT_EQ(a->frame.right, 40);
  EXPECT_EQ(a->frame.bottom, 40);
  EXPECT_EQ(xinput_Get_Active_Input_List(), a);
}

}  // namespace
