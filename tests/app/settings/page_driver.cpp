/*
 * Drives a settings page through scripted gestures, each of which ends by running one or more
 * frames of the page. The gestures find their target in the widget records of the frame before, so
 * Page must have run once with the widget in it. The pointer is parked off the window after each
 * click, which the next frame sees.
 */
#include "page_driver.h"

#include "ostrel/ui/ui_capture.h"
#include "ostrel/ui/ui_window.h"
#include "port/config/config.h"

namespace vantis_test {

void PageDriver::SetUp() {
  UiDriver::SetUp();
  folders_ = new ConfigFolders();
  char message[1024] = "";
  ASSERT_EQ(KsConfig_Load(folders_->vfs(), message, sizeof message), 1) << message;
}

void PageDriver::TearDown() {
  // The configuration was loaded through the folders' file system, so it is shut down before they
  // are deleted.
  KsConfig_Shutdown();
  delete folders_;
  UiDriver::TearDown();
}

void PageDriver::Page(const std::function<void()>& body) {
  Frame([&] {
    OstrelUiWindowDesc desc = {980, 1000, 0, 0, 1, 0};
    OstrelUi_BeginWindow(ctx_, "Vantis SETTINGS", &desc);
    body();
    OstrelUi_EndWindow(ctx_);
  });
}

void PageDriver::Click(const char* label, const std::function<void()>& body) { ClickId(Id(label), body); }

void PageDriver::ClickId(OstrelUiId id, const std::function<void()>& body) {
  PointAt(id);
  script_.Click(1);
  Page(body);
  script_.Pointer(-100, -100);
}

OstrelUiId PageDriver::PushedId(uint32_t value, const char* label) {
  OstrelUi_PushId(ctx_, value);
  OstrelUiId id = Id(label);
  OstrelUi_PopId(ctx_);
  return id;
}

void PageDriver::ClickSegment(const char* label, int index, int count, const std::function<void()>& body) {
  const OstrelUiWidgetRecord* r = Record(Id(label));
  ASSERT_NE(r, nullptr) << label;
  // Aims at the segment's centre: index 1 of 3 in a 300 wide selector is 150 from its left edge.
  float width = r->rect.width / (float)count;
  script_.Pointer((int32_t)(r->rect.x + width * ((float)index + 0.5f)), (int32_t)(r->rect.y + r->rect.height / 2))
      .Click(1);
  Page(body);
  script_.Pointer(-100, -100);
}

void PageDriver::SelectRow(const char* label, int row, const std::function<void()>& body) {
  const OstrelUiWidgetRecord* r = Record(Id(label));
  ASSERT_NE(r, nullptr) << label;
  // Rows count from the top of the box at 40 pixels each, so row 2 is clicked 100 below it.
  script_.Pointer((int32_t)(r->rect.x + 30), (int32_t)(r->rect.y + 40 * row + 20)).Click(1);
  Page(body);
  script_.Pointer(-100, -100);
}

void PageDriver::ActivateRow(const char* label, int row, const std::function<void()>& body) {
  SelectRow(label, row, body);
  // Looked up again because SelectRow has drawn a new frame.
  const OstrelUiWidgetRecord* r = Record(Id(label));
  ASSERT_NE(r, nullptr) << label;
  script_.Pointer((int32_t)(r->rect.x + 30), (int32_t)(r->rect.y + 40 * row + 20)).Click(1);
  // The double click is set by hand on the second click, so it does not depend on timing.
  script_.mutable_snapshot()->buttons_double_clicked = 1;
  Page(body);
  script_.Pointer(-100, -100);
}

void PageDriver::CaptureKey(const char* label, int scancode, uint16_t modifiers, const std::function<void()>& body) {
  Click(label, body);
  ASSERT_TRUE(OstrelUi_KeyboardCaptureActive(ctx_)) << label;
  Page(body);  // every key up: armed
  script_.Press(scancode, modifiers);
  Page(body);
  script_.Release(scancode);
  Page(body);
}

}  // namespace vantis_test
