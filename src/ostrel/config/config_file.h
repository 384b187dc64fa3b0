// YAML configuration documents: a small typed tree addressed by dotted
// paths, with copy-on-write mutations, cloning, overlaying, and a block-style
// emitter whose output loads back to the same tree.
#pragma once
#include <cstddef>
#include <cstdint>

struct OstrelVfs;

typedef uint32_t OstrelConfigNodeType;
enum : uint32_t {
  OSTREL_CONFIG_NULL = 0,
  OSTREL_CONFIG_BOOL = 1,
  OSTREL_CONFIG_INT = 2,
  OSTREL_CONFIG_FLOAT = 3,
  OSTREL_CONFIG_STRING = 4,
  OSTREL_CONFIG_MAP = 5,
  OSTREL_CONFIG_SEQUENCE = 6,
};

// Error codes of OstrelConfigError.
enum : uint32_t {
  OSTREL_CONFIG_OK = 0,
  OSTREL_CONFIG_NOT_FOUND = 1,
  OSTREL_CONFIG_IO = 2,
  OSTREL_CONFIG_SYNTAX = 3,
  OSTREL_CONFIG_DOCUMENT_COUNT = 4,
  OSTREL_CONFIG_INVALID_ARGUMENTS = 5,
  OSTREL_CONFIG_NOT_A_MAP = 6,
  OSTREL_CONFIG_ALLOCATION = 7,
};

enum : int {
  OSTREL_CONFIG_MAX_DEPTH = 128,
  // A document may hold at most this many nodes (keys, values and the items
  // of lists), counted with every alias expanded: aliases let a few lines
  // name the same subtree many times over. The loader counts as it reads
  // and stops at the node past the bound.
  OSTREL_CONFIG_MAX_NODES = 100000,
};

// The largest configuration file the loader reads (and the keeping save
// edits): no settings file a player writes comes near it.
#define OSTREL_CONFIG_MAX_FILE_BYTES ((uint64_t)16u << 20)

struct OstrelConfigNode;
struct OstrelConfigFile;

struct OstrelConfigError {
  uint32_t code;
  uint32_t root;
  char path[512];
  int32_t line;
  int32_t column;
  char message[512];
};

struct OstrelConfigValue;
struct OstrelConfigValueEntry {
  const char* key;
  const OstrelConfigValue* value;
};

// A value built by the caller for OstrelConfigFile_SetValue; the document
// stores copies.
struct OstrelConfigValue {
  uint32_t type;
  union {
    int32_t boolean;
    int64_t integer;
    double number;
    const char* text;
    const OstrelConfigValueEntry* entries;
    const OstrelConfigValue* items;
  };
  uint64_t count;
};

// Documents.
// Loads a file of the file system into a new document; 1/0.
int OstrelConfigFile_LoadYamlEx(OstrelVfs* vfs, uint32_t root, const char* path, OstrelConfigFile** out_doc,
                                OstrelConfigError* err);
// The same, logging every failure but "not found".
int OstrelConfigFile_LoadYaml(OstrelVfs* vfs, uint32_t root, const char* path, OstrelConfigFile** out_doc);
// Parses YAML text that is already in memory, tagging the document with root
// and path as if it had been loaded from there.
int OstrelConfigFile_LoadYamlText(const char* text, size_t length, uint32_t root, const char* path,
                                  OstrelConfigFile** out_doc, OstrelConfigError* err);
int OstrelConfigFile_CreateMap(uint32_t root, const char* path, OstrelConfigFile** out_doc, OstrelConfigError* err);
int OstrelConfigFile_Clone(const OstrelConfigFile* doc, OstrelConfigFile** out_doc, OstrelConfigError* err);
int OstrelConfigFile_Overlay(const OstrelConfigFile* base, const OstrelConfigFile* over, OstrelConfigFile** out_doc,
                             OstrelConfigError* err);
void OstrelConfigFile_Destroy(OstrelConfigFile* doc);
const OstrelConfigNode* OstrelConfigFile_Root(const OstrelConfigFile* doc);
uint32_t OstrelConfigFile_SourceRoot(const OstrelConfigFile* doc);
const char* OstrelConfigFile_SourcePath(const OstrelConfigFile* doc);

// Lookups by dotted path: "a.b[1].c"; keys containing dots cannot be addressed.
const OstrelConfigNode* OstrelConfigNode_PathGet(const OstrelConfigNode* node, const char* path);
const OstrelConfigNode* OstrelConfigFile_GetNode(const OstrelConfigFile* doc, const char* path);
int OstrelConfigFile_Has(const OstrelConfigFile* doc, const char* path);
const char* OstrelConfigFile_GetString(const OstrelConfigFile* doc, const char* path, const char* fallback);
int OstrelConfigFile_GetBool(const OstrelConfigFile* doc, const char* path, int fallback);
int64_t OstrelConfigFile_GetInt(const OstrelConfigFile* doc, const char* path, int64_t fallback);
double OstrelConfigFile_GetFloat(const OstrelConfigFile* doc, const char* path, double fallback);

// Node accessors; all accept a null node.
OstrelConfigNodeType OstrelConfigNode_Type(const OstrelConfigNode* node);
int32_t OstrelConfigNode_Line(const OstrelConfigNode* node);
int32_t OstrelConfigNode_Column(const OstrelConfigNode* node);
uint32_t OstrelConfigNode_SourceRoot(const OstrelConfigNode* node);
const char* OstrelConfigNode_SourcePath(const OstrelConfigNode* node);
const char* OstrelConfigNode_String(const OstrelConfigNode* node, const char* fallback);
int OstrelConfigNode_Bool(const OstrelConfigNode* node, int fallback);
int64_t OstrelConfigNode_Int(const OstrelConfigNode* node, int64_t fallback);
double OstrelConfigNode_Float(const OstrelConfigNode* node, double fallback);
uint64_t OstrelConfigNode_MapCount(const OstrelConfigNode* node);
const char* OstrelConfigNode_MapKeyAt(const OstrelConfigNode* node, uint64_t index);
const OstrelConfigNode* OstrelConfigNode_MapValueAt(const OstrelConfigNode* node, uint64_t index);
const OstrelConfigNode* OstrelConfigNode_MapGet(const OstrelConfigNode* node, const char* key);
uint64_t OstrelConfigNode_SequenceCount(const OstrelConfigNode* node);
const OstrelConfigNode* OstrelConfigNode_SequenceGet(const OstrelConfigNode* node, uint64_t index);

// Mutations work on a copy and replace the tree only on success. Texts and
// keys must be UTF-8 (code 5, the message naming the key), since the loader
// refuses any other bytes.
int OstrelConfigFile_SetValue(OstrelConfigFile* doc, const char* key_path, const OstrelConfigValue* value,
                              OstrelConfigError* err);
int OstrelConfigFile_SetNull(OstrelConfigFile* doc, const char* key_path, OstrelConfigError* err);
int OstrelConfigFile_SetBool(OstrelConfigFile* doc, const char* key_path, int value, OstrelConfigError* err);
int OstrelConfigFile_SetInt(OstrelConfigFile* doc, const char* key_path, int64_t value, OstrelConfigError* err);
int OstrelConfigFile_SetFloat(OstrelConfigFile* doc, const char* key_path, double value, OstrelConfigError* err);
int OstrelConfigFile_SetString(OstrelConfigFile* doc, const char* key_path, const char* value,
                               OstrelConfigError* err);
// Stores a copy of node (with its source and positions) at key_path.
int OstrelConfigFile_SetNode(OstrelConfigFile* doc, const char* key_path, const OstrelConfigNode* node,
                             OstrelConfigError* err);
int OstrelConfigFile_Remove(OstrelConfigFile* doc, const char* key_path, OstrelConfigError* err);

// Emitting and saving. A value that cannot be written fails the emission
// with a message naming its key.
int OstrelConfigFile_SerializeYaml(const OstrelConfigFile* doc, char** out_text, size_t* out_length,
                                   OstrelConfigError* err);
void OstrelConfigFile_FreeSerialized(char* text);
// Emits one node as the document emitter would: with a key, the block-map
// entry "key: value" at the indent; without one, a collection's lines at the
// indent or a scalar's text alone (no line break). Free with
// OstrelConfigFile_FreeSerialized; 1/0.
int OstrelConfigNode_SerializeYaml(const char* key, const OstrelConfigNode* node, int indent, char** out_text,
                                   size_t* out_length);
// Emits the document and writes it atomically to its own root and path.
int OstrelConfigFile_SaveYaml(OstrelVfs* vfs, const OstrelConfigFile* doc, OstrelConfigError* err);
// Fills err with the message of a save of root/path that failed, naming the
// reason the file system last gave (SDL's error text); returns 0.
int OstrelConfigFile_SaveFailure(OstrelConfigError* err, uint32_t root, const char* path);
