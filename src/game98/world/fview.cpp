/*
 * Builds the Q15 matrices needed to draw objects and shares them through globals.
 * fview_calcrotatemove sets the current matrix from heading and pitch, and fview_calcrotateorient
 * turns it further about its own rows. fview_newcalcview makes the camera matrix this way.
 * fview_newcalcrotate then rebuilds or reloads an object's axes, and fview_calcrotworldeye
 * combines them with the camera, so the view has to be computed before its objects.
 */
#include "game98/world/fview.h"

#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/world/dos_engine.h"
#include "port/edition/flight_types.h"
#include "port/present/render_camera.h"

int32_t g_curMatR0_X, g_curMatR0_Y, g_curMatR0_Z;
int32_t g_curMatR1_X, g_curMatR1_Y, g_curMatR1_Z;
int32_t g_curMatR2_X, g_curMatR2_Y, g_curMatR2_Z;
int32_t g_objViewMat_R0_X, g_objViewMat_R0_Y, g_objViewMat_R0_Z;
int32_t g_objViewMat_R1_X, g_objViewMat_R1_Y, g_objViewMat_R1_Z;
int32_t g_objViewMat_R2_X, g_objViewMat_R2_Y, g_objViewMat_R2_Z;
int32_t g_fviewForwardX_Q15, g_fviewForwardY_Q15, g_fviewForwardZ_Q15;
int32_t g_fviewSideX_Q15, g_fviewSideY_Q15, g_fviewSideZ_Q15;
int32_t g_fviewUpX_Q15, g_fviewUpY_Q15, g_fviewUpZ_Q15;
int32_t g_craftMoveX, g_craftMoveY, g_craftMoveZ;
int32_t g_modelLightDirectionX, g_modelLightDirectionY, g_modelLightDirectionZ;
int32_t g_objectLightDirectionX, g_objectLightDirectionY, g_objectLightDirectionZ;
uint8_t g_transformLightDirectionToObjectSpace = 0;

static const int32_t kOne = 32767;

// Sums of products are taken in 64 bits, so a sum past 32 bits saturates
// like any other too large for Q15 instead of wrapping.
int32_t fview_saturate(int64_t sum) {
  if (sum > 1073741823) return kOne;
  if (sum <= -1073741824) return -32766;
  return (int32_t)(sum >> 15);
}

struct FviewRow {
  int32_t x, y, z;
};

static FviewRow Row(int r) {
  switch (r) {
    case 0: return {g_curMatR0_X, g_curMatR0_Y, g_curMatR0_Z};
    case 1: return {g_curMatR1_X, g_curMatR1_Y, g_curMatR1_Z};
    default: return {g_curMatR2_X, g_curMatR2_Y, g_curMatR2_Z};
  }
}

static void SetRow(int r, FviewRow v) {
  switch (r) {
    case 0: g_curMatR0_X = v.x, g_curMatR0_Y = v.y, g_curMatR0_Z = v.z; break;
    case 1: g_curMatR1_X = v.x, g_curMatR1_Y = v.y, g_curMatR1_Z = v.z; break;
    default: g_curMatR2_X = v.x, g_curMatR2_Y = v.y, g_curMatR2_Z = v.z; break;
  }
}

// Each product is widened before the addition: three products of 32767 squared come to 3221028867,
// too much for a signed 32-bit sum.
static int64_t Dot(FviewRow a, FviewRow b) {
  return (int64_t)a.x * b.x + (int64_t)a.y * b.y + (int64_t)a.z * b.z;
}

void fview_calcrotatemove(uint16_t pitch, uint16_t heading, KsFlightObject* object) {
  if (KsFlightTypes_Dos()) {
    KS_DOS(calcrotatemove)(pitch, heading, object);
    return;
  }
  // Both angles wrap in 16 bits. With pitch and heading 0, p is 49152, three quarters of a turn,
  // so its cosine is 0 and its sine minus one: row 2 points along negative Z and forward along
  // positive Z.
  uint16_t h = (uint16_t)-heading, p = (uint16_t)(-16384 - pitch);
  int64_t ch = trig2_getsignedcos(h), sh = trig2_getsignedsin(h);
  int64_t cp = trig2_getsignedcos(p), sp = trig2_getsignedsin(p);
  SetRow(0, {(int32_t)ch, (int32_t)sh, 0});
  SetRow(1, {(int32_t)-((sh * sp) >> 15), (int32_t)-((-ch * sp) >> 15), (int32_t)-cp});
  SetRow(2, {(int32_t)((-sh * cp) >> 15), (int32_t)((ch * cp) >> 15), (int32_t)sp});
  // The globals swap Y and Z against the matrix, while the object's fields below keep the matrix
  // order.
  g_craftMoveX = -g_curMatR2_X;
  g_craftMoveY = -g_curMatR2_Z;
  g_craftMoveZ = -g_curMatR2_Y;
  if (object) {
    object->moveX = (int16_t)-g_curMatR2_X;
    object->moveY = (int16_t)-g_curMatR2_Y;
    object->moveZ = (int16_t)-g_curMatR2_Z;
    object->moveStale = 0;
  }
}

// Diagonal term of the axis-angle matrix in Q30, a * a + co * (1 - a * a); the branches differ
// only in grouping and rounding. With a 0 and co 16384 it is 16384 << 15, which fview_saturate
// brings back to 16384.
static int64_t Diagonal(int64_t a, int64_t co) {
  int64_t square = a * a;
  if (co >= 0) return (co << 15) + (square >> 15) * (kOne - co);
  return square + (co * 32768) + (square >> 15) * -co;
}

static int64_t Product(int64_t a, int64_t b, int64_t co) {
  int64_t p = a * b;
  if (co >= 0) return (p >> 15) * (kOne - co);
  return p + (p >> 15) * -co;
}

void fview_transformaxes(int32_t x, int32_t y, int32_t z, uint16_t angle) {
  if (KsFlightTypes_Dos()) {
    KS_DOS(transformaxes)(x, y, z, angle);
    return;
  }
  // Leaving early also spares the rows a rounding loss, since 32767 * 32767 >> 15 is 32766.
  if (angle == 0) return;
  int64_t co = trig2_getsignedcos(angle), si = trig2_getsignedsin(angle);
  int64_t a = x, b = y, c = z;
  int64_t kab = Product(a, b, co), kac = Product(a, c, co), kbc = Product(b, c, co);
  int64_t sa = ((a * si) >> 15) * 32768, sb = ((b * si) >> 15) * 32768, sc = ((c * si) >> 15) * 32768;
  FviewRow m[3] = {
      {fview_saturate(Diagonal(a, co)), fview_saturate(kab - sc), fview_saturate(kac + sb)},
      {fview_saturate(kab + sc), fview_saturate(Diagonal(b, co)), fview_saturate(kbc - sa)},
      {fview_saturate(kac - sb), fview_saturate(kbc + sa), fview_saturate(Diagonal(c, co))},
  };
  // m was built from copies of the axis, so a row of the current matrix may be the axis although
  // this loop overwrites it.
  for (int r = 0; r < 3; ++r) {
    FviewRow v = Row(r);
    SetRow(r, {fview_saturate(Dot(m[0], v)), fview_saturate(Dot(m[1], v)), fview_saturate(Dot(m[2], v))});
  }
}

// Under DOS numbering the two turns go to the DOS engine's transform, for
// an angle of 0 as well.
static void Turn(FviewRow axis, uint16_t angle) {
  if (KsFlightTypes_Dos()) {
    KS_DOS(transformaxes)(axis.x, axis.y, axis.z, angle);
    return;
  }
  fview_transformaxes(axis.x, axis.y, axis.z, angle);
}

// Expects the matrix that fview_calcrotatemove left. The first turn moves row 2, which is read
// only afterwards, so the roll goes about the axis already turned; swapping the lines generally
// gives another orientation.
void fview_calcrotateorient(uint16_t roll, uint16_t extra, KsFlightObject* object) {
  Turn(Row(1), extra);
  Turn(Row(2), roll);
  g_fviewForwardX_Q15 = -g_curMatR2_X, g_fviewForwardY_Q15 = -g_curMatR2_Y, g_fviewForwardZ_Q15 = -g_curMatR2_Z;
  g_fviewSideX_Q15 = g_curMatR0_X, g_fviewSideY_Q15 = g_curMatR0_Y, g_fviewSideZ_Q15 = g_curMatR0_Z;
  g_fviewUpX_Q15 = g_curMatR1_X, g_fviewUpY_Q15 = g_curMatR1_Y, g_fviewUpZ_Q15 = g_curMatR1_Z;
  if (!object) return;
  object->orientStale = 0;
  object->forwardX = (int16_t)g_fviewForwardX_Q15;
  object->forwardY = (int16_t)g_fviewForwardY_Q15;
  object->forwardZ = (int16_t)g_fviewForwardZ_Q15;
  object->axis2X = (int16_t)g_fviewSideX_Q15;
  object->axis2Y = (int16_t)g_fviewSideY_Q15;
  object->axis2Z = (int16_t)g_fviewSideZ_Q15;
  object->axis3X = (int16_t)g_fviewUpX_Q15;
  object->axis3Y = (int16_t)g_fviewUpY_Q15;
  object->axis3Z = (int16_t)g_fviewUpZ_Q15;
}

void fview_newcalcview(uint16_t roll, uint16_t pitch, uint16_t heading, uint16_t extra, uint16_t side, uint16_t up,
                       KsFlightObject* object) {
  if (KsFlightTypes_Dos()) {
    KS_DOS(newcalcview)(roll, pitch, heading, extra, side, up, object);
  } else {
    fview_calcrotatemove(pitch, heading, object);
    fview_calcrotateorient(roll, extra, object);
    // The camera matrix holds side, down and forward where the object's holds side, up and back.
    // The cached axes and g_fview vectors were stored earlier, so they contain neither this flip
    // nor the side and up offsets.
    FviewRow r1 = Row(1), r2 = Row(2);
    SetRow(2, {-r2.x, -r2.y, -r2.z});
    FviewRow upAxis = {-r1.x, -r1.y, -r1.z};
    SetRow(1, upAxis);
    // The side turn moves row 1, so the second turn uses upAxis as saved before it and stays about
    // the untilted vertical axis.
    fview_transformaxes(g_curMatR0_X, g_curMatR0_Y, g_curMatR0_Z, side);
    fview_transformaxes(upAxis.x, upAxis.y, upAxis.z, up);
    g_camMatR0_X = g_curMatR0_X, g_camMatR0_Y = g_curMatR0_Y, g_camMatR0_Z = g_curMatR0_Z;
    g_camMatR1_X = g_curMatR1_X, g_camMatR1_Y = g_curMatR1_Y, g_camMatR1_Z = g_curMatR1_Z;
    g_camMatR2_X = g_curMatR2_X, g_camMatR2_Y = g_curMatR2_Y, g_camMatR2_Z = g_curMatR2_Z;
  }
  // Runs after the DOS path too, and takes the angles, not the matrix.
  KsRenderCamera_Build(roll, pitch, heading, extra, side, up);
}

void fview_newcalcrotate(uint16_t roll, uint16_t pitch, uint16_t heading, uint16_t extra, KsFlightObject* object) {
  if (KsFlightTypes_Dos()) {
    KS_DOS(newcalcrotate)(roll, pitch, heading, extra, object);
    return;
  }
  // With a current cache the angles are ignored, so code that changes an object's angles must set
  // orientStale. The cached path also leaves the g_craftMove vector as the last
  // fview_calcrotatemove set it.
  if (!object || object->orientStale) {
    fview_calcrotatemove(pitch, heading, object);
    fview_calcrotateorient(roll, extra, object);
  } else {
    g_fviewForwardX_Q15 = object->forwardX, g_fviewForwardY_Q15 = object->forwardY, g_fviewForwardZ_Q15 = object->forwardZ;
    g_fviewSideX_Q15 = object->axis2X, g_fviewSideY_Q15 = object->axis2Y, g_fviewSideZ_Q15 = object->axis2Z;
    g_fviewUpX_Q15 = object->axis3X, g_fviewUpY_Q15 = object->axis3Y, g_fviewUpZ_Q15 = object->axis3Z;
    SetRow(2, {-g_fviewForwardX_Q15, -g_fviewForwardY_Q15, -g_fviewForwardZ_Q15});
    SetRow(0, {g_fviewSideX_Q15, g_fviewSideY_Q15, g_fviewSideZ_Q15});
    SetRow(1, {g_fviewUpX_Q15, g_fviewUpY_Q15, g_fviewUpZ_Q15});
  }
  fview_calcrotworldeye();
}

// Dot products of the object's rows with the camera's give the object-to-eye matrix. The object's
// rows are taken in the order 0, 2, 1, so the second result row comes from back and the third from
// up.
void fview_calcrotworldeye(void) {
  FviewRow c0 = {g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z};
  FviewRow c1 = {g_camMatR1_X, g_camMatR1_Y, g_camMatR1_Z};
  FviewRow c2 = {g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z};
  FviewRow r0 = Row(0), r1 = Row(1), r2 = Row(2);
  g_objViewMat_R0_X = fview_saturate(Dot(r0, c0)), g_objViewMat_R0_Y = fview_saturate(Dot(r0, c1)),
  g_objViewMat_R0_Z = fview_saturate(Dot(r0, c2));
  g_objViewMat_R1_X = fview_saturate(Dot(r2, c0)), g_objViewMat_R1_Y = fview_saturate(Dot(r2, c1)),
  g_objViewMat_R1_Z = fview_saturate(Dot(r2, c2));
  g_objViewMat_R2_X = fview_saturate(Dot(r1, c0)), g_objViewMat_R2_Y = fview_saturate(Dot(r1, c1)),
  g_objViewMat_R2_Z = fview_saturate(Dot(r1, c2));
  FviewRow light = {g_modelLightDirectionX, g_modelLightDirectionY, g_modelLightDirectionZ};
  // The light uses the same 0, 2, 1 order, so it matches the axes of the matrix above.
  if (g_transformLightDirectionToObjectSpace) {
    g_objectLightDirectionX = fview_saturate(Dot(r0, light));
    g_objectLightDirectionY = fview_saturate(Dot(r2, light));
    g_objectLightDirectionZ = fview_saturate(Dot(r1, light));
  } else {
    g_objectLightDirectionX = light.x, g_objectLightDirectionY = light.y, g_objectLightDirectionZ = light.z;
  }
}

// The casts keep the angle: -16384 becomes 49152, the same direction. roll_offset arrives as
// extra, pitch_offset as side and heading_offset as up.
void fview_worldcalcview(int16_t roll, int16_t pitch, int16_t heading, int16_t roll_offset, int16_t pitch_offset,
                         int16_t heading_offset, KsFlightObject* object) {
  fview_newcalcview((uint16_t)roll, (uint16_t)pitch, (uint16_t)heading, (uint16_t)roll_offset, (uint16_t)pitch_offset,
                    (uint16_t)heading_offset, object);
}
