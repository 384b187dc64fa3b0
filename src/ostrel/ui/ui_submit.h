// Presentation of a UI frame as one compositor layer. When the UI's size is
// the window's presentation size and the swapchain takes it, the draw list
// is prepared now and drawn straight into the swapchain pass ("ostrel.ui");
// otherwise it is rendered into an off-screen target of the UI's size
// ("ostrel.ui.fallback") submitted as a translucent texture layer over the
// logical screen.
#pragma once
#include <cstdint>

#include "ostrel/ui/ui_context.h"

// 1 when a layer was queued.
int OstrelUi_Submit(OstrelUiContext* ctx);

OstrelRenderTarget* ui_submit_ensure_fallback_rt(OstrelUiContext* ctx);
void ui_submit_release_fallback_rt(OstrelUiContext* ctx);
void ui_swapchain_render(OstrelCommandBuffer* command_buffer, OstrelRenderPass* pass, OstrelRenderTarget* target,
                         uint32_t width, uint32_t height, void* user);
