#include "varnel/xdialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/varnel_images.h"
#include "support/vrf_writer.h"
#include "varnel/xbtnpush.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xcursor.h"
#include "varnel/xdirty.h"
#include "varnel/xdlg.h"
#include "varnel/xfont.h"
#include "varnel/xinpattr.h"
#include "varnel/xinpcall.h"
#include "varnel/xio.h"
#include "varnel/xvesa.h"
#include "varnel_test_fixture.h"

using vantis_test::BuildFont;
using vantis_test::FontGlyph;
using vantis_test::VrfWriter;

namespace {

std::vector<int16_t> g_codes;  // exit codes the handlers received
std::vector<std::string> g_log;

// The context doubles as a C string to log. A null context adds no log entry, so tests that pass
// null can check the codes alone.
void Handler(int16_t code, void* context, void*, void*) {
  g_codes.push_back(code);
  if (context) g_log.push_back(static_cast<const char*>(context));
}

// Stands in for the view task's checkpoints: pushes a scheduled sub-dialog
// and, once it has ended, hands the exit code to its handler.
struct StandIn {
  VarnelDialogHandler handler;
  void* context;
  // Set from the push of a sub-dialog until its exit code is handed over. The first step reads it
  // before anything here writes it, so the step relies on fresh task state being zero.
  int32_t waiting;
};

// The flag tells a resumed step that the dialog above it has ended. After calling the handler the
// step goes on to look for another pending dialog, so one scheduled by the handler can be pushed
// in the same step.
VarnelTaskStepResult StandInStep(void* state) {
  StandIn* s = static_cast<StandIn*>(state);
  if (s->waiting) {
    s->waiting = 0;
    xdialog_Invoke_Sub_Handler(s->handler, s->context);
  }
  // A result of 1 means a pending dialog was taken, not that it opened: with a full stack it is
  // also 1, and the handler then gets exit code 0.
  if (xdialog_Try_Push_Pending_Sub_Dialog(&s->handler, &s->context)) {
    s->waiting = 1;
    return VARNEL_TASK_AGAIN;
  }
  return VARNEL_TASK_WAIT;
}

const VarnelTaskOps kStandIn = {&StandInStep, nullptr, nullptr, nullptr};

class Dialogs : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    g_codes.clear();
    g_log.clear();
    xio_Reset_Module();
    xio_Create_IO_Module();
    xinpcall_Clear_Active_Input();
    ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
    ASSERT_EQ(xdirty_Create_Dirty_List_Module(16), 1);
    // Each video lock points the video module at the test's own surface, with 640 bytes per row.
    host_.on_video_lock = [this] {
      xvesa_Set_Video_Buffer(surface_.data());
      xvesa_Set_Platform_Pitch(640);
    };
    ASSERT_EQ(xvesa_Create_Vesa_Module(VARNEL_MODE_VESA), 1);
    xcursor_Create_Cursor_Module();
    xfont_Create_Font_Module();
    // All 96 glyphs, starting at the space, are the same 6 by 8 block, so the width of a text
    // depends on its length and not on its letters.
    std::vector<FontGlyph> glyphs(96, FontGlyph{6, std::vector<std::string>(8, "######")});
    host_.PutFile(0, "UI.VRF", VrfWriter().Add("FONT", "ui", BuildFont(' ', 8, 8, glyphs)).Build());
    VarnelResFile* library = xres_Open_Resource("UI.VRF");
    ASSERT_NE(library, nullptr);
    ASSERT_NE(xfont_Res_Font(library, "ui"), nullptr);
    view_ = xview_Get_Current_View();
    ASSERT_NE(view_, nullptr);
    xcanvas_Get_Drawing_Canvas_Bounds(&view_->input_frame);
    view_->clip_frame = view_->input_frame;
    ASSERT_NE(varnel_task_push(&kStandIn), nullptr);
  }
  // The tasks go first, because clearing them still unlinks dialogs from the view and runs their
  // cleanups. The modules follow in the reverse order of their creation.
  void TearDown() override {
    varnel_task_clear_all();
    xinput_Free_Input_Lists();
    xfont_Destroy_Font_Module();
    xcursor_Destroy_Cursor_Module();
    xvesa_Destroy_VESA_Module();
    xdirty_Destroy_Dirty_List_Module();
    xcanvas_Destroy_Canvas_Module();
    VarnelHosted::TearDown();
  }
  // One host frame with the pointer at (x, y) and the given buttons.
  void Frame(int16_t x, int16_t y, uint16_t buttons) {
    int16_t lx, ly;
    xio_Get_Live_Mouse_Position(&lx, &ly);
    // The host reports movement, not position, so the target is turned into a difference: from 10
    // to 30 gives 20.
    host_.mouse_dx = (int16_t)(x - lx);
    host_.mouse_dy = (int16_t)(y - ly);
    host_.mouse_buttons = buttons;
    host_.now_us += 200000;
    xio_Poll_Fast_Input();  // the host's service wait
    varnel_task_run_frame();
  }
  // Presses and releases the left button over an input.
  void Click(VarnelInput* input) {
    VarnelRect r = Aligned(input);
    int16_t x = (int16_t)((r.left + r.right) / 2), y = (int16_t)((r.top + r.bottom) / 2);
    // Moving there with the button up first makes the next frame a fresh press over the input.
    Frame(x, y, 0);
    Frame(x, y, 1);
    Frame(x, y, 0);
    // The idle frames let the dialog end and its opener run the handler before the test checks the
    // results.
    for (int i = 0; i < 4; ++i) Frame(x, y, 0);
  }
  // The input's rect on screen (roots in the system frame, children in their parents).
  static VarnelRect Aligned(VarnelInput* input) {
    std::vector<VarnelInput*> chain;
    VarnelView* view = xview_Get_Current_View();
    for (VarnelInput* root = static_cast<VarnelInput*>(view->dialogs); root; root = root->next) {
      if (root == input) chain = {root};
      for (VarnelInput* c = root->children; c; c = c->next)
        if (c == input) chain = {root, c};
    }
    VarnelRect frame, clip;
    xinpcall_Get_Input_Parent_Frame(nullptr, nullptr, &frame, &clip);
    for (VarnelInput* i : chain) xinpcall_Clip_Input_To_Frame(i, &frame, &clip);
    return frame;
  }
  int Dialogs_Open() {
    int n = 0;
    for (VarnelInput* r = static_cast<VarnelInput*>(view_->dialogs); r; r = r->next) ++n;
    return n;
  }
  static VarnelInput* Child(VarnelInput* root, int16_t id) {
    for (VarnelInput* c = root->children; c; c = c->next)
      if (c->id == id) return c;
    return nullptr;
  }
  VarnelView* view_ = nullptr;
  std::vector<uint8_t> surface_ = std::vector<uint8_t>(640 * 480, 0);
};

TEST_F(Dialogs, ChoiceDialogHandsOutTheExitCodes) {
  // Together with the literal's own NUL, the last \0 forms the empty string that ends the list.
  static const char kChoices[] = "Yes\0Perhaps\0";
  // The exit code is the button's id plus one: choice 2 gives 3, and Exit, with id 0, gives 1.
  for (int16_t pick : {2, 0}) {
    ASSERT_EQ(xdlg_Schedule_Choices(kChoices, &Handler, nullptr), 1);
    Frame(0, 0, 0);
    ASSERT_EQ(Dialogs_Open(), 1);
    VarnelInput* root = static_cast<VarnelInput*>(view_->dialogs);
    const int16_t h = xfont_Get_FontID_Height(0);
    const int16_t w = xfont_Get_String_Width_0(0, "Perhaps");
    EXPECT_EQ(root->frame.right, w + 64);
    // With a font height of 8, each choice takes 18 rows, so Exit starts at 8 + 36 = 44 and the
    // dialog ends at 8 + 36 + 24 = 68.
    EXPECT_EQ(root->frame.bottom, h + 2 * (h + 10) + 24);
    VarnelInput* exit_button = Child(root, 0);
    ASSERT_NE(exit_button, nullptr);
    EXPECT_STREQ(xbtnpush_Get_Button_Label(exit_button), "Exit");
    EXPECT_EQ(exit_button->frame.top, 8 + 2 * (h + 10));
    EXPECT_STREQ(xbtnpush_Get_Button_Label(Child(root, 2)), "Perhaps");
    Click(Child(root, pick));
    EXPECT_EQ(Dialogs_Open(), 0);
    EXPECT_EQ(varnel_task_depth(), 1);  // only the stand-in is left
  }
  EXPECT_EQ(g_codes, (std::vector<int16_t>{3, 1}));
}

// The choice dialog holds at most 64 strings; a longer list is refused
// whole (and logged) rather than cut short without a word.
TEST_F(Dialogs, ChoiceDialogRefusesMoreThan64Strings) {
  auto choices = [](int n) {
    std::string list;
    for (int i = 1; i <= n; ++i) list += "c" + std::to_string(i) + '\0';
    return list;  // the terminating empty string is the string's own NUL
  };
  for (int n : {65, 70}) {
    EXPECT_EQ(xdlg_Schedule_Choices(choices(n).c_str(), &Handler, nullptr), 0) << n;
    EXPECT_FALSE(xdialog_Is_Sub_Dialog_Pending()) << n;
    EXPECT_TRUE(host_.LogContains(std::to_string(n) + " strings")) << host_.AllLogs();
  }
  const std::string most = choices(64);  // the buttons keep pointers into it
  ASSERT_EQ(xdlg_Schedule_Choices(most.c_str(), &Handler, nullptr), 1);
  Frame(0, 0, 0);
  ASSERT_EQ(Dialogs_Open(), 1);
  VarnelInput* root = static_cast<VarnelInput*>(view_->dialogs);
  int buttons = 0;
  for (VarnelInput* c = root->children; c; c = c->next) ++buttons;
  // The 64 choices plus Exit.
  EXPECT_EQ(buttons, 65);
  EXPECT_STREQ(xbtnpush_Get_Button_Label(Child(root, 64)), "c64");
  // Button 64 would give this code; setting it directly ends the dialog without a click.
  xdialog_Set_Dialog_Exit(65);
  for (int i = 0; i < 4; ++i) Frame(0, 0, 0);
  EXPECT_EQ(Dialogs_Open(), 0);
  EXPECT_EQ(g_codes, std::vector<int16_t>{65});
}

// A dialog with one button that opens a choice dialog from inside it.
VarnelInput* g_outer_button;
void OpenInner(VarnelInput* button, int32_t) {
  if (xinpattr_Get_Input_Selected(button)) xdlg_Schedule_Choices("Inner\0", &Handler, (void*)"inner done");
}
void CloseOuter(VarnelInput* button, int32_t) {
  if (xinpattr_Get_Input_Selected(button)) xdialog_Set_Dialog_Exit(9);
}

TEST_F(Dialogs, NestedDialogsReturnToTheirOpener) {
  // Static because a lambda without captures cannot reach a local; it is reset since its value
  // outlives the test.
  static int cleaned;
  cleaned = 0;
  VarnelRect r{0, 0, 200, 300};
  VarnelInput* outer = xinput_Alloc_Dialog_Input(nullptr, &r, 0, 0);
  outer->align_x = outer->align_y = 1;  // centred, around the inner dialog's place
  // Rects are written top, left, bottom, right, so Open covers rows 10 to 40 and Close rows 50 to
  // 80.
  VarnelRect b1{10, 10, 40, 100}, b2{50, 10, 80, 100};
  g_outer_button = xbtnpush_Alloc_Button(outer, &b1, 0, &OpenInner, "Open\0", 1);
  xbtnpush_Alloc_Button(outer, &b2, 0, &CloseOuter, "Close\0", 2);
  // The cleanup frees the whole input tree when the dialog ends, so outer and its buttons must not
  // be touched after that.
  ASSERT_EQ(xdialog_Schedule_Owned_Sub_Dialog(outer, [](VarnelInput* root) { ++cleaned, xinput_Free_Inputs(root); },
                                              &Handler, (void*)"outer done"),
            1);
  Frame(0, 0, 0);
  ASSERT_EQ(Dialogs_Open(), 1);
  Click(g_outer_button);
  ASSERT_EQ(Dialogs_Open(), 2);
  EXPECT_TRUE(xdialog_Is_Active_Dialog());
  // A newly opened dialog is linked behind its opener, and it alone is the active input list while
  // it is open.
  VarnelInput* inner = static_cast<VarnelInput*>(view_->dialogs)->next;
  EXPECT_EQ(xinput_Get_Active_Input_List(), inner);
  Click(Child(inner, 1));  // "Inner": code 2, handled inside the outer dialog
  EXPECT_EQ(Dialogs_Open(), 1);
  EXPECT_EQ(g_codes, std::vector<int16_t>{2});
  EXPECT_EQ(g_log, std::vector<std::string>{"inner done"});
  EXPECT_EQ(cleaned, 0);
  Click(Child(outer, 2));
  EXPECT_EQ(Dialogs_Open(), 0);
  EXPECT_EQ(cleaned, 1);
  EXPECT_EQ(g_codes, (std::vector<int16_t>{2, 9}));
  EXPECT_EQ(g_log.back(), "outer done");
  EXPECT_EQ(xdialog_Get_Background_Count(), 0);  // no diff copy: views are redrawn
}

TEST_F(Dialogs, OnlyOneSubDialogMayBePending) {
  static int cleaned;
  cleaned = 0;
  VarnelRect r{0, 0, 50, 50};
  VarnelInput* a = xinput_Alloc_Dialog_Input(nullptr, &r, 0, 0);
  VarnelInput* b = xinput_Alloc_Dialog_Input(nullptr, &r, 0, 0);
  auto cleanup = [](VarnelInput* root) { ++cleaned, xinput_Free_Inputs(root); };
  // The first dialog holds the single pending slot. A refused schedule still takes ownership and
  // runs the cleanup, so the caller must not free the inputs again.
  EXPECT_EQ(xdialog_Schedule_Owned_Sub_Dialog(a, cleanup, nullptr, nullptr), 1);
  EXPECT_EQ(xdialog_Schedule_Owned_Sub_Dialog(b, cleanup, nullptr, nullptr), 0);
  EXPECT_EQ(cleaned, 1);  // the second was freed at once
  EXPECT_EQ(xdlg_Schedule_Choices("x\0", &Handler, nullptr), 0);
  xdialog_Cancel_Pending_Sub_Dialog();
  EXPECT_EQ(cleaned, 2);
}

TEST_F(Dialogs, PausedViewDialogIsDrawnAndPresentedWithoutEvents) {
  ASSERT_EQ(xdlg_Schedule_Choices("One\0", &Handler, nullptr), 1);
  Frame(0, 0, 0);
  view_->paused = 1;
  VarnelInput* root = static_cast<VarnelInput*>(view_->dialogs);
  // Entry 31 counts presented frames; its growth shows that the paused dialog is still sent to the
  // screen.
  int presents = host_.calls[31];
  Click(Child(root, 1));
  EXPECT_EQ(Dialogs_Open(), 1);  // the click went nowhere
  EXPECT_GT(host_.calls[31], presents);
  view_->paused = 0;
  Click(Child(root, 1));
  EXPECT_EQ(Dialogs_Open(), 0);
  EXPECT_EQ(g_codes, std::vector<int16_t>{2});
}

TEST_F(Dialogs, ClearingTheStackUnlinksAndCleansUp) {
  static int cleaned;
  cleaned = 0;
  VarnelRect r{0, 0, 50, 50};
  VarnelRect clip_before = view_->clip_frame;
  VarnelInput* root = xinput_Alloc_Dialog_Input(nullptr, &r, 0, 0);
  // Pushing links the dialog and narrows the view's clip at once, before a frame has run.
  ASSERT_NE(xdialog_Push_Owned_Dialog_Task(root, [](VarnelInput* d) { ++cleaned, xinput_Free_Inputs(d); }), nullptr);
  EXPECT_EQ(Dialogs_Open(), 1);
  EXPECT_EQ(view_->clip_frame.right - view_->clip_frame.left, 50);  // the dialog's own area
  varnel_task_clear_all();
  EXPECT_EQ(Dialogs_Open(), 0);
  EXPECT_EQ(cleaned, 1);
  EXPECT_TRUE(xrect_Equal_Rect(&view_->clip_frame, &clip_before));
}

TEST_F(Dialogs, DialogShowsAHiddenCursorForItsLifetime) {
  xcursor_Hide_Cursor();
  ASSERT_EQ(xdlg_Schedule_Choices("One\0", &Handler, nullptr), 1);
  Frame(0, 0, 0);
  EXPECT_TRUE(xcursor_Is_Cursor_Visible());
  Click(Child(static_cast<VarnelInput*>(view_->dialogs), 0));
  EXPECT_FALSE(xcursor_Is_Cursor_Visible());
  EXPECT_EQ(g_codes, std::vector<int16_t>{1});
}

TEST_F(Dialogs, FullStackFreesTheDialogAndClearsTheExitCode) {
  static int cleaned;
  cleaned = 0;
  static const VarnelTaskOps idle = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr,
                                     nullptr, nullptr};
  while (varnel_task_depth() < VARNEL_TASK_CAPACITY) ASSERT_NE(varnel_task_push(&idle), nullptr);
  VarnelRect r{0, 0, 50, 50};
  xdialog_Schedule_Owned_Sub_Dialog(xinput_Alloc_Dialog_Input(nullptr, &r, 0, 0),
                                    [](VarnelInput* d) { ++cleaned, xinput_Free_Inputs(d); }, &Handler, nullptr);
  // A leftover code that must not reach the handler of a dialog that could not open.
  xdialog_Set_Dialog_Exit(4);
  VarnelDialogHandler handler = nullptr;
  void* context = nullptr;
  EXPECT_EQ(xdialog_Try_Push_Pending_Sub_Dialog(&handler, &context), 1);
  EXPECT_EQ(handler, &Handler);
  EXPECT_EQ(cleaned, 1);
  EXPECT_EQ(xdialog_Get_Dialog_Exit(), 0);
  EXPECT_EQ(Dialogs_Open(), 0);
}

class Buttons : public Dialogs {};

TEST_F(Buttons, SelectedOnlyWhenReleasedOverTheButton) {
  VarnelRect r{0, 0, 100, 200};
  VarnelInput* root = xinput_Alloc_Dialog_Input(nullptr, &r, 0, 0);
  VarnelRect br{10, 10, 30, 60};
  VarnelInput* button = xbtnpush_Alloc_Button(root, &br, 0, nullptr, "A\0B\0C\0", 7);
  // This push takes no cleanup, so the test keeps ownership of the inputs and frees them itself at
  // the end.
  ASSERT_NE(xdialog_Push_Dialog_View_Task(root), nullptr);
  // The root must already be linked into the view, or the search would not find the button.
  VarnelRect at = Aligned(button);
  int16_t x = (int16_t)(at.left + 5), y = (int16_t)(at.top + 5);
  // Pressed, dragged out, released outside: not selected.
  Frame(x, y, 0);
  Frame(x, y, 1);
  // Armed follows the pointer while the button is held; the release selects only if it is still
  // set.
  EXPECT_EQ(xbtnpush_Get_Button(button)->armed, 1);
  Frame(500, 5, 1);
  EXPECT_EQ(xbtnpush_Get_Button(button)->armed, 0);
  Frame(500, 5, 0);
  EXPECT_FALSE(xinpattr_Is_Input_Selected(button));
  // Dragged out and back in before the release: selected.
  Frame(x, y, 1);
  Frame(500, 5, 1);
  Frame(x, y, 1);
  Frame(x, y, 0);
  EXPECT_TRUE(xinpattr_Get_Input_Selected(button));
  // Keys are not a button's business; labels past the list are empty.
  EXPECT_EQ(xbtnpush_iupdate_Button(button, &at, &at, 'a', 0, 0, 0, 0), 0);
  xbtnpush_Set_Button_LabelIndex(button, 2);
  EXPECT_STREQ(xbtnpush_Get_Button_Label(button), "C");
  xbtnpush_Set_Button_LabelIndex(button, 5);
  EXPECT_STREQ(xbtnpush_Get_Button_Label(button), "");
  EXPECT_EQ(button->id, 7);
  EXPECT_EQ(button->mouse_mode, VARNEL_MOUSE_HOLD);
  xdialog_Set_Dialog_Exit(1);
  // The dialog must have left the view before its inputs are freed, or the view would still link
  // to them.
  for (int i = 0; i < 3; ++i) Frame(x, y, 0);
  EXPECT_EQ(Dialogs_Open(), 0);
  xinput_Free_Inputs(root);
}

}  // namespace
