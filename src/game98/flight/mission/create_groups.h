// The flight groups: a group's creation, the mission start (every group due
// at the start, the player's state and the runtime record, the battle
// station's surface), the arrivals during the flight and the groups'
// status. Main thread only.
#pragma once
#include <cstdint>

#include "game98/flight/mission/create.h"

int32_t create_createflightgroup(void);
void create_createmission(void);
void create_createhyperin(void);
void create_updatefgstatus(void);
// The player's group arrives by hyperspace (0 when there is no player group).
int create_playerarrivesbyhyperspace(void);
