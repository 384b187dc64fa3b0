/*
 * Exercises stream engine 1 against three small files on the fake host: start it, chain file
 * names, make one current, read it in pieces, rotate the chain and shut down. Chaining only queues
 * a name; bytes arrive once Use or Rotate has loaded the file, and each read continues where the
 * last one stopped. The fixture prepares the files and one 16-byte handle that receives the data,
 * while each test initialises the engine itself. Handle counts taken against the fixture's
 * baseline show whether the engine gave back what it allocated.
 */
#include "varnel/xstream.h"

#include <gtest/gtest.h>

#include <string>

#include "varnel_test_fixture.h"

namespace {

class Streams : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    host_.PutFile(0, "SPEECH1.STR", Bytes("0123456789"));
    host_.PutFile(0, "SPEECH10.STR", Bytes("abcdef"));
    host_.PutFile(0, "EMPTY.STR", {});
    handles_ = xmemhdl_Count_Handles();
    handle_ = xmemhdl_Alloc_Clear_Handle(16, 0);
  }
  void TearDown() override {
    xstream_Exit_Stream_Engine(0);
    xstream_Exit_Stream_Engine(1);
    VarnelHosted::TearDown();
  }
  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
  // Keeps just the bytes the engine reports, so a short read gives a shorter string and a result
  // of 0 an empty one. A negative result would turn into a huge length in the size_t cast.
  std::string Read(int32_t count, uint32_t at = 0) {
    int32_t n = xstream_Read_From_Stream_Buffer(1, handle_, at, count);
    return std::string(static_cast<const char*>(xmemhdl_Lock_Handle(handle_)) + at, (size_t)n);
  }
  // The current file is the first entry of the chain; the count is checked first because an empty
  // chain has no entry to look at.
  const char* Current() {
    const VarnelStreamEngine* e = xstream_Get_Stream_Engine(1);
    return e->count ? e->entries[0].name : "";
  }
  VarnelHandle handle_ = 0;
  int32_t handles_ = 0;  // in use before the test
};

TEST_F(Streams, EnginesMustBeInitialised) {
  EXPECT_EQ(xstream_Chain_Stream_File(1, "SPEECH1.STR"), 0);
  EXPECT_EQ(xstream_Init_Stream_Engine(2, 8192, 0), 0);
  EXPECT_EQ(xstream_Init_Stream_Engine(1, -1, 0), 0);
  EXPECT_EQ(xstream_Init_Stream_Engine(1, 8192, -1), 0);
  // The size is rounded down to a multiple of 8192: 20000 gives 2 * 8192 = 16384, and 512000 gives
  // 62 * 8192 = 507904. The second call also shows that a running engine may be initialised again.
  ASSERT_EQ(xstream_Init_Stream_Engine(1, 20000, 256000), 1);
  EXPECT_EQ(xstream_Get_Stream_Engine(1)->buffer_size, 16384);
  ASSERT_EQ(xstream_Init_Stream_Engine(1, 512000, 256000), 1);
  EXPECT_EQ(xstream_Get_Stream_Engine(1)->buffer_size, 507904);
  EXPECT_EQ(xstream_Chain_Stream_File(1, ""), 0);
  // A name may have at most 255 characters. The longest one is accepted although no such file
  // exists, since chaining does not load.
  EXPECT_EQ(xstream_Chain_Stream_File(1, std::string(256, 'A').c_str()), 0);
  EXPECT_EQ(xstream_Chain_Stream_File(1, std::string(255, 'A').c_str()), 1);
  EXPECT_EQ(xstream_Get_Stream_Engine(1)->count, 1);
  EXPECT_EQ(xstream_Read_From_Stream_Buffer(1, handle_, 0, 4), 0);  // not loaded
}

TEST_F(Streams, ReadsTheCurrentFileInPieces) {
  xstream_Init_Stream_Engine(1, 8192, 0);
  for (const char* name : {"SPEECH1.STR", "SPEECH10.STR", "EMPTY.STR"}) ASSERT_EQ(xstream_Chain_Stream_File(1, name), 1);
  EXPECT_EQ(xstream_Get_Stream_Engine(1)->capacity, 4);  // grown by doubling
  ASSERT_EQ(xstream_Use_Stream_File(1, "SPEECH1.STR"), 1);
  EXPECT_EQ(Read(4), "0123");
  // The 8 is a place in the handle, not in the file: the file goes on from byte 4.
  EXPECT_EQ(Read(4, 8), "4567");
  EXPECT_EQ(Read(8), "89");  // only the remainder
  EXPECT_EQ(Read(8), "");
  EXPECT_EQ(xstream_Read_From_Stream_Buffer(1, handle_, 0, 8193), 0);  // more than the buffer size
  EXPECT_EQ(host_.open_files, 0);

  // A prefix of the second name makes it current and drops the first.
  ASSERT_EQ(xstream_Use_Stream_File(1, "SPEECH10"), 1);
  EXPECT_STREQ(Current(), "SPEECH10.STR");
  EXPECT_EQ(xstream_Get_Stream_Engine(1)->count, 2);
  // 12 + 6 exceeds the 16 bytes of the handle. The refused read consumes nothing, so the next one,
  // ending exactly at 16, still gets the file from its start.
  EXPECT_EQ(xstream_Read_From_Stream_Buffer(1, handle_, 12, 6), 0);  // the handle is too small
  EXPECT_EQ(Read(6, 10), "abcdef");

  ASSERT_EQ(xstream_Unchain_Current_Stream_File(1), 1);
  ASSERT_EQ(xstream_Use_Stream_File(1, "EMPTY"), 1);  // loaded without data
  EXPECT_EQ(xstream_Read_From_Stream_Buffer(1, handle_, 0, 4), 0);
  EXPECT_EQ(xstream_Use_Stream_File(1, "NOPE"), 0);
  ASSERT_EQ(xstream_Unchain_Current_Stream_File(1), 1);
  EXPECT_EQ(xstream_Unchain_Current_Stream_File(1), 1);  // empty chain
  EXPECT_EQ(xmemhdl_Count_Handles(), handles_ + 1);  // only the test's handle
}

TEST_F(Streams, RotationReloadsAndMissingFilesFail) {
  xstream_Init_Stream_Engine(1, 8192, 0);
  EXPECT_EQ(xstream_Rotate_Current_Stream_File(1), 0);  // empty chain
  xstream_Chain_Stream_File(1, "SPEECH1.STR");
  ASSERT_EQ(xstream_Use_Stream_File(1, "SPEECH1.STR"), 1);
  EXPECT_EQ(Read(6), "012345");
  ASSERT_EQ(xstream_Rotate_Current_Stream_File(1), 1);  // one file: the same again, from its start
  EXPECT_EQ(Read(3), "012");

  xstream_Chain_Stream_File(1, "GONE.STR");
  // SPEECH1.STR moves to the back and GONE.STR becomes current even though loading it fails, so a
  // further rotation brings SPEECH1.STR round again.
  ASSERT_EQ(xstream_Rotate_Current_Stream_File(1), 0);  // the next file cannot be loaded
  EXPECT_STREQ(Current(), "GONE.STR");
  EXPECT_EQ(Read(3), "");
  ASSERT_EQ(xstream_Rotate_Current_Stream_File(1), 1);
  EXPECT_EQ(Read(10), "0123456789");

  // After the exit the engine record can still be queried, but it is disabled and holds no
  // handles.
  xstream_Exit_Stream_Engine(1);
  EXPECT_EQ(xstream_Get_Stream_Engine(1)->enabled, 0);
  EXPECT_EQ(xmemhdl_Count_Handles(), handles_ + 1);
  EXPECT_EQ(xstream_Get_Stream_Engine(2), nullptr);
}

}  // namespace
