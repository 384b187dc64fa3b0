// A UI-sized 2D frame: 2,000 glyphs of text over 300 quads (100 fills, 25
// frames of four bands and 100 rounded rectangles) recorded into a draw list, then prepared, drawn
// and submitted. Recording alone aims below 0.3 ms of CPU. Run under an X
// display (xvfb-run) with the software Vulkan driver.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "ostrel/draw2d/draw_list.h"
#include "ostrel/draw2d/text.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "support/font_atlas_files.h"
#include "support/gpu_frames.h"
#include "support/ostrel_fixture.h"

namespace {

// Each benchmark opens its own UiFrame, records the same picture in every iteration and closes the
// frame afterwards, so uploading the atlas and creating the target stay outside the timed loop.
// One benchmark times the recording alone; the other also renders the list into a command buffer,
// submits it and waits for the GPU. Both depend on this flag, which main sets before the
// benchmarks run.
bool g_running = false;

struct UiFrame {
  OstrelFontAtlas atlas;
  OstrelTextStyle style;
  OstrelRenderTarget* target;
  OstrelDrawList* list;
  std::string line;
};

// If the atlas upload fails, this returns before target and list are assigned, so callers must not
// pass the frame to Close after a false result.
bool Open(UiFrame* frame) {
  if (!vantis_test::UploadFontAtlas(&frame->atlas, vantis_test::BlockFont())) return false;
  std::memset(&frame->style, 0, sizeof frame->style);
  frame->style.atlas = &frame->atlas;
  frame->style.scale = 2;
  for (float& c : frame->style.color) c = 1;
  frame->style.shadow_color[3] = 0.0f;
  frame->target = vantis_test::MakeRenderTarget(1280, 960);
  frame->list = OstrelDrawList_Create(0);
  // 40 glyphs with pixels a line (spaces draw none), 50 lines.
  frame->line = "Setting name: value 1234 (on) Audio Video Input";
  return frame->target && frame->list;
}

void Close(UiFrame* frame) {
  OstrelDrawList_Destroy(frame->list);
  Ostrel_DestroyRenderTarget(frame->target);
  OstrelFontAtlas_Release(&frame->atlas);
}

void Record(UiFrame* frame) {
  const float panel[4] = {0.1f, 0.1f, 0.15f, 0.9f}, edge[4] = {0.6f, 0.6f, 0.7f, 1.0f};
  OstrelDrawList_Begin(frame->list, frame->target, 1280, 960, 0, nullptr);
  OstrelDrawRoundedRect button;
  std::memset(&button, 0, sizeof button);
  button.radius = 6;
  button.border_width = 1;
  button.softness = 1;
  std::memcpy(button.fill_top, panel, sizeof panel);
  std::memcpy(button.fill_bottom, panel, sizeof panel);
  std::memcpy(button.border_color, edge, sizeof edge);
  for (int i = 0; i < 100; ++i) {
    // Ten tiles a row, 120 by 90 apart: i = 37 lands at x = 840, y = 270, and its button at 850,
    // 320 ends at 940, 344, inside the 110 by 80 tile.
    float x = (float)(i % 10) * 120.0f, y = (float)(i / 10) * 90.0f;
    OstrelDrawList_AddFill(frame->list, x, y, 110, 80, panel, OSTREL_DRAW_BLEND_PREMULTIPLIED, nullptr);
    if (i % 4 == 0)
      OstrelDrawList_AddFrame(frame->list, x, y, 110, 80, 1, edge, OSTREL_DRAW_BLEND_PREMULTIPLIED, nullptr);
    button.rect[0] = x + 10;
    button.rect[1] = y + 50;
    button.rect[2] = 90;
    button.rect[3] = 24;
    OstrelDrawList_AddRRect(frame->list, &button);
  }
  // Baselines or tops step by 18 from 20 to 902, so all 50 rows start within the 960-high target.
  for (int row = 0; row < 50; ++row)
    OstrelText_Draw(frame->list, &frame->style, 20, 20.0f + 18.0f * (float)row, OSTREL_TEXT_ALIGN_LEFT,
                    frame->line.c_str(), (int32_t)frame->line.size(), nullptr);
}

void BM_RecordUiFrame(benchmark::State& state) {
  UiFrame frame;
  // The flag is tested first, so Open makes no engine calls when initialization failed.
  if (!g_running || !Open(&frame)) {
    state.SkipWithError("engine library or font did not start");
    return;
  }
  for (auto _ : state) Record(&frame);
  // One recording's total, not a sum over iterations: 100 fills, 25 x 4 frame bands, 100 rounded
  // rectangles and 50 x 40 glyphs.
  state.counters["records"] = (double)frame.list->count;  // 2,300
  Close(&frame);
}

void BM_RecordAndSubmitUiFrame(benchmark::State& state) {
  UiFrame frame;
  if (!g_running || !Open(&frame)) {
    state.SkipWithError("engine library or font did not start");
    return;
  }
  for (auto _ : state) {
    Record(&frame);
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    OstrelDrawList_Render(frame.list, cb);
    if (!Ostrel_SubmitCommandBuffer(cb)) state.SkipWithError(Ostrel_RenderLastError());
    // Waiting here keeps each iteration's GPU work inside its own timing and stops submissions
    // from piling up.
    SDL_WaitForGPUIdle(g_ostrelGpu.device);
  }
  Close(&frame);
}

BENCHMARK(BM_RecordUiFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
// Wall time is used because the main thread's CPU time would leave out the time spent blocked in
// the idle wait.
BENCHMARK(BM_RecordAndSubmitUiFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  OstrelInitDesc desc = vantis_test::TestInitDesc(1280, 960);
  // A failed start does not end the program: the benchmarks still run, and each reports the error
  // itself.
  g_running = Ostrel_Init(&desc) == 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_running) Ostrel_Shutdown();
  return 0;
}
