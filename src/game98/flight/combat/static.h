// Mission objects in flight: the fixed objects a mission file places (mines,
// buoys, containers, course targets and larger structures), referenced as
// 0x3800 + k for mission object k. Showing one (its model or a billboard),
// testing a path against one, destroying one that a projectile hits, and
// a mine's gunner.
//
// Genus values that change behaviour: 7 mines (they fire; side-1 movers pass
// through them), 8 (side-1 movers pass through), 9 indestructible (a hit
// makes only an impact), 10 and 14 never collide.
#pragma once
#include <cstdint>

// Draws mission object k (the frame's render list calls it after the
// object's transform is set).
void static_drawstaticobject(uint16_t object);
// 1 when the mover's path (the collision pass's path globals) hits mission
// object k, else 0.
int16_t static_laserstaticcollide(uint16_t mover, uint16_t object);
// The projectile hit mission object k.
void static_laserhitstatic(uint16_t projectile, uint16_t object);
// One mine gunner's turn.
void static_updatemineguns(uint16_t object);
