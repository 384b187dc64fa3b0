/*
 * Checks who may play CD music and when turning it off is reported. The policy weighs three
 * things: the arrangement in the config, the installation's music folder, and a start-up check
 * passed to KsMusicPolicy_Init as a callback. Tests write a config, give the policy its check,
 * open the music backend, then read the verdict back along with the captured log. The log matters
 * as much as the verdict, since a warning is due only when CD music had been allowed.
 */
#include "port/music/music_policy.h"

#include <gtest/gtest.h>

#include <string>

#include "port/config/config.h"
#include "port/legacy/winmm.h"
#include "port/music/midi_backend.h"
#include "port/session/session_fixture.h"
#include "support/installations.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

namespace {

// The tail of each disabling warning: searched for alone it finds any of them, and joined to a
// reason it pins one message.
const char* kDisabled = "; CD music disabled for this session";

class MusicPolicy : public vantis_test::GameHost {
 protected:
  void TearDown() override {
    // The MCI layer is shut down while the base class's host still stands.
    OstrelWinmm_Shutdown();
    GameHost::TearDown();
  }
  // Opens the session's music as the sound system does (the arrangement decides).
  void OpenMusic(const char* arrangement) {
    char message[256];
    SonaryMidiBackend* backend = KsMidiBackend_Create(message, sizeof message);
    // Only the choice made while creating the backend matters here, so the backend itself is
    // released at once.
    if (backend) backend->release(backend);
    KsMidiBackend_ReleaseResources();
    // A fatal assertion in a helper ends only the helper; the calling test carries on.
    ASSERT_EQ(KsMidiBackend_UsesSonary(), std::string(arrangement) != "windows") << message;
  }
  static std::string Config(const char* arrangement) {
    return std::string("version: 1\nmusic:\n  arrangement: \"") + arrangement + "\"\n  backend: \"auto\"\n";
  }
  DWORD_PTR CdTrackCount() {
    MCI_OPEN_PARMSA open = {};
    open.lpstrDeviceType = "cdaudio";
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, (DWORD_PTR)&open), 0u);
    MCI_STATUS_PARMS status = {};
    status.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
    // EXPECT rather than ASSERT, so the device is closed even when the status query fails.
    EXPECT_EQ(mciSendCommandA(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM, (DWORD_PTR)&status), 0u);
    mciSendCommandA(open.wDeviceID, MCI_CLOSE, 0, 0);
    return status.dwReturn;
  }
};

TEST_F(MusicPolicy, CdMusicPlaysFromTheInstallationsMusicFolderWithTheRecordedSoundtrack) {
  RunSetup(Config("windows"), true);
  ASSERT_TRUE(vantis_test::AddSoundtrack(dir_.Path("ks98"), {2, 7}));
  vantis_test::LogCapture log;
  KsMusicPolicy_Init([] { return 1; });
  OpenMusic("windows");
  EXPECT_EQ(KsMusicPolicy_UsesSonary(), 0);
  EXPECT_EQ(KsMusicPolicy_CdAvailable(), 1);
  // The count is the highest track number, not the number of files: tracks 2 and 7 give 7.
  EXPECT_EQ(CdTrackCount(), 7u) << "the device reads the 1998 installation's MUSIC folder";
  EXPECT_FALSE(log.Contains(kDisabled));
}

// The start-up's verdict (the soundtrack's check, which loads the audio
// decoder's libraries) is made when CD music is first asked about, once.
TEST_F(MusicPolicy, TheStartUpsCheckRunsOnceWhenCdMusicIsFirstAskedAbout) {
  RunSetup(Config("windows"), true);
  // Static, so that the lambdas below can count without a capture.
  static int s_checks;
  s_checks = 0;
  KsMusicPolicy_Init([] { return ++s_checks > 0 ? 1 : 0; });
  OpenMusic("windows");
  EXPECT_EQ(s_checks, 0) << "nobody asked yet";
  EXPECT_EQ(KsMusicPolicy_CdAvailable(), 1);
  EXPECT_EQ(KsMusicPolicy_CdAvailable(), 1);
  EXPECT_EQ(s_checks, 1);

  // Disabling asks too: a soundtrack that was never allowed is not warned of.
  vantis_test::LogCapture log;
  // This check counts its call but always refuses: s_checks goes from 1 to 2, and 2 < 0 is false.
  KsMusicPolicy_Init([] { return ++s_checks < 0 ? 1 : 0; });
  KsMusicPolicy_DisableCd("the player turned it off");
  EXPECT_EQ(s_checks, 2);
  EXPECT_FALSE(log.Contains(kDisabled));
  EXPECT_EQ(KsMusicPolicy_CdAvailable(), 0);
  KsMusicPolicy_Init(nullptr);
  EXPECT_EQ(KsMusicPolicy_CdAvailable(), 0) << "no check: no CD music";
}

TEST_F(MusicPolicy, AMidiSoundtrackOrAStartUpRefusalKeepsTheCdSilent) {
  RunSetup(Config("gmid"), true);
  KsMusicPolicy_Init([] { return 1; });
  OpenMusic("gmid");
  EXPECT_EQ(KsMusicPolicy_UsesSonary(), 1);
  EXPECT_EQ(KsMusicPolicy_CdAvailable(), 0) << "the music system plays";

  char message[1024] = "";
  // Switching the arrangement back removes the first reason for silence, so the null check alone
  // must keep the CD off.
  ASSERT_TRUE(vantis_test::WriteHostFile(dir_.Path("user/config.yaml"), Config("windows")));
  ASSERT_EQ(KsConfig_Load(vfs_, message, sizeof message), 1) << message;
  OpenMusic("windows");
  KsMusicPolicy_Init(nullptr);
  EXPECT_EQ(KsMusicPolicy_CdAvailable(), 0) << "not allowed at start-up";
}

TEST_F(MusicPolicy, WithoutThe1998InstallationTheCdIsDisabledWithAWarningOnlyWhenAllowed) {
  // Storage is bound, but no installation is.
  vantis_test::LogCapture log;
  KsMusicPolicy_Init(nullptr);
  EXPECT_FALSE(log.Contains(kDisabled)) << "nothing was allowed, nothing to warn of";
  KsMusicPolicy_Init([] { return 1; });
  // The warning is already logged when KsMusicPolicy_Init returns, before availability is asked.
  EXPECT_EQ(log.Count(std::string("ks.music: Cannot configure the CD music directory") + kDisabled), 1);
  EXPECT_EQ(KsMusicPolicy_CdAvailable(), 0);
}

// (A failing device is closed by the CD music itself: see its tests.)
TEST_F(MusicPolicy, DisablingWarnsOnce) {
  RunSetup(Config("windows"), true);
  KsMusicPolicy_Init([] { return 1; });
  OpenMusic("windows");
  vantis_test::LogCapture log;
  KsMusicPolicy_DisableCd("CD device lost");
  EXPECT_EQ(log.Count(std::string("ks.music: CD device lost") + kDisabled), 1);
  EXPECT_EQ(KsMusicPolicy_CdAvailable(), 0);

  KsMusicPolicy_DisableCd("again");
  KsMusicPolicy_DisableCd("and again");
  EXPECT_EQ(log.Count(kDisabled), 1) << "already disabled: no further warnings";

  // A new Init lifts the disabled state, so the next disabling warns again with its own reason.
  KsMusicPolicy_Init([] { return 1; });
  KsMusicPolicy_DisableCd("the player turned it off");
  EXPECT_EQ(log.Count(std::string("ks.music: the player turned it off") + kDisabled), 1);
}

}  // namespace
