// What the renderer's view, presented frame and flight camera call in the
// renderer's later modules (the flight pipeline, the 1998 flight scene and the
// craft component animation), through one table the application's binder
// fills. An empty entry means the module is not there: the callers then do
// without it (or fail the step, where nothing can stand in for it).
#pragma once
#include <cstdint>

struct KsRemasterOutput;
struct KsRenderSnapshot;
struct OstrelCommandBuffer;
struct OstrelTexture;

// A link: the flight scene and the craft animation lie above core (the pipeline's entries are core's own, left as
// links while their tests stand in for them).
struct KsRemasterLinks {
  // The flight pipeline: renders the composition of a direct picture once
  // more into its own target (1/0), hears whether that buffer was submitted,
  // and gives the target.
  int (*pipeline_retain)(OstrelCommandBuffer* command_buffer);
  void (*pipeline_commit)(int submitted);
  OstrelTexture* (*pipeline_output)(void);
  // Queues this frame's picture straight into the swapchain; 1/0.
  int (*pipeline_submit_direct)(void);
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
