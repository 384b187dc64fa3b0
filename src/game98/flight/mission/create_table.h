// The object table's making: the free-slot search by genus (a found slot is
// reset before it is handed out) and the secondary objects: loose
// components blown off a craft, embers and debris. Main thread only.
#pragma once
#include <cstdint>

#include "game98/flight/mission/create.h"

int32_t create_findslot(uint16_t genus);
int32_t create_createcomponent(uint16_t parent, uint16_t component);
void create_blowoffcomponent(uint16_t slot, int16_t all);
int32_t create_createember(uint16_t parent);
void create_checkdebris(void);
