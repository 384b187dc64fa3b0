#include "dos94/flight/dos94_assets.h"

static Dos94ModelSlot models[DOS94_MODEL_SLOTS];

Dos94ModelSlot* Dos94Assets_Model(uint32_t slot) { return slot < DOS94_MODEL_SLOTS ? &models[slot] : nullptr; }

// clang-format off
const uint8_t Dos94_missionModelTypes[KS_FLIGHT_TYPES_MISSION_DOS] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 26, 26, 28, 28, 30, 31, 32, 48,
    33, 34, 35, 36, 37, 38, 38, 38, 49, 50, 51, 52, 53, 54, 55,
    56, 56, 56, 56, 56, 56, 56, 56, 63, 57, 58, 59, 60, 60, 60, 60, 60,
    109, 110, 111, 111, 112, 113, 113, 114, 115, 115, 116, 117, 117, 116, 117, 117, 116, 117, 117,
    109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110,
    109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110,
};

const uint8_t Dos94_scoreWeights[KS_FLIGHT_TYPES_CATEGORIES] = {
    15, 10, 20, 10, 15, 15, 20, 15, 20, 5, 20, 30, 150, 100, 40, 200, 45, 20, 0, 0, 96, 82, 82, 82,
};
// clang-format on

static int ReadSlot(uint16_t slot, KsFlightTypesDosSlot* out) {
  const Dos94ModelSlot* model = Dos94Assets_Model(slot);
  if (!model || !out) return 0;
  out->alias = model->alias;
  out->flags = model->flags;
  out->class_pair[0] = model->category;
  out->class_pair[1] = model->klass;
  out->size = model->size;
  out->component_count = model->damageableComponents;
  out->targetable = model->targetable;
  return 1;
}

static void WriteSlotFlags(uint16_t slot, uint8_t flags) {
  if (Dos94ModelSlot* model = Dos94Assets_Model(slot)) model->flags = flags;
}

KsFlightTypesDos Dos94Assets_FlightTypes(void) {
  KsFlightTypesDos dos = {};
  dos.read_slot = ReadSlot;
  dos.write_slot_flags = WriteSlotFlags;
  dos.score_weights = Dos94_scoreWeights;
  dos.mission_model_types = Dos94_missionModelTypes;
  return dos;
}

int32_t Dos94Assets_Version(void) { return KsFlightTypes_Selected() == KS_EDITION_93 ? 2 : 0; }
