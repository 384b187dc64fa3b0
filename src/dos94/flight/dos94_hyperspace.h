// The DOS flights' hyperspace streak: the resident hyperspace-line mesh
// (two vertices along y) is stretched by rewriting its vertex words, from a
// dot at the start of the jump to the full streak. The streak length is kept
// in the simulation's g_hyperspaceStreakLength so that a reloaded mesh or a
// restored checkpoint shows the same streak. Main thread only.
#pragma once
#include <cstdint>

enum : uint16_t {
  DOS94_STREAK_DOT = 0x7E00,
  DOS94_STREAK_FULL = 33280,
  DOS94_STREAK_ORIGIN = 0x7E10,  // vertex 0's y, written with every change
};

void Dos94Hyperspace_Init(void);
void Dos94Hyperspace_Streak(int growing);
void Dos94Hyperspace_Restore(void);
void Dos94Hyperspace_TessfoldSound(void);
// Vertex 1's y as the mesh holds it; 0 when the mesh is not loaded.
uint16_t Dos94Hyperspace_MeshLength(void);
