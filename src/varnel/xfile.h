// The framework's file layer over the host's file slots: DOS-style paths
// (backslashes, upper- or lower-case names), little-endian values, buffer
// cursors and byte swaps.
#pragma once
#include <cstdint>

// Tries the path as given (with '/' for '\'), then upper-cased, then lower-cased.
void* xfile_Open_File(unsigned int area, const char* path, const char* mode);
int xfile_Close_File(void* file);
int xfile_Seek_File(void* file, int32_t offset, int origin);
int32_t xfile_Tell_File(void* file);
// Files opened through this layer and not yet closed.
int32_t xfile_Open_File_Count(void);

// 1 when the byte arrived.
int16_t xfile_Read_Byte_From_File(void* file, uint8_t* value);
// 0 when the value arrived, non-zero for a short read.
int16_t xfile_Read_Word_From_File(void* file, uint16_t* value);
int16_t xfile_Read_Long_From_File(void* file, uint32_t* value);
// 1 when all n bytes arrived.
int16_t xfile_Read_Data_From_File(void* file, void* buffer, uint32_t n);
int16_t xfile_Write_Byte_To_File(void* file, uint8_t value);
int16_t xfile_Write_Word_To_File(void* file, uint16_t value);
int16_t xfile_Write_Long_To_File(void* file, uint32_t value);
int16_t xfile_Write_Data_To_File(void* file, const void* buffer, uint32_t n);

// Buffer cursors: each call advances the position. The caller sizes the buffer.
uint8_t xfile_Read_Byte_From_Buffer(const uint8_t* buffer, uint32_t* position);
uint16_t xfile_Read_Word_From_Buffer(const uint8_t* buffer, uint32_t* position);
uint32_t xfile_Read_Long_From_Buffer(const uint8_t* buffer, uint32_t* position);
void xfile_Read_Data_From_Buffer(const uint8_t* source, void* destination, uint32_t* position, uint32_t n);
// The writers return the position before the write.
uint32_t xfile_Write_Byte_To_Buffer(uint8_t* buffer, uint32_t* position, uint8_t value);
uint32_t xfile_Write_Word_To_Buffer(uint8_t* buffer, uint32_t* position, uint16_t value);
uint32_t xfile_Write_Long_To_Buffer(uint8_t* buffer, uint32_t* position, uint32_t value);
uint32_t xfile_Write_Data_To_Buffer(uint8_t* buffer, const void* source, uint32_t* position, uint32_t n);

// Exchanges the two low bytes and keeps the upper 16 bits.
uint32_t xfile_Swap_Word(uint32_t value);
uint32_t xfile_Swap_DWord(uint32_t value);
