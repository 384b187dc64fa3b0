/*
 * Turns the object being drawn into queued smoke bitmaps. The reference is stored first, then the
 * type gives the mesh count and the craft's counter picks one frame code shared by its smoke
 * meshes. Position and angle come from the view globals, so the object's view transform must be in
 * place before the call.
 */
#include "game98/render/render_scene_damage.h"

#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_model.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"

// Only counters 2 to 23 hold codes that pass the -257 test. Counters 2 to 11 step through ten
// bitmaps one count each, and 12 to 23 show six more for two counts each.
const int16_t g_componentDamageAnimationFrames[RENDER_SCENE_DAMAGE_FRAMES] = {
    -2,     -256,   -14720, -14719, -14718, -14717, -14716, -14715, -14714, -14713, -14712, -14711, -14592, -14592,
    -14591, -14591, -14590, -14590, -14589, -14589, -14588, -14588, -14587, -14587, -244,   0,      0,      0};
uint16_t g_damageBillboardMeshCount = 0;

namespace {

int32_t Magnitude(int32_t v) { return v < 0 ? -v : v; }

// Fits the 17-bit range -65,536..65,535: the upper 16 bits all 0 or all 1.
bool Fits(int32_t v) { return (v >> 16) == 0 || (v >> 16) == -1; }

// The bitmap's angle from the object-to-eye matrix's first two rows.
uint16_t BaseAngle(void) {
  int32_t a, b;
  // Uses the row with the smaller Z part, which lies closer to the screen plane and so gives the
  // steadier angle.
  if (Magnitude(g_objViewMat_R0_Z) < Magnitude(g_objViewMat_R1_Z))
    a = g_objViewMat_R0_X, b = g_objViewMat_R0_Y;
  else
    a = g_objViewMat_R1_X, b = g_objViewMat_R1_Y;
  return (uint16_t)(a < 0 ? trig2_arctan(b, -a) : -trig2_arctan(b, a));
}

}  // namespace

void RenderScene_QueueCraftDamageBillboards(uint16_t reference) {
  if (reference >= 0x3800) {
    g_billboardObjectOrTypeIndex = reference;
    return;
  }
  if (reference >= FLIGHTOBJ_SLOTS) return;
  RenderScene_QueueCraftDamageBillboardsForObjectType(reference, g_objectTable[reference].type);
}

void RenderScene_QueueCraftDamageBillboardsForObjectType(uint16_t slot, uint8_t type) {
  g_billboardObjectOrTypeIndex = slot;
  int32_t n = ModelMesh_GetCachedObjectTypeMeshCount(type);
  if (n < 0) n = 0;
  if (n > MODEL_MESH_MAX_MESHES) n = MODEL_MESH_MAX_MESHES;
  g_damageBillboardMeshCount = (uint16_t)n;
  // Other slots stop here, but the reference and mesh count are already updated for them.
  if (slot >= FLIGHTOBJ_CRAFT) return;
  const int index = flightobj_craftindex(&g_objectTable[slot]);
  KsCraftState* craft = index >= 0 ? &g_craftTable[index] : nullptr;
  // Without a craft record the frame is that of counter 0; a counter past
  // the table queues nothing.
  int16_t code = g_componentDamageAnimationFrames[0];
  if (craft) {
    const uint8_t counter = *flightobj_damagesmokecounter(craft, (uint32_t)n);
    code = counter < RENDER_SCENE_DAMAGE_FRAMES ? g_componentDamageAnimationFrames[counter] : 0;
  }
  bool angled = false;
  uint16_t angle = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (ModelMesh_GetCachedObjectTypeMeshType(type, i) != RENDER_SCENE_SMOKE_MESH_TYPE) continue;
    if (craft && craft->componentState[i] != 0) continue;
    if (code > -257) continue;
    // The angle is the same for the whole object, so it is worked out once, at the first mesh that
    // needs it. The sum wraps at 16 bits.
    if (!angled) {
      angle = (uint16_t)(BaseAngle() + g_objectTable[slot].roll);
      angled = true;
    }
    const int32_t x = transfm2_getscreencoordx(g_objectViewX, (uint32_t)g_objectViewZ);
    const int32_t y = transfm2_getscreencoordy(g_objectViewY, (uint32_t)g_objectViewZ);
    if (!Fits(x) || !Fits(y)) continue;
    // Screen y is flipped against the height rounded down to even: height 201 and y 50 give 150.
    KS_RENDER_FLIGHT(add_bitmap_draw)((int16_t)g_billboardObjectOrTypeIndex, (uint16_t)code, 256, (int16_t)x,
                                                (int16_t)((g_flightVpHeight & ~1) - y), g_objectViewZ, angle);
  }
}
