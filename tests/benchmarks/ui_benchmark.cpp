// A UI frame of the settings page's size: a tab bar, then a scroll region of
// 140 form rows (toggles, sliders, selectors, segmented selectors, buttons and
// meters, some in two columns), a list box and a text field, about 150
// widgets, built and recorded into the context's draw list (BeginFrame to
// EndFrame) and, in the second benchmark, rendered and submitted as well.
// Building and recording aims below 0.2 ms of CPU. Run under an X display
// (xvfb-run) with the software Vulkan driver.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_form.h"
#include "ostrel/ui/ui_layout.h"
#include "ostrel/ui/ui_list_box.h"
#include "ostrel/ui/ui_submit.h"
#include "ostrel/ui/ui_text_input.h"
#include "ostrel/ui/ui_window.h"
#include "support/font_atlas_files.h"
#include "support/input_snapshots.h"
#include "support/ostrel_fixture.h"

namespace {

// Times an immediate-mode settings page: one set of widget values is opened, built again for every
// iteration and closed. main starts the engine before the benchmarks run and records the outcome
// here, so a failed start makes each benchmark skip with an error before it touches the engine.
bool g_running = false;

// The values live outside the UI context because the widgets take pointers to them on every frame.
// toggles and choices serve two widgets per section: section 3 uses entries 3 and 23. atlas and
// ctx hold nothing usable until Open has succeeded.
struct SettingsPage {
  OstrelFontAtlas atlas;
  OstrelUiContext* ctx;
  vantis_test::SnapshotScript script;
  int32_t tab = 1, toggles[40] = {}, ints[40] = {}, choices[40] = {};
  float floats[20] = {};
  uint64_t preset = 2;
  char path[64] = "music/soundfonts/general.sf2";
  OstrelUiListItem items[12];
};

bool Open(SettingsPage* page) {
  if (!vantis_test::UploadFontAtlas(&page->atlas, vantis_test::BlockFont())) return false;
  page->ctx = OstrelUi_Create(nullptr);
  if (!page->ctx) return false;
  OstrelUiFonts fonts = {&page->atlas, nullptr, 0, 0};
  OstrelUi_SetFonts(page->ctx, &fonts);
  // The ids run from 0 to 11, so the initial preset of 2 names the third item. Items 0, 3, 6 and 9
  // carry the "new" text, the others a null pointer.
  for (int i = 0; i < 12; ++i) page->items[i] = OstrelUiListItem{(uint64_t)i, "Preset name", i % 3 ? nullptr : "new", 0};
  // Negative coordinates keep the pointer off the page, so hovering does not alter what is
  // measured.
  page->script.Pointer(-10, -10);
  return true;
}

// The context goes first because its fonts point at the atlas.
void Close(SettingsPage* page) {
  OstrelUi_Destroy(page->ctx);
  OstrelFontAtlas_Release(&page->atlas);
}

void Build(SettingsPage* page) {
  static const char* const kTabs[] = {"Game", "Video", "Audio", "Controller", "Keyboard", "Mouse"};
  static const char* const kOptions[] = {"Off", "Low", "Medium", "High"};
  OstrelUiContext* ctx = page->ctx;
  // The fixed step of 1/60 s gives every frame the same elapsed time, however long the build
  // really took.
  OstrelUiFrameDesc desc = {page->script.get(), 1.0f / 60.0f, 0, 0};
  OstrelUi_BeginFrame(ctx, &desc);
  OstrelUiWindowDesc window = {980, 1000, 0, 0, 1, 0};
  OstrelUi_BeginWindow(ctx, "Vantis SETTINGS", &window);
  OstrelUi_BeginTabBar(ctx, "Pages", kTabs, 6, &page->tab);
  OstrelUi_EndTabBar(ctx);
  // EndScroll belongs inside this branch: it is called only when BeginScroll returned nonzero.
  if (OstrelUi_BeginScroll(ctx, "Page", 760)) {
    // Each pass adds a header and seven controls, two of them side by side in columns, so 20
    // passes make 140 controls.
    for (uint32_t i = 0; i < 20; ++i) {
      // The labels repeat in every section; the pushed index keeps their widget ids apart and must
      // be popped before the next pass.
      OstrelUi_PushId(ctx, i);
      OstrelUi_Header(ctx, "Section");
      OstrelUi_Toggle(ctx, "Enabled", &page->toggles[i]);
      OstrelUi_SliderInt(ctx, "Volume", &page->ints[i], 0, 100, 5, nullptr);
      OstrelUi_SliderFloat(ctx, "Gamma", &page->floats[i], 0, 1, 0, nullptr);
      OstrelUi_Selector(ctx, "Quality", &page->choices[i], kOptions, 4);
      OstrelUi_BeginColumns(ctx, 2, nullptr);
      OstrelUi_SegmentedSelector(ctx, "Mode", &page->choices[20 + i], kOptions, 3);
      OstrelUi_NextColumn(ctx);
      OstrelUi_Toggle(ctx, "Invert", &page->toggles[20 + i]);
      OstrelUi_EndColumns(ctx);
      OstrelUi_Button(ctx, "Reset section");
      OstrelUi_PopId(ctx);
    }
    OstrelUi_PercentageMeter(ctx, "Level", 0.4f);
    OstrelUi_ControllerAxisMeter(ctx, "Axis", -0.3f, 0.1f);
    OstrelUi_ListBox(ctx, "Presets", page->items, 12, &page->preset, 240);
    OstrelUi_InputTextWithAction(ctx, "SoundFont", page->path, sizeof page->path, 0, "Browse...");
    OstrelUi_EndScroll(ctx);
  }
  OstrelUi_Help(ctx, "Changes apply when the overlay closes; Escape discards them.");
  OstrelUi_EndWindow(ctx);
  OstrelUi_EndFrame(ctx);
  page->script.Next();
}

void BM_BuildSettingsFrame(benchmark::State& state) {
  SettingsPage page;
  if (!g_running || !Open(&page)) {
    state.SkipWithError("engine library or font did not start");
    return;
  }
  for (auto _ : state) Build(&page);
  // Both counters describe the last frame built and have to be read before Close destroys the
  // context.
  state.counters["widgets"] = (double)page.ctx->widget_count;
  state.counters["records"] = (double)page.ctx->draw_list->count;
  Close(&page);
}

void BM_BuildAndSubmitSettingsFrame(benchmark::State& state) {
  SettingsPage page;
  if (!g_running || !Open(&page)) {
    state.SkipWithError("engine library or font did not start");
    return;
  }
  for (auto _ : state) {
    Build(&page);
    if (!OstrelUi_Submit(page.ctx)) state.SkipWithError("submission failed");
    Ostrel_ClearRenderSubmissions();
    // Waiting for the device keeps frames from overlapping, so each iteration includes the drawing
    // of its own frame.
    SDL_WaitForGPUIdle(g_ostrelGpu.device);
  }
  Close(&page);
}

BENCHMARK(BM_BuildSettingsFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
// Wall time is used because the wait for the GPU is mostly not CPU time of this thread.
BENCHMARK(BM_BuildAndSubmitSettingsFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  OstrelInitDesc desc = vantis_test::TestInitDesc(1280, 960);
  g_running = Ostrel_Init(&desc) == 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_running) Ostrel_Shutdown();
  return 0;
}
