/*
 * Converts controller bindings between config nodes and the KsControllerOptions structures.
 * Reading goes down from a profile or model entry to its axes and digital sources. A shared Reader
 * carries the error buffer and node slot, so the first failure travels up as a plain 0. Syntax and
 * types are checked here, while the finished profile and the finished model list are handed to the
 * KsControllerOptions validators. Writing builds a temporary value tree in one pair of arrays,
 * passes it to the document in a single call and then frees it.
 */
#include "port/bindings/controller_config.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/bindings/input_actions.h"

// Indexed by logical axis number, so the order has to match the KS_AXIS constants. Reading and
// writing both take their key names from here.
static const char* const kAxisKeys[KS_LOGICAL_AXIS_COUNT] = {"yaw", "pitch", "roll", "throttle"};
static const char* const kHatWords[4] = {"up", "right", "down", "left"};
// Parallel to kHatWords: the same index gives the word and its bit, so "down" at index 2 is bit 4.
// Reorder both arrays together or saved hats change direction.
static const uint8_t kHatBits[4] = {1, 2, 4, 8};

namespace {
// Per-call context handed down through all the reading helpers. It owns nothing. The error buffer
// and the node slot are both optional, and Fail checks each before writing to it.
struct Reader {
  const OstrelConfigFile* doc;
  char* error;
  size_t size;
  const OstrelConfigNode** node;
};
}  // namespace

static int Fail(Reader* r, const OstrelConfigNode* at, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Returns 0 so that a caller can report and leave with a single return statement. The message is
// cut to the buffer size, and the node is stored even when no error buffer was given.
static int Fail(Reader* r, const OstrelConfigNode* at, const char* format, ...) {
  if (r->error && r->size) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(r->error, r->size, format, args);
    va_end(args);
  }
  if (r->node) *r->node = at;
  return 0;
}

// Used where a setting exists but has the wrong type. The position goes into the text itself, so
// the message is useful even to a caller that did not ask for the node.
static int InvalidSetting(Reader* r, const char* path, const OstrelConfigNode* node) {
  const char* source = OstrelConfigNode_SourcePath(node);
  return Fail(r, node, "invalid setting '%s' at %s:%d:%d", path, source ? source : "config.yaml",
              OstrelConfigNode_Line(node), OstrelConfigNode_Column(node));
}

// Rejects misspelt keys, which would otherwise be ignored silently because the readers look fields
// up by name. The error points at the value under the unknown key.
static int KeysAmong(Reader* r, const OstrelConfigNode* map, const char* const* keys, int count) {
  for (uint64_t i = 0; i < OstrelConfigNode_MapCount(map); i++) {
    const char* key = OstrelConfigNode_MapKeyAt(map, i);
    int known = 0;
    for (int k = 0; k < count; k++)
      if (std::strcmp(key, keys[k]) == 0) known = 1;
    if (!known) return Fail(r, OstrelConfigNode_MapValueAt(map, i), "unknown controller field '%s'", key);
  }
  return 1;
}

// Fills one logical axis. Only "source" may be left out for every axis, and then out->source keeps
// what it held, so the caller must have cleared the profile first. "invert" is required, and
// "deadzone" is required except on the throttle.
static int ReadAxis(Reader* r, const OstrelConfigNode* node, const char* path, int axis, int32_t layout,
                    KsControllerAxisBinding* out) {
  static const char* const kFields[3] = {"source", "invert", "deadzone"};
  if (OstrelConfigNode_Type(node) != OSTREL_CONFIG_MAP) return Fail(r, node, "expected controller mapping");
  if (!KeysAmong(r, node, kFields, 3)) return 0;
  // Room for the path and the longest field name after it.
  char field[320 + sizeof ".deadzone"];
  const OstrelConfigNode* source = OstrelConfigNode_MapGet(node, "source");
  std::snprintf(field, sizeof field, "%s.source", path);
  if (source) {
    const char* text = OstrelConfigNode_String(source, nullptr);
    // Gamepad axes are given by name and joystick axes by number, with "none" accepted in both
    // layouts and stored as -1.
    if (layout == KS_CONTROLLER_LAYOUT_GAMEPAD) {
      if (!text) return Fail(r, source, "'%s' must be a gamepad axis name", field);
      if (std::strcmp(text, "none") == 0) {
        out->source = -1;
      } else {
        int index = Ostrel_GamepadAxisFromName(text);
        // The lookup signals an unknown name with an index at or past the axis count.
        if (index >= OSTREL_GAMEPAD_AXIS_COUNT) return Fail(r, source, "unknown gamepad axis '%s'", text);
        out->source = (int8_t)index;
      }
    } else if (text && std::strcmp(text, "none") == 0) {
      out->source = -1;
    } else if (OstrelConfigNode_Type(source) == OSTREL_CONFIG_INT) {
      // Range checked while still 64 bits wide. Narrowing first could wrap a large number into
      // range: 256 would become 0 in an int8_t.
      int64_t index = OstrelConfigNode_Int(source, -1);
      if (index < 0 || index > 15) return Fail(r, source, "raw axis in '%s' is out of range", field);
      out->source = (int8_t)index;
    } else {
      return Fail(r, source, "'%s' must be an axis index or none", field);
    }
  }
  const OstrelConfigNode* invert = OstrelConfigNode_MapGet(node, "invert");
  std::snprintf(field, sizeof field, "%s.invert", path);
  if (!invert) return Fail(r, node, "missing required setting '%s'", field);
  if (OstrelConfigNode_Type(invert) != OSTREL_CONFIG_BOOL) return InvalidSetting(r, field, invert);
  out->invert = (uint8_t)OstrelConfigNode_Bool(invert, 0);
  const OstrelConfigNode* deadzone = OstrelConfigNode_MapGet(node, "deadzone");
  std::snprintf(field, sizeof field, "%s.deadzone", path);
  if (!deadzone) {
    // The throttle has no deadzone, so leaving it out means 0. BuildModel relies on this, because
    // it does not write the field for the throttle.
    if (axis != KS_AXIS_THROTTLE) return Fail(r, node, "missing required setting '%s'", field);
    out->deadzone = 0.0f;
    return 1;
  }
  OstrelConfigNodeType type = OstrelConfigNode_Type(deadzone);
  // Integers are accepted too, so "deadzone: 0" and "deadzone: 1" work without a decimal point.
  if (type != OSTREL_CONFIG_INT && type != OSTREL_CONFIG_FLOAT) return Fail(r, deadzone, "setting '%s' must be numeric", field);
  double value = OstrelConfigNode_Float(deadzone, 0.0);
  // Written as a negated range test so that NaN is refused as well: every comparison with NaN is
  // false, which makes the negation true.
  if (!(value >= 0.0 && value <= 1.0)) return Fail(r, deadzone, "setting '%s' is outside [%g, %g]", field, 0.0, 1.0);
  if (axis == KS_AXIS_THROTTLE && value != 0.0) return Fail(r, deadzone, "throttle does not have a deadzone");
  out->deadzone = (float)value;
  return 1;
}

// Turns one node into a digital source. A gamepad button is a bare string, while the other forms
// are mappings recognised by their "button", "axis" or "hat" key, tried in that order. The field
// count is compared with the exact number expected, so stray or mixed keys are errors.
static int ReadSource(Reader* r, const OstrelConfigNode* node, int32_t layout, OstrelDigitalSource* out) {
  // Clearing first leaves hat_direction at 0 for sources that are not hats. The default threshold
  // of 0.5 also goes to buttons and hats, because KsControllerOptions_ValidateProfile requires a
  // threshold above 0 for every kind.
  std::memset(out, 0, sizeof *out);
  out->threshold = 0.5f;
  int gamepad = layout == KS_CONTROLLER_LAYOUT_GAMEPAD;
  if (gamepad && OstrelConfigNode_Type(node) == OSTREL_CONFIG_STRING) {
    const char* text = OstrelConfigNode_String(node, "");
    int index = Ostrel_GamepadButtonFromName(text);
    if (index >= OSTREL_GAMEPAD_BUTTON_COUNT) return Fail(r, node, "unknown gamepad button '%s'", text);
    out->kind = OSTREL_DIGITAL_BUTTON;
    out->index = (uint8_t)index;
    return 1;
  }
  if (OstrelConfigNode_Type(node) != OSTREL_CONFIG_MAP) return Fail(r, node, "controller binding must be a source mapping");
  uint64_t fields = OstrelConfigNode_MapCount(node);
  const OstrelConfigNode* button = OstrelConfigNode_MapGet(node, "button");
  const OstrelConfigNode* axis = OstrelConfigNode_MapGet(node, "axis");
  const OstrelConfigNode* hat = OstrelConfigNode_MapGet(node, "hat");
  const OstrelConfigNode* direction = OstrelConfigNode_MapGet(node, "direction");
  if (button) {
    // Raw button numbers belong to the joystick layout alone. With exactly one field allowed,
    // {button: 3, direction: up} has two and is refused.
    if (gamepad || fields != 1 || OstrelConfigNode_Type(button) != OSTREL_CONFIG_INT)
      return Fail(r, node, "malformed raw button source");
    int64_t index = OstrelConfigNode_Int(button, -1);
    if (index < 0 || index >= 64) return Fail(r, button, "raw button index is out of range");
    out->kind = OSTREL_DIGITAL_BUTTON;
    out->index = (uint8_t)index;
    return 1;
  }
  if (axis) {
    const OstrelConfigNode* threshold = OstrelConfigNode_MapGet(node, "threshold");
    // The expected count depends on whether a threshold is present. {axis, direction} needs 2
    // fields and {axis, direction, threshold} needs 3, so {axis, direction, foo} has 3 without a
    // threshold and fails.
    if (!direction || fields != (uint64_t)(threshold ? 3 : 2)) return Fail(r, node, "malformed digital axis source");
    if (gamepad) {
      const char* text = OstrelConfigNode_String(axis, nullptr);
      if (!text) return Fail(r, axis, "gamepad axis source must be named");
      int index = Ostrel_GamepadAxisFromName(text);
      if (index >= OSTREL_GAMEPAD_AXIS_COUNT) return Fail(r, axis, "unknown gamepad axis '%s'", text);
      out->index = (uint8_t)index;
    } else {
      int64_t index = OstrelConfigNode_Int(axis, -1);
      if (OstrelConfigNode_Type(axis) != OSTREL_CONFIG_INT || index < 0 || index > 15)
        return Fail(r, axis, "raw axis index is out of range");
      out->index = (uint8_t)index;
    }
    const char* word = OstrelConfigNode_String(direction, "");
    // The direction is folded into the kind, which makes the two halves of one physical axis
    // separate sources that can drive different actions.
    if (std::strcmp(word, "positive") == 0)
      out->kind = OSTREL_DIGITAL_AXIS_POSITIVE;
    else if (std::strcmp(word, "negative") == 0)
      out->kind = OSTREL_DIGITAL_AXIS_NEGATIVE;
    else
      return Fail(r, direction, "axis direction must be positive or negative");
    if (threshold) {
      OstrelConfigNodeType type = OstrelConfigNode_Type(threshold);
      double value = OstrelConfigNode_Float(threshold, 0.0);
      // Zero is excluded, unlike for a deadzone, and 1 is allowed.
      if ((type != OSTREL_CONFIG_INT && type != OSTREL_CONFIG_FLOAT) || !std::isfinite(value) || value <= 0.0 ||
          value > 1.0)
        return Fail(r, threshold, "axis threshold must be in (0, 1]");
      out->threshold = (float)value;
    }
    return 1;
  }
  if (hat) {
    if (gamepad || !direction || fields != 2 || OstrelConfigNode_Type(hat) != OSTREL_CONFIG_INT)
      return Fail(r, node, "malformed raw hat source");
    int64_t index = OstrelConfigNode_Int(hat, -1);
    if (index < 0 || index > 3) return Fail(r, hat, "raw hat index is out of range");
    const char* word = OstrelConfigNode_String(direction, "");
    // Holds an index into the two hat arrays, not the bit itself. For "left" it becomes 3, and
    // kHatBits[3] then gives 8.
    int bit = -1;
    for (int i = 0; i < 4; i++)
      if (std::strcmp(word, kHatWords[i]) == 0) bit = i;
    if (bit < 0) return Fail(r, direction, "hat direction must be up/right/down/left");
    out->kind = OSTREL_DIGITAL_HAT;
    out->index = (uint8_t)index;
    out->hat_direction = kHatBits[bit];
    return 1;
  }
  return Fail(r, node, "unknown controller source form");
}

// Compares the physical control only. The threshold is left out on purpose of the comparison, so
// axis 2 positive at 0.3 and at 0.6 count as the same source. The hat direction matters for hats
// alone.
static int SameSource(const OstrelDigitalSource& a, const OstrelDigitalSource& b) {
  if (a.kind != b.kind || a.index != b.index) return 0;
  return a.kind != OSTREL_DIGITAL_HAT || a.hat_direction == b.hat_direction;
}

// Keeps the profile free of duplicate sources while it is being filled. Repeating a source for the
// same action succeeds without adding anything, and the first entry keeps its threshold. The same
// source under another action is an error.
static int AddDigital(Reader* r, const OstrelConfigNode* at, KsControllerProfile* profile, const OstrelDigitalSource& s,
                      int action) {
  for (uint64_t i = 0; i < profile->count; i++) {
    if (!SameSource(profile->digital[i].source, s)) continue;
    if (profile->digital[i].action != action) return Fail(r, at, "physical source is bound to multiple actions");
    return 1;
  }
  // Checked after the duplicate search, so a repeated source is still accepted when the array is
  // full.
  if (profile->count >= KS_CONTROLLER_MAX_BINDINGS) return Fail(r, at, "controller binding capacity exceeded");
  profile->digital[profile->count].source = s;
  profile->digital[profile->count].action = action;
  profile->count++;
  return 1;
}

// Shared by model entries and the gamepad defaults. The path serves for messages and for
// recognising the defaults section, while the data itself comes from the node. On failure the
// output may be partly filled, so callers should not use it.
static int ReadProfileNode(Reader* r, const OstrelConfigNode* node, const char* path, int32_t layout,
                           KsControllerProfile* out) {
  if (!node) return Fail(r, OstrelConfigFile_Root(r->doc), "missing required setting '%s'", path);
  if (OstrelConfigNode_Type(node) != OSTREL_CONFIG_MAP) return InvalidSetting(r, path, node);
  // Parse passes on a layout it could not recognise and leaves the rejection to this check, which
  // points at the "layout" value when there is one and at the whole mapping otherwise.
  if (layout != KS_CONTROLLER_LAYOUT_JOYSTICK && layout != KS_CONTROLLER_LAYOUT_GAMEPAD)
    return Fail(r, OstrelConfigNode_MapGet(node, "layout") ? OstrelConfigNode_MapGet(node, "layout") : node,
                "layout must be gamepad or joystick");
  // The defaults section has a smaller set of keys than a model entry. Entries under
  // input.controllers have had theirs checked by KsControllerConfig_Parse before they get here.
  if (std::strcmp(path, "input.gamepad_defaults") == 0) {
    static const char* const kKeys[2] = {"axes", "buttons"};
    if (!KeysAmong(r, node, kKeys, 2)) return 0;
  }
  // Has to run before the axes are read: it sets each source to -1 and the binding count to 0, the
  // state that ReadAxis and AddDigital build on. Axes missing from the config stay unassigned.
  KsControllerOptions_ClearProfile(out, layout);
  char field[320];
  const OstrelConfigNode* axes = OstrelConfigNode_MapGet(node, "axes");
  if (axes) {
    if (OstrelConfigNode_Type(axes) != OSTREL_CONFIG_MAP) return Fail(r, axes, "expected controller mapping");
    if (!KeysAmong(r, axes, kAxisKeys, KS_LOGICAL_AXIS_COUNT)) return 0;
    for (int axis = 0; axis < KS_LOGICAL_AXIS_COUNT; axis++) {
      const OstrelConfigNode* axis_node = OstrelConfigNode_MapGet(axes, kAxisKeys[axis]);
      // An axis that is not listed keeps its cleared settings. The required fields apply only to
      // axes that do appear.
      if (!axis_node) continue;
      std::snprintf(field, sizeof field, "%s.axes.%s", path, kAxisKeys[axis]);
      if (!ReadAxis(r, axis_node, field, axis, layout, &out->axes[axis])) return 0;
    }
  }
  const OstrelConfigNode* buttons = OstrelConfigNode_MapGet(node, "buttons");
  if (buttons) {
    std::snprintf(field, sizeof field, "%s.buttons", path);
    if (OstrelConfigNode_Type(buttons) != OSTREL_CONFIG_MAP) return Fail(r, buttons, "'%s' must be a mapping", field);
    for (uint64_t i = 0; i < OstrelConfigNode_MapCount(buttons); i++) {
      const char* name = OstrelConfigNode_MapKeyAt(buttons, i);
      const OstrelConfigNode* value = OstrelConfigNode_MapValueAt(buttons, i);
      int action = KsInputActions_FromName(name);
      // Action number 0 stands for a name that was not found, which is why valid actions start at
      // 1 in the profile validator.
      if (action == 0) return Fail(r, value, "unknown action '%s'", name);
      // An action takes either one source or a sequence of them. Both ways end in the same
      // ReadSource and AddDigital calls, so "fire: x" and "fire: [x]" would be stored alike.
      if (OstrelConfigNode_Type(value) == OSTREL_CONFIG_SEQUENCE) {
        if (OstrelConfigNode_SequenceCount(value) > KS_CONTROLLER_MAX_BINDINGS)
          return Fail(r, value, "controller binding capacity exceeded");
        for (uint64_t j = 0; j < OstrelConfigNode_SequenceCount(value); j++) {
          const OstrelConfigNode* item = OstrelConfigNode_SequenceGet(value, j);
          OstrelDigitalSource source;
          if (!ReadSource(r, item, layout, &source) || !AddDigital(r, item, out, source, action)) return 0;
        }
      } else {
        OstrelDigitalSource source;
        if (!ReadSource(r, value, layout, &source) || !AddDigital(r, value, out, source, action)) return 0;
      }
    }
  }
  // Catches what single nodes cannot show, such as two logical axes reading the same physical
  // axis. The validator knows nothing about nodes, so the error is attached to the whole profile.
  if (!KsControllerOptions_ValidateProfile(out, layout, r->error, r->size)) {
    if (r->node) *r->node = node;
    return 0;
  }
  return 1;
}

// Reads a single profile at a given path, with the layout supplied by the caller instead of the
// config. The node slot is cleared first, so it stays null on success.
int KsControllerConfig_ReadProfile(const OstrelConfigFile* doc, const char* path, int32_t layout,
                                   KsControllerProfile* out, char* error, size_t size,
                                   const OstrelConfigNode** out_node) {
  Reader r = {doc, error, size, out_node};
  if (out_node) *out_node = nullptr;
  if (!path || !out) return Fail(&r, nullptr, "invalid controller profile");
  return ReadProfileNode(&r, OstrelConfigFile_GetNode(doc, path), path, layout, out);
}

// Copies a required string into a fixed array. max_length does not count the terminator, so out
// must have room for max_length + 1 bytes. Text that is too long is an error and is never cut
// short.
static int ReadText(Reader* r, const OstrelConfigNode* entry, const char* path, const char* key, size_t max_length,
                    char* out) {
  char field[320];
  std::snprintf(field, sizeof field, "%s.%s", path, key);
  const OstrelConfigNode* node = OstrelConfigNode_MapGet(entry, key);
  if (!node) return Fail(r, entry, "missing required setting '%s'", field);
  const char* text = OstrelConfigNode_String(node, nullptr);
  if (!text) return InvalidSetting(r, field, node);
  if (std::strlen(text) > max_length) return Fail(r, node, "setting '%s' is too long", field);
  std::memcpy(out, text, std::strlen(text) + 1);
  return 1;
}

// Reads the whole model list in config order. Every entry is checked alone first, then the
// finished list is validated for rules between models. After a failure, out may hold the entries
// read so far.
int KsControllerConfig_Parse(const OstrelConfigFile* doc, KsControllerOptions* out, char* error, size_t size,
                             const OstrelConfigNode** out_node) {
  static const char* const kEntryKeys[5] = {"guid", "name", "layout", "axes", "buttons"};
  Reader r = {doc, error, size, out_node};
  if (out_node) *out_node = nullptr;
  if (!out) return Fail(&r, nullptr, "controller model capacity exceeded");
  std::memset(out, 0, sizeof *out);
  const OstrelConfigNode* list = OstrelConfigFile_GetNode(doc, "input.controllers");
  if (!list) return Fail(&r, OstrelConfigFile_Root(doc), "missing required setting '%s'", "input.controllers");
  if (OstrelConfigNode_Type(list) != OSTREL_CONFIG_SEQUENCE) return InvalidSetting(&r, "input.controllers", list);
  // Guards the indexing of out->models in the loop below.
  if (OstrelConfigNode_SequenceCount(list) > KS_CONTROLLER_MAX_MODELS)
    return Fail(&r, list, "controller model capacity exceeded");
  for (uint64_t i = 0; i < OstrelConfigNode_SequenceCount(list); i++) {
    const OstrelConfigNode* entry = OstrelConfigNode_SequenceGet(list, i);
    char path[64];
    // Gives messages a precise location, for example "input.controllers[0].axes.yaw.deadzone" once
    // the helpers have added their parts.
    std::snprintf(path, sizeof path, "input.controllers[%zu]", (size_t)i);
    if (OstrelConfigNode_Type(entry) != OSTREL_CONFIG_MAP) return Fail(&r, entry, "expected controller mapping");
    if (!KeysAmong(&r, entry, kEntryKeys, 5)) return 0;
    KsControllerModel& model = out->models[i];
    if (!ReadText(&r, entry, path, "guid", 32, model.guid)) return 0;
    // GUIDs are compared byte by byte elsewhere and the validator accepts lower-case digits only,
    // so "03AB" is stored as "03ab". The exact length is checked later, by
    // KsControllerOptions_Validate.
    for (char* c = model.guid; *c; c++)
      if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
    if (!ReadText(&r, entry, path, "name", 127, model.name)) return 0;
    const char* layout = OstrelConfigNode_String(OstrelConfigNode_MapGet(entry, "layout"), "");
    model.layout = std::strcmp(layout, "joystick") == 0   ? KS_CONTROLLER_LAYOUT_JOYSTICK
                   : std::strcmp(layout, "gamepad") == 0 ? KS_CONTROLLER_LAYOUT_GAMEPAD
                                                          : 0;
    out->count = i + 1;
    if (!ReadProfileNode(&r, entry, path, model.layout, &model.profile)) return 0;
  }
  // Finds duplicate GUIDs and logical axes claimed by more than one model. Such a conflict
  // involves several entries, so the reported node is the list.
  if (!KsControllerOptions_Validate(out, error, size)) {
    if (out_node) *out_node = list;
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Writing

namespace {
// Values for one model: fixed upper bounds, so one allocation serves all.
enum {
  // Without bindings a model takes 21 of each: 5 fields, 4 axes and 3 per axis. Every binding adds
  // at most 5 values (its sequence, its item and 3 parts) and 4 entries (its action and 3 parts).
  // Adding a field to the output means rechecking these bounds.
  kValuesPerModel = 32 + KS_CONTROLLER_MAX_BINDINGS * 5,
  kEntriesPerModel = 32 + KS_CONTROLLER_MAX_BINDINGS * 4,
};
// Two arrays handed out from front to back and released together. They never grow or move, so
// pointers between values and entries stay valid while the tree is built.
struct Arena {
  OstrelConfigValue* values;
  size_t value_count, value_capacity;
  OstrelConfigValueEntry* entries;
  size_t entry_count, entry_capacity;
};
}  // namespace

// Returns n neighbouring values, or null without taking any when they do not fit. Nothing is
// cleared here: the zeroed memory comes from the calloc in KsControllerConfig_Write.
static OstrelConfigValue* NewValues(Arena* a, size_t n) {
  if (a->value_count + n > a->value_capacity) return nullptr;
  OstrelConfigValue* v = a->values + a->value_count;
  a->value_count += n;
  return v;
}

static OstrelConfigValueEntry* NewEntries(Arena* a, size_t n) {
  if (a->entry_count + n > a->entry_capacity) return nullptr;
  OstrelConfigValueEntry* e = a->entries + a->entry_count;
  a->entry_count += n;
  return e;
}

// Keeps the pointer and does not copy the text, so the string has to outlive the tree. Callers
// pass literals, looked-up names or text inside the options.
static void Text(OstrelConfigValue* v, const char* text) {
  v->type = OSTREL_CONFIG_STRING;
  v->text = text;
}
static void Int(OstrelConfigValue* v, int64_t number) {
  v->type = OSTREL_CONFIG_INT;
  v->integer = number;
}
static void Float(OstrelConfigValue* v, double number) {
  v->type = OSTREL_CONFIG_FLOAT;
  v->number = number;
}
static void Bool(OstrelConfigValue* v, int flag) {
  v->type = OSTREL_CONFIG_BOOL;
  v->boolean = flag ? 1 : 0;
}
static void Map(OstrelConfigValue* v, const OstrelConfigValueEntry* entries, uint64_t count) {
  v->type = OSTREL_CONFIG_MAP;
  v->entries = entries;
  v->count = count;
}

// Reverse of the lookup in ReadSource. Combined bits are not matched: 3, which is up and right
// together, falls through to "up".
static const char* HatWord(uint8_t direction) {
  for (int i = 0; i < 4; i++)
    if (kHatBits[i] == direction) return kHatWords[i];
  return "up";
}

// Writes a source in the form that ReadSource accepts for the same layout. It returns 0 only when
// the arena is used up.
static int BuildSource(Arena* a, const OstrelDigitalSource& s, int gamepad, OstrelConfigValue* out) {
  if (gamepad && s.kind == OSTREL_DIGITAL_BUTTON) {
    Text(out, Ostrel_GamepadButtonName(s.index) ? Ostrel_GamepadButtonName(s.index) : "");
    return 1;
  }
  // Takes the largest size needed, 3, even for a button that uses 1. The upper bounds per model
  // count on this maximum.
  OstrelConfigValue* v = NewValues(a, 3);
  OstrelConfigValueEntry* e = NewEntries(a, 3);
  if (!v || !e) return 0;
  if (s.kind == OSTREL_DIGITAL_BUTTON) {
    Int(&v[0], s.index);
    e[0] = {"button", &v[0]};
    Map(out, e, 1);
  } else if (s.kind == OSTREL_DIGITAL_HAT) {
    Int(&v[0], s.index);
    Text(&v[1], HatWord(s.hat_direction));
    e[0] = {"hat", &v[0]};
    e[1] = {"direction", &v[1]};
    Map(out, e, 2);
  } else {
    if (gamepad)
      Text(&v[0], Ostrel_GamepadAxisName(s.index) ? Ostrel_GamepadAxisName(s.index) : "");
    else
      Int(&v[0], s.index);
    Text(&v[1], s.kind == OSTREL_DIGITAL_AXIS_POSITIVE ? "positive" : "negative");
    // Always written, even at the default 0.5, so a saved axis source has three fields.
    Float(&v[2], s.threshold);
    e[0] = {"axis", &v[0]};
    e[1] = {"direction", &v[1]};
    e[2] = {"threshold", &v[2]};
    Map(out, e, 3);
  }
  return 1;
}

// Builds the mapping for one model with the five keys that KsControllerConfig_Parse allows. GUID
// and name point straight into the model, which therefore must stay unchanged until the document
// has taken the value.
static int BuildModel(Arena* a, const KsControllerModel& model, OstrelConfigValue* out) {
  int gamepad = model.layout == KS_CONTROLLER_LAYOUT_GAMEPAD;
  OstrelConfigValue* fields = NewValues(a, 5);
  OstrelConfigValueEntry* entries = NewEntries(a, 5);
  if (!fields || !entries) return 0;
  Text(&fields[0], model.guid);
  Text(&fields[1], model.name);
  Text(&fields[2], gamepad ? "gamepad" : "joystick");
  entries[0] = {"guid", &fields[0]};
  entries[1] = {"name", &fields[1]};
  entries[2] = {"layout", &fields[2]};

  OstrelConfigValue* axes = NewValues(a, KS_LOGICAL_AXIS_COUNT);
  OstrelConfigValueEntry* axis_entries = NewEntries(a, KS_LOGICAL_AXIS_COUNT);
  if (!axes || !axis_entries) return 0;
  for (int axis = 0; axis < KS_LOGICAL_AXIS_COUNT; axis++) {
    const KsControllerAxisBinding& b = model.profile.axes[axis];
    OstrelConfigValue* v = NewValues(a, 3);
    OstrelConfigValueEntry* e = NewEntries(a, 3);
    if (!v || !e) return 0;
    // All axes are written, assigned or not. The negative test comes first because -1 is no valid
    // index for a name lookup.
    if (b.source < 0)
      Text(&v[0], "none");
    else if (gamepad)
      Text(&v[0], Ostrel_GamepadAxisName(b.source) ? Ostrel_GamepadAxisName(b.source) : "none");
    else
      Int(&v[0], b.source);
    Bool(&v[1], b.invert);
    Float(&v[2], b.deadzone);
    e[0] = {"source", &v[0]};
    e[1] = {"invert", &v[1]};
    e[2] = {"deadzone", &v[2]};
    // The throttle mapping ends after two entries, which hides the deadzone prepared in the third.
    // The reader fills in 0 for it.
    Map(&axes[axis], e, axis == KS_AXIS_THROTTLE ? 2 : 3);
    axis_entries[axis] = {kAxisKeys[axis], &axes[axis]};
  }
  Map(&fields[3], axis_entries, KS_LOGICAL_AXIS_COUNT);
  entries[3] = {"axes", &fields[3]};

  uint64_t count = std::min<uint64_t>(model.profile.count, KS_CONTROLLER_MAX_BINDINGS);
  // A local copy keeps the caller's order intact. It disappears when this function returns, so no
  // value in the tree may point into it; BuildSource copies the numbers and points only at names.
  KsControllerDigitalBinding sorted[KS_CONTROLLER_MAX_BINDINGS];
  std::copy(model.profile.digital, model.profile.digital + count, sorted);
  // Brings bindings of one action together, which the grouping loop needs, and makes the output
  // independent of the order in which they were added.
  std::stable_sort(sorted, sorted + count, [](const KsControllerDigitalBinding& x, const KsControllerDigitalBinding& y) {
    if (x.action != y.action) return x.action < y.action;
    if (x.source.kind != y.source.kind) return x.source.kind < y.source.kind;
    if (x.source.index != y.source.index) return x.source.index < y.source.index;
    return x.source.hat_direction < y.source.hat_direction;
  });
  // There can be at most one action per binding, so count is enough for each array. With no
  // bindings one spare element is requested, and the resulting mapping is empty.
  OstrelConfigValue* sequences = NewValues(a, count ? count : 1);
  OstrelConfigValueEntry* action_entries = NewEntries(a, count ? count : 1);
  OstrelConfigValue* items = NewValues(a, count ? count : 1);
  if (!sequences || !action_entries || !items) return 0;
  uint64_t actions = 0;
  // Each pass handles one run of equal actions. With sorted actions 3, 3, 7 the first pass covers
  // items 0 and 1, the second covers item 2, and two sequences come out. A single binding is also
  // written as a sequence.
  for (uint64_t i = 0; i < count;) {
    uint64_t j = i;
    while (j < count && sorted[j].action == sorted[i].action) j++;
    for (uint64_t k = i; k < j; k++)
      if (!BuildSource(a, sorted[k].source, gamepad, &items[k])) return 0;
    sequences[actions].type = OSTREL_CONFIG_SEQUENCE;
    // Items were laid out in sorted order, so a group is just a slice of the array and needs no
    // copying.
    sequences[actions].items = items + i;
    sequences[actions].count = j - i;
    action_entries[actions] = {KsInputActions_ToName(sorted[i].action), &sequences[actions]};
    actions++;
    i = j;
  }
  Map(&fields[4], action_entries, actions);
  entries[4] = {"buttons", &fields[4]};
  Map(out, entries, 5);
  return 1;
}

// Replaces the whole list, and null options write an empty one. The document is not touched until
// every model has been built.
int KsControllerConfig_Write(OstrelConfigFile* doc, const KsControllerOptions* options, OstrelConfigError* err) {
  uint64_t count = options ? std::min<uint64_t>(options->count, KS_CONTROLLER_MAX_MODELS) : 0;
  Arena a = {};
  // The extra model's worth of room keeps the sizes above zero for an empty list and leaves space
  // for the array of model values itself.
  a.value_capacity = (size_t)(count + 1) * kValuesPerModel;
  a.entry_capacity = (size_t)(count + 1) * kEntriesPerModel;
  a.values = (OstrelConfigValue*)std::calloc(a.value_capacity, sizeof(OstrelConfigValue));
  a.entries = (OstrelConfigValueEntry*)std::calloc(a.entry_capacity, sizeof(OstrelConfigValueEntry));
  OstrelConfigValue* models = a.values && a.entries ? NewValues(&a, count ? count : 1) : nullptr;
  int ok = models != nullptr;
  for (uint64_t i = 0; ok && i < count; i++) ok = BuildModel(&a, options->models[i], &models[i]);
  if (!ok) {
    // Reached when memory or arena space ran out. If the document refuses the value instead, the
    // error is left to OstrelConfigFile_SetValue.
    if (err) {
      std::memset(err, 0, sizeof *err);
      err->code = OSTREL_CONFIG_ALLOCATION;
      err->root = OstrelConfigFile_SourceRoot(doc);
      const char* path = OstrelConfigFile_SourcePath(doc);
      if (path) std::snprintf(err->path, sizeof err->path, "%s", path);
      std::snprintf(err->message, sizeof err->message, "controller serialization allocation failed");
    }
  } else {
    OstrelConfigValue list = {};
    list.type = OSTREL_CONFIG_SEQUENCE;
    list.items = models;
    list.count = count;
    ok = OstrelConfigFile_SetValue(doc, "input.controllers", &list, err);
  }
  // Runs on every path. Freeing null is allowed, so a failed allocation needs no separate
  // handling.
  std::free(a.values);
  std::free(a.entries);
  return ok;
}
