/*
 * Turns the captured classic camera and objects into the matrices and pixel positions the renderer
 * draws with. A layout fits the 4:3 screen into the window; the main view takes its scales from
 * that layout and builds a view-projection matrix, which the projection and the sphere test then
 * read. An object matrix and a view agree only when both were built with the same integer origin.
 * Nothing is kept between calls: results go to caller-owned memory or come back by value.
 */
#include "remaster/core/render_math.h"

#include <cmath>
#include <cstring>

#include "port/present/render_objects.h"
#include "port/present/render_snapshot.h"

static bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }

// One side of the fit: the whole target side when what would be left over is
// within 1/256 of it.
static float FitSide(float fitted, float target) { return target - fitted <= target / 256.0f ? target : fitted; }

// Takes one scale from the tighter side, then divides the fitted size by the source size per axis,
// so source pixels need not stay square. A 320x200 source in 1920x1080 gets s = min(2.25, 3) =
// 2.25, a fitted 1440x1080, and scales of 4.5 and 5.4. On failure out is left as it was.
int KsRenderMath_Layout(float source_width, float source_height, float target_width, float target_height,
                        KsRenderLayout* out) {
  if (!out || !Positive(source_width) || !Positive(source_height) || !Positive(target_width) ||
      !Positive(target_height))
    return 0;
  // The fit follows the 640x480 shape for every source, also 320x200.
  float s = std::fmin(target_height / 480.0f, target_width / 640.0f);
  // For a 1364x1024 target s is 2.13125 and the fitted height 1023; the one pixel left is within
  // 1024 / 256 = 4, so the height becomes 1024.
  float fitted_width = FitSide(640.0f * s, target_width);
  float fitted_height = FitSide(480.0f * s, target_height);
  out->scale_x = fitted_width / source_width;
  out->scale_y = fitted_height / source_height;
  out->source_width = source_width;
  out->source_height = source_height;
  out->target_width = target_width;
  out->target_height = target_height;
  return 1;
}

// Left (or top) edge of the fitted source inside the target, for an alignment.
static float Margin(float target, float source, float scale, float align) { return (target - source * scale) * align; }

// Either output may be null. For 320 source pixels in 1920 with align_x 0.5 the margin is 240, so
// source x 160 lands on 240 + 4.5 * 160 = 960.
void KsRenderMath_LayoutPoint(const KsRenderLayout* layout, float align_x, float align_y, float source_x,
                              float source_y, float* out_x, float* out_y) {
  if (!layout) return;
  const KsRenderLayout& l = *layout;
  if (out_x) *out_x = Margin(l.target_width, l.source_width, l.scale_x, align_x) + l.scale_x * source_x;
  if (out_y) *out_y = Margin(l.target_height, l.source_height, l.scale_y, align_y) + l.scale_y * source_y;
}

// Undoes LayoutPoint for the same alignment. It divides by the scales, so the layout must come
// from a successful KsRenderMath_Layout call.
void KsRenderMath_LayoutInverse(const KsRenderLayout* layout, float align_x, float align_y, float target_x,
                                float target_y, float* out_x, float* out_y) {
  if (!layout) return;
  const KsRenderLayout& l = *layout;
  if (out_x) *out_x = (target_x - Margin(l.target_width, l.source_width, l.scale_x, align_x)) / l.scale_x;
  if (out_y) *out_y = (target_y - Margin(l.target_height, l.source_height, l.scale_y, align_y)) / l.scale_y;
}

void KsRenderMath_LayoutRect(int32_t out[4], const KsRenderLayout* layout) {
  if (!out) return;
  if (!layout) {
    std::memset(out, 0, 4 * sizeof(int32_t));
    return;
  }
  int32_t width = (int32_t)std::lround(layout->source_width * layout->scale_x);
  int32_t height = (int32_t)std::lround(layout->source_height * layout->scale_y);
  out[0] = ((int32_t)layout->target_width - width) / 2;
  out[1] = ((int32_t)layout->target_height - height) / 2;
  out[2] = width;
  out[3] = height;
}

void KsRenderMath_Local(const int32_t origin[3], const int32_t position[3], float out[3]) {
  // Subtracting as unsigned makes the wrap at the edge of the 32-bit world well defined: origin
  // 2147483647 and position -2147483648 give 1. The float conversion comes last, so nearby
  // positions keep whole units.
  for (int i = 0; i < 3; ++i) out[i] = (float)(int32_t)((uint32_t)position[i] - (uint32_t)origin[i]);
}

bool KsRenderMath_SameObject(uint64_t a, uint64_t b) {
  uint32_t kind = KsRenderMath_IdKind(a);
  if (kind != KsRenderMath_IdKind(b)) return false;
  return kind == 0 || (a & 0xFFFFFFFFFFFFull) == (b & 0xFFFFFFFFFFFFull);
}

static float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Scales v in place, or leaves it unchanged and returns false when its length is not finite or is
// close to zero.
static bool Normalize3(float* v) {
  float length = std::sqrt(Dot3(v, v));
  if (!std::isfinite(length) || length < 1e-6f) return false;
  for (int i = 0; i < 3; ++i) v[i] /= length;
  return true;
}

// Quaternion (w, x, y, z) of the rotation whose rows are m.
static bool Quaternion(const float m[3][3], float q[4]) {
  float t = m[0][0] + m[1][1] + m[2][2];
  // Each branch divides by s, four times the component it takes from the root, and is chosen so
  // that this component is not close to zero. For a half turn about the third axis the diagonal is
  // -1, -1, 1: t is -1, the last branch gets s = 4 and q = (0, 0, 0, 1).
  if (t > 0.0f) {
    float s = 2.0f * std::sqrt(t + 1.0f);
    q[0] = s / 4.0f, q[1] = (m[2][1] - m[1][2]) / s, q[2] = (m[0][2] - m[2][0]) / s, q[3] = (m[1][0] - m[0][1]) / s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    float s = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
    q[0] = (m[2][1] - m[1][2]) / s, q[1] = s / 4.0f, q[2] = (m[0][1] + m[1][0]) / s, q[3] = (m[0][2] + m[2][0]) / s;
  } else if (m[1][1] > m[2][2]) {
    float s = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
    q[0] = (m[0][2] - m[2][0]) / s, q[1] = (m[0][1] + m[1][0]) / s, q[2] = s / 4.0f, q[3] = (m[1][2] + m[2][1]) / s;
  } else {
    float s = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
    q[0] = (m[1][0] - m[0][1]) / s, q[1] = (m[0][2] + m[2][0]) / s, q[2] = (m[1][2] + m[2][1]) / s, q[3] = s / 4.0f;
  }
  float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!std::isfinite(length) || length < 1e-6f) return false;
  for (int i = 0; i < 4; ++i) q[i] /= length;
  return true;
}

int KsRenderMath_BuildMainView(const KsRenderCamera* camera, const int32_t origin[3], float output_width,
                               float output_height, KsRenderView* out) {
  if (!camera || !origin || !out) return 0;
  if (camera->viewport_width <= 0 || camera->viewport_height <= 0 || camera->projection_scale <= 0) return 0;
  KsRenderLayout layout;
  if (!KsRenderMath_Layout(camera->screen_width, camera->screen_height, output_width, output_height, &layout))
    return 0;
  // The returns above leave out untouched; a failure from here on leaves it cleared or partly
  // filled.
  std::memset(out, 0, sizeof *out);

  float m[3][3];
  std::memcpy(m, camera->rotation, sizeof m);
  // The first row keeps its direction, the second loses its part along the first, and the third is
  // rebuilt as their cross product. The quaternion formulas rely on rows that are perpendicular
  // and of unit length.
  if (!Normalize3(m[0])) return 0;
  float along = Dot3(m[1], m[0]);
  for (int i = 0; i < 3; ++i) m[1][i] -= along * m[0][i];
  if (!Normalize3(m[1])) return 0;
  m[2][0] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  m[2][1] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  // A captured third row pointing against the computed one is a mirrored
  // (left-handed) camera, which no rotation can express.
  if (!(Dot3(&camera->rotation[6], m[2]) > 0.0f)) return 0;
  OstrelSceneView& scene = out->scene;
  if (!Quaternion(m, scene.rotation)) return 0;

  std::memcpy(out->origin, origin, sizeof out->origin);
  const int32_t eye[3] = {camera->eye_x, camera->eye_y, camera->eye_z};
  KsRenderMath_Local(origin, eye, scene.position);

  float sx = layout.scale_x, sy = layout.scale_y;
  float p = (float)camera->projection_scale;
  // aspect counts 65536ths, so 32768 means 0.5; values outside 1 to 65534 count as 1.0.
  float aspect = camera->aspect >= 1 && camera->aspect <= 65534 ? camera->aspect / 65536.0f : 1.0f;
  // The angles cover the whole window, margins included, not just the fitted screen. With output
  // 1920, sx 4.5 and p 320 the tangent is 1920 / 2880 = 0.667, about 33.7 degrees.
  scene.half_angle_x = std::atan(output_width / (2.0f * p * sx));
  scene.half_angle_y = std::atan(output_height / (2.0f * p * aspect * sy));
  scene.near_plane = 1.0f;
  float centre_x = (float)(camera->centre_x + camera->viewport_x) * sx +
                   (layout.target_width - sx * layout.source_width) / 2.0f;
  float centre_y = (float)(camera->centre_y + camera->viewport_y + camera->projection_offset_y) * sy +
                   (layout.target_height - sy * layout.source_height) / 2.0f;
  // Window pixels become -1 to 1 with y pointing up, so a centre at y 270 of 1080 gives 1 - 0.5 =
  // 0.5.
  scene.offset_x = 2.0f * centre_x / output_width - 1.0f;
  scene.offset_y = 1.0f - 2.0f * centre_y / output_height;
  scene.viewport[2] = (int32_t)output_width;
  scene.viewport[3] = (int32_t)output_height;
  out->layout_scale[0] = sx;
  out->layout_scale[1] = sy;
  OstrelScene_ComputeViewProj(&scene, out->view_proj);
  return 1;
}

static float Row(const float* row, const float r[3]) { return row[0] * r[0] + row[1] * r[1] + row[2] * r[2] + row[3]; }

int KsRenderMath_ProjectWorld(const KsRenderView* view, const int32_t position[3], float* out_x, float* out_y,
                              float* out_w) {
  if (!view || !position) return 0;
  float r[3];
  KsRenderMath_Local(view->origin, position, r);
  const float* m = view->view_proj;
  float w = Row(m + 12, r);
  if (out_w) *out_w = w;
  // The negated test also rejects a NaN w. On failure the x and y outputs keep their old values.
  if (!(w > 0.0f) || !std::isfinite(w)) return 0;
  const int32_t* viewport = view->scene.viewport;
  float x = (Row(m, r) / w + 1.0f) / 2.0f * (float)viewport[2] + (float)viewport[0];
  float y = (1.0f - Row(m + 4, r) / w) / 2.0f * (float)viewport[3] + (float)viewport[1];
  if (!std::isfinite(x) || !std::isfinite(y)) return 0;
  if (out_x) *out_x = x;
  if (out_y) *out_y = y;
  return 1;
}

void KsRenderMath_ViewRows(const KsRenderView* view, float out[9]) {
  if (!view || !out) return;
  float w = view->scene.rotation[0], x = view->scene.rotation[1];
  float y = view->scene.rotation[2], z = view->scene.rotation[3];
  const float rows[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                         2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                         2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
  std::memcpy(out, rows, sizeof rows);
}

// A 16-bit angle (65,536 per turn), wrapped to signed 16 bits, in radians.
static double Angle16(int32_t steps) { return (int16_t)(uint16_t)steps * (6.283185307179586 / 65536.0); }

void KsRenderMath_ObjectMatrix(const KsRenderObject* object, uint8_t edition_code, const int32_t origin[3],
                               float out[16]) {
  if (!object || !origin || !out) return;
  double r[3][3];
  if (KsRenderMath_IdKind(object->id) == KS_RENDER_ID_MOBILE && object->matrix_stale == 0) {
    // The captured vectors A, B and C (Q15) are the columns A, -B, C.
    for (int i = 0; i < 3; ++i) {
      r[i][0] = object->orientation[i] / 32768.0;
      r[i][1] = -object->orientation[3 + i] / 32768.0;
      r[i][2] = object->orientation[6 + i] / 32768.0;
    }
  } else {
    // Angle16 wraps the sum back to 16 bits: pitch 20000 gives -36384, which becomes 29152.
    double a = Angle16(-16384 - (int32_t)object->pitch);
    double b = Angle16(-(int32_t)object->heading);
    double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const double r0[3][3] = {{cb, -sb * ca, -sb * sa}, {sb, cb * ca, cb * sa}, {0.0, sa, -ca}};
    std::memcpy(r, r0, sizeof r);
    if (object->roll != 0) {
      // A turn about the object's own second axis: R0 * Ry(roll).
      double t = Angle16(object->roll), ct = std::cos(t), st = std::sin(t);
      for (int i = 0; i < 3; ++i) {
        r[i][0] = r0[i][0] * ct - r0[i][2] * st;
        r[i][1] = r0[i][1];
        r[i][2] = r0[i][0] * st + r0[i][2] * ct;
      }
    }
  }
  double scale = edition_code == 98 ? KS_RENDER_OPT_SCALE : 1.0;
  const int32_t position[3] = {object->x, object->y, object->z};
  float t[3];
  KsRenderMath_Local(origin, position, t);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i * 4 + j] = (float)(scale * r[i][j]);
    out[i * 4 + 3] = t[i];
  }
  out[12] = out[13] = out[14] = 0.0f;
  out[15] = 1.0f;
}

void KsRenderMath_DosMeshMatrix(const float in[16], uint8_t shape_type, int32_t scale_exponent, int large,
                                float out[16]) {
  if (!in || !out) return;
  if (out != in) std::memcpy(out, in, 16 * sizeof(float));
  // These types lose their rotation and keep only the translation, so they lie along the world
  // axes whichever way the object faces.
  if (shape_type == 255 || shape_type % 2 == 0) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out[i * 4 + j] = i == j ? 1.0f : 0.0f;
  }
  float factor;
  // A type 255 exponent of 8 gives a factor of 256; types 64 and 65 stay at one half even when
  // large is set. The factor touches only the 3x3 part, so the position does not move.
  if (shape_type == 255) factor = scale_exponent == 8 || scale_exponent == 16 ? std::ldexp(1.0f, scale_exponent) : 1.0f;
  else factor = shape_type == 64 || shape_type == 65 || !large ? 0.5f : 2.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i * 4 + j] *= factor;
}

float KsRenderMath_SrgbToLinear(float value) {
  return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

bool KsRenderMath_Visible(const KsRenderView* view, const float matrix[16], float radius) {
  if (!view || !matrix) return false;
  const float* m = view->view_proj;
  const float* r0 = m;
  const float* r1 = m + 4;
  const float* r2 = m + 8;
  const float* r3 = m + 12;
  float planes[6][4];
  for (int i = 0; i < 4; ++i) {
    // A point is inside when x and y lie between -w and w and z between 0 and w. Each bound
    // becomes a plane made from matrix rows, with its positive side inside.
    planes[0][i] = r3[i] + r0[i];
    planes[1][i] = r3[i] - r0[i];
    planes[2][i] = r3[i] + r1[i];
    planes[3][i] = r3[i] - r1[i];
    planes[4][i] = r3[i] - r2[i];
    planes[5][i] = r2[i];
  }
  const float p[3] = {matrix[3], matrix[7], matrix[11]};
  for (const float* plane : planes) {
    const float n = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    if (n == 0.0f) continue;
    // The planes are not normalised, so the radius is multiplied by the normal's length instead:
    // with n = 2 a sphere of radius 10 is rejected below -20. A sphere near a corner may pass
    // though it lies outside, so true means possibly visible.
    if (plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3] < -radius * n) return false;
  }
  return true;
}

// The arc tangent as the classic pictures take it: on the Q15 values, with
// equal magnitudes (0 and 0 included) a quarter of a half turn exactly.
float KsRenderMath_ClassicArctan(float y, float x) {
  const int32_t qy = (int32_t)std::lround(y * 32768.0f), qx = (int32_t)std::lround(x * 32768.0f);
  const int32_t ay = qy < 0 ? -qy : qy, ax = qx < 0 ? -qx : qx;
  float angle = ay == ax ? 0.78539816f : std::atan2((float)ay, (float)ax);
  // The angle of the magnitudes is mirrored first for y, then for x. For y = x = -0.5 it goes from
  // 0.785 to -0.785 to 3.927, so results run from -pi/2 to 3pi/2, not over atan2's range.
  if (qy < 0) angle = -angle;
  if (qx < 0) angle = 3.14159265f - angle;
  return angle;
}
