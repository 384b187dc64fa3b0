#include "dos94/flight/dos94_spans.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_lighting.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_sweep.h"
#include "game98/render/render_scene.h"

namespace {

class DosSpans : public ::testing::Test {
 protected:
  void SetUp() override {
    Dos94Assets_Select(0);
    ws_.reset(static_cast<Dos94DisplayWorkspace*>(std::calloc(1, sizeof(Dos94DisplayWorkspace))));
    Dos94_display = ws_.get();
    g_flightVpWidth = 320, g_flightVpHeight = 190, g_flightVpBaseOffset = 0;
    ws_->evenWidth = 320;
    for (uint32_t i = 0; i < DOS94_BACKGROUND_BYTES; ++i) ws_->background[i] = static_cast<uint8_t>(i % 5 + 1);
    for (uint32_t r = 0; r < 190; ++r) {
      ws_->cockpitMask[3 * r] = 1;
      ws_->cockpitMask[3 * r + 1] = 0;
      ws_->cockpitMask[3 * r + 2] = 64;
    }
    Dos94Raster_Init(ws_.get());
    Dos94_xtrans2_clearruntable();
  }
  void TearDown() override {
    Dos94_display = nullptr;
    Dos94Lighting_SetTables(nullptr);  // they lived in the workspace
  }
  struct Free {
    void operator()(Dos94DisplayWorkspace* w) const { std::free(w); }
  };
  Dos94RasterRegions& R() { return ws_->raster; }
  Dos94SpanRun Run(uint16_t index) { return R().ring[index]; }
  uint8_t At(int x, int row) const { return ws_->frame[row * 320 + x]; }
  // A sentinel frame: every pixel 0xEE, so written pixels show.
  void Sentinel() { std::memset(ws_->frame, 0xEE, sizeof ws_->frame); }
  int Written(int row) const {
    int n = 0;
    for (int x = 0; x < 320; ++x) n += At(x, row) != 0xEE;
    return n;
  }
  std::unique_ptr<Dos94DisplayWorkspace, Free> ws_;
};

TEST_F(DosSpans, AClearWritesEveryRowsRunsAsCleared) {
  EXPECT_EQ(R().ringWrite, 380);
  EXPECT_EQ(R().ringRead, 0);
  EXPECT_EQ(Run(0).lengthMinus1, 255);
  EXPECT_EQ(Run(0).colour, 255);
  EXPECT_EQ(Run(1).lengthMinus1, 63);
  g_flightVpWidth = 200;
  Dos94_xtrans2_clearruntable();
  EXPECT_EQ(R().ringWrite, 190);
  EXPECT_EQ(Run(5).lengthMinus1, 199);
}

TEST_F(DosSpans, LongSpansAreWrittenInPiecesAndAppendTheirRuns) {
  Dos94_XTRANS2_beginoutput();
  const uint16_t start = R().ringWrite;
  Dos94_XTRANS2_outputCachedSpan(0, 10, 310, 40);
  EXPECT_EQ(Run(start).lengthMinus1, 44);
  EXPECT_EQ(Run(start).colour, 40);
  EXPECT_EQ(Run(start + 1).lengthMinus1, 254);
  Dos94_XTRANS2_outputGouraudSpan(1, 10, 310, 3, 10, 20, 310, 20);
  EXPECT_EQ(Run(start + 2).lengthMinus1, 43);
  EXPECT_EQ(Run(start + 2).colour, 0);
  EXPECT_EQ(Run(start + 3).lengthMinus1, 255);
  for (int x = 10; x < 310; ++x) EXPECT_EQ(At(x, 0), 40) << x;
  // Out of the view or of the materials: nothing drawn, the ring unchanged.
  const uint16_t write = R().ringWrite;
  Dos94_XTRANS2_outputGouraudSpan(2, 0, 10, 0, 0, 10, 10, 10);
  Dos94_XTRANS2_outputGouraudSpan(2, 0, 10, 40, 0, 10, 10, 10);
  Dos94_XTRANS2_outputCachedSpan(190, 0, 10, 40);
  Dos94_XTRANS2_outputCachedSpan(2, 0, 321, 40);
  Dos94_XTRANS2_outputCachedSpan(2, 5, 5, 40);
  EXPECT_EQ(R().ringWrite, write);
  for (int x = 0; x < 12; ++x) EXPECT_EQ(At(x, 2), 0) << x;
}

TEST_F(DosSpans, ConstantShadesDitherBetweenNeighbouringEntries) {
  const uint8_t* ramp = Dos94_builtinRamps[0];
  const struct {
    uint8_t shade;
    uint16_t row;
    uint8_t pattern[8];  // ramp entries
  } cases[] = {
      {62, 0, {0, 0, 0, 1, 0, 0, 0, 1}},          // position 1 on an even row
      {62, 1, {0, 1, 0, 0, 0, 1, 0, 0}},          // odd rows start half way
      {61, 0, {0, 1, 0, 1, 0, 1, 0, 1}},          // position 2
      {0, 0, {15, 15, 15, 15, 15, 15, 15, 15}},   // position 63: no dither
      {63, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Dos94_XTRANS2_outputGouraudSpan(c.row, 0, 8, 1, 0, c.shade, 8, c.shade);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, c.row), ramp[c.pattern[x]]) << int{c.shade} << " row " << c.row << " x " << x;
  }
}

TEST_F(DosSpans, CopiedSpansComeFromTheBackgroundBuffer) {
  Dos94_XTRANS2_outputCachedSpan(3, 100, 140, 0);
  for (int x = 100; x < 140; ++x) EXPECT_EQ(At(x, 3), ws_->background[3 * 320 + x]) << x;
  EXPECT_EQ(At(99, 3), 0);
}

// The same static scene drawn twice: the second frame writes only the copied
// and shaded spans; every flat span finds its colour standing.
TEST_F(DosSpans, UnchangedFlatRunsAreSkippedOnTheNextFrame) {
  auto frame = [&] {
    Dos94_XTRANS2_beginoutput();
    for (uint16_t row = 0; row < 190; ++row) {
      Dos94_XTRANS2_outputCachedSpan(row, 0, 50, 40);
      Dos94_XTRANS2_outputCachedSpan(row, 50, 60, 0);
      Dos94_XTRANS2_outputGouraudSpan(row, 60, 100, 2, 60, 10, 100, 50);
      Dos94_XTRANS2_outputCachedSpan(row, 100, 320, static_cast<uint8_t>(row % 3 + 41));
    }
    Dos94_XTRANS2_endoutput();
  };
  Sentinel();
  frame();
  for (int row = 0; row < 190; ++row) ASSERT_EQ(Written(row), 320) << "after a clear every span is written";
  Sentinel();
  frame();
  for (int row = 0; row < 190; ++row) {
    for (int x = 0; x < 320; ++x) EXPECT_EQ(At(x, row) != 0xEE, x >= 50 && x < 100) << x << "," << row;
  }
  // A changed colour on one row is written there alone.
  Sentinel();
  Dos94_XTRANS2_beginoutput();
  for (uint16_t row = 0; row < 190; ++row) {
    Dos94_XTRANS2_outputCachedSpan(row, 0, 50, row == 7 ? 44 : 40);
    Dos94_XTRANS2_outputCachedSpan(row, 50, 60, 0);
    Dos94_XTRANS2_outputGouraudSpan(row, 60, 100, 2, 60, 10, 100, 50);
    Dos94_XTRANS2_outputCachedSpan(row, 100, 320, static_cast<uint8_t>(row % 3 + 41));
  }
  Dos94_XTRANS2_endoutput();
  EXPECT_EQ(Written(7), 100);
  EXPECT_EQ(Written(8), 50);
  EXPECT_EQ(At(0, 7), 44);
}

// When this frame's runs and the previous frame's unread ones exceed the
// ring, the overwritten runs must not be taken as "unchanged": the rest of
// the frame is written in full, the display is marked for redraw, and the
// next frame redraws everything.
TEST_F(DosSpans, ARingOverrunWritesTheRestOfTheFrameAndAsksForRedraw) {
  auto frame = [&](uint8_t colour) {
    Dos94_XTRANS2_beginoutput();
    for (uint16_t row = 0; row < 190; ++row)
      for (uint16_t x = 0; x < 320; x += 10) Dos94_XTRANS2_outputCachedSpan(row, x, static_cast<uint16_t>(x + 10), colour);
    Dos94_XTRANS2_endoutput();
  };
  frame(40);  // 6,080 runs: more than the ring
  EXPECT_EQ(ws_->redraw, 1);
  ws_->redraw = 0;
  Sentinel();
  frame(40);
  for (int row = 0; row < 190; ++row) ASSERT_EQ(Written(row), 320) << "after an overrun nothing counts as unchanged";
  // A frame of 3,040 runs, then one of 6,080 in the same colour: reading
  // frees a run for every two written, so from about row 186 on the unread
  // runs would be overwritten. Rows before it are compared as usual, the
  // rows after it are written in full.
  auto frame_of = [&](uint16_t width) {
    Dos94_XTRANS2_beginoutput();
    for (uint16_t row = 0; row < 190; ++row)
      for (uint16_t x = 0; x < 320; x = static_cast<uint16_t>(x + width))
        Dos94_XTRANS2_outputCachedSpan(row, x, static_cast<uint16_t>(x + width), 40);
    Dos94_XTRANS2_endoutput();
  };
  Dos94_xtrans2_clearruntable();
  ws_->redraw = 0;
  frame_of(20);
  EXPECT_EQ(ws_->redraw, 0);
  Sentinel();
  frame_of(10);
  EXPECT_EQ(ws_->redraw, 1);
  EXPECT_EQ(Written(0), 0);
  EXPECT_EQ(Written(180), 0);
  EXPECT_EQ(Written(187), 320);
  EXPECT_EQ(Written(189), 320);
  Sentinel();
  frame_of(10);
  for (int row = 0; row < 190; ++row) ASSERT_EQ(Written(row), 320) << row;
}

// Two frames of 1,520 runs fit the ring together: no overrun, no redraw.
TEST_F(DosSpans, FramesThatFitTheRingCompareAsUsual) {
  auto frame = [&] {
    Dos94_XTRANS2_beginoutput();
    for (uint16_t row = 0; row < 190; ++row)
      for (uint16_t x = 0; x < 320; x += 40) Dos94_XTRANS2_outputCachedSpan(row, x, static_cast<uint16_t>(x + 40), 40);
    Dos94_XTRANS2_endoutput();
  };
  for (int i = 0; i < 8; ++i) frame();
  EXPECT_EQ(ws_->redraw, 0);
  Sentinel();
  frame();
  for (int row = 0; row < 190; ++row) EXPECT_EQ(Written(row), 0) << row;
}

}  // namespace
