// The program's own chain from the framework to the window: the port started
// over a 1998 installation with the game code linked in, a front-end scene
// that draws with the framework in 640x480, the frame loop presenting, and
// the window read back from the X server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/game_links.h"
#include "game98/films/intro1.h"
#include "game98/films/logo640.h"
#include "game98/films/title.h"
#include "game98/frontend/mainmenu.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/sound/frontend_audio.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/platform/core.h"
#include "port/present/render_snapshot.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "port/session/varnel.h"
#include "port/storage/storage.h"
#include "screen_chain.h"
#include "session_fixture.h"
#include "support/ostrel_fixture.h"
#include "support/window_readback.h"
#include "varnel/host.h"
#include "varnel/task.h"
#include "varnel/xcanvas.h"
#include "varnel/xcanvas_video.h"
#include "varnel/xdirty.h"
#include "varnel/xvesa.h"
#include "varnel/xview.h"

namespace {

using vantis_test::Rgba;

// What the scene saw of the window: 1 shown, 0 not (yet), -1 no window here.
int g_shown = 0;
int g_frames = 0;
std::string g_seen;

// Framework pixel (x, y) of the 640x480 picture lands at window pixel
// (80 + x / 2, y / 2) of the 480x240 window: blue around a red block at
// (200, 100)-(280, 180).
bool Shown(const vantis_test::WindowImage& image) {
  Rgba bar = image.At(40, 120), frame = image.At(100, 20), block = image.At(200, 70);
  g_seen = "frame " + std::to_string(frame.r) + "," + std::to_string(frame.g) + "," + std::to_string(frame.b) +
           " block " + std::to_string(block.r) + "," + std::to_string(block.g) + "," + std::to_string(block.b);
  return vantis_test::Near(frame, {0, 0, 255, 255}, 8) && vantis_test::Near(block, {255, 0, 0, 255}, 8) &&
         !vantis_test::Near(bar, {0, 0, 255, 255}, 40);
}

// The scene's one task: draws and presents every frame, reads the window
// from the fifth frame on and leaves once it saw the picture or after 60.
VarnelTaskStepResult DrawStep(void*) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) canvas[y * 640 + x] = (x >= 200 && x < 280 && y >= 100 && y < 180) ? 5 : 1;
  VarnelRect all{0, 0, 480, 640};
  xcanvas_Copy_Screen_To_Video(&all);
  varnel_port_Present_Platform_Video();
  if (++g_frames >= 5) {
    SDL_RaiseWindow(g_ostrel.window.window);
    vantis_test::WindowImage image;
    bool skip = false;
    if (vantis_test::ReadWindow(g_ostrel.window.window, &image, &g_seen, &skip))
      g_shown = Shown(image) ? 1 : 0;
    else if (skip)
      g_shown = -1;
  }
  return g_shown != 0 || g_frames >= 60 ? VARNEL_TASK_DONE : VARNEL_TASK_WAIT;
}
const VarnelTaskOps kDrawOps = {DrawStep, nullptr, nullptr, nullptr};

// A scene standing in for pilot registration, which opens first:
// the framework's canvas and 640x480 video, a palette of blue (1) and red (5).
void OpenDrawingScene(ShellContext*) {
  ASSERT_EQ(xcanvas_Create_Canvas_Module(), 1);
  ASSERT_EQ(xdirty_Create_Dirty_List_Module(16), 1);
  ASSERT_EQ(KsVarnel_OpenVideo(), 1);
  const uint8_t blue[3] = {0, 0, 63}, red[3] = {63, 0, 0};
  varnel_host_palette_set(blue, 1, 1);
  varnel_host_palette_set(red, 5, 1);
  ASSERT_NE(varnel_task_push(&kDrawOps), nullptr);
}

class GameWindow : public vantis_test::WindowGameHost {
 protected:
  void SetUp() override {
    WindowGameHost::SetUp();
    if (HasFatalFailure()) return;
    RunSetup();
    g_shown = g_frames = 0;
    KsRenderSnapshot_Init();
    KsGameLinks_Install();
    KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, OpenDrawingScene);
    KsPort_SetSkipIntro(1);
    ASSERT_EQ(KsPort_Init(0), 1);
  }
  void TearDown() override {
    KsPort_Shutdown();
    KsVarnel_CloseVideo();
    xdirty_Destroy_Dirty_List_Module();
    xcanvas_Destroy_Canvas_Module();
    KsGameLinks_Remove();
    KsRenderSnapshot_Shutdown();
    KsFrontend_SetSceneEntry(KS_SCENE_REGISTER, nullptr);
    KsPort_SetSkipIntro(0);
    GameHost::TearDown();
  }
};

}  // namespace

TEST_F(GameWindow, WhatTheFrameworkDrawsReachesTheWindow) {
  EXPECT_EQ(KsApplication_RunFrameLoop(), 0);
  if (g_shown < 0) GTEST_SKIP() << g_seen;
  EXPECT_EQ(g_shown, 1) << "after " << g_frames << " frames, last read: " << g_seen;
  EXPECT_EQ(KsStartup_Result(), 1) << "the game ended normally after the scene";
}

namespace {

// The program's own chain with its real scenes: registration opens first,
// the player's typed name reaches it through the platform's input, the new
// pilot's file is written and the concourse opens; each screen's picture is
// read back from the window.
class RoomsChain : public vantis_test::WindowGameHost {
 protected:
  virtual int SkipIntro() { return 1; }
  void SetUp() override {
    WindowGameHost::SetUp();
    if (HasFatalFailure()) return;
    RunSetup();
    KsRenderSnapshot_Init();
    KsGameLinks_Install();
    KsPort_SetSkipIntro(SkipIntro());
    ASSERT_EQ(KsPort_Init(0), 1);
  }
  void TearDown() override {
    KsPort_Shutdown();
    KsGameLinks_Remove();
    KsRenderSnapshot_Shutdown();
    KsPort_SetSkipIntro(0);
    GameHost::TearDown();
  }
  static void Key(SDL_Keycode key, SDL_Scancode scancode) { vantis_test::PressKey(key, scancode); }
  static void Type(const char* text) { vantis_test::TypeText(text); }
  bool RunUntilScreen(VarnelViewUpdateFunction screen, int frames) { return vantis_test::RunUntilScreen(screen, frames); }
  bool ReadScreen(vantis_test::WindowImage* image, bool* skip, int frames = 5) {
    return vantis_test::ReadScreen(image, skip, frames);
  }
  // The colour of the screen's top-left picture, as the window shows it.
  bool ReadCorner(vantis_test::Rgba* out, bool* skip) {
    vantis_test::WindowImage image;
    if (!ReadScreen(&image, skip)) return false;
    *out = image.At(90, 10);  // framework pixel (20, 20)
    return true;
  }
};

// The same chain from the start: the company logo, the title crawl and the
// first film of the intro chain, then a key that leaves for registration.
class FilmsChain : public RoomsChain {
 protected:
  int SkipIntro() override { return 0; }
};

}  // namespace

TEST_F(RoomsChain, ATypedNameRegistersAPilotAndTheConcourseOpens) {
  ASSERT_TRUE(RunUntilScreen(register_end_View, 600)) << "registration did not open";
  vantis_test::Rgba registration = {}, concourse = {};
  bool skip = false;
  bool read = ReadCorner(&registration, &skip);
  for (const char* letter : {"a", "c", "e"}) {
    Type(letter);
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 60 && xview_Get_View_Time() < time + 2; ++i) KsApplication_RunFrame();
  }
  EXPECT_STREQ(g_RegisterNameField, "ACE");
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntilScreen(mainmenu_end_View, 600)) << "the concourse did not open";
  EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "ACE.PLT"), 1);
  EXPECT_STREQ(g_RegisterShellPilot.name, "ACE");
  if (!read || skip) GTEST_SKIP() << "no window to read back here";
  ASSERT_TRUE(ReadCorner(&concourse, &skip));
  // Registration's picture is colour 5 and the concourse's colour 15 of the
  // shell palette: (5, 250, 35) and (15, 240, 105) before the 6-bit store.
  EXPECT_TRUE(vantis_test::Near(registration, {4, 251, 32, 255}, 12))
      << +registration.r << "," << +registration.g << "," << +registration.b;
  EXPECT_TRUE(vantis_test::Near(concourse, {12, 243, 105, 255}, 12))
      << +concourse.r << "," << +concourse.g << "," << +concourse.b;
}

// A quick typist: the name and Enter arrive within one frame, Enter after
// the letters as it was typed; the pilot's file is written and the
// concourse opens.
TEST_F(RoomsChain, ANameAndEnterTypedWithinOneFrameRegisterAPilot) {
  ASSERT_TRUE(RunUntilScreen(register_end_View, 600)) << "registration did not open";
  for (int i = 0; i < 3; ++i) KsApplication_RunFrame();
  vantis_test::TypeOnKeyboard("ace");
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntilScreen(mainmenu_end_View, 600)) << "the screen stayed at registration";
  EXPECT_STREQ(g_RegisterShellPilot.name, "ACE");
  EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "ACE.PLT"), 1);
}

// A concourse standing still is presented once: its later frames, though the
// framework presents each of its view frames, bring the window nothing new
// and are neither uploaded nor composed again; a key that moves the focus
// to another door is, and the window still shows the concourse.
TEST_F(RoomsChain, AnIdleConcourseIsNotComposedAgain) {
  ASSERT_TRUE(RunUntilScreen(register_end_View, 600)) << "registration did not open";
  for (const char* letter : {"a", "c", "e"}) {
    Type(letter);
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 60 && xview_Get_View_Time() < time + 2; ++i) KsApplication_RunFrame();
  }
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntilScreen(mainmenu_end_View, 600)) << "the concourse did not open";
  for (int i = 0; i < 10; ++i) KsApplication_RunFrame();
  OstrelPresentStats before = {}, idle = {}, moved = {};
  Ostrel_GetPresentStats(&before);
  const int32_t view_time = xview_Get_View_Time();
  for (int i = 0; i < 40; ++i) KsApplication_RunFrame();
  Ostrel_GetPresentStats(&idle);
  ASSERT_GT(xview_Get_View_Time(), view_time + 1) << "the concourse drew view frames";
  EXPECT_EQ(idle.compositions, before.compositions);
  EXPECT_EQ(idle.unchanged - before.unchanged, 40u);
  Key(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
  const int32_t time = xview_Get_View_Time();
  for (int i = 0; i < 60 && xview_Get_View_Time() < time + 3; ++i) KsApplication_RunFrame();
  Ostrel_GetPresentStats(&moved);
  EXPECT_GT(moved.compositions, idle.compositions) << "the focus moved to another door";
  vantis_test::Rgba concourse = {};
  bool skip = false;
  ASSERT_TRUE(ReadCorner(&concourse, &skip) || skip);
  if (skip) GTEST_SKIP() << "no window to read back here";
  EXPECT_TRUE(vantis_test::Near(concourse, {12, 243, 105, 255}, 12))
      << +concourse.r << "," << +concourse.g << "," << +concourse.b;
}

// The films' square of colour 13 ((13, 242, 91) in the shell palette) at
// framework (300, 220)-(340, 260) shows at window (230, 110)-(250, 130).
TEST_F(FilmsChain, TheLogoTheCrawlAndTheFirstFilmLeadIntoRegistration) {
  const vantis_test::Rgba square = {13, 242, 91, 255};
  bool skip = false;
  vantis_test::WindowImage logo, crawl, opening;
  ASSERT_TRUE(RunUntilScreen(Logo640_end_View, 120)) << "the logo did not open";
  const bool read = ReadScreen(&logo, &skip, 1);
  // The logo's music is the recorded file the front-end audio plays.
  EXPECT_EQ(g_frontendPlaybackStarted, 1);
  EXPECT_NE(g_frontendAudioBuffer, nullptr);
  ASSERT_TRUE(RunUntilScreen(title_end_View, 120)) << "the crawl did not follow the logo";
  const bool read_crawl = read && ReadScreen(&crawl, &skip, 20);
  g_titleFilmTime = 680;  // the crawl's last frames, without waiting for the whole text
  ASSERT_TRUE(RunUntilScreen(Intro1_end_View, 300)) << "the first film did not follow the crawl";
  const bool read_opening = read_crawl && ReadScreen(&opening, &skip, 1);
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntilScreen(register_end_View, 600)) << "registration did not follow a key";
  if (!read_opening || skip) GTEST_SKIP() << "no window to read back here";
  EXPECT_TRUE(vantis_test::Near(logo.At(240, 120), square, 12));
  EXPECT_TRUE(vantis_test::Near(opening.At(240, 120), square, 12));
  EXPECT_FALSE(vantis_test::Near(opening.At(200, 60), square, 12)) << "the square only";
  // Read twenty frames in, the crawl shows its prelude picture, before any
  // line of its text (the path through the game reads the text itself).
  int lit = 0;
  for (const vantis_test::Rgba& p : crawl.pixels) lit += p.r + p.g + p.b > 60;
  EXPECT_GT(lit, 0) << "the crawl shows its prelude picture";
  EXPECT_EQ(vantis_test::CrawlPixels(crawl), 0) << "no line of the crawl's text yet";
  EXPECT_FALSE(vantis_test::Near(crawl.At(240, 120), square, 12)) << "the logo's picture is gone";
}

// Keys walk the concourse: the arrows put the pointer on the registration
// door and Enter, acting as a button, goes through it; registration opens
// again from the concourse with the pilot still chosen.
TEST_F(RoomsChain, TheConcourseKeysLeadBackToRegistration) {
  ASSERT_TRUE(RunUntilScreen(register_end_View, 600)) << "registration did not open";
  for (const char* letter : {"a", "c", "e"}) {
    Type(letter);
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 60 && xview_Get_View_Time() < time + 2; ++i) KsApplication_RunFrame();
  }
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntilScreen(mainmenu_end_View, 600)) << "the concourse did not open";
  const struct {
    SDL_Keycode key;
    SDL_Scancode scancode;
  } walk[] = {{SDLK_RIGHT, SDL_SCANCODE_RIGHT}, {SDLK_RIGHT, SDL_SCANCODE_RIGHT}, {SDLK_DOWN, SDL_SCANCODE_DOWN}};
  for (const auto& step : walk) {
    Key(step.key, step.scancode);
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 60 && xview_Get_View_Time() < time + 3; ++i) KsApplication_RunFrame();
  }
  EXPECT_EQ(g_MainMenuFocus, 7);
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  for (int i = 0; i < 600 && xview_Get_View_Update_Function() == mainmenu_end_View; ++i) KsApplication_RunFrame();
  ASSERT_TRUE(RunUntilScreen(register_end_View, 600)) << "registration did not open from the concourse";
  EXPECT_EQ(shellext_Get_Cur_Scene(), 28);
  for (int i = 0; i < 5; ++i) KsApplication_RunFrame();
  EXPECT_STREQ(g_RegisterNameField, "ACE") << "the current pilot is chosen again";
}
