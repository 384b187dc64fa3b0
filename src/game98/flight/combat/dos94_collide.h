// Hit tests on DOS models: when a DOS edition's missions fly, capital ships
// and large mission objects are DOS shapes, and the mesh-accurate tests of
// the large ships and the mission objects hand over to these, which test
// the collision path against the polygons of a shape's component. All of it
// is 16-bit integer arithmetic, as in the DOS engine.
//
// A component has level-of-detail records of 72 bytes: an i32 switch
// distance (2,147,483,647 marks the last usable record), then from byte 8
// the 64-byte shape view the accessors take, which holds the face count
// (u8 at byte 46) and the box (six i16 from byte 48: minimum x, y, z, then
// maximum x, y, z).
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  DOS94_COLLIDE_RECORD_BYTES = 72,
  DOS94_COLLIDE_VIEW_OFFSET = 8,
  DOS94_COLLIDE_VIEW_FACES = 46,
  DOS94_COLLIDE_VIEW_BOX = 48,
  DOS94_COLLIDE_PLANE_BAND = 9,  // an end this close to a face's plane lies on it
};

// One face as the DOS models give it: its Q15 normal, its vertex count (2
// is a line) and its vertex list, whose odd bytes are vertex numbers (null
// when the list cannot be read).
struct Dos94CollideFace {
  int16_t normal[3];
  uint8_t count;
  const uint8_t* list;
  size_t listBytes;
};

extern int32_t g_collisionScratchPoint1X, g_collisionScratchPoint1Y, g_collisionScratchPoint1Z;
extern int32_t g_collisionScratchPoint2X, g_collisionScratchPoint2Y, g_collisionScratchPoint2Z;

// 0 when the segment A-B (model units shifted right by `shift`) misses every
// face of the view; else the crossing fraction K (Q15) with bit 0 set.
int16_t Dos94_COLLIDE_checkhitpolygons(const uint8_t* view, const int16_t a[3], const int16_t b[3], int32_t shift);
// The hit offset: K x (P - S) per axis (16 bits), >> 15.
void Dos94_collide_hitoffsets(int16_t k);
// The collision path against the ship's components: the 1-based component
// hit, or 0.
int16_t Dos94_starship_checkstarshiphit(uint16_t mover, uint16_t ship);
// 1 when the path hits mission object k.
int16_t Dos94_static_laserstaticcollide(uint16_t mover, uint16_t object);
