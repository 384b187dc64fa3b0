/*
 * Checks the validation of MT-32 and SC-55 ROM choices and the exact message each refusal writes
 * into the caller's buffer. The fixture binds a fake synthesizer whose table maps file names to
 * ROM kinds, so verdicts there come from that table and not from files on disk. Single files are
 * tested first, then pairs, which also have to open the synthesizer. The fake pointer and the
 * bound operations are global, so the fixture sets them before a test and clears them after it.
 * The last two tests run without the fixture.
 */
#include "port/music/midi_resources.h"

#include <gtest/gtest.h>

#include <string>

#include "sonary/backends/mt32_fake.h"
#include "sonary/backends/mt32_synth.h"

namespace {

using vantis_test::mt32::FakeMt32;

class MidiResources : public ::testing::Test {
 protected:
  void SetUp() override {
    vantis_test::mt32::g_fake = &fake_;
    // "gone.rom" is left out on purpose: an unlisted name has to give the same message as a listed
    // file that could not be loaded.
    fake_.roms = {{"control.rom", SN_MT32_ROM_CONTROL},        {"pcm.rom", SN_MT32_ROM_PCM},
                  {"half-control.rom", SN_MT32_ROM_PARTIAL_CONTROL}, {"half-pcm.rom", SN_MT32_ROM_PARTIAL_PCM},
                  {"locked.rom", SN_MT32_ROM_FILE_NOT_LOADED},   {"song.mid", SN_MT32_ROM_UNKNOWN}};
    SnMt32Synth_Bind(&vantis_test::mt32::kFakeOps);
  }
  void TearDown() override {
    // Counted over the whole test, so an early return that forgets its context fails here even
    // when its message was right.
    EXPECT_EQ(fake_.freed, fake_.created) << "every context freed";
    SnMt32Synth_Bind(nullptr);
    vantis_test::mt32::g_fake = nullptr;
  }
  FakeMt32 fake_;
};

struct RomCase {
  const char* path;
  // The kind being asked for, not the kind the file has: "pcm.rom" with 1 here is a wrong-type
  // case.
  int is_control;
  int ok;
  const char* message;
};

TEST_F(MidiResources, SingleRomChecksNameTheKindTheReasonAndThePath) {
  const RomCase cases[] = {
      {"control.rom", 1, 1, ""},
      {"pcm.rom", 0, 1, ""},
      {"", 1, 0, "Select an MT-32 control ROM file."},
      {nullptr, 0, 0, "Select an MT-32 PCM ROM file."},
      {"gone.rom", 1, 0, "MT-32 control ROM is missing or unreadable:\ngone.rom"},
      {"locked.rom", 0, 0, "MT-32 PCM ROM is missing or unreadable:\nlocked.rom"},
      {"half-control.rom", 1, 0, "MT-32 control ROM is a partial ROM; select a complete image:\nhalf-control.rom"},
      {"half-pcm.rom", 1, 0, "MT-32 control ROM is a partial ROM; select a complete image:\nhalf-pcm.rom"},
      {"pcm.rom", 1, 0, "MT-32 control ROM has the wrong ROM type:\npcm.rom"},
      {"control.rom", 0, 0, "MT-32 PCM ROM has the wrong ROM type:\ncontrol.rom"},
      {"song.mid", 0, 0, "MT-32 PCM ROM is not a supported ROM image:\nsong.mid"},
  };
  for (const RomCase& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    // The filler proves that success also writes: a passing file must replace it with an empty
    // string.
    char message[256] = "(untouched)";
    EXPECT_EQ(KsMidiResources_Mt32RomValidate(c.path, c.is_control, message, sizeof message), c.ok);
    EXPECT_STREQ(message, c.message);
  }
  EXPECT_EQ(KsMidiResources_Mt32RomValidate("control.rom", 1, nullptr, 0), 1) << "no buffer on success";
  EXPECT_EQ(fake_.opened, 0) << "a single file needs no synthesizer";
}

TEST_F(MidiResources, PairCheckTriesControlFirstThenStartsTheSynthesizer) {
  const struct {
    const char* control;
    const char* pcm;
    int32_t open_result;
    int started;  // the synthesizer was started with the pair
    int ok;
    const char* message;
  } cases[] = {
      {"control.rom", "pcm.rom", 0, 1, 1, ""},
      {"", "pcm.rom", 0, 0, 0, "Select both MT-32 control and PCM ROM files."},
      {"control.rom", nullptr, 0, 0, 0, "Select both MT-32 control and PCM ROM files."},
      {"half-control.rom", "gone.rom", 0, 0, 0,
       "MT-32 control ROM is a partial ROM; select a complete image:\nhalf-control.rom"},
      {"control.rom", "half-pcm.rom", 0, 0, 0,
       "MT-32 PCM ROM is a partial ROM; select a complete image:\nhalf-pcm.rom"},
      {"pcm.rom", "control.rom", 0, 0, 0, "MT-32 control ROM has the wrong ROM type:\npcm.rom"},
      {"control.rom", "pcm.rom", -1, 1, 0, "The selected MT-32 control and PCM ROMs are incompatible."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.control ? c.control : "(null)") + " + " + (c.pcm ? c.pcm : "(null)"));
    fake_.open_result = c.open_result;
    // The fake's counters run on through all rows, so each row compares differences against these
    // starting values.
    const int opened = fake_.opened, closed = fake_.closed;
    char message[256] = "(untouched)";
    EXPECT_EQ(KsMidiResources_Mt32PairValidate(c.control, c.pcm, message, sizeof message), c.ok);
    EXPECT_STREQ(message, c.message);
    // The synthesizer only starts with two good files, and is closed when it did start.
    EXPECT_EQ(fake_.opened - opened, c.started);
    // A refused open leaves nothing to close: in the last row opened rises by 1 while closed stays
    // put, so the closes match ok and not started.
    EXPECT_EQ(fake_.closed - closed, c.ok);
  }
}

TEST_F(MidiResources, WithoutASynthesizerNothingCanBeInspected) {
  // Makes the fake refuse contexts, so even files listed as good cannot be identified and the
  // general message is expected.
  fake_.refuse_context = true;
  char message[128] = "";
  EXPECT_EQ(KsMidiResources_Mt32RomValidate("control.rom", 1, message, sizeof message), 0);
  EXPECT_STREQ(message, "Could not inspect the MT-32 ROM file.");
  EXPECT_EQ(KsMidiResources_Mt32PairValidate("control.rom", "pcm.rom", message, sizeof message), 0);
  EXPECT_STREQ(message, "Could not inspect the MT-32 ROM files.");
  EXPECT_EQ(KsMidiResources_Mt32Available(), 1) << "the choice stays offered; its checks tell why it cannot run";
}

TEST(MidiResourcesBuiltIn, ThisBuildsSynthesizersAreAbsent) {
  // No fixture runs here, so the test clears the binding itself and does not depend on which test
  // ran before.
  SnMt32Synth_Bind(nullptr);
  char message[256] = "";
  EXPECT_EQ(KsMidiResources_Mt32PairValidate("control.rom", "pcm.rom", message, sizeof message), 0);
  EXPECT_STREQ(message, "Could not inspect the MT-32 ROM files.");
  EXPECT_EQ(KsMidiResources_Sc55RomDirectoryValidate("", message, sizeof message), 0);
  EXPECT_STREQ(message, "SC-55 ROM directory is empty.");
  EXPECT_EQ(KsMidiResources_Sc55RomDirectoryValidate("/roms", message, sizeof message), 0);
  EXPECT_STREQ(message, "SC-55 emulation is not available in this build while detecting an SC-55 ROM set in '/roms'.");
}

TEST(MidiResourcesPaths, ParentDirectoryKeepsRootsAndTakesTheLaterSeparator) {
  // In "a\b/c.rom" the cut falls at the slash, the later of the two separators. A separator that
  // forms the root stays, as in "C:\", while "C:x.rom" has none and gives ".". A trailing
  // separator is all that "/roms/sc55/" loses.
  const struct {
    const char* path;
    const char* parent;
  } cases[] = {
      {"C:\\x.rom", "C:\\"}, {"/x.rom", "/"},           {"x.rom", "."},
      {"a\\b/c.rom", "a\\b"}, {"a/b\\c.rom", "a/b"},   {"/roms/sc55/", "/roms/sc55"},
      {"C:x.rom", "."},       {"D:/games/x.rom", "D:/games"}, {"\\x.rom", "\\"},
  };
  for (const auto& c : cases) {
    char out[64] = "(untouched)";
    // Success returns the caller's own buffer, which lets null stand for failure below.
    EXPECT_EQ(KsMidiResources_ParentDirectory(c.path, out, sizeof out), out) << c.path;
    EXPECT_STREQ(out, c.parent) << c.path;
  }
  char out[8];
  EXPECT_EQ(KsMidiResources_ParentDirectory("", out, sizeof out), nullptr);
  EXPECT_EQ(KsMidiResources_ParentDirectory(nullptr, out, sizeof out), nullptr);
}

}  // namespace
