/*
 * Holds the lamp table read from the YAML settings and turns a lit lamp into a scene point light.
 * Init parses into a local table and copies it over the shared one once the checks have passed, so
 * a bad file leaves the shared table empty and disabled. Model finds an entry by file name, and
 * Submit takes that entry with a component, a variant and a matrix. Entries point into the shared
 * table, so a later Init or Shutdown changes what they hold.
 */
#include "remaster/assets/gate_lights.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ostrel/config/config_file.h"
#include "ostrel/scene/scene.h"
#include "port/config/render_settings.h"
#include "remaster/core/remaster_config.h"
#include "remaster/core/render_math.h"

namespace {

KsGateLightTable g_table;

constexpr double kFloatMax = 3.4028234663852886e38;
constexpr double kLargestRadius = 8.307675e36;  // so that x 40.96 stays finite

// Takes integers as well as floats, and refuses values that a later cast to float could not hold.
bool Finite(const OstrelConfigNode* node, double* out) {
  const OstrelConfigNodeType type = OstrelConfigNode_Type(node);
  if (type != OSTREL_CONFIG_INT && type != OSTREL_CONFIG_FLOAT) return false;
  *out = OstrelConfigNode_Float(node, 0.0);
  return std::isfinite(*out) && std::fabs(*out) <= kFloatMax;
}

// A sequence of exactly three finite numbers.
bool Triple(const OstrelConfigNode* node, double out[3]) {
  if (OstrelConfigNode_Type(node) != OSTREL_CONFIG_SEQUENCE || OstrelConfigNode_SequenceCount(node) != 3)
    return false;
  for (uint64_t k = 0; k < 3; ++k)
    if (!Finite(OstrelConfigNode_SequenceGet(node, k), &out[k])) return false;
  return true;
}

void UpperCase(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = (char)(*text - 'a' + 'A');
}

bool ReadLamp(const OstrelConfigNode* lamp, KsGateLightModel* model, uint32_t* seen) {
  const OstrelConfigNode* component = OstrelConfigNode_MapGet(lamp, "component");
  if (OstrelConfigNode_Type(component) != OSTREL_CONFIG_INT) return false;
  const int64_t c = OstrelConfigNode_Int(component, 0);
  // `seen` carries one bit per component across the lamps of a model, so a second lamp for the
  // same component fails.
  if (c < 1 || c > 3 || (*seen & (1u << c))) return false;
  *seen |= 1u << c;
  const OstrelConfigNode* variants = OstrelConfigNode_MapGet(lamp, "variants");
  if (OstrelConfigNode_Type(variants) != OSTREL_CONFIG_SEQUENCE || OstrelConfigNode_SequenceCount(variants) > 4)
    return false;
  double position[3];
  if (!Triple(OstrelConfigNode_MapGet(lamp, "position"), position)) return false;
  // Collects the variants as bits, refusing duplicates: variants 0 and 2 give 1 + 4 = 5. An empty
  // list is accepted and leaves the mask 0, a lamp that is never lit.
  uint32_t mask = 0;
  for (uint64_t k = 0; k < OstrelConfigNode_SequenceCount(variants); ++k) {
    const OstrelConfigNode* variant = OstrelConfigNode_SequenceGet(variants, k);
    if (OstrelConfigNode_Type(variant) != OSTREL_CONFIG_INT) return false;
    const int64_t v = OstrelConfigNode_Int(variant, -1);
    if (v < 0 || v > 3 || (mask & (1u << v))) return false;
    mask |= 1u << v;
  }
  for (int k = 0; k < 3; ++k) model->lamps[c - 1].position[k] = (float)position[k];
  model->lamps[c - 1].variant_mask = mask;
  return true;
}

bool ReadModel(const OstrelConfigNode* entry, KsGateLightModel* model) {
  const OstrelConfigNode* name = OstrelConfigNode_MapGet(entry, "model");
  if (OstrelConfigNode_Type(name) != OSTREL_CONFIG_STRING) return false;
  const char* text = OstrelConfigNode_String(name, "");
  const size_t length = std::strlen(text);
  // At most 31 characters plus the terminator fit the 32-byte name. Separators are refused because
  // the lookup compares bare file names, so such an entry could never match.
  if (length < 1 || length > 31 || std::strpbrk(text, "/\\")) return false;
  double colour[3];
  if (!Triple(OstrelConfigNode_MapGet(entry, "color"), colour)) return false;
  const OstrelConfigNode* lamps = OstrelConfigNode_MapGet(entry, "lamps");
  if (OstrelConfigNode_Type(lamps) != OSTREL_CONFIG_SEQUENCE || OstrelConfigNode_SequenceCount(lamps) > 3)
    return false;
  for (double value : colour)
    if (value < 0.0 || value > 1.0) return false;
  std::memcpy(model->name, text, length + 1);
  UpperCase(model->name);
  // Converted from sRGB to linear once here, so that Submit can multiply the colour by the
  // intensity directly.
  for (int k = 0; k < 3; ++k) model->colour[k] = KsRenderMath_SrgbToLinear((float)colour[k]);
  uint32_t seen = 0;
  for (uint64_t k = 0; k < OstrelConfigNode_SequenceCount(lamps); ++k)
    if (!ReadLamp(OstrelConfigNode_SequenceGet(lamps, k), model, &seen)) return false;
  return true;
}

}  // namespace

bool KsGateLights_Init(OstrelVfs* vfs, char* message, size_t size) {
  // Cleared first, so a failed load does not leave the previous settings active.
  std::memset(&g_table, 0, sizeof g_table);
  OstrelConfigFile* doc = nullptr;
  OstrelConfigError error = {};
  if (!OstrelConfigFile_LoadYamlEx(vfs, 3, "gate_lights.yaml", &doc, &error)) {
    if (message && size) std::snprintf(message, size, "gate_lights.yaml:%d: %.160s", error.line, error.message);
    return false;
  }
  const OstrelConfigNode* root = OstrelConfigFile_Root(doc);
  // The line reported on failure: the root's at first, then that of the model entry being read.
  int32_t line = OstrelConfigNode_Line(root);
  KsGateLightTable table = {};
  bool ok = false;
  // A loop that runs once: each failed check breaks to the shared exit, where the document is
  // destroyed.
  do {
    const OstrelConfigNode* version = OstrelConfigNode_MapGet(root, "version");
    if (OstrelConfigNode_Type(version) != OSTREL_CONFIG_INT || OstrelConfigNode_Int(version, 0) != 1) break;
    const OstrelConfigNode* enabled = OstrelConfigNode_MapGet(root, "enabled");
    if (OstrelConfigNode_Type(enabled) != OSTREL_CONFIG_BOOL) break;
    double intensity = 0.0, radius = 0.0;
    if (!Finite(OstrelConfigNode_MapGet(root, "intensity"), &intensity) || intensity < 0.0) break;
    if (!Finite(OstrelConfigNode_MapGet(root, "radius"), &radius) || !(radius > 0.0) || radius > kLargestRadius)
      break;
    const OstrelConfigNode* models = OstrelConfigNode_MapGet(root, "models");
    const uint64_t count = OstrelConfigNode_SequenceCount(models);
    // The count is bounded here because the loop below writes straight into the fixed models
    // array.
    if (OstrelConfigNode_Type(models) != OSTREL_CONFIG_SEQUENCE || count > KS_GATE_LIGHT_MODELS) break;
    bool models_ok = true;
    for (uint64_t i = 0; i < count && models_ok; ++i) {
      const OstrelConfigNode* entry = OstrelConfigNode_SequenceGet(models, i);
      line = OstrelConfigNode_Line(entry);
      models_ok = ReadModel(entry, &table.models[i]);
      // Names are already in upper case, so two entries that differ only in case count as
      // duplicates.
      for (uint64_t j = 0; j < i && models_ok; ++j)
        models_ok = std::strcmp(table.models[j].name, table.models[i].name) != 0;
    }
    if (!models_ok) break;
    table.enabled = OstrelConfigNode_Bool(enabled, 0) ? 1 : 0;
    table.intensity = (float)intensity;
    // Stored already scaled to world units; Submit does not apply the matrix to it.
    table.radius = (float)radius * KS_RENDER_OPT_SCALE;
    table.model_count = (uint32_t)count;
    ok = true;
  } while (false);
  OstrelConfigFile_Destroy(doc);
  if (!ok) {
    if (message && size)
      std::snprintf(message, size, "gate_lights.yaml:%d: invalid settings or duplicate model/component/variant",
                    line);
    return false;
  }
  g_table = table;
  return true;
}

const KsGateLightModel* KsGateLights_Model(const char* path) {
  if (!path) return nullptr;
  const char* name = path;
  // Either separator ends a folder, so models\Gate.opt is looked up as GATE.OPT.
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  const size_t length = std::strlen(name);
  if (length == 0 || length > 31) return nullptr;
  char wanted[KS_GATE_LIGHT_NAME];
  std::memcpy(wanted, name, length + 1);
  UpperCase(wanted);
  for (uint32_t i = 0; i < g_table.model_count; ++i)
    if (std::strcmp(g_table.models[i].name, wanted) == 0) return &g_table.models[i];
  return nullptr;
}

void KsGateLights_Submit(OstrelScene* scene, const KsGateLightModel* model, uint32_t component, uint32_t variant,
                         const float matrix[16]) {
  const KsRenderSettings* s = KsRemasterConfig_Effective();
  // The component is range-checked before it indexes the lamps, and the variant before it is used
  // as a shift count. The render settings are fetched on each call rather than kept.
  if (!g_table.enabled || !model || !s || !s->point_lights_enabled || !(g_table.intensity > 0.0f) ||
      !(s->point_lights_scale > 0.0f) || component < 1 || component > 3 || variant > 3 ||
      !(model->lamps[component - 1].variant_mask & (1u << variant)))
    return;
  OstrelScenePointLight light = {};
  light.range = s->point_lights_range_scale * g_table.radius;
  if (!(light.range > 0.0f) || !std::isfinite(light.range)) return;
  const float* p = model->lamps[component - 1].position;
  for (int r = 0; r < 3; ++r) {
    // Each matrix row holds three axis factors and an offset: with a row of 1, 0, 0, 10 a lamp at
    // x = 2 lands at 12.
    light.position[r] = matrix[4 * r] * p[0] + matrix[4 * r + 1] * p[1] + matrix[4 * r + 2] * p[2] + matrix[4 * r + 3];
    light.color[r] = model->colour[r] * g_table.intensity * s->point_lights_scale;
    // One non-finite value drops the whole light before it reaches the scene.
    if (!std::isfinite(light.position[r]) || !std::isfinite(light.color[r])) return;
  }
  OstrelScene_AddLight(scene, &light);
}

void KsGateLights_Shutdown(void) { std::memset(&g_table, 0, sizeof g_table); }
const KsGateLightTable* KsGateLights_Table(void) { return &g_table; }
