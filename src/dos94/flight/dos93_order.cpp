/*
 * Works out which components of a complex flight object to draw and in what order, from where the
 * camera lies in the object's own axes. The offset is scaled, narrowed to 16 bits and projected
 * onto the side, forward and up rows, and the three results are compared with constants for the
 * model type. The rule fills a cleared Dos93Order, which the drawing entry point then turns into
 * draw calls, restoring the shared detail count and resetting the marking colours afterwards.
 */
#include "dos94/flight/dos93_order.h"

#include <cstring>
#include <initializer_list>

#include "dos94/flight/dos94_draw.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_rotate.h"
#include "game98/flight/cockpit/user_view.h"

namespace {

// Rows 0 to 2 serve m below 0 and rows 3 to 5 the rest; within each three the choice is l at 27 or
// more, l at -27 or less, then the band between.
const uint8_t kType1Orders[6][5] = {{4, 3, 0, 2, 1}, {2, 1, 0, 4, 3}, {0, 2, 4, 1, 3},
                                    {3, 4, 0, 1, 2}, {1, 2, 0, 3, 4}, {0, 1, 3, 2, 4}};
const int16_t kType16Normals[6][3] = {{-31493, 9047, 0}, {-7914, 2270, 31715}, {31493, 9047, 0},
                                      {7914, 2270, 31715}, {0, -28198, 16688}, {0, -27088, -18435}};

// A result of 0 also tells the caller that the type has no threshold rule, so a real entry must
// not be 0.
int16_t Threshold(uint16_t type) {
  switch (type) {
    case 2: return 100;
    case 4: return 38;
    case 5: return 65;
    case 6: return 105;
    case 7: return 48;
    case 12: return 775;
    case 17: return 60;
    default: return 0;
  }
}

// An arithmetic shift of a constant: a negative one stays negative.
int32_t Shr(int32_t v, int32_t s) { return s >= 31 ? (v < 0 ? -1 : 0) : v >> s; }

uint16_t Abs16(int32_t v) { return static_cast<uint16_t>(v < 0 ? -v : v); }

struct Builder {
  Dos93Order* out;
  void Add(std::initializer_list<int> items) {
    for (int c : items)
      if (out->length < DOS93_ORDER_MAX) out->order[out->length++] = static_cast<uint8_t>(c);
  }
};

// The thirteen components come out once each whichever branches run: 9, 5 and 4 go in the head or,
// by the opposite test, in the tail, and the middle places the other ten. That equals
// DOS93_ORDER_MAX, so a further entry would be dropped by Builder::Add.
void Type16(Builder& b, int32_t l, int32_t f, int32_t m, int32_t s, int u, int v) {
  // Constants shifted by s2 are held at twice the scale of those shifted by s: 14312 by s2 equals
  // 7156 by s.
  const int32_t s2 = s + 1;
  const int16_t y = static_cast<int16_t>(-(f + Shr(21444, s)));
  const int16_t A[3] = {static_cast<int16_t>(l - Shr(18480, s)), y, static_cast<int16_t>(m - Shr(-1056, s))};
  const int16_t B[3] = {static_cast<int16_t>(l + Shr(18480, s)), y, A[2]};
  const int16_t C[3] = {static_cast<int16_t>(l), y, static_cast<int16_t>(m - Shr(-384, s))};
  const int32_t p0 = Dos94_math2_dot3Q15(kType16Normals[0], A), p1 = Dos94_math2_dot3Q15(kType16Normals[1], A);
  const int32_t p2 = Dos94_math2_dot3Q15(kType16Normals[2], B), p3 = Dos94_math2_dot3Q15(kType16Normals[3], B);
  const int32_t p4 = Dos94_math2_dot3Q15(kType16Normals[4], C), p5 = Dos94_math2_dot3Q15(kType16Normals[5], C);
  const int Q = l < 0 ? 6 : 8, R = l < 0 ? 8 : 6;
  const int P1 = l < 0 ? 1 : 2, P2 = l < 0 ? 2 : 1;
  const int x = l < 1 ? 12 : 11, yy = l < 1 ? 11 : 12;
  int K[3];
  if (p1 < 0 && p3 < 0) {
    K[0] = x, K[1] = yy, K[2] = 10;
  } else if (p1 < 0) {
    K[0] = 12, K[1] = 10, K[2] = 11;
  } else if (p3 < 0) {
    K[0] = 11, K[1] = 10, K[2] = 12;
  } else {
    K[0] = 10, K[1] = x, K[2] = yy;
  }
  // Head.
  if (f >= Shr(14312, s2)) b.Add({9});
  if (p0 < 0) b.Add({5});
  if (p2 < 0) b.Add({4});
  // Middle.
  if (m > Shr(-384, s)) {
    if (m > Shr(5376, s2)) {
      if (m < Shr(22728, s2))
        b.Add({0, u, v});
      else
        b.Add({u, v, 0});
      if (p4 < 0) b.Add({Q, 7, R});
      b.Add({3});
    } else if (p4 < 0) {
      b.Add({Q, 7, R, 3, 0, P1, P2});
    } else {
      b.Add({3, 0, P1, P2});
    }
    if (p5 < 0 && p4 >= 0) b.Add({Q, 7, R});
    b.Add({K[0], K[1], K[2]});
    // The trio 6, 7, 8 has been added by now if p4 or p5 was negative, so this opposite test keeps
    // it from being lost or doubled.
    if (p5 >= 0 && p4 >= 0) b.Add({Q, 7, R});
  } else if (p5 < 0) {
    b.Add({Q, 7, R, K[0], K[1], K[2], 3, 0, P1, P2});
  } else {
    // Seen from below with p5 >= 0 the rule is ours: the trio first, the
    // hull parts between, and 0 with the pair last.
    b.Add({K[0], K[1], K[2], Q, 7, R, 3, 0, P1, P2});
  }
  // Tail.
  if (p0 >= 0) b.Add({5});
  if (p2 >= 0) b.Add({4});
  if (f < Shr(14312, s2)) b.Add({9});
}

}  // namespace

int Dos93_ComponentOrder(const Dos93OrderInput* in, Dos93Order* out) {
  if (!in || !out) return 0;
  *out = {};
  const uint16_t type = in->type == 119 ? 16 : in->type;
  // The product is taken in 64 bits because a detail of 65536 or more would overflow 32. With a
  // detail of 4 the far mesh takes over beyond an eye depth of 131072.
  if ((type == 13 || type == 16) && static_cast<int64_t>(in->eyeZ) > int64_t{in->starshipDetail} * 32768) {
    out->single = 1;
    out->component = type == 13 ? 2 : 13;
    out->tagOffset = 0x7000;
    out->detail16 = 1;
    return 1;
  }
  if (type == 3 || type == 8 || type == 10 || type == 11) {
    out->single = 1;
    return 1;
  }
  const bool near_types = type == 1 || type == 9 || type == 118;
  const bool ruled = near_types || type == 13 || type == 14 || type == 15 || type == 16 || Threshold(type) != 0;
  if (!ruled) return 0;
  // D = 2 (camera - object); halve it by the magnitude's extra binary digits.
  int32_t d[3];
  for (int k = 0; k < 3; ++k) d[k] = static_cast<int32_t>(static_cast<uint32_t>(in->offset[k]) * 2u);
  uint16_t a = 0;
  // ORing the magnitudes keeps the top bit of the largest one, and the loop below turns that bit's
  // position into c.
  for (int k = 0; k < 3; ++k) {
    const int32_t high = d[k] >> 16;
    a |= near_types ? Abs16(high) : Abs16(static_cast<int16_t>(static_cast<uint16_t>(2 * high)));
  }
  int32_t c = 0;
  for (uint16_t bits = a; bits > 1; bits >>= 1) ++c;
  int16_t V[3];
  // Outside the near types V is the offset shifted right by s, the same shift the constants get,
  // so both sides of a comparison share one scale. If the largest offset is 40000, it doubles to
  // 80000, its high word 1 doubles to 2, c is 1 and V is 10000, while a constant such as 2580
  // becomes 645.
  for (int k = 0; k < 3; ++k) V[k] = static_cast<int16_t>((d[k] >> c) >> (near_types ? 1 : 2));
  const int32_t l = Dos94_math2_dot3Q15(in->side, V), f = Dos94_math2_dot3Q15(in->forward, V),
                m = Dos94_math2_dot3Q15(in->up, V);
  const int32_t s = c + 1;
  const int u = l >= 0 ? 2 : 1, v = l >= 0 ? 1 : 2;
  Builder b{out};
  if (type == 1) {
    const int range = l >= 27 ? 0 : l <= -27 ? 1 : 2;
    const uint8_t* row = kType1Orders[(m >= 0 ? 3 : 0) + range];
    b.Add({row[0], row[1], row[2], row[3], row[4]});
  } else if (Threshold(type) != 0) {
    // Doubling and then shifting by c + 2 equals the plain threshold shifted by s: 775 with c at 1
    // gives 1550 >> 3, which is 193.
    const int32_t g = Shr(2 * Threshold(type), c + 2);
    if (l > g)
      b.Add({2, 0, 1});
    else if (l >= -g)
      b.Add({0, 1, 2});
    else
      b.Add({1, 0, 2});
  } else if (type == 9) {
    if (m > 107)
      b.Add({3, 0, u, v});
    else if (m < -90)
      b.Add({u, v, 0, 3});
    else
      b.Add({0, u, v, 3});
  } else if (type == 13) {
    if (-f >= Shr(2580, s))
      b.Add({1, 0});
    else
      b.Add({0, 1});
  } else if (type == 14) {
    // The pair 2, 3 is written in both halves so that it survives whichever half the pair 0, 1
    // replaces. With -f between its two limits and m not below its own, the result is 1, 0, 2, 3.
    int o[4] = {2, 3, 2, 3};
    if (m < Shr(-837, s)) o[0] = 3, o[1] = 2, o[2] = 3, o[3] = 2;
    if (-f > Shr(3024, s))
      o[0] = 0, o[1] = 1;
    else if (-f > Shr(-3522, s))
      o[0] = 1, o[1] = 0;
    else
      o[2] = 1, o[3] = 0;
    b.Add({o[0], o[1], o[2], o[3]});
    out->detail16 = 1;
  } else if (type == 15) {
    const int32_t h = -f;
    int T[3];
    if (m > Shr(224, s))
      T[0] = 5, T[1] = 2, T[2] = 6;
    else if (m > -Shr(224, s))
      T[0] = 2, T[1] = 5, T[2] = 6;
    else
      T[0] = 6, T[1] = 2, T[2] = 5;
    if (h < Shr(-183, s)) {
      if (h >= Shr(-990, s))
        b.Add({1, 0});
      else
        b.Add({0, 1});
      b.Add({T[0], T[1], T[2], 3, 4});
    } else if (h < Shr(1431, s)) {
      b.Add({T[0], T[1], T[2], 1, 0, 3, 4});
    } else if (h < Shr(2896, s)) {
      b.Add({3, T[0], T[1], T[2], 1, 0, 4});
    } else {
      b.Add({4, 3, T[0], T[1], T[2], 1, 0});
    }
  } else if (type == 118) {
    if (in->turn < 0) return 0;
    int32_t t = l, o = m;
    const uint8_t turn = static_cast<uint8_t>(in->turn);
    // Turns 64 and 0 are the quarter and zero turns of the rotation below, done exactly because
    // Q15 cannot hold a sine or cosine of 1.
    if (turn == 64) {
      o = -o;
    } else if (turn) {
      const uint16_t angle = static_cast<uint16_t>(turn * 256u);
      const int16_t S = Dos94_trig2_getsignedsin(angle), C = Dos94_trig2_getsignedcos(angle);
      // Both inputs are copied first because o is overwritten before t is computed from the old
      // pair.
      const int16_t t16 = static_cast<int16_t>(t), o16 = static_cast<int16_t>(o);
      o = Dos94_math2_dot2Q15(C, static_cast<int16_t>(-S), t16, o16);
      t = Dos94_math2_dot2Q15(S, C, t16, o16);
    } else {
      const int32_t swap = t;
      t = o, o = swap;
    }
    int W[3];
    if (o < -43)
      W[0] = 5, W[1] = 3, W[2] = 4;
    else if (o < 0)
      W[0] = 3, W[1] = 4, W[2] = 5;
    else if (o <= 43)
      W[0] = 3, W[1] = 5, W[2] = 4;
    else
      W[0] = 4, W[1] = 3, W[2] = 5;
    if (t < -49) {
      b.Add({W[0], W[1], W[2], 2, 1, 0});
    } else {
      if (t > 135)
        b.Add({0, 1, 2});
      else if (t >= 49)
        b.Add({1, 0, 2});
      else
        b.Add({2, 1, 0});
      b.Add({W[0], W[1], W[2]});
    }
  } else if (type == 16) {
    Type16(b, l, f, m, s, u, v);
  }
  return out->length ? 1 : 0;
}

void Dos93_DRAW_drawcomplexobject(uint16_t index) {
  Dos93OrderInput in = {};
  uint8_t marking = 0;
  if (!Dos94Draw_OrderObject(index, &in, &marking)) return;
  // Saved before the rule runs and put back on both paths, since the count is shared and detail16
  // may change it.
  const uint16_t saved = g_shipDetailPolyCount;
  Dos93Order order;
  if (Dos93_ComponentOrder(&in, &order)) {
    Dos94_DRAWPOL_setmarkingcolors(marking);
    if (order.detail16) g_shipDetailPolyCount = 16;
    const uint16_t type = in.type == 119 ? 16 : in.type;
    if (order.single)
      Dos94Draw_ComponentAtEye(type, order.component, static_cast<uint16_t>(index + order.tagOffset));
    else
      Dos94_DRAW_drawcraft(index, type, order.order, order.length);
    Dos94_DRAWPOL_setmarkingcolors(0);
  }
  g_shipDetailPolyCount = saved;
}
