/*
 * Turns the camera's place around a craft into part numbers in paint order. Both routes start
 * alike: Offset gives twice the distance to the camera, a halving loop scales it down by its high
 * words, and the orientation rows turn it into the craft's own axes. Edition 94 then walks the
 * model's nodes with an explicit stack, visiting the children of each plane in the order set by
 * the camera's side of it; any other edition compares the scaled coordinates with limits chosen by
 * slot. The halvings counted in `it` also scale the node points, so that both sides of a
 * comparison use the same units.
 */
#include "remaster/dos/dos_craft_order.h"

#include <cstring>
#include <initializer_list>

#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_rotate.h"
#include "port/present/render_dos_assets.h"
#include "port/present/render_snapshot.h"

namespace {

const uint32_t kPending = 256;
const uint32_t kVisits = 512;

// The order as it is appended; entries past the count are dropped.
struct List {
  uint16_t* out;
  // length counts what the rules asked for and may run past count; only the write is guarded.
  uint32_t count, length;
  void Add(uint32_t part) {
    if (length < count) out[length] = (uint16_t)part;
    ++length;
  }
  void Add(std::initializer_list<uint32_t> parts) {
    for (uint32_t p : parts) Add(p);
  }
};

int16_t I16(int32_t v) { return (int16_t)(uint16_t)(uint32_t)v; }

void Axes(const KsRenderObject* o, int16_t a[3], int16_t b[3], int16_t c[3]) {
  std::memcpy(a, &o->orientation[0], 6);
  std::memcpy(b, &o->orientation[3], 6);
  std::memcpy(c, &o->orientation[6], 6);
}

// 2 x (camera - object) per axis, wrapping.
void Offset(const KsRenderSnapshot* s, const KsRenderObject* o, int32_t w[3]) {
  const int32_t eye[3] = {s->camera.eye_x, s->camera.eye_y, s->camera.eye_z};
  const int32_t at[3] = {o->x, o->y, o->z};
  // Subtracting and doubling unsigned keeps an overflow defined; the same sums in int32_t would
  // not be.
  for (int i = 0; i < 3; ++i) w[i] = (int32_t)(2u * ((uint32_t)eye[i] - (uint32_t)at[i]));
}

int Tree(const KsRenderSnapshot* s, const KsRenderObject* o, uint32_t slot, const KsDosModel* model, uint32_t count,
         uint16_t* out) {
  if (!model || model->component_count == 0 || !model->components) return 0;
  int32_t w[3];
  Offset(s, o, w);
  uint16_t m[3];
  for (int i = 0; i < 3; ++i) {
    const int32_t high = w[i] >> 16;
    m[i] = (uint16_t)(2 * (high < 0 ? -high : high));
  }
  // Halves the offset until each doubled high word is zero, at least once. A w of 200000 has high
  // word 3: m goes 6, 3, 1, 0, so it ends at 3 and w at 25000, which fits 16 bits.
  int32_t it = 0;
  do {
    for (int i = 0; i < 3; ++i) m[i] = (uint16_t)(m[i] >> 1), w[i] >>= 1;
    ++it;
  } while (m[0] | m[1] | m[2]);
  const int16_t v[3] = {I16(w[0]), I16(w[1]), I16(w[2])};
  int16_t a[3], b[3], c[3];
  Axes(o, a, b, c);
  // Node points and normals are read in axes with b reversed, so the camera's b coordinate is
  // negated to meet them.
  const int16_t eye[3] = {Dos94_math2_dot3Q15(a, v), I16(-Dos94_math2_dot3Q15(b, v)), Dos94_math2_dot3Q15(c, v)};
  // Offset doubled w, so a node point needs one halving less than it. In slots 13 and 16 one point
  // step is worth four units, which takes two more halvings off.
  const int32_t f = slot == 13 || slot == 16 ? it - 3 : it - 1;
  if (count == 0) return 1;
  uint32_t stack[kPending];
  uint32_t depth = 0, length = 0;
  stack[depth++] = 0;
  for (uint32_t visits = 0; depth > 0 && length < count; ++visits) {
    if (visits >= kVisits) return 0;
    const uint32_t index = stack[--depth];
    if (index >= model->component_count) return 0;
    Dos94ComponentNode node;
    std::memcpy(&node, model->components[index], sizeof node);
    // A front of 0 marks a leaf, and back is then the part number.
    if (node.front == 0) {
      out[length++] = (uint16_t)node.back;
      continue;
    }
    // Below zero, f scales the camera down instead of the points up: it = 1 in slot 13 gives f =
    // -2, so the camera's coordinate is shifted right by 2.
    int16_t p[3];
    for (int i = 0; i < 3; ++i)
      p[i] = f >= 0 ? I16(eye[i] - (node.point[i] >> f)) : I16((eye[i] >> -f) - node.point[i]);
    const int16_t side = Dos94_math2_dot3Q15(node.normal, p);
    // Children are byte offsets from the node's own 16-byte record, wrapping at 64 KiB. From node
    // 5 a front of -32 gives (80 + 65504) & 0xFFFF = 48, which is node 3.
    uint32_t first = ((16u * index + (uint16_t)node.front) & 0xFFFF) / 16;
    uint32_t second = ((16u * index + (uint16_t)node.back) & 0xFFFF) / 16;
    if (side < 0) {
      const uint32_t t = first;
      first = second, second = t;
    }
    if (depth + 2 > kPending) return 0;
    // The stack gives back the last entry first, so the child to paint first is pushed second.
    stack[depth++] = second;
    stack[depth++] = first;
  }
  return length == count ? 1 : 0;
}

const int16_t kThreshold[18] = {0, 0, 100, 0, 38, 65, 105, 48, 0, 0, 0, 0, 775, 0, 0, 0, 0, 60};

// d0 to d5 tell on which side of six planes the camera lies; the normals are Q15 unit vectors,
// where 32767 stands for 1. The constants are shifted by it, or by it + 1 for t1 to t3, to match
// the scale of da, db and dc.
void Slot16(int16_t da, int16_t db, int16_t dc, int32_t it, List* list) {
  static const int16_t kN[6][3] = {{-31493, 9047, 0}, {-7914, 2270, 31715}, {31493, 9047, 0},
                                   {7914, 2270, 31715}, {0, -28198, 16688}, {0, -27088, -18435}};
  const int32_t k = it + 1;
  const int32_t t1 = 14312 >> k, t2 = 5376 >> k, t3 = 22728 >> k;
  const int32_t x1 = 18480 >> it, x2 = 21444 >> it, x3 = (-1056) >> it, x4 = (-384) >> it;
  const int16_t y = I16(-(db + x2));
  const int16_t p1[3] = {I16(da - x1), y, I16(dc - x3)};
  const int16_t p2[3] = {I16(da + x1), y, I16(dc - x3)};
  const int16_t p3[3] = {da, y, I16(dc - x4)};
  const int16_t d0 = Dos94_math2_dot3Q15(kN[0], p1), d1 = Dos94_math2_dot3Q15(kN[1], p1);
  const int16_t d2 = Dos94_math2_dot3Q15(kN[2], p2), d3 = Dos94_math2_dot3Q15(kN[3], p2);
  const int16_t d4 = Dos94_math2_dot3Q15(kN[4], p3), d5 = Dos94_math2_dot3Q15(kN[5], p3);
  auto pr = [&] { da < 0 ? list->Add({1, 2}) : list->Add({2, 1}); };
  auto tr = [&] { da < 0 ? list->Add({6, 7, 8}) : list->Add({8, 7, 6}); };
  auto g = [&] {
    if (d1 < 0 && d3 < 0) da > 0 ? list->Add({11, 12, 10}) : list->Add({12, 11, 10});
    else if (d1 < 0) list->Add({12, 10, 11});
    else if (d3 < 0) list->Add({11, 10, 12});
    else da > 0 ? list->Add({10, 11, 12}) : list->Add({10, 12, 11});
  };
  // Parts 9, 5 and 4 go before or after the whole middle section: each test here has its opposite
  // at the end, so each part is listed once.
  if (db >= t1) list->Add(9);
  if (d0 < 0) list->Add(5);
  if (d2 < 0) list->Add(4);
  if (dc > x4) {
    if (dc > t2) {
      if (dc < t3) list->Add(0);
      pr();
      if (dc >= t3) list->Add(0);
      if (d4 < 0) tr();
      list->Add(3);
    } else {
      if (d4 < 0) tr();
      list->Add({3, 0});
      pr();
    }
    if (d4 >= 0 && d5 < 0) tr();
    g();
    if (d4 >= 0 && d5 >= 0) tr();
  } else {
    if (d5 < 0) tr();
    g();
    if (d4 >= 0 || d5 < 0) {
      list->Add(3);
    } else {
      tr();
      list->Add(3);
      tr();
    }
    list->Add(0);
    pr();
  }
  if (d0 >= 0) list->Add(5);
  if (d2 >= 0) list->Add(4);
  if (db < t1) list->Add(9);
}

void Slot118(int16_t da, int16_t dc, uint8_t g, List* list) {
  int16_t a = da, c = dc;
  // 64 is a quarter turn of 256 steps: the general formula with sine 1 and cosine 0 also gives a =
  // -dc and c = da, but with Q15 rounding.
  if (g == 64) {
    a = I16(-dc), c = da;
  } else if (g != 0) {
    const int16_t sn = Dos94_trig2_getsignedsin((uint16_t)(g * 256));
    const int16_t co = Dos94_trig2_getsignedcos((uint16_t)(g * 256));
    a = Dos94_math2_dot2Q15(co, I16(-sn), da, dc);
    c = Dos94_math2_dot2Q15(sn, co, da, dc);
  }
  const bool none = a < -43;
  auto turn = [&] {
    if (a > 43) list->Add({4, 3, 5});
    else if (a < 0) list->Add({3, 4, 5});
    else list->Add({3, 5, 4});
  };
  if (c < -49) {
    if (none) list->Add({5, 3, 4, 2, 1, 0});
    else turn(), list->Add({2, 1, 0});
    return;
  }
  if (c <= 48) list->Add({2, 1, 0});
  else if (c <= 135) list->Add({1, 0, 2});
  else list->Add({0, 1, 2});
  if (none) list->Add({5, 3, 4});
  else turn();
}

void Rules1993(const KsRenderSnapshot* s, const KsRenderObject* o, const KsRenderComponentPose* pose, uint32_t slot,
               List* list) {
  int32_t w[3];
  Offset(s, o, w);
  // These slots compare with limits that are not shifted by it, so a limit stands for more
  // distance as it grows: 27 is 27 units at it = 1 and 54 at it = 2.
  const bool near_rule = slot == 1 || slot == 9 || slot == 118;
  uint16_t z = 0;
  for (int i = 0; i < 3; ++i) {
    const int32_t high = w[i] >> 16;
    if (near_rule) z |= (uint16_t)(high < 0 ? -high : high);
    else {
      const int16_t doubled = I16(2 * high);
      z |= (uint16_t)(doubled < 0 ? -doubled : doubled);
    }
  }
  int32_t it = 0;
  do {
    z = (uint16_t)(z >> 1);
    ++it;
  } while (z);
  // For the other slots the extra halving cancels the doubling in Offset: v is the plain offset
  // shifted by it, and their limits are brought to that scale.
  const int32_t shift = near_rule ? it : it + 1;
  const int16_t v[3] = {I16(w[0] >> shift), I16(w[1] >> shift), I16(w[2] >> shift)};
  int16_t a[3], b[3], c[3];
  Axes(o, a, b, c);
  const int16_t da = Dos94_math2_dot3Q15(a, v), db = Dos94_math2_dot3Q15(b, v), dc = Dos94_math2_dot3Q15(c, v);
  const int16_t nb = I16(-db);
  switch (slot) {
    case 1: {
      static const uint8_t kOrders[2][3][5] = {{{4, 3, 0, 2, 1}, {2, 1, 0, 4, 3}, {0, 2, 4, 1, 3}},
                                               {{3, 4, 0, 1, 2}, {1, 2, 0, 3, 4}, {0, 1, 3, 2, 4}}};
      const int zone = da >= 27 ? 0 : da <= -27 ? 1 : 2;
      for (uint8_t p : kOrders[dc < 0 ? 0 : 1][zone]) list->Add(p);
      return;
    }
    case 2: case 4: case 5: case 6: case 7: case 12: case 17: {
      // The same as the threshold shifted by it: slot 2 at it = 3 gives 200 >> 4 = 12, so da = 20
      // paints part 2 first.
      const int32_t t = (2 * kThreshold[slot]) >> (it + 1);
      if (da > t) list->Add({2, 0, 1});
      else if (da >= -t) list->Add({0, 1, 2});
      else list->Add({1, 0, 2});
      return;
    }
    case 9: {
      const uint32_t p = da < 0 ? 1 : 2, q = da < 0 ? 2 : 1;
      if (dc > 107) list->Add({3, 0, p, q});
      else if (dc >= -90) list->Add({0, p, q, 3});
      else list->Add({p, q, 0, 3});
      return;
    }
    case 13:
      nb >= (2580 >> it) ? list->Add({1, 0}) : list->Add({0, 1});
      return;
    case 14: {
      // One pair ends up as parts 0 and 1, the other keeps 2 and 3 in the order dc chose. With dc
      // below its limit and nb above 3024 >> it the result is 0, 1, 3, 2.
      uint32_t o4[4] = {2, 3, 2, 3};
      if (dc < ((-837) >> it)) o4[0] = 3, o4[1] = 2, o4[2] = 3, o4[3] = 2;
      if (nb > (3024 >> it)) o4[0] = 0, o4[1] = 1;
      else if (nb <= ((-3522) >> it)) o4[2] = 1, o4[3] = 0;
      else o4[0] = 1, o4[1] = 0;
      for (uint32_t p : o4) list->Add(p);
      return;
    }
    case 15: {
      const int32_t r = 224 >> it;
      const uint32_t* rr;
      static const uint32_t kR[3][3] = {{5, 2, 6}, {2, 5, 6}, {6, 2, 5}};
      rr = dc > r ? kR[0] : dc > -r ? kR[1] : kR[2];
      auto add_r = [&] { list->Add({rr[0], rr[1], rr[2]}); };
      if (nb < ((-183) >> it)) {
        const uint32_t sgn = nb >= ((-990) >> it) ? 1 : 0;
        list->Add({sgn, 1 - sgn});
        add_r();
        list->Add({3, 4});
      } else if (nb >= (2896 >> it)) {
        list->Add({4, 3});
        add_r();
        list->Add({1, 0});
      } else if (nb >= (1431 >> it)) {
        list->Add(3);
        add_r();
        list->Add({1, 0, 4});
      } else {
        add_r();
        list->Add({1, 0, 3, 4});
      }
      return;
    }
    case 16:
      Slot16(da, db, dc, it, list);
      return;
    case 118:
      Slot118(da, dc, pose->second[1], list);
      return;
    default:
      return;
  }
}

}  // namespace

int KsDosCraftOrder_Parts(const KsRenderSnapshot* snapshot, const KsRenderObject* object,
                         const KsRenderComponentPose* pose, uint32_t slot, const KsDosModel* model, uint32_t count,
                         uint16_t* out) {
  if (count > KS_DOS_ORDER_MAX || !pose || !snapshot || !object || !out) return 0;
  if (snapshot->edition_code == 94) return Tree(snapshot, object, slot, model, count, out);
  // Numbers the parts in place first, since the rules may list fewer than count and an unknown
  // slot lists none. With count 5 in slot 9 the rules fill four places and the last keeps part 4.
  for (uint32_t i = 0; i < count; ++i) out[i] = (uint16_t)i;
  List list = {out, count, 0};
  Rules1993(snapshot, object, pose, slot, &list);
  return 1;
}
