/*
 * Reads the ssao, shadows and tonemap records from a configuration tree, driven by one table that
 * gives the key, kind and byte offset of a setting. Load demands a complete tree, while Overlay
 * changes just the settings present. Both hand local copies to Read, which checks a group's keys
 * and then passes its values to ReadField, and they copy the locals out once Read succeeds. A
 * failure travels back as 0 from Fail, which also records the message and source position if the
 * caller gave an error record.
 */
#include "ostrel/scene_settings.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// A word's index is the value stored in the record, so reordering a list changes what existing
// settings mean; "scene_dependent" in the fit modes is stored as 2. The word count in the table
// row has to follow the list's length.
static const char* const kShadowModes[] = {"off", "pcf"};
static const char* const kFitModes[] = {"stable", "frustum", "scene_dependent"};
static const char* const kToneOperators[] = {"aces", "agx"};
static const char* const kAgxLooks[] = {"base", "punchy"};

// The member name gives both the configuration key and the offset, so renaming a member renames
// its key. Choice rows are written out because they need a word list.
#define SSAO(name, kind) {OSTREL_SCENE_SSAO, #name, kind, offsetof(OstrelSsaoSettings, name), nullptr, 0}
#define SHADOW(name, kind) {OSTREL_SCENE_SHADOWS, #name, kind, offsetof(OstrelShadowSettings, name), nullptr, 0}
#define TONE(name, kind) {OSTREL_SCENE_TONEMAP, #name, kind, offsetof(OstrelToneMapSettings, name), nullptr, 0}

// ReadField copies four bytes to the offset without checking the member, so a row's kind must
// match the member's type. The rows must also fill the array: a shorter list would leave zeroed
// rows whose null name reaches strcmp.
static const OstrelSceneSettingField kFields[OSTREL_SCENE_SETTING_COUNT] = {
    SSAO(quality, OSTREL_SCENE_INT),
    SSAO(intensity, OSTREL_SCENE_FLOAT),
    SSAO(power, OSTREL_SCENE_FLOAT),
    SSAO(radius_view, OSTREL_SCENE_FLOAT),
    SSAO(bias_view, OSTREL_SCENE_FLOAT),
    SSAO(direct, OSTREL_SCENE_FLOAT),
    SSAO(debug_viz, OSTREL_SCENE_BOOL),
    SSAO(min_screen_frac, OSTREL_SCENE_FLOAT),
    SSAO(max_screen_frac, OSTREL_SCENE_FLOAT),
    SSAO(sample_jitter, OSTREL_SCENE_FLOAT),
    {OSTREL_SCENE_SHADOWS, "mode", OSTREL_SCENE_CHOICE, offsetof(OstrelShadowSettings, mode), kShadowModes, 2},
    SHADOW(atlas_size, OSTREL_SCENE_INT),
    SHADOW(cascade_count, OSTREL_SCENE_INT),
    {OSTREL_SCENE_SHADOWS, "fit_mode", OSTREL_SCENE_CHOICE, offsetof(OstrelShadowSettings, fit_mode), kFitModes, 3},
    SHADOW(max_distance, OSTREL_SCENE_FLOAT),
    SHADOW(split_lambda, OSTREL_SCENE_FLOAT),
    SHADOW(explicit_splits, OSTREL_SCENE_BOOL),
    SHADOW(split_1, OSTREL_SCENE_FLOAT),
    SHADOW(split_2, OSTREL_SCENE_FLOAT),
    SHADOW(split_3, OSTREL_SCENE_FLOAT),
    SHADOW(filter_quality, OSTREL_SCENE_INT),
    SHADOW(filter_radius, OSTREL_SCENE_FLOAT),
    SHADOW(contact_hardening, OSTREL_SCENE_BOOL),
    SHADOW(light_angular_radius_degrees, OSTREL_SCENE_FLOAT),
    SHADOW(max_filter_radius, OSTREL_SCENE_FLOAT),
    SHADOW(pcss_min_filter_radius, OSTREL_SCENE_FLOAT),
    SHADOW(normal_bias_texels, OSTREL_SCENE_FLOAT),
    SHADOW(depth_bias_texels, OSTREL_SCENE_FLOAT),
    SHADOW(transition_fraction, OSTREL_SCENE_FLOAT),
    SHADOW(distance_fade_fraction, OSTREL_SCENE_FLOAT),
    SHADOW(debug_cascades, OSTREL_SCENE_BOOL),
    {OSTREL_SCENE_TONEMAP, "operator", OSTREL_SCENE_CHOICE, offsetof(OstrelToneMapSettings, tone_operator),
     kToneOperators, 2},
    {OSTREL_SCENE_TONEMAP, "agx_look", OSTREL_SCENE_CHOICE, offsetof(OstrelToneMapSettings, agx_look), kAgxLooks, 2},
    TONE(agx_eotf_exponent, OSTREL_SCENE_FLOAT),
    TONE(agx_punchy_power, OSTREL_SCENE_FLOAT),
    TONE(agx_punchy_saturation, OSTREL_SCENE_FLOAT),
    TONE(aces_pre_exposure, OSTREL_SCENE_FLOAT),
};

// Indexed by the record constants, in the same order as the pointer arrays that Load and Overlay
// pass to Read.
static const char* const kGroups[3] = {"ssao", "shadows", "tonemap"};

const OstrelSceneSettingField* OstrelSceneSettings_Fields(void) { return kFields; }

const char* OstrelSceneSettings_GroupName(uint32_t record) { return record < 3 ? kGroups[record] : ""; }

// The attribute lets GCC and Clang check the arguments against the format. The result is 0 with or
// without an error record, so callers can report and leave in one return statement.
static int Fail(OstrelConfigError* err, const OstrelConfigNode* at, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
static int Fail(OstrelConfigError* err, const OstrelConfigNode* at, const char* format, ...) {
  if (!err) return 0;
  std::memset(err, 0, sizeof *err);
  err->code = OSTREL_CONFIG_INVALID_ARGUMENTS;
  err->root = OstrelConfigNode_SourceRoot(at);
  const char* path = OstrelConfigNode_SourcePath(at);
  if (path) std::snprintf(err->path, sizeof err->path, "%s", path);
  err->line = OstrelConfigNode_Line(at);
  err->column = OstrelConfigNode_Column(at);
  va_list args;
  va_start(args, format);
  std::vsnprintf(err->message, sizeof err->message, format, args);
  va_end(args);
  return 0;
}

// Runs before the checks, so after a success the error record is zero apart from the source root
// and path.
static void ClearError(OstrelConfigError* err, const OstrelConfigNode* node) {
  if (!err) return;
  std::memset(err, 0, sizeof *err);
  err->root = OstrelConfigNode_SourceRoot(node);
  const char* path = OstrelConfigNode_SourcePath(node);
  if (path) std::snprintf(err->path, sizeof err->path, "%s", path);
}

static int ReadField(const OstrelSceneSettingField& field, const OstrelConfigNode* value, void* target,
                     OstrelConfigError* err) {
  const char* group = kGroups[field.record];
  char* out = (char*)target + field.offset;
  OstrelConfigNodeType type = OstrelConfigNode_Type(value);
  switch (field.kind) {
    case OSTREL_SCENE_FLOAT: {
      if (type != OSTREL_CONFIG_FLOAT && type != OSTREL_CONFIG_INT)
        return Fail(err, value, "setting '%s.%s' must be a number", group, field.name);
      double number = OstrelConfigNode_Float(value, 0.0);
      // Tested as a double before the cast: 1e39 is finite here but beyond FLT_MAX, about 3.4e38,
      // and would not fit the float.
      if (!std::isfinite(number) || std::fabs(number) > FLT_MAX)
        return Fail(err, value, "setting '%s.%s' must be finite", group, field.name);
      float stored = (float)number;
      std::memcpy(out, &stored, sizeof stored);
      return 1;
    }
    case OSTREL_SCENE_INT: {
      int64_t number = OstrelConfigNode_Int(value, 0);
      // The 64-bit read lets 3000000000 be refused instead of wrapping. A value such as 2.0 is
      // refused by its type.
      if (type != OSTREL_CONFIG_INT || number < INT32_MIN || number > INT32_MAX)
        return Fail(err, value, "setting '%s.%s' must be an integer", group, field.name);
      int32_t stored = (int32_t)number;
      std::memcpy(out, &stored, sizeof stored);
      return 1;
    }
    case OSTREL_SCENE_BOOL: {
      if (type != OSTREL_CONFIG_BOOL) return Fail(err, value, "setting '%s.%s' must be true or false", group, field.name);
      int32_t stored = OstrelConfigNode_Bool(value, 0);
      std::memcpy(out, &stored, sizeof stored);
      return 1;
    }
    default: {
      const char* word = OstrelConfigNode_String(value, nullptr);
      // A null word skips the search and goes straight to the message.
      for (uint32_t i = 0; word && i < field.word_count; i++) {
        if (std::strcmp(word, field.words[i]) == 0) {
          int32_t stored = (int32_t)i;
          std::memcpy(out, &stored, sizeof stored);
          return 1;
        }
      }
      char list[128] = "";
      // Appends at the current end with the remaining size as bound, so a long list is cut but
      // stays terminated. The fit modes give "stable, frustum, scene_dependent".
      for (uint32_t i = 0; i < field.word_count; i++) {
        size_t used = std::strlen(list);
        std::snprintf(list + used, sizeof list - used, "%s%s", i ? ", " : "", field.words[i]);
      }
      return Fail(err, value, "setting '%s.%s' must be one of %s", group, field.name, list);
    }
  }
}

// With `required` set, a missing group or field is an error; otherwise it is skipped and the
// record keeps its value. Records may be partly written when this returns 0, which is why the
// callers pass copies.
static int Read(const OstrelConfigNode* node, void* const records[3], int required, OstrelConfigError* err) {
  if (OstrelConfigNode_Type(node) != OSTREL_CONFIG_MAP) {
    if (!required && !node) return 1;
    return Fail(err, node, "scene settings must be a mapping");
  }
  for (uint32_t record = 0; record < 3; record++) {
    const char* group = kGroups[record];
    const OstrelConfigNode* map = OstrelConfigNode_MapGet(node, group);
    if (!map) {
      if (required) return Fail(err, node, "missing required setting '%s'", group);
      continue;
    }
    if (OstrelConfigNode_Type(map) != OSTREL_CONFIG_MAP) return Fail(err, map, "setting '%s' must be a mapping", group);
    // Keys are checked before the group's values are read, so a misspelt name is reported. The
    // record must match too: "power" is known under ssao but not under shadows.
    for (uint64_t i = 0; i < OstrelConfigNode_MapCount(map); i++) {
      const char* key = OstrelConfigNode_MapKeyAt(map, i);
      int known = 0;
      for (const OstrelSceneSettingField& field : kFields)
        if (field.record == record && std::strcmp(field.name, key) == 0) known = 1;
      if (!known) return Fail(err, OstrelConfigNode_MapValueAt(map, i), "unknown setting '%s.%s'", group, key);
    }
    for (const OstrelSceneSettingField& field : kFields) {
      if (field.record != record) continue;
      const OstrelConfigNode* value = OstrelConfigNode_MapGet(map, field.name);
      if (!value) {
        if (required) return Fail(err, map, "missing required setting '%s.%s'", group, field.name);
        continue;
      }
      if (!ReadField(field, value, records[record], err)) return 0;
    }
  }
  return 1;
}

// The outputs are reset once the pointers pass the check and filled after Read succeeds, so a
// failed load leaves them reset, neither half-read nor with their earlier values.
int OstrelSceneSettings_Load(const OstrelConfigNode* node, OstrelSsaoSettings* ssao, OstrelShadowSettings* shadows,
                             OstrelToneMapSettings* tonemap, OstrelConfigError* err) {
  ClearError(err, node);
  if (!ssao || !shadows || !tonemap) return Fail(err, node, "invalid scene settings arguments");
  OstrelSsaoSettings a = {};
  OstrelShadowSettings b = {};
  OstrelToneMapSettings c = {};
  *ssao = a;
  *shadows = b;
  *tonemap = c;
  void* const records[3] = {&a, &b, &c};
  if (!Read(node, records, 1, err)) return 0;
  *ssao = a;
  *shadows = b;
  *tonemap = c;
  return 1;
}

int OstrelSceneSettings_Overlay(const OstrelConfigNode* node, OstrelSsaoSettings* ssao, OstrelShadowSettings* shadows,
                                OstrelToneMapSettings* tonemap, OstrelConfigError* err) {
  ClearError(err, node);
  if (!ssao || !shadows || !tonemap) return Fail(err, node, "invalid scene settings arguments");
  OstrelSsaoSettings a = *ssao;
  OstrelShadowSettings b = *shadows;
  OstrelToneMapSettings c = *tonemap;
  void* const records[3] = {&a, &b, &c};
  if (!Read(node, records, 0, err)) return 0;
  *ssao = a;
  *shadows = b;
  *tonemap = c;
  return 1;
}
