// The settings pages driven through a real UI context with scripted input:
// the toolkit's UI driver (explicit-size frames, the test block font) with
// the shipped configuration loaded, so the pages' defaults are the shipped
// ones, and a few gestures the pages need (clicking a widget, running a
// key or controller capture to its end, picking a list row).
#pragma once
#include <SDL3/SDL_scancode.h>

#include <functional>

#include "settings_fixture.h"
#include "ui_fixture.h"

namespace vantis_test {

class PageDriver : public UiDriver {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One frame of a 980 x 1000 window holding `body`.
  void Page(const std::function<void()>& body);
  // Clicks the widget recorded under `label` in the last frame, then runs a frame.
  void Click(const char* label, const std::function<void()>& body);
  // Double-clicks row `row` of the list box `label`, then runs a frame.
  void ActivateRow(const char* label, int row, const std::function<void()>& body);
  void ClickId(OstrelUiId id, const std::function<void()>& body);
  // The identifier of `label` declared under OstrelUi_PushId(value).
  OstrelUiId PushedId(uint32_t value, const char* label);
  // Clicks segment `index` of the `count` segments of a segmented selector.
  void ClickSegment(const char* label, int index, int count, const std::function<void()>& body);
  void SelectRow(const char* label, int row, const std::function<void()>& body);
  // Starts the key capture row `label`, presses the combination and lets it go.
  void CaptureKey(const char* label, int scancode, uint16_t modifiers, const std::function<void()>& body);
  bool HasWidget(const char* label) const { return Record(Id(label)) != nullptr; }

  ConfigFolders* folders_ = nullptr;
};

}  // namespace vantis_test
