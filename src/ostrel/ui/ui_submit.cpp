/*
 * Hands a finished UI frame to the compositor along one of two paths, chosen by ctx->direct. The
 * direct path submits the draw list's preparation now and queues a callback that draws the list
 * inside the swapchain pass; the other renders the list into the fallback target and queues its
 * texture. OstrelUi_Submit does not create that target, so ui_submit_ensure_fallback_rt must have
 * succeeded beforehand. The callback receives the context as a plain pointer, so the context and
 * its draw list must outlive the queued layer.
 */
#include "ostrel/ui/ui_submit.h"

#include <cstring>

#include "ostrel/gpu/command_buffer.h"
#include "ostrel/gpu/compositor.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/window.h"

static const char kCategory[] = "ostrel.scene";

OstrelRenderTarget* ui_submit_ensure_fallback_rt(OstrelUiContext* ctx) {
  if (ctx->fallback_target && ctx->fallback_width == ctx->target_width &&
      ctx->fallback_height == ctx->target_height)
    return ctx->fallback_target;
  ui_submit_release_fallback_rt(ctx);
  OstrelRenderTargetDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.width = ctx->target_width;
  desc.height = ctx->target_height;
  desc.format = OSTREL_TEXTURE_RGBA8_SRGB;
  desc.name = "ostrel.ui.fallback";
  ctx->fallback_target = Ostrel_CreateRenderTarget(&desc);
  if (!ctx->fallback_target) {
    Ostrel_LogError(kCategory, "ui fallback target creation failed (%dx%d)", (int)desc.width, (int)desc.height);
    return nullptr;
  }
  // The size is stored only on success; after a failure the target stays null and the next call
  // tries again.
  ctx->fallback_width = desc.width;
  ctx->fallback_height = desc.height;
  return ctx->fallback_target;
}

void ui_submit_release_fallback_rt(OstrelUiContext* ctx) {
  if (ctx->fallback_target) Ostrel_DestroyRenderTarget(ctx->fallback_target);
  ctx->fallback_target = nullptr;
  ctx->fallback_width = ctx->fallback_height = 0;
}

void ui_swapchain_render(OstrelCommandBuffer* command_buffer, OstrelRenderPass* pass, OstrelRenderTarget* target,
                         uint32_t width, uint32_t height, void* user) {
  (void)width;
  (void)height;
  OstrelUiContext* ctx = (OstrelUiContext*)user;
  if (ctx) OstrelDrawList_RenderIntoPass(ctx->draw_list, command_buffer, pass, target);
}

int OstrelUi_Submit(OstrelUiContext* ctx) {
  if (!ctx) return 0;
  if (ctx->in_frame) {
    Ostrel_LogWarn(kCategory, "OstrelUi_Submit before EndFrame");
    return 0;
  }
  if (!ctx->window_shown) return 0;
  if (ctx->direct) {
    // The direct path has no use for the off-screen target, so it is given back.
    ui_submit_release_fallback_rt(ctx);
    OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
    if (!cb) return 0;
    if (!OstrelDrawList_Prepare(ctx->draw_list, cb)) {
      Ostrel_CancelCommandBuffer(cb);
      return 0;
    }
    // The preparation is submitted before the layer is queued, because the callback only draws
    // what has been prepared.
    if (!Ostrel_SubmitCommandBuffer(cb)) return 0;
    OstrelSwapchainLayerDesc layer;
    std::memset(&layer, 0, sizeof layer);
    layer.callback = ui_swapchain_render;
    layer.user = ctx;
    layer.required_width = ctx->target_width;
    layer.required_height = ctx->target_height;
    layer.name = "ostrel.ui";
    return Ostrel_SubmitSwapchainRenderLayer(&layer) ? 1 : 0;
  }
  // With an explicit size no layer is queued on this path.
  if (!ctx->fallback_target || ctx->explicit_size) return 0;
  OstrelCommandBuffer* cb = Ostrel_AcquireCommandBuffer();
  if (!cb) return 0;
  OstrelDrawList_Render(ctx->draw_list, cb);
  if (!Ostrel_SubmitCommandBuffer(cb)) return 0;
  int32_t lw = 0, lh = 0;
  // The texture is stretched to the logical screen; if that size is unknown, it is shown at its
  // own size.
  if (!Ostrel_GetLogicalSize(&lw, &lh)) {
    lw = ctx->target_width;
    lh = ctx->target_height;
  }
  OstrelTextureLayerDesc layer;
  std::memset(&layer, 0, sizeof layer);
  layer.texture = Ostrel_RenderTargetGetTexture(ctx->fallback_target);
  layer.dest_width = lw;
  layer.dest_height = lh;
  layer.blend_mode = OSTREL_BLEND_PREMULTIPLIED;
  layer.content_encoding = OSTREL_CONTENT_LINEAR_SDR;
  return Ostrel_SubmitTextureLayer(&layer) ? 1 : 0;
}
