#include "game98/render/flight_hyperspace_streak.h"

#include "game98/maths/trig2.h"
#include "game98/opt/ks_opt.h"
#include "game98/render/render_scene_faces.h"
#include "game98/render/render_scene_model.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/present/render_sky.h"
#include "port/world/flight_world.h"

uint32_t g_hyperspaceStreakLength = 0;

namespace {

enum : uint8_t { kStreakType = 143, kStreakGenus = 6 };

// The streak's model: one group of a quad's vertices (the second and third
// y become the half-length at each draw), texture coordinates, normals and
// one face, with no texture of its own (the default white one). Every
// corner has a normal of its own, so the face's normal indices all lie in
// the array.
float g_streakVertices[12] = {64, 0, 0, 64, -256, 0, -64, -256, 0, -64, 0, 0};
float g_streakTexCoords[8] = {1, 0, 1, 1, 0, 1, 0, 0};
float g_streakNormals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
struct StreakFaces {
  int32_t edges;
  int32_t face[16];
  float normal[3];
  float axes[6];
} g_streakFaces = {4, {0, 1, 2, 3, 0, 1, 2, 3, 0, 0, 0, 0, 0, 1, 2, 3}, {0, 0, 1}, {1, 0, 0, 0, 1, 0}};

OptModelNode g_streakVertexNode = {nullptr, OPT_NODE_MESH_VERTICES, 0, nullptr, 4, 0, g_streakVertices};
OptModelNode g_streakTexCoordNode = {nullptr, OPT_NODE_TEXTURE_COORDINATES, 0, nullptr, 4, 0, g_streakTexCoords};
OptModelNode g_streakNormalNode = {nullptr, OPT_NODE_VERTEX_NORMALS, 0, nullptr, 4, 0, g_streakNormals};
OptModelNode g_streakFaceNode = {nullptr, OPT_NODE_FACE_DATA, 0, nullptr, 1, 0, &g_streakFaces};
OptModelNode* g_streakChildren[4] = {&g_streakVertexNode, &g_streakTexCoordNode, &g_streakNormalNode, &g_streakFaceNode};
OptModelNode g_streakGroup = {nullptr, OPT_NODE_GROUP, 4, g_streakChildren, 0, 0, nullptr};
OptModelNode* g_streakRoots[1] = {&g_streakGroup};
OptModelHandle g_streakModel = {&g_streakModel, 0, 1, g_streakRoots};

}  // namespace

// The streak's model is drawn directly: the model image of its type is
// neither needed nor touched.
void FlightHyperspace_DrawTransitionEffectObject(int32_t index) {
  if (index < 0 || index >= (int32_t)FLIGHTOBJ_MISSION_OBJECTS) return;
  const int32_t savedBilinear = g_bilinearEnabled;
  g_bilinearEnabled = 0;
  g_streakVertices[4] = g_streakVertices[7] = (float)(g_hyperspaceStreakLength / 2);

  KsFlightObject& slot = g_objectTable[0];
  const KsFlightObject saved = slot;
  const KsMissionObject& star = g_missionObjects[index];
  g_billboardObjectOrTypeIndex = 0;
  slot.x = (int32_t)star.missionX * 256;
  slot.y = (int32_t)star.missionY * 256;
  slot.z = (int32_t)star.missionZ * 256;
  slot.genus = kStreakGenus;
  slot.type = kStreakType;
  const int32_t* eye = KsFlightWorld_Get()->camera->eye;
  const uint16_t roll = (uint16_t)(trig2_arctan((int32_t)((int64_t)slot.z - eye[2]), (int32_t)((int64_t)slot.x - eye[0])) + 0x4000);
  slot.roll = roll;
  KsRenderSky_Hyperstar((uint32_t)index, slot.x, slot.y, slot.z, (int16_t)roll);
  slot.orientStale = 1;
  slot.heading = 0;
  slot.pitch = 0x4000;
  fview_newcalcrotate(roll, 0x4000, 0, 0, &slot);
  RenderScene_DrawRecordWithModel(&slot, &g_streakModel);

  g_bilinearEnabled = savedBilinear;
  slot = saved;
}
