// The scene renderer's ambient-occlusion, shadow and tone-mapping settings,
// read from a configuration node's ssao, shadows and tonemap maps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/config/config_file.h"

struct OstrelSceneSsaoSettings {
  int32_t quality;
  float intensity;
  float power;
  float radius_view;
  float bias_view;
  float direct;
  int32_t debug_viz;
  float min_screen_frac;
  float max_screen_frac;
  float sample_jitter;
};

struct OstrelSceneShadowSettings {
  int32_t mode;  // 0 off, 1 pcf
  int32_t atlas_size;
  int32_t cascade_count;
  int32_t fit_mode;  // 0 stable, 1 frustum, 2 scene_dependent
  float max_distance;
  float split_lambda;
  int32_t explicit_splits;
  float split_1;
  float split_2;
  float split_3;
  int32_t filter_quality;
  float filter_radius;
  int32_t contact_hardening;
  float light_angular_radius_degrees;
  float max_filter_radius;
  float pcss_min_filter_radius;
  float normal_bias_texels;
  float depth_bias_texels;
  float transition_fraction;
  float distance_fade_fraction;
  int32_t debug_cascades;
};

struct OstrelSceneTonemapSettings {
  int32_t tone_operator;  // key "operator": 0 aces, 1 agx
  int32_t agx_look;       // 0 base, 1 punchy
  float agx_eotf_exponent;
  float agx_punchy_power;
  float agx_punchy_saturation;
  float aces_pre_exposure;
};

enum : uint32_t {
  OSTREL_SCENE_FLOAT = 0,
  OSTREL_SCENE_INT = 1,
  OSTREL_SCENE_BOOL = 2,
  OSTREL_SCENE_CHOICE = 3,
};

enum : uint32_t {
  OSTREL_SCENE_SSAO = 0,
  OSTREL_SCENE_SHADOWS = 1,
  OSTREL_SCENE_TONEMAP = 2,
};

// One scene setting: group map and key, kind, record, offset in it, and the
// words of a choice (stored as the word's index).
struct OstrelSceneSettingField {
  uint32_t record;
  const char* name;
  uint32_t kind;
  size_t offset;
  const char* const* words;
  uint32_t word_count;
};

enum : int { OSTREL_SCENE_SETTING_COUNT = 37 };

// The 37 fields in record order.
const OstrelSceneSettingField* OstrelSceneSettings_Fields(void);
// "ssao", "shadows" or "tonemap".
const char* OstrelSceneSettings_GroupName(uint32_t record);

// Clears the records and reads every key from the node's three maps; 1/0
// with the error record filled (code 5 at the offending node). Every number
// must be finite and each record valid as a whole.
int OstrelSceneSettings_Load(const OstrelConfigNode* node, OstrelSceneSsaoSettings* ssao, OstrelSceneShadowSettings* shadows,
                             OstrelSceneTonemapSettings* tonemap, OstrelConfigError* err);
// The same with every key optional, over the records' current values; a null
// node changes nothing. On failure the records are left as they were.
int OstrelSceneSettings_Overlay(const OstrelConfigNode* node, OstrelSceneSsaoSettings* ssao, OstrelSceneShadowSettings* shadows,
                                OstrelSceneTonemapSettings* tonemap, OstrelConfigError* err);
