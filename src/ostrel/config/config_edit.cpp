/*
 * Saves settings into a player's YAML file while keeping the text they wrote.
 * OstrelConfigFile_SaveYamlKeeping compares the file with the document and has
 * OstrelConfigFile_EditYamlText patch the entries that differ; where that is refused, it stores a
 * .bak copy and writes the file anew. Patching pairs two views of one text: parsed nodes tell what
 * changed, and a libyaml event scan tells at which bytes each key and value stands.
 * OstrelConfigFile_Merge works on documents alone and carries changes made in memory onto a newer
 * document.
 */
#include "ostrel/config/config_edit.h"

#include <SDL3/SDL_error.h>
#include <yaml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ostrel/files/vfs.h"
#include "ostrel/platform/log.h"

static const char* const kCategory = "ostrel.config";
// A configuration file larger than this is not one the player wrote.
static const size_t kMaxFileSize = (size_t)OSTREL_CONFIG_MAX_FILE_BYTES;

static int IsCollection(const OstrelConfigNode* node) {
  uint32_t type = OstrelConfigNode_Type(node);
  return type == OSTREL_CONFIG_MAP || type == OSTREL_CONFIG_SEQUENCE;
}

// Deep comparison by type, then value; two nulls are equal, a null and a node are not. An integer
// 1 and a float 1.0 differ because their types do.
int OstrelConfigNode_Equal(const OstrelConfigNode* a, const OstrelConfigNode* b) {
  if (!a || !b) return a == b;
  uint32_t type = OstrelConfigNode_Type(a);
  if (type != OstrelConfigNode_Type(b)) return 0;
  switch (type) {
    case OSTREL_CONFIG_NULL:
      return 1;
    case OSTREL_CONFIG_BOOL:
      return OstrelConfigNode_Bool(a, 0) == OstrelConfigNode_Bool(b, 0);
    case OSTREL_CONFIG_INT:
      return OstrelConfigNode_Int(a, 0) == OstrelConfigNode_Int(b, 0);
    case OSTREL_CONFIG_FLOAT: {
      double x = OstrelConfigNode_Float(a, 0.0), y = OstrelConfigNode_Float(b, 0.0);
      // Compares bits, not numbers: a NaN equals itself, so it does not look changed on every
      // save, while 0.0 and -0.0 differ.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case OSTREL_CONFIG_STRING:
      return std::strcmp(OstrelConfigNode_String(a, ""), OstrelConfigNode_String(b, "")) == 0;
    case OSTREL_CONFIG_MAP: {
      uint64_t count = OstrelConfigNode_MapCount(a);
      if (count != OstrelConfigNode_MapCount(b)) return 0;
      // Key order does not matter: each key of a is looked up in b. With equal counts and unique
      // keys, finding every key of a in b proves that b has no others.
      for (uint64_t i = 0; i < count; i++)
        if (!OstrelConfigNode_Equal(OstrelConfigNode_MapValueAt(a, i),
                                    OstrelConfigNode_MapGet(b, OstrelConfigNode_MapKeyAt(a, i))))
          return 0;
      return 1;
    }
    case OSTREL_CONFIG_SEQUENCE: {
      uint64_t count = OstrelConfigNode_SequenceCount(a);
      if (count != OstrelConfigNode_SequenceCount(b)) return 0;
      for (uint64_t i = 0; i < count; i++)
        if (!OstrelConfigNode_Equal(OstrelConfigNode_SequenceGet(a, i), OstrelConfigNode_SequenceGet(b, i))) return 0;
      return 1;
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Three-way merge

static int Addressable(const char* key) { return *key && !std::strpbrk(key, ".["); }

// Replays on out, which starts as the document on disk, what changed from base to ours. With base
// 5, disk 7 and ours 5 the result stays 7; with ours 6 it becomes 6, so ours wins a conflict. A
// failure can leave out half merged; the caller discards it.
static int MergeMap(OstrelConfigFile* out, const std::string& prefix, const OstrelConfigNode* base,
                    const OstrelConfigNode* ours, OstrelConfigError* err) {
  for (uint64_t i = 0; i < OstrelConfigNode_MapCount(ours); i++) {
    const char* key = OstrelConfigNode_MapKeyAt(ours, i);
    const OstrelConfigNode* mine = OstrelConfigNode_MapValueAt(ours, i);
    const OstrelConfigNode* before = OstrelConfigNode_MapGet(base, key);
    if (OstrelConfigNode_Equal(before, mine)) continue;
    if (!Addressable(key)) return 0;
    std::string path = prefix + key;
    // A map is merged key by key where the file still holds a map there, so
    // that keys the player added to the same section on disk stay.
    if (OstrelConfigNode_Type(mine) == OSTREL_CONFIG_MAP &&
        OstrelConfigNode_Type(OstrelConfigFile_GetNode(out, path.c_str())) == OSTREL_CONFIG_MAP) {
      // With no map in base to compare against, a null base makes every key of ours count as new.
      const OstrelConfigNode* inner = OstrelConfigNode_Type(before) == OSTREL_CONFIG_MAP ? before : nullptr;
      if (!MergeMap(out, path + ".", inner, mine, err)) return 0;
    } else if (!OstrelConfigFile_SetNode(out, path.c_str(), mine, err)) {
      return 0;
    }
  }
  // The first pass walks ours and cannot see keys that are gone from it; this one removes what
  // base had and ours dropped.
  for (uint64_t i = 0; i < OstrelConfigNode_MapCount(base); i++) {
    const char* key = OstrelConfigNode_MapKeyAt(base, i);
    if (OstrelConfigNode_MapGet(ours, key)) continue;
    if (!Addressable(key)) return 0;
    std::string path = prefix + key;
    // The key may already be gone on disk too, which is not a failure.
    if (OstrelConfigFile_Has(out, path.c_str()) && !OstrelConfigFile_Remove(out, path.c_str(), err)) return 0;
  }
  return 1;
}

int OstrelConfigFile_Merge(const OstrelConfigFile* base, const OstrelConfigFile* theirs, const OstrelConfigFile* ours,
                           OstrelConfigFile** out_doc, OstrelConfigError* err) {
  if (!out_doc) return 0;
  *out_doc = nullptr;
  // All three roots must be maps, since the merge works key by key from the top; otherwise the
  // result is 0 with err left unset.
  const OstrelConfigNode* roots[] = {OstrelConfigFile_Root(base), OstrelConfigFile_Root(theirs),
                                     OstrelConfigFile_Root(ours)};
  for (const OstrelConfigNode* root : roots)
    if (OstrelConfigNode_Type(root) != OSTREL_CONFIG_MAP) return 0;
  OstrelConfigFile* out = nullptr;
  // The merged document starts from an empty map carrying the source root and path of ours. Theirs
  // is laid over it, and MergeMap then applies the changes on top.
  if (!OstrelConfigFile_CreateMap(OstrelConfigFile_SourceRoot(ours), OstrelConfigFile_SourcePath(ours), &out, err))
    return 0;
  OstrelConfigFile* merged = nullptr;
  int ok = OstrelConfigFile_Overlay(out, theirs, &merged, err);
  OstrelConfigFile_Destroy(out);
  if (!ok) return 0;
  if (!MergeMap(merged, "", roots[0], roots[2], err)) {
    OstrelConfigFile_Destroy(merged);
    return 0;
  }
  *out_doc = merged;
  return 1;
}

// ---------------------------------------------------------------------------
// The shape of the text: where each node and each map key stands

namespace {
struct TextEntry {
  std::string key;
  size_t line_begin;  // byte offset of the key's line
  size_t column;      // bytes before the key on its line
  int own_line;       // only spaces stand before the key on its line
  int value;          // index of the value's TextNode
};

// One YAML node's byte range in the text. Nodes refer to each other by index into TextScan::nodes,
// because that vector can reallocate while children are added.
struct TextNode {
  int kind = 0;  // OSTREL_CONFIG_MAP, OSTREL_CONFIG_SEQUENCE, or 0 for a scalar
  int flow = 0;
  int block_scalar = 0;
  size_t begin = 0;
  size_t end = 0;  // just past the node's last character
  std::vector<TextEntry> entries;
};

struct TextScan {
  yaml_parser_t parser;
  const char* text;
  size_t length;
  // Byte offset at which each line begins. The caller stores the 0 of the first line; ScanText
  // adds one entry after every LF.
  std::vector<size_t> line_starts;
  std::vector<TextNode> nodes;
};

// Replaces the bytes from begin up to, not including, end. An empty text deletes them; begin equal
// to end inserts.
struct TextEdit {
  size_t begin;
  size_t end;
  std::string text;
  // Position in the order of creation, which decides between edits that begin at the same byte.
  size_t order;
};
}  // namespace

// The parser counts columns in characters; the text is UTF-8 with LF or
// CR LF line ends (checked before the scan).
static size_t Offset(const TextScan* scan, const yaml_mark_t& mark) {
  // A mark can lie past the last line, as at the end of the text.
  if (mark.line >= scan->line_starts.size()) return scan->length;
  size_t at = scan->line_starts[mark.line];
  // Each round steps over one character: its first byte, then the UTF-8 continuation bytes, whose
  // top bits are 10. In "é: 1" column 1, the colon, is byte 2, since é takes two bytes.
  for (size_t column = 0; column < mark.column && at < scan->length && scan->text[at] != '\n'; column++) {
    at++;
    while (at < scan->length && ((unsigned char)scan->text[at] & 0xC0) == 0x80) at++;
  }
  return at;
}

// Counts aliases as well as anchors. Text that is shared by reference cannot be changed for one
// key alone, so ScanNode refuses both.
static int HasAnchor(const yaml_event_t& event) {
  if (event.type == YAML_SCALAR_EVENT) return event.data.scalar.anchor != nullptr;
  if (event.type == YAML_SEQUENCE_START_EVENT) return event.data.sequence_start.anchor != nullptr;
  if (event.type == YAML_MAPPING_START_EVENT) return event.data.mapping_start.anchor != nullptr;
  return event.type == YAML_ALIAS_EVENT;
}

// Reads the node that begins with event (which this call deletes); its index
// in scan->nodes goes to *out_index. 0 for anything the editor will not touch.
static int ScanNode(TextScan* scan, yaml_event_t* event, int depth, int* out_index) {
  if (depth > OSTREL_CONFIG_MAX_DEPTH || HasAnchor(*event)) {
    yaml_event_delete(event);
    return 0;
  }
  int index = (int)scan->nodes.size();
  // Reserves the slot before the children take theirs. The node is filled in a local and moved in
  // at the end, because a reference into the vector would dangle once a child grows it.
  scan->nodes.emplace_back();
  TextNode node;
  node.begin = Offset(scan, event->start_mark);
  node.end = Offset(scan, event->end_mark);
  yaml_event_type_t type = event->type;
  if (type == YAML_SCALAR_EVENT) {
    node.block_scalar =
        event->data.scalar.style == YAML_LITERAL_SCALAR_STYLE || event->data.scalar.style == YAML_FOLDED_SCALAR_STYLE;
    yaml_event_delete(event);
    scan->nodes[(size_t)index] = std::move(node);
    *out_index = index;
    return 1;
  }
  if (type == YAML_SEQUENCE_START_EVENT) {
    node.kind = OSTREL_CONFIG_SEQUENCE;
    node.flow = event->data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE;
  } else if (type == YAML_MAPPING_START_EVENT) {
    node.kind = OSTREL_CONFIG_MAP;
    node.flow = event->data.mapping_start.style == YAML_FLOW_MAPPING_STYLE;
  } else {
    yaml_event_delete(event);
    return 0;
  }
  yaml_event_delete(event);
  yaml_event_type_t closing = type == YAML_SEQUENCE_START_EVENT ? YAML_SEQUENCE_END_EVENT : YAML_MAPPING_END_EVENT;
  for (;;) {
    yaml_event_t next;
    if (!yaml_parser_parse(&scan->parser, &next)) return 0;
    if (next.type == closing) {
      // A flow collection ends at its bracket; a block one at its last child.
      if (node.flow) node.end = Offset(scan, next.end_mark);
      yaml_event_delete(&next);
      break;
    }
    TextEntry entry = {};
    if (node.kind == OSTREL_CONFIG_MAP) {
      // Only plain scalar keys can be matched to the document's string keys; a collection or an
      // alias as a key ends the scan.
      if (next.type != YAML_SCALAR_EVENT || HasAnchor(next)) {
        yaml_event_delete(&next);
        return 0;
      }
      entry.key.assign((const char*)next.data.scalar.value, next.data.scalar.length);
      size_t key_begin = Offset(scan, next.start_mark);
      size_t line = next.start_mark.line;
      entry.line_begin = line < scan->line_starts.size() ? scan->line_starts[line] : scan->length;
      // Later serves as the indentation of rewritten and new keys. In "- a: 1" the key has column
      // 2 but own_line 0, because a dash stands before it.
      entry.column = key_begin - entry.line_begin;
      entry.own_line = 1;
      for (size_t at = entry.line_begin; at < key_begin; at++)
        if (scan->text[at] != ' ') entry.own_line = 0;
      yaml_event_delete(&next);
      if (!yaml_parser_parse(&scan->parser, &next)) return 0;
    }
    int child = -1;
    if (!ScanNode(scan, &next, depth + 1, &child)) return 0;
    // libyaml reports a block collection's end only where the next token starts, past blank lines
    // and comments. Taking the furthest child's end keeps those out of the node.
    if (!node.flow) node.end = std::max(node.end, scan->nodes[(size_t)child].end);
    if (node.kind == OSTREL_CONFIG_MAP) {
      entry.value = child;
      node.entries.push_back(std::move(entry));
    }
  }
  if (node.kind == OSTREL_CONFIG_MAP && !node.flow && !node.entries.empty())
    node.begin = node.entries[0].line_begin + node.entries[0].column;
  scan->nodes[(size_t)index] = std::move(node);
  *out_index = index;
  return 1;
}

// Where an entry whose value ends at content_end stops: through the end of
// its line when only blanks or a comment follow there.
static size_t EntryEnd(const TextScan* scan, size_t content_end) {
  // A block scalar's range may already include its line end; going on would swallow the next line.
  if (content_end > 0 && scan->text[content_end - 1] == '\n') return content_end;
  // In "a: 1  # x" followed by LF the value ends at 4, the comment at 9, and 10 is returned. If
  // other content follows on the line, content_end comes back unchanged.
  size_t at = content_end;
  while (at < scan->length && (scan->text[at] == ' ' || scan->text[at] == '\t')) at++;
  if (at < scan->length && scan->text[at] == '#')
    while (at < scan->length && scan->text[at] != '\n') at++;
  if (at < scan->length && scan->text[at] == '\r') at++;
  if (at >= scan->length) return scan->length;
  return scan->text[at] == '\n' ? at + 1 : content_end;
}

// An empty range is refused too: for "key:" with nothing after it, writing in place would give
// "key:5", which is no longer a key with a value.
static int OnOneLine(const TextScan* scan, size_t begin, size_t end) {
  return begin < end && !std::memchr(scan->text + begin, '\n', end - begin);
}

static int Serialized(const char* key, const OstrelConfigNode* node, size_t indent, std::string* out) {
  char* text = nullptr;
  size_t length = 0;
  if (!OstrelConfigNode_SerializeYaml(key, node, (int)indent, &text, &length)) return 0;
  out->assign(text, length);
  OstrelConfigFile_FreeSerialized(text);
  return 1;
}

// Collects the edits that turn before into after for one block map and, by recursion, the block
// maps inside it. Nothing is written here, so returning 0 midway costs nothing but the list. Flow
// maps and empty maps are refused because they offer no entry lines to work with.
static int EditMap(const TextScan* scan, int index, const OstrelConfigNode* before, const OstrelConfigNode* after,
                   std::vector<TextEdit>* edits) {
  const TextNode& map = scan->nodes[(size_t)index];
  if (map.kind != OSTREL_CONFIG_MAP || map.flow || map.entries.empty()) return 0;
  // With a key written twice, the parsed map could not tell which of the two places its value came
  // from.
  for (size_t i = 0; i < map.entries.size(); i++)
    for (size_t j = i + 1; j < map.entries.size(); j++)
      if (map.entries[i].key == map.entries[j].key) return 0;
  size_t column = map.entries[0].column;
  for (const TextEntry& entry : map.entries) {
    const TextNode& value = scan->nodes[(size_t)entry.value];
    const OstrelConfigNode* old_value = OstrelConfigNode_MapGet(before, entry.key.c_str());
    const OstrelConfigNode* new_value = OstrelConfigNode_MapGet(after, entry.key.c_str());
    // An unchanged entry yields no edit, so its bytes are copied as they are.
    if (OstrelConfigNode_Equal(old_value, new_value)) continue;
    std::string text;
    if (!new_value) {
      // Removal takes whole lines, from the key's line start through any trailing comment, so
      // nothing else may stand before the key.
      if (!entry.own_line) return 0;
      edits->push_back({entry.line_begin, EntryEnd(scan, value.end), "", edits->size()});
    } else if (OstrelConfigNode_Type(old_value) == OSTREL_CONFIG_MAP &&
               OstrelConfigNode_Type(new_value) == OSTREL_CONFIG_MAP && value.kind == OSTREL_CONFIG_MAP &&
               !value.flow) {
      // Going into the nested map keeps its comments and unchanged lines; rewriting the whole
      // entry would lose them.
      if (!EditMap(scan, entry.value, old_value, new_value, edits)) return 0;
    } else if (!IsCollection(new_value) && value.kind == 0 && !value.block_scalar &&
               OnOneLine(scan, value.begin, value.end)) {
      // The player's key, spacing and comment stay; only the value changes.
      if (!Serialized(nullptr, new_value, 0, &text)) return 0;
      edits->push_back({value.begin, value.end, text, edits->size()});
    } else {
      // What cannot change in place, such as a collection, a block scalar or a value over several
      // lines, is rewritten as a whole entry at the map's own indentation. Comments within those
      // lines are lost.
      if (!entry.own_line || !Serialized(entry.key.c_str(), new_value, column, &text)) return 0;
      edits->push_back({entry.line_begin, EntryEnd(scan, value.end), text, edits->size()});
    }
  }
  // New keys go after the map's last entry, at its indentation.
  const TextEntry& last = map.entries.back();
  size_t at = EntryEnd(scan, scan->nodes[(size_t)last.value].end);
  for (uint64_t i = 0; i < OstrelConfigNode_MapCount(after); i++) {
    const char* key = OstrelConfigNode_MapKeyAt(after, i);
    if (OstrelConfigNode_MapGet(before, key)) continue;
    std::string text;
    if (!Serialized(key, OstrelConfigNode_MapValueAt(after, i), column, &text)) return 0;
    // A file whose last line has no line end would otherwise get the new key glued to its last
    // value.
    if (at > 0 && scan->text[at - 1] != '\n') text.insert(0, "\n");
    // New keys of one map share this offset and keep the document's order through the edit's
    // order. Inner maps push theirs first: adding c under a and a new key d to "a:", "  b: 1"
    // inserts both at byte 10, with c before d, so c stays inside a.
    edits->push_back({at, at, text, edits->size()});
  }
  return 1;
}

// Only LF and CR LF end lines: the editor's offsets assume it.
static int PlainLineEnds(const char* text, size_t length) {
  for (size_t i = 0; i < length; i++) {
    unsigned char c = (unsigned char)text[i];
    if (c == '\r' && (i + 1 >= length || text[i + 1] != '\n')) return 0;
    if (c == 0xC2 && i + 1 < length && (unsigned char)text[i + 1] == 0x85) return 0;
    if (c == 0xE2 && i + 2 < length && (unsigned char)text[i + 1] == 0x80 &&
        ((unsigned char)text[i + 2] == 0xA8 || (unsigned char)text[i + 2] == 0xA9))
      return 0;
  }
  return 1;
}

// Scans the text's single document; the root's index goes to *out_root.
static int ScanText(TextScan* scan, int* out_root) {
  for (size_t i = 0; i < scan->length; i++)
    if (scan->text[i] == '\n') scan->line_starts.push_back(i + 1);
  yaml_event_t event;
  int ok = 1;
  for (int step = 0; ok && step < 2; step++) {  // stream start, document start
    ok = yaml_parser_parse(&scan->parser, &event);
    if (ok) yaml_event_delete(&event);
  }
  // The third event starts the root node. ScanNode takes over the event and deletes it.
  return ok && yaml_parser_parse(&scan->parser, &event) && ScanNode(scan, &event, 1, out_root);
}

static const char kByteOrderMark[] = "\xEF\xBB\xBF";

// The line end the file uses: that of its first line (LF when it has one
// line). Lines the editor writes take it, so a file written with CR LF does
// not come back with lines of both kinds.
static const char* LineEndOf(const char* text, size_t length) {
  const char* lf = (const char*)std::memchr(text, '\n', length);
  return lf && lf > text && lf[-1] == '\r' ? "\r\n" : "\n";
}

// Turns each LF of a new piece of text into CR LF. It must see only text with plain LF ends, or
// CRs would double.
static void UseLineEnd(std::string* text, const char* line_end) {
  if (line_end[0] == '\n') return;
  std::string out;
  for (char c : *text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  *text = std::move(out);
}

// Patches text so that it holds doc's values. On success *out_text is a new buffer ending in a
// null byte, which the caller releases with OstrelConfigFile_FreeSerialized; on any refusal it
// stays null and the result is 0.
int OstrelConfigFile_EditYamlText(const char* text, size_t length, const OstrelConfigFile* doc, char** out_text,
                                  size_t* out_length) {
  if (!out_text) return 0;
  *out_text = nullptr;
  if (out_length) *out_length = 0;
  if (!text || !doc) return 0;
  // A byte order mark (which some editors write before UTF-8 text) is read
  // past and kept: the edit works on the text after it, where the offsets
  // the parser reports begin.
  std::string mark;
  if (length >= 3 && std::memcmp(text, kByteOrderMark, 3) == 0) {
    mark = kByteOrderMark;
    text += 3;
    length -= 3;
  }
  if (!PlainLineEnds(text, length)) return 0;
  const char* line_end = LineEndOf(text, length);
  OstrelConfigFile* before = nullptr;
  // The old values come from the text itself rather than from an earlier load, so the differences
  // found match the bytes being edited.
  if (!OstrelConfigFile_LoadYamlText(text, length, OstrelConfigFile_SourceRoot(doc), OstrelConfigFile_SourcePath(doc),
                                     &before, nullptr))
    return 0;

  TextScan scan;
  scan.text = text;
  scan.length = length;
  scan.line_starts.push_back(0);
  int root = -1;
  std::vector<TextEdit> edits;
  int ok = yaml_parser_initialize(&scan.parser);
  if (ok) {
    yaml_parser_set_input_string(&scan.parser, (const unsigned char*)text, length);
    ok = ScanText(&scan, &root) &&
         EditMap(&scan, root, OstrelConfigFile_Root(before), OstrelConfigFile_Root(doc), &edits);
    yaml_parser_delete(&scan.parser);
  }
  // The edits hold their own strings, so the old document can go before they are applied.
  OstrelConfigFile_Destroy(before);
  if (!ok) return 0;

  // The loop below copies forward through the text once and needs ascending offsets. Order settles
  // ties, so an insertion at the end of one map comes before a rewrite of the entry that starts
  // there.
  std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.order < b.order;
  });
  std::string result = mark;
  size_t at = 0;
  for (TextEdit& edit : edits) {
    // An edit that begins inside the range of the one before would copy text twice or backwards.
    if (edit.begin < at) return 0;
    // Copies the untouched text up to the edit. For "a: 1" changed to 5 the edit covers bytes 3 to
    // 4: "a: " is copied, "5" added, and copying resumes at 4.
    result.append(text + at, edit.begin - at);
    UseLineEnd(&edit.text, line_end);
    result += edit.text;
    at = edit.end;
  }
  result.append(text + at, length - at);

  // The edit stands only when the text reads back as the document.
  OstrelConfigFile* check = nullptr;
  ok = OstrelConfigFile_LoadYamlText(result.data(), result.size(), OstrelConfigFile_SourceRoot(doc),
                                     OstrelConfigFile_SourcePath(doc), &check, nullptr) &&
       OstrelConfigNode_Equal(OstrelConfigFile_Root(check), OstrelConfigFile_Root(doc));
  OstrelConfigFile_Destroy(check);
  if (!ok) return 0;
  char* copy = (char*)std::malloc(result.size() + 1);
  if (!copy) return 0;
  std::memcpy(copy, result.data(), result.size());
  copy[result.size()] = '\0';
  *out_text = copy;
  if (out_length) *out_length = result.size();
  return 1;
}

// ---------------------------------------------------------------------------
// Saving

static int BackupPath(const char* path, char* out, size_t capacity) {
  int written = std::snprintf(out, capacity, "%s.bak", path);
  // snprintf returns the length it needed, so a cut path is refused instead of naming another
  // file. With 1024 bytes, a path of 1019 characters fits and one of 1020 does not.
  return written > 0 && (size_t)written < capacity;
}

int OstrelConfigFile_KeepBackup(OstrelVfs* vfs, uint32_t root, const char* path) {
  char backup[1024];
  if (!vfs || !path || !BackupPath(path, backup, sizeof backup)) return 0;
  // No file yet means nothing to keep, which counts as success.
  if (!OstrelVfs_Exists(vfs, root, path)) return 1;
  void* data = nullptr;
  size_t size = 0;
  if (!OstrelVfs_ReadAll(vfs, root, path, kMaxFileSize, &data, &size)) return 0;
  int ok = OstrelVfs_WriteAllAtomic(vfs, root, backup, data, size);
  std::free(data);
  return ok;
}

// Returns 0 so that a failing caller can return it directly. Clearing the struct first drops
// details of an earlier error.
static int IoFail(OstrelConfigError* err, uint32_t root, const char* path, const char* message) {
  if (err) {
    std::memset(err, 0, sizeof *err);
    err->code = OSTREL_CONFIG_IO;
    err->root = root;
    std::snprintf(err->path, sizeof err->path, "%s", path);
    std::snprintf(err->message, sizeof err->message, "%s", message);
  }
  return 0;
}

// Returns 1 when the file holds doc's values, with *out_outcome telling how: unchanged, created,
// edited or rewritten. The outcome is set to unchanged at the start and stays so on failure, so it
// means something only with a result of 1.
int OstrelConfigFile_SaveYamlKeeping(OstrelVfs* vfs, const OstrelConfigFile* doc, int* out_outcome,
                                     OstrelConfigError* err) {
  if (out_outcome) *out_outcome = OSTREL_CONFIG_SAVE_UNCHANGED;
  SDL_ClearError();  // a failure below names the file system's own reason
  const char* path = OstrelConfigFile_SourcePath(doc);
  uint32_t root = OstrelConfigFile_SourceRoot(doc);
  if (!vfs || !doc || !path || !OstrelVfs_Exists(vfs, root, path)) {
    if (!OstrelConfigFile_SaveYaml(vfs, doc, err)) return 0;
    if (out_outcome) *out_outcome = OSTREL_CONFIG_SAVE_CREATED;
    return 1;
  }
  void* data = nullptr;
  size_t size = 0;
  OstrelVfsStat stat = {};
  // A failed stat is not reported here; the read that follows gives the reason. The limit is
  // spelled out in the message, so a change to kMaxFileSize must be made there as well.
  if (OstrelVfs_Stat(vfs, root, path, &stat) && stat.size > kMaxFileSize) {
    // Grown past what a settings file may hold since it was loaded: a retry
    // cannot help, so the message names the limit.
    char message[256];
    std::snprintf(message, sizeof message,
                  "Could not save your settings: the file holds %llu bytes, more than the 16 MiB a settings file "
                  "may hold.",
                  (unsigned long long)stat.size);
    return IoFail(err, root, path, message);
  }
  if (!OstrelVfs_ReadAll(vfs, root, path, kMaxFileSize, &data, &size)) {
    // A file that cannot be read is not replaced by one it cannot compare.
    return OstrelConfigFile_SaveFailure(err, root, path);
  }
  const char* text = (const char*)data;
  OstrelConfigFile* on_disk = nullptr;
  // Compares values, not text: a file that differs from doc only in comments or layout is not
  // written at all. One that does not parse counts as changed.
  int unchanged = OstrelConfigFile_LoadYamlText(text, size, root, path, &on_disk, nullptr) &&
                  OstrelConfigNode_Equal(OstrelConfigFile_Root(on_disk), OstrelConfigFile_Root(doc));
  OstrelConfigFile_Destroy(on_disk);
  if (unchanged) {
    std::free(data);
    return 1;
  }
  char* edited = nullptr;
  size_t edited_length = 0;
  int ok = 0;
  if (OstrelConfigFile_EditYamlText(text, size, doc, &edited, &edited_length)) {
    ok = OstrelVfs_WriteAllAtomic(vfs, root, path, edited, edited_length);
    OstrelConfigFile_FreeSerialized(edited);
    if (ok && out_outcome) *out_outcome = OSTREL_CONFIG_SAVE_EDITED;
  } else {
    char backup[1024];
    // The copy must be stored before the rewrite, which drops the player's comments. If it cannot
    // be, the save stops with the file still as it was.
    if (!BackupPath(path, backup, sizeof backup) || !OstrelVfs_WriteAllAtomic(vfs, root, backup, data, size)) {
      std::free(data);
      return IoFail(err, root, path, "Could not keep a copy of your settings file.");
    }
    Ostrel_LogWarn(kCategory, "%s could not be updated line by line; it is written anew and the previous file is kept as %s",
                   path, backup);
    // SaveYaml is given err and its result is returned as it is, unlike a failed write of the
    // edited text, which goes through OstrelConfigFile_SaveFailure below.
    ok = OstrelConfigFile_SaveYaml(vfs, doc, err);
    if (ok && out_outcome) *out_outcome = OSTREL_CONFIG_SAVE_REWRITTEN;
    std::free(data);
    return ok;
  }
  std::free(data);
  return ok ? 1 : OstrelConfigFile_SaveFailure(err, root, path);
}
