// The 1993 component order: the 1993 models carry no component tree, so a
// complex object's components are ordered by fixed rules per model type,
// measured from the camera's position in the model's own axes; distant large
// ships draw a single far mesh. Dos93_ComponentOrder is the rule itself (pure);
// Dos93_DRAW_drawcomplexobject applies it to a flight object with the object
// drawing's calls. Main thread only.
#pragma once
#include <cstdint>

enum : uint32_t { DOS93_ORDER_MAX = 13 };

struct Dos93OrderInput {
  uint16_t type;       // the DOS model type (119 is drawn as 16)
  int32_t offset[3];   // camera position minus object position, world axes
  int16_t forward[3];  // the object's cached orientation rows (Q15)
  int16_t side[3];
  int16_t up[3];
  int32_t eyeZ;            // the object's eye depth
  int32_t starshipDetail;  // g_starshipDetail
  int16_t turn;            // component 1's turn byte (type 118); -1: no craft state record
};

struct Dos93Order {
  uint8_t single;      // 1: draw `component` alone at the object's eye position
  uint8_t component;
  uint16_t tagOffset;  // added to the object index for the draw tag (0x7000 far meshes)
  uint8_t detail16;    // 1: g_shipDetailPolyCount is 16 while drawn
  uint8_t length;      // the order's length (0: nothing is drawn)
  uint8_t order[DOS93_ORDER_MAX];
};

// 1 when something is to be drawn (an order or a single mesh), else 0.
int Dos93_ComponentOrder(const Dos93OrderInput* in, Dos93Order* out);

void Dos93_DRAW_drawcomplexobject(uint16_t index);
