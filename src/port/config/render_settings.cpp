/*
 * Turns the upscaling and sky words of a configuration document into indices, checks the sample
 * counts and sky path already held in the block, and writes changed values back into a user
 * document. Reading has to follow the load of the plain table rows, because its checks use their
 * results. Writing compares the next, current and default value of a key, so an unchanged setting
 * leaves the document alone; it also covers the ssao, shadows and tonemap records through the
 * scene field table. Both entry points return 1 on success and 0 with a message on failure.
 */
#include "port/config/render_settings.h"

#include <cstdio>
#include <cstring>

#include "port/config/settings.h"

// A word's position is the number kept in the block, so "quality" is 2. Reordering either list
// would change the meaning of stored numbers.
static const char* const kUpscalingModes[5] = {"off", "native_aa", "quality", "balanced", "performance"};
static const char* const kSkyModes[2] = {"stars", "cube"};

// The table rows admit every integer from 1 to 8; this narrows them, so 3 or 6 passes there and
// fails here.
static int SampleCountValid(int32_t samples) { return samples == 1 || samples == 2 || samples == 4 || samples == 8; }

int KsRenderSettings_ReadChoices(const OstrelConfigFile* doc, KsRenderSettings* block, char* message,
                                 size_t capacity) {
  if (!block) return KsSettings_NodeError(doc, "render", "missing or unsupported option", message, capacity);
  const char* mode = OstrelConfigFile_GetString(doc, "render.temporal_upscaling.mode", nullptr);
  int upscaling = -1;
  for (int i = 0; mode && i < 5; i++)
    if (std::strcmp(mode, kUpscalingModes[i]) == 0) upscaling = i;
  if (upscaling < 0)
    return KsSettings_NodeError(doc, "render.temporal_upscaling.mode", "missing or unsupported option", message,
                                capacity);
  const char* sky = OstrelConfigFile_GetString(doc, "skybox.mode", nullptr);
  int sky_mode = -1;
  // Two words give mode 0, but kSkyModes holds only "stars", so setting mode 0 later writes that
  // word and not "procedural".
  if (sky && (std::strcmp(sky, "procedural") == 0 || std::strcmp(sky, "stars") == 0)) sky_mode = 0;
  if (sky && std::strcmp(sky, "cube") == 0) sky_mode = 1;
  if (sky_mode < 0) return KsSettings_NodeError(doc, "skybox.mode", "missing or unsupported option", message, capacity);
  if (!SampleCountValid(block->msaa_samples))
    return KsSettings_NodeError(doc, "render.msaa_samples", "expected 1, 2, 4 or 8", message, capacity);
  if (!SampleCountValid(block->dos_msaa_samples))
    return KsSettings_NodeError(doc, "render.dos.msaa_samples", "expected 1, 2, 4 or 8", message, capacity);
  // Cube mode needs a path. In stars mode an empty path passes, but one that is present must still
  // be relative.
  if ((sky_mode == 1 && block->skybox_path[0] == '\0') ||
      (block->skybox_path[0] != '\0' && !KsSettings_PathIsRelative(block->skybox_path)))
    return KsSettings_NodeError(doc, "skybox.path", "expected a relative resource path", message, capacity);
  // The block is changed only after the last check, so a failed read leaves both modes as they
  // were.
  block->temporal_upscaling_mode = upscaling;
  block->skybox_mode = sky_mode;
  return 1;
}

// Writes one value by the rule: equal to the current value, nothing; equal to
// the default, the key is removed when present; otherwise it is set.
static int WriteChoice(OstrelConfigFile* doc, const char* key, const char* const* words, uint32_t word_count,
                       int32_t next, int32_t current, int32_t fallback, OstrelConfigError* err) {
  if (next == current) return 1;
  if (next == fallback) return !OstrelConfigFile_Has(doc, key) || OstrelConfigFile_Remove(doc, key, err);
  // The index into words is checked here because only a value that must be set gets this far; the
  // two shortcuts above never use it.
  if (next < 0 || (uint32_t)next >= word_count) {
    if (err) {
      // No library call has failed, so the error is filled by hand; clearing it first makes the
      // position read 0:0.
      std::memset(err, 0, sizeof *err);
      err->code = OSTREL_CONFIG_INVALID_ARGUMENTS;
      err->root = OstrelConfigFile_SourceRoot(doc);
      std::snprintf(err->path, sizeof err->path, "%s", OstrelConfigFile_SourcePath(doc) ? OstrelConfigFile_SourcePath(doc) : "");
      std::snprintf(err->message, sizeof err->message, "unsupported renderer option");
    }
    return 0;
  }
  return OstrelConfigFile_SetString(doc, key, words[next], err);
}

// kind: 0 float, 1 int, 2 bool; values are compared by their 32 bits.
static int WriteNumber(OstrelConfigFile* doc, const char* key, const void* next, const void* current,
                       const void* fallback, int kind, OstrelConfigError* err) {
  // Comparing bits makes a NaN equal to itself and keeps 0.0 apart from -0.0, unlike the ==
  // operator.
  if (std::memcmp(next, current, 4) == 0) return 1;
  if (std::memcmp(next, fallback, 4) == 0) return !OstrelConfigFile_Has(doc, key) || OstrelConfigFile_Remove(doc, key, err);
  if (kind == 0) {
    float value;
    std::memcpy(&value, next, 4);
    return OstrelConfigFile_SetFloat(doc, key, KsSettings_FloatForDocument(value), err);
  }
  int32_t value;
  std::memcpy(&value, next, 4);
  return kind == 1 ? OstrelConfigFile_SetInt(doc, key, value, err) : OstrelConfigFile_SetBool(doc, key, value, err);
}

// Field offsets count from the start of their own record, not of the block, so this pointer must
// be the base for them.
static const void* RecordOf(const KsRenderSettings* block, uint32_t record) {
  if (record == OSTREL_SCENE_SSAO) return &block->ssao;
  if (record == OSTREL_SCENE_SHADOWS) return &block->shadows;
  return &block->tonemap;
}

static int WriteSceneField(OstrelConfigFile* user, const OstrelSceneSettingField& field, const KsRenderSettings* next,
                           const KsRenderSettings* current, const KsRenderSettings* defaults, OstrelConfigError* err) {
  char key[128];
  std::snprintf(key, sizeof key, "render.%s.%s", OstrelSceneSettings_GroupName(field.record), field.name);
  const char* n = (const char*)RecordOf(next, field.record) + field.offset;
  const char* c = (const char*)RecordOf(current, field.record) + field.offset;
  const char* d = (const char*)RecordOf(defaults, field.record) + field.offset;
  if (field.kind == OSTREL_SCENE_CHOICE) {
    int32_t a, b, f;
    std::memcpy(&a, n, 4);
    std::memcpy(&b, c, 4);
    std::memcpy(&f, d, 4);
    return WriteChoice(user, key, field.words, field.word_count, a, b, f, err);
  }
  int kind = field.kind == OSTREL_SCENE_FLOAT ? 0 : field.kind == OSTREL_SCENE_INT ? 1 : 2;
  return WriteNumber(user, key, n, c, d, kind, err);
}

int KsRenderSettings_WriteChoices(OstrelConfigFile* user, const KsRenderSettings* next, const KsRenderSettings* current,
                                  const KsRenderSettings* defaults, char* message, size_t capacity) {
  // The ranges are checked before the first write, so a value refused here leaves the document
  // untouched. A later failure keeps the keys already written.
  if (!user || !next || !current || !defaults || next->temporal_upscaling_mode < 0 ||
      next->temporal_upscaling_mode > 4 || next->skybox_mode < 0 || next->skybox_mode >= 2 || next->shadows.mode < 0 ||
      next->shadows.mode >= 2 || next->shadows.fit_mode < 0 || next->shadows.fit_mode > 2 ||
      next->tonemap.tone_operator < 0 || next->tonemap.tone_operator >= 2 || next->tonemap.agx_look < 0 ||
      next->tonemap.agx_look >= 2)
    return KsSettings_NodeError(user, "render", "unsupported renderer option", message, capacity);
  OstrelConfigError err;
  if (!WriteChoice(user, "render.temporal_upscaling.mode", kUpscalingModes, 5, next->temporal_upscaling_mode,
                   current->temporal_upscaling_mode, defaults->temporal_upscaling_mode, &err) ||
      !WriteChoice(user, "skybox.mode", kSkyModes, 2, next->skybox_mode, current->skybox_mode, defaults->skybox_mode,
                   &err))
    return KsSettings_FileError(&err, message, capacity);
  const OstrelSceneSettingField* fields = OstrelSceneSettings_Fields();
  // Per record: its choices first, then the other values in record order.
  for (uint32_t record = 0; record < 3; record++) {
    for (int pass = 0; pass < 2; pass++) {
      for (int i = 0; i < OSTREL_SCENE_SETTING_COUNT; i++) {
        const OstrelSceneSettingField& field = fields[i];
        // A float in pass 0 compares false with true and is skipped; in pass 1 it compares false
        // with false and is written.
        if (field.record != record || (field.kind == OSTREL_SCENE_CHOICE) != (pass == 0)) continue;
        if (!WriteSceneField(user, field, next, current, defaults, &err))
          return KsSettings_FileError(&err, message, capacity);
      }
    }
  }
  return 1;
}
