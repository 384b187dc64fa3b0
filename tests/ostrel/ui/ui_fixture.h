// A UI context driven by scripted input snapshots without a window: frames
// in explicit-size mode (1920 x 1080, scale 1, pointer in target pixels), a
// block font held in memory for measuring, and a record of the sounds played.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ostrel/draw2d/font_atlas.h"
#include "ostrel/ui/ui_context.h"
#include "support/font_atlas_files.h"
#include "support/input_snapshots.h"

namespace vantis_test {

class UiDriver : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One whole frame: begin, the body's declarations, end.
  OstrelUiFrameResult Frame(const std::function<void()>& body, float frame_time = 1.0f / 60.0f);
  // Starts the next snapshot frame (per-frame input cleared; held state kept).
  SnapshotScript& Next() { return script_.Next(); }
  // Points at the centre of a widget recorded in the last frame.
  void PointAt(OstrelUiId id);
  const OstrelUiWidgetRecord* Record(OstrelUiId id) const;
  OstrelUiId Id(const char* label) const { return ui_make_id(ctx_, label); }
  // A controller in slot 0 with the given gamepad buttons held and pressed.
  void Pad(uint32_t down, uint32_t pressed);
  void Stick(int16_t x, int16_t y);
  std::vector<int32_t> TakeSounds();
  // A centred window of fixed size: its rows lie where they did in the last frame.
  void BeginFixedWindow(const char* title, float height = 600);

  OstrelUiContext* ctx_ = nullptr;
  SnapshotScript script_;
  TestFont font_;
  OstrelFontAtlas atlas_;
  std::vector<int32_t> sounds_;
  int32_t width_ = 1920, height_ = 1080;
};

}  // namespace vantis_test
