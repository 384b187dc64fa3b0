// The GPU device, swapchain, HDR choices and renderer errors.
#include "ostrel/gpu/gpu.h"

#include <gtest/gtest.h>

#include <string>

#include "ostrel/gpu/compositor.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "support/ostrel_fixture.h"

namespace {

// Checks the renderer against the shared globals g_ostrelGpu and g_ostrel: the swapchain and
// samplers after start-up, the fallback from HDR to SDR, the maths for brightness and headroom,
// and the path from a failed GPU step to a single error box. Tests on this fixture use an engine
// that is already running, while the plain TEST cases start it themselves or work on global state
// without a device. Because that state outlives a test, those that change it by hand call
// ResetOstrelState before and after, or put the changed field back.
class Gpu : public vantis_test::OstrelRunning {};

TEST_F(Gpu, StartsWithAnSdrSwapchainAndTheCompositorReady) {
  EXPECT_NE(g_ostrelGpu.device, nullptr);
  EXPECT_EQ(g_ostrelGpu.claimed_window, g_ostrel.window.window);
  // Only HDR is ruled out, so the test passes with whichever SDR composition the driver offers.
  EXPECT_NE(g_ostrelGpu.composition, OSTREL_COMPOSITION_HDR_EXTENDED_LINEAR);
  EXPECT_EQ(Ostrel_OutputHdrEnabled(), 0);
  EXPECT_FLOAT_EQ(Ostrel_OutputSdrContentGamma(), 2.2f);
  EXPECT_EQ(g_ostrelGpu.shader_format, &g_shaderFormats[0]);  // SPIR-V
  EXPECT_NE(g_ostrelGpu.fullscreen_vertex, nullptr);
  EXPECT_NE(g_ostrelGpu.linear_sampler, nullptr);
  EXPECT_NE(g_ostrelGpu.nearest_sampler, nullptr);
  EXPECT_EQ(g_ostrelGpu.pipeline_count, 2u);  // swapchain format with blend modes 0 and 1
  EXPECT_NE(Ostrel_SwapchainFormat(), 0);
  EXPECT_STRNE(Ostrel_RenderDriverName(), "unavailable");
  EXPECT_EQ(Ostrel_WaitForPresentationSlot(), 1);
}

TEST_F(Gpu, HdrRequestFallsBackToSdrWithTheReasonTheDisplayGives) {
  // The software driver offers no extended-linear composition.
  ASSERT_EQ(Ostrel_OutputSupportsHdr(), 0);
  int format = Ostrel_SwapchainFormat();
  // The result says that the request was accepted, not that HDR is on: it is 1 here although the
  // output stays SDR and keeps its format. The status call gives the reason.
  EXPECT_EQ(Ostrel_SetOutputHdr(1), 1);
  EXPECT_EQ(Ostrel_OutputHdrEnabled(), 0);
  EXPECT_EQ(Ostrel_SwapchainFormat(), format);
  EXPECT_EQ(Ostrel_OutputHdrStatus(), OSTREL_HDR_DISPLAY_NOT_HDR);  // no headroom reported

  // The display reports headroom later: the change is applied at the next
  // frame start, and what is left missing is the backend's support.
  SDL_PropertiesID props = SDL_GetWindowProperties(g_ostrel.window.window);
  // The values go into the window's properties because the event pushed below carries no headroom
  // or white level. They must be set before the frame starts and handles that event.
  SDL_SetFloatProperty(props, SDL_PROP_WINDOW_HDR_HEADROOM_FLOAT, 4.0f);
  SDL_SetFloatProperty(props, SDL_PROP_WINDOW_SDR_WHITE_LEVEL_FLOAT, 2.5f);
  SDL_Event event;
  SDL_zero(event);
  event.type = SDL_EVENT_WINDOW_HDR_STATE_CHANGED;
  event.window.windowID = SDL_GetWindowID(g_ostrel.window.window);
  ASSERT_TRUE(SDL_PushEvent(&event));
  Ostrel_BeginFrame();
  EXPECT_FLOAT_EQ(g_ostrelGpu.display_headroom, 4.0f);
  EXPECT_FLOAT_EQ(g_ostrelGpu.sdr_white_level, 2.5f);
  // A cleared flag shows that the change was handled in this frame and is not retried, even though
  // HDR could not be turned on.
  EXPECT_EQ(g_ostrelGpu.hdr_pending, 0);
  EXPECT_EQ(Ostrel_OutputHdrEnabled(), 0);
  EXPECT_EQ(Ostrel_OutputHdrStatus(), OSTREL_HDR_UNSUPPORTED);
  EXPECT_FLOAT_EQ(Ostrel_OutputHdrHeadroom(), 4.0f);  // outside HDR composition
  // Outside HDR composition the white level reads 1.0 and the display's 2.5 is ignored, while the
  // headroom above is passed through unscaled.
  EXPECT_FLOAT_EQ(Ostrel_OutputSdrWhiteLevel(), 1.0f);

  vantis_test::LogCapture log;
  // Asking for the HDR swapchain directly fails with 0 and an error text, unlike
  // Ostrel_SetOutputHdr, which falls back to SDR and returns 1. Neither ends the run, as the quit
  // check below shows.
  EXPECT_EQ(Ostrel_ConfigureSwapchain(1), 0);
  EXPECT_STREQ(Ostrel_RenderLastError(), "HDR extended-linear swapchain composition is unavailable");
  EXPECT_EQ(Ostrel_SetOutputHdr(0), 1);
  EXPECT_EQ(Ostrel_OutputHdrStatus(), OSTREL_HDR_DISABLED);
  EXPECT_EQ(Ostrel_QuitRequested(), 0);
}

TEST_F(Gpu, MissingShaderFilesAreReportedWithTheirPath) {
  EXPECT_EQ(Ostrel_LoadShader("missing", SDL_GPU_SHADERSTAGE_VERTEX, &g_shaderFormats[0], 0, 0, 0), nullptr);
  std::string expected = std::string("Failed to load SPIR-V shader '") + g_ostrel.shader_folder + "/missing.spv'";
  // rfind with position 0 matches only at the start, so this is a prefix test; the text after the
  // path may vary.
  EXPECT_EQ(std::string(Ostrel_RenderLastError()).rfind(expected, 0), 0u) << Ostrel_RenderLastError();
}

TEST_F(Gpu, AFailedPresentationSlotWaitEndsTheRunWithoutAFrame) {
  SDL_GPUDevice* device = g_ostrelGpu.device;
  g_ostrelGpu.device = nullptr;  // the wait can no longer succeed
  uint64_t counter = g_ostrel.input.frame_counter;
  EXPECT_EQ(Ostrel_BeginFrame(), 0u);
  // Restored before the checks, because a failing ASSERT leaves the test at once and would
  // otherwise leave the null pointer in the global state.
  g_ostrelGpu.device = device;
  EXPECT_EQ(g_ostrel.input.frame_counter, counter);  // nothing else of the frame happened
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  EXPECT_EQ(Ostrel_QuitRequested(), 1);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "Renderer Error");
  // The backend reads "unavailable" because the box was built while the device pointer was null.
  EXPECT_NE(boxes_.boxes()[0].text.find("during waiting for the next presentation slot.\n\nGPU backend: unavailable\n"
                                         "Error: Cannot wait for presentation without a GPU device and window"),
            std::string::npos)
      << boxes_.boxes()[0].text;
}

TEST(GpuStart, AFailedDeviceEndsStartUpWithTheRendererErrorBox) {
  vantis_test::MessageBoxRecorder boxes;
  vantis_test::LogCapture log;
  // SDL reads this hint when it creates the device, so it must be set before Ostrel_Init and reset
  // before the second start below.
  SDL_SetHint(SDL_HINT_GPU_DRIVER, "no-such-driver");
  OstrelInitDesc desc = vantis_test::TestInitDesc();
  EXPECT_EQ(Ostrel_Init(&desc), 0);
  SDL_ResetHint(SDL_HINT_GPU_DRIVER);
  EXPECT_EQ(g_ostrel.initialised, 0);
  // A failed start also undoes the video initialisation that came before the device.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_TRUE(log.Contains("ostrel: SDL_CreateGPUDevice failed: "));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, "Renderer Error");
  EXPECT_EQ(boxes.boxes()[0].text.rfind("An unexpected rendering error occurred during GPU start-up.\n\nGPU backend: "
                                        "unavailable\nError: SDL_CreateGPUDevice failed: ",
                                        0),
            0u)
      << boxes.boxes()[0].text;
  EXPECT_EQ(Ostrel_Init(&desc), 1);  // a later start may succeed
  Ostrel_Shutdown();
}

TEST(GpuErrors, FatalRendererErrorNamesTheStepOnce) {
  vantis_test::ResetOstrelState();
  vantis_test::MessageBoxRecorder boxes;
  EXPECT_STREQ(Ostrel_RenderLastError(), "No renderer diagnostic was recorded.");
  // An empty step name is replaced by "GPU work" in the text of the box.
  EXPECT_EQ(Ostrel_RequestFatalRendererError(""), 1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, "Renderer Error");
  EXPECT_EQ(boxes.boxes()[0].text,
            "An unexpected rendering error occurred during GPU work.\n\nGPU backend: unavailable\nError: No renderer "
            "diagnostic was recorded.\n\nThe application cannot continue safely. See the log for additional context.");
  EXPECT_EQ(Ostrel_QuitRequested(), 1);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  // A new error is recorded first, so the second request has something different to report and
  // still adds no box.
  Ostrel_SetRenderError("SDL_WaitForGPUSwapchain failed: %s", "lost");
  Ostrel_RequestFatalRendererError("Frame presentation");
  EXPECT_EQ(boxes.boxes().size(), 1u);  // a second fatal request shows nothing
  vantis_test::ResetOstrelState();
}

TEST(GpuErrors, CallsWithoutADeviceFailWithTheirMessage) {
  vantis_test::ResetOstrelState();
  EXPECT_EQ(Ostrel_WaitForPresentationSlot(), 0);
  EXPECT_STREQ(Ostrel_RenderLastError(), "Cannot wait for presentation without a GPU device and window");
  EXPECT_EQ(Ostrel_OutputSupportsHdr(), 0);
  EXPECT_STREQ(Ostrel_RenderLastError(), "Cannot reconfigure output without a GPU device and window");
  // Without a device even the request is refused, in contrast to the 1 returned when a device
  // exists but HDR is unsupported.
  EXPECT_EQ(Ostrel_SetOutputHdr(1), 0);
  EXPECT_EQ(Ostrel_Present(), 0);
  EXPECT_STREQ(Ostrel_RenderLastError(), "Ostrel_Present called without an initialized GPU device");
  EXPECT_STREQ(Ostrel_RenderDriverName(), "unavailable");
  vantis_test::ResetOstrelState();
}

TEST(HdrParameters, ToneMappingHeadroomAndSdrWhiteInHdrComposition) {
  vantis_test::ResetOstrelState();
  // The headroom and white level getters work from these fields alone, so no device or window is
  // needed.
  OstrelGpuState& gpu = g_ostrelGpu;
  gpu.composition = OSTREL_COMPOSITION_HDR_EXTENDED_LINEAR;
  gpu.display_headroom = 4.0f;
  gpu.sdr_white_level = 2.5f;
  Ostrel_SetOutputPaperWhiteNits(203.0f);
  // Headroom is rescaled to paper white: 4.0 * 2.5 * 80 / 203 is about 3.94. The SDR white level
  // is 203 / 80 = 2.5375, so one unit stands for 80 nits.
  EXPECT_NEAR(Ostrel_OutputHdrHeadroom(), 4.0f * 2.5f * 80.0f / 203.0f, 1e-5);
  EXPECT_NEAR(Ostrel_OutputSdrWhiteLevel(), 2.5375f, 1e-6);
  Ostrel_SetOutputPaperWhiteNits(1000.0f);
  // The formula gives 4.0 * 2.5 * 80 / 1000 = 0.8, which is raised to 1.
  EXPECT_FLOAT_EQ(Ostrel_OutputHdrHeadroom(), 1.0f);  // never below 1
  Ostrel_SetOutputPaperWhiteNits(0.0f);
  EXPECT_FLOAT_EQ(Ostrel_OutputHdrHeadroom(), 4.0f);
  EXPECT_FLOAT_EQ(Ostrel_OutputSdrWhiteLevel(), 2.5f);  // the display's own SDR white
  // The status follows this flag; setting the composition alone is not what the test relies on.
  gpu.hdr_active = 1;
  EXPECT_EQ(Ostrel_OutputHdrStatus(), OSTREL_HDR_ACTIVE);
  vantis_test::ResetOstrelState();
}

TEST(HdrParameters, PaperWhiteAndGammaAreClamped) {
  vantis_test::ResetOstrelState();
  // Each pair is input and expected result. Zero is kept as its own setting, meaning the display's
  // white level is used; negative values become 0, and other values are held within 80 to 1000.
  const float paper[][2] = {{50, 80}, {0, 0}, {-3, 0}, {203, 203}, {5000, 1000}};
  for (auto& c : paper) {
    Ostrel_SetOutputPaperWhiteNits(c[0]);
    EXPECT_FLOAT_EQ(Ostrel_OutputPaperWhiteNits(), c[1]) << c[0];
  }
  // Zero again passes through unchanged, while 0.5 is raised to 1 and 4 is lowered to 3.
  const float gamma[][2] = {{0.5f, 1}, {4, 3}, {0, 0}, {2.4f, 2.4f}};
  for (auto& c : gamma) {
    Ostrel_SetOutputSdrContentGamma(c[0]);
    EXPECT_FLOAT_EQ(Ostrel_OutputSdrContentGamma(), c[1]) << c[0];
  }
  vantis_test::ResetOstrelState();
}

TEST(HdrParameters, StatusNamesAndFormatChoices) {
  EXPECT_STREQ(Ostrel_OutputHdrStatusName(0), "active");
  EXPECT_STREQ(Ostrel_OutputHdrStatusName(1), "disabled");
  EXPECT_STREQ(Ostrel_OutputHdrStatusName(2), "display not in HDR mode");
  EXPECT_STREQ(Ostrel_OutputHdrStatusName(3), "unsupported by the render backend");
  EXPECT_STREQ(Ostrel_OutputHdrStatusName(9), "unknown");
  // When the device accepts both formats, the first table entry wins; DXIL is chosen only when
  // SPIR-V is not offered, and a mask matching neither gives null.
  EXPECT_EQ(Ostrel_ChooseShaderFormat(SDL_GPU_SHADERFORMAT_SPIRV | SDL_GPU_SHADERFORMAT_DXIL), &g_shaderFormats[0]);
  EXPECT_EQ(Ostrel_ChooseShaderFormat(SDL_GPU_SHADERFORMAT_DXIL), &g_shaderFormats[1]);
  EXPECT_STREQ(g_shaderFormats[1].extension, "dxil");
  EXPECT_EQ(Ostrel_ChooseShaderFormat(SDL_GPU_SHADERFORMAT_MSL), nullptr);
  EXPECT_EQ(Ostrel_TextureFormatFromSwapchain(SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT), 18);
  EXPECT_EQ(Ostrel_TextureFormatFromSwapchain(SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM_SRGB), 4);
  EXPECT_EQ(Ostrel_TextureFormatFromSwapchain(SDL_GPU_TEXTUREFORMAT_R10G10B10A2_UNORM), 20);
  // A format without a mapping gives 0, the value that the start-up test rejects for the live
  // swapchain.
  EXPECT_EQ(Ostrel_TextureFormatFromSwapchain(SDL_GPU_TEXTUREFORMAT_R8_UNORM), 0);
}

}  // namespace
