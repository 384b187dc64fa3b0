// Fuzzes the DOS cockpit's files: a view file built into the frame (its
// picture's sprite stream, its run mask for a viewport the input picks,
// mirrored or not, and its palette), and a whole cockpit loaded from the
// input (the description, the shared, craft and replay sprite sets and every
// view file are the input) with each of the 20 pilot views and both replay
// screens shown. The first byte: bit 0 mirrored, bit 1 the cockpit load;
// the next two the viewport's width and height.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_panel.h"
#include "dos94/flight/dos94_vga.h"
#include "dos_fuzz_links.h"
#include "fuzz/fuzz_check.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/world/fediskio.h"

namespace {
Dos94DisplayWorkspace workspace;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t* body = data + 3;
  const size_t length = size - 3;
  std::memset(&workspace, 0, sizeof workspace);
  Dos94_display = &workspace;
  extern int g_quitRequested;
  g_quitRequested = 0;

  const uint16_t width = data[1] * 320 / 255, height = data[2] * 190 / 255;
  if (Dos94Panel_DrawView(body, length, width, height, 0, data[0] & 1)) {
    FUZZ_CHECK(Dos94Panel_MaskBytes() <= DOS94_COCKPIT_MASK_BYTES);
    FUZZ_CHECK(width >= 1 && height >= 1);
  }
  size_t sprite = 0;
  if (Dos94Sprite_Size(body, length, &sprite)) {
    FUZZ_CHECK(sprite <= length && body[sprite - 1] == 255);
    Dos94_rtsvga2_drawshapeVGA(body, data[1], data[2], 253, data[0] & 1);
  }

  if (data[0] & 2) {
    DosFuzz_ClearFiles();
    for (const char* name : {"CP/KESTRA.INT", "CP/PARTS.PNL", "CP/CAMERAP.PNL", "CP/FILM.VRF", "CP/CAMERA.VRF"})
      DosFuzz_SetFile(name, body, length);
    // The names the description gives: its sprite set and its view files.
    if (length >= 1061) {
      char name[32];
      std::snprintf(name, sizeof name, "CP/%.8s.PNL", reinterpret_cast<const char*>(body + 1050));
      DosFuzz_SetFile(name, body, length);
      for (int v = 0; v < 20; ++v) {
        std::snprintf(name, sizeof name, "CP/%.8s.VRF", reinterpret_cast<const char*>(body + 30 * v + 1));
        DosFuzz_SetFile(name, body, length);
      }
    }
    if (Dos94_panel_loadpaneldata()) {
      for (int v = 0; v < 21; ++v) {
        g_quitRequested = 0;
        Dos94_panel_dosetnewpilotview(v);
      }
      Dos94Panel_Replay(1);
      Dos94Panel_Replay(0);
      Dos94Panel_RestoreCraftSprites();
      for (uint8_t* p : g_hudPanelSpriteDataByIndex)
        if (p) FUZZ_CHECK(p >= workspace.panelSprites && p < workspace.panelSprites + DOS94_PANEL_SPRITE_BYTES);
    }
    Dos94Panel_Free();
  }
  Dos94_display = nullptr;
  return 0;
}
