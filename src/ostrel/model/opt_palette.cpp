/*
 * Names the numeric types of an OPT file and reads its texture palettes, deciding which palette
 * entries are self-lit. A palette is 16 shade levels of 256 colours, each packed as 5 bits red, 6
 * green and 5 blue. The unpacking helper has no range check, so its callers test the palette and
 * index first. An entry counts as lit when it is bright enough and its colour barely changes
 * between the compared levels.
 */
#include "ostrel/model/opt_palette.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/model/opt_reader.h"

namespace {

// The value is the position in the table, so the name lists must keep their order. Other values
// give a question mark rather than null.
const char* name_from(const char* const* table, size_t count, int32_t value) {
  return value >= 0 && (size_t)value < count ? table[value] : "?";
}

struct Rgb5 {
  int32_t r, g, b;
};
Rgb5 entry_rgb(const uint16_t* palette, int32_t level, int32_t index) {
  // The packed value 0x8410 gives red 16, green 32 and blue 16.
  const uint16_t c = palette[256 * level + index];
  return {(c >> 11) & 31, (c >> 5) & 63, c & 31};
}

}  // namespace

const char* opt_node_type_name(int32_t type) {
  switch (type) {
    case -1: return "Null";
    case 0: return "NodeGroup";
    case 1: return "FaceData";
    case 3: return "MeshVertices";
    case 7: return "NodeReference";
    case 11: return "VertexNormals";
    case 13: return "TextureCoordinates";
    case 20: return "Texture";
    case 21: return "FaceGrouping";
    case 22: return "Hardpoint";
    case 23: return "RotationScale";
    case 24: return "NodeSwitch";
    case 25: return "MeshDescriptor";
    case 26: return "TextureAlpha";
    case 28: return "EngineGlow";
    default: return "?";
  }
}

const char* opt_mesh_type_name(int32_t type) {
  static const char* const kNames[] = {
      "Default",     "MainHull",     "Wing",         "Fuselage",        "GunTurret",         "SmallGun",
      "Engine",      "Bridge",       "ShieldGen",    "EnergyGen",       "Launcher",          "CommSys",
      "BeamSys",     "CommandBeam",  "DockingPlat",  "LandingPlat",     "Hangar",            "CargoPod",
      "MiscHull",    "Antenna",      "RotaryWing",   "RotaryGunTurret", "RotaryLauncher",    "RotaryCommSys",
      "RotaryBeamSys", "RotaryCommandBeam", "Hatch", "Custom",          "WeaponSys1",        "WeaponSys2",
      "PowerRegenerator", "Reactor"};
  return name_from(kNames, sizeof kNames / sizeof kNames[0], type);
}

const char* opt_hardpoint_type_name(int32_t type) {
  static const char* const kNames[] = {
      "None",          "LaserCannon",    "IonCannon",         "LanceLaser",  "IonLanceLaser", "ClusterMissile",
      "TorpedoQuench", "ShockfallMissile", "KrellTorpedo",    "AdvShockfall", "AdvKrellTorpedo",
      "AdvTorpedoQuench", "Bomb",        "BeamWeapon",        "DumbBomb",    "FireRocket"};
  return name_from(kNames, sizeof kNames / sizeof kNames[0], type);
}

// In opt_mesh_type_name 4 is GunTurret, and 20 to 25 run from RotaryWing to RotaryCommandBeam.
bool opt_mesh_type_is_rotary(int32_t type) { return type == 4 || (type >= 20 && type <= 25); }

// Level 8 in files of every version, not level 15 for the older files: the
// 1998 flight draws its version 0-2 models with level 8 as the
// texture's own colour (the hardware path's opaque texture is level 8 under
// the vertex light, and the runtime's mip levels average level-8 colours);
// its textures brighten above that level toward white (level 15 is seven
// eighths of the way there), so the modern craft read level 15 as a washed
// out grey with none of their texture's colours.
int32_t opt_palette_base_shade(const OstrelOptModel* model) {
  (void)model;
  return 8;
}

bool opt_palette_classic_lit(const uint16_t* palette, int32_t index) {
  if (!palette || index < 0 || index > 255) return false;
  auto five = [&](int32_t level) {
    const Rgb5 c = entry_rgb(palette, level, index);
    // Drops green's lowest bit so that all three channels count on a 0 to 31 scale.
    return Rgb5{c.r, c.g >> 1, c.b};
  };
  const Rgb5 base = five(0);
  // Too dark to count as lit: (3, 3, 3) gives 27 and is refused, (4, 4, 4) gives 48 and goes on.
  if (base.r * base.r + base.g * base.g + base.b * base.b <= 31) return false;
  for (int32_t level = 1; level <= 6; ++level) {
    const Rgb5 c = five(level);
    const int32_t dr = c.r - base.r, dg = c.g - base.g, db = c.b - base.b;
    // A squared distance from level 0: one channel may move by 4, giving 16, but two moving by 3
    // give 18 and fail.
    if (dr * dr + dg * dg + db * db > 16) return false;
  }
  return true;
}

bool opt_palette_index_emissive(const OstrelOptModel* model, const uint16_t* palette, int32_t index,
                                int32_t tolerance) {
  if (!palette || index < 0 || index > 255) return false;
  // A null model is treated as an older version, which compares level 15 with 8 instead of 8 with
  // 4.
  const bool old = !model || model->version < 5;
  const Rgb5 base = entry_rgb(palette, old ? 15 : 8, index);
  const Rgb5 other = entry_rgb(palette, old ? 8 : 4, index);
  // Refused as dark only if all three channels are low; green's 16 is on a 6-bit scale and matches
  // 8 on the others.
  if (base.r <= 8 && base.g <= 16 && base.b <= 8) return false;
  return std::abs(base.r - other.r) <= tolerance && std::abs(base.g - other.g) <= tolerance &&
         std::abs(base.b - other.b) <= tolerance;
}

void opt_palette_rgb(const uint16_t* palette, int32_t shade, int32_t index, uint8_t* out_red, uint8_t* out_green,
                     uint8_t* out_blue) {
  Rgb5 c{0, 0, 0};
  if (palette && shade >= 0 && shade < 16 && index >= 0 && index < 256) c = entry_rgb(palette, shade, index);
  // Rounds to the nearest value, so a result can differ from widen in the glTF texture code: red 3
  // gives 780 / 31 = 25 here and 24 there. A null palette or an argument out of range gives black.
  if (out_red) *out_red = (uint8_t)((c.r * 255 + 15) / 31);
  if (out_green) *out_green = (uint8_t)((c.g * 255 + 31) / 63);
  if (out_blue) *out_blue = (uint8_t)((c.b * 255 + 15) / 31);
}
