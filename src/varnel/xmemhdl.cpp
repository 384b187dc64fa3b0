/*
 * Two parallel arrays, indexed by handle number minus 1, hold each block's address and requested
 * size; a non-null address is what marks a number as used. New blocks get their numbers from one
 * search that goes on from next_handle, and a resize is an allocation, a copy and a free. Blocks
 * come from malloc and stay put, so locking only looks up the address and unlocking has nothing to
 * do.
 */
#include "varnel/xmemhdl.h"

#include <cstdlib>
#include <cstring>

static void* handle_pointers[VARNEL_HANDLE_COUNT];
static uint32_t handle_sizes[VARNEL_HANDLE_COUNT];
static int32_t next_handle = 1;

// No upper bound is tested because 32,767 is also the largest value the 16-bit handle type holds.
static bool Valid(VarnelHandle handle) { return handle > 0 && handle_pointers[handle - 1] != nullptr; }

// Returns 0, the empty handle, both when every number is in use and when malloc fails.
static VarnelHandle AllocNumbered(uint32_t size) {
  int32_t number = next_handle;
  for (int32_t tries = 0; tries < VARNEL_HANDLE_COUNT; ++tries) {
    if (!handle_pointers[number - 1]) {
      // A zero-byte block still needs an address to tell it from a free number.
      void* block = std::malloc(size ? size : 1);
      if (!block) return 0;
      handle_pointers[number - 1] = block;
      handle_sizes[number - 1] = size;
      // After 32,767 the search goes on at 1, since 0 is kept for the empty handle.
      next_handle = number == VARNEL_HANDLE_COUNT ? 1 : number + 1;
      return (VarnelHandle)number;
    }
    number = number == VARNEL_HANDLE_COUNT ? 1 : number + 1;
  }
  return 0;
}

VarnelHandle xmemhdl_Alloc_Handle(uint32_t size, uint16_t) { return AllocNumbered(size); }

VarnelHandle xmemhdl_Create_Handle(uint32_t size) { return AllocNumbered(size); }

VarnelHandle xmemhdl_Alloc_Clear_Handle(uint32_t size, uint16_t) {
  VarnelHandle handle = AllocNumbered(size);
  if (handle && size) std::memset(handle_pointers[handle - 1], 0, size);
  return handle;
}

VarnelHandle xmemhdl_Data_To_Handle(const void* source, uint32_t size) {
  if (!source) return 0;
  VarnelHandle handle = AllocNumbered(size);
  if (handle && size) std::memcpy(handle_pointers[handle - 1], source, size);
  return handle;
}

void* xmemhdl_Lock_Handle(VarnelHandle handle) { return Valid(handle) ? handle_pointers[handle - 1] : nullptr; }

void xmemhdl_Unlock_Handle(VarnelHandle) {}

void xmemhdl_Free_Handle(VarnelHandle handle) {
  if (handle <= 0) return;
  // An unused number is harmless here, as free accepts null.
  std::free(handle_pointers[handle - 1]);
  handle_pointers[handle - 1] = nullptr;
  handle_sizes[handle - 1] = 0;
}

uint32_t xmemhdl_Get_Handle_Size(VarnelHandle handle) { return Valid(handle) ? handle_sizes[handle - 1] : 0; }

void xmemhdl_Handle_Set(VarnelHandle handle, uint8_t value) {
  if (Valid(handle) && handle_sizes[handle - 1]) std::memset(handle_pointers[handle - 1], value, handle_sizes[handle - 1]);
}

void xmemhdl_Handle_nSet(VarnelHandle handle, uint8_t value, uint32_t n) {
  // All or nothing: when n is larger than the block, no byte is written.
  if (Valid(handle) && n && handle_sizes[handle - 1] >= n) std::memset(handle_pointers[handle - 1], value, n);
}

void xmemhdl_Handle_Copy_Portion(VarnelHandle destination, VarnelHandle source, uint32_t n) {
  if (!Valid(destination) || !Valid(source) || !n) return;
  if (handle_sizes[destination - 1] < n || handle_sizes[source - 1] < n) return;
  std::memmove(handle_pointers[destination - 1], handle_pointers[source - 1], n);
}

void xmemhdl_Handle_Copy(VarnelHandle destination, VarnelHandle source) {
  if (!Valid(destination) || !Valid(source)) return;
  uint32_t n = handle_sizes[destination - 1] < handle_sizes[source - 1] ? handle_sizes[destination - 1]
                                                                          : handle_sizes[source - 1];
  // memmove, because both handles may name the same block; destination bytes past n keep their
  // values.
  if (n) std::memmove(handle_pointers[destination - 1], handle_pointers[source - 1], n);
}

int xmemhdl_Resize_Handle(VarnelHandle* handle, uint32_t size) {
  if (!handle) return 0;
  VarnelHandle old = *handle;
  if (size == 0) {
    if (Valid(old)) xmemhdl_Free_Handle(old);
    *handle = 0;
    return 1;
  }
  // Only an equal size keeps the number. Shrinking also moves the data, so pointers from an
  // earlier lock end with the old block.
  if (Valid(old) && handle_sizes[old - 1] == size) return 1;
  VarnelHandle fresh = AllocNumbered(size);
  // On failure the old block and the caller's variable stay as they were.
  if (!fresh) return 0;
  if (Valid(old)) {
    // Growing from 10 to 16 bytes copies 10 and leaves the last 6 uninitialised.
    uint32_t n = handle_sizes[old - 1] < size ? handle_sizes[old - 1] : size;
    if (n) std::memcpy(handle_pointers[fresh - 1], handle_pointers[old - 1], n);
    xmemhdl_Free_Handle(old);
  }
  *handle = fresh;
  return 1;
}

void xmemhdl_ResetHandleTables(void) {
  std::memset(handle_pointers, 0, sizeof handle_pointers);
  std::memset(handle_sizes, 0, sizeof handle_sizes);
  next_handle = 1;
}

int32_t xmemhdl_Count_Handles(void) {
  int32_t count = 0;
  for (void* p : handle_pointers) count += p != nullptr;
  return count;
}

void xmem_Close_Memory(void) {
  for (void*& p : handle_pointers) {
    std::free(p);
    p = nullptr;
  }
  std::memset(handle_sizes, 0, sizeof handle_sizes);
  next_handle = 1;
}
