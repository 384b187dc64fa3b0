// Render maths: the pure functions every part of the modern flight renderer
// shares. Fitting the classic screen into the window, turning the captured
// camera into the main view, projecting world positions to window pixels,
// building object matrices and comparing render ids. The flight engines work
// in 32-bit integer world coordinates; the renderer keeps every position
// relative to an integer origin (the camera position) so that floats stay
// exact near the camera. No state, no allocation.
#pragma once
#include <cstdint>

#include "ostrel/scene/scene.h"

struct KsRenderCamera;
struct KsRenderObject;

// The fit of a source screen into a target area. scale_x * source_width is
// the fitted width in target pixels.
struct KsRenderLayout {
  float scale_x, scale_y;
  float source_width, source_height;
  float target_width, target_height;
};

// The main view of one frame.
struct KsRenderView {
  OstrelSceneView scene;  // position relative to origin (0 for the main view)
  int32_t origin[3];      // integer world position every relative coordinate subtracts
  float view_proj[16];    // rows; clip = view_proj * (x, y, z, 1) of an origin-relative position
  float layout_scale[2];  // scale x, y of the classic-screen layout used
};

// Render ids: kind in bits 48-55, slot index in bits 32-47, generation in
// bits 0-31; kind 0 means no object.
inline uint32_t KsRenderMath_IdKind(uint64_t id) { return (uint32_t)(id >> 48 & 0xFF); }
inline uint32_t KsRenderMath_IdSlot(uint64_t id) { return (uint32_t)(id >> 32 & 0xFFFF); }
inline uint32_t KsRenderMath_IdGeneration(uint64_t id) { return (uint32_t)id; }

// One sRGB channel (0..1) on the linear scale the scene works in.
float KsRenderMath_SrgbToLinear(float value);

// OPT model units are world units divided by this.
constexpr float KS_RENDER_OPT_SCALE = 40.96f;

// Fits the classic 4:3 canvas into the target (snapped to the full target
// side when less than 1/256 of it would be left). 0 when out is null or an
// input is not finite and positive.
int KsRenderMath_Layout(float source_width, float source_height, float target_width, float target_height,
                        KsRenderLayout* out);
// Alignment 0.5 centres.
void KsRenderMath_LayoutPoint(const KsRenderLayout* layout, float align_x, float align_y, float source_x,
                              float source_y, float* out_x, float* out_y);
void KsRenderMath_LayoutInverse(const KsRenderLayout* layout, float align_x, float align_y, float target_x,
                                float target_y, float* out_x, float* out_y);
// The centred, rounded pixel rectangle (x, y, width, height) of the fitted source.
void KsRenderMath_LayoutRect(int32_t out[4], const KsRenderLayout* layout);
// position - origin per axis, as a wrapping 32-bit difference.
void KsRenderMath_Local(const int32_t origin[3], const int32_t position[3], float out[3]);
// Same kind, and either kind 0 or the same slot and generation.
bool KsRenderMath_SameObject(uint64_t a, uint64_t b);
// 1 on success; 0 for a missing argument, a non-positive viewport or
// projection scale, a failed layout or degenerate or left-handed rows.
int KsRenderMath_BuildMainView(const KsRenderCamera* camera, const int32_t origin[3], float output_width,
                               float output_height, KsRenderView* out);
// 1 when the position is in front of the camera and both coordinates are
// finite; w is written whenever it was computed.
int KsRenderMath_ProjectWorld(const KsRenderView* view, const int32_t position[3], float* out_x, float* out_y,
                              float* out_w);
// The rotation matrix of the view's quaternion, row by row.
void KsRenderMath_ViewRows(const KsRenderView* view, float out[9]);
// Rows of the object's world matrix relative to origin; the rotation is
// scaled by the OPT scale under the 1998 edition (code 98), never the
// translation.
void KsRenderMath_ObjectMatrix(const KsRenderObject* object, uint8_t edition_code, const int32_t origin[3],
                               float out[16]);
// Adjusts a DOS shape's matrix for its type byte; out may be in.
void KsRenderMath_DosMeshMatrix(const float in[16], uint8_t shape_type, int32_t scale_exponent, int large,
                                float out[16]);
// The sphere at the matrix's translation against the six planes of the view.
bool KsRenderMath_Visible(const KsRenderView* view, const float matrix[16], float radius);
// The classic pictures' arc tangent of (x, y) in radians, taken on the Q15
// values: atan2, but equal magnitudes (0 and 0 included) give exactly a
// quarter of a half turn, as the game's table arctangent does.
float KsRenderMath_ClassicArctan(float y, float x);
