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
#include "dos94/flight/dos94_create.h"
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
#include "dos94/flight/dos94_starship.h"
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
#include "game98/flight/combat/collide.h"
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
#include "game98/world/dos_engine.h"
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

// The DOS engine as the shared flight code reaches it.
KsDosEngine DosEngine() {
  KsDosEngine e = {};
  // Its display, font, cockpit dot and radar markers.
  e.display_up = [] { return Dos94_display ? 1 : 0; };
  e.bind_graphics = Dos94Display_BindCallbacks;
  e.set_font_size = [](int size) { Dos94_festring_setfontsize(static_cast<uint8_t>(size)); };
  e.draw_dot = Dos94_rtsvga2_drawdotVGA;
  e.draw_blips = [](FlightRadarBlip* blips, uint16_t count) { Dos94_rtsvga2_drawblips(blips, count); };
  e.remove_blips = [](FlightRadarBlip* blips, uint16_t count) { Dos94_rtsvga2_removeblips(blips, count); };
  e.draw_bracket = Dos94_rtsvga2_drawbracket;
  e.remove_bracket = Dos94_rtsvga2_removebracket;
  e.draw_cross = [](uint16_t x, uint16_t y, uint8_t colour) { Dos94_rtsvga2_drawcross(x, y, colour); };
  e.remove_cross = [](uint16_t x, uint16_t y) { Dos94_rtsvga2_removecross(x, y); };
  // Its view transforms and the 1993 radar's divide and arctangent.
  e.calcrotatemove = Dos94_fview_calcrotatemove;
  e.transformaxes = Dos94_fview_transformaxes;
  e.newcalcview = Dos94_fview_newcalcview;
  e.newcalcrotate = Dos94_fview_newcalcrotate;
  e.divide = Dos93_math2_divide32u;
  e.arctan = [](int32_t a, int32_t b, uint16_t* angle) {
    Dos93_trig2_calcarctan(static_cast<uint32_t>(a), static_cast<uint32_t>(b), angle, nullptr);
  };
  // The cockpit: the sights, whose saturated projections wrap as the
  // engine's 32-bit sums do; the detail presets, the craft sprites and the
  // course's panel.
  e.sight_score = [](int32_t lateral, int32_t vertical, int32_t depth) {
    const int64_t score = int64_t{Dos94_TRANSFM2_getscreenx(lateral, depth)} +
                          Dos94_TRANSFM2_getscreeny(vertical, depth) - g_flightVpHeight / 2 - g_projOffsetY -
                          g_flightVpWidth / 2;
    return static_cast<int32_t>(static_cast<uint32_t>(score));
  };
  e.set_detail_level = Dos94_user_setdetaillevel;
  e.restore_craft_sprites = Dos94Panel_RestoreCraftSprites;
  e.training_panel = Dos94_gate_trainingupdatecrt;
  e.ion_exhausted = Dos94Panel_IonExhausted;
  // Its models. The hit tests read the DOS model slots, their components'
  // LOD records (whose shape views are the catalogue's decoded shapes),
  // faces and vertices.
  e.model_ensure = [](uint16_t type, char* message, size_t capacity) -> int32_t {
    return Dos94Models_Ensure(type, message, capacity);
  };
  e.assets_1993 = [] { return Dos94Assets_Version() == 2 ? 1 : 0; };
  e.component_count = [](uint16_t type) -> int32_t {
    const Dos94ModelSlot* model = Dos94Assets_Model(type);
    return model ? model->damageableComponents : -1;
  };
  e.component_end = [](uint16_t type) -> int32_t {
    const Dos94ModelSlot* model = Dos94Assets_Model(type);
    return model ? model->componentStates : -1;
  };
  e.init_components = Dos94_create_initcomponents;
  e.init_closed_folds = Dos94_create_initclosedfolds;
  static_assert(sizeof(Dos94LodRecord) == DOS94_COLLIDE_RECORD_BYTES && offsetof(Dos94LodRecord, shape) == DOS94_COLLIDE_VIEW_OFFSET &&
                    offsetof(Dos94Shape, faceCount) == DOS94_COLLIDE_VIEW_FACES &&
                    offsetof(Dos94Shape, bounds) == DOS94_COLLIDE_VIEW_BOX,
                "the hit tests read the catalogue's records as they are");
  e.component = [](uint16_t type, int32_t component, uint32_t* count) -> const uint8_t* {
    uint16_t n = 0;
    const Dos94LodRecord* lods = component < 0 ? nullptr : Dos94Models_ComponentLods(type, static_cast<uint32_t>(component), &n);
    if (count) *count = lods ? n : 0;
    return reinterpret_cast<const uint8_t*>(lods);
  };
  e.face = [](const uint8_t* view, uint32_t n, Dos94CollideFace* out) {
    Dos94ShapeFace face = {};
    if (!view || !out || !Dos94Models_Face(reinterpret_cast<const Dos94Shape*>(view), n, &face)) return 0;
    const uint8_t* list = Dos94Assets_Data(face.list);
    *out = {{face.normal[0], face.normal[1], face.normal[2]}, face.vertexCount, list, list ? face.list.size : 0};
    return 1;
  };
  e.vertex = [](const uint8_t* view, uint32_t n, int16_t out[3]) {
    return view ? Dos94Models_Vertex(reinterpret_cast<const Dos94Shape*>(view), n, out) : 0;
  };
  // Its world: the boxes, the hit test on the shape whose box was asked
  // for just before, the trench cell key, the gate opening and the dot
  // products' clamp.
  e.bounds = [](uint16_t type, int32_t mesh, int16_t box[6]) {
    return mesh >= 0 && Dos94World_Bounds(type, static_cast<uint32_t>(mesh), box) ? 1 : 0;
  };
  e.hit = [](const int16_t*, int32_t x, int32_t y, int32_t z, int special, int32_t offset[3]) {
    if (!Dos94World_Hit(Dos94World_BoundsShape(), x, y, z, special)) return 0;
    offset[0] = g_collisionHitOffsetX, offset[1] = g_collisionHitOffsetY, offset[2] = g_collisionHitOffsetZ;
    return 1;
  };
  e.trench_key = [](uint16_t cell_y) { return static_cast<uint16_t>(Dos94World_TrenchKey(cell_y)); };
  e.gate_plane_test = Dos94_gate_TestGatePlaneCollision;
  e.clamp_dot = Dos94World_ClampDot;
  // Large ships: damage, explosions and the corvette's turret component.
  e.damage_component = Dos94_starship_damagecomponent;
  e.partial_explosion = Dos94_starship_createstarshipexplo__partial;
  e.final_explosion = Dos94_starship_createstarshipexplo;
  e.gun_component = Dos94_corvetteguncomponent;
  // The jump: the wing sound and the streak on the DOS mesh, which grows
  // in the jump's third phase (0) and shrinks in its fifth.
  e.tessfold_sound = Dos94Hyperspace_TessfoldSound;
  e.hyperspace_init = Dos94Hyperspace_Init;
  e.hyperspace_streak = [](int32_t phase) { Dos94Hyperspace_Streak(phase == 0 ? 1 : 0); };
  return e;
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

// The DOS engine as the shared flight code reaches it: its display,
// projection, drawing, cockpit, radar, models and hit tests.
void KsDosFlightLinks_Bind(bool bind) {
  BIND(KsDosEngine_Register, bind, DosEngine);
}
