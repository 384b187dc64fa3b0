// The view task running a screen end to end over the recording host: input
// polling, films with actors and sounds, erasing, drawing, the fade task's
// copies to platform video, presentation, widgets and sub-dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/varnel_resources.h"
#include "varnel/xcursor.h"
#include "varnel/xdialog.h"
#include "varnel/xfilm.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xsound.h"
#include "varnel/xvesa.h"
#include "varnel/xviewadd.h"
#include "varnel_actor_fixture.h"

using vantis_test::BuildAnim;
using vantis_test::DeltFromPicture;
using vantis_test::FilmBuilder;
using vantis_test::FilmScript;
using vantis_test::ReadPicture;
using vantis_test::VrfWriter;

namespace {

std::vector<uint8_t> Square(int size, char colour) {
  return DeltFromPicture(0, 0, std::vector<std::string>((size_t)size, std::string((size_t)size, colour)));
}

struct Played {
  std::vector<std::vector<std::string>> video;  // the presented picture, per view frame
  std::vector<std::vector<std::string>> canvas;
  std::vector<int32_t> times;
  std::vector<std::pair<int32_t, std::string>> sounds;  // action code, sound name
  int handler_calls = 0;
  int16_t handler_code = -1;
  int input_user_calls = 0;
  int input_draws = 0;
  int draws_at_handler = -1;
  bool exit_in_handler = false;
};
Played* g_played;
const std::vector<uint8_t>* g_surface;

int32_t RecordSound(int32_t code, VarnelSound* sound, int32_t, int32_t) {
  g_played->sounds.push_back({code, sound ? std::string(sound->name, strnlen(sound->name, 8)) : ""});
  return 0;
}

// The screen's update function: runs after the fade task copied the frame to
// video and before it is presented.
void CaptureFrame(int32_t view_time) {
  g_played->times.push_back(view_time);
  g_played->video.push_back(ReadPicture(g_surface->data(), 640, 10, 10, 22, 2, 0));
  g_played->canvas.push_back(ReadPicture(xcanvas_Get_Screen_Buffer(), 640, 10, 10, 22, 2, 0));
}

class ViewPlay : public VarnelActorTest {
 protected:
  void SetUp() override {
    VarnelActorTest::SetUp();
    xio_Reset_Module();
    xdirty_Set_Dirty_Merge();
    host_.on_video_lock = [this] {
      xvesa_Set_Video_Buffer(surface_.data());
      xvesa_Set_Platform_Pitch(640);
    };
    ASSERT_EQ(xvesa_Create_Vesa_Module(VARNEL_MODE_VESA), 1);
    xcursor_Create_Cursor_Module();
    xinput_Create_Input_Module();
    xdialog_Create_Dialog_Module();
    xsound_Open_Sound();
    xsound_Set_Sound_Action_Function(&RecordSound);
    xtimer_Create_Timer_Interrupt();
    xtimer_Commit_Frame();
    g_played = &played_;
    g_surface = &surface_;
  }
  void TearDown() override {
    varnel_task_clear_all();
    xview_Free_All_From_View(xview_Get_Current_View());
    xsound_Close_Sound();
    xdialog_Destroy_Dialog_Module();
    xinput_Destroy_Input_Module();
    xcursor_Destroy_Cursor_Module();
    xvesa_Destroy_VESA_Module();
    VarnelActorTest::TearDown();
  }
  // Host frames of one frame budget each until `frames` view frames were
  // presented or the view task ended.
  void Play(int frames) {
    for (int i = 0; i < 20 * frames && !varnel_task_stack_empty() && (int)played_.times.size() < frames; ++i) {
      varnel_task_run_frame();
      host_.now_us += 108000;
    }
  }
  // The scene: a ship that appears, moves and hides, a walker that changes
  // frame, a sound that starts and stops, and the view colouring 5 and 6.
  VarnelFilm* LoadScene() {
    FilmScript view, ship, walker, beep;
    view.Stamp(0).ByteRecord(16, {5, 5, 63, 0, 0}).Stamp(2).ByteRecord(16, {6, 6, 0, 63, 0}).End();
    ship.Stamp(0).Record(4, {10, 10, 0, 0}).Record(13, {1}).Stamp(1).Record(5, {4, 0, 0, 0}).Stamp(3)
        .Record(13, {0}).End();
    walker.Stamp(0).Record(4, {30, 10, 0, 0}).Record(13, {1}).Stamp(2).Record(7, {1, 0}).End();
    beep.Stamp(1).Record(19, {}).Stamp(3).Record(20, {}).End();
    VrfWriter vrf;
    vrf.Add("DELT", "ship", Square(2, '5'))
        .Add("ANIM", "walker", BuildAnim({Square(1, '7'), Square(2, '8')}))
        .Add("VOIC", "beep", std::vector<uint8_t>{1, 2, 3})
        .Add("FILM", "scene", FilmBuilder(4)
                                  .Object("VIEW", "v", 2, view)
                                  .Object("DELT", "ship", 3, ship)
                                  .Object("ANIM", "walker", 3, walker)
                                  .Object("VOIC", "beep", 5, beep)
                                  .Build());
    VarnelResFile* library = Library(vrf);
    return library ? xfilm_Res_Film(library, "scene", &screen_, 0, 0, 0) : nullptr;
  }
  Played played_;
  std::vector<uint8_t> surface_ = std::vector<uint8_t>(640 * 480, 0);
};

}  // namespace

TEST_F(ViewPlay, PlaysAFilmWithActorsAndASoundFrameByFrame) {
  ASSERT_NE(LoadScene(), nullptr);
  xpal_Put_Screen_Palette();
  host_.palette_uploads.clear();
  xview_Set_View_Update_Function(&CaptureFrame);
  ASSERT_EQ(xviewadd_Push_Handle_View_Task(), 1);
  int presents = host_.calls[31];
  Play(5);
  ASSERT_EQ(played_.times, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(host_.calls[31] - presents, 5);  // every view frame was presented

  using Rows = std::vector<std::string>;
  const std::vector<Rows> want = {
      {"55..................7.", "55...................."},  // frame 0: the ship and walker frame 0
      {"55..................7.", "55...................."},  // frame 1: the ship is given a speed
      {"....55..............88", "....55..............88"},  // frame 2: moved by 4; walker frame 1
      {"....................88", "....................88"},  // frame 3: the ship hides
      {"....................88", "....................88"},  // after the end: the film is still
  };
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(played_.canvas[i], want[i]) << "canvas, view frame " << i;
    EXPECT_EQ(played_.video[i], want[i]) << "video, view frame " << i;  // old positions copied too
  }
  // The sound started on frame 1 and stopped on frame 3.
  EXPECT_EQ(played_.sounds, (std::vector<std::pair<int32_t, std::string>>{{VARNEL_SOUND_START_SFX, "beep"},
                                                                         {VARNEL_SOUND_STOP, "beep"}}));
  // Only the colours the view changed reached the host, on the frames that changed them.
  ASSERT_EQ(host_.palette_uploads.size(), 2u);
  EXPECT_EQ(host_.palette_uploads[0].first, 5);
  EXPECT_EQ(std::vector<uint8_t>(host_.palette_uploads[0].colours.begin(),
                                 host_.palette_uploads[0].colours.begin() + 3),
            (std::vector<uint8_t>{63, 0, 0}));
  EXPECT_EQ(host_.palette_uploads[1].first, 6);
  EXPECT_EQ(std::vector<uint8_t>(host_.palette_uploads[1].colours.begin(),
                                 host_.palette_uploads[1].colours.begin() + 3),
            (std::vector<uint8_t>{0, 63, 0}));

  // Setting the exit code ends the view: everything of it is freed, the sound stopped.
  xerror_Set_Varnel_Exit(9);
  Play(6);
  EXPECT_TRUE(varnel_task_stack_empty());
  EXPECT_EQ(xfilm_Ask_Film_List(), nullptr);
  EXPECT_EQ(xactor_Ask_Actor_List(), nullptr);
  EXPECT_EQ(xsound_Ask_Sound_List(), nullptr);
  EXPECT_EQ(played_.sounds.back(), (std::pair<int32_t, std::string>{VARNEL_SOUND_STOP, "beep"}));
}

TEST_F(ViewPlay, InsertPausesTheViewAndDeleteRunsOneFrame) {
  VarnelFilm* film = LoadScene();
  ASSERT_NE(film, nullptr);
  xview_Set_View_Update_Function(&CaptureFrame);
  ASSERT_EQ(xviewadd_Push_Handle_View_Task(), 1);
  Play(1);
  host_.keys = {VARNEL_KEY_INSERT};
  int presents = host_.calls[31];
  for (int i = 0; i < 6; ++i) {
    varnel_task_run_frame();
    host_.now_us += 108000;
  }
  EXPECT_GT(host_.calls[31] - presents, 1);  // still presenting
  EXPECT_EQ(xview_Get_View_Time(), 1);       // but standing still
  EXPECT_EQ(film->current_frame, 1);
  EXPECT_EQ(played_.times.size(), 1u);
  host_.keys = {VARNEL_KEY_DELETE};
  for (int i = 0; i < 6; ++i) {
    varnel_task_run_frame();
    host_.now_us += 108000;
  }
  EXPECT_EQ(xview_Get_View_Time(), 2);  // exactly one more frame
  EXPECT_EQ(film->current_frame, 2);
  host_.keys = {VARNEL_KEY_INSERT};
  Play(4);
  EXPECT_EQ(played_.times, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(ViewPlay, ErasingFollowsTheGlobalAndPerFrameFlags) {
  VarnelRect frame2;
  xrect_Set_Rect(&frame2, 100, 100, 110, 104);
  xview_Set_View_Frame(2, &frame2);
  std::memset(xcanvas_Get_Screen_Buffer(), 9, 640 * 480);
  xview_Disable_All_View_Erase();
  xview_Enable_View_Erase(2);
  xview_Disable_View_Erase(0);
  xviewadd_Clear_View();
  EXPECT_EQ(ReadPicture(xcanvas_Get_Screen_Buffer(), 640, 99, 99, 12, 6, 0),
            (std::vector<std::string>{"999999999999", "9..........9", "9..........9", "9..........9",
                                      "9..........9", "999999999999"}));
  xview_Enable_Global_View_Erase();
  VarnelRect clip;
  xrect_Set_Rect(&clip, 0, 0, 50, 40);
  xview_Set_Full_View_Clip_Frame(&clip);
  xviewadd_Clear_View();
  EXPECT_EQ(ReadPicture(xcanvas_Get_Screen_Buffer(), 640, 48, 38, 3, 3, 0),
            (std::vector<std::string>{"..9", "..9", "999"}));
}

namespace {

int16_t CountInputUser(VarnelInput*, const VarnelRect*, const VarnelRect*, uint16_t, int16_t, int16_t, int16_t,
                       int16_t) {
  return 0;
}
VarnelInput* g_dialog;
void ScheduleOnFrame2(VarnelInput*, int32_t time) {
  ++g_played->input_user_calls;
  if (time != 2) return;
  VarnelRect rect{100, 100, 200, 200};
  g_dialog = xinput_Alloc_Dialog_Input(nullptr, &rect, 0, 0);
  xdialog_Schedule_Owned_Sub_Dialog(
      g_dialog, [](VarnelInput* root) { xinput_Free_Inputs(root); },
      [](int16_t code, void*, void*, void*) {
        ++g_played->handler_calls;
        g_played->handler_code = code;
        g_played->draws_at_handler = g_played->input_draws;
        if (g_played->exit_in_handler) xerror_Set_Varnel_Exit(4);
      },
      nullptr);
}
void CountDraw(VarnelInput*, const VarnelRect*, const VarnelRect*, int16_t) { ++g_played->input_draws; }

}  // namespace

TEST_F(ViewPlay, InputsRunEveryFrameAndASubDialogsHandlerRunsAfterItsTask) {
  VarnelRect rect{0, 0, 20, 20};
  VarnelInput* button = xinput_Alloc_Input(nullptr, &rect, 0, 0);
  ASSERT_NE(button, nullptr);
  button->user_function = &ScheduleOnFrame2;
  button->update_function = &CountInputUser;
  button->draw_function = &CountDraw;
  played_.exit_in_handler = true;
  xview_Set_View_Update_Function(&CaptureFrame);
  ASSERT_EQ(xviewadd_Push_Handle_View_Task(), 1);
  Play(2);
  EXPECT_EQ(played_.input_user_calls, 2);
  EXPECT_GE(played_.input_draws, 1);
  // View frame 2: the widget schedules the sub-dialog, which is pushed in the same step.
  for (int i = 0; i < 10 && varnel_task_depth() < 2; ++i) {
    varnel_task_run_frame();
    host_.now_us += 108000;
  }
  ASSERT_EQ(varnel_task_depth(), 2);
  EXPECT_EQ(xview_Get_Current_View()->dialogs, g_dialog);
  EXPECT_EQ(played_.handler_calls, 0);
  xdialog_Set_Dialog_Exit(7);
  for (int i = 0; i < 10 && !varnel_task_stack_empty(); ++i) {
    varnel_task_run_frame();
    host_.now_us += 108000;
  }
  // The handler got the dialog's exit code; its exit code ended the view
  // before anything more was drawn.
  EXPECT_EQ(played_.handler_calls, 1);
  EXPECT_EQ(played_.handler_code, 7);
  EXPECT_TRUE(varnel_task_stack_empty());
  EXPECT_EQ(played_.times.size(), 2u);
  EXPECT_EQ(played_.input_draws, played_.draws_at_handler);
  EXPECT_EQ(played_.input_user_calls, 3);
  EXPECT_EQ(xinput_Get_System_Inputs(), nullptr);  // freed with the view
}
