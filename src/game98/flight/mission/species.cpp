#include "game98/flight/mission/species.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "game98/opt/model_mesh.h"

namespace {

// A gun or hardpoint: its launch offset in the craft's local axes (side, up,
// forward) and its byte: a turret gun's arc code, a launcher's warheads.
struct Mount {
  int16_t x, y, z;
  uint8_t capacity = 0;
};

// What sets one craft kind apart from another, in the order its table below
// gives it.
struct Build {
  const char* name;
  uint8_t side;   // the default side: 0 the player's, 1 the Hegemony's
  uint8_t score;  // kill score weight
  uint8_t engines;
  int16_t front, rear;  // shields
  int16_t hull;         // hull damage that destroys it; systems fail from half of it
  int16_t speed;        // maximum speed
  uint16_t acceleration;
  uint16_t bank;
  int16_t turn;  // heading and pitch rate a second; the roll rate is 4/3 of it
  uint16_t push;  // push decay
};

// One row built up system by system: guns and turrets first, in the order
// given, from hardpoint 0, then the launchers, so that the guns are the
// craft's first hardpoint records (the turret gunners and the gun count read
// only those) and the laser systems come before the turret systems (the
// AI's fire requests go to the first laser systems).
class Row {
 public:
  explicit Row(const Build& b) {
    std::strncpy(row_.name, b.name, sizeof row_.name - 1);
    row_.defaultSide = b.side;
    row_.scoreWeight = b.score;
    row_.engineCount = b.engines;
    row_.frontShield = b.front;
    row_.rearShield = b.rear;
    row_.hullStrength = b.hull;
    row_.systemFailureThreshold = (int16_t)(b.hull / 2);
    row_.maxSpeed = b.speed;
    row_.acceleration = b.acceleration;
    row_.deceleration = 0x3000;
    row_.headingRate = b.turn;
    row_.bankFactor = b.bank;
    row_.rollRate = (int16_t)(b.turn + b.turn / 3);
    row_.pitchRate = b.turn;
    // The death spin: a fighter tumbles fast, a capital ship slowly.
    row_.maxRollRate = (uint16_t)(b.turn > 0x1000 ? 0x4000 : 0x0800);
    row_.pushDecay = b.push;
  }
  // A laser or ion system (kind 0) of the given guns.
  Row& Guns(uint8_t type, std::initializer_list<Mount> guns) { return System(type, 0, guns); }
  // A turret system (kind 2): each gun's byte is its arc code.
  Row& Turrets(uint8_t type, std::initializer_list<Mount> guns) { return System(type, 2, guns); }
  Row& Launcher(uint8_t type, std::initializer_list<Mount> hardpoints) {
    const int k = row_.launcherType[0] ? 1 : 0;
    row_.launcherType[k] = type;
    row_.launcherFirst[k] = next_;
    for (const Mount& m : hardpoints) Put(m);
    row_.launcherLast[k] = (uint8_t)(next_ - 1);
    return *this;
  }
  // A mothership's launch bay and the point its craft head for.
  Row& Bay(int16_t x, int16_t y, int16_t z, int16_t aim_x, int16_t aim_y, int16_t aim_z) {
    row_.launchX = x, row_.launchY = y, row_.launchZ = z;
    row_.aimX = aim_x, row_.aimY = aim_y, row_.aimZ = aim_z;
    return *this;
  }
  operator KsCraftTypeDef() const { return row_; }

 private:
  Row& System(uint8_t type, uint8_t kind, std::initializer_list<Mount> guns) {
    int k = 0;
    while (row_.weaponType[k]) ++k;
    row_.weaponType[k] = type;
    row_.weaponKind[k] = kind;
    row_.weaponFirst[k] = next_;
    for (const Mount& m : guns) Put(m);
    row_.weaponLast[k] = (uint8_t)(next_ - 1);
    row_.weaponLinks[k] = (uint8_t)guns.size();
    return *this;
  }
  void Put(const Mount& m) { row_.hardpoint[next_++] = {m.x, m.y, m.z, m.capacity, 0}; }

  KsCraftTypeDef row_ = {};
  uint8_t next_ = 0;
};

// Projectile types: the lasers of the two sides (a charged gun of side 0
// fires the next type by itself), the ion cannon and the two warheads.
enum : uint8_t { kLaser = 143, kHegemonyLaser = 145, kIon = 147, kTorpedo = 149, kMissile = 150 };

// Turret arcs (bits 0-1 centre yaw, 2-3 yaw half-width, 4-5 centre pitch,
// 6-7 pitch half-width, in quarter and eighth turns): all round the upper
// half, all round the lower half.
enum : uint8_t { kDorsal = 0x4C, kVentral = 0x6C };

// The craft definitions, one row per craft kind that a mission can create
// (the row of a kind is its object type less one). These values are this
// program's own, to tune here: the flight's rules fix only the weapons,
// shields, engines, acceleration, bank and push decay of the four player
// craft and the engines, acceleration and push decay of the VORR fighter.
// The rest follows what the game says of each kind:
// - maximum speed is the speed the craft's briefing pages give in TAVU
//   (Kestra 100, Palisk 80, Teslin 120, Dorvan 90; VORR fighter 100,
//   interceptor 110, bomber 80) times 9/4: the flight's rules leave the
//   speeds to us but fix the measure they are read on, and the cockpit's
//   speed readout shows speed x 29127 / 65536 (4/9), so at full throttle it
//   shows the briefing's figure; the kinds without a briefing page keep
//   their speed in the same proportion to the Kestra's. The flight's other
//   measures agree with this scale: the cockpit's readouts of speed and of
//   the power-adjusted speed limit have three digits; a speed unit carries
//   a craft 18.2 world units a second and a Kestra gains 12 of them a
//   second; a bolt flies 1,000 plus its shooter's speed for two seconds
//   (about 44,600 units from a Kestra at full speed, within the AI's laser ranges
//   of 32,768 to 57,344) and strikes for its base damage plus that speed;
//   the AI breaks off at 5,120 or 10,240 and a low-skill craft thinks every
//   472 ticks, firing when its target lies within 0x7FF of its heading and
//   pitch. Mended: these were ten times the TAVU, and between two thoughts
//   of a low-skill AI a craft flew 36,400 units, farther than its guns
//   reach, so its target never stayed in its guns' cone and the raiders of
//   a fight never hit the player; a speed limit of 1,000 did not fit its
//   readout either;
// - hull is a hundred times the pages' hull units (20, 40, 15, 60;
//   15, 20, 50); the VORR fighter, interceptor and bomber carry no shields
//   (their pages list hull only), with twin, quad and twin lasers, the
//   bomber also missiles and Krell torpedoes;
// - the score weights are those of the same kinds in the sister edition;
// - capital ships fight with turret guns (the corvette's four: the two on
//   its lower turret first, whose mesh's loss silences hardpoints 0 and 1,
//   then the two on its upper one); the cruiser, the frigate and the
//   Gravemast are motherships with a launch bay under the hull whose craft
//   fly out ahead; the AI's hangar approach and entry for them
//   (g_paiCraftTraits) are this bay and a quarter of this aim point;
// - tugs and containers are unarmed, and a container does not move.
// Rows of object types that no mission type names stay empty: no mission can
// create such a craft.
std::array<KsCraftTypeDef, SPECIES_CRAFT_DEFS> BuildDefinitions() {
  // clang-format off
  //                           name                side score eng front  rear   hull  speed acc  bank    turn    push
  static const Build kKestra   = {"KESTRA",           0,  15, 4,  2500,  2500,  2000,  225, 12, 0x6000, 0x3000, 600};
  static const Build kPalisk   = {"PALISK",           0,  10, 2,  3750,  3750,  4000,  180,  8, 0x4000, 0x2400, 450};
  static const Build kTeslin   = {"TESLIN",           0,  20, 2,  2500,  2500,  1500,  270, 16, 0x6000, 0x3800, 800};
  static const Build kDorvan   = {"DORVAN",           0,  20, 2,  5000,  5000,  6000,  203, 12, 0x5555, 0x3000, 550};
  static const Build kFighter  = {"VORR FIGHTER",     1,  10, 1,     0,     0,  1500,  225, 15,      0, 0x3400, 750};
  static const Build kInterc   = {"VORR INTERCEPTOR", 1,  15, 1,     0,     0,  2000,  248, 18,      0, 0x3800, 750};
  static const Build kBomber   = {"VORR BOMBER",      1,  15, 2,     0,     0,  5000,  180, 10,      0, 0x2400, 500};
  static const Build kAdvanced = {"VORR ADVANCED",    1,  45, 2,  2000,  2000,  3000,  270, 18,      0, 0x3c00, 800};
  static const Build kLancer   = {"ASSAULT LANCER",   1,  20, 2,  2500,  2500,  4000,  203, 10, 0x3000, 0x2800, 500};
  static const Build kShuttle  = {"SHUTTLE",          0,  20, 2,  2500,  2500,  5000,  135,  6, 0x2000, 0x1800, 300};
  static const Build kTransport= {"TRANSPORT",        0,  15, 2,  2000,  2000,  4000,  135,  6, 0x2000, 0x1800, 300};
  static const Build kTug      = {"TUG",              0,   5, 1,   500,   500,  1500,  113,  8,      0, 0x2000, 400};
  static const Build kContainer= {"CONTAINER",        0,  20, 1,     0,     0,  3000,    0,  0,      0,      0, 100};
  static const Build kFreighter= {"FREIGHTER",        0,  30, 2,  4000,  4000, 12000,   68,  3,      0, 0x0800, 200};
  static const Build kCorvette = {"CORVETTE",         0,  40, 2,  5000,  5000, 12000,  135,  5,      0, 0x0800, 200};
  static const Build kFrigate  = {"QUELLAN B",        0, 100, 2,  8000,  8000, 20000,  113,  4,      0, 0x0600, 150};
  static const Build kCruiser  = {"MAROVIAN",         0, 150, 4, 15000, 15000, 32000,   90,  3,      0, 0x0400, 100};
  static const Build kGravemast= {"GRAVEMAST",        1, 200, 4, 16000, 16000, 32000,   68,  2,      0, 0x0300, 100};
  // clang-format on
  std::array<KsCraftTypeDef, SPECIES_CRAFT_DEFS> rows = {};
  rows[0] = Row(kKestra)
                .Guns(kLaser, {{-16, 4, 40}, {16, 4, 40}, {-16, -4, 40}, {16, -4, 40}})
                .Launcher(kTorpedo, {{-8, -8, 20, 3}, {8, -8, 20, 3}});
  rows[1] = Row(kPalisk)
                .Guns(kLaser, {{-16, 0, 40}, {16, 0, 40}})
                .Guns(kIon, {{-16, -8, 40}, {16, -8, 40}})
                .Launcher(kTorpedo, {{-8, -8, 20, 4}, {8, -8, 20, 4}});
  rows[2] = Row(kTeslin).Guns(kLaser, {{-16, 0, 40}, {16, 0, 40}}).Launcher(kMissile, {{-8, -8, 20, 3}, {8, -8, 20, 3}});
  rows[3] = Row(kDorvan)
                .Guns(kLaser, {{-16, 0, 40}, {16, 0, 40}, {0, 8, 40}})
                .Guns(kIon, {{-16, -8, 40}, {16, -8, 40}, {0, -12, 40}})
                .Launcher(kTorpedo, {{-8, -8, 20, 4}, {8, -8, 20, 4}});
  rows[4] = Row(kFighter).Guns(kHegemonyLaser, {{-12, 0, 30}, {12, 0, 30}});
  rows[5] = Row(kInterc).Guns(kHegemonyLaser, {{-16, 4, 30}, {16, 4, 30}, {-16, -4, 30}, {16, -4, 30}});
  rows[6] = Row(kBomber)
                .Guns(kHegemonyLaser, {{-12, 0, 30}, {12, 0, 30}})
                .Launcher(kMissile, {{-8, -8, 20, 2}, {8, -8, 20, 2}})
                .Launcher(kTorpedo, {{-8, -12, 10, 3}, {8, -12, 10, 3}});
  rows[7] = Row(kAdvanced)
                .Guns(kHegemonyLaser, {{-16, 4, 30}, {16, 4, 30}, {-16, -4, 30}, {16, -4, 30}})
                .Launcher(kMissile, {{-8, -8, 20, 2}, {8, -8, 20, 2}});
  rows[15] = Row(kLancer)
                 .Guns(kHegemonyLaser, {{-20, 0, 40}, {20, 0, 40}, {-20, -8, 40}, {20, -8, 40}})
                 .Guns(kIon, {{-8, -12, 40}, {8, -12, 40}});
  rows[16] = Row(kShuttle).Guns(kLaser, {{-12, 0, 60}, {12, 0, 60}});
  rows[20] = Row(kTransport).Guns(kLaser, {{-12, 0, 60}, {12, 0, 60}});
  rows[23] = Row(kTug);
  rows[25] = Row(kContainer);
  rows[31] = Row(kFreighter).Turrets(kLaser, {{0, 400, 0, kDorsal}}).Turrets(kLaser, {{0, -400, 0, kVentral}});
  rows[39] = Row(kCorvette)
                 .Turrets(kLaser, {{0, -500, 1200, kVentral}, {0, -500, -1200, kVentral}})
                 .Turrets(kLaser, {{0, 500, 1200, kDorsal}, {0, 500, -1200, kDorsal}});
  rows[41] = Row(kFrigate)
                 .Turrets(kLaser, {{0, 800, 3000, kDorsal}, {0, 800, 0, kDorsal}, {0, 800, -3000, kDorsal}})
                 .Turrets(kLaser, {{0, -800, 3000, kVentral}, {0, -800, 0, kVentral}, {0, -800, -3000, kVentral}})
                 .Bay(0, -1000, 0, 0, -1000, 4000);
  rows[48] = Row(kCruiser)
                 .Turrets(kLaser, {{-3000, 2500, 8000, kDorsal},
                                   {3000, 2500, 8000, kDorsal},
                                   {-3000, 2500, -8000, kDorsal},
                                   {3000, 2500, -8000, kDorsal}})
                 .Turrets(kLaser, {{-3000, -2500, 8000, kVentral},
                                   {3000, -2500, 8000, kVentral},
                                   {-3000, -2500, -8000, kVentral},
                                   {3000, -2500, -8000, kVentral}})
                 .Bay(0, -3600, 0, 0, -3600, 14400);
  const KsCraftTypeDef gravemast =
      Row(kGravemast)
          .Turrets(kHegemonyLaser, {{-4000, 3000, 12000, kDorsal},
                                    {4000, 3000, 6000, kDorsal},
                                    {-4000, 3000, 0, kDorsal},
                                    {4000, 3000, -6000, kDorsal},
                                    {0, 3000, -12000, kDorsal}})
          .Turrets(kHegemonyLaser, {{4000, -3000, 12000, kVentral},
                                    {-4000, -3000, 6000, kVentral},
                                    {4000, -3000, 0, kVentral},
                                    {-4000, -3000, -6000, kVentral},
                                    {0, -3000, -12000, kVentral}})
          .Bay(0, -4000, 0, 0, -4000, 16000);
  rows[50] = gravemast;  // the Gravemast of a group whose status is 10 or more
  rows[52] = gravemast;
  return rows;
}

const std::array<KsCraftTypeDef, SPECIES_CRAFT_DEFS> kDefinitions = BuildDefinitions();

}  // namespace

KsCraftTypeDef g_craftTypeDefs[SPECIES_CRAFT_DEFS];
uint8_t g_objectTypeHudShipIds[SPECIES_TYPES];

// clang-format off
const uint8_t g_craftTypeToObjectType[SPECIES_MISSION_TYPES] = {
    0, 1, 2, 3, 5, 6, 7, 16, 21, 17, 24, 26, 32, 49, 42, 40, 53, 8, 75, 75, 77, 77, 70, 83, 80, 85,
    100, 101, 102, 103, 104, 105, 105, 105, 114, 115, 116, 117, 118, 119, 120,
    121, 121, 121, 121, 121, 121, 121, 121, 122, 123, 124, 125, 126, 126, 126, 126, 126,
    202, 203, 204, 204, 205, 206, 206, 207, 208, 208, 209, 210, 210, 209, 210, 210, 209, 210, 210,
    202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203,
    202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203, 202, 203,
    0, 0, 0,
};
// clang-format on

// The craft definitions take their first contents before anything reads
// them: at program start, which runs before main.
static const int s_loaded = [] {
  std::memcpy(g_craftTypeDefs, kDefinitions.data(), sizeof g_craftTypeDefs);
  return 1;
}();

KsFlightTypesSim spec_typetables(void) {
  KsFlightTypesSim sim = {};
  sim.model_types = g_modelTypeTable;
  sim.craft_type_defs = reinterpret_cast<uint8_t*>(g_craftTypeDefs);
  sim.score_weight_offset = offsetof(KsCraftTypeDef, scoreWeight);
  sim.craft_model_bounds = reinterpret_cast<uint8_t*>(g_craftModelBounds);
  sim.hud_ship_ids = g_objectTypeHudShipIds;
  sim.craft_type_to_object_type = g_craftTypeToObjectType;
  sim.clear_model_caches = ModelMesh_ClearCaches;
  sim.mesh_count = [](uint16_t type) { return (int)ModelMesh_GetCachedObjectTypeMeshCount(type); };
  return sim;
}

int32_t spec_getspecnum(uint16_t type) { return KsFlightTypes_Definition(type); }

int32_t spec_getstatisticscategory(uint16_t type) { return KsFlightTypes_StatisticsCategory(type); }

KsCraftTypeDef* spec_definition(int32_t definition) {
  return definition >= 0 && definition < (int32_t)SPECIES_CRAFT_DEFS ? &g_craftTypeDefs[definition] : nullptr;
}

const char* spec_longname(const KsCraftTypeDef* def) {
  if (!def) return "";
  const size_t size = sizeof def->name, short_length = strnlen(def->name, size);
  if (short_length + 1 >= size) return def->name;
  const char* long_name = def->name + short_length + 1;
  // A long name must end inside the field and hold something.
  const size_t long_length = strnlen(long_name, size - short_length - 1);
  if (long_length == 0 || long_length == size - short_length - 1) return def->name;
  return long_name;
}

void spec_setnames(KsCraftTypeDef* def, const char* short_name, const char* long_name) {
  if (!def) return;
  const size_t size = sizeof def->name;
  std::memset(def->name, 0, size);
  const size_t short_length = strnlen(short_name ? short_name : "", size - 1);
  if (short_name) std::memcpy(def->name, short_name, short_length);
  if (!long_name || short_length + 2 >= size) return;
  std::memcpy(def->name + short_length + 1, long_name, strnlen(long_name, size - short_length - 2));
}
