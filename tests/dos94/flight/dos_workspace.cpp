/*
 * Owns the display workspace that the DOS renderer reaches through a global pointer, and prepares
 * the state around it. A test aims the camera with Look, draws into the stream, then calls Sweep
 * to put it into the frame; Reset starts a new stream. The free functions set plain flight globals
 * and place a model in a slot.
 */
#include "dos_workspace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_spans.h"
#include "dos94/flight/dos94_sweep.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/create.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_starfield.h"
#include "game98/world/flight.h"
#include "game98/maths/transfm2.h"
#include "game98/render/render_scene.h"
#include "game98/world/flightobj.h"

namespace vantis_test {

// The workspace comes from calloc, so it has to go back through free and not delete.
void DosWorkspace::Free::operator()(Dos94DisplayWorkspace* w) const { std::free(w); }

DosWorkspace::DosWorkspace() : ws_(static_cast<Dos94DisplayWorkspace*>(std::calloc(1, sizeof(Dos94DisplayWorkspace)))) {
  Dos94_display = ws_.get();
  g_flightVpWidth = 320, g_flightVpHeight = 190, g_flightVpBaseOffset = 0;
  g_flightVpCenterX = 160, g_flightVpCenterY = 95, g_projOffsetY = 0;
  ws_->evenWidth = 320;
  // Each row of the view has three mask bytes, starting at 3 * r; the last row, 189, uses bytes
  // 567 to 569.
  for (uint32_t r = 0; r < 190; ++r) {
    ws_->cockpitMask[3 * r] = 1;
    ws_->cockpitMask[3 * r + 1] = 0;
    ws_->cockpitMask[3 * r + 2] = 64;
  }
  Dos94Raster_Init(ws_.get());
  Dos94_xtrans2_clearruntable();
  Reset();
}

DosWorkspace::~DosWorkspace() {
  // Cleared only while it still points here, so a workspace created later keeps its own pointer.
  if (Dos94_display == ws_.get()) Dos94_display = nullptr;
}

// Rows of the matrix are screen x, screen y and depth. Looking level from the origin, the point
// (0, 100, 10) gets a depth of about 100 and a screen y of about -10, which is above the centre.
void DosWorkspace::Look(int32_t x, int32_t y, int32_t z, bool down) {
  g_flightCamera.eye[0] = x, g_flightCamera.eye[1] = y, g_flightCamera.eye[2] = z;
  Dos94Matrix& m = ws_->transform.camera.matrix;
  std::memset(m, 0, sizeof m);
  m[0][0] = 0x7FFF;  // screen x: world x
  if (down) {
    m[1][1] = -0x7FFF;  // screen y (down): world -y
    m[2][2] = -0x7FFF;  // depth: world -z
  } else {
    m[1][2] = -0x7FFF;  // screen y (down): world -z
    m[2][1] = 0x7FFF;   // depth: world y
  }
}

void DosWorkspace::Reset() { Dos94_XTRANS2_initxtrans(); }

void DosWorkspace::Sweep() { Dos94_XTRANS2_drawxtrans(); }

void SetPlainWorldFrame(uint16_t camera_object) {
  g_shipDetailValue = 0;
  g_shipDetailPolyCount = 16;
  g_backdropsEnabled = 0;
  g_debrisEnabled = 1;
  g_hyperspaceflag = 0;
  g_grimholdSurfaceModeActive = 0;
  g_replayviewmode = 0;
  g_starDensity = 1;
  g_flightCamera.target = camera_object;
  g_flightCamera.chase = 0;
  // Fixed values make the stars repeatable. As 37 is odd, 64 successive pairs take each first
  // value from 0 to 63 once: 0, 37, 10 and so on.
  for (uint32_t i = 0; i < FLIGHT_RANDOM_PAIRS; ++i) {
    g_flightRandomPairs[i][0] = static_cast<uint8_t>((i * 37) & 63);
    g_flightRandomPairs[i][1] = static_cast<uint8_t>(i & 7);
  }
}

bool InstallDosModel(uint32_t slot, const char* type, const std::vector<uint8_t>& bytes) {
  Dos94ModelSlot* m = Dos94Assets_Model(slot);
  Dos94AssetRef ref = {};
  // Allocation comes before any change to the slot, so a failure here leaves the slot as it was.
  if (!m || !Dos94Assets_Allocate(bytes.size(), &ref)) return false;
  std::memcpy(Dos94Assets_Data(ref), bytes.data(), bytes.size());
  m->entry = ref;
  // Copies exactly four characters without a terminator, so `type` must have at least four.
  std::memcpy(m->type, type, 4);
  std::snprintf(m->name, sizeof m->name, "M%03u", slot);
  return Dos94Models_Decode(slot) == 1;
}

}  // namespace vantis_test
