// The software projection's eye and screen transforms: world offsets from
// the camera into eye space through the Q15 camera matrix, and eye points
// onto the screen through the projection globals the flight resolution and
// viewport set-up fill.
#pragma once
#include <cstdint>

// Camera matrix rows R0, R1, R2, Q15; written by the view set-up.
extern int32_t g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z;
extern int32_t g_camMatR1_X, g_camMatR1_Y, g_camMatR1_Z;
extern int32_t g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z;

extern uint8_t g_projPerspectiveShift;  // 9 at 640x480, 8 at 320x200
extern uint32_t g_projScaleHalfInt;     // rounding term: 256 at 640x480, 128 at 320x200
extern uint16_t g_projAspectY;          // vertical squeeze as a fraction; 0 for none
extern int32_t g_projOffsetY;           // vertical offset of the view centre
extern uint16_t g_flightVpCenterX;
extern uint16_t g_flightVpCenterY;

// The object being drawn: its position minus the camera's, and the same
// offset in eye space (the z its depth). The picture step sets them per
// object; the model drawing (levels of detail by depth) and the sprites and
// bitmaps drawn for it read them.
extern int32_t g_camRelWorldX, g_camRelWorldY, g_camRelWorldZ;
extern int32_t g_objectViewX, g_objectViewY, g_objectViewZ;

int32_t transfm2_geteyex(int32_t x, int32_t y, int32_t z);
int32_t transfm2_geteyey(int32_t x, int32_t y, int32_t z);
// The depth.
int32_t transfm2_geteyez(int32_t x, int32_t y, int32_t z);

// Screen column and row of an eye point at depth z; a point too near for
// the quotient to fit lands 0x7fffff00 from the centre.
int32_t transfm2_getscreencoordx(int32_t x, uint32_t z);
int32_t transfm2_getscreencoordy(int32_t y, uint32_t z);
