#include "game98/frontend/tourdesk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "port/config/preferences.h"
#include "shell_fixture.h"
#include "support/installations.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "support/pilot_files.h"
#include "support/temp_dir.h"
#include "support/text_resource.h"
#include "support/vrf_writer.h"
#include "varnel/task.h"
#include "varnel/host.h"
#include "varnel/xsound.h"
#include "varnel/xactor.h"
#include "varnel/xcursor.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"
#include "varnel/xparagrp.h"
#include "varnel/xres.h"
#include "varnel/xview.h"

namespace {

class TourDesk : public vantis_test::ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    saved_pilot_ = g_RegisterShellPilot;
    std::memcpy(saved_tours_, g_availableTours, sizeof saved_tours_);
    PutLibrary();
    PutSceneLibrary("toddesk.vrf");  // tests that draw the room put their own
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    std::memset(&g_tourDeskPilotRecord, 0, sizeof g_tourDeskPilotRecord);
    g_tourDeskReplayCount = 0;
    g_tourDeskSelection = 0;
  }
  void TearDown() override {
    varnel_task_clear_all();
    if (g_tourDeskText > 0) xparagrp_Free_Paragraph(g_tourDeskText);
    g_tourDeskText = 0;
    if (library_) xres_Close_Resource(library_);
    shellext_Close_Varnel();
    g_RegisterShellPilot = saved_pilot_;
    std::memcpy(g_availableTours, saved_tours_, sizeof saved_tours_);
    shipext_ResetMissionSelections();
    shipext_Set_Pending_Medal(0, 0);
    shipext_Set_Post_Award_Scene(0);
    g_tourDeskTourCount = 0;
    g_tourDeskReplayCount = 0;
    ShellHost::TearDown();
  }
  void Install(std::initializer_list<int> tours) {
    std::memset(g_availableTours, 0, sizeof g_availableTours);
    for (int t : tours) g_availableTours[t] = 1;
  }
  // The "tours" text: names, film titles, then the descriptions.
  void OpenTexts() {
    vantis_test::VrfWriter vrf;
    vrf.Add("TEXT", "tours",
            vantis_test::BuildTextResource({{"First Tour", "Second Tour", "Third Tour"},
                                            {"Film A", "Film B", "Film C"},
                                            {"one"}, {"two"}, {"three"}, {"film a"}, {"film b"}}));
    host_.PutFile(0, "Kestra Data/RESOURCE/tdtest.vrf", vrf.Build());
    library_ = xres_Open_Resource(":Kestra Data\\RESOURCE\\tdtest.vrf");
    ASSERT_NE(library_, nullptr);
  }
  void LoadTexts() {
    OpenTexts();
    ASSERT_NE(library_, nullptr);
    g_tourDeskText = xparagrp_Res_Paragraph(library_, "tours");
    g_tourDeskTourCount = xparagrp_Count_Paragraph_Strings(g_tourDeskText, 0);
  }
  void Frame() {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
  RegisterFastPilotRecord saved_pilot_;
  uint16_t saved_tours_[8];
  VarnelResFile* library_ = nullptr;
};

// The films of completed operations are offered after the tours; the
// arrows skip tours that are complete or not installed, wrapping both ways.
TEST_F(TourDesk, TheEntriesAreSelectableToursAndEarnedFilms) {
  Install({0, 1, 2});
  g_tourDeskPilotRecord.tour_operations_done[0] = 12;
  g_tourDeskPilotRecord.tour_operations_done[1] = 5;  // its first film comes with operation 6
  g_tourDeskPilotRecord.tour_status[0] = 3;
  tourdesk_BuildReplayList();
  ASSERT_EQ(g_tourDeskReplayCount, 2);
  EXPECT_EQ(g_tourDeskReplayCutsceneIndices[0], 0);
  EXPECT_EQ(g_tourDeskReplayCutsceneIndices[1], 1);
  LoadTexts();
  ASSERT_EQ(g_tourDeskTourCount, 3);
  g_tourDeskSelection = TourDesk_InitialSelection();
  EXPECT_EQ(g_tourDeskSelection, 1);
  char title[64];
  TourDesk_TitleText(title, sizeof title);
  EXPECT_STREQ(title, "Second Tour Operation 6");
  EXPECT_EQ(TourDesk_TextParagraph(), 3);
  TourDesk_Step(-1);  // tour 0 is complete: round to the last film
  EXPECT_EQ(g_tourDeskSelection, 4);
  TourDesk_TitleText(title, sizeof title);
  EXPECT_STREQ(title, "Film B");
  EXPECT_EQ(TourDesk_TextParagraph(), 3 + 1 + 2);
  TourDesk_Step(1);
  EXPECT_EQ(g_tourDeskSelection, 1);
  Install({0, 1});
  g_tourDeskSelection = 1;
  TourDesk_Step(1);  // tour 2 is not installed
  EXPECT_EQ(g_tourDeskSelection, 3);
  // Nothing to choose: the selection stays 0.
  Install({});
  g_tourDeskReplayCount = 0;
  EXPECT_EQ(TourDesk_InitialSelection(), 0);
}

// Entering a tour commits its next operation and missions; a film returns to
// the desk after playing; the left side leads to the concourse.
TEST_F(TourDesk, ClicksCommitTheTourOrPlayTheFilm) {
  Install({0, 1, 2, 3});
  g_tourDeskTourCount = 4;
  g_tourDeskPilotRecord.tour_operations_done[3] = 5;
  g_tourDeskPilotRecord.tour_flights = 9;
  g_tourDeskSelection = 3;
  EXPECT_EQ(TourDesk_ClickScene(1), 8);
  EXPECT_EQ(tourdesk_CommitTourSelection(), 3);
  EXPECT_EQ(g_tourDeskPilotRecord.current_tour, 3);
  EXPECT_EQ(g_tourDeskPilotRecord.tour_operation, 5);
  EXPECT_EQ(g_tourDeskPilotRecord.operation_first, 5);
  EXPECT_EQ(g_tourDeskPilotRecord.operation_second, 6);
  EXPECT_EQ(g_tourDeskPilotRecord.tour_status[3], 1);
  EXPECT_EQ(g_tourDeskPilotRecord.tour_flights, 0);
  g_tourDeskReplayCount = 1;
  g_tourDeskReplayCutsceneIndices[0] = 1;
  g_tourDeskSelection = 4;
  EXPECT_EQ(tourdesk_CommitTourSelection(), -1);
  EXPECT_EQ(TourDesk_ClickScene(1), 140);
  EXPECT_EQ(shipext_Get_Pending_Medal_Scene(), 70);
  EXPECT_EQ(shipext_Get_Pending_Medal_Index(), 0);
  EXPECT_EQ(shipext_Get_Post_Award_Scene(), 70);
  EXPECT_EQ(TourDesk_ClickScene(0), 30);
}

// A pilot without a file starts from a new pilot's record, not from the
// record the desk held for the pilot before; that is what gets written.
TEST_F(TourDesk, APilotWithoutAFileStartsFromANewRecord) {
  g_tourDeskPilotRecord.points = 999;
  g_tourDeskPilotRecord.rank = 4;
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "NEWCOMER");
  EXPECT_EQ(tourdesk_LoadPilotRecord(), 0);
  EXPECT_EQ(g_tourDeskPilotRecord.points, 0u);
  EXPECT_EQ(g_tourDeskPilotRecord.rank, 0);
  EXPECT_EQ(g_tourDeskPilotRecord.tour_last_mission[0], 255);
  Install({0});
  g_tourDeskTourCount = 1;
  g_tourDeskSelection = 0;
  tourdesk_CommitTourSelection();
  EXPECT_EQ(tourdesk_WritePilotRecord(), 0);
  std::string bytes;
  ASSERT_TRUE(vantis_test::ReadHostFile(folders_.User("NEWCOMER.PLT"), &bytes));
  ASSERT_EQ(bytes.size(), 1705u);
  EXPECT_EQ(bytes[4], 0);  // no points carried over
  EXPECT_EQ((uint8_t)bytes[735], 1);
}

// A pilot whose file is there but one byte short starts from a new pilot at
// the desk too, but entering a tour writes nothing over the damaged file.
TEST_F(TourDesk, ADamagedFileIsKeptWhenATourIsEntered) {
  g_tourDeskPilotRecord.points = 999;
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "BRAVO");
  const std::vector<uint8_t> damaged = vantis_test::PilotFileBytes(1704);
  ASSERT_TRUE(folders_.PutUser("BRAVO.PLT", std::string(damaged.begin(), damaged.end())));
  EXPECT_EQ(tourdesk_LoadPilotRecord(), 0);
  EXPECT_EQ(g_tourDeskPilotRecord.points, 0u);
  Install({0});
  g_tourDeskTourCount = 1;
  g_tourDeskSelection = 0;
  tourdesk_CommitTourSelection();
  EXPECT_EQ(tourdesk_WritePilotRecord(), -1);
  std::string bytes;
  ASSERT_TRUE(vantis_test::ReadHostFile(folders_.User("BRAVO.PLT"), &bytes));
  EXPECT_EQ(bytes, std::string(damaged.begin(), damaged.end()));
  EXPECT_TRUE(log_.Contains("BRAVO.PLT is damaged"));
}

// The scene: the pilot's file is read, a click on the right side enters the
// selected tour, writes it and leads to the tour's opening (scene 8).
TEST_F(TourDesk, TheDeskEntersATour) {
  Install({0, 1});
  std::vector<uint8_t> pilot = vantis_test::PilotFileOf(0, 2, 300);
  pilot[751 + 1] = 2;  // tour 1: two operations done
  pilot[735 + 0] = 3;  // tour 0 complete
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(pilot.begin(), pilot.end())));
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  OpenTexts();
  shell_.library = library_;  // the shell's library holds the "tours" text
  shellext_Open_Varnel_Scene(70);
  const int depth = varnel_task_depth();
  tourdesk_TourDesk(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  EXPECT_EQ(g_tourDeskPilotRecord.points, 300u);
  EXPECT_EQ(g_tourDeskTourCount, 3);
  EXPECT_EQ(g_tourDeskSelection, 1);
  host_.mouse_dx = (int16_t)(500 - 208);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(xio_Mouse_X(), 500);
  host_.mouse_buttons = 1;
  Frame();
  host_.mouse_buttons = 0;
  for (int i = 0; i < 3 && xerror_Get_Varnel_Exit() == -1; ++i) Frame();
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 8);
  std::string bytes;
  ASSERT_TRUE(vantis_test::ReadHostFile(folders_.User("ACE.PLT"), &bytes));
  EXPECT_EQ((uint8_t)bytes[640], 1);
  EXPECT_EQ((uint8_t)bytes[643], 2);
  EXPECT_EQ(g_RegisterShellPilot.current_tour, 1);
}

// The arrow keys walk the pointer over the room's controls, one cell a key:
// the way out, the two arrow buttons and the way in.
TEST_F(TourDesk, ArrowKeysPutThePointerOnTheControls) {
  Install({0});
  OpenTexts();
  shell_.library = library_;
  shellext_Open_Varnel_Scene(70);
  const int depth = varnel_task_depth();
  tourdesk_TourDesk(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  Frame();
  ASSERT_EQ(g_tourDeskFocusIndex, 2);
  ExpectArrowSteps({{SHELL_KEY_RIGHT, 3, 400, 0, 640, 480, "the way in"},
                    {SHELL_KEY_RIGHT, 0, 0, 0, 60, 480, "the way out"},
                    {SHELL_KEY_RIGHT, 1, 125, 444, 163, 479, "the previous entry"},
                    {SHELL_KEY_RIGHT, 2, 297, 444, 332, 479, "the next entry"},
                    {SHELL_KEY_LEFT, 1, 125, 444, 163, 479, "the previous entry"},
                    {SHELL_KEY_LEFT, 0, 0, 0, 60, 480, "the way out"}},
                   [this] { Frame(); }, &g_tourDeskFocusIndex);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  xerror_Set_Varnel_Exit(30);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) Frame();
  EXPECT_EQ(varnel_task_depth(), depth);
}

// Entering a tour plays the send-off speech and holds the screen, without
// the pointer, until it has ended.
TEST_F(TourDesk, EnteringATourWaitsForTheSendOff) {
  Install({0});
  std::vector<uint8_t> pilot = vantis_test::PilotFileOf(0, 2, 300);
  ASSERT_TRUE(folders_.PutUser("ACE.PLT", std::string(pilot.begin(), pilot.end())));
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ACE");
  vantis_test::VrfWriter speech;
  for (const char* name : {"dutyreg", "goodluck"}) speech.AddText("VOIC", name, name);
  host_.PutFile(0, "Kestra Data/RESOURCE/speech.vrf", speech.Build());
  if (g_shellSpeechResourceFile) xres_Close_Resource(g_shellSpeechResourceFile);
  g_shellSpeechResourceFile = xres_Open_Resource(":Kestra Data\\RESOURCE\\speech.vrf");
  ASSERT_NE(g_shellSpeechResourceFile, nullptr);
  std::vector<std::string> calls;
  vantis_test::RecordShellSoundCalls(&calls);
  const uint8_t sfx = g_savedShellPreferences.sfx_enabled;
  g_savedShellPreferences.sfx_enabled = 1;
  OpenTexts();
  shell_.library = library_;
  shellext_Open_Varnel_Scene(70);
  const int depth = varnel_task_depth();
  tourdesk_TourDesk(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  host_.mouse_dx = (int16_t)(500 - 208);
  for (int i = 0; i < 3; ++i) Frame();
  host_.mouse_buttons = 1;
  Frame();
  host_.mouse_buttons = 0;
  for (int i = 0; i < 3 && xerror_Get_Varnel_Exit() == -1; ++i) Frame();
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 8);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "voice goodluck"), calls.end());
  for (int i = 0; i < 10; ++i) {
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
  EXPECT_GT(varnel_task_depth(), depth) << "held while the speech plays";
  EXPECT_FALSE(xcursor_Is_Cursor_Visible());
  vantis_test::EndShellVoice("goodluck");
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) {
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
  EXPECT_EQ(varnel_task_depth(), depth);
  g_savedShellPreferences.sfx_enabled = sfx;
  vantis_test::RecordShellSoundCalls(nullptr);
}

// Keys act as buttons while the room runs: Enter over a side takes it, and
// the room's end gives the keys and the cursor back.
TEST_F(TourDesk, EnterTakesTheSideAtThePointer) {
  shellext_Open_Varnel_Scene(70);
  const int depth = varnel_task_depth();
  tourdesk_TourDesk(&shell_);
  EXPECT_EQ(EnterAt(30, 200, depth), 30);
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_FALSE(xio_Is_Key_Buttons());
  EXPECT_FALSE(xcursor_Is_Cursor_Visible());
}

// The desk's still pictures are drawn once, so the tour's title and text
// stand on the desk; a hovered side puts its hint in the text's place, and
// the text comes back when the pointer leaves.
TEST_F(TourDesk, TheTourTextShowsOnTheDeskAndGivesWayToTheHint) {
  Install({0});
  vantis_test::VrfWriter texts;
  texts.Add("TEXT", "tours", vantis_test::BuildTextResource({{"AB"}, {"BA"}, {"AAAA", "BBBB"}}));
  host_.PutFile(0, "Kestra Data/RESOURCE/tdtest.vrf", texts.Build());
  library_ = xres_Open_Resource(":Kestra Data\\RESOURCE\\tdtest.vrf");
  ASSERT_NE(library_, nullptr);
  shell_.library = library_;
  vantis_test::VrfWriter vrf;
  vrf.Add("DELT", "desk_01", vantis_test::DeltFromPicture(0, 0, std::vector<std::string>(180, std::string(400, 'Z'))));
  vantis_test::FilmScript desk;
  desk.Stamp(0).Record(4, {20, 300, 0, 0}).Record(13, {1}).End();
  vrf.Add("FILM", "toddesk", vantis_test::FilmBuilder(40).Object("DELT", "desk_01", 3, desk).Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/toddesk.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(70);
  tourdesk_TourDesk(&shell_);
  WatchPresentedFrames();
  for (int i = 0; i < 3; ++i) Frame();
  auto text_pixels = [&] {
    int n = 0;
    for (int y = 340; y < 410; ++y)
      for (int x = 60; x < 370; ++x) n += Presented(x, y) == 17;
    return n;
  };
  EXPECT_EQ(Presented(30, 310), 41) << "the desk";
  EXPECT_EQ(Presented(170, 453), 16) << "the title field on the desk";
  EXPECT_GT(text_pixels(), 0) << "the tour's text on the desk";
  host_.mouse_dx = (int16_t)(30 - 208);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(text_pixels(), 0) << "the hint in the text's place";
  EXPECT_EQ(Presented(61, 341), 131);
  host_.mouse_dx = (int16_t)(208 - 30);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_GT(text_pixels(), 0) << "the text is back";
}

// The arrow buttons show their pressed picture while held; the release
// steps the selection.
TEST_F(TourDesk, TheArrowButtonsShowThePress) {
  Install({0, 1});
  OpenTexts();
  shell_.library = library_;
  vantis_test::VrfWriter vrf;
  vantis_test::FilmBuilder film(40);
  AddTwoFrameButtons(vrf, film, {"td_but_l", "td_but_r"});
  vrf.Add("FILM", "toddesk", film.Build());
  host_.PutFile(0, "Kestra Data/RESOURCE/toddesk.vrf", vrf.Build());
  shellext_Open_Varnel_Scene(70);
  tourdesk_TourDesk(&shell_);
  ASSERT_EQ(g_tourDeskSelection, 0);
  int held = -1, after = -1;
  PressAt(310, 460, "td_but_r", &held, &after);
  EXPECT_EQ(held, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(xactor_Find_Actor(VARNEL_ACTOR_ANIM, "td_but_l")->state, 0) << "only the button held";
  EXPECT_EQ(g_tourDeskSelection, 1);
}

// Leaving the desk: when the desk's own music is the one playing it fades
// and the march kept from the concourse is let go; otherwise the march
// plays on.
TEST_F(TourDesk, LeavingLetsTheMarchGoWhenTheDeskMusicPlays) {
  host_.MutableTable().music_load = nullptr;
  ASSERT_EQ(varnel_set_host(host_.Table()), 1);
  host_.PutFile(0, "Kestra Data/RESOURCE/mmmusic.vrf",
                vantis_test::MusicLibraryVrf(varnel_host_music_type(), {"halmarch"}));
  host_.PutFile(0, "Kestra Data/RESOURCE/tdmusic.vrf",
                vantis_test::MusicLibraryVrf(varnel_host_music_type(), {"tourdesk"}));
  std::vector<std::string> calls;
  vantis_test::RecordShellSoundCalls(&calls);
  const uint16_t music = g_savedShellPreferences.music_enabled;
  g_savedShellPreferences.music_enabled = 1;
  for (const bool desk_plays : {false, true}) {
    VarnelResFile* library = xres_Open_Resource(":Kestra Data\\RESOURCE\\mmmusic.vrf");
    ASSERT_NE(library, nullptr);
    VarnelSound* march = xsound_Res_Music(library, "halmarch");
    xres_Close_Resource(library);
    ASSERT_NE(march, nullptr);
    soundext_Start_Resource_Voice(march);  // the march plays once
    shellext_Open_Varnel_Scene(70);
    const int depth = varnel_task_depth();
    tourdesk_TourDesk(&shell_);
    ASSERT_TRUE(xsound_Is_Sound_Keep(march)) << "kept while the desk runs";
    VarnelSound* desk = xsound_Find_Gmid("tourdesk");
    ASSERT_NE(desk, nullptr);
    if (desk_plays) {
      vantis_test::EndShellVoice("halmarch");
      soundext_Start_Resource_Voice(desk);
    }
    calls.clear();
    EXPECT_EQ(EnterAt(30, 200, depth), 30);
    EXPECT_EQ(vantis_test::ShellSoundCalled(calls, "fade tourdesk 0 180"), desk_plays);
    EXPECT_EQ(xsound_Find_Gmid("halmarch") == nullptr, desk_plays) << "the march let go";
    vantis_test::FreeShellMusic({"halmarch"});
    vantis_test::EndShellVoice("tourdesk");
    shellext_Close_Varnel_Scene(70);
  }
  g_savedShellPreferences.music_enabled = music;
  vantis_test::RecordShellSoundCalls(nullptr);
}

}  // namespace
