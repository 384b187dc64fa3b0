// C-library-style calls over the streams that storage opens, with a 2 GiB
// position limit and a text-line reader for DOS line ends and Ctrl-Z.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ostrel/files/vfs.h"

enum : int64_t { KS_FILE_POSITION_LIMIT = 2147483647 };

size_t KsFile_Read(void* buffer, size_t item_size, size_t item_count, OstrelVfsFile* stream);
size_t KsFile_Write(const void* data, size_t item_size, size_t item_count, OstrelVfsFile* stream);
int KsFile_Getc(OstrelVfsFile* stream);
int KsFile_Putc(int value, OstrelVfsFile* stream);
char* KsFile_Gets(char* buffer, int capacity, OstrelVfsFile* stream);
char* KsFile_GetsText(char* buffer, int capacity, OstrelVfsFile* stream);
long KsFile_Tell(OstrelVfsFile* stream);
int KsFile_Seek(OstrelVfsFile* stream, int32_t offset, int origin);
long KsFile_Length(OstrelVfsFile* stream);
int KsFile_Close(OstrelVfsFile* stream);
