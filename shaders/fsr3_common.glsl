// Shared by our temporal upscaler's compute passes: the per-dispatch
// constants (block cbFSR3Upscaler, filled by upscaler_context.cpp; keep the
// two in step) and small helpers.
//
// Our upscaler runs fewer passes than the kit whose pass structure the
// manifest follows: prepare inputs (0), prepare reactivity (4, here the
// disocclusion mask), accumulate (6, plain or direct history), accumulate
// for sharpening (7), sharpening (8) and the debug view (9). It keeps no
// luma pyramid, shading-change or luma-instability passes (1, 2, 3, 5) and
// no reactive-mask generation (10); their bindings stay in the shaders we
// have so that every pass keeps the manifest's slots, and they are unused.
//
// Read-only textures that are not sampled are bound by the GPU layer as
// sampled images without a sampler: the shaders declare them texture2D and
// read them with texelFetch (GL_EXT_samplerless_texture_functions).
layout(set = 2, binding = 0, std140) uniform cbFSR3Upscaler {
  vec4 sizes;        // render width, height, display width, height
  vec4 jitter_scale; // jitter x, y (render pixels); motion scale x, y (to UV)
  vec4 frame;        // pre-exposure, reset (0 or 1), sharpness, camera near
  vec4 extra;        // frame time ms, debug view, view-to-metres, 0
} cb;

vec2 RenderSize() { return cb.sizes.xy; }
vec2 DisplaySize() { return cb.sizes.zw; }

// A reversible tone map that keeps bright samples from dominating the
// neighbourhood statistics and the blend.
vec3 Compress(vec3 c) { return c / (1.0 + max(max(c.r, c.g), max(c.b, 0.0))); }
vec3 Expand(vec3 c) { return c / max(1.0 - max(max(c.r, c.g), c.b), 1.0 / 65504.0); }

// Linear view depth of a reverse-Z infinite-far depth value.
float ViewDepth(float d) { return cb.frame.w / max(d, 1e-12); }
