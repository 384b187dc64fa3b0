// The modern renderers' block of the settings: scene settings, anti-aliasing,
// upscaling, motion blur, filtering, models, lights, sky, hyperspace tunnel,
// bloom and effects; and the keys of it that are words rather than numbers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/config/config_file.h"
#include "ostrel/config/scene_settings.h"

struct KsRenderSettings {
  int32_t dos_msaa_samples;
  int32_t cockpit_undither;
  OstrelSceneSsaoSettings ssao;
  OstrelSceneShadowSettings shadows;
  OstrelSceneTonemapSettings tonemap;
  int32_t msaa_samples;
  int32_t temporal_upscaling_mode;  // 0 off, 1 native_aa, 2 quality, 3 balanced, 4 performance
  float temporal_upscaling_sharpness;
  int32_t motion_blur_quality;
  int32_t motion_blur_camera_blur;
  int32_t motion_blur_pause_keep_blur;
  int32_t motion_blur_velocity_viz;
  int32_t motion_blur_fsr_direct_motion;
  float motion_blur_shutter;
  int32_t texture_anisotropic;
  float texture_max_anisotropy;
  float models_smooth_angle_degrees;
  float models_opt_emissive_strength;
  float models_opt_projectile_emissive_strength;
  float models_engine_emissive_strength;
  int32_t point_lights_enabled;
  int32_t point_lights_clustered;
  int32_t point_lights_cluster_depth_slices;
  int32_t point_lights_cluster_debug;
  float point_lights_scale;
  float point_lights_range_scale;
  float point_lights_min_distance;
  float point_lights_spec_weight;
  float point_lights_diffuse_wrap;
  float point_lights_contrib_cap;
  float lighting_intensity;
  float lighting_spec_mul;
  float lighting_wrap;
  int32_t lighting_spec_geom_adapt;
  float lighting_ambient_r;
  float lighting_ambient_g;
  float lighting_ambient_b;
  int32_t skybox_enabled;
  int32_t skybox_mode;  // 0 stars, 1 cube
  char skybox_path[1024];
  float skybox_exposure;
  float skybox_star_brightness;
  float hyperspace_travel_speed;
  float hyperspace_rotation_speed;
  float hyperspace_noise_scale;
  float hyperspace_brightness;
  float hyperspace_highlight_strength;
  float hyperspace_focal_length;
  float hyperspace_twist;
  float hyperspace_cap_radius;
  float hyperspace_cap_falloff;
  float hyperspace_mesh_ambient_strength;
  float hyperspace_mesh_environment_roughness;
  float hyperspace_mesh_key_strength;
  float hyperspace_dark_color[3];
  float hyperspace_body_color[3];
  float hyperspace_highlight_color[3];
  float hyperspace_cap_color[3];
  float bloom_intensity;
  float effects_explosion_genus_emissive_strength;
};

// Reads the word keys and checks the block after the table rows were read.
// Messages carry the file, line, column and key.
int KsRenderSettings_ReadChoices(const OstrelConfigFile* doc, KsRenderSettings* block, char* message, size_t capacity);
// Writes the word keys and the scene settings back into a user document.
int KsRenderSettings_WriteChoices(OstrelConfigFile* user, const KsRenderSettings* next, const KsRenderSettings* current,
                                  const KsRenderSettings* defaults, char* message, size_t capacity);
