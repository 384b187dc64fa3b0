// Scripted pointer input for the host's UI screens under a real window: the
// frame's input pointed at a widget that the UI context recorded in its
// last frame, as the platform reports the pointer (in the logical frame).
#pragma once
#include "ostrel/platform/core.h"
#include "ostrel/platform/input.h"
#include "ostrel/platform/window.h"
#include "ostrel/ui/ui_context.h"

namespace vantis_test {

// False when the last frame had no such widget.
inline bool PointAtWidget(const OstrelUiContext* ui, OstrelUiId id, OstrelInputSnapshot* input) {
  const OstrelUiWidgetRecord* record = nullptr;
  for (int32_t i = 0; i < ui->widget_count; ++i)
    if (ui->widgets[i].id == id) record = &ui->widgets[i];
  if (!record || ui->target_width <= 0 || ui->target_height <= 0) return false;
  int32_t lw = 0, lh = 0;
  if (!Ostrel_GetLogicalSize(&lw, &lh) || lw <= 0 || lh <= 0) lw = ui->target_width, lh = ui->target_height;
  input->pointer_x = input->window_pointer_x =
      (int32_t)((record->rect.x + record->rect.width / 2) * (float)lw / (float)ui->target_width);
  input->pointer_y = input->window_pointer_y =
      (int32_t)((record->rect.y + record->rect.height / 2) * (float)lh / (float)ui->target_height);
  input->pointer_inside = 1;
  input->focused = 1;
  return true;
}

}  // namespace vantis_test
