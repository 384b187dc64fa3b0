/*
 * Runs UI tests headlessly: input is scripted into a snapshot first, then one call to Frame feeds
 * it to the context, runs the test's declarations and advances the script. Lookups by id read the
 * widget records that frame left in the context, so a widget must have been declared in the latest
 * frame before it can be pointed at. Sounds collect across frames until a test takes them.
 */
#include "ui_fixture.h"

#include <cstring>

#include "ostrel/ui/ui_window.h"
#include "support/ostrel_fixture.h"

namespace vantis_test {

void UiDriver::SetUp() {
  ResetOstrelState();
  font_ = BlockFont();
  std::memset(&atlas_, 0, sizeof atlas_);
  atlas_.first = font_.first;
  atlas_.count = (uint16_t)font_.glyphs.size();
  // The atlas borrows the glyph array, so font_ must stay alive and its vector unchanged while the
  // context uses the atlas.
  atlas_.glyphs = font_.glyphs.data();
  atlas_.line_height = font_.line_height;
  atlas_.size = font_.size;
  atlas_.ascent = font_.ascent;
  atlas_.page_width = font_.page_width;
  atlas_.page_height = font_.page_height;
  OstrelUiOptions options = {};
  // A lambda without captures converts to a plain function pointer; the fixture therefore arrives
  // through the user argument.
  options.sound = [](int32_t sound, void* user) { static_cast<UiDriver*>(user)->sounds_.push_back(sound); };
  options.sound_user = this;
  ctx_ = OstrelUi_Create(&options);
  ASSERT_NE(ctx_, nullptr);
  OstrelUiFonts fonts = {&atlas_, nullptr, 0, 0};
  OstrelUi_SetFonts(ctx_, &fonts);
  // Starts the pointer outside the target, so no widget is hovered until a test moves it.
  script_.Pointer(-100, -100);
}

void UiDriver::TearDown() { OstrelUi_Destroy(ctx_); }

OstrelUiFrameResult UiDriver::Frame(const std::function<void()>& body, float frame_time) {
  OstrelUiFrameDesc desc = {script_.get(), frame_time, width_, height_};
  OstrelUi_BeginFrame(ctx_, &desc);
  body();
  OstrelUiFrameResult result = OstrelUi_EndFrame(ctx_);
  // Advancing only after EndFrame lets input scripted before this call reach exactly this frame.
  script_.Next();
  // Controller edges last one frame, as the controller module fills them.
  for (int i = 0; i < OSTREL_MAX_CONTROLLERS; ++i) script_.Controller(i).gamepad_buttons_pressed = 0;
  return result;
}

const OstrelUiWidgetRecord* UiDriver::Record(OstrelUiId id) const {
  // After EndFrame the last frame's records are still the current array.
  for (int32_t i = 0; i < ctx_->widget_count; ++i)
    if (ctx_->widgets[i].id == id) return &ctx_->widgets[i];
  return nullptr;
}

void UiDriver::PointAt(OstrelUiId id) {
  const OstrelUiWidgetRecord* r = Record(id);
  // A failed assertion returns from this helper only; the calling test continues with the pointer
  // where it was.
  ASSERT_NE(r, nullptr) << "no widget " << id;
  script_.Pointer((int32_t)(r->rect.x + r->rect.width / 2), (int32_t)(r->rect.y + r->rect.height / 2));
}

void UiDriver::Pad(uint32_t down, uint32_t pressed) {
  OstrelControllerState& c = script_.Controller(0);
  c.connected = 1;
  c.kind = 2;
  // Held buttons stay down over later frames until another Pad call replaces them, whereas Frame
  // clears the pressed edges.
  c.gamepad_buttons_down = down;
  c.gamepad_buttons_pressed = pressed;
}

void UiDriver::Stick(int16_t x, int16_t y) {
  OstrelControllerState& c = script_.Controller(0);
  c.connected = 1;
  c.kind = 2;
  c.gamepad_axes[0] = x;
  c.gamepad_axes[1] = y;
}

void UiDriver::BeginFixedWindow(const char* title, float height) {
  OstrelUiWindowDesc desc = {720, height, 0, 0, 1, 0};
  OstrelUi_BeginWindow(ctx_, title, &desc);
}

std::vector<int32_t> UiDriver::TakeSounds() {
  std::vector<int32_t> out;
  // Swapping empties sounds_, so the next call reports only sounds played since this one.
  out.swap(sounds_);
  return out;
}

}  // namespace vantis_test
