/*
 * Loads the whole settings structure from a configuration document and writes changes back into
 * the user's document. One table describes the plain settings by key, place, type and limits, and
 * both directions walk it; settings with special values or their own readers are handled around
 * it. A load fills a private copy and hands it over only when every step has passed. A write
 * compares next, current and default values, so that the user's document holds only what differs
 * from the defaults or was left untouched. Failures return 0 with a message that names root, file,
 * line, column and usually the key, and unknown keys only cause warnings.
 */
#include "port/config/settings.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ostrel/config/config_edit.h"
#include "ostrel/config/scene_settings.h"
#include "ostrel/platform/log.h"
#include "ostrel/platform/paths.h"
#include "port/bindings/controller_config.h"
#include "port/bindings/input_actions.h"
#include "port/bindings/keyboard_config.h"
#include "port/storage/storage.h"

namespace {
// The kind also fixes the storage: kBool and kInt fields are int32_t, kFloat is a float, and
// kString is a char array. WriteField compares the first three as 4 bytes, so a member of another
// size must not be given one of these kinds.
enum FieldKind { kBool, kInt, kFloat, kString };
enum FieldBlock { kSettings, kRender };

// One row ties a document key to a member. The offset counts from KsRenderSettings or from
// KsSettings depending on block, so the two must agree; the macros below set them together.
struct SettingField {
  const char* key;
  FieldBlock block;
  size_t offset;
  FieldKind kind;
  // Numeric limits are inclusive, and ReadField refuses a value outside them instead of clamping
  // it.
  double minimum;
  double maximum;  // for texts: the byte size of the field
};
}  // namespace

// The largest finite float. As a maximum it means that there is no practical upper limit, and
// Expected compares against this exact value to leave the maximum out of its text.
static const double F = 3.4028234663852886e38;
// The smallest normal float, used as an inclusive minimum where zero is not allowed. Expected
// recognises it by equality and says "above 0".
static const double kAboveZero = 1.1754943508222875e-38;

#define R(key, member, kind, min, max) {key, kRender, offsetof(KsRenderSettings, member), kind, min, max}
#define S(key, member, kind, min, max) {key, kSettings, offsetof(KsSettings, member), kind, min, max}
// The size comes from the member itself and includes the terminator, so resizing the array changes
// the accepted length with it.
#define RS(key, member) {key, kSettings, offsetof(KsSettings, member), kString, 0, (double)sizeof(KsSettings::member)}

// Rows are read and written in this order, so the first bad row is the one reported. The count
// must match the rows: too many do not compile, while too few leave zeroed rows with a null key
// that the loops would still visit.
static const SettingField g_fields[KS_SETTINGS_FIELD_COUNT] = {
    R("render.msaa_samples", msaa_samples, kInt, 1, 8),
    R("render.cockpit_undither", cockpit_undither, kBool, 0, 1),
    R("render.temporal_upscaling.sharpness", temporal_upscaling_sharpness, kFloat, 0, 1),
    R("render.motion_blur.camera_blur", motion_blur_camera_blur, kBool, 0, 1),
    R("render.motion_blur.pause_keep_blur", motion_blur_pause_keep_blur, kBool, 0, 1),
    R("render.motion_blur.velocity_viz", motion_blur_velocity_viz, kBool, 0, 1),
    R("render.motion_blur.fsr_direct_motion", motion_blur_fsr_direct_motion, kBool, 0, 1),
    R("render.motion_blur.quality", motion_blur_quality, kInt, 0, 2),
    R("render.motion_blur.shutter", motion_blur_shutter, kFloat, 0, 1),
    R("texture_filtering.anisotropic", texture_anisotropic, kBool, 0, 1),
    R("texture_filtering.max_anisotropy", texture_max_anisotropy, kFloat, 1, 16),
    R("models.smooth_angle_degrees", models_smooth_angle_degrees, kFloat, 0, 180),
    R("models.opt_emissive_strength", models_opt_emissive_strength, kFloat, 0, F),
    R("models.opt_projectile_emissive_strength", models_opt_projectile_emissive_strength, kFloat, 0, F),
    R("models.engine_emissive_strength", models_engine_emissive_strength, kFloat, 0, F),
    R("point_lights.enabled", point_lights_enabled, kBool, 0, 1),
    R("point_lights.clustered", point_lights_clustered, kBool, 0, 1),
    R("point_lights.cluster_debug", point_lights_cluster_debug, kBool, 0, 1),
    R("point_lights.cluster_depth_slices", point_lights_cluster_depth_slices, kInt, 4, 64),
    R("point_lights.scale", point_lights_scale, kFloat, 0, F),
    R("point_lights.range_scale", point_lights_range_scale, kFloat, kAboveZero, F),
    R("point_lights.min_distance", point_lights_min_distance, kFloat, kAboveZero, F),
    R("point_lights.spec_weight", point_lights_spec_weight, kFloat, 0, F),
    R("point_lights.diffuse_wrap", point_lights_diffuse_wrap, kFloat, 0, 1),
    R("point_lights.contrib_cap", point_lights_contrib_cap, kFloat, 0, F),
    R("lighting.intensity", lighting_intensity, kFloat, 0, F),
    R("lighting.spec_mul", lighting_spec_mul, kFloat, 0, F),
    R("lighting.wrap", lighting_wrap, kFloat, 0, 1),
    R("lighting.spec_geom_adapt", lighting_spec_geom_adapt, kBool, 0, 1),
    R("lighting.ambient_r", lighting_ambient_r, kFloat, 0, F),
    R("lighting.ambient_g", lighting_ambient_g, kFloat, 0, F),
    R("lighting.ambient_b", lighting_ambient_b, kFloat, 0, F),
    R("skybox.enabled", skybox_enabled, kBool, 0, 1),
    R("skybox.path", skybox_path, kString, 0, 1024),
    R("skybox.exposure", skybox_exposure, kFloat, 0, F),
    R("skybox.star_brightness", skybox_star_brightness, kFloat, 0, F),
    R("hyperspace_tunnel.travel_speed", hyperspace_travel_speed, kFloat, kAboveZero, 64),
    R("hyperspace_tunnel.rotation_speed", hyperspace_rotation_speed, kFloat, -8, 8),
    R("hyperspace_tunnel.noise_scale", hyperspace_noise_scale, kFloat, 0.125, 8),
    R("hyperspace_tunnel.brightness", hyperspace_brightness, kFloat, 0, 16),
    R("hyperspace_tunnel.highlight_strength", hyperspace_highlight_strength, kFloat, 0, 16),
    R("hyperspace_tunnel.focal_length", hyperspace_focal_length, kFloat, 0.25, 4),
    R("hyperspace_tunnel.twist", hyperspace_twist, kFloat, -2, 2),
    R("hyperspace_tunnel.cap_radius", hyperspace_cap_radius, kFloat, 0.001, 1),
    R("hyperspace_tunnel.cap_falloff", hyperspace_cap_falloff, kFloat, 0.1, 64),
    R("hyperspace_tunnel.mesh_ambient_strength", hyperspace_mesh_ambient_strength, kFloat, 0, 4),
    R("hyperspace_tunnel.mesh_environment_roughness", hyperspace_mesh_environment_roughness, kFloat, 0, 1),
    R("hyperspace_tunnel.mesh_key_strength", hyperspace_mesh_key_strength, kFloat, 0, 4),
    R("hyperspace_tunnel.dark_color_r", hyperspace_dark_color[0], kFloat, 0, 16),
    R("hyperspace_tunnel.dark_color_g", hyperspace_dark_color[1], kFloat, 0, 16),
    R("hyperspace_tunnel.dark_color_b", hyperspace_dark_color[2], kFloat, 0, 16),
    R("hyperspace_tunnel.body_color_r", hyperspace_body_color[0], kFloat, 0, 16),
    R("hyperspace_tunnel.body_color_g", hyperspace_body_color[1], kFloat, 0, 16),
    R("hyperspace_tunnel.body_color_b", hyperspace_body_color[2], kFloat, 0, 16),
    R("hyperspace_tunnel.highlight_color_r", hyperspace_highlight_color[0], kFloat, 0, 16),
    R("hyperspace_tunnel.highlight_color_g", hyperspace_highlight_color[1], kFloat, 0, 16),
    R("hyperspace_tunnel.highlight_color_b", hyperspace_highlight_color[2], kFloat, 0, 16),
    R("hyperspace_tunnel.cap_color_r", hyperspace_cap_color[0], kFloat, 0, 16),
    R("hyperspace_tunnel.cap_color_g", hyperspace_cap_color[1], kFloat, 0, 16),
    R("hyperspace_tunnel.cap_color_b", hyperspace_cap_color[2], kFloat, 0, 16),
    R("bloom.intensity", bloom_intensity, kFloat, 0, F),
    R("effects.explosion_genus_emissive_strength", effects_explosion_genus_emissive_strength, kFloat, 0, F),
    R("render.dos.msaa_samples", dos_msaa_samples, kInt, 1, 8),
    RS("frontend.version", frontend_version),
    RS("frontend.inflight_version", inflight_version),
    RS("flight.version", flight_version),
    S("startup.skip_intro", skip_intro, kBool, 0, 1),
    S("audio.sb16_filter", sb16_filter, kBool, 0, 1),
    S("audio.player_engine_sound_volume_percent", player_engine_sound_volume, kInt, 0, 100),
    S("game.starfighter_collision_damage", starfighter_collision_damage, kBool, 0, 1),
    S("game.player_invulnerable", player_invulnerable, kBool, 0, 1),
    S("game.unlimited_ammunition", unlimited_ammunition, kBool, 0, 1),
    S("game.laser_convergence", laser_convergence, kBool, 0, 1),
    RS("music.arrangement", music_arrangement),
    RS("music.backend", music_backend),
    RS("music.soundfont", music_soundfont),
    RS("music.sc55_rom_directory", music_sc55_rom_directory),
    RS("music.mt32_control", music_mt32_control),
    RS("music.mt32_pcm", music_mt32_pcm),
    RS("paths.installations.ks93", installation_ks93),
    RS("paths.installations.ks94", installation_ks94),
    RS("paths.installations.ks98", installation_ks98),
    RS("ui.font", ui_font),
    S("presentation.vsync_divisor", vsync_divisor, kInt, 1, 2),
    S("presentation.hdr_output", hdr_output, kBool, 0, 1),
    S("input.mouse_flight", mouse_flight, kBool, 0, 1),
    S("input.mouse_sensitivity", mouse_sensitivity, kInt, 1, 9),
    S("input.mouse_invert_y", mouse_invert_y, kBool, 0, 1),
};

namespace {
// The message spells the words out by hand, so a new word needs a change to the array, the count
// and the message.
struct WordList {
  const char* key;
  const char* const* words;
  int count;
  const char* message;
};
}  // namespace

// These five lists only check membership. The settings keep the text itself, so the order of the
// words carries no meaning here.
static const char* const kArrangements[] = {"windows", "gmid", "adlb", "rlnd"};
static const char* const kFrontends[] = {"ks94", "ks98"};
static const char* const kInflight[] = {"frontend", "ks94", "ks98"};
static const char* const kFlights[] = {"ks93", "ks94", "ks98"};
static const char* const kBackends[] = {"auto", "fm4", "fluidsynth", "adlib", "mt32", "sc55"};

// In table order of their keys.
static const WordList kWordLists[] = {
    {"frontend.version", kFrontends, 2, "expected ks94 or ks98"},
    {"frontend.inflight_version", kInflight, 3, "expected frontend, ks94 or ks98"},
    {"flight.version", kFlights, 3, "expected ks93, ks94 or ks98"},
    {"music.arrangement", kArrangements, 4, "expected windows, gmid, adlb or rlnd"},
    {"music.backend", kBackends, 6, "expected auto, fm4, fluidsynth, sc55, adlib or mt32"},
};

// In these three lists the position is the stored value: "native" is 0 and "unlocked" is 1.
// Reordering would change stored meanings, and a third word would also need wider range checks in
// KsSettings_WriteDocument.
static const char* const kUpdateRates[] = {"native", "unlocked"};
static const char* const kMouseModes[] = {"virtual_stick", "classic"};
static const char* const kWindowModes[] = {"windowed", "fullscreen"};

// ---------------------------------------------------------------------------
// Messages

const char* KsSettings_RootName(uint32_t root) {
  // Every root outside 1 to 3 reads as ASSET, 0 included.
  switch (root) {
    case 1: return "USER";
    case 2: return "TEMP";
    case 3: return "RESOURCE";
    default: return "ASSET";
  }
}

// The result is always 0, so a caller can return this call directly as its own failure. Without a
// message buffer the failure still reaches the caller through that result.
int KsSettings_FileError(const OstrelConfigError* err, char* message, size_t capacity) {
  if (!message || !capacity) return 0;
  if (!err) {
    std::snprintf(message, capacity, "configuration error");
    return 0;
  }
  std::snprintf(message, capacity, "%s/%s:%d:%d: %s", KsSettings_RootName(err->root), err->path, err->line, err->column,
                err->message);
  return 0;
}

// "ROOT/path:line:column: key: text", or without "key: " for the document as
// a whole (the empty key).
static int FormatNodeError(uint32_t root, const char* path, int32_t line, int32_t column, const char* key,
                           const char* text, char* message, size_t capacity) {
  if (!message || !capacity) return 0;
  // A missing or empty path still needs a file name in the message, so a fixed one stands in.
  const char* file = path && *path ? path : "config.yaml";
  if (key && *key)
    std::snprintf(message, capacity, "%s/%s:%d:%d: %s: %s", KsSettings_RootName(root), file, line, column, key,
                  text ? text : "");
  else
    std::snprintf(message, capacity, "%s/%s:%d:%d: %s", KsSettings_RootName(root), file, line, column,
                  text ? text : "");
  return 0;
}

// Use this when the faulty node is at hand: the position is taken straight from it, and key serves
// only as text in the message.
int KsSettings_NodeErrorAt(const OstrelConfigNode* node, const char* key, const char* text, char* message,
                           size_t capacity) {
  return FormatNodeError(OstrelConfigNode_SourceRoot(node), OstrelConfigNode_SourcePath(node),
                         OstrelConfigNode_Line(node), OstrelConfigNode_Column(node), key, text, message, capacity);
}

// Finds the best position for a key that may not exist: the key's own node, else the parent that
// blocked the lookup, else the document root. Like the other message helpers it always returns 0.
int KsSettings_NodeError(const OstrelConfigFile* doc, const char* key, const char* text, char* message,
                         size_t capacity) {
  const OstrelConfigNode* node = key && *key ? OstrelConfigFile_GetNode(doc, key) : nullptr;
  if (!node && key && *key) {
    // A value that is not a map where the key needs one is what broke the
    // lookup (say "input: 5" in the user's file): point at it.
    char prefix[256];
    // Prefixes are tried from the shortest up. For "paths.installations.ks93" they are "paths" and
    // then "paths.installations"; the full key was already looked up above.
    for (const char* dot = std::strchr(key, '.'); dot; dot = std::strchr(dot + 1, '.')) {
      std::snprintf(prefix, sizeof prefix, "%.*s", (int)(dot - key), key);
      const OstrelConfigNode* part = OstrelConfigFile_GetNode(doc, prefix);
      // Nothing can exist below a missing part, so the search ends and the root gives the
      // position.
      if (!part) break;
      if (OstrelConfigNode_Type(part) != OSTREL_CONFIG_MAP) {
        node = part;
        break;
      }
    }
  }
  if (!node) node = OstrelConfigFile_Root(doc);
  // Without a document there is no position to name.
  if (!doc) return FormatNodeError(1, "config.yaml", 0, 0, key, text, message, capacity);
  // A node without a path of its own keeps its line and column, while root and file name come from
  // the document.
  if (!OstrelConfigNode_SourcePath(node) || !*OstrelConfigNode_SourcePath(node))
    return FormatNodeError(OstrelConfigFile_SourceRoot(doc), OstrelConfigFile_SourcePath(doc),
                           OstrelConfigNode_Line(node), OstrelConfigNode_Column(node), key, text, message, capacity);
  return KsSettings_NodeErrorAt(node, key, text, message, capacity);
}

// Picks the shortest decimal that still reads back as the same float, so a file shows 0.1 and not
// 0.10000000149011612, which is 0.1f widened to double.
double KsSettings_FloatForDocument(float value) {
  // Infinity and NaN have no decimal form to shorten and go through unchanged.
  if (!std::isfinite(value)) return (double)value;
  char text[64];
  // Precision grows from 1, so the first match is the shortest. For 0.25f one digit is not enough,
  // and two digits give 0.25, which narrows to the same float. If no attempt matches, the plain
  // widened value is returned.
  for (int precision = 1; precision <= 9; precision++) {
    double back = 0.0;
    if (Ostrel_FormatAsciiDouble(text, sizeof text, (double)value, precision) &&
        Ostrel_ParseAsciiDouble(text, std::strlen(text), &back) && (float)back == value)
      return back;
  }
  return (double)value;
}

// ---------------------------------------------------------------------------
// Keys no setting reads

// Keys the shipped file does not hold that are still read: the old names the
// load renames or drops, and the scene renderer's optional render groups.
static int ReadWithoutDefault(const std::string& path) {
  static const char* const kKnown[] = {"paths.game_data", "music.data", "render.mode"};
  for (const char* known : kKnown)
    if (path == known) return 1;
  for (uint32_t group = 0; group < 3; group++) {
    std::string prefix = std::string("render.") + OstrelSceneSettings_GroupName(group);
    // The group's own key counts as known too, since the walk meets the map before its fields.
    if (path == prefix) return 1;
    // The dot is part of the comparison, so a key that merely begins with the group's name does
    // not pass as a member of it.
    if (path.compare(0, prefix.size() + 1, prefix + ".") != 0) continue;
    const OstrelSceneSettingField* fields = OstrelSceneSettings_Fields();
    for (int i = 0; i < OSTREL_SCENE_SETTING_COUNT; i++)
      if (fields[i].record == group && path.compare(prefix.size() + 1, std::string::npos, fields[i].name) == 0) return 1;
  }
  return 0;
}

// The first known key whose last part is name ("game.music_volume" for
// music_volume).
static int FindKnownKey(const OstrelConfigNode* map, const char* name, const std::string& prefix, std::string* out) {
  // Depth first in map order. A file with the same last part in two places therefore suggests
  // whichever comes first.
  for (uint64_t i = 0; i < OstrelConfigNode_MapCount(map); i++) {
    const char* key = OstrelConfigNode_MapKeyAt(map, i);
    const OstrelConfigNode* value = OstrelConfigNode_MapValueAt(map, i);
    // A map is never suggested, even when its name matches, but the search still goes down into it
    // below.
    if (std::strcmp(key, name) == 0 && OstrelConfigNode_Type(value) != OSTREL_CONFIG_MAP) {
      *out = prefix + key;
      return 1;
    }
    if (OstrelConfigNode_Type(value) == OSTREL_CONFIG_MAP && FindKnownKey(value, name, prefix + key + ".", out)) return 1;
  }
  return 0;
}

// Walks the user's map and the matching default map side by side and returns the number of
// warnings. all_defaults stays the full tree at every depth, so a key placed in the wrong section
// can still be found elsewhere.
static int WarnUnknownIn(const OstrelConfigNode* user, const OstrelConfigNode* defaults, const std::string& prefix,
                         const OstrelConfigNode* all_defaults) {
  // Lists of entries whose own readers check them, and the shipped-only
  // gamepad defaults (dropped with their own warning).
  static const char* const kOwnReaders[] = {"input.keyboard", "input.controllers", "input.gamepad_defaults"};
  int count = 0;
  for (uint64_t i = 0; i < OstrelConfigNode_MapCount(user); i++) {
    const char* key = OstrelConfigNode_MapKeyAt(user, i);
    const OstrelConfigNode* value = OstrelConfigNode_MapValueAt(user, i);
    std::string path = prefix + key;
    int own_reader = 0;
    for (const char* skip : kOwnReaders) own_reader |= path == skip;
    if (own_reader) continue;
    const OstrelConfigNode* known = OstrelConfigNode_MapGet(defaults, key);
    if (known) {
      // Only two maps can be compared further. A known key with a value of another type is not an
      // unknown setting, so it passes here without a warning.
      if (OstrelConfigNode_Type(known) == OSTREL_CONFIG_MAP && OstrelConfigNode_Type(value) == OSTREL_CONFIG_MAP)
        count += WarnUnknownIn(value, known, path + ".", all_defaults);
      continue;
    }
    if (ReadWithoutDefault(path)) continue;
    // The hint stays empty unless the defaults hold a value with the same last part, and then the
    // message simply ends after "is ignored".
    std::string suggestion;
    char hint[300] = "";
    if (FindKnownKey(all_defaults, key, "", &suggestion))
      std::snprintf(hint, sizeof hint, " (did you mean %s?)", suggestion.c_str());
    const char* file = OstrelConfigNode_SourcePath(value);
    Ostrel_LogWarn("ks.config", "%s/%s:%d:%d: unknown setting %s is ignored%s",
                   KsSettings_RootName(OstrelConfigNode_SourceRoot(value)), file ? file : "config.yaml",
                   OstrelConfigNode_Line(value), OstrelConfigNode_Column(value), path.c_str(), hint);
    count++;
  }
  return count;
}

// Only logs and counts; neither document is changed, and the caller gets the number of unknown
// keys.
int KsSettings_WarnUnknownKeys(const OstrelConfigFile* user, const OstrelConfigFile* defaults) {
  const OstrelConfigNode* root = OstrelConfigFile_Root(defaults);
  return WarnUnknownIn(OstrelConfigFile_Root(user), root, "", root);
}

int KsSettings_PathIsRelative(const char* path) {
  // Only the verdict of KsStorage_Normalize is used. The normalised path is dropped, so settings
  // keep the text as the file has it.
  char normal[1024];
  return KsStorage_Normalize(path, normal, sizeof normal);
}

// ---------------------------------------------------------------------------
// Parsing

static void* Target(KsSettings* s, const SettingField& f) {
  // Offsets of render rows start at s->render, the others at s. The wrong base would reach into an
  // unrelated member.
  return f.block == kRender ? (void*)((char*)&s->render + f.offset) : (void*)((char*)s + f.offset);
}

static const void* TargetConst(const KsSettings* s, const SettingField& f) {
  return f.block == kRender ? (const void*)((const char*)&s->render + f.offset) : (const void*)((const char*)s + f.offset);
}

// What a field takes, for messages: "an integer from 0 to 100", "a number
// above 0", "true or false", "text of at most 15 characters".
static void Expected(const SettingField& f, char* out, size_t capacity) {
  switch (f.kind) {
    case kBool:
      std::snprintf(out, capacity, "true or false");
      return;
    case kInt:
      std::snprintf(out, capacity, "an integer from %.0f to %.0f", f.minimum, f.maximum);
      return;
    case kFloat:
      // Exact comparison works because the rows hold these very constants. A row from kAboveZero
      // to 64 reads "a number above 0 and at most 64", and one from 0 to F "a number of at least
      // 0".
      if (f.minimum == kAboveZero && f.maximum == F)
        std::snprintf(out, capacity, "a number above 0");
      else if (f.minimum == kAboveZero)
        std::snprintf(out, capacity, "a number above 0 and at most %g", f.maximum);
      else if (f.maximum == F)
        std::snprintf(out, capacity, "a number of at least %g", f.minimum);
      else
        std::snprintf(out, capacity, "a number from %g to %g", f.minimum, f.maximum);
      return;
    case kString:
      // The maximum counts the terminator, so a field of 16 bytes takes 15 characters.
      std::snprintf(out, capacity, "text of at most %.0f characters", f.maximum - 1);
      return;
  }
}

// A present value of the wrong type and a value out of range say which, and
// what the setting takes.
static int FieldError(const OstrelConfigNode* node, const SettingField& f, const char* problem, char* message,
                      size_t capacity) {
  // Joins the problem and the accepted values, as in "incorrect value type; expected an integer
  // from 1 to 9" for input.mouse_sensitivity.
  char expected[96];
  Expected(f, expected, sizeof expected);
  char text[192];
  std::snprintf(text, sizeof text, "%s; expected %s", problem, expected);
  return KsSettings_NodeErrorAt(node, f.key, text, message, capacity);
}

// Each case returns once it has stored or refused a value. A break means the node is absent or of
// the wrong type, and the lines after the switch tell these two apart.
static int ReadField(const OstrelConfigFile* doc, const SettingField& f, KsSettings* s, char* message, size_t capacity) {
  const OstrelConfigNode* node = OstrelConfigFile_GetNode(doc, f.key);
  OstrelConfigNodeType type = OstrelConfigNode_Type(node);
  void* target = Target(s, f);
  switch (f.kind) {
    case kBool: {
      if (!node || type != OSTREL_CONFIG_BOOL) break;
      int32_t value = OstrelConfigNode_Bool(node, 0);
      std::memcpy(target, &value, sizeof value);
      return 1;
    }
    case kInt: {
      if (!node || type != OSTREL_CONFIG_INT) break;
      int64_t value = OstrelConfigNode_Int(node, 0);
      // The range is tested in 64 bits before narrowing. Otherwise 4294967297 would be cut to 1
      // and pass as a valid setting.
      if (value < (int64_t)f.minimum || value > (int64_t)f.maximum)
        return FieldError(node, f, "integer outside the supported range", message, capacity);
      int32_t stored = (int32_t)value;
      std::memcpy(target, &stored, sizeof stored);
      return 1;
    }
    case kFloat: {
      // Whole numbers are accepted for float settings, so "max_anisotropy: 16" needs no decimal
      // point.
      if (!node || (type != OSTREL_CONFIG_INT && type != OSTREL_CONFIG_FLOAT)) break;
      double value = OstrelConfigNode_Float(node, 0.0);
      if (!std::isfinite(value) || value < f.minimum || value > f.maximum)
        return FieldError(node, f, "number must be finite and within the supported range", message, capacity);
      float stored = (float)value;
      std::memcpy(target, &stored, sizeof stored);
      return 1;
    }
    case kString: {
      if (!node || type != OSTREL_CONFIG_STRING) break;
      const char* text = OstrelConfigNode_String(node, "");
      size_t length = std::strlen(text);
      // The terminator needs room too: a field of 1024 bytes accepts 1023 and refuses 1024. Long
      // text is an error and is never cut.
      if (length + 1 > (size_t)f.maximum)
        return FieldError(node, f, "text exceeds the supported length", message, capacity);
      std::memcpy(target, text, length + 1);
      return 1;
    }
  }
  if (node) return FieldError(node, f, "incorrect value type", message, capacity);
  return KsSettings_NodeError(doc, f.key, "missing required setting", message, capacity);
}

// A word of a fixed list; absent keys take the fallback when one is given
// (fallback >= 0), else they fail like unknown words.
static int ReadWord(const OstrelConfigFile* doc, const char* key, const char* const* words, int count, int fallback,
                    int32_t* out, const char* failure, char* message, size_t capacity) {
  const OstrelConfigNode* node = OstrelConfigFile_GetNode(doc, key);
  // Only an absent key takes the fallback. A key that is present with an unknown word fails even
  // when there is a fallback, so a typing mistake does not pass unnoticed.
  if (!node && fallback >= 0) {
    *out = fallback;
    return 1;
  }
  const char* text = OstrelConfigNode_String(node, nullptr);
  for (int i = 0; text && i < count; i++) {
    if (std::strcmp(text, words[i]) == 0) {
      *out = i;
      return 1;
    }
  }
  // The words the key takes follow the failure: "...; expected windowed or
  // fullscreen".
  char expected[256];
  int used = std::snprintf(expected, sizeof expected, "%s; expected ", failure);
  // snprintf returns the length it wanted, so used can pass the buffer size when text is cut. The
  // loop condition stops there, before the remaining size would wrap around.
  for (int i = 0; i < count && used > 0 && (size_t)used < sizeof expected; i++)
    used += std::snprintf(expected + used, sizeof expected - (size_t)used, "%s%s",
                          i == 0 ? "" : i + 1 == count ? " or " : ", ", words[i]);
  return KsSettings_NodeError(doc, key, expected, message, capacity);
}

// The float holds three sorts of value: -1 for auto, 0 for srgb, and 2.2 or 2.4 for a plain gamma.
// KsSettings_WriteDocument turns the same codes back into text or numbers.
static int ReadGamma(const OstrelConfigFile* doc, float* out, char* message, size_t capacity) {
  const char* key = "presentation.sdr_gamma";
  const OstrelConfigNode* node = OstrelConfigFile_GetNode(doc, key);
  OstrelConfigNodeType type = OstrelConfigNode_Type(node);
  if (node && type == OSTREL_CONFIG_STRING) {
    const char* text = OstrelConfigNode_String(node, "");
    if (std::strcmp(text, "auto") == 0) return *out = -1.0f, 1;
    if (std::strcmp(text, "srgb") == 0) return *out = 0.0f, 1;
    if (std::strcmp(text, "2.2") == 0) return *out = 2.2f, 1;
    if (std::strcmp(text, "2.4") == 0) return *out = 2.4f, 1;
  } else if (node && (type == OSTREL_CONFIG_FLOAT || type == OSTREL_CONFIG_INT)) {
    double value = OstrelConfigNode_Float(node, 0.0);
    // This compares doubles exactly, so 2.2f widened to double would not match. The writer passes
    // the double literals 2.2 and 2.4 for that reason.
    if (value == 2.2) return *out = 2.2f, 1;
    if (value == 2.4) return *out = 2.4f, 1;
  }
  return KsSettings_NodeError(doc, key, "expected auto, srgb, 2.2 or 2.4", message, capacity);
}

static int ReadPaperWhite(const OstrelConfigFile* doc, float* out, char* message, size_t capacity) {
  const char* key = "presentation.paper_white_nits";
  const OstrelConfigNode* node = OstrelConfigFile_GetNode(doc, key);
  OstrelConfigNodeType type = OstrelConfigNode_Type(node);
  if (node && type == OSTREL_CONFIG_STRING && std::strcmp(OstrelConfigNode_String(node, ""), "auto") == 0)
    return *out = 0.0f, 1;
  if (node && (type == OSTREL_CONFIG_FLOAT || type == OSTREL_CONFIG_INT)) {
    double value = OstrelConfigNode_Float(node, 0.0);
    // Zero stands for auto, so the value must still be positive as a float. 1e-50 is above 0 as a
    // double but narrows to 0, and would otherwise turn into auto.
    if (std::isfinite(value) && value > 0.0 && value <= F && (float)value > 0.0f) return *out = (float)value, 1;
  }
  return KsSettings_NodeError(doc, key, "expected auto or a positive finite luminance", message, capacity);
}

// Formats a reader's plain message at the node it names.
static int SectionError(const OstrelConfigFile* doc, const OstrelConfigNode* node, const char* key, const char* text,
                        char* message, size_t capacity) {
  // The section readers report where they stopped through a node. If that node is not set or has
  // no source path, the section's key is looked up for a position instead.
  if (node && OstrelConfigNode_SourcePath(node)) return KsSettings_NodeErrorAt(node, key, text, message, capacity);
  return KsSettings_NodeError(doc, key, text, message, capacity);
}

// Fills *out from a complete document, and returns 1, or 0 with a message. Plain settings must be
// present, since a missing one fails the load; only the update rate, the mouse mode and the scene
// records have fallbacks here.
int KsSettings_Parse(const OstrelConfigFile* doc, const KsSceneDefaults* scene, KsSettings* out, char* message,
                     size_t capacity) {
  if (!doc || !scene || !out)
    return KsSettings_NodeError(doc, "", "configuration and scene defaults are required", message, capacity);
  // All steps write to this copy. Any failure leaves *out as the caller had it, so a running
  // configuration is not half replaced.
  KsSettings* s = new (std::nothrow) KsSettings();
  if (!s) return KsSettings_NodeError(doc, "", "configuration and scene defaults are required", message, capacity);
  int ok = 0;
  char reader[512];
  const OstrelConfigNode* at = nullptr;
  // The loop body runs once. It exists so that each failed step can break out to the shared
  // clean-up with ok still 0.
  do {
    // Without the key the update rate falls back to 1, "unlocked"; the mouse mode below falls back
    // to 0, "virtual_stick".
    if (!ReadWord(doc, "flight.update_rate", kUpdateRates, 2, 1, &s->flight_update_rate, "missing or unsupported option",
                  message, capacity))
      break;
    if (!ReadWord(doc, "input.mouse_mode", kMouseModes, 2, 0, &s->mouse_mode, "missing or unsupported option", message,
                  capacity))
      break;
    // A break inside the inner loop leaves only that loop, so this flag carries the failure out to
    // the next test. words_ok below does the same.
    int fields_ok = 1;
    for (const SettingField& f : g_fields)
      if (!(fields_ok = ReadField(doc, f, s, message, capacity))) break;
    if (!fields_ok) break;
    // The fallback of -1 makes this key required, unlike the two words read first.
    if (!ReadWord(doc, "video.window_mode", kWindowModes, 2, -1, &s->window_mode, "missing or unsupported option",
                  message, capacity))
      break;
    if (!ReadGamma(doc, &s->sdr_gamma, message, capacity)) break;
    if (!ReadPaperWhite(doc, &s->paper_white_nits, message, capacity)) break;
    if (!KsPreferences_Parse(doc, &s->preferences, message, capacity)) break;
    int words_ok = 1;
    // The table loop has already stored these values as text and made sure they are strings; this
    // checks that each one is a word its list knows.
    for (const WordList& list : kWordLists) {
      const char* text = OstrelConfigFile_GetString(doc, list.key, "");
      int found = 0;
      for (int i = 0; i < list.count; i++)
        if (std::strcmp(text, list.words[i]) == 0) found = 1;
      if (!found) {
        words_ok = KsSettings_NodeError(doc, list.key, list.message, message, capacity);
        break;
      }
    }
    if (!words_ok) break;
    if (!KsSettings_PathIsRelative(s->ui_font)) {
      KsSettings_NodeError(doc, "ui.font", "expected a relative font atlas path", message, capacity);
      break;
    }
    // On failure the section readers leave plain text in reader and a node in at, which
    // SectionError joins into a message with a position.
    if (!KsKeyboardConfig_Read(doc, &s->keyboard, reader, sizeof reader, &at)) {
      SectionError(doc, at, "input.keyboard", reader, message, capacity);
      break;
    }
    if (!KsControllerConfig_Parse(doc, &s->controllers, reader, sizeof reader, &at)) {
      SectionError(doc, at, "input.controllers", reader, message, capacity);
      break;
    }
    if (!KsControllerConfig_ReadProfile(doc, "input.gamepad_defaults", KS_CONTROLLER_LAYOUT_GAMEPAD,
                                        &s->gamepad_defaults, reader, sizeof reader, &at)) {
      SectionError(doc, at, "input.gamepad_defaults", reader, message, capacity);
      break;
    }
    // Must come after the table loop, because it checks the sample counts and the sky path which
    // that loop stored in s->render.
    if (!KsRenderSettings_ReadChoices(doc, &s->render, message, capacity)) break;
    // The three scene records have no rows in the table. They start as the caller's scene
    // defaults, and the document's render section is laid over them, so these copies must come
    // before the overlay.
    s->render.ssao = scene->ssao;
    s->render.shadows = scene->shadows;
    s->render.tonemap = scene->tonemap;
    OstrelConfigError err;
    if (!OstrelSceneSettings_Overlay(OstrelConfigFile_GetNode(doc, "render"), &s->render.ssao, &s->render.shadows,
                                     &s->render.tonemap, &err)) {
      KsSettings_FileError(&err, message, capacity);
      break;
    }
    ok = 1;
  } while (0);
  if (ok) *out = *s;
  delete s;
  return ok;
}

// ---------------------------------------------------------------------------
// Writing back

namespace {
// One setting's three values, as the rule needs them.
struct Change {
  // Both flags can be set at once, when the current value is also the default. ApplyRule tests
  // equals_current first, so nothing is written then.
  int equals_current;
  int equals_default;
};
}  // namespace

// New equal to current: untouched; equal to the default: removed when
// present; otherwise set by the caller (returns 2).
static int ApplyRule(OstrelConfigFile* user, const char* key, Change change, char* message, size_t capacity) {
  // With current 4 and default 1, a next value of 4 changes nothing, 1 removes the key and 2
  // returns 2. Since this test comes first, a user key that merely repeats the default stays until
  // its setting changes.
  if (change.equals_current) return 1;
  if (change.equals_default) {
    OstrelConfigError err;
    if (OstrelConfigFile_Has(user, key) && !OstrelConfigFile_Remove(user, key, &err))
      return KsSettings_FileError(&err, message, capacity);
    return 1;
  }
  return 2;
}

// Turns the result of a document call into the 1 or 0 with a message that the writers here return.
static int Set(int ok, const OstrelConfigError& err, char* message, size_t capacity) {
  return ok ? 1 : KsSettings_FileError(&err, message, capacity);
}

// next is used as an index without a check, so the caller must test its range first, as
// KsSettings_WriteDocument does before each call.
static int WriteWord(OstrelConfigFile* user, const char* key, const char* const* words, int32_t next, int32_t current,
                     int32_t fallback, char* message, size_t capacity) {
  int step = ApplyRule(user, key, {next == current, next == fallback}, message, capacity);
  // Here 0 is a failure with its message already written, and 1 means that nothing is left to do.
  if (step != 2) return step;
  OstrelConfigError err;
  return Set(OstrelConfigFile_SetString(user, key, words[next], &err), err, message, capacity);
}

static int WriteField(OstrelConfigFile* user, const SettingField& f, const KsSettings* next, const KsSettings* current,
                      const KsSettings* defaults, char* message, size_t capacity) {
  const void* n = TargetConst(next, f);
  const void* c = TargetConst(current, f);
  const void* d = TargetConst(defaults, f);
  Change change;
  if (f.kind == kString) {
    // The length counts the terminator, so "abc" compares 4 bytes and differs from "abcd" at the
    // last one. Bytes after the terminator do not count, so leftovers from a longer text cause no
    // write.
    size_t length = strnlen((const char*)n, (size_t)f.maximum - 1) + 1;
    change = {std::memcmp(n, c, length) == 0, std::memcmp(n, d, length) == 0};
  } else {
    change = {std::memcmp(n, c, 4) == 0, std::memcmp(n, d, 4) == 0};
  }
  int step = ApplyRule(user, f.key, change, message, capacity);
  if (step != 2) return step;
  OstrelConfigError err;
  switch (f.kind) {
    case kString: {
      char text[1024];
      // The precision limits how far the field is read, so even an array filled without a
      // terminator is not read past its end.
      std::snprintf(text, sizeof text, "%.*s", (int)f.maximum - 1, (const char*)n);
      return Set(OstrelConfigFile_SetString(user, f.key, text, &err), err, message, capacity);
    }
    case kFloat: {
      float value;
      std::memcpy(&value, n, 4);
      // Goes through the shortest decimal so that the file shows the number a person would type.
      return Set(OstrelConfigFile_SetFloat(user, f.key, KsSettings_FloatForDocument(value), &err), err, message,
                 capacity);
    }
    case kInt: {
      int32_t value;
      std::memcpy(&value, n, 4);
      return Set(OstrelConfigFile_SetInt(user, f.key, value, &err), err, message, capacity);
    }
    default: {
      int32_t value;
      std::memcpy(&value, n, 4);
      return Set(OstrelConfigFile_SetBool(user, f.key, value, &err), err, message, capacity);
    }
  }
}

// Bits are compared, as for table floats, so every setting uses the same test for a change.
static int SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Writes the whole mapping first and then takes out each action whose entry equals the default
// one, so the file keeps only the player's own bindings. A failure partway can leave the user
// document already changed.
int KsSettings_WriteKeyboard(OstrelConfigFile* user, const KsKeyboardMapping* mapping,
                              const KsKeyboardMapping* defaults, char* message, size_t capacity) {
  OstrelConfigError err;
  if (!KsKeyboardConfig_Write(user, mapping, &err)) return KsSettings_FileError(&err, message, capacity);
  // The defaults written the same way give each action's default entry in
  // the very form the player's would take.
  OstrelConfigFile* shipped = nullptr;
  // The scratch document exists only for the comparison. It is destroyed on both paths, and its
  // contents never reach the user's file.
  if (!OstrelConfigFile_CreateMap(1, "config.yaml", &shipped, &err) || !KsKeyboardConfig_Write(shipped, defaults, &err)) {
    OstrelConfigFile_Destroy(shipped);
    return KsSettings_FileError(&err, message, capacity);
  }
  const OstrelConfigNode* mine = OstrelConfigFile_GetNode(user, "input.keyboard");
  const OstrelConfigNode* theirs = OstrelConfigFile_GetNode(shipped, "input.keyboard");
  // Names are collected first and removed after the walk, because a removal during the walk would
  // shift the entries that are still to be visited by index.
  std::string same[KS_INPUT_ACTION_LAST];
  int count = 0;
  for (uint64_t i = 0; i < OstrelConfigNode_MapCount(mine) && count < KS_INPUT_ACTION_LAST; i++) {
    const char* action = OstrelConfigNode_MapKeyAt(mine, i);
    if (OstrelConfigNode_Equal(OstrelConfigNode_MapValueAt(mine, i), OstrelConfigNode_MapGet(theirs, action)))
      same[count++] = std::string("input.keyboard.") + action;
  }
  // The comparison is over and same holds its own copies of the names, so the scratch document can
  // go before the removals.
  OstrelConfigFile_Destroy(shipped);
  // Actions bound as shipped are left out: the load adds the defaults for
  // every action the file does not list.
  for (int i = 0; i < count; i++)
    if (!OstrelConfigFile_Remove(user, same[i].c_str(), &err)) return KsSettings_FileError(&err, message, capacity);
  return 1;
}

// Applies the difference between next and current to the user's document. Writes happen one after
// another with no way back, so after a return of 0 the document may hold some of the changes and
// should not be taken as complete.
int KsSettings_WriteDocument(OstrelConfigFile* user, const KsSettings* next, const KsSettings* current,
                             const KsSettings* defaults, char* message, size_t capacity) {
  if (!user || !next || !current || !defaults)
    return KsSettings_NodeError(user, "", "configuration and scene defaults are required", message, capacity);
  OstrelConfigError err;
  // The range test has to come before WriteWord, which indexes the word list with this value. The
  // update rate and window mode below follow the same order.
  if (next->mouse_mode < 0 || next->mouse_mode > 1)
    return KsSettings_NodeError(user, "input.mouse_mode", "expected virtual_stick or classic", message, capacity);
  if (!WriteWord(user, "input.mouse_mode", kMouseModes, next->mouse_mode, current->mouse_mode, defaults->mouse_mode,
                 message, capacity))
    return 0;
  if (next->flight_update_rate < 0 || next->flight_update_rate > 1)
    return KsSettings_NodeError(user, "flight.update_rate", "expected native or unlocked", message, capacity);
  if (!WriteWord(user, "flight.update_rate", kUpdateRates, next->flight_update_rate, current->flight_update_rate,
                 defaults->flight_update_rate, message, capacity))
    return 0;
  // Covers every table row, including the plain numbers of the render block. The remaining render
  // settings follow in KsRenderSettings_WriteChoices.
  for (const SettingField& f : g_fields)
    if (!WriteField(user, f, next, current, defaults, message, capacity)) return 0;
  if (next->window_mode < 0 || next->window_mode > 1)
    return KsSettings_NodeError(user, "video.window_mode", "missing or unsupported option", message, capacity);
  if (!WriteWord(user, "video.window_mode", kWindowModes, next->window_mode, current->window_mode,
                 defaults->window_mode, message, capacity))
    return 0;

  int step = ApplyRule(user, "presentation.sdr_gamma",
                       {SameFloat(next->sdr_gamma, current->sdr_gamma), SameFloat(next->sdr_gamma, defaults->sdr_gamma)},
                       message, capacity);
  // A step of 0 is a failure already described in message, 1 is finished, and 2 asks for the value
  // to be set here.
  if (!step) return 0;
  if (step == 2) {
    int ok;
    // The reverse of ReadGamma: below zero is auto, zero is srgb. Otherwise 2.4f gives the literal
    // 2.4 and any other value 2.2, as doubles that ReadGamma matches exactly.
    if (next->sdr_gamma < 0.0f)
      ok = OstrelConfigFile_SetString(user, "presentation.sdr_gamma", "auto", &err);
    else if (next->sdr_gamma == 0.0f)
      ok = OstrelConfigFile_SetString(user, "presentation.sdr_gamma", "srgb", &err);
    else
      ok = OstrelConfigFile_SetFloat(user, "presentation.sdr_gamma", next->sdr_gamma == 2.4f ? 2.4 : 2.2, &err);
    if (!ok) return KsSettings_FileError(&err, message, capacity);
  }
  step = ApplyRule(user, "presentation.paper_white_nits",
                   {SameFloat(next->paper_white_nits, current->paper_white_nits),
                    SameFloat(next->paper_white_nits, defaults->paper_white_nits)},
                   message, capacity);
  if (!step) return 0;
  if (step == 2) {
    // Zero is the stored form of auto and must go out as that word, because ReadPaperWhite refuses
    // the number 0.
    int ok = next->paper_white_nits == 0.0f
                 ? OstrelConfigFile_SetString(user, "presentation.paper_white_nits", "auto", &err)
                 : OstrelConfigFile_SetFloat(user, "presentation.paper_white_nits",
                                             KsSettings_FloatForDocument(next->paper_white_nits), &err);
    if (!ok) return KsSettings_FileError(&err, message, capacity);
  }

  // Controllers are compared as a whole and written as a whole when they differ. No defaults are
  // passed, so the removal rule of the plain settings is not applied here.
  if (!KsControllerOptions_Equals(&next->controllers, &current->controllers) &&
      !KsControllerConfig_Write(user, &next->controllers, &err))
    return KsSettings_FileError(&err, message, capacity);

  // Comparing first leaves the user's keyboard section untouched when no binding changed, even if
  // it lists actions that are bound as shipped.
  if (!KsKeyboardMapping_Equal(&next->keyboard, &current->keyboard) &&
      !KsSettings_WriteKeyboard(user, &next->keyboard, &defaults->keyboard, message, capacity))
    return 0;

  // Adds what the table cannot express: the upscaling and sky words and the three scene records.
  if (!KsRenderSettings_WriteChoices(user, &next->render, &current->render, &defaults->render, message, capacity))
    return 0;

  // The whole block is compared byte by byte as a quick test; the keys are then compared against
  // current and defaults by the called writer.
  if (std::memcmp(&next->preferences, &current->preferences, sizeof next->preferences) != 0 &&
      !KsPreferences_WriteDocument(user, &next->preferences, &current->preferences, &defaults->preferences, message,
                                   capacity))
    return 0;
  return 1;
}
