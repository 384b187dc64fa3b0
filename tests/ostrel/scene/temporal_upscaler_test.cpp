// The temporal upscaler's dispatch checks: each message for its fault, in
// order, and the choice between the borrowed history and the caller's output.
#include "ostrel/scene/temporal_upscaler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Tests two plain functions over structs, with no GPU or recorder involved. ChooseOutput picks the
// texture a dispatch will write, and CheckDispatch then judges that choice, which is why the
// output is passed to it separately from the dispatch. CheckDispatch returns null when all is
// well, or else the text of the first fault it meets. Each case starts from a fresh, valid Inputs
// and changes it.
const uint32_t kRead = OSTREL_TEXTURE_USAGE_SAMPLED | OSTREL_TEXTURE_USAGE_COMPUTE_READ;

OstrelTexture Texture(int32_t w, int32_t h, int32_t format, uint32_t usage) {
  OstrelTexture t = {};
  t.width = w, t.height = h, t.mip_count = 1, t.layer_count = 1, t.format = format, t.usage = usage;
  return t;
}

// A valid dispatch at exactly the configured sizes, so one pixel more is already too large. The
// dispatch holds pointers to this object's own members; a copy would still point into the
// original, so pass it by reference.
struct Inputs {
  OstrelCommandBuffer cb = {};
  OstrelTexture color = Texture(640, 360, OSTREL_TEXTURE_RGBA16F, kRead);
  OstrelTexture depth = Texture(640, 360, 12, OSTREL_TEXTURE_USAGE_COMPUTE_READ);
  OstrelTexture motion = Texture(640, 360, 14, OSTREL_TEXTURE_USAGE_COMPUTE_READ);
  OstrelTexture output = Texture(960, 540, OSTREL_TEXTURE_RGBA16F, OSTREL_TEXTURE_USAGE_COMPUTE_WRITE);
  // Not attached to the dispatch by default, since both masks are optional. A case that needs it
  // sets the pointer itself.
  OstrelTexture mask = Texture(640, 360, 8, kRead);
  OstrelTemporalUpscalerDesc desc = {640, 360, 960, 540, OSTREL_TEXTURE_RGBA16F, 0, 0};
  OstrelTemporalDispatch d = {};
  // The motion scales are left at zero, which the check accepts.
  Inputs() {
    d.command_buffer = &cb;
    d.color = &color, d.depth = &depth, d.motion_vectors = &motion, d.output = &output;
    d.render_width = 640, d.render_height = 360, d.output_width = 960, d.output_height = 540;
    d.frame_time_ms = 16.6f, d.pre_exposure = 1, d.near_plane = 0.1f, d.vertical_fov = 1.0f;
  }
};

}  // namespace

// The limits work in both directions: a render height of 361 exceeds the configured 360, while a
// depth texture 300 high fails to cover the 360 rows dispatched. The NAN case matters because NaN
// compares false with everything, so a plain "less than or equal to zero" test would let it
// through.
TEST(TemporalUpscalerChecks, EachFaultHasItsMessage) {
  struct Case {
    // A plain function pointer, so the lambdas in the table cannot capture; they reach the data
    // through their argument.
    void (*change)(Inputs&);
    // Null means that the dispatch must be accepted.
    const char* message;
  } cases[] = {
      {[](Inputs&) {}, nullptr},
      {[](Inputs& in) { in.d.command_buffer = nullptr; }, "missing command buffer or required FSR input"},
      {[](Inputs& in) { in.d.motion_vectors = nullptr; }, "missing command buffer or required FSR input"},
      {[](Inputs& in) { in.d.render_width = 0; }, "FSR dispatch dimensions exceed the configured context"},
      {[](Inputs& in) { in.d.render_height = 361; }, "FSR dispatch dimensions exceed the configured context"},
      {[](Inputs& in) { in.d.output_width = 961; }, "FSR dispatch dimensions exceed the configured context"},
      {[](Inputs& in) { in.depth.height = 300; }, "FSR resource dimensions do not cover the dispatch dimensions"},
      {[](Inputs& in) { in.output.width = 900; }, "FSR resource dimensions do not cover the dispatch dimensions"},
      {[](Inputs& in) { in.color.usage = OSTREL_TEXTURE_USAGE_COMPUTE_READ; },
       "FSR resources were not created with the required compute usages"},
      {[](Inputs& in) { in.output.usage = OSTREL_TEXTURE_USAGE_SAMPLED; },
       "FSR resources were not created with the required compute usages"},
      {[](Inputs& in) { in.depth.format = 11; }, "FSR depth input must be an R32_FLOAT color texture"},
      {[](Inputs& in) { in.depth.format = OSTREL_TEXTURE_D32F; }, "FSR depth input must be an R32_FLOAT color texture"},
      {[](Inputs& in) { in.d.reactive_mask = &in.mask, in.mask.usage = OSTREL_TEXTURE_USAGE_COMPUTE_READ; },
       "invalid FSR reactive mask"},
      {[](Inputs& in) { in.d.reactive_mask = &in.mask; }, nullptr},
      {[](Inputs& in) { in.d.transparency_mask = &in.mask, in.mask.width = 320; },
       "invalid FSR transparency/composition mask"},
      {[](Inputs& in) { in.d.use_retained_motion = 1; }, "retained FSR motion was not enabled for this context"},
      {[](Inputs& in) { in.d.frame_time_ms = 0; }, "invalid FSR timing, exposure, or camera values"},
      {[](Inputs& in) { in.d.near_plane = NAN; }, "invalid FSR timing, exposure, or camera values"},
      {[](Inputs& in) { in.d.vertical_fov = -1; }, "invalid FSR timing, exposure, or camera values"},
      // The first fault in order wins.
      {[](Inputs& in) { in.d.render_width = 0, in.depth.format = 11; },
       "FSR dispatch dimensions exceed the configured context"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Built anew for each case, so that one case's fault cannot leak into the next.
    Inputs in;
    c.change(in);
    const char* message = OstrelTemporalUpscaler_CheckDispatch(&in.desc, &in.d, in.d.output, 0);
    if (c.message)
      EXPECT_STREQ(message, c.message) << index;
    else
      EXPECT_EQ(message, nullptr) << index << ": " << message;
    // Counts from 0, the unchanged dispatch, so a failure can be matched to its row in the table.
    ++index;
  }
  Inputs in;
  in.d.use_retained_motion = 1;
  // The description still has retained motion off. The last argument alone decides whether the
  // request is accepted.
  EXPECT_EQ(OstrelTemporalUpscaler_CheckDispatch(&in.desc, &in.d, in.d.output, 1), nullptr);
  EXPECT_STREQ(OstrelTemporalUpscaler_CheckDispatch(&in.desc, nullptr, in.d.output, 1),
               "missing command buffer or required FSR input");
}

TEST(TemporalUpscalerChecks, DirectHistoryBorrowsTheHistoryUnlessSharpenedOrDebugged) {
  Inputs in;
  // The same size, format and usage as the caller's output, so it can pass the dispatch check
  // further down.
  OstrelTexture alias = Texture(960, 540, OSTREL_TEXTURE_RGBA16F, OSTREL_TEXTURE_USAGE_COMPUTE_WRITE);
  struct Case {
    int32_t uses_direct, sharpening, debug_view;
    bool borrowed;
  } cases[] = {{1, 0, 0, true}, {1, 1, 0, false}, {1, 0, 1, false}, {0, 0, 0, false}};
  for (const Case& c : cases) {
    in.d.sharpening = c.sharpening, in.d.debug_view = c.debug_view;
    // Starts at a value that is neither answer, so a call that forgot to write it would fail the
    // comparison.
    int32_t direct = -1;
    OstrelTexture* out = OstrelTemporalUpscaler_ChooseOutput(c.uses_direct, &in.d, &alias, &direct);
    EXPECT_EQ(out, c.borrowed ? &alias : &in.output);
    EXPECT_EQ(direct, c.borrowed ? 1 : 0);
  }
  // In direct form the caller's output may be missing: the alias stands in.
  in.d.sharpening = in.d.debug_view = 0;
  in.d.output = nullptr;
  // The flag's pointer may be null when the caller wants just the texture.
  OstrelTexture* out = OstrelTemporalUpscaler_ChooseOutput(1, &in.d, &alias, nullptr);
  EXPECT_EQ(out, &alias);
  // Accepted although the dispatch's own output is null, because the check looks at the texture
  // passed in.
  EXPECT_EQ(OstrelTemporalUpscaler_CheckDispatch(&in.desc, &in.d, out, 0), nullptr);
  // Without direct history the alias is not offered, so the caller's null comes back and the check
  // reports it as a missing input.
  OstrelTexture* external = OstrelTemporalUpscaler_ChooseOutput(0, &in.d, &alias, nullptr);
  EXPECT_STREQ(OstrelTemporalUpscaler_CheckDispatch(&in.desc, &in.d, external, 0),
               "missing command buffer or required FSR input");
}
