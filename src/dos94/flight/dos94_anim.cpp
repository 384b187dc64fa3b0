/*
 * Advances the component scripts of flight and mission objects by one code per animation period
 * and moves folding wings. The timed entry point walks the object table, sending craft and simple
 * genera to different steppers, then walks it again for wings and finally goes over the mission
 * objects. Script positions are kept by the objects or their craft records and pass through the
 * shared g_animation globals for one call at a time. A script can free its object, so the steppers
 * look at the type again after a step.
 */
#include "dos94/flight/dos94_anim.h"

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_starship.h"
#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "game98/flight/cockpit/msg.h"
#include "game98/flight/mission/create_table.h"
#include "game98/flight/picture/anim.h"
#include "game98/maths/math2.h"
#include "game98/render/render_scene_model.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "sonary/core/commands.h"

namespace {

enum : uint16_t {
  kKestra = 1,
  kDorvan = 118,
  kDetachedComponent = 43,
  kDying = 3,
  kLargeShip = 2800,
  kCraftComponents = 16,
  kSoundTessfold = 27,
  kSoundTessfoldDone = 28,
  kMessageTessfolds = 90,
  kTemplateFolded = 91,
  kTemplateUnfolded = 92,
};
enum : uint8_t { kFoldMoving = 1, kFoldOpening = 2 };

uint16_t Random() { return static_cast<uint16_t>(math2_getrandom()); }

// Steps one script position by one code, while the script has a code after
// it; the object `reference` is freed by the script's end code.
void Step(const Dos94ComponentState& component, uint8_t& position, uint16_t reference) {
  // The last position is refused too, since a step needs the code at the position and the one
  // after it; a script of length 2 can be stepped from position 0 alone.
  if (!component.script || position + 1u >= component.length) return;
  g_animationFrames = component.script;
  g_animationFrameCount = component.length;
  g_animationFrameIndex = position;
  anim_updateanimstate(reference);
  position = static_cast<uint8_t>(g_animationFrameIndex);
}

// One move of a signed angle byte toward `goal` by at most `step`.
uint8_t Toward(uint8_t angle, int8_t goal, int step) {
  // Angles are bytes read as signed, so 0xF8 is -8. The final move is cut to land on the goal: 63
  // with step 3 towards 64 gives 64, not 66.
  const int value = static_cast<int8_t>(angle);
  if (value < goal) return static_cast<uint8_t>(value + step > goal ? goal : value + step);
  if (value > goal) return static_cast<uint8_t>(value - step < goal ? goal : value - step);
  return angle;
}

void AnimateCraft(uint16_t index, KsFlightObject& object, const Dos94ModelSlot& model) {
  const int craft_index = index < FLIGHTOBJ_CRAFT ? flightobj_craftindex(&object) : -1;
  if (craft_index < 0) return;
  KsCraftState& craft = g_craftTable[craft_index];
  const uint32_t n = model.componentStates < kCraftComponents ? model.componentStates : uint32_t{kCraftComponents};
  for (uint32_t j = 0; j < n && object.type != 0; ++j) {
    Step(model.components[j], craft.componentState[j], index);
    if (craft.craftStatus != kDying || object.type == 0) continue;
    if (g_grimholdSurfaceModeActive || model.size <= kLargeShip) {
      if (Random() < 256) create_blowoffcomponent(index, 0);
      if (Random() <= 6143) create_createember(index);
    } else {
      Dos94_starship_createstarshipexplo__partial(index);
      // With the loop's own increment this goes four components on, so a dying ship of 13 rows
      // explodes at 0, 4, 8 and 12, and the rows between are not stepped in that period.
      j += 3;
    }
  }
}

// Genus 10 and 13 flight objects and genus 7..10 mission objects: component
// 0 has its own script position, every further component shares the second.
void AnimateSimple(uint8_t& first, uint8_t& shared, const Dos94ModelSlot& model, uint16_t reference,
                   const uint8_t* type, bool detached) {
  for (uint32_t j = 0; j < model.componentStates && *type != 0; ++j) {
    // The shared position moves once for each component from 1 on, so it can advance several times
    // in a single pass.
    Step(model.components[j], j == 0 ? first : shared, reference);
    if (detached && *type != 0 && Random() <= 2047) create_createember(reference);
  }
}

// One step of the wings; 1 while any angle moved.
bool MoveWings(KsCraftState& craft, uint8_t type) {
  const bool opening = (craft.foldState & kFoldOpening) != 0;
  bool moved = false;
  for (int c = 1; c <= 5; ++c) {
    int8_t goal = 0;
    int step = 1;
    if (type == kKestra) {
      // Entry 0 is a filler, since the loop starts at component 1; component 5 has the goal 0 both
      // open and closed.
      static const int8_t kOpen[6] = {0, -8, 12, 8, -12, 0};
      goal = opening ? kOpen[c] : 0;
    } else {
      goal = opening ? 64 : 0;
      step = 3;
    }
    const uint8_t before = craft.componentAngle[c];
    craft.componentAngle[c] = Toward(before, goal, step);
    moved = moved || craft.componentAngle[c] != before;
  }
  return moved;
}

void AnimateWings(KsFlightObject& object) {
  const int index = flightobj_craftindex(&object);
  if (index < 0) return;
  KsCraftState& craft = g_craftTable[index];
  // The move that reaches the goal still counts as movement, so the end is noticed one period
  // later. The Dorvan goes from 0 to 64 in 22 steps of 3, the last cut to 1, and finishes on the
  // 23rd call.
  if (!(craft.foldState & kFoldMoving) || MoveWings(craft, object.type)) return;
  const bool opened = (craft.foldState & kFoldOpening) != 0;
  // The moving bit is dropped, while the opening bit stays set for unfolded wings and so records
  // how they rest.
  craft.foldState = opened ? 2 : 0;
  if (g_flightAudioMode) {
    if (g_dos94Sonary) sonary_stop_sound(g_dos94Sonary, kSoundTessfold);
    fsfx_triggersfx(kSoundTessfoldDone, g_playerFlightState.slot);
  }
  g_msgArgTable[0] = opened ? kTemplateUnfolded : kTemplateFolded;
  msg_messageprintf(kMessageTessfolds);
}

}  // namespace

void Dos94_anim_updateanimation(void) {
  uint16_t& timer = g_flightGlobalCountdownTimers[DOS94_ANIM_TIMER];
  if (timer != 0) return;
  timer = DOS94_ANIM_PERIOD;
  if (g_grimholdSurfaceModeActive) anim_AdvanceSurfaceObjectStateCounters();
  for (uint16_t i = 0; i < FLIGHTOBJ_SLOTS; ++i) {
    KsFlightObject& object = g_objectTable[i];
    const Dos94ModelSlot* model = object.type ? Dos94Assets_Model(object.type) : nullptr;
    if (!model || !model->components) continue;
    g_currentModelObjectGenus = object.genus;
    if (object.genus <= 4)
      AnimateCraft(i, object, *model);
    else if (object.genus == 10 || object.genus == 13)
      AnimateSimple(object.frame, object.frame2, *model, i, &object.type, object.type == kDetachedComponent);
  }
  // The type is read afresh here, so an object freed by its script in the walk above is passed
  // over.
  for (KsFlightObject& object : g_objectTable)
    if (object.type == kKestra || object.type == kDorvan) AnimateWings(object);
  for (uint16_t k = 0; k < FLIGHTOBJ_MISSION_OBJECTS; ++k) {
    KsMissionObject& m = g_missionObjects[k];
    if (m.missionType == 0 || m.missionGenus < 7 || m.missionGenus > 10) continue;
    const Dos94ModelSlot* model = Dos94Assets_Model(m.missionType);
    if (!model || !model->components) continue;
    g_currentModelObjectGenus = m.missionGenus;
    // Mission objects are stepped under ids from 0x3800 up, so entry 5 is passed as 0x3805 and
    // cannot be taken for flight object 5.
    AnimateSimple(m.missionFrame, m.missionParts, *model, static_cast<uint16_t>(DOS94_ANIM_MISSION_BASE + k),
                  &m.missionType, false);
  }
}
