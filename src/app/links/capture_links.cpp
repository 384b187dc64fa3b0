#include "app/links/capture_links.h"

#include <cstdint>
#include <cstring>

#include "app/links/link_install.h"
#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_grimhold.h"
#include "dos94/flight/dos94_models.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/course/gate.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/station/grimhold.h"
#include "game98/flight/station/grimhold_draw.h"
#include "game98/maths/transfm2.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_hyperspace_streak.h"
#include "game98/render/flight_light.h"
#include "game98/render/flight_palette.h"
#include "game98/render/flight_starfield.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_damage.h"
#include "game98/render/rtsvga2.h"
#include "game98/world/feinput.h"
#include "game98/world/festring.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "port/flight/flight_frame.h"
#include "port/legacy/startup_settings.h"
#include "port/present/capture_source.h"
#include "port/present/render_dos_assets.h"
#include "port/present/display.h"
#include "port/world/flight_world.h"

namespace {

// What the frame capture reads of the 1998 flight: its display and scene
// values (among them the flight font in use, which every captured glyph
// needs), its camera, player and course state, and its lighting and detail
// switches, with the object types, the damage animation, the battle
// station's layout and the cockpit's 16-bit colours.
void ReadCaptureDisplay(KsCaptureDisplay* out) {
  *out = {};
  out->screen_width = static_cast<uint16_t>(g_flightScreenWidth);
  out->screen_height = static_cast<uint16_t>(g_flightScreenHeight);
  out->hardware_3d = g_useHardware3D ? 1 : 0;
  out->bytes_per_pixel = g_flightBytesPerPixel == 2 ? 2 : 1;
  out->format_555 = g_pixelFormatCode == 555 ? 1 : 0;
  out->viewport_x = g_flightVpX, out->viewport_y = g_flightVpY;
  out->viewport_width = g_flightVpWidth, out->viewport_height = g_flightVpHeight;
  out->centre_x = g_flightVpCenterX, out->centre_y = g_flightVpCenterY;
  out->projection_offset_y = g_projOffsetY;
  out->projection_scale = g_projScaleInt;
  out->aspect = g_projAspectY;
  const int32_t rows[9] = {g_camMatR0_X, g_camMatR0_Y, g_camMatR0_Z, g_camMatR1_X, g_camMatR1_Y,
                           g_camMatR1_Z, g_camMatR2_X, g_camMatR2_Y, g_camMatR2_Z};
  for (int i = 0; i < 9; ++i) out->view_matrix[i] = static_cast<int16_t>(rows[i]);
  out->clip_left = g_flightClipLeft, out->clip_top = g_flightClipTop;
  out->clip_right = g_flightClipRight, out->clip_bottom = g_flightClipBottom;
  out->brightness_q8 = g_flightBrightnessScaleQ8;
  out->software_palette = g_swPalette;
  out->text_palette = g_flightTextPalette;
  out->cursor_x = g_flightCursorX, out->cursor_y = g_flightCursorY;
  out->font_tier = g_flightFontTier;
  out->text_colour = g_flightTextColorIndex;
  out->background_colour = g_flightTextBgColor;
  out->shadow_colour = g_flightTextShadowColor;
  out->shadow_enabled = g_flightTextShadowEnabled ? 1 : 0;
  out->bracket_offset_count = static_cast<uint8_t>(g_flightBracketOffsetCount > 255 ? 255 : g_flightBracketOffsetCount);
  out->star_density = g_starDensity;
  const uint16_t counts[6] = {g_backdropPositiveYCount, g_backdropNegativeYCount, g_backdropPositiveXCount,
                              g_backdropNegativeXCount, g_backdropPositiveZCount, g_backdropNegativeZCount};
  std::memcpy(out->backdrop_counts, counts, sizeof counts);
  out->backdrop_types = g_backdropModelTypes;
  out->backdrop_directions = g_backdropPackedDirections;
  out->random_pairs = &g_flightRandomPairs[0][0];
  out->oscillator = static_cast<uint8_t>(g_flightOscillator.value);
}

void ReadCaptureFlightState(KsCaptureFlightState* out) {
  const KsFlightCameraState& camera = g_flightCamera;
  std::memcpy(out->eye, camera.eye, sizeof out->eye);
  out->camera_target = camera.target;
  out->panel_view = camera.panelView;
  out->chase = camera.chase != 0 ? 1 : 0;
  out->replay_view_mode = g_replayviewmode;
  const uint16_t player = g_playerFlightState.slot;
  out->player_slot = g_playerFlightState.object && player < FLIGHTOBJ_SLOTS ? player : (uint16_t)0xFFFF;
  // The cockpit is shown while the player has not ejected.
  out->player_view = g_playerFlightState.ejected;
  out->hyperspace = g_hyperspaceflag;
  out->hyperspace_elapsed = g_playerHyperspaceElapsedTicks;
  out->streak_length = g_hyperspaceStreakLength;
  out->surface_mode = g_grimholdSurfaceModeActive ? 1 : 0;
  out->mission_running = g_missionRuntimeState.flightEndState == 3 ? 1 : 0;
  out->debris_start = KS_FIRST_DEBRIS_SLOT, out->debris_end = KS_OBJECT_SLOT_END;
  out->resolved[0] = g_resolvedWorldX, out->resolved[1] = g_resolvedWorldY, out->resolved[2] = g_resolvedWorldZ;
  out->checkpoint_blink = g_provingGroundsCheckpointBlinkTicks;
}

void ReadCaptureLook(KsCaptureLook* out) {
  *out = {};
  out->light[0] = g_modelLightDirectionX, out->light[1] = g_modelLightDirectionY, out->light[2] = g_modelLightDirectionZ;
  out->local_lights_level = g_localLightsLevel;
  out->ship_detail = static_cast<uint16_t>(g_shipDetailValue);
  out->ship_detail_polygons = g_shipDetailPolyCount;
  out->starship_detail = g_starshipDetail;
  out->station_detail = g_grimholdDetailLevel;
  out->surface_detail_limit = g_surfaceObjectDetailLimit;
  out->trench_detail_limit = g_trenchObjectDetailLimit;
  out->target_highlight = g_targetHighlightObjectAndBlinkBits;
  out->detail_preset = g_flightGraphicsDetailPreset;
  out->gouraud_mask = static_cast<uint8_t>(g_gouraudEnableMask);
  out->markings = g_drawMarkingsFlag ? 1 : 0;
  out->engine_glow = g_engineGlowEnabled ? 1 : 0;
  out->debris = g_debrisEnabled ? 1 : 0;
  out->backdrops = g_backdropsEnabled ? 1 : 0;
  out->directional_lighting = g_dirLightingEnabled ? 1 : 0;
  out->light_to_object_space = g_transformLightDirectionToObjectSpace ? 1 : 0;
}

// The battle station as the capture lays it out: its placement and health
// lists, the built-in models' faces and tables, its detail sizes and its
// damage table.
KsCaptureStation Station(void) {
  static_assert((uint32_t)GRIMHOLD_SURFACE_CLASSES == (uint32_t)KS_CAPTURE_SURFACE_PLACEMENTS &&
                    (uint32_t)GRIMHOLD_TRENCH_CLASSES == (uint32_t)KS_CAPTURE_TRENCH_PLACEMENTS,
                "a placement list per class");
  static_assert(sizeof g_grimholdDetailScreenSizeScale == 16 && sizeof g_surfaceCellDamageStates == 64 * 16,
                "the capture's sizes");
  KsCaptureStation station = {};
  for (uint32_t i = 0; i < GRIMHOLD_SURFACE_CLASSES; ++i)
    station.placements[i] = g_surfacePlacementLists[i], station.health[i] = g_surfaceHealthLists[i];
  for (uint32_t i = 0; i < GRIMHOLD_TRENCH_CLASSES; ++i) {
    station.placements[GRIMHOLD_SURFACE_CLASSES + i] = g_trenchPlacementLists[i];
    station.health[GRIMHOLD_SURFACE_CLASSES + i] = g_trenchHealthLists[i];
  }
  station.surface_face = g_grimholdSurfaceFace;
  station.trench_face = g_grimholdTrenchFaces;
  station.vertices = g_grimholdBuiltInVertices;
  station.vertex_count = GRIMHOLD_BUILT_IN_VERTICES;
  station.coordinates = g_grimholdBuiltInCoordinates;
  station.coordinate_count = GRIMHOLD_BUILT_IN_COORDINATES;
  station.detail_scales = reinterpret_cast<const uint8_t*>(g_grimholdDetailScreenSizeScale);
  station.surface_min_size = g_surfaceDetailMinProjectedSize;
  station.special_min_size = g_surfaceSpecialDetailMinProjectedSize;
  station.cells = reinterpret_cast<const uint8_t*>(g_surfaceCellDamageStates);
  return station;
}

// The DOS hyperspace streak's two words: those 2 and 8 bytes into the
// engine's resident hyperspace-line mesh.
int DosHyperstarWords(uint16_t* low, uint16_t* high) {
  Dos94Shape shape = {};
  int16_t a = 0, b = 0;
  if (!Dos94Models_Hyperstar(&shape) || !Dos94Models_ReadWord(shape.payload, (uint64_t)shape.mesh + 2, &a) ||
      !Dos94Models_ReadWord(shape.payload, (uint64_t)shape.mesh + 8, &b))
    return 0;
  *low = (uint16_t)a;
  *high = (uint16_t)b;
  return 1;
}

// A craft definition's count for the pose: the definition's engine count
// (1, 2 or 4). The pose carries as many engine levels as this says, and the
// engine glows average that many; 0 for a row outside the table.
int CaptureHardpointCount(int definition) {
  const KsCraftTypeDef* row = spec_definition(definition);
  return row ? row->engineCount : 0;
}

}  // namespace

// The readers join the capture's record beside the object readers the
// flight's modules bind themselves; taking them out leaves those alone.
void KsCaptureLinks_BindReaders(bool bind) {
  static const KsCaptureStation kStation = Station();
  KsCaptureSource source = *KsCaptureSource_Get();
  if (bind) {
    source.station = &kStation;
    source.build_palette16 = FlightPalette_Build16BppRange;
    source.display = ReadCaptureDisplay;
    source.flight_state = ReadCaptureFlightState;
    source.look = ReadCaptureLook;
    source.model_types = g_modelTypeTable;
    source.damage_frames = reinterpret_cast<const uint16_t*>(g_componentDamageAnimationFrames);
    source.animation_script = anim_typescript;
    source.fragment_frames = g_fragmentSecondaryAnimationFrames.codes;
    source.fragment_frame_count = g_fragmentSecondaryAnimationFrames.count;
    source.dos_hyperstar_words = DosHyperstarWords;
    source.dos_trench_colours = &Dos94_trenchSurfaceColors[0][0];
    source.hardpoint_count = CaptureHardpointCount;
  } else {
    if (source.dos_hyperstar_words == DosHyperstarWords) source.dos_hyperstar_words = nullptr;
    if (source.dos_trench_colours == &Dos94_trenchSurfaceColors[0][0]) source.dos_trench_colours = nullptr;
    if (source.hardpoint_count == CaptureHardpointCount) source.hardpoint_count = nullptr;
    if (source.display == ReadCaptureDisplay) source.display = nullptr;
    if (source.flight_state == ReadCaptureFlightState) source.flight_state = nullptr;
    if (source.look == ReadCaptureLook) source.look = nullptr;
    if (source.station == &kStation) source.station = nullptr;
    if (source.build_palette16 == FlightPalette_Build16BppRange) source.build_palette16 = nullptr;
    if (source.model_types == g_modelTypeTable) source.model_types = nullptr;
    if (source.damage_frames == reinterpret_cast<const uint16_t*>(g_componentDamageAnimationFrames))
      source.damage_frames = nullptr;
    if (source.animation_script == anim_typescript) source.animation_script = nullptr;
    if (source.fragment_frames == g_fragmentSecondaryAnimationFrames.codes) {
      source.fragment_frames = nullptr;
      source.fragment_frame_count = 0;
    }
  }
  KsCaptureSource_Bind(&source);
}

namespace {

// The DOS engine's models as the capture's normaliser reads them: the slot's
// decoded header, its component states, remap and catalogue bytes, and the
// engine's own readers of meshes, faces and the component tree. The views
// point into the engine's store and into the scratch below; the normaliser
// copies everything before the engine runs again.
KsDosLodEntry g_dosLodScratch[KS_DOS_MAX_LODS];
KsDosComponentStateView g_dosStateScratch[KS_DOS_COMPONENT_STATES];

// The LOD entries of a record table; 0 past the normaliser's limit.
int DosLods(const Dos94LodRecord* records, uint32_t count, KsDosModelView* out) {
  if (count > KS_DOS_MAX_LODS || (count && !records)) return 0;
  for (uint32_t i = 0; i < count; ++i) g_dosLodScratch[i] = {records[i].distance, &records[i].shape};
  out->lod_count = count;
  out->lods = g_dosLodScratch;
  return 1;
}

int DosModel(uint32_t slot, KsDosModelView* out) {
  const Dos94ModelSlot* model = Dos94Assets_Model(slot);
  if (!model) return 0;
  *out = {};
  out->raw = Dos94Assets_Data(model->entry);
  out->raw_size = out->raw ? model->entry.size : 0;
  out->remap = model->remap;
  out->alternate = Dos94Assets_Data(model->alternate);
  out->alternate_size = out->alternate ? model->alternate.size : 0;
  out->component_states = model->componentStates;
  out->explodable = model->damageableComponents;
  if (model->components) {
    for (uint32_t i = 0; i < model->componentStates && i < KS_DOS_COMPONENT_STATES; ++i) {
      // As the DOS engine reads a row for its sprites: the two bytes after
      // the chain bytes are the sprite scale (256 in every table), the four
      // bytes and the word after them its offsets; the chain's first part
      // and length go last, as the blob's part record holds them.
      const Dos94ComponentState& state = model->components[i];
      g_dosStateScratch[i] = {state.script,
                              state.length,
                              static_cast<int16_t>(state.zero | state.one << 8),
                              state.value,
                              state.word,
                              static_cast<int16_t>(state.children | state.root << 8)};
    }
    out->states = g_dosStateScratch;
  }
  const Dos94DecodedModel* decoded = model->decoded;
  if (!decoded) return 1;
  out->has_header = 1;
  out->mode = decoded->encoding;
  out->state_count = decoded->lodSets;
  out->state_pairs = reinterpret_cast<const uint16_t*>(decoded->lodSetIndex);
  out->extra_count = decoded->bitmaps;
  out->extra_words = decoded->bitmapOffsets;
  out->component_count = decoded->nodes;
  return DosLods(decoded->records, decoded->lodRecords, out);
}

int DosShape(const void* shape, KsDosShapeView* out) {
  const auto* s = static_cast<const Dos94Shape*>(shape);
  if (!s) return 0;
  *out = {};
  out->type = s->type;
  out->byte_after_type = s->byte1;
  out->vertex_count = s->vertexCount;
  out->byte_after_vertex_count = s->type == 0xFF ? s->pointByte3 : s->edgeOrSegments;
  out->face_count = s->faceCount;
  // The header's bytes at 4 and 5 (the face count and the byte after it in
  // a polygon mesh), where the payload holds them.
  const uint8_t* payload = Dos94Assets_Data(s->payload);
  const uint64_t size = payload ? s->payload.size : 0;
  if ((uint64_t)s->mesh + 4 < size) {
    out->mesh_byte_present = 1;
    out->mesh_byte = payload[s->mesh + 4];
  }
  if (s->faceCount && (uint64_t)s->mesh + 5 < size) out->byte_after_face_count = payload[s->mesh + 5];
  out->end_offset = s->end;
  out->face_data_offset = s->faceData;
  out->face_extras_offset = s->extras;
  out->has_normals = s->normals != 0;
  std::memcpy(out->bounds, s->bounds, sizeof out->bounds);
  return 1;
}

int DosNormal(const void* shape, uint32_t index, int16_t out[3]) {
  const auto* s = static_cast<const Dos94Shape*>(shape);
  if (!s || !s->normals) return 0;
  for (uint32_t k = 0; k < 3; ++k)
    if (!Dos94Models_ReadWord(s->payload, (uint64_t)s->normals + 6 * (uint64_t)index + 2 * k, &out[k])) return 0;
  return 1;
}

int DosFace(const void* shape, uint32_t index, KsDosFaceView* out) {
  const auto* s = static_cast<const Dos94Shape*>(shape);
  Dos94ShapeFace face = {};
  if (!s || !Dos94Models_Face(s, index, &face)) return 0;
  *out = {};
  for (int k = 0; k < 3; ++k) out->words[k] = (uint16_t)face.normal[k];
  out->colour = face.colour;
  out->flag7 = face.flag7;
  out->flag6 = face.flag6;
  out->list = Dos94Assets_Data(face.list);
  out->list_size = out->list ? (uint32_t)face.list.size : 0;
  out->list_offset = (uint16_t)(face.list.offset - s->payload.offset);
  return 1;
}

int DosProjectile(uint32_t slot, KsDosModelView* out) {
  *out = {};
  uint16_t count = 0;
  const Dos94LodRecord* records = Dos94Models_ProjectileLods(slot, &count);
  if (!records || !count || !DosLods(records, count, out)) return 0;
  out->raw = Dos94Assets_Data(records[0].shape.payload);
  out->raw_size = out->raw ? records[0].shape.payload.size : 0;
  return 1;
}

int DosHyperstar(KsDosModelView* out) {
  static Dos94Shape shape;
  static KsDosLodEntry lod;
  *out = {};
  if (!Dos94Models_Hyperstar(&shape)) return 0;
  lod = {DOS94_LOD_LAST, &shape};
  out->lod_count = 1;
  out->lods = &lod;
  out->raw = Dos94Assets_Data(shape.payload);
  out->raw_size = out->raw ? shape.payload.size : 0;
  return 1;
}

}  // namespace

// The DOS engine's models for the capture's DOS assets.
void KsCaptureLinks_BindDosModels(bool bind) {
  BIND(KsRenderDosAssets_Bind, bind, [] {
    KsRenderDosSource s = {};
    s.model = DosModel;
    s.shape = DosShape;
    s.vertex = [](const void* shape, uint32_t index, int16_t out[3]) {
      return Dos94Models_Vertex(static_cast<const Dos94Shape*>(shape), index, out);
    };
    s.normal = DosNormal;
    s.face = DosFace;
    s.component_node = [](uint32_t slot, uint32_t index, uint8_t out[16]) {
      Dos94ComponentNode node = {};
      if (!Dos94Models_ComponentNode(slot, index, &node)) return 0;
      static_assert(sizeof node == 16, "a component node is 16 bytes");
      std::memcpy(out, &node, sizeof node);
      return 1;
    };
    s.projectile = DosProjectile;
    s.hyperstar = DosHyperstar;
    s.asset_edition = [] { return (int)Dos94Assets_Version(); };
    return s;
  });
}
