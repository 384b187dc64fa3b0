// What the renderer's view and flight camera call in the renderer's later
// modules (the 1998 flight scene and the craft component animation), through
// one table the application's binder fills. An empty entry means the module
// is not there: the callers then do without it (or fail the step, where
// nothing can stand in for it).
#pragma once
#include <cstdint>

struct KsRemasterOutput;
struct KsRenderSnapshot;

// A link: the flight scene and the craft animation lie above core (world98).
struct KsRemasterLinks {
  // The 1998 flight scene's last published picture, or null.
  const KsRemasterOutput* (*flight_scene_output)(void);
  // The craft component animation: forget every pose; follow a new capture
  // (reset: no usable previous capture).
  void (*animation_reset)(void);
  void (*animation_prepare)(const KsRenderSnapshot* snapshot, int reset);
};

// Null empties the table. The record is copied.
void KsRemasterLinks_Set(const KsRemasterLinks* links);
const KsRemasterLinks* KsRemasterLinks_Get(void);
