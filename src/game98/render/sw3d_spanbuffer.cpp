#include "game98/render/sw3d_spanbuffer.h"

#include <cstring>

#include "game98/opt/ks_opt.h"
#include "game98/opt/opt_model_texture.h"
#include "game98/render/flight_light.h"
#include "game98/render/render_scene_faces.h"
#include "game98/render/sw3d_texspan.h"
#include "game98/world/flight_display.h"
#include "port/present/display.h"
#include "port/session/startup.h"

int32_t g_sw3dSkipOddScanlines = 0;
int64_t g_sw3dSpanColumnsGivenUp = 0;

VisibleFace* g_sw3dCurrentFace = nullptr;
int32_t g_sw3dCurrentScanlineY = 0;
int32_t g_sw3dSpanFramebufferRowOffset = 0;
const uint8_t* g_sw3dSpanTexels = nullptr;
const uint8_t* g_sw3dSpanShadeTable = nullptr;
uint32_t g_sw3dSpanTexelMask = 0;
int32_t g_sw3dSpanTextureWidthShift = 0;
int32_t g_sw3dSpanTextureHeightShift = 0;
int32_t g_sw3dCurrentLightSampleCacheStamp = 0;
float g_sw3dLightSampleSubrowFloat = 0;
float g_sw3dLightSampleRowsToNextBlockFloat = 0;
float g_sw3dLightSampleSubrowLerpT = 0;

namespace {

// A face's W plane on one row: the row part b y + c, then a x added; each
// sum is rounded to single precision, and the values are compared as such.
struct RowW {
  float row;
  float a;
  float At(int32_t x) const { return (float)((double)row + (double)a * x); }
};
RowW WOnRow(const VisibleFace* face, int32_t y) {
  const float* w = face->planes + SW3D_PLANE_W;
  return {(float)((double)w[1] * y + (double)w[2]), w[0]};
}

// A count of columns from a crossing, truncated toward zero; a crossing
// beyond any screen (or not a number) counts as far away.
int32_t Columns(double v) {
  if (v > 1e9) return 1000000000;
  if (v < -1e9) return -1000000000;
  if (!(v == v)) return 0;
  return (int32_t)v;
}
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

// ceil(v) of a column v >= 0; one beyond any screen counts as far right.
int32_t CoverageStart(float v) {
  if (!(v < 1e9f)) return 1000000000;
  int32_t whole = (int32_t)v;
  return (float)whole == v ? whole : whole + 1;
}

// The face's row span pointer of the row, or null outside its rows.
SceneSpan** RowPointer(VisibleFace* face, int32_t row) {
  if (!face->rowSpans || row < face->topRow || row >= face->bottomRow) return nullptr;
  return &face->rowSpans[row - face->topRow];
}
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

bool WhollyBehind(const VisibleFace* f, const VisibleFace* s) { return f->nearestW <= s->farthestW; }
bool WhollyInFront(const VisibleFace* f, const VisibleFace* s) { return s->nearestW <= f->farthestW; }

// The merge of one new span into one row's list.
struct RowMerge {
  int32_t y;
  SceneSpan** head;
  VisibleFace* face;
  RowW wf;

  SceneSpan* After(SceneSpan* p) const { return p ? p->next : *head; }
  void Link(SceneSpan* p, SceneSpan* q) const {
    if (p) {
      q->next = p->next;
      p->next = q;
    } else {
      q->next = *head;
      *head = q;
    }
  }
  void Unlink(SceneSpan* p, SceneSpan* q) const {
    if (p)
      p->next = q->next;
    else
      *head = q->next;
  }
  // A span that leaves its list no longer shows anything of its face.
  void ClearRowPointer(SceneSpan* q) const {
    VisibleFace* s = q->face;
    if (s->rowSpans && y >= s->topRow && y < s->bottomRow && s->rowSpans[y - s->topRow] == q)
      s->rowSpans[y - s->topRow] = nullptr;
  }
  void Remove(SceneSpan* p, SceneSpan* q) const {
    Unlink(p, q);
    ClearRowPointer(q);
  }
  static void MoveStart(SceneSpan* q, int32_t x) {
    q->intensity += (float)(x - q->first) * q->intensityStep;
    q->first = x;
  }
  // Q (after P) whose start moved right takes its place again: each span
  // that followed it and now starts before it is passed, and Q gives up the
  // columns those spans covered, which they hid already.
  void Replace(SceneSpan* p, SceneSpan* q) const {
    Unlink(p, q);
    SceneSpan* before = p;
    SceneSpan* t = After(p);
    while (t && t->first < q->first) {
      if (q->first < t->end) MoveStart(q, t->end);
      before = t;
      t = t->next;
    }
    if (q->first >= q->end) {
      ClearRowPointer(q);
      return;
    }
    Link(before, q);
  }
  // Q is cut to end at x; an empty Q leaves the list. Returns the span the
  // walk goes on after.
  SceneSpan* CutEnd(SceneSpan* p, SceneSpan* q, int32_t x) const {
    q->end = x;
    if (q->end <= q->first) {
      Remove(p, q);
      return p;
    }
    return q;
  }
};

void GiveUp(int32_t columns) {
  if (columns > 0) g_sw3dSpanColumnsGivenUp += columns;
}

// The walk to the insertion point of a new span of columns [*x0, *x1):
// the spans that cover *x0 decide where it starts and ends. *p is the span
// it goes after (null: first). False when nothing of it is left to show.
bool FindInsertionPoint(RowMerge& m, int32_t* x0_io, int32_t* x1_io, SceneSpan** p_out) {
  VisibleFace* face = m.face;
  const int32_t row = m.y;
  const float af = m.wf.a;
  int32_t x0 = *x0_io, x1 = *x1_io;
  SceneSpan* p = nullptr;
  SceneSpan* q = *m.head;
  while (q) {
    if (q->end <= x0) {
      p = q, q = q->next;
      continue;
    }
    if (q->first > x0) break;
    VisibleFace* s = q->face;
    const RowW ws = WOnRow(s, row);
    const float as = ws.a;
    bool behind = WhollyBehind(face, s), in_front = WhollyInFront(face, s);
    float wf0 = 0, ws0 = 0;
    if (!behind && !in_front) {
      wf0 = m.wf.At(x0), ws0 = ws.At(x0);
      if (wf0 <= ws0) {  // S nearer at x0 (ties to S)
        if (af <= as) {
          behind = true;
        } else {
          const int32_t e = Min(q->end, x1), length = e - x0;
          const double wfe = (double)wf0 + (double)af * length, wse = (double)ws0 + (double)as * length;
          if (wfe <= wse)
            x0 = e;
          else
            x0 += Max(0, Columns(length - (wfe - wse) / ((double)af - as)) + 1);  // F nearer from there
          if (x0 >= x1) return false;
          p = q, q = q->next;
          continue;
        }
      } else {  // F nearer at x0
        if (as <= af) {
          in_front = true;
        } else if (x1 < q->end) {
          const int32_t length = x1 - x0;
          const double wf1 = (double)wf0 + (double)af * length, ws1 = (double)ws0 + (double)as * length;
          if (wf1 < ws1) x1 = Min(x1, x0 + Max(0, Columns(length - (wf1 - ws1) / ((double)af - as)) + 1));
          if (x1 <= x0) return false;
          p = q, q = q->next;
          continue;
        } else {
          const int32_t length = q->end - x0;
          const double wfe = (double)wf0 + (double)af * length, wse = (double)ws0 + (double)as * length;
          if (wse <= wfe) {
            in_front = true;  // F nearer all the way to Q's end
          } else {
            // S becomes the nearer for Q's last c columns. Keeping all four
            // pieces would split Q in two; the smallest is given up.
            const int32_t c = Min(Max(0, Columns((wfe - wse) / ((double)af - as))), length);
            const int32_t q_left = x0 - q->first, f_near = length - c, beyond = x1 - q->end;
            if (q_left <= f_near && q_left <= c && q_left <= beyond) {
              GiveUp(q_left);
              m.MoveStart(q, q->end - c);
              if (q->first >= q->end) {
                m.Remove(p, q);
                q = m.After(p);
                continue;
              }
              if (!q->next || q->first < q->next->first) break;  // the new span goes before Q
              m.Replace(p, q);
              q = m.After(p);
              continue;
            }
            if (Min(q_left, Min(beyond, f_near)) < c) {
              if (f_near <= q_left && f_near <= beyond && f_near <= c) {
                GiveUp(f_near);
                x0 = q->end;
                if (x0 >= x1) return false;
              } else {
                GiveUp(beyond);
                x1 = q->end - c;
                if (x1 <= x0) return false;
              }
              p = q, q = q->next;
              continue;
            }
            GiveUp(c);
            in_front = true;  // Q is cut at x0, losing its nearer end
          }
        }
      }
    }
    if (behind) {
      if (x1 <= q->end) return false;  // hidden
      x0 = q->end;
      p = q, q = q->next;
      continue;
    }
    // F in front of S from x0 on.
    if (x1 < q->end) {
      p = q, q = q->next;  // the new span lies inside Q's extent, after it
      continue;
    }
    p = m.CutEnd(p, q, x0);
    q = m.After(p);
  }
  *x0_io = x0, *x1_io = x1, *p_out = p;
  return true;
}

// The spans after the new span n that start inside it: each is cut, moved
// or removed where n is nearer, and n ends where one is nearer.
void MergeFollowingSpans(RowMerge& m, SceneSpan* n) {
  VisibleFace* face = m.face;
  const int32_t row = m.y;
  const float af = m.wf.a;
  SceneSpan* p = n;
  SceneSpan* q = n->next;
  while (q && q->first < n->end) {
    VisibleFace* s = q->face;
    const RowW ws = WOnRow(s, row);
    const float as = ws.a;
    bool behind = WhollyBehind(face, s), in_front = WhollyInFront(face, s);
    if (!behind && !in_front) {
      const float wfq = m.wf.At(q->first), wsq = ws.At(q->first);
      if (wsq < wfq) {  // F nearer at Q's start
        if (af >= as) {
          in_front = true;
        } else if (n->end < q->end) {
          const int32_t length = n->end - q->first;
          const double wfe = (double)wfq + (double)af * length, wse = (double)wsq + (double)as * length;
          if (wse <= wfe)
            m.MoveStart(q, n->end);
          else
            m.MoveStart(q, q->first + Min(Max(0, Columns(length - (wfe - wse) / ((double)af - as))), length));
          SceneSpan* next = q->next;
          if (next && next->first < q->first) {
            m.Replace(p, q);
            q = m.After(p);
          } else {
            p = q, q = next;
          }
          continue;
        } else {
          const int32_t length = q->end - q->first;
          const double wfe = (double)wfq + (double)af * length, wse = (double)wsq + (double)as * length;
          if (wfe < wse) {
            // S nearer at Q's end: Q keeps the columns from the crossing.
            m.MoveStart(q, q->first + Max(0, length - Max(0, Columns((wfe - wse) / ((double)af - as)))));
            if (q->first < q->end) {
              SceneSpan* next = q->next;
              if (next && next->first < q->first) {
                m.Replace(p, q);
                q = m.After(p);
              } else {
                p = q, q = next;
              }
              continue;
            }
          }
          m.Remove(p, q);
          q = m.After(p);
          continue;
        }
      } else {  // S nearer at Q's start (ties to S)
        if (af <= as) {
          behind = true;
        } else if (n->end <= q->end) {
          const int32_t length = n->end - q->first;
          const double wfe = (double)wfq + (double)af * length, wse = (double)wsq + (double)as * length;
          if (wfe <= wse) {
            n->end = q->first;
            break;
          }
          const int32_t c = Min(Max(0, Columns((wfe - wse) / ((double)af - as))), length);  // N nearer at the end of Q's overlap
          if (c < length - c && c < q->end - n->end) {
            GiveUp(c);
            n->end = q->first;
            break;
          }
          if (q->end - n->end <= length - c) {
            GiveUp(q->end - n->end);
            q->end = n->end - c;
            if (q->end <= q->first) {
              m.Remove(p, q);
              q = m.After(p);
            } else {
              p = q, q = q->next;
            }
            continue;
          }
          GiveUp(length - c);
          m.MoveStart(q, n->end);
          m.Replace(p, q);
          q = m.After(p);
          continue;
        } else {
          const int32_t length = q->end - q->first;
          const double wfe = (double)wfq + (double)af * length, wse = (double)wsq + (double)as * length;
          if (wfe > wse) {
            q->end -= Max(0, Columns((wfe - wse) / ((double)af - as)));
            if (q->end <= q->first) {
              m.Remove(p, q);
              q = m.After(p);
              continue;
            }
          }
          p = q, q = q->next;
          continue;
        }
      }
    }
    if (behind) {
      if (n->end <= q->end) {
        n->end = q->first;
        break;
      }
      p = q, q = q->next;  // Q stays, inside the new span's extent
      continue;
    }
    // F in front of S.
    if (q->end <= n->end) {
      m.Remove(p, q);
      q = m.After(p);
      continue;
    }
    m.MoveStart(q, n->end);
    SceneSpan* next = q->next;
    if (next && next->first < q->first) {
      m.Replace(p, q);
      q = m.After(p);
    } else {
      p = q, q = next;
    }
  }
}

}  // namespace

void sw3d_InsertSpan(float left, float right, int32_t row, VisibleFace* face) {
  SceneSpan** pointer = RowPointer(face, row);
  if (pointer) *pointer = nullptr;
  if (row < 0 || row >= g_flightVpHeight || row >= RENDER_SCENE_ROWS) return;
  if (!(left == left) || !(right == right) || right < 0) return;  // not a number, or left of the view
  int32_t x0 = left < 0 ? 0 : CoverageStart(left);
  int32_t x1 = Min(CoverageStart(right), g_flightVpWidth);
  if (x0 >= x1) return;
  if (g_sw3dSkipOddScanlines && (row & 1)) return;
  // The walk never needs more than the one record the new span takes, so
  // a picture that has used up its records leaves the row as it is.
  if (!g_pSceneSpanDataCur || g_pSceneSpanDataCur > g_pSceneSpanDataEnd) return;

  RowMerge m = {row, &g_scanlineSpanHeads[row], face, WOnRow(face, row)};
  SceneSpan* p = nullptr;
  if (!FindInsertionPoint(m, &x0, &x1, &p)) return;

  SceneSpan* n = g_pSceneSpanDataCur++;
  n->first = x0;
  n->end = x1;
  n->face = face;
  n->intensityStep = face->intensityGradient;
  const Sw3dIntensityPoint* origin = face->intensityOrigin;
  n->intensity = origin ? ((float)x0 - origin->x) * face->intensityGradient + origin->intensity : 0;
  if (pointer) *pointer = n;
  m.Link(p, n);

  MergeFollowingSpans(m, n);
  // A new span that ended up empty shows nothing.
  if (n->end <= n->first) {
    SceneSpan* before = nullptr;
    for (SceneSpan* t = *m.head; t && t != n; t = t->next) before = t;
    m.Remove(before, n);
  }
}

namespace {

bool PowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }
int32_t Log2(int32_t v) {
  int32_t shift = 0;
  while ((1 << shift) < v) ++shift;
  return shift;
}

// The texture level a face is drawn with, into the span routines' inputs;
// false when the face cannot be drawn.
bool SelectLevel(const VisibleFace* face) {
  const SceneMesh* mesh = face->mesh;
  if (!mesh || !mesh->texture || !mesh->texels || !mesh->shadeTable) return false;
  const OptModelTexture* texture = mesh->texture;
  int32_t w = texture->width, h = texture->height;
  // Only whole powers of two have a texel mask; a side longer than the
  // largest level the coordinate conversion covers is not drawn either.
  if (!PowerOfTwo(w) || !PowerOfTwo(h) || w > (1 << SW3D_MAX_TEXTURE_SHIFT) || h > (1 << SW3D_MAX_TEXTURE_SHIFT))
    return false;
  int64_t offset = 0;
  if (g_textureMipmapsEnabled && (int64_t)texture->textureSize == (int64_t)w * h) {
    const double scaled = (double)face->minification * g_textureMipScale;
    int64_t m = scaled > 4e18 ? (int64_t)4e18 : scaled > 0 ? (int64_t)scaled : 0;
    // Each smaller level follows the one before it, as far as the
    // texture's pixels reach.
    while (m > 256 && w != 8 && h != 8 && w > 1 && h > 1 &&
           offset + (int64_t)w * h + (int64_t)(w / 2) * (h / 2) <= (int64_t)texture->dataSize) {
      m >>= 2;
      offset += (int64_t)w * h;
      w /= 2, h /= 2;
    }
  }
  g_sw3dSpanTexels = mesh->texels + offset;
  g_sw3dSpanShadeTable = mesh->shadeTable;
  g_sw3dSpanTexelMask = (uint32_t)((int64_t)w * h - 1);
  g_sw3dSpanTextureWidthShift = Log2(w);
  g_sw3dSpanTextureHeightShift = Log2(h);
  return true;
}

}  // namespace

void sw3d_DrawVisibleFacesToSurface(void) {
  FlightLight_ResetSoftwareFaceSampleCache();
  if (g_useHardware3D) {
    RenderScene_FlushGeometry();
    return;
  }
  FlightDisplay_LockSurface();
  if (!g_surfacePixels) {  // a failed lock: nothing to draw into
    FlightDisplay_UnlockSurface();
    return;
  }
  const int32_t pitch = g_surfacePitch;
  for (int32_t i = g_visFacePassStart; i < g_visFaceCount; ++i) {
    VisibleFace* face = &g_visFaceList[i];
    if (face->bottomRow <= face->topRow || !face->rowSpans || !SelectLevel(face)) continue;
    g_sw3dCurrentFace = face;
    const float* w = face->planes + SW3D_PLANE_W;
    int32_t offset = g_flightBytesPerPixel * g_flightVpX + (face->topRow + g_flightVpY) * pitch;
    double row_w = (double)w[1] * face->topRow + (double)w[2];
    Sw3dIntensityPoint origin = {};  // the span's first column and its intensity
    face->intensityOrigin = &origin;
    for (int32_t y = face->topRow; y < face->bottomRow; ++y, offset += pitch, row_w += w[1]) {
      const SceneSpan* r = face->rowSpans[y - face->topRow];
      if (!r) continue;
      g_sw3dCurrentScanlineY = y;
      g_sw3dSpanFramebufferRowOffset = offset;
      const int32_t sub = y & (SW3D_LIGHT_SAMPLE_BLOCK - 1);
      g_sw3dLightSampleSubrowFloat = (float)sub;
      g_sw3dLightSampleRowsToNextBlockFloat = (float)(SW3D_LIGHT_SAMPLE_BLOCK - sub);
      g_sw3dLightSampleSubrowLerpT = (float)sub / 16.0f;
      g_sw3dCurrentLightSampleCacheStamp = (y >> 4) + g_sw3dLightSampleCacheSceneStampBase;
      origin = {(float)r->first, r->intensity};
      face->intensityGradient = r->intensityStep;
      // The spans after R that start inside it are shown over it.
      auto draw = [&](int32_t x0, int32_t x1) {
        if (x0 < x1) sw3d_DrawTexturedSpan(x0, x1, (float)(row_w + (double)w[0] * x0));
      };
      int32_t x = r->first;
      bool done = false;
      for (const SceneSpan* t = r->next; t && t->first < r->end; t = t->next) {
        draw(x, t->first);
        x = Max(x, t->end);
        if (x >= r->end) {
          done = true;
          break;
        }
      }
      if (!done) draw(x, r->end);
    }
    face->intensityOrigin = nullptr;
  }
  g_sw3dCurrentFace = nullptr;
  FlightDisplay_UnlockSurface();
}

void sw3d_CopySpanToFramebuffer(const uint8_t* source, int32_t first, int32_t count) {
  if (count < 1 || !source || !g_surfacePixels) return;
  const int32_t bytes = g_flightBytesPerPixel;
  std::memcpy(g_surfacePixels + g_sw3dSpanFramebufferRowOffset + (ptrdiff_t)first * bytes, source,
              (size_t)count * bytes);
}

void sw3d_BlitOccludedSpan(const uint8_t* source, int32_t first, int32_t end, int32_t row, float depth) {
  if (!source || row < 0 || row >= g_flightVpHeight || row >= RENDER_SCENE_ROWS) return;
  const int32_t bytes = g_flightBytesPerPixel, source_first = first;
  int32_t start = Max(first, 0);
  end = Min(end, g_flightVpWidth);
  if (start >= end) return;
  const int32_t limit = end;
  g_sw3dSpanFramebufferRowOffset = bytes * g_flightVpX + (row + g_flightVpY) * g_surfacePitch;
  auto copy = [&](int32_t x0, int32_t x1) {
    x1 = Min(x1, limit);
    if (x1 > x0) sw3d_CopySpanToFramebuffer(source + (ptrdiff_t)(x0 - source_first) * bytes, x0, x1 - x0);
  };
  // The element's depth is given in the depth ranges' units; against the W
  // planes, which give 1 / z, it is compared as 1 / z too. Comparing the
  // two units unchanged put every element in front of any face whose depth
  // range it fell inside.
  const float d = depth;
  const double dw = (double)depth * g_invProjScale;

  // Spans that cover the start column.
  SceneSpan* s = g_scanlineSpanHeads[row];
  for (; s; s = s->next) {
    if (s->end <= start) continue;
    if (s->first > start) break;
    const VisibleFace* face = s->face;
    if (d <= face->farthestW) {  // the face is nearer all along
      start = s->end;
      if (start >= end) return;
      continue;
    }
    if (d >= face->nearestW) continue;
    const RowW ws = WOnRow(face, row);
    const double g = ws.At(start), as = ws.a;
    const int32_t e = Min(s->end, end), length = e - start;
    const double we = g + as * length;
    if (dw <= g) {
      if (as >= 0 || dw <= we) {
        if (as < 0 && e == end) return;
        start = s->end;
      } else {
        start += Columns((dw - we) / as + length);  // the element comes out from behind
      }
      if (start >= end) return;
    } else if (as > 0 && dw < we) {
      end = start + Columns((dw - we) / as + length);  // the face comes in front
      if (end <= start) return;
    }
  }
  // Following spans that start before the end.
  for (; s && s->first < end; s = s->next) {
    const VisibleFace* face = s->face;
    const int32_t before = start;
    int32_t next = start;
    if (d <= face->farthestW) {
      copy(start, s->first);
      next = s->end;
    } else if (d < face->nearestW) {
      const RowW ws = WOnRow(face, row);
      const double g = ws.At(s->first), as = ws.a;
      if (dw <= g) {
        copy(start, s->first);
        next = s->end;
        if (as < 0) {
          if (s->end < end) {
            const double w_end = ws.At(s->end);
            if (dw > w_end) next = s->end - Columns((w_end - dw) / as);
          } else {
            const double w_end = ws.At(end);
            if (dw <= w_end) return;
            next = end - Columns((w_end - dw) / as);
          }
        }
      } else if (as > 0) {
        if (s->end < end && dw < ws.At(s->end)) {
          copy(start, s->end - Columns((ws.At(s->end) - dw) / as));
          next = s->end;
        } else if (s->end >= end && dw < ws.At(end)) {
          copy(start, s->first + Columns((end - s->first) + (dw - ws.At(end)) / as));
          return;
        }
      }
    }
    start = Max(next, before);
    if (start >= end) return;
  }
  copy(start, end);
}
