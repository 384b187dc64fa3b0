// What the flight shows beyond the craft's own motion: explosions, fragments
// and other simple objects step through per-type animation scripts; damaged
// components and dying craft throw off embers and pieces; the tessfolds of
// the Kestra and the Dorvan open and close mesh by mesh; the battle-station
// surface's objects count through their destruction states; simple objects
// are drawn as models or as rotated bitmaps that are queued and drawn back to
// front; and the player's hyperspace jump runs through its six states.
//
// An animation script is an array of 16-bit codes read at a position kept
// per object: below 0x8000 a model, 0x8000..0xfeff a bitmap (frame code &
// 0x7f of the bitmap set of object type (code >> 7) & 0xff), 0xff00 + n a
// jump to position n, 0xfffd a restart, 0xfffe no frame, 0xffff the end (the
// object is removed). Main thread only.
#pragma once
#include <cstdint>

#include "port/edition/flight_types.h"
#include "port/world/flight_world.h"

enum : uint16_t {
  ANIM_TIMER = 3,  // the flight countdown timer that paces the animation step
  ANIM_STEP_TICKS = 29,
  ANIM_BITMAPS = 32,  // queued bitmaps per picture
  ANIM_CODE_BITMAP = 0x8000,
  ANIM_CODE_JUMP = 0xff00,
  ANIM_CODE_RESTART = 0xfffd,
  ANIM_CODE_NONE = 0xfffe,
  ANIM_CODE_END = 0xffff,
  ANIM_FRAGMENT_TYPE = 89,
  ANIM_KESTRA_TYPE = 1,
  ANIM_DORVAN_TYPE = 4,
  ANIM_MESH_DAMAGED = 3,
  ANIM_MESH_DORVAN_FOLD = 7,
  ANIM_MESH_TESSFOLD = 20,
  ANIM_SOUND_TESSFOLD = 27,
  ANIM_SOUND_TESSFOLD_DONE = 28,
  ANIM_MESSAGE_TESSFOLDS = 90,  // with template 92 closed, 91 open
  ANIM_LARGE_CRAFT_SIZE = 2800,
  ANIM_SURFACE_COUNTERS = 14,
};

// Tessfold state bits of a craft's foldState.
enum : uint8_t { ANIM_FOLD_MOVING = 1, ANIM_FOLD_CLOSING = 2 };

// A script and its length; a position at or past the length reads as a
// restart.
struct AnimScript {
  const uint16_t* codes;
  uint16_t count;
};

// One queued bitmap; depth is the sort key (the object's view z).
struct AnimBitmapDraw {
  int16_t reference;  // object slot, or 0x3800 + a mission object
  uint16_t frame;     // frame code, bit 15 set
  uint16_t scale;
  int16_t x, y;
  int32_t depth;
  uint16_t angle;
};

// The scripts: per object type (none unless given), and the second layer of
// the fragments of type 89.
extern AnimScript g_objectTypeAnimationScripts[KS_FLIGHT_TYPES_1998_COUNT];
extern AnimScript g_fragmentSecondaryAnimationFrames;

// The per-type scripts are this program's own (the game's data leaves them
// to it): the explosions, impacts, embers and debris, and the image types a
// mission may place as objects, each step through the images their type's
// loaded image set holds (anim.cpp lists them). The species loader builds
// them once a flight's art is loaded; a type without art, and every type of
// a DOS flight, gets none. Clearing forgets every per-type script.
void anim_BuildScripts(void);
void anim_ClearScripts(void);
// A type's script as the mission objects' bitmap table: its codes, with
// their count in `count`; null (count 0) when the type has none.
const uint16_t* anim_typescript(uint16_t type, uint32_t* count);
// The script being stepped and the position in it.
extern const uint16_t* g_animationFrames;
extern uint16_t g_animationFrameCount;
extern uint16_t g_animationFrameIndex;

extern AnimBitmapDraw g_sceneBillboardQueue[ANIM_BITMAPS];
extern int16_t g_sceneBillboardQueueCount;

extern uint16_t g_hyperspaceSavedBackdropsEnabled, g_hyperspaceSavedDebrisEnabled;

void anim_updateanimation(void);
uint16_t anim_updateanimstate(uint16_t reference);
void anim_AdvanceSurfaceObjectStateCounters(void);
void anim_drawverysimpleobject(uint16_t slot);
void anim_add_bitmap_draw(int16_t reference, uint16_t frame, uint16_t scale, int16_t x, int16_t y, int32_t depth,
                          uint16_t angle);
void anim_sort_and_draw_bitmaps(void);
void anim_clearbitmapqueue(void);
void anim_dohyperspace(void);
