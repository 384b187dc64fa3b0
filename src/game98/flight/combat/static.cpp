/*
 * Draws the objects a mission places, tests movers' paths against them, turns a projectile that
 * hits one into an explosion, and fires the guns of mines. Functions take the plain index k, while
 * fields such as a shot's owner hold kReference + k. Several helpers answer through globals:
 * create_getworldposition fills g_resolvedWorld*, the fview calls g_fview*, trig2_ctop g_trig2*,
 * so each must be read before another call overwrites it. A mine's shot carries its mine as owner,
 * and the path test uses that to let the shot leave.
 */
#include "game98/flight/combat/static.h"

#include "game98/flight/combat/collide.h"
#include "game98/flight/combat/dos94_collide.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_mission.h"
#include "game98/flight/mission/create_table.h"
#include "game98/flight/picture/anim.h"
#include "game98/maths/math2.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_damage.h"
#include "game98/render/render_scene_model.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "port/edition/flight_types.h"
#include "port/world/reference_motion.h"

namespace {

enum : uint16_t {
  kReference = COLLIDE_MISSION_OBJECT,
  // Used with a random 0 or 1 added, so 133 and 134 must both be explosion types.
  kExplosionLarge = 133,
  kExplosionImpact = 137,
  kSoundImpact = 17,
  kSoundExplosion = 15,
  kMineShot = 146,
  kMineReload = 236,
  kMineSpeed = 900,
  kMineDamage = 400,
  kMineShotTimer = 708,
  // Distance from the muzzle at which a shot starts, applied to a Q15 direction: a component of
  // 32767 gives 2048 * 32767 >> 15 = 2047 units.
  kMineLaunch = 2048,
};

constexpr uint32_t kNear = 131072;   // a path is tested only this close
constexpr uint32_t kMineRange = 65536;

uint16_t Random() { return static_cast<uint16_t>(math2_getrandom()); }

void Sound(int32_t effect, int32_t object) {
  KsFlightCues_Sound(effect, object);
}

// A type past the table has size 0, which sends it down the small-object branch of the path test
// with an empty box.
uint16_t TypeSize(uint32_t type) { return type < MODEL_TYPES_COUNT ? g_modelTypeTable[type].size : 0; }

// Widens 256ths of a turn to 65536ths: byte 64, a quarter turn, becomes 16384.
uint16_t Angle(uint8_t byte) { return static_cast<uint16_t>(byte << 8); }

// The object's frame from its orientation bytes: heading and pitch signed,
// roll unsigned, in 256ths of a turn.
void Frame(const KsMissionObject& o) {
  fview_calcrotatemove(Angle(o.missionOrient[1]), Angle(o.missionOrient[0]), nullptr);
  fview_calcrotateorient(Angle(o.missionOrient[2]), 0, nullptr);
}

int32_t Local(int32_t rx, int32_t ry, int32_t rz, int64_t dx, int64_t dy, int64_t dz) {
  return fview_saturate(rx * dx + ry * dy + rz * dz);
}

}  // namespace


void static_drawstaticobject(uint16_t k) {
  if (k >= FLIGHTOBJ_MISSION_OBJECTS) return;
  KsMissionObject& o = g_missionObjects[k];
  const uint16_t reference = static_cast<uint16_t>(kReference + k);
  g_billboardObjectOrTypeIndex = reference;
  uint32_t frames = 0;
  // A type with an animation script shows it as billboards, a frame at a
  // time; one without is drawn as its model.
  const uint16_t* table = anim_typescript(o.missionType, &frames);
  if (!table) {
    // Without a script the frame number serves as a switch: 0 shows the model, a higher one hides
    // the object.
    if (o.missionFrame != 0) return;
    RenderScene_QueueCraftDamageBillboards(reference);
    RenderScene_DrawObjectModel(&o);
    return;
  }
  if (o.missionFrame >= frames) return;
  const uint16_t bitmap = table[o.missionFrame];
  // A script entry selects the way of drawing: above 0xFEFF nothing is shown, with the top bit set
  // it is a bitmap, and otherwise the object's model is drawn and the entry's value is not used
  // further.
  if (bitmap > 0xFEFF) return;
  if (!(bitmap & 0x8000)) {
    // The model drawn without an asset source takes a flight object's
    // record: the mission object's type, place and attitude in one.
    KsFlightObject view = {};
    view.type = o.missionType;
    // Mission positions are in units of 256 world units, so mission x 3 is world x 768.
    view.x = o.missionX * 256, view.y = o.missionY * 256, view.z = o.missionZ * 256;
    view.heading = Angle(o.missionOrient[0]), view.pitch = Angle(o.missionOrient[1]);
    view.roll = Angle(o.missionOrient[2]);
    view.orientStale = view.moveStale = 1;
    RenderScene_DrawNoAssetSourceModel(&view, 0);
    return;
  }
  // This has to precede the casts of the depth to unsigned below, where a negative value would
  // become a huge distance.
  if (g_objectViewZ < 0) return;
  int32_t a = g_objViewMat_R1_X, b = g_objViewMat_R1_Y;
  const int32_t r0z = g_objViewMat_R0_Z < 0 ? -g_objViewMat_R0_Z : g_objViewMat_R0_Z;
  const int32_t r1z = g_objViewMat_R1_Z < 0 ? -g_objViewMat_R1_Z : g_objViewMat_R1_Z;
  // The billboard is turned along whichever of the two axes has the smaller depth component, since
  // that one lies more nearly across the view and its direction on screen is steadier.
  if (r0z < r1z) a = g_objViewMat_R0_X, b = g_objViewMat_R0_Y;
  // The arctangent is given the magnitude of a, and the sign of a goes into the sign of the
  // result.
  const int32_t angle = a < 0 ? trig2_arctan(b, -a) : -trig2_arctan(b, a);
  const int32_t x = transfm2_getscreencoordx(g_objectViewX, static_cast<uint32_t>(g_objectViewZ));
  const int32_t y = transfm2_getscreencoordy(g_objectViewY, static_cast<uint32_t>(g_objectViewZ));
  if (x < -65536 || x > 65535 || y < -65536 || y > 65535) return;
  // Screen y counts down from the viewport height with its lowest bit dropped: height 201 and y 50
  // give row 150.
  anim_add_bitmap_draw(static_cast<int16_t>(reference), bitmap, 256, static_cast<int16_t>(x),
                       static_cast<int16_t>((g_flightVpHeight & ~1) - y), g_objectViewZ, static_cast<uint16_t>(angle));
}

// Works from cheap tests to dear ones: owner and genus, then the distance of both path ends, then
// a box for a small type, or the model's bounds and finally its mesh for a large one. One end
// farther than kNear is enough to answer 0.
int16_t static_laserstaticcollide(uint16_t mover, uint16_t k) {
  if (KsFlightTypes_Dos()) return Dos94_static_laserstaticcollide(mover, k);
  if (mover >= FLIGHTOBJ_SLOTS || k >= FLIGHTOBJ_MISSION_OBJECTS) return 0;
  const KsFlightObject& m = g_objectTable[mover];
  const KsMissionObject& o = g_missionObjects[k];
  // A shot starts close to the mine that fired it and would otherwise hit that mine at once.
  if (m.owner == kReference + k) return 0;
  const uint8_t genus = o.missionGenus;
  if (genus == 10 || genus == 14) return 0;
  // Mine shots have iff 1 as well, so they also pass through other mines.
  if ((genus == 7 || genus == 8) && m.iff == 1) return 0;
  create_getworldposition(static_cast<uint16_t>(kReference + k), 0);
  const int32_t w[3] = {g_resolvedWorldX, g_resolvedWorldY, g_resolvedWorldZ};
  const int32_t p[3] = {g_collisionProbeWorldX, g_collisionProbeWorldY, g_collisionProbeWorldZ};
  const int32_t s[3] = {g_collisionSegmentStartWorldX, g_collisionSegmentStartWorldY, g_collisionSegmentStartWorldZ};
  // The ends' distances to the object in 64 bits: in 32 the difference of
  // far-apart positions wraps and a path across the world looks near.
  if (collide_roughdistance3d64(int64_t{p[0]} - w[0], int64_t{p[1]} - w[1], int64_t{p[2]} - w[2]) > kNear) return 0;
  if (collide_roughdistance3d64(int64_t{s[0]} - w[0], int64_t{s[1]} - w[1], int64_t{s[2]} - w[2]) > kNear) return 0;
  const uint16_t size = TypeSize(o.missionType);
  if (size <= COLLIDE_LARGE_SIZE) {
    // The object stands still, so its sweep starts and ends at the same point.
    g_collisionSweepStartX = g_collisionSweepEndX = w[0];
    g_collisionSweepStartY = g_collisionSweepEndY = w[1];
    g_collisionSweepStartZ = g_collisionSweepEndZ = w[2];
    // The box extent is about three eighths of the size, each term rounded down: size 100 gives 25
    // + 12 = 37.
    return collide_checkboxcollision(size / 4 + size / 8);
  }
  Frame(o);
  int32_t lp[3], ls[3];
  for (int end = 0; end < 2; ++end) {
    const int32_t* point = end == 0 ? p : s;
    int32_t* out = end == 0 ? lp : ls;
    const int64_t dx = int64_t{point[0]} - w[0], dy = int64_t{point[1]} - w[1], dz = int64_t{point[2]} - w[2];
    out[0] = Local(g_fviewSideX_Q15, g_fviewSideY_Q15, g_fviewSideZ_Q15, dx, dy, dz);
    out[1] = Local(g_fviewUpX_Q15, g_fviewUpY_Q15, g_fviewUpZ_Q15, dx, dy, dz);
    out[2] = -Local(g_fviewForwardX_Q15, g_fviewForwardY_Q15, g_fviewForwardZ_Q15, dx, dy, dz);
  }
  const uint16_t type = o.missionType;
  // Local x against the model's x, local y against its z, local z against its y.
  const int32_t low[3] = {static_cast<int16_t>(ModelMesh_GetBoundsMinX(type, 0)),
                          static_cast<int16_t>(ModelMesh_GetBoundsMinZ(type, 0)),
                          static_cast<int16_t>(ModelMesh_GetBoundsMinY(type, 0))};
  const int32_t high[3] = {static_cast<int16_t>(ModelMesh_GetBoundsMaxX(type, 0)),
                           static_cast<int16_t>(ModelMesh_GetBoundsMaxZ(type, 0)),
                           static_cast<int16_t>(ModelMesh_GetBoundsMaxY(type, 0))};
  for (int a = 0; a < 3; ++a) {
    // Only a path with both ends beyond the same face is ruled out. With a low bound of -100, ends
    // at -150 and -120 are rejected, while -150 and 50 go on to the mesh test.
    if (lp[a] < low[a] && ls[a] < low[a]) return 0;
    if (lp[a] > high[a] && ls[a] > high[a]) return 0;
  }
  // The mesh test takes the points in the model's own axes, as the box
  // check above reads them: local y is the model's z and local z its y.
  return starship_CheckSweptMeshCollision(type, 0, lp[0], lp[2], lp[1], ls[0], ls[2], ls[1]) ? 1 : 0;
}

// The projectile's slot itself becomes the explosion, so no free slot is needed. Unless the genus
// is 9, the object is removed by setting its type to 0.
void static_laserhitstatic(uint16_t projectile, uint16_t k) {
  if (projectile >= FLIGHTOBJ_SLOTS || k >= FLIGHTOBJ_MISSION_OBJECTS) return;
  KsFlightObject& shot = g_objectTable[projectile];
  KsMissionObject& o = g_missionObjects[k];
  create_getworldposition(static_cast<uint16_t>(kReference + k), 0);
  uint16_t type;
  if (o.missionGenus == 9) {
    type = kExplosionImpact;
  } else {
    // The genus takes the old type before the type is cleared, so the order of these two lines
    // matters.
    o.missionGenus = o.missionType;
    o.missionType = 0;
    const uint16_t r = Random();
    collide_updatekills(shot.owner, KS_FLIGHT_WORLD_NO_OBJECT, 1);
    type = static_cast<uint16_t>(kExplosionLarge + (r & 1));
  }
  // The explosion is centred on the object, not on the point where the path met it.
  shot.x = g_resolvedWorldX, shot.y = g_resolvedWorldY, shot.z = g_resolvedWorldZ;
  // A warhead makes a large explosion even on an object of genus 9, and the sound below follows
  // this final choice.
  if (KsFlightTypes_IsWarhead(shot.type)) type = static_cast<uint16_t>(kExplosionLarge + (Random() & 1));
  // Read before the conversion and written back after it, so the explosion keeps the shot's roll
  // rate whatever collide_becomeexplosion sets.
  const int16_t rollRate = shot.rollRate;
  collide_becomeexplosion(projectile, KsFlightTypes_ObjectType(type));
  shot.heading = shot.pitch = 0;
  shot.rollRate = rollRate;
  shot.orientStale = shot.moveStale = 1;
  if (KsFlightTypes_Dos()) shot.state = nullptr;
  Sound(type == kExplosionImpact ? kSoundImpact : kSoundExplosion, projectile);
}

void static_updatemineguns(uint16_t k) {
  if (k >= FLIGHTOBJ_MISSION_OBJECTS) return;
  KsMissionObject& mine = g_missionObjects[k];
  uint8_t& timer = mine.missionParts;  // a mine's gun timer
  // The timer counts in pairs of ticks so that it fits a byte: with 16 ticks elapsed, 236 becomes
  // 228.
  const uint16_t e = g_elapsedTicks >> 1;
  if (e < timer) {
    timer = static_cast<uint8_t>(timer - e);
    return;
  }
  // Reloading starts before a target is sought, so every early return below costs the mine a full
  // wait.
  timer = kMineReload;
  const int32_t m[3] = {mine.missionX * 256, mine.missionY * 256, mine.missionZ * 256};
  int32_t target = -1;
  uint32_t best = 0;
  for (uint16_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsFlightObject& o = g_objectTable[slot];
    if (o.type == 0 || o.iff != 0) continue;
    const uint32_t d = collide_roughdistance3d64(int64_t{o.x} - m[0], int64_t{o.y} - m[1], int64_t{o.z} - m[2]);
    // The test for target < 0 is needed because best starts at 0, which no distance could beat. On
    // equal distances the lower slot stays.
    if (target < 0 || d < best) target = slot, best = d;
  }
  if (target < 0 || best >= kMineRange) return;
  const KsFlightObject& t = g_objectTable[target];
  trig2_ctop(t.x - m[0], t.y - m[1], t.z - m[2]);
  // The lead grows with distance: a step scale of 256 and a distance of 32768 give 512. It must be
  // worked out before the second trig2_ctop replaces the distance.
  const uint32_t n = (uint32_t{g_simStepScale} * g_trig2PolarDistance) >> 14;
  // The random part shifts the lead by -1 to 2.
  const int16_t lead = static_cast<int16_t>(n + (Random() & 3) - 1);
  const int32_t aim[3] = {t.x + lead * KsReferenceMotion_Axis(static_cast<uint32_t>(target), 0),
                          t.y + lead * KsReferenceMotion_Axis(static_cast<uint32_t>(target), 1),
                          t.z + lead * KsReferenceMotion_Axis(static_cast<uint32_t>(target), 2)};
  trig2_ctop(aim[0] - m[0], aim[1] - m[1], aim[2] - m[2]);
  uint16_t yaw = g_trig2Yaw, pitch = g_trig2Pitch;
  const uint32_t distance = g_trig2PolarDistance;
  const bool large = mine.missionType > (KsFlightTypes_Dos() ? 27 : 76);
  const int32_t o = large ? 170 : 150;
  int32_t muzzle[3] = {m[0], m[1], m[2]};
  // Pitch runs from 0 straight up to 32768 straight down, and yaw 0 points along +y, 16384 along
  // +x. The muzzle is put on the face of the mine nearest to the aim: pitch 16384 with yaw 16384
  // uses the +x face.
  if (pitch < 8192) {
    muzzle[2] += o;
  } else if (pitch > 24576) {
    if (large) return;
    muzzle[2] -= o;
  } else if (yaw <= 8191 || yaw > 57344) {
    muzzle[1] += o;
  } else if (yaw <= 24575) {
    muzzle[0] += o;
  } else if (yaw <= 40959) {
    muzzle[1] -= o;
  } else {
    muzzle[0] -= o;
  }
  // Accuracy falls with distance and with the target's speed.
  const uint16_t a = distance >= 65536 ? 0 : static_cast<uint16_t>(65535 - distance);
  // The subtraction is meant modulo 65536: speed 188 gives -1, which is 65535, and speed 200 gives
  // 63999, so accuracy falls smoothly from the limit at 187.
  const uint16_t b = t.speed <= 187 ? 65535 : static_cast<uint16_t>(24063 - t.speed * 128);
  if (math2_fraction(a, b) < Random()) {
    // Separate variables fix the order in which the generator is drawn from.
    const uint16_t r1 = Random(), r2 = Random(), r3 = Random(), r4 = Random();
    // Each error is 0 to 1023, under 6 degrees, with its direction taken from the top bit of the
    // next draw. A draw of 100 gives -156 & 1023 = 868.
    const uint16_t dyaw = (r1 - 256) & 1023, dpitch = (r3 - 256) & 1023;
    yaw = static_cast<uint16_t>(static_cast<int16_t>(r2) < 0 ? yaw - dyaw : yaw + dyaw);
    pitch = static_cast<uint16_t>(static_cast<int16_t>(r4) < 0 ? pitch - dpitch : pitch + dpitch);
  }
  const int32_t slot = create_findslot(6);
  if (slot < 0) return;
  KsFlightObject& shot = g_objectTable[slot];
  shot.kind = 1;
  shot.genus = 6;
  shot.type = static_cast<uint8_t>(KsFlightTypes_ObjectType(kMineShot));
  shot.iff = 1;
  shot.ownerType = 0;
  shot.age = 1;
  shot.owner = static_cast<uint16_t>(kReference + k);
  shot.heading = yaw, shot.pitch = pitch, shot.roll = 0;
  shot.orientStale = shot.moveStale = 1;
  shot.speed = kMineSpeed;
  shot.impactDamage = kMineDamage;
  shot.timer = kMineShotTimer;
  // Fills the shot's move vector, which the start position below reads.
  fview_calcrotatemove(pitch, yaw, &shot);
  // The previous position is the muzzle, so the first path tested also covers the stretch the shot
  // is moved ahead.
  shot.prevX = muzzle[0], shot.prevY = muzzle[1], shot.prevZ = muzzle[2];
  shot.x = muzzle[0] + ((kMineLaunch * shot.moveX) >> 15);
  shot.y = muzzle[1] + ((kMineLaunch * shot.moveY) >> 15);
  shot.z = muzzle[2] + ((kMineLaunch * shot.moveZ) >> 15);
  KsFlightCues_Laser(slot);
  shot.state = nullptr;
  // Only slots in this range have a guidance record. It is wiped because an earlier projectile in
  // the slot may have left a target in it.
  if (slot >= KS_FLIGHT_WORLD_FIRST_PROJECTILE && slot < KS_FLIGHT_WORLD_FIRST_PROJECTILE + int32_t{FLIGHTOBJ_GUIDANCE}) {
    KsWarheadGuidance& guidance = g_warheadGuidanceTable[slot - KS_FLIGHT_WORLD_FIRST_PROJECTILE];
    guidance = KsWarheadGuidance{};
    guidance.target = KS_FLIGHT_WORLD_NO_OBJECT;
    shot.state = &guidance;
  }
}
