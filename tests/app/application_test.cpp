#include "app/application.h"

#include <gtest/gtest.h>

#include <string>

#include "app/host_config.h"
#include "app/launch_options.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"
#include "support/ostrel_fixture.h"

TEST(FrameWait, RefreshPeriodAndWakeDelay) {
  struct Case {
    double rate;
    uint64_t period;
  } cases[] = {{0.0, 16667}, {2000.0, 16667}, {60.0, 16667}, {144.0, 6944}, {1.0, 1000000}, {1000.0, 1000}};
  for (const Case& c : cases) EXPECT_EQ(KsApplication_RefreshPeriodUs(c.rate), c.period) << c.rate;
  EXPECT_EQ(KsApplication_FrameWaitUs(60.0, 0), 0u);
  EXPECT_EQ(KsApplication_FrameWaitUs(60.0, UINT64_MAX), 16667u);
  EXPECT_EQ(KsApplication_FrameWaitUs(144.0, 5000), 5000u);
}

TEST(HostConfig, DescriptorForThisProgram) {
  KsLaunchOptions options{};
  options.resource_root = "/somewhere/res";
  OstrelInitDesc desc;
  KsHostConfig_InitOstrel(&options, &desc);
  EXPECT_STREQ(desc.organisation, "Fernhollow");
  EXPECT_STREQ(desc.application, "Vantis");
  EXPECT_EQ(desc.asset_root, nullptr);
  EXPECT_STREQ(desc.resource_root, "/somewhere/res");
  EXPECT_STREQ(desc.resource_path, "resources");
  EXPECT_STREQ(desc.shader_path, "shaders");
  EXPECT_STREQ(desc.window_title, "Vantis");
  EXPECT_EQ(desc.icon_size, 16506u);
  EXPECT_EQ(desc.window_width, 0);
  EXPECT_EQ(desc.logical_width, 640);
  EXPECT_EQ(desc.logical_height, 480);
  EXPECT_EQ(desc.presentation_mode, 1);
  EXPECT_EQ(desc.has_clear_color, 1);
  EXPECT_EQ(desc.clear_color[0], 0.0f);
  EXPECT_EQ(desc.clear_color[3], 1.0f);
  KsHostConfig_InitOstrel(nullptr, &desc);
  EXPECT_EQ(desc.resource_root, nullptr);
}

TEST(HostConfig, WindowIconDecodesAsA64By64ImageWithAlpha) {
  SDL_IOStream* io = SDL_IOFromConstMem(KsHostConfig_WindowIcon(), KS_WINDOW_ICON_SIZE);
  SDL_Surface* icon = SDL_LoadBMP_IO(io, true);
  ASSERT_NE(icon, nullptr) << SDL_GetError();
  EXPECT_EQ(icon->w, 64);
  EXPECT_EQ(icon->h, 64);
  EXPECT_TRUE(SDL_ISPIXELFORMAT_ALPHA(icon->format));
  Uint8 r, g, b, a;
  ASSERT_TRUE(SDL_ReadSurfacePixel(icon, 0, 0, &r, &g, &b, &a));
  EXPECT_EQ(a, 0);  // corner outside the disc
  ASSERT_TRUE(SDL_ReadSurfacePixel(icon, 32, 50, &r, &g, &b, &a));
  EXPECT_EQ(a, 255);
  SDL_DestroySurface(icon);
}

TEST(HostConfig, ResourceRootFromOptionOrBesideTheExecutable) {
  char buffer[1024];
  KsLaunchOptions options{};
  ASSERT_EQ(KsHostConfig_ResolveResourceRoot(&options, buffer, sizeof buffer), 1);
  EXPECT_EQ(std::string(buffer), std::string(SDL_GetBasePath()) + "resources");
  ASSERT_EQ(KsHostConfig_ResolveResourceRoot(nullptr, buffer, sizeof buffer), 1);
  options.resource_root = "/opt/res";
  ASSERT_EQ(KsHostConfig_ResolveResourceRoot(&options, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "/opt/res");
  EXPECT_EQ(KsHostConfig_ResolveResourceRoot(&options, buffer, 8), 0);
  EXPECT_EQ(KsHostConfig_ResolveResourceRoot(&options, buffer, 9), 1);
}

class FrameLoop : public vantis_test::OstrelRunning {};

TEST_F(FrameLoop, AQuitRequestEndsTheLoopWithExitCodeZero) {
  SDL_Event quit{};
  quit.type = SDL_EVENT_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(KsApplication_RunFrameLoop(), 0);
  EXPECT_EQ(Ostrel_InputSnapshot()->frame_counter, 1u);
}

TEST_F(FrameLoop, AFatalRequestEndsTheLoopWithExitCodeOneAfterItsBox) {
  Ostrel_RequestFatalError("Vantis", "cannot go on");
  EXPECT_EQ(KsApplication_RunFrameLoop(), 1);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "cannot go on");
}
