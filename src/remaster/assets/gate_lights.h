// Gate lights: the lamps of the proving-ground gates as point lights,
// described per OPT model by "gate_lights.yaml" in the resource folder. The
// asset cache loads the table once per cache lifetime (so edits take effect
// with the next mission) and keeps each OPT mesh's entry; the course adds a
// gate's lit lamps every frame. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct OstrelScene;
struct OstrelVfs;

enum : uint32_t {
  KS_GATE_LIGHT_MODELS = 8,
  KS_GATE_LIGHT_NAME = 32,
};

struct KsGateLightModel {
  char name[KS_GATE_LIGHT_NAME];  // upper case
  float colour[3];                // linear
  struct {
    float position[3];      // model units
    uint32_t variant_mask;  // bit v: lit while the component shows material variant v
  } lamps[3];               // components 1-3
};

struct KsGateLightTable {
  uint8_t enabled;
  float radius;  // world units
  float intensity;
  uint32_t model_count;
  KsGateLightModel models[KS_GATE_LIGHT_MODELS];
};

// Clears the table and loads "gate_lights.yaml" from the resource root; false
// with "gate_lights.yaml:<line>: ..." in the message (and an empty table).
bool KsGateLights_Init(OstrelVfs* vfs, char* message, size_t size);
// The entry for the file name of a path (after the last "/" or "\"), matched
// without regard to case; null when there is none.
const KsGateLightModel* KsGateLights_Model(const char* path);
// Adds the point light of a lit lamp of a gate component drawn at a matrix
// (rows, relative to the view origin).
void KsGateLights_Submit(OstrelScene* scene, const KsGateLightModel* model, uint32_t component, uint32_t variant,
                         const float matrix[16]);
void KsGateLights_Shutdown(void);
const KsGateLightTable* KsGateLights_Table(void);
