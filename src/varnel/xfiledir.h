// Sorted directory listings filtered by extension, over the host's directory
// slots, and the current directory, file name and area.
#pragma once
#include <cstdint>

#include "varnel/xmemhdl.h"

enum : int32_t { VARNEL_DIRECTORY_CAPACITY = 384 };

struct VarnelDirectoryEntry {
  char name[256];        // NUL-terminated
  uint8_t is_directory;  // 1 directory, 0 file
  uint16_t size_kb;      // rounded up
};

struct VarnelDirectory {
  char pattern[34];       // extension pattern, upper-cased
  VarnelHandle entries;   // room for 384 VarnelDirectoryEntry records
  int16_t count;
  int16_t want_directories;
  int16_t dots;  // '.' characters in the pattern
};

void xfiledir_Create_Directory_Module(void);
void xfiledir_Destroy_Directory_Module(void);
void xfiledir_Init_Directory(VarnelDirectory* listing, const char* pattern, int16_t want_directories);
void xfiledir_Read_Directory(VarnelDirectory* listing);
void xfiledir_Add_File_To_Directory(VarnelDirectory* listing, VarnelDirectoryEntry* block,
                                    const VarnelDirectoryEntry* entry);
void xfiledir_Free_Directory(VarnelDirectory* listing);
// Entry `index` of a listing, or null.
const VarnelDirectoryEntry* xfiledir_Get_Entry(const VarnelDirectory* listing, int16_t index);
void xfiledir_Change_Current_Dir(VarnelDirectory* listing, const char* path);
const char* xfiledir_Get_Current_Dir(void);
void xfiledir_Change_Current_Drive(VarnelDirectory* listing);
void xfiledir_Change_System_Drive(void);
int16_t xfiledir_Get_Current_Drive(void);
void xfiledir_Set_Current_File(const char* name);
const char* xfiledir_Get_Current_File(void);
const char* xfiledir_Get_Current_Path(void);
unsigned int xfiledir_Get_Current_Area(void);
