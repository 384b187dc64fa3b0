/*
 * Checks the music system's small helpers: clamping and wrapping, hook checks, linked lists, log
 * lines, chunk lookup and group volumes. The arithmetic and hook tests run plain functions over
 * case tables. The list, log and volume tests create an instance first, because those calls take
 * it, and read messages back through the fixture's logs. The chunk test builds its own bytes and
 * needs no instance.
 */
#include "sonary/core/utils.h"

#include <gtest/gtest.h>

#include <string>

#include "sonary/core/debug.h"
#include "sonary/core/files.h"
#include "sonary/core/groups.h"
#include "sonary/sonary_fixture.h"
#include "support/midi_sound_writer.h"

using vantis_test::MidiChunk;

namespace {

class SonaryUtils : public vantis_test::SonaryTest {};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

// Clamping stops at the nearer bound, while wrapping moves by octaves of 12 until the value fits:
// -30 clamps to -12 but wraps to -30 + 24 = -6. A value on a bound, such as 12, stays as it is.
TEST(SonaryUtilsPure, ClampWrapAndBigEndian) {
  struct Case {
    int value, low, high, clamped, wrapped;
  };
  const Case cases[] = {
      {14, -12, 12, 12, 2}, {-13, -12, 12, -12, -1}, {-30, -12, 12, -12, -6},
      {25, -12, 12, 12, 1}, {12, -12, 12, 12, 12},   {0, -12, 12, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SnUtils_Clamp(c.value, c.low, c.high), c.clamped) << c.value;
    EXPECT_EQ(SnUtils_WrapSemitones(c.value, c.low, c.high), c.wrapped) << c.value;
  }
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(SnUtils_Swap32(bytes), 0x12345678u);
}

// A matching id passes and clears the hook to 0. Id 0 passes a hook of 7 without clearing it, yet
// with a hook of 128 it is refused and the hook is still cleared, so a refusal can change the hook
// too.
TEST(SonaryUtilsPure, HookTest) {
  struct Case {
    int hook, id, passes, hook_after;
  };
  const Case cases[] = {{0, 0, 1, 0}, {7, 0, 1, 7}, {128, 0, 0, 0}, {5, 5, 1, 0}, {5, 4, 0, 5}, {128, 128, 1, 0}};
  for (const Case& c : cases) {
    int32_t hook = c.hook;
    EXPECT_EQ(SnUtils_CheckHookValue(&hook, c.id), c.passes) << c.hook << " " << c.id;
    EXPECT_EQ(hook, c.hook_after) << c.hook << " " << c.id;
  }
}

TEST_F(SonaryUtils, ListsRefuseBadItems) {
  Create(1);
  SnListItem a = {}, b = {}, stray = {};
  SnListItem* head = nullptr;
  EXPECT_EQ(SnUtils_ListRemoveItem(instance, &head, &a), -5);
  SnUtils_ListAddItem(instance, &head, &a);
  SnUtils_ListAddItem(instance, &head, &b);
  // Adding goes to the front, so the later b leads and points to a.
  EXPECT_EQ(head, &b);
  EXPECT_EQ(b.next, &a);
  logs.clear();
  SnUtils_ListAddItem(instance, &head, &a);  // still linked
  EXPECT_TRUE(Logged("ERR: list arg err on ListAddItem..."));
  EXPECT_EQ(SnUtils_ListRemoveItem(instance, &head, &stray), -3);
  EXPECT_TRUE(Logged("ERR: item not on list..."));
  EXPECT_EQ(SnUtils_ListRemoveItem(instance, &head, &b), 0);
  EXPECT_EQ(head, &a);
  EXPECT_EQ(b.prev, nullptr);
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(a.prev, nullptr);
  EXPECT_EQ(SnUtils_ListRemoveItem(instance, &head, nullptr), -5);
}

TEST_F(SonaryUtils, LogLinesAreCutAndCarryTheirLevel) {
  Create(1);
  logs.clear();
  std::string long_text(600, 'x');
  SnDebug_LogWarn(instance, "%s", long_text.c_str());
  SnDebug_LogTrace(instance, "t");
  SnDebug_LogInfo(instance, "i");
  SnDebug_LogError(instance, "e");
  ASSERT_EQ(logs.size(), 4u);
  EXPECT_EQ(logs[0].first, SONARY_LOG_WARNING);
  EXPECT_EQ(logs[0].second.size(), 511u);
  EXPECT_EQ(logs[1].first, SONARY_LOG_TRACE);
  EXPECT_EQ(logs[2].first, SONARY_LOG_INFO);
  EXPECT_EQ(logs[3].first, SONARY_LOG_ERROR);
  SnDebug_LogMsg(nullptr, "nothing");
  SnDebug_LogMsg(instance, nullptr);
  EXPECT_EQ(logs.size(), 4u);
}

TEST_F(SonaryUtils, ChunksAreFoundInsideTheirContainer) {
  std::vector<uint8_t> data = MidiChunk("GMD ", Concat({MidiChunk("MDhd", {1}), MidiChunk("MTrk", {2, 2}),
                                                        MidiChunk("XTRA", {}), MidiChunk("MTrk", {3})}));
  const int64_t size = (int64_t)data.size();
  // Chunks lie back to back with 8-byte headers and no padding: the first MTrk is at 8 + 8 + 1 =
  // 17, XTRA at 17 + 8 + 2 = 27 and the second MTrk at 27 + 8 = 35. The index counts only chunks
  // of the requested name.
  EXPECT_EQ(SnFiles_GotoChunk(data.data(), size, "MDhd", 0), data.data() + 8);
  EXPECT_EQ(SnFiles_GotoChunk(data.data(), size, "MTrk", 0), data.data() + 17);
  EXPECT_EQ(SnFiles_GotoChunk(data.data(), size, "MTrk", 1), data.data() + 35);
  EXPECT_EQ(SnFiles_GotoChunk(data.data(), size, "MTrk", 2), nullptr);
  EXPECT_EQ(SnFiles_GotoChunk(data.data(), size, "MTrk", -1), nullptr);
  EXPECT_EQ(SnFiles_GotoChunk(nullptr, size, "MTrk", 0), nullptr);
  EXPECT_EQ(SnFiles_GotoChunk(data.data(), size - 1, "MTrk", 0), nullptr);  // the container runs past the data
  std::vector<uint8_t> broken = data;
  // Byte 15 is the low byte of MDhd's big-endian length, which becomes 64 in data of 44 bytes.
  broken[15] = 0x40;  // the header chunk runs past the container: the walk stops there
  EXPECT_EQ(SnFiles_GotoChunk(broken.data(), size, "MTrk", 0), nullptr);
}

TEST_F(SonaryUtils, GroupVolumesAndTheMaster) {
  Create(1);
  EXPECT_EQ(sonary_set_group_volume(instance, 16, 0), -5);
  EXPECT_EQ(sonary_set_group_volume(instance, 1, 128), -5);
  EXPECT_EQ(sonary_get_group_volume(instance, 16), -5);
  EXPECT_EQ(sonary_set_group_volume(instance, 1, 63), 127);
  EXPECT_EQ(sonary_get_group_volume(instance, 1), 63);
  EXPECT_EQ(sonary_set_group_volume(instance, 0, 64), 127);
  EXPECT_EQ(sonary_get_group_volume(instance, 0), 64);
  EXPECT_EQ(sonary_get_group_volume(instance, 1), 32);   // (63 + 1) x 64 / 128
  EXPECT_EQ(sonary_get_group_volume(instance, 15), 64);  // (127 + 1) x 64 / 128
  // A set returns the stored volume from before it, so this gives 63 and not the scaled 32.
  EXPECT_EQ(sonary_set_group_volume(instance, 1, -1), 63);
}
