/*
 * Manages two independent queues of file names, with the file at index 0 held in memory while it
 * is read. The expected order is init, chain names, use one of them, then read until 0 comes back
 * and rotate or unchain. Using and rotating load the new first file, but unchaining doesn't, so
 * reads return 0 until the next use or rotation. A loaded entry owns its data handle, and
 * removing, rotating or clearing it frees that handle.
 */
#include "varnel/xstream.h"

#include <cstring>

#include "varnel/xfile.h"
#include "varnel/xmemptr.h"
#include "varnel/xres.h"

static VarnelStreamEngine engines[VARNEL_STREAM_ENGINES];

static VarnelStreamEngine* Engine(int16_t engine) {
  return engine == 0 || engine == 1 ? &engines[engine] : nullptr;
}

static VarnelStreamEngine* EnabledEngine(int16_t engine) {
  VarnelStreamEngine* e = Engine(engine);
  return e && e->enabled ? e : nullptr;
}

// The limit of 255 characters leaves room for the NUL in the entry's 256-byte name, which the
// strcpy in xstream_Chain_Stream_File needs.
static bool ValidName(const char* name) {
  return name && name[0] && std::strlen(name) <= VARNEL_STREAM_NAME_MAX;
}

static void Unload(VarnelStreamEntry* entry) {
  xmemhdl_Free_Handle(entry->data);
  entry->data = 0;
  entry->length = 0;
  entry->position = 0;
  entry->loaded = 0;
}

// Zeroing the record also disables the engine, so it refuses work until it is initialised again.
static void Clear(VarnelStreamEngine* e) {
  for (int32_t i = 0; i < e->count; ++i) Unload(&e->entries[i]);
  xmemptr_Free_System_Pointer(e->entries);
  std::memset(e, 0, sizeof *e);
}

// Needs at least one entry. The slot past the new end keeps stale bytes, including a copy of a
// handle that now belongs to the entry before it.
static void RemoveFirst(VarnelStreamEngine* e) {
  Unload(&e->entries[0]);
  std::memmove(&e->entries[0], &e->entries[1], sizeof(VarnelStreamEntry) * (size_t)(e->count - 1));
  --e->count;
}

// Loads entry 0 (the current file) unless it is loaded already.
static int16_t LoadCurrent(VarnelStreamEngine* e) {
  VarnelStreamEntry* entry = &e->entries[0];
  // Using the current file again just rewinds it.
  if (entry->loaded) {
    entry->position = 0;
    return 1;
  }
  void* file = xfile_Open_File(0, entry->name, "rb");
  if (!file) return 0;
  // Stays at -1 when the seek fails, so a failed seek and a failed tell leave by the same path.
  int32_t length = -1;
  if (xfile_Seek_File(file, 0, 2) == 0) length = xfile_Tell_File(file);
  if (length < 0 || xfile_Seek_File(file, 0, 0) != 0) {
    xfile_Close_File(file);
    return 0;
  }
  // An empty file counts as loaded with no handle, so using it succeeds and reading it returns 0.
  if (length == 0) {
    xfile_Close_File(file);
    entry->loaded = 1;
    entry->position = 0;
    return 1;
  }
  VarnelHandle data = xres_Resource_Data_To_Handle(file, length, 0);
  xfile_Close_File(file);
  if (data <= 0) return 0;
  entry->data = data;
  entry->length = (uint32_t)length;
  entry->position = 0;
  entry->loaded = 1;
  return 1;
}

int16_t xstream_Init_Stream_Engine(int16_t engine, int32_t buffer_size, int32_t second_size) {
  VarnelStreamEngine* e = Engine(engine);
  // Bad arguments are refused before Clear, which leaves an existing chain intact.
  if (!e || buffer_size < 0 || second_size < 0) return 0;
  Clear(e);
  // Rounds down to whole units: 20000 becomes 16384. Anything under 8192 becomes 0, and then no
  // read can return data.
  e->buffer_size = buffer_size - buffer_size % VARNEL_STREAM_BUFFER_UNIT;
  e->enabled = 1;
  return 1;
}

int16_t xstream_Exit_Stream_Engine(int16_t engine) {
  VarnelStreamEngine* e = Engine(engine);
  if (!e) return 0;
  Clear(e);
  return 1;
}

int16_t xstream_Chain_Stream_File(int16_t engine, const char* name) {
  VarnelStreamEngine* e = EnabledEngine(engine);
  if (!e || !ValidName(name)) return 0;
  // Capacity grows 1, 2, 4 and so on. The copied entries take their data handles with them, so
  // only the old array is freed. Pointers into that array become invalid.
  if (e->count == e->capacity) {
    int32_t capacity = e->capacity ? e->capacity * 2 : 1;
    auto* grown = static_cast<VarnelStreamEntry*>(
        xmemptr_Alloc_Clear_System_Pointer((uint32_t)(sizeof(VarnelStreamEntry) * (size_t)capacity)));
    if (!grown) return 0;
    if (e->count) std::memcpy(grown, e->entries, sizeof(VarnelStreamEntry) * (size_t)e->count);
    xmemptr_Free_System_Pointer(e->entries);
    e->entries = grown;
    e->capacity = capacity;
  }
  VarnelStreamEntry* entry = &e->entries[e->count++];
  // The slot may hold leftovers from an earlier removal; a stale handle here would be freed twice.
  std::memset(entry, 0, sizeof *entry);
  std::strcpy(entry->name, name);
  return 1;
}

int16_t xstream_Unchain_Current_Stream_File(int16_t engine) {
  VarnelStreamEngine* e = EnabledEngine(engine);
  if (!e) return 0;
  if (e->count > 0) RemoveFirst(e);
  return 1;
}

int16_t xstream_Use_Stream_File(int16_t engine, const char* name) {
  VarnelStreamEngine* e = EnabledEngine(engine);
  if (!e || !ValidName(name)) return 0;
  // Compares only as many characters as were given, with case, so "intro" also finds "intro2". The
  // first match in chain order wins.
  size_t n = std::strlen(name);
  int32_t found = -1;
  for (int32_t i = 0; i < e->count && found < 0; ++i)
    if (std::strncmp(e->entries[i].name, name, n) == 0) found = i;
  if (found < 0) return 0;
  // Files ahead of the match are dropped for good, even if loading then fails.
  for (int32_t i = 0; i < found; ++i) RemoveFirst(e);
  return LoadCurrent(e);
}

int16_t xstream_Rotate_Current_Stream_File(int16_t engine) {
  VarnelStreamEngine* e = EnabledEngine(engine);
  if (!e || e->count == 0) return 0;
  VarnelStreamEntry current = e->entries[0];
  // Freed through the copy, so the file joins the end unloaded: A, B, C becomes B, C, A. A lone
  // file is simply loaded again from its start.
  Unload(&current);
  std::memmove(&e->entries[0], &e->entries[1], sizeof(VarnelStreamEntry) * (size_t)(e->count - 1));
  e->entries[e->count - 1] = current;
  return LoadCurrent(e);
}

int32_t xstream_Read_From_Stream_Buffer(int16_t engine, VarnelHandle handle, uint32_t position, int32_t count) {
  VarnelStreamEngine* e = EnabledEngine(engine);
  // A count above the buffer size is refused outright, not shortened.
  if (!e || e->count == 0 || count < 0 || count > e->buffer_size) return 0;
  VarnelStreamEntry* entry = &e->entries[0];
  if (!entry->loaded || entry->data <= 0) return 0;
  const uint8_t* source = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(entry->data));
  uint8_t* target = static_cast<uint8_t*>(xmemhdl_Lock_Handle(handle));
  if (!source || !target) return 0;
  // The last piece is cut to what is left: with 100 bytes remaining, a request for 8192 copies
  // 100, and the next returns 0.
  uint32_t remaining = entry->position < entry->length ? entry->length - entry->position : 0;
  uint32_t n = (uint32_t)count < remaining ? (uint32_t)count : remaining;
  // Added in 64 bits, so a large position can't wrap round and pass the check.
  if ((uint64_t)position + n > xmemhdl_Get_Handle_Size(handle)) return 0;
  std::memcpy(target + position, source + entry->position, n);
  entry->position += n;
  return (int32_t)n;
}

const VarnelStreamEngine* xstream_Get_Stream_Engine(int16_t engine) { return Engine(engine); }
int16_t xstream_Get_Stream_Flag(int16_t) { return 0; }
void xstream_Adjust_For_Penalty(int16_t) {}
void xstream_ConfigureChannel(int16_t) {}
void xstream_Set_Stream_Tick_Counts(int16_t) {}
