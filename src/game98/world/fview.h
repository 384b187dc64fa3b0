// View and rotation transforms: Q15 rotation matrices (32,767 stands for
// 1.0) built from 16-bit angles (65,536 to a full turn) for an object's
// orientation, the camera's view, the object-to-eye matrix and the light
// direction in object space, with a cache of each object's orientation in
// its record. During a DOS flight the work goes to the DOS engine's own
// transforms. The matrices are scratch state that each call overwrites.
// Main thread only.
#pragma once
#include <cstdint>

#include "game98/world/flightobj.h"

// The current matrix: rows R0 (side), R1 (up), R2 (back; forward is -R2).
extern int32_t g_curMatR0_X, g_curMatR0_Y, g_curMatR0_Z;
extern int32_t g_curMatR1_X, g_curMatR1_Y, g_curMatR1_Z;
extern int32_t g_curMatR2_X, g_curMatR2_Y, g_curMatR2_Z;
// The object-to-eye matrix.
extern int32_t g_objViewMat_R0_X, g_objViewMat_R0_Y, g_objViewMat_R0_Z;
extern int32_t g_objViewMat_R1_X, g_objViewMat_R1_Y, g_objViewMat_R1_Z;
extern int32_t g_objViewMat_R2_X, g_objViewMat_R2_Y, g_objViewMat_R2_Z;
// Unit vectors of the last orientation.
extern int32_t g_fviewForwardX_Q15, g_fviewForwardY_Q15, g_fviewForwardZ_Q15;
extern int32_t g_fviewSideX_Q15, g_fviewSideY_Q15, g_fviewSideZ_Q15;
extern int32_t g_fviewUpX_Q15, g_fviewUpY_Q15, g_fviewUpZ_Q15;
// The movement vector of the last heading and pitch.
extern int32_t g_craftMoveX, g_craftMoveY, g_craftMoveZ;
// The light: its direction for models, the same in the last object's space.
extern int32_t g_modelLightDirectionX, g_modelLightDirectionY, g_modelLightDirectionZ;
extern int32_t g_objectLightDirectionX, g_objectLightDirectionY, g_objectLightDirectionZ;
extern uint8_t g_transformLightDirectionToObjectSpace;

// The saturating reduction of a sum of Q15 products to Q15.
int32_t fview_saturate(int64_t sum);

void fview_calcrotatemove(uint16_t pitch, uint16_t heading, KsFlightObject* object);
void fview_calcrotateorient(uint16_t roll, uint16_t extra, KsFlightObject* object);
// Rotates the current matrix about the Q15 axis by the angle (0: nothing).
void fview_transformaxes(int32_t x, int32_t y, int32_t z, uint16_t angle);
void fview_newcalcview(uint16_t roll, uint16_t pitch, uint16_t heading, uint16_t extra, uint16_t side, uint16_t up,
                       KsFlightObject* object);
// fview_newcalcview as the port's flight world calls it: the camera's angles
// and its roll, side and up offsets, each a 16-bit angle.
void fview_worldcalcview(int16_t roll, int16_t pitch, int16_t heading, int16_t roll_offset, int16_t pitch_offset,
                         int16_t heading_offset, KsFlightObject* object);
void fview_newcalcrotate(uint16_t roll, uint16_t pitch, uint16_t heading, uint16_t extra, KsFlightObject* object);
void fview_calcrotworldeye(void);
