/*
 * Checks where front-end music is loaded from and what releasing it does. The fixture gives one
 * library name two contents: a copy in the fake host with a theme of its own, and an archive in a
 * temporary installation folder with other cues. The tests select an arrangement, call
 * KsFrontendMusic_Load and compare the bytes that come back, which tell the source that served the
 * piece. Release is watched through a bound link that records the sound it is handed.
 */
#include "game98/sound/frontend_music.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game98/sound/soundext.h"
#include "port/config/config.h"
#include "port/storage/storage.h"
#include "settings_fixture.h"
#include "sonary/core/commands.h"
#include "sonary/core/instance.h"
#include "support/music_archive.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"
#include "support/varnel_host_fake.h"
#include "support/vrf_writer.h"
#include "varnel/host.h"
#include "varnel/xmemhdl.h"
#include "varnel/xres.h"
#include "game98/sound/quiet_shell_sound.h"

using namespace vantis_test;

namespace {

// The lambdas bound as links capture nothing, so the instance they answer with and the list they
// fill live at namespace scope. Both outlast a single test, which is why SetUp resets them.
SonaryInstance* g_instance = nullptr;
std::vector<VarnelSound*> g_releasedContexts;

class FrontendMusic : public ::testing::Test {
 protected:
  void SetUp() override {
    // The music system plays the General MIDI arrangement.
    ASSERT_TRUE(SelectArrangement(config_, "gmid"));
    g_instance = nullptr;
    g_releasedContexts.clear();
    ASSERT_TRUE(MakeHostDirectory(dir_.Path("RESOURCE")));
    OstrelVfsDesc install = {"Fernhollow", "Vantis", dir_.path().c_str(), nullptr, nullptr, nullptr};
    ks94_ = OstrelVfs_Create(&install);
    ASSERT_NE(ks94_, nullptr);
    KsStorage_BindInstallations(nullptr, ks94_, nullptr);
    // The game sound layer's instance and trigger context, as the shell
    // sound interface gives them.
    KsShellSoundLinks links = vantis_test::QuietShellSound();
    links.instance = [] { return g_instance; };
    links.release_trigger_context = [](VarnelSound* sound) { g_releasedContexts.push_back(sound); };
    soundext_Bind(&links);
    // Host and resource state is global to the process, so whatever an earlier test left is
    // dropped before this test's host goes in.
    varnel_clear_host();
    xres_Destroy_Resource_Module();
    xres_SetResourcePath("", 1);
    VrfWriter screen;
    screen.Add("GMID", "theme", FlightCue(50));
    host_.PutFile(0, "MAINMENU.VRF", screen.Build());
    // The library opened below lives among the fake host's files, so the host has to be set before
    // xres_Open_Resource can find it.
    ASSERT_EQ(varnel_set_host(host_.Table()), 1);
    xsound_Open_Sound();
    library_ = xres_Open_Resource("MAINMENU.VRF");
    ASSERT_NE(library_, nullptr);
    // The tests refer to these entries by position, so their order matters. The cue numbers differ
    // from the library's 50, so the loaded bytes show which copy was used: 62 means the GMID theme
    // of the archive, 50 the library's own.
    archive_ = {{"ADLB", "THEME", FlightCue(60)},
                {"GMID", "theme2", FlightCue(61)},
                {"GMID", "THEME", FlightCue(62)},
                {"GMID", "bad", std::vector<uint8_t>(30, 0x42)}};
    WriteArchive("MAINMENU.VRF");
  }
  void TearDown() override {
    xsound_Close_Sound();
    xres_Destroy_Resource_Module();
    varnel_clear_host();
    soundext_Bind(nullptr);
    // The storage layer is unbound before the file system it was given is destroyed, so it is not
    // left with a pointer to a dead object.
    KsStorage_BindInstallations(nullptr, nullptr, nullptr);
    OstrelVfs_Destroy(ks94_);
    EXPECT_TRUE(SelectArrangement(config_, "windows"));
    KsConfig_Shutdown();
  }
  // Packs archive_ as it stands now and writes it into the installation's RESOURCE folder. The
  // string is built from an iterator pair, so zero bytes in the archive do not cut it short.
  void WriteArchive(const std::string& name) {
    const std::vector<uint8_t> bytes = MusicArchive(archive_);
    ASSERT_TRUE(WriteHostFile(dir_.Path("RESOURCE/" + name), std::string(bytes.begin(), bytes.end())));
  }
  // Copies the sound's bytes while the handle is locked, so the result stays valid after the
  // unlock and after the sound itself is gone.
  static std::vector<uint8_t> Data(VarnelSound* sound) {
    const uint8_t* bytes = (const uint8_t*)xmemhdl_Lock_Handle(sound->data);
    std::vector<uint8_t> data(bytes, bytes + sound->size);
    xmemhdl_Unlock_Handle(sound->data);
    return data;
  }

  ConfigFolders config_;
  TempDir dir_;
  // Destroyed by hand in TearDown, which runs before the members are destroyed, so the temporary
  // folder still exists at that point.
  OstrelVfs* ks94_ = nullptr;
  VarnelHostFake host_;
  VarnelResFile* library_ = nullptr;
  std::vector<MusicArchiveEntry> archive_;
  LogCapture log_;
};

TEST_F(FrontendMusic, TheSelectedArrangementsPieceComesFromThe1994Archive) {
  const struct {
    const char* arrangement;
    uint32_t type;
    const char* name;
    // Position in archive_ of the piece expected. For example theme under gmid must give entry 2,
    // stored as THEME, so letter case does not matter, while the same name under adlb gives entry
    // 0.
    size_t entry;
  } cases[] = {{"gmid", VARNEL_RES_GMID, "theme", 2}, {"gmid", VARNEL_RES_GMID, "Theme2", 1},
               {"adlb", VARNEL_RES_ADLB, "theme", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SelectArrangement(config_, c.arrangement));
    VarnelSound* sound = KsFrontendMusic_Load(library_, c.name);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->kind, VARNEL_SOUND_KIND_MUSIC);
    EXPECT_EQ(sound->type, c.type);
    EXPECT_EQ(Data(sound), archive_[c.entry].data);
    EXPECT_EQ(xsound_Is_Discard_Sound_Data(sound), 1);
  }
  // Without the music system the screen's own library serves the piece.
  ASSERT_TRUE(SelectArrangement(config_, "windows"));
  VarnelSound* own = KsFrontendMusic_Load(library_, "theme");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(Data(own), FlightCue(50));
  EXPECT_EQ(KsFrontendMusic_Load(nullptr, "theme"), nullptr);
  // Neither the successful loads nor the refused null library may leave a music line in the log.
  EXPECT_FALSE(log_.Contains("ks.music"));
}

TEST_F(FrontendMusic, MissingOrBadPiecesAreLoggedAndLongNamesRefused) {
  // Drops what SetUp may have logged, so the check for an empty log below covers just the two
  // refused names.
  log_.Clear();
  // The archive is named by its path in the DOS installation folder.
  const std::string archive = dir_.Path("RESOURCE/MAINMENU.VRF");
  EXPECT_EQ(KsFrontendMusic_Load(library_, "ninechars"), nullptr);  // the archive is not even opened
  EXPECT_EQ(KsFrontendMusic_Load(library_, nullptr), nullptr);
  EXPECT_TRUE(log_.lines().empty());
  // The archive does hold an entry of this name, but its thirty equal bytes are no music, and it
  // is reported with the same message as a missing piece.
  EXPECT_EQ(KsFrontendMusic_Load(library_, "bad"), nullptr);
  EXPECT_TRUE(log_.Contains("Missing or invalid selected music " + archive + "/bad"));
  EXPECT_EQ(KsFrontendMusic_Load(library_, "them"), nullptr);  // names match at their full length only
  EXPECT_TRUE(log_.Contains("Missing or invalid selected music " + archive + "/them"));
  // With the archive gone the load fails, although the host library still has its own theme: while
  // the gmid arrangement is selected there is no fallback to it.
  ASSERT_EQ(std::remove(dir_.Path("RESOURCE/MAINMENU.VRF").c_str()), 0);
  EXPECT_EQ(KsFrontendMusic_Load(library_, "theme"), nullptr);
  EXPECT_TRUE(log_.Contains("The music archive " + archive + " is not there; going on without it"));
  // Music the installation may lack is a warning, never an error.
  for (const auto& line : log_.lines()) EXPECT_EQ(line.priority, SDL_LOG_PRIORITY_WARN) << line.text;
}

TEST_F(FrontendMusic, ReleaseForgetsThePieceOnlyWithAnInstance) {
  VarnelSound* sound = KsFrontendMusic_Load(library_, "theme");
  ASSERT_NE(sound, nullptr);
  KsFrontendMusic_Release(sound);
  // No instance exists yet, so the release must not reach the trigger context link.
  EXPECT_TRUE(g_releasedContexts.empty());
  SonaryHost host = {};
  host.sound_address = [](SonarySoundId) { return (const uint8_t*)nullptr; };
  host.sound_size = [](SonarySoundId) { return (int64_t)0; };
  host.log = [](void*, int32_t, const char*) {};
  SonarySettings settings = {44100, 1, 4, 1, 0};
  g_instance = sonary_create(&host, &settings, nullptr);
  ASSERT_NE(g_instance, nullptr);
  KsFrontendMusic_Release(nullptr);
  KsFrontendMusic_Release(sound);
  // One record proves two things: the null release before it was ignored, and the real one was
  // passed on once.
  EXPECT_EQ(g_releasedContexts, std::vector<VarnelSound*>{sound});
  sonary_destroy(g_instance);
  // The bound link would otherwise go on answering with the destroyed instance during TearDown.
  g_instance = nullptr;
}

}  // namespace
