#include "app/links/render_links.h"

#include <cstdint>

#include "app/links/link_install.h"
#include "game98/flight/ai/pai.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/user_command.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/flight/mission/fediskio_resources.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/picture/ks.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_light.h"
#include "game98/render/hud_box.h"
#include "game98/render/render_flight.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_damage.h"
#include "game98/render/render_texture.h"
#include "game98/render/rtsrgb.h"
#include "game98/render/rtsvga2.h"
#include "game98/render/rtsvga2_draw.h"
#include "game98/render/std3d.h"
#include "game98/render/std3d_execute.h"
#include "game98/render/std3d_texture.h"
#include "game98/render/sw3d_setup.h"
#include "game98/render/targeting_box.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/model_types.h"
#include "ostrel/scene/scene.h"
#include "port/flight/flight_mode.h"

void KsRenderLinks_Flip(void) { FlightDisplay_Flip(); }

// The Direct3D layer's teardown, in the order the display needs: the Z
// buffer off the back buffer, the device closed, the layer shut down.
void KsRenderLinks_CloseDirect3D(void) {
  std3D_DetachAndReleaseZBufferSurface();
  std3D_Close();
  std3D_Shutdown();
}

// The software frame's routines are the first seven graphics callbacks of
// all three display-mode rows (the drawing slots are the cockpit's 2D
// primitives, KsRenderLinks_BindDrawing); its 16-bit colours come from the flight
// palette ranges.
void KsRenderLinks_BindSoftwareFrame(bool bind) {
  for (FlightGraphicsCallbacks& row : g_flightRenderCallbackTables) {
    row.init_graphics = bind ? +[] { rtsvga2_initgraphVGA(); } : nullptr;
    row.blank = bind ? rtsvga2_blankVGA : nullptr;
    row.unblank = bind ? rtsvga2_unblankVGA : nullptr;
    row.build_palette = bind ? rtsvga2_buildpaletteVGA : nullptr;
    row.save_palette = bind ? rtsvga2_savepaletteVGA : nullptr;
    row.restore_palette = bind ? rtsvga2_restorepaletteVGA : nullptr;
    row.calc_position = bind ? +[](int32_t x, int32_t y) { return rtsvga2_calcpositionVGA((uint16_t)x, (uint16_t)y); }
                             : nullptr;
  }
}

// The drawing slots of the flight's graphics callback rows: the 8-bit
// routines for the 320x200 and 640x480 rows (the larger glyphs in the
// second), the 16-bit ones for the third.
void KsRenderLinks_BindDrawing(bool bind) {
  for (int row = 0; row < 3; ++row) {
    FlightGraphicsCallbacks& r = g_flightRenderCallbackTables[row];
    const bool rgb = row == 2;
    r.draw_shape = !bind ? nullptr : rgb ? rtsrgb_drawshapeRGB : rtsvga2_drawshapeVGA;
    r.draw_char = !bind ? nullptr : rgb ? rtsrgb_outcharRGB : row == 1 ? rtsvga2_outchar32VGA : rtsvga2_outcharVGA;
    r.clear_window = !bind ? nullptr : rgb ? rtsrgb_clearwindowRGB : rtsvga2_clearwindowVGA;
    r.fill_box = !bind ? nullptr : rgb ? rtsrgb_fillboxRGB : rtsvga2_fillboxVGA;
    r.save_box = !bind ? nullptr : rgb ? rtsrgb_saveboxRGB : rtsvga2_saveboxVGA;
    r.restore_box = !bind ? nullptr : rgb ? rtsrgb_restoreboxRGB : rtsvga2_restoreboxVGA;
  }
}

static void BindFlightForRenderer(bool bind) {
  // The flight as the renderer reaches it: the picture's bitmap queue (the
  // damaged craft's smoke joins it) and the objects' lights, the mission's
  // backdrop lists, and the target box: the player's target placed through
  // the mission's resolved point, its corner brackets drawn by the cockpit.
  BIND(KsRenderFlight_Register, bind, [] {
    return KsRenderFlight{
        .draw_bitmaps = anim_sort_and_draw_bitmaps,
        .clear_bitmap_queue = anim_clearbitmapqueue,
        .add_bitmap_draw = anim_add_bitmap_draw,
        .make_local_lights = Ks_MakeLocalLights,
        .read_backdrop_lists = create_ReadBackdropLists,
        .ui_event_consumed = [] { return g_replayUiEventConsumed ? 1 : 0; },
        .world_position =
            [](uint16_t reference, int32_t position[3]) {
              create_getworldposition(reference, 0);
              position[0] = g_resolvedWorldX, position[1] = g_resolvedWorldY, position[2] = g_resolvedWorldZ;
            },
        .set_resolved_position =
            [](const int32_t position[3]) {
              g_resolvedWorldX = position[0], g_resolvedWorldY = position[1], g_resolvedWorldZ = position[2];
            },
        .rotate_local_to_world =
            [](uint16_t slot, const int32_t local[3], int32_t world[3]) {
              pai_RotateLocalVectorToWorldScratch(slot < FLIGHTOBJ_SLOTS ? &g_objectTable[slot] : nullptr, local[0],
                                                  local[1], local[2]);
              world[0] = g_rotatedX, world[1] = g_rotatedY, world[2] = g_rotatedZ;
            },
        .definition_max_speed =
            [](int definition) -> int32_t {
              const KsCraftTypeDef* row = spec_definition(definition);
              return row ? row->maxSpeed : 0;
            },
        .draw_corners = panel_DrawObjectBoxCorners};
  });
}

// The models, the rasteriser, the Direct3D layer and the picture's bitmaps.
static void BindModelsAndRaster(bool bind) {
  BIND(OptModel_BindRenderer, bind, [] { return RenderScene_ModelLoaderLinks(); });
  BIND(ModelMesh_BindTypes, bind, [] { return ModelMeshTypes{g_loadedModels, g_modelTypeTable}; });
  BIND(FlightDisplay_BindDirect3D, bind,
       [] { return FlightDisplayDirect3D{Renderer_InitD3DDevice, KsRenderLinks_CloseDirect3D}; });
}

// The flight renderer: what the models ask of it, where the mesh queries
// find the object types' models (the species loader's tables), and what it
// asks of the software rasteriser and frame, the Direct3D layer and the
// picture step (its bitmap queue waits for the animations). The flight
// display brings the Direct3D layer up and down for display mode 511.
//
// Each table is one record with its entries named (designated
// initialisers): the compiler checks the names and their order, and an
// entry left out stays empty (the link table's test names it).
void KsRenderLinks_BindRenderer(bool bind) {
  BindFlightForRenderer(bind);
  BindModelsAndRaster(bind);
}
