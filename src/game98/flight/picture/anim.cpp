#include "game98/flight/picture/anim.h"

#include <cstdlib>
#include <cstring>

#include "game98/flight/cockpit/msg.h"
#include "game98/flight/cockpit/panel_view.h"
#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/combat/starship.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/create_table.h"
#include "game98/flight/mission/fediskio_pilot.h"
#include "game98/flight/motion/flight_math.h"
#include "game98/flight/picture/ks.h"
#include "game98/flight/station/grimhold.h"
#include "game98/maths/math2.h"
#include "game98/maths/transfm2.h"
#include "game98/maths/trig2.h"
#include "game98/opt/model_mesh.h"
#include "game98/render/backdrp2.h"
#include "game98/render/flight_hyperspace_streak.h"
#include "game98/render/render_quad.h"
#include "game98/render/render_scene.h"
#include "game98/render/render_scene_damage.h"
#include "game98/render/render_scene_model.h"
#include "game98/render/rotscale.h"
#include "game98/sound/flight_cues.h"
#include "game98/world/dos_engine.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "game98/world/model_types.h"
#include "port/edition/flight_types.h"
#include "port/flight/flight_frame.h"
#include "port/services/legacy_services.h"
#include "port/session/startup.h"
#include "port/world/flight_integration.h"

AnimScript g_objectTypeAnimationScripts[KS_FLIGHT_TYPES_1998_COUNT] = {};

namespace {

// The code that shows image `image` of `type`'s image set.
constexpr uint16_t ImageCode(uint16_t type, uint16_t image) {
  return (uint16_t)(ANIM_CODE_BITMAP | (type & 0xff) << 7 | (image & 0x7f));
}

// The second layer of a fragment (type 89) broken off another fragment, ours:
// frame2 is 2 in the step it came off and 0 after, so it glows with the
// first ember image for that one step and then shows nothing.
constexpr uint16_t kFragmentGlow[] = {ANIM_CODE_NONE, ANIM_CODE_NONE, ImageCode(139, 0)};

}  // namespace

AnimScript g_fragmentSecondaryAnimationFrames = {kFragmentGlow, 3};
const uint16_t* g_animationFrames = nullptr;
uint16_t g_animationFrameCount = 0;
uint16_t g_animationFrameIndex = 0;
AnimBitmapDraw g_sceneBillboardQueue[ANIM_BITMAPS] = {};
int16_t g_sceneBillboardQueueCount = 0;
uint16_t g_hyperspaceSavedBackdropsEnabled = 0, g_hyperspaceSavedDebrisEnabled = 0;

namespace {

// ---------------------------------------------------------------------------
// The animation scripts of the effect types, ours: the game's data leaves
// them to the program. Each type steps through the images that its own
// loaded image set holds (the record count of the set's header, at most 128,
// the images a code can name), one animation step (29 ticks) at a time, in
// the shape of its kind:
//   burst  positions 0 and 1 show nothing and lead to position 2, where the
//          explosion rule, the starship and course explosions and the debris
//          start their objects; from 2 every image in order, each held so
//          that the burst lasts at least `steps` steps, then the end code,
//          which frees the object's slot. An object created at position 0
//          waits one step and then bursts.
//   glow   every image from position 0, over and over; embers end by their
//          timer.
//   drift  the lead of a burst, then every image from position 2 over and
//          over; debris is recycled by its slot cursor, never ended.
//   still  the set's first image for good (the image types a mission file may
//          place as mission objects, which have no model to draw).
// `steps` follows the local lights of the explosions, which shine from
// position 2 to 11 for types 133-136 and 2 to 5 for 137 and 138. Types 141 and
// 142 (the smoke of damaged components) are shown through the component
// damage script and are never objects of their own.
enum class AnimShape : uint8_t { kBurst, kGlow, kDrift, kStill };
struct AnimEffect {
  uint8_t first, last;  // object types
  AnimShape shape;
  uint8_t steps;  // the least number of steps of a burst
};
constexpr AnimEffect kEffects[] = {
    {110, 113, AnimShape::kDrift, 0},  // debris around the player
    {123, 132, AnimShape::kStill, 0},  // image types a mission may place
    {133, 136, AnimShape::kBurst, 10},  // explosions
    {137, 138, AnimShape::kBurst, 4},   // impacts
    {139, 140, AnimShape::kGlow, 0},    // embers
};

enum : uint32_t {
  kEffectFirstType = 110,
  kEffectTypes = 140 - kEffectFirstType + 1,
  kScriptImages = 128,  // a code names images 0..127
  kBurstStart = 2,
  kScriptCapacity = kBurstStart + kScriptImages + 1,
};
static_assert(kScriptCapacity - 1 <= 0xfc, "a jump reaches every position");
uint16_t s_scriptCodes[kEffectTypes][kScriptCapacity];

// The number of images of a type's loaded set, 0 without one.
uint32_t LoadedImages(uint16_t type) {
  if (type >= MODEL_TYPES_COUNT) return 0;
  const uint8_t* set = static_cast<const uint8_t*>(Memory_LockHandle(ModelTypes_ArtHandle(g_modelTypeTable[type])));
  if (!set) return 0;
  uint32_t count;
  std::memcpy(&count, set + 24, 4);
  return count < kScriptImages ? count : (uint32_t)kScriptImages;
}

// Writes the script of `type` into `codes`; its length.
uint16_t BuildScript(const AnimEffect& effect, uint16_t type, uint32_t images, uint16_t* codes) {
  uint16_t n = 0;
  switch (effect.shape) {
    case AnimShape::kStill:
      codes[n++] = ImageCode(type, 0);
      codes[n++] = ANIM_CODE_JUMP;
      break;
    case AnimShape::kGlow:
      for (uint32_t i = 0; i < images; ++i) codes[n++] = ImageCode(type, (uint16_t)i);
      codes[n++] = ANIM_CODE_JUMP;
      break;
    case AnimShape::kBurst:
    case AnimShape::kDrift: {
      const uint16_t to_start = (uint16_t)(ANIM_CODE_JUMP + (uint16_t)kBurstStart);
      codes[n++] = ANIM_CODE_NONE;
      codes[n++] = to_start;
      const bool burst = effect.shape == AnimShape::kBurst;
      const uint32_t steps = burst && effect.steps > images ? effect.steps : images;
      for (uint32_t i = 0; i < steps; ++i) codes[n++] = ImageCode(type, (uint16_t)(i * images / steps));
      codes[n++] = burst ? (uint16_t)ANIM_CODE_END : to_start;
      break;
    }
  }
  return n;
}

enum : int32_t {
  kPathAhead = 262143,   // the jump path's reach ahead of the player
  kSurfaceFloor = 8191,  // a jump over the surface must be above this
  kLeaveTicks = 708,     // from here the jump can no longer be aborted
  kJumpTicks = 1180,
  kStreakGrowEnd = 1415,
  kOutsideView = 1652,
  kBackInside = 1888,
  kFadeStart = 2124,
  kArrive = 2360,
  kLevelRate = 20,   // angle units a tick while levelling for the jump
  kPathRate = 1792,  // units a tick along the path before the jump
  kStreakRate = 224,
  kStreakStart = 0x7e00,
  kStreakEnd = 33280,
  kArrivalDrop = 52864,
  kArrivalFloor = -768,
};
enum : int32_t {
  kMessageAborted = 53,
  kMessageJumped = 169,
  kMessageArrived = 44,
  kSoundAborted = 38,
  kSoundStreaks = 24,
  kSoundOutside = 25,
  kSoundInside = 26,
};

uint16_t Random() { return (uint16_t)math2_getrandom(); }
void Message(int32_t number, int32_t argument = 0) {
  g_msgArgTable[0] = static_cast<uint16_t>(argument);
  msg_messageprintf(static_cast<uint16_t>(number));
}
void Sound(int32_t effect, int32_t object = -1) {
  KsFlightCues_Sound(effect, object);
}
void PilotView(int32_t view) { panelrts_setnewpilotview(view); }
// The player's debris detail switch, which the jump turns off while its
// streaks run.
void SetDebris(uint16_t on) { g_debrisEnabled = on; }
bool Audio() { return g_flightAudioMode != 0; }

int32_t MeshCount(uint16_t type) {
  const int32_t n = ModelMesh_GetCachedObjectTypeMeshCount(type);
  return n < 0 ? 0 : n > (int32_t)KS_FLIGHT_WORLD_COMPONENTS ? (int32_t)KS_FLIGHT_WORLD_COMPONENTS : n;
}
int32_t MeshType(uint16_t type, int32_t mesh) { return ModelMesh_GetCachedObjectTypeMeshType(type, mesh); }

uint16_t TypeSize(uint16_t type) { return type < MODEL_TYPES_COUNT ? g_modelTypeTable[type].size : 0; }

KsCraftState* CraftOf(uint32_t slot) {
  if (slot >= FLIGHTOBJ_CRAFT) return nullptr;
  const int index = flightobj_craftindex(&g_objectTable[slot]);
  return index >= 0 ? &g_craftTable[index] : nullptr;
}

const AnimScript* ScriptOf(uint16_t type) {
  if (type >= KS_FLIGHT_TYPES_1998_COUNT) return nullptr;
  const AnimScript& script = g_objectTypeAnimationScripts[type];
  return script.codes && script.count ? &script : nullptr;
}

// The code at a position; a position past the script (a corrupt recording,
// a jump beyond the end) reads as no frame.
uint16_t CodeAt(const AnimScript& script, uint32_t position) {
  return script.codes && position < script.count ? script.codes[position] : (uint16_t)ANIM_CODE_NONE;
}

// Steps `position` through `script` by one code for the object `reference`.
void StepScript(const uint16_t* codes, uint16_t count, uint8_t& position, uint16_t reference) {
  g_animationFrames = codes;
  g_animationFrameCount = count;
  g_animationFrameIndex = position;
  anim_updateanimstate(reference);
  position = (uint8_t)g_animationFrameIndex;
}

void Remove(uint16_t reference) {
  if (reference < FLIGHTOBJ_SLOTS) {
    g_objectTable[reference].type = 0;
  } else if (reference >= CREATE_MISSION_OBJECT_BASE &&
             reference - (uint32_t)CREATE_MISSION_OBJECT_BASE < FLIGHTOBJ_MISSION_OBJECTS) {
    g_missionObjects[reference - CREATE_MISSION_OBJECT_BASE].missionType = 0;
  }
}

// Moves `value` toward `goal` by `step` without passing it.
uint8_t Toward(uint8_t value, uint8_t goal, uint8_t step) {
  if (value < goal) return (uint8_t)(goal - value < step ? goal : value + step);
  if (value > goal) return (uint8_t)(value - goal < step ? goal : value - step);
  return value;
}

// A dying or damaged craft, its damage smoke and its tessfolds.
void AnimateCraft(uint16_t slot) {
  KsFlightObject& object = g_objectTable[slot];
  KsCraftState* craft = CraftOf(slot);
  if (!craft) return;
  const uint16_t type = object.type;
  const int32_t n = MeshCount(type);
  uint8_t* smoke = flightobj_damagesmokecounter(craft, (uint32_t)n);
  const bool folding = (craft->foldState & ANIM_FOLD_MOVING) != 0;
  const bool closing = (craft->foldState & ANIM_FOLD_CLOSING) != 0;
  bool moving = false;
  int32_t skip = 0;
  for (int32_t j = 0; j < n && object.type != 0; ++j) {
    if (skip > 0) {
      --skip;
      continue;
    }
    const int32_t mesh = MeshType(type, j);
    if (mesh == ANIM_MESH_DAMAGED) {
      StepScript(reinterpret_cast<const uint16_t*>(g_componentDamageAnimationFrames), RENDER_SCENE_DAMAGE_FRAMES,
                 *smoke, slot);
      if (object.type == 0) break;
      if (craft->craftStatus != 3) continue;
    }
    if (mesh == ANIM_MESH_DAMAGED || craft->craftStatus == 3) {
      if (g_grimholdSurfaceModeActive || TypeSize(type) <= ANIM_LARGE_CRAFT_SIZE) {
        if (Random() < 256) create_blowoffcomponent(slot, 0);
        if (Random() < 6144) create_createember(slot);
      } else {
        starship_createstarshipexplo__partial(slot);
        skip = 3;
      }
    }
    if (!folding || j >= (int32_t)KS_FLIGHT_WORLD_COMPONENTS) continue;
    uint8_t& angle = craft->componentAngle[j];
    if (mesh == ANIM_MESH_DORVAN_FOLD && type == ANIM_DORVAN_TYPE) {
      angle = Toward(angle, closing ? 64 : 0, 4);
    } else if (mesh == ANIM_MESH_TESSFOLD && (type == ANIM_KESTRA_TYPE || type == ANIM_DORVAN_TYPE)) {
      uint8_t full = 64, step = 4;
      if (type == ANIM_KESTRA_TYPE) {
        full = ModelMesh_GetCenterZ(type, j) < 0 ? 8 : 12;
        step = 1;
      }
      const uint8_t start = angle;
      angle = Toward(angle, closing ? full : 0, step);
      if (angle == start) continue;
      moving = true;
      const bool from_rest = closing ? start == 0 : start == 12 || start == 64;
      if (from_rest && Audio() && KsFlightCues_Playing(ANIM_SOUND_TESSFOLD) < 1)
        Sound(ANIM_SOUND_TESSFOLD, slot);
    }
  }
  if (!folding || moving || object.type == 0) return;
  craft->foldState = closing ? 2 : 0;
  Message(ANIM_MESSAGE_TESSFOLDS, closing ? 92 : 91);
  if (Audio()) {
    KsFlightCues_Stop(ANIM_SOUND_TESSFOLD);
    Sound(ANIM_SOUND_TESSFOLD_DONE, g_playerFlightState.slot);
  }
}

// Fits the 17-bit range -65,536..65,535.
bool Fits(int32_t v) { return (v >> 16) == 0 || (v >> 16) == -1; }

// Queues the object's bitmap at its screen position.
void QueueBitmap(uint16_t slot, uint16_t code) {
  if (g_objectViewZ < 0) return;
  int32_t a, b;
  if (std::abs(g_objViewMat_R0_Z) < std::abs(g_objViewMat_R1_Z))
    a = g_objViewMat_R0_X, b = g_objViewMat_R0_Y;
  else
    a = g_objViewMat_R1_X, b = g_objViewMat_R1_Y;
  const uint16_t angle = (uint16_t)(a >= 0 ? -trig2_arctan(b, a) : trig2_arctan(b, -a));
  const int32_t x = transfm2_getscreencoordx(g_objectViewX, (uint32_t)g_objectViewZ);
  const int32_t y = transfm2_getscreencoordy(g_objectViewY, (uint32_t)g_objectViewZ);
  if (!Fits(x) || !Fits(y)) return;
  const uint8_t es = g_objectTable[slot].effectScale;
  const uint16_t scale = es == 0 ? 256 : es <= 3 ? (uint16_t)(es * 64) : (uint16_t)(es * 64 + 256);
  anim_add_bitmap_draw((int16_t)slot, code, scale, (int16_t)x, (int16_t)(g_flightVpHeight - y), g_objectViewZ, angle);
}

// Frame `frame` of a type's bitmap set; null when the type has no loaded
// set or the set has no such frame.
uint8_t* Bitmap(uint16_t type, uint16_t frame) {
  if (type >= MODEL_TYPES_COUNT) return nullptr;
  uint8_t* set = static_cast<uint8_t*>(Memory_LockHandle(ModelTypes_ArtHandle(g_modelTypeTable[type])));
  if (!set) return nullptr;
  uint32_t table, count, offset;
  std::memcpy(&table, set + 16, 4);
  std::memcpy(&count, set + 24, 4);
  if (frame >= count) return nullptr;
  std::memcpy(&offset, set + table + 4u * frame, 4);
  return set + offset;
}

void DrawBitmap(const AnimBitmapDraw& entry) {
  g_flightSwRotSpriteSpanRunsEnabled = 1;
  g_billboardObjectOrTypeIndex = (uint16_t)entry.reference;
  const uint16_t reference = (uint16_t)entry.reference;
  int32_t at[3] = {0, 0, 0};
  if (reference < FLIGHTOBJ_SLOTS) {
    const KsFlightObject& o = g_objectTable[reference];
    at[0] = o.x, at[1] = o.y, at[2] = o.z;
  } else if (reference >= CREATE_MISSION_OBJECT_BASE &&
             reference - (uint32_t)CREATE_MISSION_OBJECT_BASE < FLIGHTOBJ_MISSION_OBJECTS) {
    const KsMissionObject& m = g_missionObjects[reference - CREATE_MISSION_OBJECT_BASE];
    at[0] = m.missionX * 256, at[1] = m.missionY * 256, at[2] = m.missionZ * 256;
  }
  g_camRelWorldX = at[0] - g_flightCamera.eye[0];
  g_camRelWorldY = at[1] - g_flightCamera.eye[1];
  g_camRelWorldZ = at[2] - g_flightCamera.eye[2];
  g_objectViewZ = entry.depth;
  const uint16_t type = (uint16_t)((entry.frame >> 7) & 0xff);
  const uint16_t scale = rotscale_calcscale(entry.depth, TypeSize(type), entry.scale);
  uint8_t* bitmap = Bitmap(type, entry.frame & 0x7f);
  if (!bitmap) return;
  if (g_useHardware3D) {
    RenderQuad_DrawRotatedSprite(entry.angle, entry.x, entry.y, scale, bitmap);
    return;
  }
  rotscale_preparefastdraw(entry.angle);
  rotscale_preparecolor(bitmap);
  rotscale_rotatescaleimage(entry.x, entry.y, scale, bitmap);
}

// ---------------------------------------------------------------------------
// The jump.

KsFlightObject* PlayerObject() {
  const uint16_t slot = g_playerFlightState.slot;
  return slot < FLIGHTOBJ_SLOTS ? &g_objectTable[slot] : nullptr;
}

bool HasTessfolds(const KsFlightObject& object) {
  return object.type == ANIM_KESTRA_TYPE || object.type == ANIM_DORVAN_TYPE;
}

// Sets the tessfolds moving toward `state` (3 closing, 1 opening) unless
// they are there or on their way.
void MoveTessfolds(KsCraftState* craft, uint8_t rest, uint8_t state) {
  if (!craft || craft->foldState == rest || craft->foldState == state) return;
  craft->foldState = state;
  if (KsFlightTypes_Dos()) KS_DOS(tessfold_sound)();
}

// `angle` (as a signed offset from `goal`) brought toward the goal.
uint16_t Level(uint16_t angle, uint16_t goal, int32_t amount) {
  const int32_t off = (int16_t)(uint16_t)(angle - goal);
  if (off > 0) return (uint16_t)(goal + (off > amount ? off - amount : 0));
  if (off < 0) return (uint16_t)(goal - (-off > amount ? -off - amount : 0));
  return angle;
}

// Something in the jump path ahead of the player.
bool PathBlocked(const KsFlightObject& player) {
  const int32_t reach = TypeSize(player.type);
  auto blocks = [&](int32_t x, int32_t y, int32_t z, uint16_t type) {
    const int64_t size = TypeSize(type);
    const int64_t side = std::llabs((int64_t)x - player.x) - size;
    const int64_t up = std::llabs((int64_t)z - player.z) - size;
    const int64_t ahead = (int64_t)y - player.y;
    return (side > up ? side : up) < reach && ahead >= 1 && ahead <= kPathAhead;
  };
  for (uint32_t slot = 0; slot < FLIGHTOBJ_CRAFT; ++slot) {
    const KsFlightObject& o = g_objectTable[slot];
    if (o.type == 0 || &o == &player) continue;
    if (blocks(o.x, o.y, o.z, o.type)) return true;
  }
  for (const KsMissionObject& m : g_missionObjects) {
    if (m.missionType == 0) continue;
    if (blocks(m.missionX * 256, m.missionY * 256, m.missionZ * 256, m.missionType)) return true;
  }
  return g_grimholdSurfaceModeActive && player.z <= kSurfaceFloor;
}

void Prepare(KsFlightObject& player, KsCraftState* craft, uint16_t t) {
  if (HasTessfolds(player)) MoveTessfolds(craft, 2, 3);
  const int32_t amount = kLevelRate * g_elapsedTicks;
  uint16_t roll = player.roll, pitch = player.pitch, heading = player.heading;
  if (roll != 0 || pitch != 0x4000 || heading != 0) {
    roll = Level(roll, 0, amount);
    pitch = Level(pitch, 0x4000, amount);
    heading = Level(heading, 0, amount);
  } else if (t >= kLeaveTicks) {
    g_hyperspaceAbortAndCollisionsAllowed = 0;
    if (PathBlocked(player)) {
      Message(kMessageAborted);
      Sound(kSoundAborted);
      g_hyperspaceflag = 0;
      player.speed = 10;
    }
    KsFlightMath_MoveHyperspace(kPathRate);
    if (g_hyperspaceflag == 1 && t >= kJumpTicks) {
      user_checkreplaycamera();
      player.speed = 100;
      if (g_replayviewmode) {
        g_hyperspaceflag = 0;
      } else {
        g_hyperspaceflag = 2;
        Message(kMessageJumped);
      }
    }
  }
  player.roll = roll;
  player.heading = heading;
  player.pitch = pitch;
  if (craft) craft->aiPitch = pitch;
  player.moveStale = 1;
  player.orientStale = 1;
}

void Leave(KsFlightObject& player) {
  const uint16_t saved_ticks = g_flightAccumulatedTicks;
  for (uint8_t pilot : g_PilotObjectRefs) {
    if (pilot == 255) continue;
    if (pilot < FLIGHTOBJ_SLOTS && g_objectTable[pilot].type != 0)
      fediskio_updatepilotrecord(pilot, 0, 0);
    else
      fediskio_updatepilotrecord(pilot, 2, 1);
  }
  g_flightAccumulatedTicks = saved_ticks;
  g_playerHyperspaceElapsedTicks = kJumpTicks;
  for (KsFlightObject& o : g_objectTable) {
    if (&o == &player) continue;
    o.type = 0;
    o.timer = 0;
    o.age = 0;
  }
  g_missionHeader.flightGroupCount = 0;
  const uint16_t width = g_flightVpWidth, height = g_flightVpHeight;
  for (KsMissionObject& star : g_missionObjects) {
    star.missionType = 0;
    star.missionX = (int16_t)(math2_fraction(Random(), width) - width / 2);
    star.missionY = (int16_t)(256 + ((Random() >> 4) & 0x1f));
    star.missionZ = (int16_t)(math2_fraction(Random(), height) - height / 2);
  }
  g_hyperspaceSavedBackdropsEnabled = g_backdropsEnabled;
  g_hyperspaceSavedDebrisEnabled = g_debrisEnabled;
  g_backdropsEnabled = 0;
  SetDebris(0);
  player.x = player.y = player.z = 0;
  KsFlightIntegration_Reposition(g_playerFlightState.slot);
  g_hyperspaceStreakLength = kStreakStart;
  g_grimholdSurfaceModeActive = 0;
  if (KsFlightTypes_Dos()) KS_DOS(hyperspace_init)();
  g_hyperspaceflag = 3;
  g_textureCacheFlushPending = 1;
  Sound(kSoundStreaks);
}

// The camera on a fixed eye outside the player, or back on the player.
void CameraOutside(int32_t x, int32_t y, int32_t z, int16_t yaw) {
  KsFlightCameraState& camera = g_flightCamera;
  camera.eye[0] = x, camera.eye[1] = y, camera.eye[2] = z;
  camera.target = KS_FLIGHT_WORLD_NO_OBJECT;
  camera.pitch = -2048;
  camera.heading = yaw;
  camera.externalView = 1;
  PilotView(18);
}

void Reposition(KsFlightObject& player, int32_t y) {
  player.y = y;
  KsFlightIntegration_Reposition(g_playerFlightState.slot);
}

void DosStreak(int32_t phase) {
  if (KsFlightTypes_Dos()) KS_DOS(hyperspace_streak)(phase);
}

}  // namespace

void anim_ClearScripts(void) {
  for (AnimScript& script : g_objectTypeAnimationScripts) script = {};
}

void anim_BuildScripts(void) {
  anim_ClearScripts();
  if (KsFlightTypes_Dos()) return;
  for (const AnimEffect& effect : kEffects) {
    for (uint16_t type = effect.first; type <= effect.last; ++type) {
      const uint32_t images = LoadedImages(type);
      if (images == 0) continue;
      uint16_t* codes = s_scriptCodes[type - kEffectFirstType];
      g_objectTypeAnimationScripts[type] = {codes, BuildScript(effect, type, images, codes)};
    }
  }
}

const uint16_t* anim_typescript(uint16_t type, uint32_t* count) {
  const AnimScript* script = ScriptOf(type);
  if (count) *count = script ? script->count : 0;
  return script ? script->codes : nullptr;
}

uint16_t anim_updateanimstate(uint16_t reference) {
  const uint32_t next = (uint32_t)g_animationFrameIndex + 1;
  const uint16_t code =
      g_animationFrames && next < g_animationFrameCount ? g_animationFrames[next] : (uint16_t)ANIM_CODE_RESTART;
  if (code >= ANIM_CODE_JUMP && code < ANIM_CODE_RESTART) {
    g_animationFrameIndex = (uint16_t)(code - ANIM_CODE_JUMP);
    return g_animationFrameIndex;
  }
  if (code == ANIM_CODE_RESTART) {
    g_animationFrameIndex = 0;
    return 0;
  }
  g_animationFrameIndex = (uint16_t)next;
  if (code == ANIM_CODE_END) Remove(reference);
  return code;
}

// The wrecks of the battle station age by the station's own rule, so the
// table has one owner of its health bytes.
void anim_AdvanceSurfaceObjectStateCounters(void) { Grimhold_AgeWrecks(); }

void anim_updateanimation(void) {
  uint16_t& timer = g_flightGlobalCountdownTimers[ANIM_TIMER];
  if (timer != 0) return;
  timer = ANIM_STEP_TICKS;
  if (g_grimholdSurfaceModeActive) anim_AdvanceSurfaceObjectStateCounters();
  for (uint16_t slot = 0; slot < FLIGHTOBJ_SLOTS; ++slot) {
    KsFlightObject& object = g_objectTable[slot];
    if (object.type == 0) continue;
    if (object.genus <= 4) {
      AnimateCraft(slot);
    } else if (object.genus == 10 || object.genus == 13) {
      if (object.type == ANIM_FRAGMENT_TYPE) {
        object.frame2 = 0;
        if (Random() < 2048) create_createember(slot);
      } else if (const AnimScript* script = ScriptOf(object.type)) {
        StepScript(script->codes, script->count, object.frame, slot);
      }
    }
  }
  for (uint16_t k = 0; k < FLIGHTOBJ_MISSION_OBJECTS; ++k) {
    KsMissionObject& m = g_missionObjects[k];
    if (m.missionType == 0) continue;
    if (const AnimScript* script = ScriptOf(m.missionType))
      StepScript(script->codes, script->count, m.missionFrame, (uint16_t)(CREATE_MISSION_OBJECT_BASE + k));
  }
}

void anim_drawverysimpleobject(uint16_t slot) {
  if (slot >= FLIGHTOBJ_SLOTS) return;
  KsFlightObject& object = g_objectTable[slot];
  if (object.type == ANIM_FRAGMENT_TYPE) {
    RenderScene_DrawNoAssetSourceModel(&object, object.frame / 2);
    if (object.ownerType == ANIM_FRAGMENT_TYPE) {
      const uint16_t code = CodeAt(g_fragmentSecondaryAnimationFrames, object.frame2);
      if ((int16_t)code < -256) QueueBitmap(slot, code);
    }
    return;
  }
  const AnimScript* script = ScriptOf(object.type);
  if (!script) return;
  const uint16_t code = CodeAt(*script, object.frame);
  if (code >= ANIM_CODE_JUMP) return;
  if (code < ANIM_CODE_BITMAP) {
    RenderScene_DrawNoAssetSourceModel(&object, code);
    return;
  }
  QueueBitmap(slot, code);
}

void anim_add_bitmap_draw(int16_t reference, uint16_t frame, uint16_t scale, int16_t x, int16_t y, int32_t depth,
                          uint16_t angle) {
  if (g_sceneBillboardQueueCount < 0) g_sceneBillboardQueueCount = 0;
  if (g_sceneBillboardQueueCount >= ANIM_BITMAPS) return;
  g_sceneBillboardQueue[g_sceneBillboardQueueCount++] = {reference, frame, scale, x, y, depth, angle};
}

void anim_sort_and_draw_bitmaps(void) {
  int32_t count = g_sceneBillboardQueueCount;
  if (count > ANIM_BITMAPS) count = ANIM_BITMAPS;
  bool sorting = true;
  while (count > 0) {
    if (sorting) {
      bool swapped = false;
      for (int32_t i = 0; i + 1 < count; ++i) {
        if (g_sceneBillboardQueue[i].depth > g_sceneBillboardQueue[i + 1].depth) {
          const AnimBitmapDraw deeper = g_sceneBillboardQueue[i];
          g_sceneBillboardQueue[i] = g_sceneBillboardQueue[i + 1];
          g_sceneBillboardQueue[i + 1] = deeper;
          swapped = true;
        }
      }
      sorting = swapped;
    }
    --count;
    g_sceneBillboardQueueCount = (int16_t)count;
    DrawBitmap(g_sceneBillboardQueue[count]);
  }
  g_sceneBillboardQueueCount = 0;
}

void anim_clearbitmapqueue(void) { g_sceneBillboardQueueCount = 0; }

void anim_dohyperspace(void) {
  const uint32_t elapsed = (uint32_t)g_playerHyperspaceElapsedTicks + g_elapsedTicks;
  g_playerHyperspaceElapsedTicks = (uint16_t)(elapsed > 0xffff ? 0xffff : elapsed);
  uint16_t& t = g_playerHyperspaceElapsedTicks;
  KsFlightObject* player = PlayerObject();
  if (!player) return;
  KsCraftState* craft = CraftOf(g_playerFlightState.slot);
  KsFlightCameraState& camera = g_flightCamera;
  switch (g_hyperspaceflag) {
    case 1:
      Prepare(*player, craft, t);
      break;
    case 2:
      Leave(*player);
      break;
    case 3:
      DosStreak(0);
      if (t <= kStreakGrowEnd) {
        if (!KsFlightTypes_Dos()) g_hyperspaceStreakLength += (uint32_t)kStreakRate * g_elapsedTicks;
        break;
      }
      KsFlightMath_MoveHyperspace(kStreakRate);
      if (t > kOutsideView - 1) {
        t = kOutsideView;
        Reposition(*player, 0);
        CameraOutside(128, -896, 128, -2048);
        g_hyperspaceflag = 4;
        if (Audio()) KsFlightCues_Stop(kSoundStreaks);
        Sound(kSoundOutside);
      }
      break;
    case 4:
      KsFlightMath_MoveHyperspace(kStreakRate);
      if (t >= kBackInside) {
        t = kBackInside;
        camera.target = g_playerFlightState.slot;
        PilotView(0);
        camera.pitch = camera.heading = camera.roll = 0;
        camera.externalView = 0;
        g_hyperspaceflag = 5;
        Sound(kSoundInside);
      }
      break;
    case 5:
      if (t < kFadeStart) {
        KsFlightMath_MoveHyperspace(-kStreakRate);
      } else if (KsFlightTypes_Dos()) {
        DosStreak(1);
      } else {
        const uint32_t shrink = (uint32_t)kStreakRate * g_elapsedTicks;
        g_hyperspaceStreakLength =
            g_hyperspaceStreakLength > kStreakEnd + shrink ? g_hyperspaceStreakLength - shrink : (uint32_t)kStreakEnd;
      }
      if (t >= kArrive) {
        t = kArrive;
        CameraOutside(-128, 896, 128, 30720);
        Reposition(*player, player->y - kArrivalDrop);
        g_backdropsEnabled = (uint8_t)g_hyperspaceSavedBackdropsEnabled;
        SetDebris(g_hyperspaceSavedDebrisEnabled);
        g_hyperspaceflag = 6;
      }
      break;
    case 6: {
      const int32_t y = player->y;
      player->speed = 30;
      if (y < kArrivalFloor) {
        const int32_t rise = (kArrivalFloor - y) / 64;
        KsFlightMath_MoveHyperspace(rise < kStreakRate ? rise : kStreakRate);
        break;
      }
      if (HasTessfolds(*player) && craft && craft->foldState != 0) {
        MoveTessfolds(craft, 0, 1);
        break;
      }
      if (y > 0) {
        g_hyperspaceflag = 0;
        g_missionRuntimeState.flightEndRequested = 2;
        camera.chaseDistance = (int16_t)(camera.chaseDistance - y);
        player->speed = 0;
        Message(kMessageArrived);
      }
      break;
    }
    default:
      break;
  }
}
