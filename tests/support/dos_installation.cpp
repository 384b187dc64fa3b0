#include "support/dos_installation.h"

#include <array>
#include <cstdio>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_raster.h"
#include "support/blast_archive.h"
#include "support/cockpit_panel_files.h"
#include "support/dos_frontend_libraries.h"
#include "support/dos_shape.h"
#include "support/flight_installation.h"

namespace vantis_test {

static std::string Str(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<uint8_t> DosFontFile(bool tiny) {
  // Each glyph record is exactly its width and height bytes and two bytes a
  // row, as the modern cockpit's font decoder reads the fonts too.
  const int glyphs = tiny ? 64 : 63, stride = tiny ? 16 : 12, height = (stride - 2) / 2;
  std::vector<uint8_t> out(static_cast<size_t>(glyphs * stride), 0);
  for (int g = 0; g < glyphs; ++g) {
    uint8_t* glyph = &out[static_cast<size_t>(g * stride)];
    glyph[0] = static_cast<uint8_t>(3 + g % 4);
    glyph[1] = static_cast<uint8_t>(height);
    for (int r = 0; r < height; ++r) {
      const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - glyph[0]));
      glyph[2 + 2 * r] = static_cast<uint8_t>(((g + 1) * (r + 1)) & mask);
    }
  }
  return out;
}

std::vector<uint8_t> DosPalettePack() {
  std::vector<uint8_t> out;
  for (int i = 0; i < 192; ++i)
    out.insert(out.end(), {static_cast<uint8_t>(i % 64), static_cast<uint8_t>(63 - i % 64), static_cast<uint8_t>((3 * i) % 64)});
  return out;
}

void AddDosFlightFiles(FileTree* tree, const std::vector<int>& slots, const std::vector<bool>& polygon, bool edition93) {
  tree->Put("TINY.FNT", Str(DosFontFile(true)));
  tree->Put("MICRO.FNT", Str(DosFontFile(false)));
  tree->Put("VGA.PAC", Str(DosPalettePack()));
  tree->Put("RESOURCE/SPECIES.VRF", Str(SpeciesLibrary(slots, polygon, edition93)));
  tree->Put("RESOURCE/DORVAN.CFT", Str(DorvanFile(DosSmallPolygonModel(edition93))));
}

// A row of `count` pixels of one colour in 253 codes (at most 256 each).
static void Run(std::vector<uint8_t>* out, int count, uint8_t colour) {
  while (count > 0) {
    const int n = count > 256 ? 256 : count;
    out->insert(out->end(), {253, static_cast<uint8_t>(n - 1), colour});
    count -= n;
  }
}

// The first row of the DOS flight's message band (its separator line).
constexpr int kMessageBandTop = 189;

std::vector<uint8_t> DosViewFile(uint8_t colour, int open_left, int open_top, int open_width, int open_height,
                                 int rows, const std::vector<uint8_t>& row) {
  std::vector<uint8_t> picture;
  for (int y = 0; y < 200; ++y) {
    if (y) picture.push_back(254);
    if (y >= kMessageBandTop) {
      // The message band: the cockpit's message lines own it (they clear it
      // before every view change, which a picture over it would hide).
      Run(&picture, 320, 253);
    } else if (y >= open_top && y < open_top + open_height) {
      Run(&picture, open_left, colour);
      Run(&picture, open_width, 253);
      Run(&picture, 320 - open_left - open_width, colour);
    } else {
      Run(&picture, 320, colour);
    }
  }
  picture.push_back(255);
  return PanelVrfFile({{"PANL", "PICTURE", picture}, {"MASK", "MASK", PanelMaskRows(rows, row)},
                       {"PLTT", "COLOURS", PanelPalette()}});
}

void AddDosCockpit(FileTree* tree, const std::string& cockpit, const std::string& set) {
  CockpitIntFile definition;
  definition.views[0] = {1, cockpit + "F", 0, 0, 320, 150, "FORWARD"};
  definition.views[1] = {2, cockpit + "L", 0, 0, 320, 100, "LEFT"};
  definition.views[2] = {131, "", 0, 0, 0, 0, ""};
  definition.views[3] = {2, cockpit + "R", 60, 10, 200, 120, "RIGHT"};
  definition.views[4] = {195, "", 0, 0, 0, 0, ""};
  definition.views[5] = {150, "", 0, 0, 0, 0, ""};
  definition.views[17] = {1, cockpit + "T", 0, 0, 320, 150, "TITLE"};
  definition.views[18] = {2, cockpit + "B", 0, 0, 0, 0, ""};
  definition.views[19] = {1, cockpit + "S", 0, 0, 320, 150, "SIGHT"};
  definition.layouts[0] = {0x144, 0x0A05, 0x0B, 0x77};
  // The other instruments sit in the panel below the view, as a cockpit's
  // do: one left at (0, 0) would be drawn inside the view, which the DOS
  // frame paints over in its next frame while the cockpit capture keeps it.
  // The DOS engine reads x (u16), y (u8) and the first sprite (the next
  // byte): here 0.
  for (int k = 1; k < 75; ++k)
    definition.layouts[k] = {static_cast<int16_t>(8 + (k % 12) * 25), static_cast<int16_t>(152 + (k / 12) * 6), 0, 0};
  definition.set_name = set;
  definition.count_a = 2, definition.count_b = 1;
  const std::vector<uint8_t> open = {1, 0, 64};
  tree->Put("CP/" + cockpit + ".INT", Str(definition.Build()));
  tree->Put("CP/PARTS.PNL", Str(PanelSpriteRecords(std::vector<std::vector<uint8_t>>(111, PanelSolidSprite(2, 1, 9)))));
  tree->Put("CP/" + set + ".PNL", Str(PanelSpriteRecords(std::vector<std::vector<uint8_t>>(3, PanelSolidSprite(3, 1, 4)))));
  tree->Put("CP/CAMERAP.PNL", Str(PanelSpriteRecords(std::vector<std::vector<uint8_t>>(38, PanelSolidSprite(2, 2, 6)))));
  for (const char* view : {"F", "T", "S"})
    tree->Put("CP/" + cockpit + view + ".VRF", Str(DosViewFile(20, 0, 0, 320, 150, 150, open)));
  tree->Put("CP/" + cockpit + "L.VRF", Str(DosViewFile(21, 0, 0, 320, 100, 100, {1, 100, 100, 120})));
  tree->Put("CP/" + cockpit + "R.VRF", Str(DosViewFile(22, 60, 10, 200, 120, 120, {2, 50, 150})));
  tree->Put("CP/FILM.VRF", Str(DosViewFile(23, 0, 8, 320, 123, 123, open)));
  tree->Put("CP/CAMERA.VRF", Str(DosViewFile(24, 0, 17, 320, 135, 135, open)));
}

// The small model as slot `slot` of the selected edition needs it: a LOD
// set for every shape its component scripts show and a component tree
// leaf for each part the draw order lists (its damageable components), as
// the installations' own models carry, `lit` or not. Slots without a
// component table keep the two-part model.
static std::vector<uint8_t> SlotModel(uint32_t slot, bool edition93, bool lit) {
  const Dos94ModelTemplate* t = Dos94Assets_Template(slot);
  if (!t->components) return DosSmallPolygonModel(edition93, 2, 2, lit);
  uint32_t sets = 1;
  for (uint32_t r = 0; r < t->componentStates; ++r)
    for (uint32_t i = 0; i < t->components[r].length; ++i)
      if (t->components[r].script[i] < 0x8000 && t->components[r].script[i] + 1u > sets)
        sets = t->components[r].script[i] + 1u;
  return DosSmallPolygonModel(edition93, sets, t->damageableComponents ? t->damageableComponents : 1, lit);
}

// Blocks of one material as one mesh, each given by its two corners in
// model units (a model unit is half a world unit). Mesh type 0x81 keeps the
// mesh in the object's own axes, so it is lit and a course gate's parts take
// their checkpoint colours.
static DosMeshSpec DosBlocks(const std::vector<std::array<int16_t, 6>>& blocks, uint8_t material) {
  DosMeshSpec m;
  m.type = 0x81;
  const DosMeshSpec cube = DosCubeMesh(1, material);
  for (size_t k = 0; k < blocks.size(); ++k) {
    const std::array<int16_t, 6>& b = blocks[k];
    for (size_t v = 0; v < cube.vertices.size(); ++v) {
      std::array<int16_t, 3> corner;
      for (int a = 0; a < 3; ++a) corner[a] = cube.vertices[v][a] > 0 ? b[3 + a] : b[a];
      m.vertices.push_back(corner);
      m.normals.push_back(cube.normals[v]);
    }
    for (DosMeshFace f : cube.faces) {
      for (uint8_t& v : f.vertices) v = static_cast<uint8_t>(v + 8 * k);
      for (uint8_t& e : f.edges) e = static_cast<uint8_t>(e + 12 * k);
      m.faces.push_back(f);
    }
  }
  m.edge_count = static_cast<uint8_t>(12 * blocks.size());
  return m;
}

// A square frame round the model's z axis: outer and inner half-sides and
// half its depth, in model units.
static std::vector<std::array<int16_t, 6>> DosFrame(int16_t outer, int16_t inner, int16_t depth) {
  const int16_t o = outer, i = inner, d = depth;
  return {{static_cast<int16_t>(-o), static_cast<int16_t>(-o), static_cast<int16_t>(-d), o, static_cast<int16_t>(-i), d},
          {static_cast<int16_t>(-o), i, static_cast<int16_t>(-d), o, o, d},
          {static_cast<int16_t>(-o), static_cast<int16_t>(-i), static_cast<int16_t>(-d), static_cast<int16_t>(-i), i, d},
          {i, static_cast<int16_t>(-i), static_cast<int16_t>(-d), o, i, d}};
}

std::vector<uint8_t> DosGateModel(bool edition93, bool finish) {
  const uint32_t encoding = edition93 ? kDos1993 : kDos1994;
  auto part = [encoding](const std::vector<std::array<int16_t, 6>>& blocks, uint8_t material) {
    std::vector<uint8_t> bytes = DosMeshBytes(DosBlocks(blocks, material), encoding);
    bytes.insert(bytes.end(), {0, 0});  // no markings
    return DosLodTable({{DOS_LOD_LAST, bytes}});
  };
  // Half-sides in model units (twice the world's): the frames' outer
  // half-sides 1,920, 1,440 and 960, their inner ones 480 less (the
  // innermost opening 480 world units across), each 240 deep.
  const int16_t depth = 120;
  std::vector<std::vector<uint8_t>> tables = {
      part({{-1920, -2400, -240, 1920, -1920, 240}}, kDosGateBaseMaterial)};
  if (finish) {
    tables.push_back(part(DosFrame(1920, 1200, depth), kDosGateLampMaterial));
  } else {
    for (int16_t outer : {1920, 1440, 960})
      tables.push_back(part(DosFrame(outer, static_cast<int16_t>(outer - 480), depth), kDosGateLampMaterial));
    // The six guns: blocks on the outer frame's corners and sides.
    for (int k = 0; k < 6; ++k) {
      const int16_t x = static_cast<int16_t>(k % 2 ? 2080 : -2080), y = static_cast<int16_t>(1920 * (k / 2 - 1));
      tables.push_back(part({{static_cast<int16_t>(x - 160), static_cast<int16_t>(y - 160), -160,
                              static_cast<int16_t>(x + 160), static_cast<int16_t>(y + 160), 160}},
                            kDosGateGunMaterial));
    }
  }
  return DosPolygonModel(edition93, edition93 ? std::vector<std::array<int16_t, 8>>{}
                                              : std::vector<std::array<int16_t, 8>>{{0, 0, 0, 0, 0, 0, 0, 0}},
                         tables);
}

std::set<int> DosMaterialShades(int material) {
  uint8_t table[780];
  Dos94Raster_MaterialTable(table);
  return std::set<int>(table + 16 * (material - 1), table + 16 * material);
}

FileTree DosFlightInstallation(bool edition93, const MissionFile& mission, bool lit_craft) {
  // The slots that own an archive entry come from the edition's table.
  Dos94Assets_Select(edition93 ? 2 : 0);
  const std::vector<std::vector<uint8_t>> rows(7, std::vector<uint8_t>(9, 5));
  const std::vector<uint8_t> sprite = DosSpriteImage(-4, -3, 4, 3, 0, rows);
  const std::vector<uint8_t> bitmaps = DosBitmapSet({sprite, sprite});
  std::vector<SpeciesEntry> entries;
  for (uint32_t s = 0; s < DOS94_MODEL_SLOTS; ++s) {
    const Dos94ModelTemplate* t = Dos94Assets_Template(s);
    if (t->alias || !t->flags || s == DOS94_EXPANSION_SLOT) continue;
    char name[9];
    std::snprintf(name, sizeof name, "M%03u", s);
    if (s >= kDosGateFinishSlot && s <= kDosGateLastSlot)
      entries.push_back({edition93 ? "CRFT" : "CPLX", name,
                         SpeciesPolygonPayload(DosGateModel(edition93, s == kDosGateFinishSlot))});
    else if (t->flags & DOS94_MODEL_POLYGON)
      entries.push_back({edition93 ? "CRFT" : "CPLX", name, SpeciesPolygonPayload(SlotModel(s, edition93, lit_craft))});
    else
      entries.push_back({edition93 ? "BTMP" : "BMAP", name, bitmaps});
  }
  const std::vector<uint8_t> expansion = SlotModel(DOS94_EXPANSION_SLOT, edition93, lit_craft);
  Dos94Assets_Select(0);
  FileTree tree;
  AddDosFlightFiles(&tree, {}, {}, edition93);
  tree.Put("RESOURCE/SPECIES.VRF", Str(SpeciesArchive(entries)));
  tree.Put("RESOURCE/DORVAN.CFT", Str(DorvanFile(expansion)));
  // The player's craft names its cockpit after itself.
  AddDosCockpit(&tree, "KESTRA", "KESTRAP");
  tree.Put("RESOURCE/BLAST.VRF", VrfBytes(BlastArchive({})));
  tree.Put("MISSION/FLIGHT1.KSI", Str(mission.Bytes()));
  return tree;
}

const char kDosSurfaceMission[] = "SURFACE1";
const char kDosTrenchMission[] = "TRENCH1";
const char kDosCourseMission[] = "COURSE1";

MissionFile DosSurfaceMission() {
  MissionFile mission = FlightBattleMission();
  mission.surface = 1;
  mission.groups[kFlightPlayerGroup].z[0] = 40;  // 10,240 above the surface
  return mission;
}

MissionFile DosTrenchMission() {
  MissionFile mission = DosSurfaceMission();
  mission.groups[kFlightPlayerGroup].z[0] = -12;  // 3,072 below the surface
  return mission;
}

MissionFile DosCourseMission() {
  MissionFile mission = FlightMission();
  mission.groups.resize(1);  // the player alone
  MissionObjectRecord gate;
  gate.type = 59;  // a gate (DOS model 110)
  // On the player's course: the training craft leaves its launch climbing
  // up the world's y axis, 30,000 up it when the player takes the controls.
  gate.x = 0, gate.y = 188, gate.z = 0;
  gate.orient[0] = 128, gate.orient[1] = 128;  // its opening across the player's course
  // The next gate, off the player's course: its window (2,400 to either
  // side of its centre) lies wholly right of it.
  MissionObjectRecord next = gate;
  next.x = 24, next.y = 252;
  // The finish gate (DOS model 109), as far left: two minutes on the clock.
  MissionObjectRecord finish = next;
  finish.type = 58;
  finish.x = -24, finish.count = 2;
  mission.objects = {gate, next, finish};
  return mission;
}

// The missions, briefings and library entries of the special worlds, as
// both DOS game installations hold them (the library under `library`).
static void AddSpecialWorldMissions(FileTree* tree, const std::string& library) {
  const std::string briefing = Str(FlightBriefing());
  tree->Put("MISSION/" + std::string(kDosSurfaceMission) + ".KSI", Str(DosSurfaceMission().Bytes()));
  tree->Put("MISSION/" + std::string(kDosSurfaceMission) + ".BRF", briefing);
  tree->Put("MISSION/" + std::string(kDosTrenchMission) + ".KSI", Str(DosTrenchMission().Bytes()));
  tree->Put("MISSION/" + std::string(kDosTrenchMission) + ".BRF", briefing);
  tree->Put("MISSION/" + std::string(kDosCourseMission) + ".KSI", Str(DosCourseMission().Bytes()));
  tree->Put(library, FlightMissionLibrary({{kDosSurfaceMission, "Station surface", "Over the battle station"},
                                           {kDosTrenchMission, "Station trench", "Down the trench"}},
                                          {{kDosCourseMission, "Gate course", "Through the gates"}}));
}

FileTree Ks94GameInstallation(const MissionFile& mission) {
  FileTree tree = Ks94Installation();
  AddDosFrontendScreens(&tree);
  // Every room the main menu leads to: a room without its library does not
  // open.
  AddDosRoomScreens(&tree);
  tree.Put("RESOURCE/PILOT.VRF", DosPilotSelectionLibraryVrf());
  tree.Put("RESOURCE/COMBAT.VRF", DosCombatLibraryVrf());
  tree.Put("RESOURCE/BRIEF.VRF", DosBriefingLibraryVrf());
  tree.Put("RESOURCE/DEBRIEF.VRF", DosDebriefLibraryVrf());
  tree.Put("RESOURCE/INFLIGHT.VRF", DosInflightLibraryVrf());
  tree.Put("RESOURCE/TOURDESK.VRF", DosTourDeskLibraryVrf());
  tree.Put("MISSION/FLIGHT1.BRF", Str(FlightBriefing()));
  AddSpecialWorldMissions(&tree, "RESOURCE/MISSIONS.VRF");
  // The installed-content markers of the three craft and tours every copy
  // has (the front end lists only the craft and tours marked).
  for (int n = 1; n <= 3; ++n) {
    tree.Put("SHIP" + std::to_string(n) + ".KID", "installed");
    tree.Put("TOUR" + std::to_string(n) + ".KID", "installed");
  }
  const FileTree flight = DosFlightInstallation(false, mission);
  for (const auto& [path, bytes] : flight.files()) tree.Put(path, bytes);
  return tree;
}

FileTree Ks93GameInstallation(const MissionFile& mission) {
  FileTree tree = Ks93Installation();
  // The 1993 edition keeps its missions in the expansion's library.
  tree.Put("MISSION/FLIGHT1.BRF", Str(FlightBriefing()));
  AddSpecialWorldMissions(&tree, "RESOURCE/DMISSION.VRF");
  const FileTree flight = DosFlightInstallation(true, mission);
  for (const auto& [path, bytes] : flight.files()) tree.Put(path, bytes);
  return tree;
}

}  // namespace vantis_test
