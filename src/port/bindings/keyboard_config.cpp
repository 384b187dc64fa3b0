/*
 * Converts between the input.keyboard section and a KsKeyboardMapping. Reading walks the section's
 * actions, passes each source through AddBinding, which enforces the binding rules, and sorts the
 * result. Writing checks the whole mapping, builds a temporary value tree and hands it to the
 * document in one call. Resolve joins the two: it reads the user's section, adds the defaults that
 * still fit, and writes the merged mapping to the output. Which keys are refused depends on the
 * policy set in the mapping module, so that must be set before any of these calls.
 */
#include "port/bindings/keyboard_config.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ostrel/platform/input.h"
#include "port/bindings/input_actions.h"

// Runs parallel to kModifierBits: index m names the same modifier in both arrays. The writer emits
// words in this order, whatever order the player used.
static const char* const kModifierWords[4] = {"shift", "ctrl", "alt", "gui"};
static const uint8_t kModifierBits[4] = {OSTREL_MOD_SHIFT, OSTREL_MOD_CTRL, OSTREL_MOD_ALT, OSTREL_MOD_GUI};

namespace {
// Carries the caller's optional outputs down through the readers. Both text and node may be null,
// and neither is owned here.
struct ReadError {
  char* text;
  size_t size;
  const OstrelConfigNode** node;
};
}  // namespace

// The attribute lets the compiler check the arguments against the format, which is parameter 3
// with its values from parameter 4 on.
static int Fail(ReadError* e, const OstrelConfigNode* at, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Returns 0 in every case, so a reader can report and give up with a single return statement. A
// message too long for the buffer is cut and still terminated.
static int Fail(ReadError* e, const OstrelConfigNode* at, const char* format, ...) {
  if (e->text && e->size) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(e->text, e->size, format, args);
    va_end(args);
  }
  if (e->node) *e->node = at;
  return 0;
}

// Adds a binding under the rules of the reader.
static int AddBinding(KsKeyboardMapping* mapping, uint16_t key, uint8_t modifiers, int action, ReadError* e,
                      const OstrelConfigNode* at) {
  uint32_t source = KsKeyboardMapping_MakeSource(key, modifiers);
  const char* name = OstrelKey_Name(key);
  // Shortcut 4 is plain Tab, which is let through although it is not a valid source. Escape,
  // Ctrl+Alt+M and, under policy 1, the grave key are refused.
  if (!KsKeyboardMapping_SourceValid(source) && KsKeyboardMapping_Shortcut(source) != 4)
    return Fail(e, at, "keyboard source '%s' is reserved or unsupported", name);
  // The search covers the bindings of all actions read so far, so one key with the same modifiers
  // cannot serve two actions. The same key with other modifiers is a different source.
  if (KsKeyboardMapping_Find(mapping, source) >= 0) return Fail(e, at, "keyboard source '%s' is bound twice", name);
  if (mapping->count >= KS_KEYBOARD_MAX_BINDINGS) return Fail(e, at, "keyboard binding capacity exceeded");
  KsKeyboardBinding& b = mapping->bindings[mapping->count++];
  b.key = key;
  b.modifiers = modifiers;
  b.action = action;
  return 1;
}

// Reads one entry of an action's sequence: a map with a key and an optional list of modifiers.
static int ReadSource(const OstrelConfigNode* item, int action, KsKeyboardMapping* mapping, ReadError* e) {
  if (OstrelConfigNode_Type(item) != OSTREL_CONFIG_MAP) return Fail(e, item, "keyboard source must be a key mapping");
  // Field names are checked before any value is read, so a misspelt "modifiers" is an error and
  // does not quietly become a binding without modifiers.
  for (uint64_t i = 0; i < OstrelConfigNode_MapCount(item); i++) {
    const char* field = OstrelConfigNode_MapKeyAt(item, i);
    if (std::strcmp(field, "key") != 0 && std::strcmp(field, "modifiers") != 0)
      return Fail(e, OstrelConfigNode_MapValueAt(item, i), "unknown keyboard source field '%s'", field);
  }
  const OstrelConfigNode* key_node = OstrelConfigNode_MapGet(item, "key");
  const char* key_name = OstrelConfigNode_String(key_node, "");
  int key = 0;
  // The error points at the key's own node, or at the whole entry when it has no key field.
  if (!OstrelKey_FromName(key_name, &key)) return Fail(e, key_node ? key_node : item, "unknown keyboard key '%s'", key_name);
  uint8_t modifiers = 0;
  const OstrelConfigNode* mods = OstrelConfigNode_MapGet(item, "modifiers");
  if (mods) {
    if (OstrelConfigNode_Type(mods) != OSTREL_CONFIG_SEQUENCE) return Fail(e, mods, "keyboard modifiers must be a sequence");
    for (uint64_t i = 0; i < OstrelConfigNode_SequenceCount(mods); i++) {
      const OstrelConfigNode* word_node = OstrelConfigNode_SequenceGet(mods, i);
      const char* word = OstrelConfigNode_String(word_node, "");
      int bit = -1;
      for (int m = 0; m < 4; m++)
        if (std::strcmp(word, kModifierWords[m]) == 0) bit = m;
      // Refuses both an unmatched word, where bit is still -1, and one whose bit is already set.
      // With ctrl, shift, ctrl the third word fails.
      if (bit < 0 || (modifiers & kModifierBits[bit]))
        return Fail(e, word_node, "invalid or repeated keyboard modifier '%s'", word);
      modifiers |= kModifierBits[bit];
    }
  }
  return AddBinding(mapping, (uint16_t)key, modifiers, action, e, item);
}

// An action's value is either one key name, meaning that key without modifiers, or a sequence of
// source maps. An empty sequence is accepted and adds no binding. On failure out keeps whatever
// was read up to then, so the caller must not use it.
static int ReadNode(const OstrelConfigNode* section, KsKeyboardMapping* out, ReadError* e) {
  std::memset(out, 0, sizeof *out);
  if (OstrelConfigNode_Type(section) != OSTREL_CONFIG_MAP) return Fail(e, section, "input.keyboard must be a mapping");
  for (uint64_t i = 0; i < OstrelConfigNode_MapCount(section); i++) {
    const char* name = OstrelConfigNode_MapKeyAt(section, i);
    const OstrelConfigNode* value = OstrelConfigNode_MapValueAt(section, i);
    int action = KsInputActions_FromName(name);
    // KsInputActions_FromName gives 0 for unknown names and for "none", and 0 is not bindable, so
    // this one test rejects both.
    if (!KsInputActions_KeyboardBindable(action)) return Fail(e, value, "unknown keyboard action '%s'", name);
    if (OstrelConfigNode_Type(value) == OSTREL_CONFIG_STRING) {
      const char* key_name = OstrelConfigNode_String(value, "");
      int key = 0;
      if (!OstrelKey_FromName(key_name, &key)) return Fail(e, value, "unknown keyboard key '%s'", key_name);
      if (!AddBinding(out, (uint16_t)key, 0, action, e, value)) return 0;
    } else if (OstrelConfigNode_Type(value) == OSTREL_CONFIG_SEQUENCE) {
      for (uint64_t j = 0; j < OstrelConfigNode_SequenceCount(value); j++)
        if (!ReadSource(OstrelConfigNode_SequenceGet(value, j), action, out, e)) return 0;
    } else {
      return Fail(e, value, "keyboard action '%s' requires a key name or sequence", name);
    }
  }
  // Gives the mapping an order that does not depend on the file, which KsKeyboardMapping_Equal
  // needs since it compares position by position.
  KsKeyboardMapping_Sort(out);
  return 1;
}

int KsKeyboardConfig_Read(const OstrelConfigFile* doc, KsKeyboardMapping* out, char* error, size_t size,
                          const OstrelConfigNode** out_node) {
  ReadError e = {error, size, out_node};
  // Cleared first so that null after a failure means no node was named, which the fallback below
  // relies on.
  if (out_node) *out_node = nullptr;
  if (!out) return Fail(&e, nullptr, "input.keyboard must be a mapping");
  const OstrelConfigNode* section = OstrelConfigFile_GetNode(doc, "input.keyboard");
  if (!ReadNode(section, out, &e)) {
    // When the section does not exist there is no node to blame, so the document's root is
    // reported.
    if (out_node && !*out_node) *out_node = section ? section : OstrelConfigFile_Root(doc);
    return 0;
  }
  return 1;
}

namespace {
// Backing storage for the value tree of one binding. The entries point at key and modifiers, and
// modifiers points at words, all within the same element, so an element must not be moved or
// copied once filled.
struct BindingValue {
  OstrelConfigValueEntry entries[2];
  OstrelConfigValue key;
  OstrelConfigValue modifiers;
  OstrelConfigValue words[4];
};
}  // namespace

// Fills the error for failures found here, before the document call gets a chance to report its
// own.
static void SetError(OstrelConfigError* err, const OstrelConfigFile* doc, const char* message) {
  if (!err) return;
  std::memset(err, 0, sizeof *err);
  err->code = OSTREL_CONFIG_INVALID_ARGUMENTS;
  err->root = OstrelConfigFile_SourceRoot(doc);
  const char* path = OstrelConfigFile_SourcePath(doc);
  if (path) std::snprintf(err->path, sizeof err->path, "%s", path);
  std::snprintf(err->message, sizeof err->message, "%s", message);
}

// The bindings may come in any order, since the output is grouped by action. All of them are
// checked before anything is built, so a bad binding leaves the document as it was.
int KsKeyboardConfig_Write(OstrelConfigFile* doc, const KsKeyboardMapping* mapping, OstrelConfigError* err) {
  if (!mapping || mapping->count > KS_KEYBOARD_MAX_BINDINGS) {
    SetError(err, doc, "keyboard binding capacity exceeded");
    return 0;
  }
  uint64_t count = mapping->count;
  for (uint64_t i = 0; i < count; i++) {
    const KsKeyboardBinding& b = mapping->bindings[i];
    uint32_t source = KsKeyboardMapping_MakeSource(b.key, b.modifiers);
    // A plain Tab binding reads without error and never acts; it is written
    // back as it was so that the player's file keeps it.
    if (!KsInputActions_KeyboardBindable(b.action) || b.modifiers >= 16 ||
        (!KsKeyboardMapping_SourceValid(source) && KsKeyboardMapping_Shortcut(source) != 4)) {
      SetError(err, doc, "invalid keyboard action");
      return 0;
    }
  }
  // A count of zero still allocates one element, because calloc may return null for zero bytes and
  // that would be taken for a failed allocation.
  BindingValue* values = (BindingValue*)std::calloc(count ? count : 1, sizeof(BindingValue));
  OstrelConfigValue* items = (OstrelConfigValue*)std::calloc(count ? count : 1, sizeof(OstrelConfigValue));
  OstrelConfigValue* sequences = (OstrelConfigValue*)std::calloc(KS_INPUT_ACTION_LAST, sizeof(OstrelConfigValue));
  OstrelConfigValueEntry* actions = (OstrelConfigValueEntry*)std::calloc(KS_INPUT_ACTION_LAST, sizeof(OstrelConfigValueEntry));
  int ok = 0;
  if (!values || !items || !sequences || !actions) {
    SetError(err, doc, "keyboard serialization allocation failed");
  } else {
    // Counts bindings across all actions and indexes values and items together. It cannot pass
    // count, because each binding has exactly one action, already checked to be within 1 to 82.
    uint64_t used = 0;
    for (int action = 1; action <= KS_INPUT_ACTION_LAST; action++) {
      OstrelConfigValue& sequence = sequences[action - 1];
      sequence.type = OSTREL_CONFIG_SEQUENCE;
      // Each sequence is a slice of the shared items array. If action 1 has two bindings and
      // action 2 has one, action 1 gets items + 0 with count 2 and action 2 gets items + 2 with
      // count 1.
      sequence.items = items + used;
      for (uint64_t i = 0; i < count; i++) {
        const KsKeyboardBinding& b = mapping->bindings[i];
        if (b.action != action) continue;
        BindingValue& v = values[used];
        v.key.type = OSTREL_CONFIG_STRING;
        v.key.text = OstrelKey_Name(b.key);
        v.entries[0] = {"key", &v.key};
        uint64_t words = 0;
        for (int m = 0; m < 4; m++) {
          if (!(b.modifiers & kModifierBits[m])) continue;
          v.words[words].type = OSTREL_CONFIG_STRING;
          v.words[words].text = kModifierWords[m];
          words++;
        }
        v.modifiers.type = OSTREL_CONFIG_SEQUENCE;
        v.modifiers.items = v.words;
        v.modifiers.count = words;
        v.entries[1] = {"modifiers", &v.modifiers};
        OstrelConfigValue& item = items[used];
        item.type = OSTREL_CONFIG_MAP;
        item.entries = v.entries;
        // Without modifiers the count stops after the key entry, so the empty list prepared above
        // is not written.
        item.count = words ? 2 : 1;
        used++;
        sequence.count++;
      }
      // An action without bindings is written as an empty sequence. Resolve then finds it listed
      // and does not bring back its defaults.
      actions[action - 1] = {KsInputActions_ToName(action), &sequence};
    }
    OstrelConfigValue section = {};
    section.type = OSTREL_CONFIG_MAP;
    section.entries = actions;
    section.count = KS_INPUT_ACTION_LAST;
    // The tree points into the four arrays, so they may be freed only after this call.
    ok = OstrelConfigFile_SetValue(doc, "input.keyboard", &section, err);
  }
  // Reached on every path after the allocations. Freeing null is allowed, so a partly failed
  // allocation needs no special case.
  std::free(values);
  std::free(items);
  std::free(sequences);
  std::free(actions);
  return ok;
}

// Without a user section it succeeds and leaves output untouched. Null defaults are allowed, and
// then only the user's bindings are written.
int KsKeyboardConfig_Resolve(const KsKeyboardMapping* defaults, const OstrelConfigFile* user, OstrelConfigFile* output,
                             char* error, size_t size, const OstrelConfigNode** out_node) {
  ReadError e = {error, size, out_node};
  if (out_node) *out_node = nullptr;
  const OstrelConfigNode* section = OstrelConfigFile_GetNode(user, "input.keyboard");
  if (!section) return 1;
  KsKeyboardMapping* merged = (KsKeyboardMapping*)std::calloc(1, sizeof(KsKeyboardMapping));
  if (!merged) return Fail(&e, section, "keyboard serialization allocation failed");
  int ok = ReadNode(section, merged, &e);
  if (ok && defaults) {
    for (uint64_t i = 0; ok && i < defaults->count && i < KS_KEYBOARD_MAX_BINDINGS; i++) {
      const KsKeyboardBinding& b = defaults->bindings[i];
      // Listing an action replaces all its defaults, even with an empty sequence, which is how a
      // player unbinds it.
      if (OstrelConfigNode_MapGet(section, KsInputActions_ToName(b.action))) continue;
      // The user's use of a key wins. If the user puts a key on target_next and it is the default
      // for fire_weapon, the default is dropped and fire_weapon may end up with no key.
      if (KsKeyboardMapping_Find(merged, KsKeyboardMapping_MakeSource(b.key, b.modifiers)) >= 0) continue;
      ok = AddBinding(merged, b.key, b.modifiers, b.action, &e, section);
    }
    // The defaults were appended behind the user's sorted bindings, so the order has to be
    // restored.
    if (ok) KsKeyboardMapping_Sort(merged);
  }
  if (ok) {
    OstrelConfigError err;
    // The message goes through "%s" so that a percent sign in it is not read as a format.
    if (!KsKeyboardConfig_Write(output, merged, &err)) ok = Fail(&e, section, "%s", err.message);
  }
  std::free(merged);
  return ok;
}
