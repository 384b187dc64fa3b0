/*
 * Gives each drawing test a fresh display workspace and clears the global state that drawing
 * reads, so nothing carries over from the test before. SetUp creates the workspace first, because
 * the background and camera it fills live inside it.
 */
#include "dos_view.h"

#include <cstring>

#include "dos94/flight/dos94_assets.h"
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
  // 0x7FFF is almost 1 in 15-bit fixed point, so this is an identity matrix: depth is world z.
  for (int i = 0; i < 3; ++i) w.transform.camera.matrix[i][i] = 0x7FFF;
  std::memset(g_objectTable, 0, sizeof g_objectTable);
  std::memset(g_missionObjects, 0, sizeof g_missionObjects);
  std::memset(g_flightCamera.eye, 0, sizeof g_flightCamera.eye);
}

void DosViewTest::TearDown() {
  // Destroying the workspace also clears the global display pointer.
  ws_.reset();
  Dos94Assets_Select(0);
}

bool DosViewTest::InstallModel(uint32_t slot, const char* type, const std::vector<uint8_t>& bytes) {
  return InstallDosModel(slot, type, bytes);
}

}  // namespace vantis_test
