/*
 * Renders a DOS flight frame into an offscreen scene and publishes the scene's texture as the
 * output. KsDosScene_Frame first turns away inputs that do not match or have already failed, and
 * keeps a picture that is still current. Otherwise it fills one command buffer: the lists are
 * begun, objects, world and sky prepared, the data uploaded, and the scene rendered with hooks
 * that record the draws. Statics hold the scene, its size, the last picture's palette revision and
 * the last failure. A failure while building a frame clears the output and requests a fatal
 * renderer error.
 */
#include "remaster/dos/dos_scene.h"

#include "ostrel/draw2d/draw_list.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/gpu/gpu_resources.h"
#include "ostrel/platform/core.h"
#include "ostrel/platform/log.h"
#include "ostrel/scene/scene.h"
#include "ostrel/scene/scene_frame.h"
#include "ostrel/scene/scene_gpu.h"
#include "ostrel/scene/scene_post.h"
#include "port/config/render_settings.h"
#include "port/present/render_assets.h"
#include "port/present/render_snapshot.h"
#include "remaster/cockpit/hud_renderer.h"
#include "remaster/core/camera.h"
#include "remaster/core/component_animation.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/render_math.h"
#include "remaster/dos/dos_craft.h"
#include "remaster/dos/dos_draw.h"
#include "remaster/dos/dos_sky.h"
#include "remaster/dos/dos_sprites.h"
#include "remaster/dos/dos_world.h"
#include "remaster/shared/flight_output.h"

namespace {

OstrelScene* scene;
// samples is the configured value, not what the scene got. If it held the real count, a device
// offering 4 for a wanted 8 would cause a rebuild on every frame.
int32_t width, height, samples;
OstrelDrawList* bars;
uint64_t palette_revision;
KsRemasterOutput output;
uint64_t output_revision;
KsFlightOutputFailure failed;
KsDosCraftList g_list;  // one object's selection, 32 KiB: kept out of the stack

const uint8_t kBackground = 247, kSurfaceBelow = 177;

// The old scene goes only after the new one exists, so a failed creation leaves scene, size and
// sample setting in step.
bool EnsureScene(int32_t w, int32_t h, int32_t msaa) {
  if (scene && width == w && height == h && samples == msaa) return true;
  OstrelSceneDesc desc = {};
  desc.max_width = w;
  desc.max_height = h;
  desc.color_format = OSTREL_TEXTURE_RGBA16F;
  desc.msaa_samples = msaa;
  desc.view_to_metres = 1.0f;
  OstrelScene* made = OstrelScene_Create(&desc);
  if (!made) return false;
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  OstrelScene_SetClearColor(made, black);
  const OstrelSceneTemporal temporal = {};
  OstrelScene_SetTemporal(made, &temporal);
  const OstrelScenePost post = {};
  OstrelScene_SetPost(made, &post);
  OstrelScene_SetPassHook(made, 3, KsDosSky_Draw, nullptr);
  OstrelScene_Destroy(scene);
  scene = made;
  width = w, height = h, samples = msaa;
  // The published texture belonged to the scene just destroyed.
  output = {};
  return true;
}

// A presented DOS view that the flight view record was built from.
bool Matches(const KsRenderSnapshot* s, const KsCameraFrame* f) {
  // Serial, resource set and object count tie the camera frame to this very snapshot; the capacity
  // tests bound the later loops over its arrays.
  return s && (s->edition_code == 93 || s->edition_code == 94) && s->view_valid && s->hud_valid &&
         s->capture_owner == KS_CAPTURE_PRESENTED && f && f->present && f->valid &&
         f->resource_set == s->resource_set && f->commit_serial == s->commit_serial &&
         f->object_count == s->object_count && s->object_count <= KS_RENDER_OBJECT_CAPACITY &&
         s->pose_count <= KS_RENDER_POSE_CAPACITY;
}

// Keeps the key with its flag set, so that Frame can turn down the same inputs without another
// try. World and sky are released here, while scene, sprites and draw list stay until Shutdown.
// The 0 is Frame's own failure result, so callers return it directly.
int Fail(const KsFlightOutputFailure& key) {
  failed = key;
  failed.flag = 1;
  KsDosWorld_Shutdown();
  output = {};
  KsDosSky_Shutdown();
  Ostrel_RequestFatalRendererError("DOS flight scene preparation");
  return 0;
}

// The objects the modern frame leaves out (type, genus and why), each
// warned about once; kept until the scene shuts down.
struct LeftOut {
  uint16_t type;
  uint8_t genus;
  const char* why;
};
LeftOut g_leftOut[32];
uint32_t g_leftOutCount;

// Reasons are compared as pointers, which works because each one is a string literal in
// SelectObjects. A type refused for two reasons is logged for both.
void WarnLeftOut(const KsRenderObject& o, const char* why) {
  for (uint32_t i = 0; i < g_leftOutCount; ++i)
    if (g_leftOut[i].type == o.type && g_leftOut[i].genus == o.genus && g_leftOut[i].why == why) return;
  if (g_leftOutCount < sizeof g_leftOut / sizeof g_leftOut[0]) g_leftOut[g_leftOutCount++] = {o.type, o.genus, why};
  Ostrel_LogWarn("ks.remaster", "DOS object type %u (genus %u) is left out of the modern picture: %s", (unsigned)o.type,
                 (unsigned)o.genus, why);
}

// Every captured object as the DOS engine would draw it: its shapes as DOS
// draws, its bitmaps as sprites. An object that cannot be drawn (its model
// missing or inconsistent, or the frame's lists full) is left out of the
// picture with one warning naming it, rather than failing the whole frame,
// and with it the player's flight, for a craft the classic picture simply
// does not draw. A refused model adds nothing; an object the lists fill up
// on keeps what fitted.
bool SelectObjects(const KsRenderSnapshot* s, const KsCameraFrame* f) {
  const KsRenderResourceSet* set = KsRenderAssets_Set(s->resource_set);
  // Without the right models no object can be drawn, so this fails the whole frame, unlike a
  // single refused object.
  if (!set || set->failed || set->edition != s->edition_code) {
    Ostrel_SetRenderError("The DOS flight's models are not loaded for this edition");
    return false;
  }
  for (uint32_t i = 0; i < s->object_count; ++i) {
    const KsRenderObject& o = s->objects[i];
    const char* refused = nullptr;
    // g_list is filled anew for each object, so its sprites and shapes have to be queued before
    // the loop moves on.
    if (KsDosCraft_Select(s, set, &o, &f->main_view, KsComponentAnimation_Angles(&o, false), &g_list) != 1)
      refused = "its model is missing or inconsistent, or has more parts than a frame holds";
    else if (!KsDosSprites_Effects(s, &f->main_view, &g_list))
      refused = "its sprites could not be queued";
    for (uint32_t k = 0; !refused && k < g_list.geometry_count; ++k)
      if (!KsDosDraw_Add(&g_list.items[k])) refused = "the frame's draw list is full";
    if (refused) WarnLeftOut(o, refused);
  }
  return true;
}

// The black fills beside the picture rectangle, only where space is left.
bool PrepareBars(OstrelCommandBuffer* cb, const KsCameraFrame* f, int32_t w, int32_t h) {
  if (!bars && !(bars = OstrelDrawList_Create(4))) return false;
  OstrelDrawList_Begin(bars, nullptr, w, h, 1, nullptr);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const int32_t x = f->picture_rect[0], y = f->picture_rect[1], pw = f->picture_rect[2], ph = f->picture_rect[3];
  // The side bars take the full height, the top and bottom ones only the picture's width, so
  // corners are filled once. A 1440 x 1080 picture at x = 240 in 1920 x 1080 gets bars 240 wide at
  // x = 0 and x = 1680, and none above or below.
  if (x > 0) OstrelDrawList_AddFill(bars, 0.0f, 0.0f, (float)x, (float)h, black, 0, nullptr);
  if (x + pw < w) OstrelDrawList_AddFill(bars, (float)(x + pw), 0.0f, (float)(w - x - pw), (float)h, black, 0, nullptr);
  if (y > 0) OstrelDrawList_AddFill(bars, (float)x, 0.0f, (float)pw, (float)y, black, 0, nullptr);
  if (y + ph < h)
    OstrelDrawList_AddFill(bars, (float)x, (float)(y + ph), (float)pw, (float)(h - y - ph), black, 0, nullptr);
  return OstrelDrawList_Prepare(bars, cb) != 0;
}

void DrawSprites(OstrelCommandBuffer*, OstrelRenderPass* pass, int32_t, int32_t, void*) {
  KsDosSprites_Draw(pass, false);
}

void DrawWorldMarkers(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t, int32_t, void*) {
  KsHudRenderer_DrawWorldMarkers(cb, pass, OstrelScene_ColorRt(scene));
}

void DrawCockpit(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t, int32_t, void*) {
  OstrelRenderTarget* target = OstrelScene_SceneRt(scene);
  KsHudRenderer_Draw(cb, pass, target);
  // Recorded after the cockpit, so the bars cover whatever of it reaches past the picture.
  OstrelDrawList_RenderIntoPass(bars, cb, pass, target);
}

}  // namespace

OstrelScene* KsDosScene_Scene(void) { return scene; }

void KsDosScene_ClearColour(const KsRenderSnapshot* s, float out[4]) {
  // Looking down onto the battle station's surface the DOS engine clears
  // to the surface's colour instead of space.
  const bool below = s->world.surface_mode && s->camera.rotation[8] < -0.75f;
  const uint32_t c = s->dos_palette[below ? kSurfaceBelow : kBackground];
  // Palette bytes are sRGB while the clear colour is given in linear light: 0x80 is 0.502 and
  // becomes about 0.216.
  out[0] = KsRenderMath_SrgbToLinear((float)(c >> 16 & 0xFF) / 255.0f);
  out[1] = KsRenderMath_SrgbToLinear((float)(c >> 8 & 0xFF) / 255.0f);
  out[2] = KsRenderMath_SrgbToLinear((float)(c & 0xFF) / 255.0f);
  out[3] = 1.0f;
}

// Makes ahead of time what Frame would otherwise make itself. A failure is only returned; it does
// not go through Fail, so a later Frame still tries.
bool KsDosScene_PrepareResources(int32_t w, int32_t h) {
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  if (!settings || !EnsureScene(w, h, settings->dos_msaa_samples)) return false;
  const int32_t count = OstrelScene_SampleCount(scene);
  return KsDosDraw_PrepareResources(count) && KsDosSprites_Begin(count);
}

const KsRemasterOutput* KsDosScene_Output(void) { return output.texture ? &output : nullptr; }

// With no texture in output, Frame's reuse test fails and the next call renders again.
void KsDosScene_Invalidate(void) { output = {}; }

void KsDosScene_Shutdown(void) {
  KsDosWorld_Shutdown();
  KsDosSky_Shutdown();
  KsDosSprites_Shutdown();
  OstrelDrawList_Destroy(bars);
  bars = nullptr;
  OstrelScene_Destroy(scene);
  scene = nullptr;
  KsDosDraw_Shutdown();
  palette_revision = 0;
  samples = width = height = 0;
  // Cleared so that inputs which failed before the shutdown can be tried again.
  failed = {};
  g_leftOutCount = 0;
  output = {};
}

int KsDosScene_Frame(const KsRenderSnapshot* s, const KsCameraFrame* f) {
  if (!Matches(s, f)) {
    output = {};
    return 0;
  }
  const int32_t w = f->main_view.scene.viewport[2], h = f->main_view.scene.viewport[3];
  const KsFlightOutputFailure key = KsFlightOutput_FailureKey(s, w, h);
  if (KsFlightOutput_Failed(&failed, &key)) return 0;
  const KsRenderSettings* settings = KsRemasterConfig_Effective();
  if (!settings) return Fail(key);
  const int32_t msaa = settings->dos_msaa_samples;
  // The finished picture is reused while size, sample setting and palette stand and the camera
  // frame asks for neither reset nor redraw. The palette counts because its colours are already
  // resolved in the texture.
  if (scene && width == w && height == h && samples == msaa && !f->reset && output.texture && !f->redraw &&
      s->dos_palette_revision == palette_revision)
    return 1;

  // Dropped before any work, so a failure further down cannot leave an old picture on offer.
  output = {};
  if (!EnsureScene(w, h, msaa) || !OstrelScene_Begin(scene, &f->main_view.scene)) return Fail(key);
  OstrelCommandBuffer* cb = g_sceneGpu->acquire_command_buffer();
  if (!cb) return Fail(key);
  // From here to the submit, each failure has to give the command buffer back before it is
  // recorded.
  auto cancel = [&] {
    g_sceneGpu->cancel_command_buffer(cb);
    return Fail(key);
  };
  // The pipelines are made for the sample count the scene really has (a
  // device may not offer the configured one).
  const int32_t count = OstrelScene_SampleCount(scene);
  // Has to precede the objects: it empties the list and sets the view they are culled against.
  if (!KsDosDraw_Begin(cb, s, &f->main_view, count)) return cancel();
  if (!KsDosSprites_Begin(count)) return cancel();
  if (!SelectObjects(s, f)) return cancel();
  if (!KsDosWorld_Prepare(cb, s, f)) return cancel();
  if (!KsDosSky_Prepare(cb, scene, s, &f->main_view)) return cancel();
  if (!KsDosSprites_Upload(cb)) return cancel();
  // The draw table is uploaded after the objects and the world, since it copies just the records
  // listed by then.
  if (!PrepareBars(cb, f, w, h) || !KsDosDraw_Upload(cb)) return cancel();
  if (!KsHudRenderer_PrepareWorldMarkers(cb, s, f, scene)) return cancel();

  float clear[4];
  KsDosScene_ClearColour(s, clear);
  OstrelScene_SetClearColor(scene, clear);
  // Set on every frame because EnsureScene gives a new scene only hook 3.
  OstrelScene_SetPassHook(scene, 0, DrawSprites, nullptr);
  OstrelScene_SetPassHook(scene, 1, DrawWorldMarkers, nullptr);
  OstrelScene_SetPassHook(scene, 5, DrawCockpit, nullptr);
  if (!OstrelScene_Render(scene, cb)) return cancel();
  if (!g_sceneGpu->submit_command_buffer(cb)) return Fail(key);

  KsFlightOutput_Publish(&output, Ostrel_RenderTargetGetTexture(OstrelScene_SceneRt(scene)), s, w, h, false,
                        &output_revision, 2);
  // Stored only after the submit, so a failed frame is not taken for one drawn with this palette.
  palette_revision = s->dos_palette_revision;
  failed.flag = 0;
  return output.texture ? 1 : 0;
}
