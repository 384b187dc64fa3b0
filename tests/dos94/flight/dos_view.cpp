#include "dos_view.h"

#include <cstdio>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_models.h"
#include "game98/render/render_scene.h"
#include "game98/world/flightobj.h"

namespace vantis_test {

void DosViewTest::SetUp() {
  Dos94Assets_Select(0);
  ws_ = std::make_unique<DosWorkspace>();
  Dos94DisplayWorkspace& w = ws_->ws();
  g_flightVpMaxX = 319, g_flightVpMaxY = 189;
  w.backgroundBytes = 320 * 190;
  std::memset(w.background, 247, w.backgroundBytes);
  std::memset(w.transform.camera.matrix, 0, sizeof w.transform.camera.matrix);
  for (int i = 0; i < 3; ++i) w.transform.camera.matrix[i][i] = 0x7FFF;
  std::memset(g_objectTable, 0, sizeof g_objectTable);
  std::memset(g_missionObjects, 0, sizeof g_missionObjects);
  std::memset(g_flightCamera.eye, 0, sizeof g_flightCamera.eye);
}

void DosViewTest::TearDown() {
  ws_.reset();
  Dos94Assets_Select(0);
}

bool DosViewTest::InstallModel(uint32_t slot, const char* type, const std::vector<uint8_t>& bytes) {
  Dos94ModelSlot* m = Dos94Assets_Model(slot);
  Dos94AssetRef ref = {};
  if (!m || !Dos94Assets_Allocate(bytes.size(), &ref)) return false;
  std::memcpy(Dos94Assets_Data(ref), bytes.data(), bytes.size());
  m->entry = ref;
  std::memcpy(m->type, type, 4);
  std::snprintf(m->name, sizeof m->name, "M%03u", slot);
  return Dos94Models_Decode(slot) == 1;
}

}  // namespace vantis_test
