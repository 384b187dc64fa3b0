/*
 * Clips polygons one edge at a time: each call takes the edge from `previous` to `current` and
 * appends the indices of the vertices that remain to an output list. The near, bottom and right
 * clippers write list A, the top and left ones list B, so alternating passes can read one list
 * while filling the other. Crossing points become new vertices in the caller's array, numbered by
 * a shared cursor. Near clipping has to come first, because the screen clippers take x and y as
 * screen positions.
 */
#include "game98/render/render_clip.h"

#include <cmath>

#include "game98/maths/transfm2.h"

int32_t g_clipIdxA[RENDER_CLIP_LIST], g_clipIdxB[RENDER_CLIP_LIST];
int32_t g_clipCountA = 0, g_clipCountB = 0;
int32_t g_clipVertCursor = 0;
int32_t g_clipVertLimit = 0;
int32_t g_clipOverflow = 0;

// A full list drops the index, and only g_clipOverflow tells of it.
static void Append(int32_t* list, int32_t* count, int32_t index) {
  if (*count >= RENDER_CLIP_LIST) {
    g_clipOverflow = 1;
    return;
  }
  list[(*count)++] = index;
}

// The next crossing vertex, or -1 when none can be made.
static int32_t NewVertex(void) {
  if (g_clipVertCursor >= g_clipVertLimit) {
    g_clipOverflow = 1;
    return -1;
  }
  return g_clipVertCursor++;
}

// Texture coordinates at the crossing: linear when both ends lie at one
// depth, else perspective-correct from the depths.
static void CrossTexture(ProjectedVertex* x, const ProjectedVertex& s, const ProjectedVertex& t, float fraction) {
  // Equal w would make the perspective divisor below zero.
  if (s.w == t.w) {
    x->u = s.u + fraction * (t.u - s.u);
    x->v = s.v + fraction * (t.v - s.v);
    return;
  }
  // Scale over w gives the depth back, so x->w must already be set. With a = 8, s.w = 4, t.w = 2
  // and a crossing halfway at w = 3, the depths are 2, 4 and 2.67, and f is one third.
  const float a = (float)g_projScaleInt;
  float depthS = a / s.w;
  float f = (a / x->w - depthS) / (a / t.w - depthS);
  x->u = s.u + f * (t.u - s.u);
  x->v = s.v + f * (t.v - s.v);
}

// One screen clipper: `axis` 1 clips y, 0 clips x; inside is on the side of
// `boundary` that `keepAbove` names.
static void ClipScreen(int32_t previous, int32_t current, ProjectedVertex* vertices, int axis, float boundary,
                       bool keepAbove, int32_t* out, int32_t* count) {
  const ProjectedVertex& p = vertices[previous];
  const ProjectedVertex& q = vertices[current];
  float pc = axis ? p.y : p.x, qc = axis ? q.y : q.x;
  bool pIn = keepAbove ? pc >= boundary : pc <= boundary;
  bool qIn = keepAbove ? qc >= boundary : qc <= boundary;
  if (pIn && qIn) {
    Append(out, count, current);
    return;
  }
  if (!pIn && !qIn) return;
  // Measuring from the nearer end keeps the fraction at or below one half: ends at -2 and 6 with
  // boundary 0 give 2 / 8 = 0.25. The sum is not zero, as the outside end lies strictly beyond the
  // boundary.
  float pd = std::fabs(pc - boundary), qd = std::fabs(qc - boundary);
  bool pNearer = pd < qd;
  const ProjectedVertex& s = pNearer ? p : q;
  const ProjectedVertex& t = pNearer ? q : p;
  float sd = pNearer ? pd : qd, td = pNearer ? qd : pd;
  float f = sd / (sd + td);
  int32_t made = NewVertex();
  if (made >= 0) {
    ProjectedVertex& x = vertices[made];
    if (axis) {
      x.y = boundary;
      x.x = s.x + f * (t.x - s.x);
    } else {
      x.x = boundary;
      x.y = s.y + f * (t.y - s.y);
    }
    x.w = s.w + f * (t.w - s.w);
    x.intensity = s.intensity + f * (t.intensity - s.intensity);
    CrossTexture(&x, s, t, f);
    Append(out, count, made);
  }
  // An edge coming in adds the crossing and then its end point, which keeps the polygon's order;
  // one going out adds the crossing alone.
  if (qIn) Append(out, count, current);
}

void RenderClip_ClipPolyTop(int32_t previous, int32_t current, ProjectedVertex* vertices) {
  ClipScreen(previous, current, vertices, 1, 0.0f, true, g_clipIdxB, &g_clipCountB);
}

void RenderClip_ClipPolyBottom(int32_t previous, int32_t current, ProjectedVertex* vertices) {
  ClipScreen(previous, current, vertices, 1, (float)g_flightVpMaxY, false, g_clipIdxA, &g_clipCountA);
}

void RenderClip_ClipPolyLeft(int32_t previous, int32_t current, ProjectedVertex* vertices) {
  ClipScreen(previous, current, vertices, 0, 0.0f, true, g_clipIdxB, &g_clipCountB);
}

// The limit is the width itself, so a vertex at x = width still counts as inside.
void RenderClip_ClipPolyRight(int32_t previous, int32_t current, ProjectedVertex* vertices) {
  ClipScreen(previous, current, vertices, 0, (float)g_flightVpWidth, false, g_clipIdxA, &g_clipCountA);
}

// A negative w marks a vertex behind the near plane. Its x and y are used as camera coordinates,
// not screen positions, so the front vertex is first taken back to camera space and the crossing
// is projected afterwards.
void RenderClip_ClipPolyNear(int32_t previous, int32_t current, ProjectedVertex* vertices) {
  const ProjectedVertex& p = vertices[previous];
  const ProjectedVertex& q = vertices[current];
  bool pFront = p.w >= 0.0f, qFront = q.w >= 0.0f;
  if (pFront && qFront) {
    Append(g_clipIdxA, &g_clipCountA, current);
    return;
  }
  if (!pFront && !qFront) return;
  const ProjectedVertex& b = pFront ? q : p;
  const ProjectedVertex& f = pFront ? p : q;
  const float scale = (float)g_projScaleInt;
  const float cx = (float)(g_flightVpWidth >> 1);
  const float cy = (float)((g_flightVpHeight >> 1) + g_projOffsetY);
  float zF = scale / f.w;
  float xF = (f.x - cx) * zF * g_invProjScale;
  float yF = (f.y - (float)(g_flightVpHeight >> 1) - (float)g_projOffsetY) * zF * g_invProjScale;
  // The crossing lies at depth 1, and a vertex behind holds its depth - 1 in w. Depths 0.5 and 3
  // give -0.5 / (-0.5 + 1 - 3) = 0.2, and 0.5 + 0.2 x 2.5 is 1.
  float t = b.w / (b.w + 1.0f - zF);
  int32_t made = NewVertex();
  if (made >= 0) {
    ProjectedVertex& x = vertices[made];
    // Plain linear steps are enough here, as t runs along the edge in camera space and not on the
    // screen.
    x.intensity = b.intensity + t * (f.intensity - b.intensity);
    x.u = b.u + t * (f.u - b.u);
    x.v = b.v + t * (f.v - b.v);
    float camX = b.x + t * (xF - b.x);
    float camY = b.y + t * (yF - b.y);
    // Scale over depth at depth 1 is the scale itself.
    x.w = scale;
    x.x = camX * scale + cx;
    x.y = camY * scale + cy;
    Append(g_clipIdxA, &g_clipCountA, made);
  }
  if (qFront) Append(g_clipIdxA, &g_clipCountA, current);
}
