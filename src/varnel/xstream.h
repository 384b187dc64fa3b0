// The stream-file engines: two chains of file names (one per stream channel)
// whose first file is the current one. Using a file loads it whole into one
// handle; the host's sound layer reads it out in buffer-sized pieces and
// moves on by unchaining or rotating the chain.
#pragma once
#include <cstdint>

#include "varnel/xmemhdl.h"

enum : int32_t { VARNEL_STREAM_ENGINES = 2, VARNEL_STREAM_NAME_MAX = 255, VARNEL_STREAM_BUFFER_UNIT = 8192 };

struct VarnelStreamEntry {
  char name[VARNEL_STREAM_NAME_MAX + 1];
  VarnelHandle data;  // 0 until loaded (and for an empty file)
  uint32_t length;
  uint32_t position;
  uint32_t loaded;
};

struct VarnelStreamEngine {
  VarnelStreamEntry* entries;
  int32_t count;
  int32_t capacity;
  int32_t buffer_size;  // a multiple of 8,192
  int32_t enabled;
};

// Every call returns 0 for an engine number other than 0 or 1.
int16_t xstream_Init_Stream_Engine(int16_t engine, int32_t buffer_size, int32_t second_size);
int16_t xstream_Exit_Stream_Engine(int16_t engine);
int16_t xstream_Chain_Stream_File(int16_t engine, const char* name);
int16_t xstream_Unchain_Current_Stream_File(int16_t engine);
int16_t xstream_Use_Stream_File(int16_t engine, const char* name);
int16_t xstream_Rotate_Current_Stream_File(int16_t engine);
// Copies up to count bytes of the current file into the handle at `position`;
// returns the number copied.
int32_t xstream_Read_From_Stream_Buffer(int16_t engine, VarnelHandle handle, uint32_t position, int32_t count);
// The engine's record (read-only), or null.
const VarnelStreamEngine* xstream_Get_Stream_Engine(int16_t engine);
int16_t xstream_Get_Stream_Flag(int16_t engine);
void xstream_Adjust_For_Penalty(int16_t engine);
void xstream_ConfigureChannel(int16_t engine);
void xstream_Set_Stream_Tick_Counts(int16_t engine);
