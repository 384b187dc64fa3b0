#include "dos_view.h"

#include <cstdlib>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_spans.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "game98/world/flightobj.h"

namespace vantis_test {

void DosViewTest::Free::operator()(Dos94DisplayWorkspace* w) const { std::free(w); }

void DosViewTest::SetUp() {
  Dos94Assets_Select(0);
  ws_.reset(static_cast<Dos94DisplayWorkspace*>(std::calloc(1, sizeof(Dos94DisplayWorkspace))));
  Dos94_display = ws_.get();
  g_flightVpWidth = 320, g_flightVpHeight = 190, g_flightVpBaseOffset = 0;
  g_flightVpMaxX = 319, g_flightVpMaxY = 189;
  g_flightVpCenterX = 160, g_flightVpCenterY = 95, g_projOffsetY = 0;
  ws_->evenWidth = 320;
  ws_->backgroundBytes = 320 * 190;
  std::memset(ws_->background, 247, ws_->backgroundBytes);
  for (uint32_t r = 0; r < 190; ++r) {
    ws_->cockpitMask[3 * r] = 1;
    ws_->cockpitMask[3 * r + 1] = 0;
    ws_->cockpitMask[3 * r + 2] = 64;
  }
  for (int i = 0; i < 3; ++i) ws_->transform.camera.matrix[i][i] = 0x7FFF;
  Dos94Raster_Init(ws_.get());
  Dos94_xtrans2_clearruntable();
  Dos94_XTRANS2_initxtrans();
  std::memset(g_objectTable, 0, sizeof g_objectTable);
  std::memset(g_missionObjects, 0, sizeof g_missionObjects);
  std::memset(g_flightCamera.eye, 0, sizeof g_flightCamera.eye);
}

void DosViewTest::TearDown() {
  Dos94_display = nullptr;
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
