// The Mouse page edits the draft: the explanation follows the control mode
// in the frame it changes, and the restore button brings back all four
// mouse settings from the shipped defaults.
#include "app/settings/mouse_page.h"

#include <gtest/gtest.h>

#include "page_driver.h"
#include "port/config/config.h"

namespace {

class MousePage : public vantis_test::PageDriver {
 protected:
  void SetUp() override {
    PageDriver::SetUp();
    draft_ = *KsConfig_Settings();
    body_ = [this] { KsMousePage_Draw(ctx_, &draft_, KsConfig_DefaultSettings(), 900); };
  }
  float ButtonTop() {
    const OstrelUiWidgetRecord* r = Record(Id("Restore mouse defaults"));
    EXPECT_NE(r, nullptr);
    return r ? r->rect.y : 0;
  }
  KsSettings draft_;
  std::function<void()> body_;
};

TEST_F(MousePage, ClassicModeExplainsItselfInTheFrameItIsChosen) {
  draft_.mouse_mode = 0;
  Page(body_);
  float virtual_stick = ButtonTop();
  Click("Control mode", body_);
  ASSERT_EQ(draft_.mouse_mode, 1);
  // Same frame: the explanation and the extra Invert Y hint push the button down.
  EXPECT_GT(ButtonTop(), virtual_stick);
  float classic = ButtonTop();
  draft_.mouse_mode = 0;
  Page(body_);
  EXPECT_LT(ButtonTop(), classic);
}

TEST_F(MousePage, RestoreBringsBackAllFourSettings) {
  const KsSettings* shipped = KsConfig_DefaultSettings();
  draft_.mouse_flight = !shipped->mouse_flight;
  draft_.mouse_sensitivity = shipped->mouse_sensitivity == 9 ? 1 : 9;
  draft_.mouse_invert_y = !shipped->mouse_invert_y;
  draft_.mouse_mode = !shipped->mouse_mode;
  draft_.skip_intro = 7;  // not a mouse setting: left alone
  Page(body_);
  Click("Restore mouse defaults", body_);
  EXPECT_EQ(draft_.mouse_flight, shipped->mouse_flight);
  EXPECT_EQ(draft_.mouse_sensitivity, shipped->mouse_sensitivity);
  EXPECT_EQ(draft_.mouse_invert_y, shipped->mouse_invert_y);
  EXPECT_EQ(draft_.mouse_mode, shipped->mouse_mode);
  EXPECT_EQ(draft_.skip_intro, 7);
}

TEST_F(MousePage, TheWidgetsEditTheDraft) {
  draft_.mouse_flight = 0;
  draft_.mouse_invert_y = 0;
  draft_.mouse_sensitivity = 5;
  Page(body_);
  Click("Mouse flight control", body_);
  Click("Invert Y", body_);
  EXPECT_EQ(draft_.mouse_flight, 1);
  EXPECT_EQ(draft_.mouse_invert_y, 1);
  ctx_->focused = Id("Sensitivity");
  script_.Press(SDL_SCANCODE_RIGHT);
  Page(body_);
  EXPECT_EQ(draft_.mouse_sensitivity, 6);
}

}  // namespace
