/*
 * Turns the ssao, shadows and tonemap maps of a configuration node into three plain structs,
 * driven by one table that gives each setting's group, key, kind and byte offset. Load and Overlay
 * both work on local copies: Read rejects unknown keys, converts the values through ReadField,
 * then checks each record as a whole. The copies reach the caller only after all of that succeeds.
 * Load demands every key, while Overlay starts from the caller's current values and takes any
 * subset. Failures pass through Fail, whose 0 is returned straight up the chain.
 */
#include "ostrel/config/scene_settings.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// A word's position is the number stored in the record, so reordering a list changes what stored
// values mean. A new word also needs a larger word_count in kFields and a higher limit in the
// validator of its record.
static const char* const kShadowModes[] = {"off", "pcf"};
static const char* const kFitModes[] = {"stable", "frustum", "scene_dependent"};
static const char* const kToneOperators[] = {"aces", "agx"};
static const char* const kAgxLooks[] = {"base", "punchy"};

// The member name is also turned into the YAML key, so renaming a struct member renames its
// setting. Choices carry a word list and are therefore written out in full in the table.
#define SSAO(name, kind) {OSTREL_SCENE_SSAO, #name, kind, offsetof(OstrelSceneSsaoSettings, name), nullptr, 0}
#define SHADOW(name, kind) {OSTREL_SCENE_SHADOWS, #name, kind, offsetof(OstrelSceneShadowSettings, name), nullptr, 0}
#define TONE(name, kind) {OSTREL_SCENE_TONEMAP, #name, kind, offsetof(OstrelSceneTonemapSettings, name), nullptr, 0}

// ReadField trusts the kind given here: it copies a float for OSTREL_SCENE_FLOAT and an int32_t
// for the other kinds to the offset, so the member must have that type. Adding a row means raising
// OSTREL_SCENE_SETTING_COUNT; a count above the number of rows would leave zeroed entries whose
// null name reaches strcmp in Read.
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
    {OSTREL_SCENE_SHADOWS, "mode", OSTREL_SCENE_CHOICE, offsetof(OstrelSceneShadowSettings, mode), kShadowModes, 2},
    SHADOW(atlas_size, OSTREL_SCENE_INT),
    SHADOW(cascade_count, OSTREL_SCENE_INT),
    {OSTREL_SCENE_SHADOWS, "fit_mode", OSTREL_SCENE_CHOICE, offsetof(OstrelSceneShadowSettings, fit_mode), kFitModes, 3},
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
    {OSTREL_SCENE_TONEMAP, "operator", OSTREL_SCENE_CHOICE, offsetof(OstrelSceneTonemapSettings, tone_operator),
     kToneOperators, 2},
    {OSTREL_SCENE_TONEMAP, "agx_look", OSTREL_SCENE_CHOICE, offsetof(OstrelSceneTonemapSettings, agx_look), kAgxLooks, 2},
    TONE(agx_eotf_exponent, OSTREL_SCENE_FLOAT),
    TONE(agx_punchy_power, OSTREL_SCENE_FLOAT),
    TONE(agx_punchy_saturation, OSTREL_SCENE_FLOAT),
    TONE(aces_pre_exposure, OSTREL_SCENE_FLOAT),
};

// Indexed by OSTREL_SCENE_SSAO, OSTREL_SCENE_SHADOWS and OSTREL_SCENE_TONEMAP.
static const char* const kGroups[3] = {"ssao", "shadows", "tonemap"};

const OstrelSceneSettingField* OstrelSceneSettings_Fields(void) { return kFields; }

const char* OstrelSceneSettings_GroupName(uint32_t record) { return record < 3 ? kGroups[record] : ""; }

// Code 5 at a node (its root, path or "<configuration>", line and column), or
// with only the code and message when no node applies.
static int Fail(OstrelConfigError* err, const OstrelConfigNode* at, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
static int Fail(OstrelConfigError* err, const OstrelConfigNode* at, const char* format, ...) {
  if (!err) return 0;
  // This also wipes the root and path left by ClearError, so a failure without a node names no
  // source.
  std::memset(err, 0, sizeof *err);
  err->code = OSTREL_CONFIG_INVALID_ARGUMENTS;
  if (at) {
    err->root = OstrelConfigNode_SourceRoot(at);
    const char* path = OstrelConfigNode_SourcePath(at);
    std::snprintf(err->path, sizeof err->path, "%s", path && *path ? path : "<configuration>");
    err->line = OstrelConfigNode_Line(at);
    err->column = OstrelConfigNode_Column(at);
  }
  va_list args;
  va_start(args, format);
  // A message that does not fit is cut but still terminated.
  std::vsnprintf(err->message, sizeof err->message, format, args);
  va_end(args);
  return 0;
}

// Resets the code to 0 but keeps the node's source, so after a success the record still names the
// document that was read. Overlay may pass a null node, which the accessors accept.
static void ClearError(OstrelConfigError* err, const OstrelConfigNode* node) {
  if (!err) return;
  std::memset(err, 0, sizeof *err);
  err->root = OstrelConfigNode_SourceRoot(node);
  const char* path = OstrelConfigNode_SourcePath(node);
  if (path) std::snprintf(err->path, sizeof err->path, "%s", path);
}

// Compares the address of the word list, not its contents, so a choice field must point at these
// very arrays. A new list without a test here would get the agx_look message.
static const char* ChoiceFailure(const OstrelSceneSettingField& field) {
  if (field.words == kShadowModes) return "shadows.mode must be 'off' or 'pcf'";
  if (field.words == kFitModes) return "invalid shadows.fit_mode";
  if (field.words == kToneOperators) return "tonemap.operator must be 'agx' or 'aces'";
  return "tonemap.agx_look must be 'base' or 'punchy'";
}

// Checks the node's type, converts the value and writes it at the field's offset in target; on
// failure nothing is written. It only makes sure that the value fits its kind. Limits such as
// "power must be above 0" belong to the validators, which run once all fields are in.
static int ReadField(const OstrelSceneSettingField& field, const OstrelConfigNode* value, void* target,
                     OstrelConfigError* err) {
  const char* group = kGroups[field.record];
  char* out = (char*)target + field.offset;
  OstrelConfigNodeType type = OstrelConfigNode_Type(value);
  switch (field.kind) {
    case OSTREL_SCENE_FLOAT: {
      // Integers are accepted too, so a file may say "power: 2" instead of 2.0.
      if (type != OSTREL_CONFIG_FLOAT && type != OSTREL_CONFIG_INT)
        return Fail(err, value, "setting '%s.%s' must be numeric", group, field.name);
      double number = OstrelConfigNode_Float(value, 0.0);
      // Tested on the double, before narrowing: 1e39 is a finite double but lies beyond the range
      // of a float.
      if (!std::isfinite(number) || std::fabs(number) > FLT_MAX)
        return Fail(err, value, "setting '%s.%s' must be finite", group, field.name);
      float stored = (float)number;
      std::memcpy(out, &stored, sizeof stored);
      return 1;
    }
    case OSTREL_SCENE_INT: {
      if (type != OSTREL_CONFIG_INT) return Fail(err, value, "setting '%s.%s' must be an integer", group, field.name);
      int64_t number = OstrelConfigNode_Int(value, 0);
      // The node holds 64 bits and the record 32, so 3000000000 is refused here rather than
      // changed by the cast.
      if (number < INT32_MIN || number > INT32_MAX)
        return Fail(err, value, "setting '%s.%s' is outside the integer range", group, field.name);
      int32_t stored = (int32_t)number;
      std::memcpy(out, &stored, sizeof stored);
      return 1;
    }
    case OSTREL_SCENE_BOOL: {
      if (type != OSTREL_CONFIG_BOOL) return Fail(err, value, "setting '%s.%s' must be boolean", group, field.name);
      int32_t stored = OstrelConfigNode_Bool(value, 0);
      std::memcpy(out, &stored, sizeof stored);
      return 1;
    }
    // Choices: the word must match exactly, including case, and its index is stored, so fit_mode
    // "scene_dependent" becomes 2. A node of another type fails before any word is compared.
    default: {
      if (type != OSTREL_CONFIG_STRING) return Fail(err, value, "setting '%s.%s' must be a string", group, field.name);
      const char* word = OstrelConfigNode_String(value, "");
      for (uint32_t i = 0; i < field.word_count; i++) {
        if (std::strcmp(word, field.words[i]) == 0) {
          int32_t stored = (int32_t)i;
          std::memcpy(out, &stored, sizeof stored);
          return 1;
        }
      }
      return Fail(err, value, "%s", ChoiceFailure(field));
    }
  }
}

static int Finite(float value) { return std::isfinite(value); }

// Finite is tested beside the one-sided limits because infinity would pass a check such as
// intensity >= 0. The two screen fractions are tied together: with max_screen_frac at 0.2, an
// overlay that sets only min_screen_frac to 0.3 is refused, while equal values pass.
static int SsaoValid(const OstrelSceneSsaoSettings& s) {
  return s.quality >= 0 && s.quality <= 2 && Finite(s.intensity) && s.intensity >= 0 && Finite(s.power) &&
         s.power > 0 && Finite(s.radius_view) && s.radius_view > 0 && Finite(s.bias_view) && s.bias_view >= 0 &&
         Finite(s.direct) && s.direct >= 0 && s.direct <= 1 && (s.debug_viz == 0 || s.debug_viz == 1) &&
         Finite(s.min_screen_frac) && s.min_screen_frac >= 0 && Finite(s.max_screen_frac) &&
         s.max_screen_frac >= 0 && s.max_screen_frac >= s.min_screen_frac && Finite(s.sample_jitter) &&
         s.sample_jitter >= 0 && s.sample_jitter <= 1;
}

// Both ends are allowed, and NaN fails.
static int InRange(float value, float low, float high) { return Finite(value) && value >= low && value <= high; }

// Some fields limit each other. The splits must rise strictly between 0 and 1, even when
// explicit_splits is 0. The radii must satisfy pcss_min_filter_radius <= filter_radius <=
// max_filter_radius: with filter_radius 2, the minimum may be 0.5 to 2 and the maximum 2 to 16.
// All of this also applies when mode is 0.
static int ShadowsValid(const OstrelSceneShadowSettings& s) {
  // A power of two has a single set bit, so ANDing it with itself minus one gives 0: 2048 & 2047
  // is 0, but 3072 & 3071 is 2048. Within the limits this leaves 1024, 2048, 4096 and 8192.
  int power_of_two = s.atlas_size >= 1024 && s.atlas_size <= 8192 && (s.atlas_size & (s.atlas_size - 1)) == 0;
  return (s.mode == 0 || s.mode == 1) && power_of_two && s.cascade_count >= 1 && s.cascade_count <= 4 &&
         s.fit_mode >= 0 && s.fit_mode <= 2 && Finite(s.max_distance) && s.max_distance > 1 &&
         InRange(s.split_lambda, 0, 1) && (s.explicit_splits == 0 || s.explicit_splits == 1) &&
         Finite(s.split_1) && s.split_1 > 0 && Finite(s.split_2) && s.split_2 > s.split_1 && Finite(s.split_3) &&
         s.split_3 > s.split_2 && s.split_3 < 1 && s.filter_quality >= 0 && s.filter_quality <= 3 &&
         InRange(s.filter_radius, 0.5f, 3) && (s.contact_hardening == 0 || s.contact_hardening == 1) &&
         InRange(s.light_angular_radius_degrees, 0, 5) && InRange(s.max_filter_radius, s.filter_radius, 16) &&
         InRange(s.pcss_min_filter_radius, 0.5f, s.filter_radius) && InRange(s.normal_bias_texels, 0, 4) &&
         InRange(s.depth_bias_texels, 0, 4) && InRange(s.transition_fraction, 0, 0.5f) &&
         InRange(s.distance_fade_fraction, 0, 0.5f) && (s.debug_cascades == 0 || s.debug_cascades == 1);
}

// The numbers of both operators are checked whichever one is chosen, so a file that picks aces
// must still carry valid AgX values.
static int TonemapValid(const OstrelSceneTonemapSettings& s) {
  return (s.tone_operator == 0 || s.tone_operator == 1) && (s.agx_look == 0 || s.agx_look == 1) &&
         InRange(s.agx_eotf_exponent, 1.8f, 2.6f) && InRange(s.agx_punchy_power, 0.5f, 2) &&
         InRange(s.agx_punchy_saturation, 0, 2) && InRange(s.aces_pre_exposure, 1, 3);
}

// Values are written into the records as they are read, so a return of 0 can leave them half
// changed; callers must pass copies. With required set, a missing map or key is an error;
// otherwise it leaves the current value alone.
static int Read(const OstrelConfigNode* node, void* const records[3], int required, OstrelConfigError* err) {
  const OstrelConfigNode* maps[3] = {nullptr, nullptr, nullptr};
  for (uint32_t record = 0; record < 3; record++) {
    const char* group = kGroups[record];
    const OstrelConfigNode* map = OstrelConfigNode_MapGet(node, group);
    maps[record] = map;
    if (!map) {
      if (required) return Fail(err, nullptr, "missing required '%s' map", group);
      continue;
    }
    if (OstrelConfigNode_Type(map) != OSTREL_CONFIG_MAP) return Fail(err, map, "'%s' must be a map", group);
    // Unknown keys are sought before any value of the group is read, so a misspelt key is reported
    // as unknown rather than as a missing setting.
    for (uint64_t i = 0; i < OstrelConfigNode_MapCount(map); i++) {
      const char* key = OstrelConfigNode_MapKeyAt(map, i);
      int known = 0;
      for (const OstrelSceneSettingField& field : kFields)
        if (field.record == record && std::strcmp(field.name, key) == 0) known = 1;
      // Keys are plain strings without a position, so the error points at the value.
      if (!known) return Fail(err, OstrelConfigNode_MapValueAt(map, i), "unknown setting '%s.%s'", group, key);
    }
    // Walks the table, not the map, so when several values are bad the first in table order is
    // reported, not the first in the file.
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
  // Validation waits until all three maps are read, so rules that compare two fields see the final
  // values whatever the order of the keys.
  const OstrelSceneShadowSettings& shadows = *(const OstrelSceneShadowSettings*)records[1];
  // Records whose map is absent from an overlay are checked as well; such a failure is placed at
  // the parent node.
  if (!SsaoValid(*(const OstrelSceneSsaoSettings*)records[0]))
    return Fail(err, maps[0] ? maps[0] : node, "invalid SSAO settings");
  // ShadowsValid would refuse these too; testing them first gives negative numbers their own
  // message.
  if (shadows.atlas_size < 0 || shadows.cascade_count < 0 || shadows.filter_quality < 0)
    return Fail(err, maps[1] ? maps[1] : node, "invalid negative shadow integer setting");
  if (!ShadowsValid(shadows)) return Fail(err, maps[1] ? maps[1] : node, "invalid directional-shadow settings");
  if (!TonemapValid(*(const OstrelSceneTonemapSettings*)records[2]))
    return Fail(err, maps[2] ? maps[2] : node, "invalid tone-map settings");
  return 1;
}

// The outputs are zeroed before the node is looked at, so a failed load leaves zeros, not the
// previous values. Zeros are not valid settings, since power, for one, must be above 0, so callers
// have to check the result.
int OstrelSceneSettings_Load(const OstrelConfigNode* node, OstrelSceneSsaoSettings* ssao,
                             OstrelSceneShadowSettings* shadows, OstrelSceneTonemapSettings* tonemap,
                             OstrelConfigError* err) {
  ClearError(err, node);
  if (!ssao || !shadows || !tonemap) return Fail(err, nullptr, "missing scene settings output");
  *ssao = OstrelSceneSsaoSettings{};
  *shadows = OstrelSceneShadowSettings{};
  *tonemap = OstrelSceneTonemapSettings{};
  if (OstrelConfigNode_Type(node) != OSTREL_CONFIG_MAP) return Fail(err, node, "invalid scene settings root or output");
  OstrelSceneSsaoSettings a = {};
  OstrelSceneShadowSettings b = {};
  OstrelSceneTonemapSettings c = {};
  // The order must follow the record numbers, because Read casts each pointer back by its
  // position.
  void* const records[3] = {&a, &b, &c};
  if (!Read(node, records, 1, err)) return 0;
  *ssao = a;
  *shadows = b;
  *tonemap = c;
  return 1;
}

// The merged result is what gets validated, so an overlay may be refused over one set of values
// and accepted over another: a lone filter_radius of 3 fails while the current max_filter_radius
// is 2.
int OstrelSceneSettings_Overlay(const OstrelConfigNode* node, OstrelSceneSsaoSettings* ssao,
                                OstrelSceneShadowSettings* shadows, OstrelSceneTonemapSettings* tonemap,
                                OstrelConfigError* err) {
  ClearError(err, node);
  if (!ssao || !shadows || !tonemap) return Fail(err, nullptr, "invalid scene settings root or output");
  // Succeeds without validating the caller's current values.
  if (!node) return 1;
  if (OstrelConfigNode_Type(node) != OSTREL_CONFIG_MAP) return Fail(err, node, "invalid scene settings root or output");
  OstrelSceneSsaoSettings a = *ssao;
  OstrelSceneShadowSettings b = *shadows;
  OstrelSceneTonemapSettings c = *tonemap;
  void* const records[3] = {&a, &b, &c};
  if (!Read(node, records, 0, err)) return 0;
  *ssao = a;
  *shadows = b;
  *tonemap = c;
  return 1;
}
