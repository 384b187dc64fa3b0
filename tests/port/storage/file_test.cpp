/*
 * Checks the KsFile stream calls on real files in a scratch folder. The fixture binds a virtual
 * file system whose user and working folders are the same, so binding has to come before any open.
 * Open writes known bytes to the host and opens them through the user root. One test reads text
 * lines, the other covers reads, seeks and byte writes.
 */
#include "port/storage/file.h"

#include <gtest/gtest.h>

#include <string>

#include "port/storage/storage.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string user = dir_.Path("user");
    ASSERT_TRUE(MakeHostDirectory(user));
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", nullptr, nullptr, user.c_str(), user.c_str()};
    vfs_ = OstrelVfs_Create(&desc);
    KsStorage_Bind(vfs_);
  }
  void TearDown() override {
    // Unbind first, so storage is not left pointing at a destroyed file system.
    KsStorage_Bind(nullptr);
    OstrelVfs_Destroy(vfs_);
  }
  OstrelVfsFile* Open(const std::string& bytes) {
    EXPECT_TRUE(WriteHostFile(dir_.Path("user/f.bin"), bytes));
    return KsStorage_OpenRoot(KS_STORAGE_USER, "f.bin", "rb");
  }
  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
};

TEST_F(FileTest, TextLinesUnderstandDosEndingsAndCtrlZ) {
  // The split literal keeps D out of the hex escape, where it would count as a digit.
  OstrelVfsFile* file = Open(std::string("A\r\nB\rC\x1a" "D", 8));
  ASSERT_NE(file, nullptr);
  char line[16];
  ASSERT_NE(KsFile_GetsText(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "A\n");
  ASSERT_NE(KsFile_GetsText(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "B\rC");
  EXPECT_EQ(KsFile_GetsText(line, sizeof line, file), nullptr);
  EXPECT_EQ(KsFile_GetsText(line, sizeof line, file), nullptr);
  EXPECT_EQ(KsFile_Getc(file), 26);  // the mark itself is still there
  EXPECT_EQ(KsFile_Close(file), 0);

  file = Open(std::string("A\r\nB\rC\x1a" "D", 8));
  // Size 2 holds one character and the terminator, yet CR LF must still arrive as a single "\n"
  // piece.
  std::string pieces;
  while (KsFile_GetsText(line, 2, file)) pieces += std::string(line) + "|";
  EXPECT_EQ(pieces, "A|\n|B|\r|C|");
  EXPECT_NE(KsFile_GetsText(line, 1, file), nullptr);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(KsFile_GetsText(line, 0, file), nullptr);
  KsFile_Close(file);

  file = Open("x\r");
  ASSERT_NE(KsFile_GetsText(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "x\r");
  KsFile_Close(file);
}

TEST_F(FileTest, CLibraryConventions) {
  OstrelVfsFile* file = Open("0123456789");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(KsFile_Length(file), 10);
  uint32_t items[3];
  EXPECT_EQ(KsFile_Read(items, 4, 3, file), 2u);  // the last 2 bytes are consumed but not counted
  EXPECT_EQ(KsFile_Tell(file), 10);
  EXPECT_EQ(KsFile_Read(items, 0, 3, file), 0u);
  // SIZE_MAX times 2 overflows size_t, and the call must report no items.
  EXPECT_EQ(KsFile_Read(items, SIZE_MAX, 2, file), 0u);
  EXPECT_EQ(KsFile_Seek(file, 4, 0), 0);
  EXPECT_EQ(KsFile_Seek(file, -1, 0), -1);
  EXPECT_EQ(KsFile_Tell(file), 4);
  EXPECT_EQ(KsFile_Seek(file, -5, 1), -1);
  EXPECT_EQ(KsFile_Seek(file, 0, 2), 0);
  EXPECT_EQ(KsFile_Tell(file), 10);
  EXPECT_EQ(KsFile_Getc(file), -1);
  EXPECT_EQ(KsFile_Seek(file, 0, 3), -1);
  // Offset 10 - 2 = 8, so "89" is left to read although the end was already hit.
  EXPECT_EQ(KsFile_Seek(file, -2, 2), 0);
  char line[8];
  ASSERT_NE(KsFile_Gets(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "89");
  EXPECT_EQ(KsFile_Gets(line, sizeof line, file), nullptr);
  EXPECT_EQ(KsFile_Close(file), 0);
  EXPECT_EQ(KsFile_Close(nullptr), 0);
  EXPECT_EQ(KsFile_Tell(nullptr), -1);

  OstrelVfsFile* out = KsStorage_OpenRoot(KS_STORAGE_USER, "out.bin", "wb");
  ASSERT_NE(out, nullptr);
  // As with fputc, the low byte counts: 0x141 is written and returned as 0x41, 'A'.
  EXPECT_EQ(KsFile_Putc(0x141, out), 0x41);
  EXPECT_EQ(KsFile_Write("bc", 1, 2, out), 2u);
  EXPECT_EQ(KsStorage_CloseGlobalStream(out, 0), 0);
  std::string text;
  ASSERT_TRUE(ReadHostFile(dir_.Path("user/out.bin"), &text));
  EXPECT_EQ(text, "Abc");
}

}  // namespace
