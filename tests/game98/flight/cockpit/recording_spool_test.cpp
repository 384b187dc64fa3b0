// The recorder's store counter over the real input spool: records written
// frame by frame reach "input.spl" a block at a time, and what the spool
// holds always matches the frame count a film save reads back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game98/flight/cockpit/user_view.h"
#include "game98/world/fediskio.h"
#include "port/record/recording_file.h"
#include "port/record/replay_io.h"
#include "port/storage/storage.h"
#include "support/temp_dir.h"
#include "user_fixture.h"

namespace {

std::vector<int32_t> s_messages;
uint8_t s_suppressed = 0;

class RecordingSpool : public vantis_test::UserFlight {
 protected:
  void SetUp() override {
    UserFlight::SetUp();
    // The spool's own messages, in order.
    KsReplayFormatServices format = *KsReplayFormat_Services();
    format.message = [](int32_t number) { s_messages.push_back(number); };
    format.messages_suppressed = &s_suppressed;
    KsReplayFormat_SetServices(&format);
    s_messages.clear();
    s_suppressed = 0;
    g_ReplayRecording = 1;
    g_ReplayCapacityFrames = 100000;
    g_ReplayFrameCount = 0;
    g_ReplayBufferIndex = 0;
  }
  // One recorded frame: a record that names its frame, then the counter.
  void Store(uint32_t frame) {
    std::memset(g_ReplayInputPointer, 0, 13);
    std::memcpy(g_ReplayInputPointer, &frame, sizeof frame);
    g_ReplayInputPointer += 13;
    user_nextreplaystore();
  }
  size_t SpooledRecords() {
    std::string bytes;
    if (!vantis_test::ReadHostFile(dir_.Path("work/input.spl"), &bytes)) return 0;
    EXPECT_EQ(bytes.size() % 13, 0u);
    for (size_t i = 0; i < bytes.size() / 13; ++i) {
      uint32_t frame;
      std::memcpy(&frame, bytes.data() + i * 13, sizeof frame);
      if (frame != i) ADD_FAILURE() << "spooled record " << i << " holds frame " << frame;
    }
    return bytes.size() / 13;
  }
};

TEST_F(RecordingSpool, TwoThousandFiveHundredFramesSpoolTwoBlocksAndBufferTheRest) {
  g_ReplaySpoolEnabled = 1;
  KsReplayIo_OpenInputFile();
  for (uint32_t frame = 0; frame < 2500; ++frame) Store(frame);
  EXPECT_EQ(SpooledRecords(), 2046u);
  EXPECT_EQ(g_ReplayBufferIndex, 454u);
  EXPECT_EQ(g_ReplayFrameCount, 2500u);
  EXPECT_EQ(s_messages, (std::vector<int32_t>{57, 58, 57, 58}));
  // Stopping the recording spools what is buffered.
  ASSERT_TRUE(KsReplayIo_SpoolInput());
  EXPECT_EQ(SpooledRecords(), 2500u);
  // A new recording starts from an empty spool.
  KsReplayIo_OpenInputFile();
  EXPECT_EQ(SpooledRecords(), 0u);
  EXPECT_FALSE(vantis_test::HostPathExists(dir_.Path("work/input.spl")));
  EXPECT_TRUE(KsReplayIo_OpenInputFile());  // a missing spool is no error
}

TEST_F(RecordingSpool, WithoutTheSpoolRecordingStopsAtTheBuffersEnd) {
  g_ReplaySpoolEnabled = 0;
  for (uint32_t frame = 0; frame < 1100 && g_ReplayRecording; ++frame) Store(frame);
  EXPECT_EQ(g_ReplayRecording, 0);
  EXPECT_EQ(g_ReplayFrameCount, 1023u);
  EXPECT_TRUE(s_messages.empty());
  EXPECT_EQ(Said(), (std::vector<std::string>{"message 59"}));
  EXPECT_FALSE(vantis_test::HostPathExists(dir_.Path("work/input.spl")));
}

TEST_F(RecordingSpool, AWriteErrorDropsTheBufferedBlockAndSaysSo) {
  g_ReplaySpoolEnabled = 1;
  for (uint32_t frame = 0; frame < 1023; ++frame) Store(frame);  // the first block reaches the spool
  ASSERT_EQ(SpooledRecords(), 1023u);
  // The spool can no longer be opened for appending: a folder takes its name.
  BreakSpool();
  s_messages.clear();
  for (uint32_t frame = 1023; frame < 2046 && g_ReplayRecording; ++frame) Store(frame);
  EXPECT_EQ(g_ReplayRecording, 0);
  EXPECT_EQ(g_ReplayFrameCount, 1023u);  // only what the spool holds
  EXPECT_EQ(g_ReplayBufferIndex, 0u);
  EXPECT_EQ(s_messages, (std::vector<int32_t>{57, 79}));
}

TEST_F(RecordingSpool, SuppressedSpoolingIsSilentAndAnEmptyBufferWritesNothing) {
  g_ReplaySpoolEnabled = 1;
  EXPECT_TRUE(KsReplayIo_SpoolInput());
  EXPECT_TRUE(s_messages.empty());
  EXPECT_FALSE(vantis_test::HostPathExists(dir_.Path("work/input.spl")));
  s_suppressed = 1;
  for (uint32_t frame = 0; frame < 1023; ++frame) Store(frame);
  EXPECT_EQ(SpooledRecords(), 1023u);
  EXPECT_TRUE(s_messages.empty());
}

}  // namespace
