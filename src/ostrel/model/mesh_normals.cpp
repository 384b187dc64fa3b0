/*
 * Blends the face normals around each position into one normal per triangle corner. The entry
 * point at the bottom checks the input and owns a Work, whose buffers the helpers share.
 * measure_triangles has to run first: it checks the indices, fills normals and angles and leaves
 * incidence counts in fanStart, which build_fans turns into one fan of triangles per position.
 * Each corner is then handled alone: mark_smoothing_group stamps its group into marks, and
 * corner_normal sums that group into the output.
 */
#include "ostrel/model/mesh_normals.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One triangle in the fan of a position; corner is the first of its corners that holds the
// position and selects the angle used as weight.
struct FanEntry {
  uint32_t triangle;
  uint8_t corner;
};

// The destructor frees whatever was allocated, and free ignores null, so a step may fail and
// return early. A Work must not be copied, as both copies would free the same buffers.
struct Work {
  float* faceNormals = nullptr;  // 3 per triangle
  float* angles = nullptr;       // 3 per triangle, radians
  uint32_t* fanStart = nullptr;  // positionCount + 1
  FanEntry* fan = nullptr;
  // Per triangle, the counter of the last group it joined; it is in the current group when this
  // equals the current counter.
  int32_t* marks = nullptr;
  // One slot per triangle is enough: a triangle is marked when pushed, so it enters once per
  // group.
  uint32_t* stack = nullptr;
  ~Work() {
    std::free(faceNormals);
    std::free(angles);
    std::free(fanStart);
    std::free(fan);
    std::free(marks);
    std::free(stack);
  }
};

// Returns 0 so that a failing step can report and return in one statement. A null error drops the
// message, and one too long for the buffer is cut.
int normals_error(OstrelMeshNormalsError* error, int32_t code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int normals_error(OstrelMeshNormalsError* error, int32_t code, const char* format, ...) {
  if (error) {
    error->code = code;
    va_list args;
    va_start(args, format);
    std::vsnprintf(error->message, sizeof error->message, format, args);
    va_end(args);
  }
  return 0;
}

// Steps by bytes, so positions may sit inside larger vertex records. The entry point bounds stride
// x positionCount, which keeps this product from wrapping.
const float* position_at(const OstrelMeshNormalsInput* input, uint32_t index) {
  return (const float*)((const uint8_t*)input->positions + input->stride * index);
}

double dot3(const float* a, const float* b) { return (double)a[0] * b[0] + (double)a[1] * b[1] + (double)a[2] * b[2]; }

bool is_zero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// Sums face normal x corner angle over the marked triangles of one fan; with
// the angle test a triangle more than the smoothing angle (and never less
// than 90 degrees) away from the reference does not count.
void normal_sum_fan(const Work& work, const FanEntry* begin, const FanEntry* end, int32_t mark, uint32_t reference,
                    bool angle_test, float cosine, float* out) {
  double sum[3] = {0, 0, 0};
  const float* ref = &work.faceNormals[3 * (size_t)reference];
  // The limit is the smaller of the smoothing angle and 90 degrees: at 120 degrees the cosine -0.5
  // becomes 0, so a face 100 degrees from the reference (dot about -0.17) is left out.
  const double floor_cos = cosine > 0.0f ? cosine : 0.0f;
  for (const FanEntry* e = begin; e != end; ++e) {
    if (work.marks[e->triangle] != mark) continue;
    const float* n = &work.faceNormals[3 * (size_t)e->triangle];
    if (angle_test && floor_cos > dot3(n, ref) + 0.000001) continue;
    // The angle as weight makes the sum independent of how a flat face is cut: two coplanar
    // corners of 45 degrees add as much as one of 90.
    const double angle = work.angles[3 * (size_t)e->triangle + e->corner];
    for (int k = 0; k < 3; ++k) sum[k] += (double)n[k] * angle;
  }
  for (int k = 0; k < 3; ++k) out[k] = (float)sum[k];
  const double length = std::sqrt(dot3(out, out));
  if (length > 1e-9) {
    for (int k = 0; k < 3; ++k) out[k] = (float)(out[k] / length);
  }
}

// The unit normal of the triangle p (left zero where the triangle has no area).
void face_normal(const float* const p[3], float* n) {
  const double e1[3] = {(double)p[1][0] - p[0][0], (double)p[1][1] - p[0][1], (double)p[1][2] - p[0][2]};
  const double e2[3] = {(double)p[2][0] - p[0][0], (double)p[2][1] - p[0][1], (double)p[2][2] - p[0][2]};
  n[0] = (float)(e1[1] * e2[2] - e1[2] * e2[1]);
  n[1] = (float)(e1[2] * e2[0] - e1[0] * e2[2]);
  n[2] = (float)(e1[0] * e2[1] - e1[1] * e2[0]);
  const double length = std::sqrt(dot3(n, n));
  if (length > 1e-9) {
    for (int k = 0; k < 3; ++k) n[k] = (float)(n[k] / length);
  }
}

// The angle at each corner of the triangle p, in radians (0 at a corner with
// an edge of no length).
void corner_angles(const float* const p[3], float* angles) {
  for (int c = 0; c < 3; ++c) {
    const float* at = p[c];
    const float* a = p[(c + 1) % 3];
    const float* b = p[(c + 2) % 3];
    const double u[3] = {(double)a[0] - at[0], (double)a[1] - at[1], (double)a[2] - at[2]};
    const double v[3] = {(double)b[0] - at[0], (double)b[1] - at[1], (double)b[2] - at[2]};
    const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const double lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    double angle = 0.0;
    if (lu > 1e-12 && lv > 1e-12) {
      double cosine = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (lu * lv);
      // Rounding can push the quotient just past 1 for parallel edges, and acos would then return
      // NaN.
      cosine = cosine < -1.0 ? -1.0 : (cosine > 1.0 ? 1.0 : cosine);
      angle = std::acos(cosine);
    }
    angles[c] = (float)angle;
  }
}

// Triangle pass: index checks, incidence counts, face normals, corner angles.
int measure_triangles(const OstrelMeshNormalsInput* input, Work& work, OstrelMeshNormalsError* error) {
  const uint32_t position_count = input->positionCount;
  for (uint32_t t = 0; t < input->triangleCount; ++t) {
    const uint32_t* tri = &input->triangles[3 * (size_t)t];
    for (uint32_t c = 0; c < 3; ++c) {
      // The index is checked before it is used as a subscript; the later passes rely on this and
      // do not check again.
      if (tri[c] >= position_count) {
        return normals_error(error, 2, "triangle %u corner %u has position index %u, count is %u", t, c, tri[c],
                             position_count);
      }
    }
    // A repeated position counts once: (5, 5, 9) adds one to 5 and one to 9. build_fans adds
    // entries under the same conditions; if the two differed, a fan could spill into the next.
    ++work.fanStart[tri[0]];
    if (tri[1] != tri[0]) ++work.fanStart[tri[1]];
    if (tri[2] != tri[0] && tri[2] != tri[1]) ++work.fanStart[tri[2]];

    const float* p[3] = {position_at(input, tri[0]), position_at(input, tri[1]), position_at(input, tri[2])};
    face_normal(p, &work.faceNormals[3 * (size_t)t]);
    corner_angles(p, &work.angles[3 * (size_t)t]);
  }
  return 1;
}

// Fans: incidence counts become start offsets, then each triangle joins the
// fan of each of its distinct positions.
int build_fans(const OstrelMeshNormalsInput* input, Work& work, OstrelMeshNormalsError* error) {
  const uint32_t position_count = input->positionCount;
  const uint32_t* tris = input->triangles;
  uint32_t running = 0;
  // Counts 2, 0, 3 become starts 0, 2, 2 and a final 5. That extra element gives the last
  // position's fan an end, so fanStart[P + 1] is valid for every position.
  for (uint32_t i = 0; i <= position_count; ++i) {
    const uint32_t count = i < position_count ? work.fanStart[i] : 0;
    work.fanStart[i] = running;
    running += count;
  }
  work.fan = (FanEntry*)std::malloc((size_t)(running ? running : 1) * sizeof(FanEntry));
  uint32_t* cursor = (uint32_t*)std::malloc((size_t)position_count * sizeof(uint32_t));
  if (!work.fan || !cursor) {
    std::free(cursor);
    return normals_error(error, 3, "normal-builder allocation failed");
  }
  // The cursors advance while the fans fill; fanStart has to keep the starts for the corner loop.
  std::memcpy(cursor, work.fanStart, (size_t)position_count * sizeof(uint32_t));
  for (uint32_t t = 0; t < input->triangleCount; ++t) {
    const uint32_t* tri = &tris[3 * (size_t)t];
    work.fan[cursor[tri[0]]++] = {t, 0};
    if (tri[1] != tri[0]) work.fan[cursor[tri[1]]++] = {t, 1};
    if (tri[2] != tri[0] && tri[2] != tri[1]) work.fan[cursor[tri[2]]++] = {t, 2};
  }
  std::free(cursor);
  return 1;
}

// Marks with `counter` the smoothing group of triangle t around position P:
// a flood fill over the triangles of P's fan that share an edge through P
// with a triangle already in the group and lie within the angle.
void mark_smoothing_group(Work& work, const uint32_t* tris, uint32_t P, const FanEntry* begin, const FanEntry* end,
                          uint32_t t, int32_t counter, float cosine) {
  // The start triangle is in its group even with a zero normal, but the checks below keep such a
  // triangle from spreading the group or joining another's.
  work.marks[t] = counter;
  uint32_t depth = 0;
  work.stack[depth++] = t;
  while (depth > 0) {
    const uint32_t R = work.stack[--depth];
    const float* rn = &work.faceNormals[3 * (size_t)R];
    if (is_zero(rn)) continue;
    uint32_t neighbours[2];
    int neighbour_count = 0;
    // Collects the positions other than P; a fan triangle holding one of them shares an edge with
    // R. The comparison is by index, so separate vertices with equal coordinates do not connect.
    for (int k = 0; k < 3 && neighbour_count < 2; ++k) {
      const uint32_t q = tris[3 * (size_t)R + k];
      if (q != P) neighbours[neighbour_count++] = q;
    }
    for (const FanEntry* e = begin; e != end; ++e) {
      const uint32_t S = e->triangle;
      if (work.marks[S] == counter) continue;
      const float* sn = &work.faceNormals[3 * (size_t)S];
      if (is_zero(sn)) continue;
      bool shares = false;
      for (int k = 0; k < 3 && !shares; ++k) {
        const uint32_t q = tris[3 * (size_t)S + k];
        if (q == P) continue;
        for (int m = 0; m < neighbour_count; ++m) shares = shares || q == neighbours[m];
      }
      if (!shares) continue;
      // The angle is measured between neighbours, not against t: with a limit of 30 degrees, faces
      // turned 0, 20 and 40 degrees form one group if each shares an edge with the next. The
      // tolerance keeps coplanar faces together at a limit of 0, despite rounding.
      if (dot3(sn, rn) + 0.000001 < (double)cosine) continue;
      work.marks[S] = counter;
      work.stack[depth++] = S;
    }
  }
}

// The normal of triangle t's corner from the group marked `counter`: the
// group's angle-weighted sum, or, where that turns away from the face, the
// sum over the triangles within the angle, the face normal, or +Z.
void corner_normal(const Work& work, const FanEntry* begin, const FanEntry* end, int32_t counter, uint32_t t,
                   float cosine, float* out) {
  const float* own = &work.faceNormals[3 * (size_t)t];
  float sum[3];
  normal_sum_fan(work, begin, end, counter, t, false, cosine, sum);
  float candidate[3];
  double measure;
  const double own_sq = dot3(own, own);
  if (is_zero(sum)) {
    if (own_sq > 0) {
      std::memcpy(candidate, own, sizeof candidate);
      measure = own_sq;
    } else {
      // With a zero face normal the measure is 0 as well, so the block below runs, finds its
      // second sum zero too and ends at +Z.
      candidate[0] = 0, candidate[1] = 0, candidate[2] = 1;
      measure = own[2];
    }
  } else {
    std::memcpy(candidate, sum, sizeof candidate);
    measure = dot3(sum, own);
  }
  // Here the blend lies about 90 degrees or more from the face. The second sum keeps only group
  // members close enough to t itself, which the flood fill does not ensure.
  if (measure <= 0.0001) {
    float second[3];
    normal_sum_fan(work, begin, end, counter, t, true, cosine, second);
    if (dot3(second, own) > 0.0001) {
      std::memcpy(out, second, sizeof second);
    } else if (own_sq > 0) {
      std::memcpy(out, own, 3 * sizeof(float));
    } else {
      out[0] = 0, out[1] = 0, out[2] = 1;
    }
  } else {
    std::memcpy(out, candidate, sizeof candidate);
  }
}

}  // namespace

int Ostrel_MeshNormalsBuildCorners(const OstrelMeshNormalsInput* input, float* out_normals,
                                   OstrelMeshNormalsError* error) {
  if (error) std::memset(error, 0, sizeof *error);
  // A NaN angle would pass both range comparisons, hence the isfinite test.
  if (!input || !out_normals || !input->positions || !input->triangles || input->positionCount == 0 ||
      input->triangleCount == 0 || input->stride < 12 || !std::isfinite(input->smoothingAngle) ||
      input->smoothingAngle < 0.0f || input->smoothingAngle > 180.0f) {
    return normals_error(error, 1, "invalid normal-builder input");
  }
  // 1431655765 x 3 is 4294967295, the largest uint32_t, so the fan total fits 32 bits. Dividing
  // tests stride x positionCount without computing a product that could wrap.
  if (input->triangleCount > 1431655765u || input->stride > UINT64_MAX / input->positionCount) {
    return normals_error(error, 1, "normal-builder input size overflow");
  }
  const uint32_t triangle_count = input->triangleCount;
  const uint32_t position_count = input->positionCount;
  const uint32_t* tris = input->triangles;

  Work work;
  work.faceNormals = (float*)std::malloc((size_t)triangle_count * 3 * sizeof(float));
  work.angles = (float*)std::malloc((size_t)triangle_count * 3 * sizeof(float));
  work.fanStart = (uint32_t*)std::calloc((size_t)position_count + 1, sizeof(uint32_t));
  work.marks = (int32_t*)std::calloc(triangle_count, sizeof(int32_t));
  work.stack = (uint32_t*)std::malloc((size_t)triangle_count * sizeof(uint32_t));
  if (!work.faceNormals || !work.angles || !work.fanStart || !work.marks || !work.stack) {
    return normals_error(error, 3, "normal-builder allocation failed");
  }
  // Both steps finish before any output is written, so a failed call leaves out_normals untouched.
  if (!measure_triangles(input, work, error) || !build_fans(input, work, error)) return 0;

  const float cosine = std::cos(input->smoothingAngle * 3.1415927f / 180.0f);
  int32_t counter = 0;
  for (uint32_t t = 0; t < triangle_count; ++t) {
    for (uint32_t c = 0; c < 3; ++c) {
      const uint32_t P = tris[3 * (size_t)t + c];
      const FanEntry* begin = &work.fan[work.fanStart[P]];
      const FanEntry* end = &work.fan[work.fanStart[P + 1]];
      // A fresh counter value empties the group without clearing marks for every corner. When the
      // values run out, marks return to 0, which no group uses, and counting restarts at 1.
      if (++counter == 0 || counter == INT32_MAX) {
        std::memset(work.marks, 0, (size_t)triangle_count * sizeof(int32_t));
        counter = 1;
      }
      mark_smoothing_group(work, tris, P, begin, end, t, counter, cosine);
      corner_normal(work, begin, end, counter, t, cosine, &out_normals[9 * (size_t)t + 3 * c]);
    }
  }
  return 1;
}
