// Saving a configuration document into a file the player may have written
// by hand: the file is left alone when it already holds the document, edited
// in place (comments, order and spelling of every other line kept) when it
// can be, and rewritten whole, with the previous file kept beside it as
// "<name>.bak", only when it cannot.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/config/config_file.h"

// 1 when both trees hold the same values: same types, the same keys with
// equal values (in any order), the same items in order. Positions, sources
// and the way a value was spelt do not count.
int OstrelConfigNode_Equal(const OstrelConfigNode* a, const OstrelConfigNode* b);

// Three-way merge: a new document holding theirs with every change that
// leads from base to ours applied on top (keys set or removed; maps are
// merged key by key, other values replaced whole). A value changed only in
// theirs therefore survives. Tagged like ours. 1/0 (0 when a change cannot be
// placed, such as a key that theirs turned into a scalar).
int OstrelConfigFile_Merge(const OstrelConfigFile* base, const OstrelConfigFile* theirs, const OstrelConfigFile* ours,
                           OstrelConfigFile** out_doc, OstrelConfigError* err);

// Edits YAML text so that it loads as doc, touching only the entries whose
// values differ: a changed scalar is replaced where it stands, a removed key
// loses its lines, a new key is added at the end of its map. Lines it writes
// end as the text's first line does (LF or CR LF), and a byte order mark at
// the start stays. 1 with the new
// text (free with OstrelConfigFile_FreeSerialized); 0 when the text cannot be
// edited that way (a flow-style or empty root, anchors, duplicate keys, line
// breaks other than LF and CR LF, or a result that would not read back as
// doc).
int OstrelConfigFile_EditYamlText(const char* text, size_t length, const OstrelConfigFile* doc, char** out_text,
                                  size_t* out_length);

enum : int {
  OSTREL_CONFIG_SAVE_UNCHANGED = 0,  // the file already held the document
  OSTREL_CONFIG_SAVE_EDITED = 1,     // the file was edited in place
  OSTREL_CONFIG_SAVE_REWRITTEN = 2,  // written whole; an earlier file kept as .bak
  OSTREL_CONFIG_SAVE_CREATED = 3,    // there was no file
};

// Saves doc to its own root and path as described at the top; every write is
// atomic. *out_outcome (may be null) tells which of the above happened.
int OstrelConfigFile_SaveYamlKeeping(OstrelVfs* vfs, const OstrelConfigFile* doc, int* out_outcome,
                                     OstrelConfigError* err);

// Copies the file at root/path to root/path + ".bak" (atomically); 1 when it
// was copied or there was nothing to copy, 0 on a failure.
int OstrelConfigFile_KeepBackup(OstrelVfs* vfs, uint32_t root, const char* path);
