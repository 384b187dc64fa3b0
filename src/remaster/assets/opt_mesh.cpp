/*
 * Loads the table of per-texture alpha overrides from YAML into one static database and converts
 * OPT model sources with the entries that name them. KsOptMesh_Init must succeed before
 * KsOptMesh_Build; its result, good or bad, stays in the database until KsOptMesh_Shutdown clears
 * it. Names pass through Normalise both when entries are read and when a source is looked up, so
 * plain string comparison ignores case and slash direction. A single bad item rejects the whole
 * table, and Build then refuses to run.
 */
#include "remaster/assets/opt_mesh.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ostrel/config/config_file.h"
#include "ostrel/decode/decode_error.h"
#include "ostrel/files/vfs.h"
#include "ostrel/model/opt_model_build.h"
#include "port/present/render_assets.h"

namespace {

const char kFile[] = "opt_alpha_overrides.yaml";
// Must stay upper case with a forward slash, because it is compared with names that Normalise has
// already changed.
const char kCdPrefix[] = "KESTRACD/";

// Both names are held in normalised form, so they are ready for strcmp.
struct OverrideEntry {
  char model[KS_OPT_OVERRIDE_MODEL_CAPACITY];
  char texture[KS_OPT_OVERRIDE_TEXTURE_CAPACITY];
  int32_t mode;  // 0 opaque, 1 mask, 2 blend
  float cutoff;
};

// `loaded` says that a read was attempted, `valid` that it succeeded. Loaded without valid is a
// remembered failure, and `failure` then holds its text.
struct OverrideDatabase {
  int32_t loaded;
  int32_t valid;
  uint64_t count;
  char failure[256];  // why the first load failed: the file and the cause
  OverrideEntry entries[KS_OPT_OVERRIDE_CAPACITY];
};

OverrideDatabase s_alpha_overrides;

void Say(char* message, size_t size, const char* text) {
  if (message && size) std::snprintf(message, size, "%s", text);
}

// Backslashes become slashes and a..z upper case; the text is cut to fit.
void Normalise(const char* text, char* out, size_t capacity) {
  size_t at = 0;
  // Stopping one short of the capacity leaves room for the terminator, so the capacity must be at
  // least 1.
  for (; text[at] && at + 1 < capacity; ++at) {
    char c = text[at];
    out[at] = c == '\\' ? '/' : (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
  }
  out[at] = '\0';
}

const char* NonEmptyString(const OstrelConfigNode* item, const char* key) {
  const OstrelConfigNode* node = OstrelConfigNode_MapGet(item, key);
  if (OstrelConfigNode_Type(node) != OSTREL_CONFIG_STRING) return nullptr;
  const char* text = OstrelConfigNode_String(node, nullptr);
  return text && text[0] ? text : nullptr;
}

// Reads one item into `entry`; null on success, else the failure text.
const char* ReadItem(const OstrelConfigNode* item, OverrideEntry* entry) {
  static const char kEntry[] = "invalid OPT alpha override entry";
  if (OstrelConfigNode_Type(item) != OSTREL_CONFIG_MAP) return kEntry;
  const char* model = NonEmptyString(item, "model");
  const char* texture = NonEmptyString(item, "texture");
  const OstrelConfigNode* mode_node = OstrelConfigNode_MapGet(item, "mode");
  // An empty or non-string name counts as missing, so an entry can't match by accident on an empty
  // model or texture.
  if (!model || !texture || OstrelConfigNode_Type(mode_node) != OSTREL_CONFIG_STRING) return kEntry;
  const char* mode = OstrelConfigNode_String(mode_node, "");
  if (std::strcmp(mode, "opaque") == 0)
    entry->mode = 0;
  else if (std::strcmp(mode, "mask") == 0)
    entry->mode = 1;
  else if (std::strcmp(mode, "blend") == 0)
    entry->mode = 2;
  else
    return kEntry;
  // The cutoff is optional and falls back to 0.5. Integers are accepted as well, so that a plain 0
  // or 1 in the file works.
  const OstrelConfigNode* cutoff_node = OstrelConfigNode_MapGet(item, "alpha_cutoff");
  OstrelConfigNodeType cutoff_type = OstrelConfigNode_Type(cutoff_node);
  if (cutoff_node && cutoff_type != OSTREL_CONFIG_INT && cutoff_type != OSTREL_CONFIG_FLOAT) return kEntry;
  double cutoff = cutoff_node ? OstrelConfigNode_Float(cutoff_node, 0.5) : 0.5;
  // The lengths are tested before Normalise runs, since it would silently cut a long name and the
  // entry would then match something else. With a capacity of 64, a texture name may have at most
  // 63 characters.
  if (!std::isfinite(cutoff) || cutoff < 0.0 || cutoff > 1.0 || std::strlen(model) >= sizeof entry->model ||
      std::strlen(texture) >= sizeof entry->texture)
    return "invalid OPT alpha override value";
  Normalise(model, entry->model, sizeof entry->model);
  Normalise(texture, entry->texture, sizeof entry->texture);
  entry->cutoff = (float)cutoff;
  return nullptr;
}

// Reads the whole document; null on success, else the failure text.
const char* ReadDatabase(const OstrelConfigFile* document) {
  const OstrelConfigNode* root = OstrelConfigFile_Root(document);
  const OstrelConfigNode* version = OstrelConfigNode_MapGet(root, "version");
  const OstrelConfigNode* materials = OstrelConfigNode_MapGet(root, "materials");
  // The item count is checked against the capacity here because the loop below writes straight
  // into the fixed entry array.
  if (OstrelConfigNode_Type(root) != OSTREL_CONFIG_MAP || OstrelConfigNode_Type(version) != OSTREL_CONFIG_INT ||
      OstrelConfigNode_Int(version, 0) != 1 || OstrelConfigNode_Type(materials) != OSTREL_CONFIG_SEQUENCE ||
      OstrelConfigNode_SequenceCount(materials) > KS_OPT_OVERRIDE_CAPACITY)
    return "invalid OPT alpha override database schema";
  uint64_t count = OstrelConfigNode_SequenceCount(materials);
  for (uint64_t i = 0; i < count; ++i) {
    OverrideEntry* entry = &s_alpha_overrides.entries[i];
    const char* failure = ReadItem(OstrelConfigNode_SequenceGet(materials, i), entry);
    if (failure) return failure;
    // Compares normalised names, so "a\b" and "A/B" count as the same model. A full table of 256
    // entries needs at most 32640 comparisons.
    for (uint64_t j = 0; j < i; ++j) {
      const OverrideEntry& earlier = s_alpha_overrides.entries[j];
      if (std::strcmp(earlier.model, entry->model) == 0 && std::strcmp(earlier.texture, entry->texture) == 0)
        return "duplicate OPT alpha override";
    }
  }
  // Set only after every item has passed, so a table that fails halfway never exposes the entries
  // already written.
  s_alpha_overrides.count = count;
  return nullptr;
}

}  // namespace

int KsOptMesh_Init(OstrelVfs* vfs, char* message, size_t size) {
  Say(message, size, "");
  // Returns before `loaded` is set, so a call without a file system doesn't use up the one load
  // attempt.
  if (!vfs) {
    Say(message, size, "invalid OPT mesh initialization arguments");
    return 0;
  }
  if (s_alpha_overrides.loaded) {
    if (!s_alpha_overrides.valid) Say(message, size, s_alpha_overrides.failure);
    return s_alpha_overrides.valid;
  }
  // Set before the read, so a failed load is remembered too and later calls repeat its message
  // without opening the file again.
  s_alpha_overrides.loaded = 1;
  // Every failure names the file and the cause: the renderer's box shows
  // this text, and the file, not the model being built, is what is wrong.
  char* failure = s_alpha_overrides.failure;
  const size_t capacity = sizeof s_alpha_overrides.failure;
  OstrelConfigFile* document = nullptr;
  OstrelConfigError error = {};
  if (!OstrelConfigFile_LoadYamlEx(vfs, OSTREL_VFS_ROOT_RESOURCE, kFile, &document, &error)) {
    // The parser's text is cut at 180 characters so that the path, line and column in front of it
    // still fit the 256-byte buffer.
    std::snprintf(failure, capacity, "RESOURCE/%s:%d:%d: %.180s", kFile, error.line, error.column, error.message);
    Say(message, size, failure);
    return 0;
  }
  const char* problem = ReadDatabase(document);
  // The document can go before `problem` is used: the failure texts are string literals, and the
  // entries hold their own copies of the names.
  OstrelConfigFile_Destroy(document);
  if (problem) {
    s_alpha_overrides.count = 0;
    std::snprintf(failure, capacity, "RESOURCE/%s: %s", kFile, problem);
    Say(message, size, failure);
    return 0;
  }
  s_alpha_overrides.valid = 1;
  return 1;
}

int KsOptMesh_Build(const KsRenderAssetSource* source, const KsOptMeshPolicy* policy,
                            OstrelFlightModel* model, char* message, size_t size) {
  Say(message, size, "");
  // Cleared before the arguments are checked, so a refused call doesn't leave an earlier model's
  // contents behind.
  if (model) *model = {};
  if (!source || source->kind != KS_ASSET_OPT_MODEL || !source->data || source->size == 0 || !policy || !model) {
    Say(message, size, "invalid OPT build arguments");
    return 0;
  }
  if (!s_alpha_overrides.loaded || !s_alpha_overrides.valid) {
    Say(message, size, "OPT mesh asset policy is not initialized");
    return 0;
  }
  // A source read from the installation's CD-data folder also answers to
  // its name without that folder.
  char whole[KS_OPT_OVERRIDE_MODEL_CAPACITY];
  Normalise(source->name, whole, sizeof whole);
  // Leaves out the terminator, giving 9 characters. "kestracd\ship.opt" becomes
  // "KESTRACD/SHIP.OPT" as `whole` and "SHIP.OPT" as `bare`, and an entry may use either form.
  const size_t prefix = sizeof kCdPrefix - 1;
  const char* bare = std::strncmp(whole, kCdPrefix, prefix) == 0 ? whole + prefix : whole;
  // Static storage is shared by all builds and refilled from the start by each, so builds must not
  // overlap.
  static OstrelOptAlphaOverride overrides[KS_OPT_OVERRIDE_CAPACITY];
  uint64_t count = 0;
  for (uint64_t i = 0; i < s_alpha_overrides.count && count < KS_OPT_OVERRIDE_CAPACITY; ++i) {
    const OverrideEntry& entry = s_alpha_overrides.entries[i];
    if (std::strcmp(entry.model, whole) != 0 && std::strcmp(entry.model, bare) != 0) continue;
    overrides[count++] = {entry.texture, (uint32_t)entry.mode, entry.cutoff};
  }
  // Only the first two policy values are used here, the smoothing angle and the OPT emissive
  // strength.
  OstrelOptBuildOptions options = {policy->values[0], policy->values[1], 1, count ? overrides : nullptr, count};
  OstrelDecodeError error = {};
  if (!Ostrel_OptModelBuildMemory(source->data, (size_t)source->size, source->name, &options, model, &error)) {
    Say(message, size, error.message[0] ? error.message : "OPT conversion failed");
    return 0;
  }
  return 1;
}

// Zeroing also clears `loaded`, which is what lets the next Init read the file again.
void KsOptMesh_Shutdown(void) { std::memset(&s_alpha_overrides, 0, sizeof s_alpha_overrides); }

uint64_t KsOptMesh_OverrideCount(void) { return s_alpha_overrides.valid ? s_alpha_overrides.count : 0; }
