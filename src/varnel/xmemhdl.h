// Handle memory: numbered blocks (1 to 32,767) locked around each use.
// Blocks never move; a resize gives the block a new number. Numbers are
// handed out round-robin, so a freed number is not reused at once and a
// stale number locks to null until the search comes round to it again.
#pragma once
#include <cstdint>

typedef int16_t VarnelHandle;  // 0 and negative numbers: the empty handle

enum : int32_t { VARNEL_HANDLE_COUNT = 32767 };

VarnelHandle xmemhdl_Alloc_Handle(uint32_t size, uint16_t flags);
VarnelHandle xmemhdl_Create_Handle(uint32_t size);
VarnelHandle xmemhdl_Alloc_Clear_Handle(uint32_t size, uint16_t flags);
VarnelHandle xmemhdl_Data_To_Handle(const void* source, uint32_t size);
void* xmemhdl_Lock_Handle(VarnelHandle handle);
void xmemhdl_Unlock_Handle(VarnelHandle handle);
void xmemhdl_Free_Handle(VarnelHandle handle);
uint32_t xmemhdl_Get_Handle_Size(VarnelHandle handle);
void xmemhdl_Handle_Set(VarnelHandle handle, uint8_t value);
void xmemhdl_Handle_nSet(VarnelHandle handle, uint8_t value, uint32_t n);
void xmemhdl_Handle_Copy_Portion(VarnelHandle destination, VarnelHandle source, uint32_t n);
void xmemhdl_Handle_Copy(VarnelHandle destination, VarnelHandle source);
// 1 on success (the variable then holds a new number, or 0 for size 0).
int xmemhdl_Resize_Handle(VarnelHandle* handle, uint32_t size);
// Forgets every block without releasing it.
void xmemhdl_ResetHandleTables(void);
// Blocks in use (for diagnostics).
int32_t xmemhdl_Count_Handles(void);

// Releases every block and starts numbering from 1 again.
void xmem_Close_Memory(void);
