#include "app/links/dos_flight_links.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/links/link_install.h"
#include "dos94/flight/dos93_math.h"
#include "dos94/flight/dos93_order.h"
#include "dos94/flight/dos94_anim.h"
#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_craftnames.h"
#include "dos94/flight/dos94_depth.h"
#include "dos94/flight/dos94_draw.h"
#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_gate.h"
#include "dos94/flight/dos94_hyperspace.h"
#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_panel.h"
#include "dos94/flight/dos94_projection.h"
#include "dos94/flight/dos94_raster.h"
#include "dos94/flight/dos94_renderer.h"
#include "dos94/flight/dos94_trace.h"
#include "dos94/flight/dos94_transform.h"
#include "dos94/flight/dos94_vga.h"
#include "dos94/flight/dos94_world.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_instruments.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/dos94_collide.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/station/grimhold.h"
#include "game98/frontend/inflight_map.h"
#include "game98/maths/math2.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/render/render_scene.h"
#include "game98/world/fediskio.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/config/preferences.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_mode.h"
#include "port/world/flight_world.h"
#include "sonary/sound/fscript.h"

namespace {

// The DOS engine's 19 craft definitions: the craft of slots 1 to 17, then
// the expansion craft of slots 118 and 119 (the definition of slot s is row
// s - 1). The DOS editions' own values are not in our data, so each row is
// the 1998 definition of the paired craft (row = 1998 type - 1), its
// projectile and warhead types turned into their DOS slots, with the
// craft's 1998 name as its cockpit name (the DOS cockpit files are named
// after their craft) and the DOS engine's short name (dos94_craftnames) as
// its name. Built from the 1998 rows as they stand before any DOS flight
// replaces them. The DOS flights keep the speeds the 1998 rows had
// before those were brought down to the 1998 edition's own measures (40/9
// of them, rounded): the DOS battles, their reference work every 4 ticks
// and their read-backs were tuned at those speeds, and no DOS value tells
// otherwise yet.
static_assert((uint32_t)DOS94_CRAFT_DEFINITIONS == (uint32_t)KS_FLIGHT_TYPES_DOS_CRAFT_DEFS,
              "one short name a DOS craft definition");
const uint8_t* DosCraftDefinitions(void) {
  static KsCraftTypeDef rows[KS_FLIGHT_TYPES_DOS_CRAFT_DEFS];
  static const bool built = [] {
    auto dos_type = [](uint8_t type) { return type ? (uint8_t)KsFlightTypes_PairedSlot(type) : (uint8_t)0; };
    for (int row = 0; row < (int)KS_FLIGHT_TYPES_DOS_CRAFT_DEFS; ++row) {
      const uint16_t slot = (uint16_t)(row < 17 ? row + 1 : 118 + (row - 17));
      const uint16_t type = KsFlightTypes_PairedType(slot);
      const KsCraftTypeDef* source = type != KS_FLIGHT_TYPE_NONE ? spec_definition((int32_t)type - 1) : nullptr;
      if (!source) continue;
      KsCraftTypeDef& r = rows[row];
      r = *source;
      r.maxSpeed = (int16_t)((r.maxSpeed * 40 + 4) / 9);
      for (uint8_t& t : r.weaponType) t = dos_type(t);
      for (uint8_t& t : r.launcherType) t = dos_type(t);
      std::memset(r.spare68, 0, sizeof r.spare68);
      std::memcpy(r.spare68, r.name, strnlen(r.name, 8));
      // The name the target display writes is the DOS engine's short one;
      // the 1998 name follows it as the long name the messages announce.
      const KsCraftTypeDef original = r;
      spec_setnames(&r, Dos94CraftNames_Short((uint32_t)row), original.name);
    }
    return true;
  }();
  (void)built;
  return reinterpret_cast<const uint8_t*>(rows);
}

}  // namespace

const KsFlightTypesDos* KsDosFlightLinks_Types(void) {
  // The DOS types come with the engine's battle-station tables.
  static const KsFlightTypesDos kDosTypes = [] {
    KsFlightTypesDos t = Dos94Assets_FlightTypes();
    t.craft_definitions = DosCraftDefinitions();
    t.select_world = [](int dos) { Dos94World_Select(dos); };
    t.reset_ion_exhaustion = Dos94Panel_ResetIonExhaustion;
    return t;
  }();
  return &kDosTypes;
}

const KsFlightModeEngine* KsDosFlightLinks_Engine(void) {
  // The DOS engine's buffers, models, display, picture, cockpit, animations
  // and hyperspace streak on the simulation's countdowns, and the course's
  // bonus line.
  static const KsFlightModeEngine kDos = [] {
    KsFlightModeEngine e = {};
    e.update_course_bonus = Dos94_gate_updatebonuspoints;
    e.update_screen = Dos94_Ks_updatescreen;
    e.countdown_timer = [](int i) { return Ks_CountdownTimer(i); };
    e.update_animation = Dos94_anim_updateanimation;
    e.restore_hyperspace = Dos94Hyperspace_Restore;
    e.display_init = Dos94Display_Init;
    e.load_species = Dos94_fediskio_loadspecies;
    e.reset_assets = Dos94Assets_Reset;
    e.invalidate_assets = Dos94Renderer_InvalidateAssets;
    // A DOS flight records its input into the flight mode's own buffer: the
    // simulation's input cursor and buffer start follow it (null once it is
    // freed). Without them the flight recorded nothing, and the in-flight
    // menus never opened from a DOS flight: their checkpoint's input image
    // had no buffer to save, so the flight answered "File Error!" instead.
    e.set_replay_buffer = [](uint8_t* buffer) { g_ReplayInputPointer = g_ReplayBufferStart = buffer; };
    e.free_resources = [] {
      Dos94Panel_Free();
      Dos94Display_Free();
      Dos94Assets_ReleaseModels();
    };
    e.load_panel = [] { Dos94_panel_loadpaneldata(); };
    e.set_panel_view = Dos94_panel_forcenewviewdir;
    e.apply_panel_view = [](int view, int) { Dos94_panel_dosetnewpilotview(view); };
    return e;
  }();
  return &kDos;
}

// The DOS engine's own tables: its display, projection, depth order,
// drawing, cockpit, radar and hit tests.
void KsDosFlightLinks_Bind(bool bind) {
  // The radar's markers in a DOS flight.
  static const RtsvgaDosMarkers kDosMarkers = {
      [](FlightRadarBlip* blips, uint16_t count) { Dos94_rtsvga2_drawblips(blips, count); },
      [](FlightRadarBlip* blips, uint16_t count) { Dos94_rtsvga2_removeblips(blips, count); },
      Dos94_rtsvga2_drawbracket,
      Dos94_rtsvga2_removebracket,
      [](uint16_t x, uint16_t y, uint8_t colour) { Dos94_rtsvga2_drawcross(x, y, colour); },
      [](uint16_t x, uint16_t y) { Dos94_rtsvga2_removecross(x, y); },
  };
  INSTALL(rtsvga2_BindDosMarkers, bind ? &kDosMarkers : nullptr);
  // The view transforms' DOS twins and the 1993 radar's divide and arctangent.
  static const FviewDosLinks kDosViews = {Dos94_fview_calcrotatemove, Dos94_fview_transformaxes,
                                          Dos94_fview_newcalcview, Dos94_fview_newcalcrotate};
  static const PanelRadarDos93 kRadar93 = {
      Dos93_math2_divide32u,
      [](int32_t a, int32_t b, uint16_t* angle) {
        Dos93_trig2_calcarctan(static_cast<uint32_t>(a), static_cast<uint32_t>(b), angle, nullptr);
      },
  };
  INSTALL(fview_BindDos, bind ? &kDosViews : nullptr);
  INSTALL(panel_SetRadarDos93, bind ? &kRadar93 : nullptr);
  // The flight graphics set-up binds the DOS engine's own drawing routines
  // while its display shows the flight; without this a DOS flight's set-up
  // bound the 1998 routines over the ones the DOS display had just bound.
  static const FlightGraphicsDosDisplay kDosGraphics = {
      [] { return Dos94_display && g_frontendDisplayWndProcMode == 0 ? 1 : 0; }, Dos94Display_BindCallbacks};
  INSTALL(feinput_SetDosDisplay, bind ? &kDosGraphics : nullptr);
  // The DOS shapes' hit tests read the DOS model slots, their components'
  // LOD records (whose shape views are the catalogue's decoded shapes), faces
  // and vertices, and the battle station's special-target mode.
  BIND(Dos94Collide_SetLinks, bind, [] {
    Dos94CollideLinks l = {};
    static_assert(sizeof(Dos94LodRecord) == DOS94_COLLIDE_RECORD_BYTES && offsetof(Dos94LodRecord, shape) == DOS94_COLLIDE_VIEW_OFFSET &&
                      offsetof(Dos94Shape, faceCount) == DOS94_COLLIDE_VIEW_FACES &&
                      offsetof(Dos94Shape, bounds) == DOS94_COLLIDE_VIEW_BOX,
                  "the hit tests read the catalogue's records as they are");
    l.component = [](uint16_t type, int32_t component, uint32_t* count) -> const uint8_t* {
      uint16_t n = 0;
      const Dos94LodRecord* lods = component < 0 ? nullptr : Dos94Models_ComponentLods(type, static_cast<uint32_t>(component), &n);
      if (count) *count = lods ? n : 0;
      return reinterpret_cast<const uint8_t*>(lods);
    };
    l.face = [](const uint8_t* view, uint32_t n, Dos94CollideFace* out) {
      Dos94ShapeFace face = {};
      if (!view || !out || !Dos94Models_Face(reinterpret_cast<const Dos94Shape*>(view), n, &face)) return 0;
      const uint8_t* list = Dos94Assets_Data(face.list);
      *out = {{face.normal[0], face.normal[1], face.normal[2]}, face.vertexCount, list, list ? face.list.size : 0};
      return 1;
    };
    l.vertex = [](const uint8_t* view, uint32_t n, int16_t out[3]) {
      return view ? Dos94Models_Vertex(reinterpret_cast<const Dos94Shape*>(view), n, out) : 0;
    };
    l.component_count = [](uint16_t type) -> int32_t {
      const Dos94ModelSlot* model = Dos94Assets_Model(type);
      return model ? model->damageableComponents : -1;
    };
    l.special_target_mode = [] { return g_surfaceSpecialTargetCollisionMode ? 1 : 0; };
    return l;
  });
}
