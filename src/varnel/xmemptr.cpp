/*
 * Wraps the C heap and asks for one byte when the size is 0, so a null block means the heap had
 * none to give.
 */
#include "varnel/xmemptr.h"

#include <cstdlib>
#include <cstring>

void* xmemptr_Create_System_Pointer(uint32_t size) { return std::malloc(size ? size : 1); }

void* xmemptr_Alloc_System_Pointer(uint32_t size) {
  void* block = xmemptr_Create_System_Pointer(size);
  if (block && size) std::memset(block, 0xA3, size);
  return block;
}

void* xmemptr_Alloc_Clear_System_Pointer(uint32_t size) { return std::calloc(size ? size : 1, 1); }

void xmemptr_Free_System_Pointer(void* pointer) { std::free(pointer); }

char* xmemptr_Duplicate_String(const char* text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  // The extra byte carries the terminator, so an empty text still gets a block.
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}
