#include "app/game_links.h"

#include <gtest/gtest.h>

#include "game98/sound/cdaudio.h"
#include "port/music/music_policy.h"

namespace {

TEST(GameLinks, AFailingCdDeviceForgetsItsTracksOnlyWhileTheGameIsLinked) {
  KsGameLinks_Install();
  g_musicCdTrackCount = 7;
  g_musicCdSavedAuxVolume = -1;
  EXPECT_EQ(KsMusicPolicy_FailCd("test failure"), 0);
  EXPECT_EQ(g_musicCdTrackCount, 0) << "the policy reached the CD music";
  EXPECT_EQ(g_musicCdMciDeviceId, 0u);
  KsGameLinks_Remove();
  g_musicCdTrackCount = 7;
  KsMusicPolicy_FailCd("test failure");
  EXPECT_EQ(g_musicCdTrackCount, 7) << "unlinked: nothing to close";
  g_musicCdTrackCount = 0;
}

}  // namespace
