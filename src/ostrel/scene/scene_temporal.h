// The scene's side of temporal upscaling: the upscaler made for the scene's
// output size and mode with the targets and pipelines around it (the
// upscaler's depth input, the external output, the camera-velocity fill of
// the temporal prepass and the copy that materializes a borrowed output),
// the per-frame upscale of the colour target into the output size, and the
// rule that a borrowed output (the upscaler's own history) is copied out
// before any pass draws into the upscaled image.
#pragma once
#include <cstdint>

#include "ostrel/scene/scene.h"
#include "ostrel/scene/temporal_upscaler.h"

// Creates the temporal resources once (until a release); true when all the
// required ones exist. False for a null scene or an active mode of 0.
int OstrelSceneTemporal_Ensure(OstrelScene* scene);
// Frees them (the velocity target and the quad shader stay) and allows a new attempt.
void OstrelSceneTemporal_Release(OstrelScene* scene);
// Upscales this frame's colour target; on success the upscaled image is the
// frame output. False leaves the frame output unchanged.
int OstrelSceneTemporal_Dispatch(OstrelScene* scene, OstrelCommandBuffer* cb, int32_t use_retained_motion);
// Makes the frame output writable: a borrowed output is copied into the
// external output first. True when the output may be drawn into.
int OstrelSceneTemporal_EnsureMutableOutput(OstrelScene* scene, OstrelCommandBuffer* cb);
// The upscaler's shader profile and how it was chosen; false while the
// scene has no upscaler (mode 0, before the first temporal frame, or after
// its creation failed).
int OstrelScene_GetTemporalProfileInfo(const OstrelScene* scene, OstrelTemporalProfileInfo* out);
