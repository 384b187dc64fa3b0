// One captured tick of a busy 1998 flight: all 116 object slots in use (28
// craft with poses) and 64 mission objects, through the world capture, the
// seal and the presentation into the snapshot, with a cockpit of a few
// hundred HUD draws (text that overdraws itself, fills, panel sprites and a
// saved and restored box) on the flight's surface. The CPU column is the
// main thread's time per tick. Needs no display.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game98/world/flightobj.h"
#include "port/present/capture_source.h"
#include "port/present/cockpit_assets.h"
#include "port/present/display.h"
#include "port/present/hud.h"
#include "port/present/render_assets.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"
#include "support/display_stand_in.h"
#include "support/flight_types_stand_in.h"
#include "support/ostrel_fixture.h"

namespace {

uint8_t g_palette[768];
uint8_t g_sprites[KS_CAPTURE_PANEL_SPRITES];
const void* g_spritePointers[KS_CAPTURE_PANEL_SPRITES];
KsCaptureDisplay g_display;

void Display(KsCaptureDisplay* out) { *out = g_display; }
void State(KsCaptureFlightState* out) {
  out->player_slot = 0;
  out->camera_target = 5;
  out->debris_start = 108;
  out->debris_end = 116;
}
int FlightDisplayOn(void) { return 1; }

void FillTables() {
  for (uint32_t slot = 0; slot < FLIGHTOBJ_SLOTS; ++slot) {
    KsFlightObject& o = g_objectTable[slot];
    std::memset(&o, 0, sizeof o);
    o.type = (uint8_t)(1 + slot % 150);
    o.genus = slot < FLIGHTOBJ_CRAFT ? 1 : 6;
    o.kind = slot < FLIGHTOBJ_CRAFT ? 0 : 1;
    o.x = (int32_t)slot * 400;
    o.forwardX = o.axis2Y = o.axis3Z = 32767;
    o.state = slot < FLIGHTOBJ_CRAFT ? &g_craftTable[slot] : nullptr;
  }
  for (uint32_t i = 0; i < FLIGHTOBJ_MISSION_OBJECTS; ++i) {
    g_missionObjects[i].missionType = (uint8_t)(100 + i);
    g_missionObjects[i].missionX = (int16_t)i;
  }
}

void Setup() {
  vantis_test::ResetOstrelState();
  // The cockpit asks about object types; no flight engine is there.
  static const KsFlightTypesSim kTypes = vantis_test::QuietFlightTypesSim();
  static const KsFlightTypesDos kDosTypes = vantis_test::QuietFlightTypesDos();
  KsFlightTypes_Bind(&kTypes, &kDosTypes);
  KsRenderSnapshot_Init();
  FillTables();
  flightobj_bindcapture();
  std::memset(&g_display, 0, sizeof g_display);
  g_display.screen_width = 640, g_display.screen_height = 480, g_display.bytes_per_pixel = 1;
  g_display.viewport_width = 640, g_display.viewport_height = 360;
  g_display.clip_right = 640, g_display.clip_bottom = 480;
  g_display.software_palette = g_palette;
  g_display.font_tier = 1;
  for (uint32_t i = 0; i < KS_CAPTURE_PANEL_SPRITES; ++i) g_spritePointers[i] = &g_sprites[i];
  KsCaptureSource source = *KsCaptureSource_Get();
  source.display = Display;
  source.flight_state = State;
  source.panel_sprites = g_spritePointers;
  KsCaptureSource_Bind(&source);
  KsDisplayHost host = vantis_test::QuietDisplayHost();
  host.display_surface_mode = FlightDisplayOn;
  KsDisplay_SetHost(&host);
  KsRenderCapture_BeginMission(98, 0);
  const uint8_t font[4] = {1, 2, 3, 4};
  KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_FONT, 0, "flight/TINY64.FNT", 98, font, sizeof font);
  KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_FONT, 0, "flight/MICRO64.FNT", 98, font, 2);
  std::vector<uint8_t> panel;
  for (int i = 0; i < 20; ++i) panel.insert(panel.end(), {0x0F, 0x0F, 0xFE, 0x0F, 0x0F, 0xFF});
  uint64_t art = KsRenderAssets_RegisterBytes(KS_ASSET_PANEL_ART, 0, "cockpit/PANEL.PNL", 98, panel.data(), panel.size());
  KsCockpitAssets_Panel(art, 0, 20, 0);
}

void Teardown() {
  KsFlightTypes_Bind(nullptr, nullptr);
  KsDisplay_SetHost(nullptr);
  KsCaptureSource_Bind(nullptr);
  KsRenderSnapshot_Shutdown();
}

// The cockpit of one frame: a view selection, three text blocks drawn over
// last frame's, gauges, radar, sprites and a box saved and restored.
void Cockpit(uint32_t frame) {
  static int box;
  const int32_t rect[4] = {0, 0, 640, 480};
  KsHud_View(0, nullptr, rect, 0);
  KsHud_Push(0);
  for (int block = 0; block < 3; ++block) {
    for (int c = 0; c < 80; ++c) {
      g_display.cursor_x = 8 + 7 * (c % 40);
      g_display.cursor_y = 300 + 60 * block + 9 * (c / 40);
      KsHud_Glyph((uint16_t)('A' + (c + frame) % 26), 6, 8);
    }
    KsHud_Fill(8, 300 + 60 * block + 20, 300, 300 + 60 * block + 28);
  }
  KsHud_Push(2);
  for (int s = 0; s < 20; ++s) KsHud_Sprite(g_spritePointers[s], 20 * s, 440, 0xFF, 0);
  const int16_t values[6] = {(int16_t)frame, 1, 2, 3, 4, 5};
  for (int w = 0; w < 20; ++w) KsHud_Widget(w, values, (uint8_t)w);
  KsHud_Save(&box, 400, 300, 100, 60);
  for (int c = 0; c < 20; ++c) {
    g_display.cursor_x = 400 + 5 * c;
    g_display.cursor_y = 320;
    KsHud_Glyph('x', 6, 8);
  }
  KsHud_Restore(&box);
  KsHud_Pop(-1);
}

void BM_CaptureTick(benchmark::State& state) {
  Setup();
  uint32_t frame = 0;
  for (auto _ : state) {
    KsRenderSnapshot_BeginTick();
    KsRenderCapture_BeginView(2);
    KsRenderCapture_CaptureWorld();
    KsRenderCapture_SealView();
    Cockpit(frame++);
    KsRenderCapture_Presented(2, 1, 1, 0);
    KsRenderSnapshot_Commit(1, 0);
  }
  const KsRenderSnapshot* slot = KsRenderSnapshot_Current();
  state.counters["objects"] = slot ? slot->object_count : 0;
  state.counters["poses"] = slot ? slot->pose_count : 0;
  state.counters["glyphs"] = slot ? slot->hud.glyph_count : 0;
  state.counters["view_valid"] = slot ? slot->view_valid : 0;
  Teardown();
}
BENCHMARK(BM_CaptureTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
