/*
 * Checks three layers against a host kept in memory: file handles, little-endian cursors over
 * plain buffers, and directory listings. The file tests put bytes into the host or write them
 * through a handle, then compare what comes back and how each call reports success. The buffer
 * test needs no host and follows a single offset through writes and reads. The directory tests
 * share one listing, which is initialised with a pattern, read and then freed before the next
 * pattern is tried.
 */
#include "varnel/xfile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "varnel/xcursor.h"
#include "varnel/xfiledir.h"
#include "varnel_test_fixture.h"

using Files = VarnelHosted;

TEST_F(Files, DosPathsTryAsGivenThenUpperThenLowerCase) {
  host_.PutFile(1, "pilots/alpha.plt", {1, 2, 3});
  void* file = xfile_Open_File(1, "PILOTS\\ALPHA.PLT", "rb");
  ASSERT_NE(file, nullptr);
  // The backslash becomes a slash before the first attempt. The name was already upper case, so
  // the as-given and upper-case attempts are the same string, and only the third, in lower case,
  // finds the file.
  EXPECT_EQ(host_.open_attempts,
            (std::vector<std::string>{"1:PILOTS/ALPHA.PLT", "1:PILOTS/ALPHA.PLT", "1:pilots/alpha.plt"}));
  EXPECT_EQ(xfile_Open_File_Count(), 1);
  EXPECT_EQ(xfile_Close_File(file), 0);
  EXPECT_EQ(xfile_Open_File_Count(), 0);
  EXPECT_EQ(xfile_Close_File(nullptr), 0);
  EXPECT_EQ(xfile_Open_File(1, "Missing.PLT", "rb"), nullptr);
  // A path too long to keep whole is not opened as a shortened one.
  std::string long_path(300, 'a');
  // The host holds a file under the first 255 characters of the 300-character name, so an open
  // that silently cut the path would find it and fail this test.
  host_.PutFile(1, long_path.substr(0, 255), {1});
  EXPECT_EQ(xfile_Open_File(1, long_path.c_str(), "rb"), nullptr);
  EXPECT_EQ(xfile_Open_File_Count(), 0);
}

TEST_F(Files, LittleEndianValuesAndShortReads) {
  void* out = xfile_Open_File(1, "v.bin", "wb");
  ASSERT_NE(out, nullptr);
  // Success is reported in two ways: the byte and data calls return 1, the word and long calls
  // return 0. The readers below follow the same split, so a result can't be tested without knowing
  // which call gave it.
  EXPECT_EQ(xfile_Write_Byte_To_File(out, 0xAB), 1);
  EXPECT_EQ(xfile_Write_Word_To_File(out, 0x1234), 0);
  EXPECT_EQ(xfile_Write_Long_To_File(out, 0xDEADBEEF), 0);
  EXPECT_EQ(xfile_Write_Data_To_File(out, "xy", 2), 1);
  xfile_Close_File(out);
  EXPECT_EQ(host_.FileBytes(1, "v.bin"),
            (std::vector<uint8_t>{0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 'x', 'y'}));

  void* in = xfile_Open_File(1, "v.bin", "rb");
  uint8_t b = 0;
  uint16_t w = 0;
  uint32_t l = 0;
  char data[2];
  EXPECT_EQ(xfile_Read_Byte_From_File(in, &b), 1);
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(xfile_Read_Word_From_File(in, &w), 0);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(xfile_Read_Long_From_File(in, &l), 0);
  EXPECT_EQ(l, 0xDEADBEEFu);
  // The byte, word and long take 1 + 2 + 4 = 7 bytes, which leaves the position on 'x'.
  EXPECT_EQ(xfile_Tell_File(in), 7);
  EXPECT_EQ(xfile_Read_Data_From_File(in, data, 2), 1);
  // At the end: the word reader reports a short read, the byte reader 0.
  EXPECT_NE(xfile_Read_Word_From_File(in, &w), 0);
  EXPECT_NE(xfile_Read_Long_From_File(in, &l), 0);
  EXPECT_EQ(xfile_Read_Byte_From_File(in, &b), 0);
  // Offset 8 of a 9-byte file. A request for two bytes that finds only one counts as a failure,
  // not as a partial success.
  EXPECT_EQ(xfile_Seek_File(in, 8, 0), 0);
  EXPECT_EQ(xfile_Read_Data_From_File(in, data, 2), 0);  // only one byte left
  xfile_Close_File(in);
}

TEST_F(Files, FileReadsRunTheTickClock) {
  host_.PutFile(1, "w.bin", {1, 0, 2, 0});
  void* in = xfile_Open_File(1, "w.bin", "rb");
  uint16_t w;
  // The count is taken after the open, so only calls made by the read itself can raise it.
  int before = host_.calls[33];
  xfile_Read_Word_From_File(in, &w);
  EXPECT_GT(host_.calls[33], before);
  before = host_.calls[33];
  uint8_t b;
  xfile_Read_Byte_From_File(in, &b);
  EXPECT_EQ(host_.calls[33], before);  // the byte reader does not
  xfile_Close_File(in);
}

TEST(FileBuffers, CursorsAndSwaps) {
  uint8_t buffer[16] = {};
  uint32_t at = 0;
  // Each write returns the offset it wrote at and then moves the cursor on by its size: 0, 1, 3
  // and 7, ending at 9.
  EXPECT_EQ(xfile_Write_Byte_To_Buffer(buffer, &at, 0x11), 0u);
  EXPECT_EQ(xfile_Write_Word_To_Buffer(buffer, &at, 0x3322), 1u);
  EXPECT_EQ(xfile_Write_Long_To_Buffer(buffer, &at, 0x77665544), 3u);
  EXPECT_EQ(xfile_Write_Data_To_Buffer(buffer, "ab", &at, 2), 7u);
  EXPECT_EQ(at, 9u);
  const uint8_t expected[9] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 'a', 'b'};
  EXPECT_EQ(std::memcmp(buffer, expected, 9), 0);
  at = 0;
  EXPECT_EQ(xfile_Read_Byte_From_Buffer(buffer, &at), 0x11);
  EXPECT_EQ(xfile_Read_Word_From_Buffer(buffer, &at), 0x3322);
  EXPECT_EQ(xfile_Read_Long_From_Buffer(buffer, &at), 0x77665544u);
  char two[2];
  xfile_Read_Data_From_Buffer(buffer, two, &at, 2);
  EXPECT_EQ(at, 9u);
  EXPECT_EQ(two[1], 'b');
  // The word swap exchanges only the two low bytes and leaves the upper half alone; the
  // double-word swap reverses all four.
  EXPECT_EQ(xfile_Swap_Word(0x04030201u), 0x04030102u);
  EXPECT_EQ(xfile_Swap_DWord(0x04030201u), 0x01020304u);
}

class Directories : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    // The entries cover the cases the filter must tell apart: upper and lower case, another
    // extension, none at all, a plain directory and one whose name starts with a dot. The sizes of
    // 1, 0 and 3000 bytes test the rounding to kilobytes.
    host_.PutFile(2, "ALPHA.PLT", std::vector<uint8_t>(1));
    host_.PutFile(2, "beta.plt", {});
    host_.PutFile(2, "GAMMA.CLP", std::vector<uint8_t>(3000));
    host_.PutFile(2, "NOEXT", {});
    host_.PutDirectory(2, "SUB");
    host_.PutDirectory(2, ".hidden");
  }
  std::vector<std::string> Names(const VarnelDirectory& listing) {
    std::vector<std::string> names;
    for (int16_t i = 0; i < listing.count; ++i) names.push_back(xfiledir_Get_Entry(&listing, i)->name);
    return names;
  }
  VarnelDirectory listing_{};
};

TEST_F(Directories, ListingFiltersByExtensionAndSorts) {
  xfiledir_Init_Directory(&listing_, ".plt", 0);
  EXPECT_STREQ(listing_.pattern, ".PLT");
  xfiledir_Read_Directory(&listing_);
  // Upper-case letters sort first; one '.' in the pattern cuts the extension.
  EXPECT_EQ(Names(listing_), (std::vector<std::string>{"ALPHA", "beta"}));
  // Sizes round up, so a single byte counts as 1 KB, while an empty file stays at 0.
  EXPECT_EQ(xfiledir_Get_Entry(&listing_, 0)->size_kb, 1);
  EXPECT_EQ(xfiledir_Get_Entry(&listing_, 1)->size_kb, 0);
  EXPECT_EQ(xfiledir_Get_Entry(&listing_, 2), nullptr);
  EXPECT_EQ(xcursor_Get_Cursor(), 0);
  EXPECT_EQ(host_.open_directories, 0);
  xfiledir_Free_Directory(&listing_);

  xfiledir_Init_Directory(&listing_, ".PLT", 1);
  xfiledir_Read_Directory(&listing_);
  // With the last argument set to 1, directories are listed too, ahead of the files. The one
  // starting with a dot is left out.
  EXPECT_EQ(Names(listing_), (std::vector<std::string>{"SUB", "ALPHA", "beta"}));
  EXPECT_EQ(xfiledir_Get_Entry(&listing_, 0)->is_directory, 1);
  xfiledir_Free_Directory(&listing_);

  // Several segments keep the full names; "*" takes any file with an extension.
  xfiledir_Init_Directory(&listing_, ".PLT.clp", 0);
  xfiledir_Read_Directory(&listing_);
  EXPECT_EQ(Names(listing_), (std::vector<std::string>{"ALPHA.PLT", "GAMMA.CLP", "beta.plt"}));
  EXPECT_EQ(xfiledir_Get_Entry(&listing_, 1)->size_kb, 3);
  xfiledir_Free_Directory(&listing_);
  xfiledir_Init_Directory(&listing_, ".*", 0);
  xfiledir_Read_Directory(&listing_);
  EXPECT_EQ(listing_.count, 3);  // not NOEXT
  xfiledir_Free_Directory(&listing_);
}

TEST_F(Directories, CurrentDirectoryAndCapacity) {
  for (int i = 0; i < 400; ++i) {
    char name[32];
    // The names are created from P399 down to P000, so finding P000 first shows that the listing
    // sorted them.
    std::snprintf(name, sizeof name, "SUB/P%03d.PLT", 399 - i);
    host_.PutFile(2, name, {});
  }
  xfiledir_Init_Directory(&listing_, ".PLT", 0);
  xfiledir_Change_Current_Dir(&listing_, "NOPE");
  EXPECT_STREQ(xfiledir_Get_Current_Dir(), "");
  // Entering a directory also reads it: the count below is filled without a call to
  // xfiledir_Read_Directory.
  xfiledir_Change_Current_Dir(&listing_, "SUB");
  EXPECT_STREQ(xfiledir_Get_Current_Dir(), "SUB");
  EXPECT_EQ(listing_.count, VARNEL_DIRECTORY_CAPACITY);  // the rest are dropped
  EXPECT_STREQ(xfiledir_Get_Entry(&listing_, 0)->name, "P000");
  // The stored name keeps the first 13 characters, which here end just before the second dot, and
  // the path is built from that cut name.
  xfiledir_Set_Current_File("PILOTNAME.PLT.EXTRA");
  EXPECT_STREQ(xfiledir_Get_Current_File(), "PILOTNAME.PLT");
  EXPECT_STREQ(xfiledir_Get_Current_Path(), "SUB/PILOTNAME.PLT");
  xfiledir_Free_Directory(&listing_);
  xfiledir_Free_Directory(nullptr);
  xfiledir_Read_Directory(&listing_);  // no entry block: nothing
  EXPECT_EQ(listing_.count, 0);
}

TEST_F(Directories, UnreadableDirectoryLeavesTheListingEmpty) {
  varnel_clear_host();
  xfiledir_Init_Directory(&listing_, ".PLT", 1);  // no host: the block is still made
  xfiledir_Read_Directory(&listing_);
  EXPECT_EQ(listing_.count, 0);
  // The cursor must be back at 0 even when the read gives up early.
  EXPECT_EQ(xcursor_Get_Cursor(), 0);
  xfiledir_Free_Directory(&listing_);
}
