// The settings overlay over a running game host: the configuration and the
// installations set up as at start-up, the overlay initialised on a UI
// context with the test font, and helpers that draw a page in a UI frame of
// fixed size (1920 x 1080, scale 1) with scripted input and act on its rows
// by their labels.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/settings/app_ui.h"
#include "app/settings/settings_menu.h"
#include "port/config/settings.h"
#include "session_fixture.h"
#include "support/font_atlas_files.h"
#include "support/input_snapshots.h"

namespace vantis_test {

class SettingsHost : public GameHost {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Setup over the user's config.yaml, then the overlay (closed, its draft
  // a copy of the settings).
  void Start(const std::string& user_config = "", bool with_ks94 = false);

  // One page frame: the page drawn inside the overlay's window.
  void PageFrame(const std::function<void()>& page);
  // A click at the middle of the row labelled `label` (which the last frame
  // drew): a toggle flips, a selector moves to its next choice; held over
  // a frame, a slider takes the value under the pointer.
  void Click(const std::function<void()>& page, const char* label, bool hold = false);
  // The same over whole frames of the caller's.
  void ClickIn(const std::function<void()>& frame, const char* label, bool hold = false);
  // One frame of the open overlay as the run loop draws it (inside a frame
  // of the platform's, submitted and presented).
  void OverlayFrame();
  const OstrelUiWidgetRecord* Row(const char* label) const;
  bool Drawn(const char* label) const { return Row(label) != nullptr; }
  // Whether something other than rows (a help line) lies between the rows
  // `above` and `below` of the last frame.
  bool NoteBetween(const char* above, const char* below) const;

  KsSettings& draft() { return *KsSettingsMenu_Draft(); }

  KsAppUi app_ui_{};
  TestFont font_;
  SnapshotScript script_;
};

}  // namespace vantis_test
