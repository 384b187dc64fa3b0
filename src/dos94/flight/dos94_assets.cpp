#include "dos94/flight/dos94_assets.h"

static Dos94ModelSlot models[DOS94_MODEL_SLOTS];

Dos94ModelSlot* Dos94Assets_Model(uint32_t slot) { return slot < DOS94_MODEL_SLOTS ? &models[slot] : nullptr; }
