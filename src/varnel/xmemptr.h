// Plain (unnumbered) memory blocks. Sizes are full 32-bit sizes: a request
// is never cut down, so callers get the block they asked for or null.
#pragma once
#include <cstdint>

void* xmemptr_Create_System_Pointer(uint32_t size);
// Filled with the byte 0xA3.
void* xmemptr_Alloc_System_Pointer(uint32_t size);
void* xmemptr_Alloc_Clear_System_Pointer(uint32_t size);
void xmemptr_Free_System_Pointer(void* pointer);
char* xmemptr_Duplicate_String(const char* text);
