// Values every module of the music system shares: sound ids, result codes,
// log levels and the command record that triggers and deferred commands run.
#pragma once
#include <cstdint>

// A sound id is chosen by the game (a resource handle); 0 and all-ones are never valid.
typedef uint64_t SonarySoundId;

inline bool SnSound_IsValid(SonarySoundId sound) { return sound != 0 && sound != ~(SonarySoundId)0; }

enum : int32_t {
  SONARY_OK = 0,
  SONARY_ERR_FAILED = -1,
  SONARY_ERR_UNSUPPORTED = -2,
  SONARY_ERR_NOT_FOUND = -3,    // not in a list, or no data yet
  SONARY_ERR_NOT_PLAYING = -4,  // or no data for the sound
  SONARY_ERR_RANGE = -5,
  SONARY_ERR_TABLE_FULL = -6,
};

enum SonaryLogLevel : int32_t {
  SONARY_LOG_TRACE = 0,
  SONARY_LOG_INFO = 1,
  SONARY_LOG_WARNING = 2,
  SONARY_LOG_ERROR = 3,
};

typedef void (*SonaryLogFn)(void* context, int32_t level, const char* text);

// Parameter ids, shared by MIDI and digital sounds. The per-part ids add the
// part number (0..15) to their base.
enum SonaryParam : int32_t {
  SONARY_PARAM_TYPE = 0,
  SONARY_PARAM_INSTANCES = 256,
  SONARY_PARAM_PENDING_STARTS = 512,
  SONARY_PARAM_LAST_MARKER = 768,
  SONARY_PARAM_GROUP = 1024,
  SONARY_PARAM_PRIORITY = 1280,
  SONARY_PARAM_VOLUME = 1536,
  SONARY_PARAM_PAN = 1792,
  SONARY_PARAM_RATE = 1911,
  SONARY_PARAM_DETUNE = 2048,
  SONARY_PARAM_TRANSPOSE = 2304,
  SONARY_PARAM_USER = 2560,
  SONARY_PARAM_TRACK = 2816,
  SONARY_PARAM_MEASURE = 3072,
  SONARY_PARAM_BEAT = 3328,
  SONARY_PARAM_TICK = 3584,
  SONARY_PARAM_SPEED = 3840,
  SONARY_PARAM_PART_TRIM = 4352,
  SONARY_PARAM_PART_ENABLED = 4608,
  SONARY_PARAM_PART_PRIORITY = 4864,
  SONARY_PARAM_PART_NOTE_REQUEST = 5120,
  SONARY_PARAM_PART_VOLUME = 5376,
  SONARY_PARAM_PART_PAN = 5632,
  SONARY_PARAM_PART_PROGRAM = 5888,
  SONARY_PARAM_STREAMED = 6144,
};

// Command opcodes (the numbers the game's command words use).
enum SonaryOpcode : int32_t {
  SONARY_OP_TERMINATE = 1,
  SONARY_OP_NOTHING = 2,
  SONARY_OP_PAUSE = 3,
  SONARY_OP_RESUME = 4,
  SONARY_OP_SET_GROUP_VOLUME = 7,
  SONARY_OP_START_SOUND = 8,
  SONARY_OP_STOP_SOUND = 9,
  SONARY_OP_STOP_ALL = 10,
  SONARY_OP_NEXT_SOUND = 11,
  SONARY_OP_SET_PARAM = 12,
  SONARY_OP_GET_PARAM = 13,
  SONARY_OP_FADE_PARAM = 14,
  SONARY_OP_SET_HOOK = 15,
  SONARY_OP_GET_HOOK = 16,
  SONARY_OP_CHECK_TRIGGER = 18,
  SONARY_OP_CLEAR_TRIGGER = 19,
  SONARY_OP_MIDI_JUMP = 21,
  SONARY_OP_MIDI_SCAN = 22,
  SONARY_OP_SEND_MIDI = 23,
  SONARY_OP_SHARE_PARTS = 24,
  SONARY_OP_STREAM_START = 25,
  SONARY_OP_STREAM_SWITCH = 26,
  SONARY_OP_STREAM_PROCESS = 27,
  SONARY_OP_STREAM_NEXT = 28,
  SONARY_OP_PANIC = 29,
  SONARY_OP_COUNT = 30,
};

// Game functions a command may call: a trigger passes the marker first, a
// deferred command only the ten argument words.
typedef void (*SonaryMarkerFn)(int64_t marker, const int64_t* args);
typedef void (*SonaryDeferredFn)(const int64_t* args);

enum SonaryCommandKind : int32_t {
  SONARY_COMMAND_OPCODE = 0,
  SONARY_COMMAND_MARKER_FN = 1,
  SONARY_COMMAND_DEFERRED_FN = 2,
};

// A command to run later. The game's functions are kept as typed pointers
// beside the opcode rather than as addresses folded into the command word:
// a word is never called as code.
struct SonaryCommand {
  int32_t kind;  // SonaryCommandKind
  int32_t opcode;
  SonaryMarkerFn marker_fn;
  SonaryDeferredFn deferred_fn;
  int64_t args[10];
};

inline SonaryCommand SonaryCommand_Opcode(int32_t opcode) {
  SonaryCommand command = {};
  command.kind = SONARY_COMMAND_OPCODE;
  command.opcode = opcode;
  return command;
}
