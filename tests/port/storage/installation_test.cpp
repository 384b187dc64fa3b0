/*
 * Builds small 1993, 1994 and 1998 installations as folders, ISO images and cue sheets with raw
 * tracks, and checks which ones KsInstallation_Open accepts and the exact message it gives for the
 * others. Check closes the shared record before it opens the next path, so one test can try many
 * paths and then inspect the record of the last one. Path validation, record sets and the search
 * for CD music tracks are tested on the same material.
 */
#include "port/storage/installation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ostrel/files/iso9660.h"
#include "port/storage/storage.h"
#include "support/disc_image.h"
#include "support/installations.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

class InstallationTest : public ::testing::Test {
 protected:
  void TearDown() override { KsInstallation_Close(&record_); }
  // Opens the installation and returns the message ("" on success).
  std::string Check(KsEditionId edition, const std::string& path) {
    // The filler shows whether the call wrote the buffer: success must clear it to "", and a
    // failure that left it alone would return "untouched" and match no expected message.
    char message[1024] = "untouched";
    KsInstallation_Close(&record_);
    int ok = KsInstallation_Open(&record_, edition, path.c_str(), message, sizeof message);
    // Result, message and vfs must agree: 1 goes with an empty message and a mounted file system,
    // anything else with a text and no vfs.
    EXPECT_EQ(ok == 1, message[0] == '\0') << message;
    EXPECT_EQ(ok == 1, record_.vfs != nullptr);
    return message;
  }
  std::string Folder(const FileTree& tree, const std::string& name) {
    std::string folder = dir_.Path(name);
    EXPECT_TRUE(tree.WriteTo(folder));
    return folder;
  }
  TempDir dir_;
  // Zeroed, because Check and TearDown close it even when nothing has been opened yet.
  KsInstallation record_ = {};
};

TEST_F(InstallationTest, CompleteInstallationsPassAndAreNeverWritten) {
  std::string ks93 = Folder(Ks93Installation(), "ks93");
  std::string ks94 = Folder(Ks94Installation(), "ks94");
  std::string ks98 = Folder(Ks98Installation(), "ks98");
  ASSERT_TRUE(WriteInstallationImage(Ks94Installation(), dir_.Path("scratch94"), dir_.Path("images/KESTRA94.ISO")));
  ASSERT_TRUE(WriteInstallationDisc(Ks98Installation(), dir_.Path("scratch98"), dir_.Path("disc98")));
  // The raw image is made from the ISO written two lines above, so this order has to stay.
  ASSERT_TRUE(WriteRawImage(dir_.Path("images/KESTRA94.ISO"), dir_.Path("raw94/DISC.BIN")));
  ASSERT_TRUE(WriteCueSheet(dir_.Path("raw94/GAME.INS"), "DISC.BIN", "MODE1/2352"));
  // Gives the check below a KestraCD subfolder that a player could pick by mistake.
  ASSERT_TRUE(MakeHostDirectory(dir_.Path("ks98/KestraCD")));
  // Taken after the last input is written, so a difference at the end can only come from the
  // opens.
  TreeSnapshot before = SnapshotTree(dir_.path());

  EXPECT_EQ(Check(KS_EDITION_93, ks93), "");
  EXPECT_EQ(record_.edition, KS_EDITION_93);
  EXPECT_EQ(std::string(record_.folder), ks93);
  // The trailing slash is accepted but dropped: the record holds the folder without it.
  EXPECT_EQ(Check(KS_EDITION_94, ks94 + "/"), "");
  EXPECT_EQ(std::string(record_.folder), ks94);
  EXPECT_EQ(Check(KS_EDITION_98, ks98), "");
  EXPECT_EQ(Check(KS_EDITION_98, ks98 + "/KestraCD"), "");  // checked as its parent
  EXPECT_EQ(std::string(record_.folder), ks98);
  EXPECT_EQ(Check(KS_EDITION_94, dir_.Path("images/KESTRA94.ISO")), "");
  // A mounted image shows that the path was opened as a disc and not as a folder.
  EXPECT_NE(record_.vfs->images[0], nullptr);
  EXPECT_EQ(Check(KS_EDITION_94, dir_.Path("raw94")), "");  // GAME.INS found without regard to case
  // The sector size of 2352 matches the MODE1/2352 track of the cue sheet, so the raw image was
  // really the one read.
  EXPECT_EQ(record_.vfs->images[0]->geometry.sector_size, 2352u);
  EXPECT_EQ(Check(KS_EDITION_98, dir_.Path("disc98")), "");
  // For a folder that holds a disc, root 0 is the cue sheet itself and not the folder that was
  // passed in.
  EXPECT_STREQ(record_.vfs->roots[0], dir_.Path("disc98/game.ins").c_str());

  EXPECT_EQ(SnapshotTree(dir_.path()).listing, before.listing);
}

// Most cases take a complete installation and spoil one thing, so the message can be traced to
// that defect; two cases hand over an intact installation of the wrong edition. Messages are
// compared in full, including the spelling of the path: an empty vga.pac is still reported as
// VGA.PAC, and the 1998 lists are reported under ivfiles although the tree is edited under
// IVFILES.
TEST_F(InstallationTest, EveryDefectHasItsMessage) {
  struct Case {
    KsEditionId edition;
    // A function, not a finished tree, so that a tree is built when its turn comes in the loop
    // below.
    std::function<FileTree()> build;
    // Two texts depend on how a name is read from game data. A cockpit that names "../../X" is
    // reported as the missing file CP/../../X.VRF. In SPEC640.LST a Ctrl-Z ends the list, so the
    // model named after it does not count and the list has no ship models; a line of 1500 letters
    // is reported as damage instead.
    const char* message;
  } cases[] = {
      {KS_EDITION_93, [] { return Ks93Installation().Put("RESOURCE/SPECIES.VRF", Ks93SpeciesVrf({"CRFT", "FILM", "BTMP"})); },
       "Kestra 1993: RESOURCE/SPECIES.VRF must contain the original 1993 CRFT/BTMP models. Select an extracted "
       "Kestra 1993 Dorvan installation."},
      {KS_EDITION_93, [] { return Ks93Installation().Put("RESOURCE/SPECIES.VRF", Ks93SpeciesVrf({"CRFT", "CRFT"})); },
       "Kestra 1993: RESOURCE/SPECIES.VRF must contain the original 1993 CRFT/BTMP models. Select an extracted "
       "Kestra 1993 Dorvan installation."},
      {KS_EDITION_93, [] {
         FileTree tree = Ks93Installation();
         // The chunks themselves stay intact here, so the one extra byte is enough for refusal:
         // the file must end where its last chunk ends.
         return tree.Put("RESOURCE/SPECIES.VRF", tree.Get("RESOURCE/SPECIES.VRF") + "x");  // trailing byte
       },
       "Kestra 1993: RESOURCE/SPECIES.VRF must contain the original 1993 CRFT/BTMP models. Select an extracted "
       "Kestra 1993 Dorvan installation."},
      {KS_EDITION_93, [] {
         FileTree tree = Ks93Installation();
         std::string vrf = tree.Get("RESOURCE/SPECIES.VRF");
         return tree.Put("RESOURCE/SPECIES.VRF", vrf.substr(0, vrf.size() - 3));  // last chunk cut short
       },
       "Kestra 1993: RESOURCE/SPECIES.VRF must contain the original 1993 CRFT/BTMP models. Select an extracted "
       "Kestra 1993 Dorvan installation."},
      {KS_EDITION_93, [] { return Ks93Installation().Remove("RESOURCE/SPECIES.VRF"); },
       "Kestra 1993: RESOURCE/SPECIES.VRF must contain the original 1993 CRFT/BTMP models. Select an extracted "
       "Kestra 1993 Dorvan installation."},
      {KS_EDITION_93, [] { return Ks93Installation().Remove("MISSION"); },
       "Kestra 1993: Required game directory 'MISSION' is missing or inaccessible."},
      {KS_EDITION_93, [] { return Ks93Installation().Remove("TOUR5.KID"); },
       "Kestra 1993: Required game file 'TOUR5.KID' is missing or inaccessible."},
      {KS_EDITION_93, [] { return Ks93Installation().Remove("VGA.PAC").Put("vga.pac", ""); },
       "Kestra 1993: Required game file 'VGA.PAC' is empty or unreadable."},
      {KS_EDITION_93, [] { return Ks93Installation().Put("CP/PALISK.INT", std::string(1060, '\0')); },
       "Kestra 1993: CP/PALISK.INT: missing or invalid cockpit definition."},
      {KS_EDITION_93, [] { return Ks93Installation().Remove("CP/TESLIN2.VRF"); },
       "Kestra 1993: Required game file 'CP/TESLIN2.VRF' is missing or inaccessible."},
      {KS_EDITION_93, [] { return Ks93Installation().Remove("CP/DORVANP.PNL"); },
       "Kestra 1993: Required game file 'CP/DORVANP.PNL' is missing or inaccessible."},
      {KS_EDITION_93, [] { return Ks93Installation().Put("CP/KESTRA.INT", Ks93CockpitInt({"../../X"}, "KESTRAP")); },
       "Kestra 1993: Required game file 'CP/../../X.VRF' is missing or inaccessible."},
      {KS_EDITION_94, [] { return Ks94Installation().Remove("RESOURCE/MISSIONS.VRF"); },
       "Kestra 1994: Required game file 'RESOURCE/MISSIONS.VRF' is missing or inaccessible."},
      {KS_EDITION_94, [] { return Ks94Installation().Remove("CLASSIC"); },
       "Kestra 1994: Required game directory 'CLASSIC' is missing or inaccessible."},
      {KS_EDITION_94, [] { return Ks98Installation(); },
       "This is Kestra (1998). Choose your Vellum CD-ROM (1994) folder instead."},
      {KS_EDITION_98, [] { return Ks94Installation(); },
       "This folder does not contain Kestra (1998). Choose the folder where that version is installed."},
      {KS_EDITION_98, [] { return Ks98Installation().Remove("TALK"); },
       "Required game file 'KestraCD/TALK/ORUUN/ORUUN.P02' is missing or inaccessible."},
      {KS_EDITION_98, [] { return Ks98Installation().Remove("Kestra Data/CLASSIC"); },
       "Required game directory 'Kestra Data/CLASSIC' is missing or inaccessible."},
      {KS_EDITION_98, [] { return Ks98Installation().Remove("IVFILES/GRIMH640.LST"); },
       "Required game file 'ivfiles/GRIMH640.LST' is missing or inaccessible."},
      {KS_EDITION_98, [] { return Ks98Installation().Put("IVFILES/SPEC640.LST", "; nothing\r\nreadme.txt\r\n"); },
       "Game file 'ivfiles/SPEC640.LST' contains no ship models. Select a complete game installation."},
      {KS_EDITION_98, [] { return Ks98Installation().Put("IVFILES/SPEC640.LST", "; end\r\n\x1aivfiles\\KESTRA.OPT\r\n"); },
       "Game file 'ivfiles/SPEC640.LST' contains no ship models. Select a complete game installation."},
      {KS_EDITION_98, [] { return Ks98Installation().Remove(kKs98FirstModel); },
       "Required game file 'ivfiles\\KESTRA.OPT' is missing or inaccessible."},
      {KS_EDITION_98, [] { return Ks98Installation().Put("IVFILES/SPEC640.LST", std::string(1500, 'a') + ".opt\r\n"); },
       "Game file 'ivfiles/SPEC640.LST' appears damaged. Select a complete game installation."},
  };
  // Numbers the scratch folders case1, case2 and so on, so that files left by one case cannot fill
  // a gap made by the next.
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string folder = Folder(c.build(), "case" + std::to_string(++number));
    EXPECT_EQ(Check(c.edition, folder), c.message);
  }
}

TEST_F(InstallationTest, PathsThatAreNoInstallation) {
  EXPECT_EQ(Check(KS_EDITION_93, ""), "Select the complete Kestra 1993 installation folder.");
  EXPECT_EQ(Check(KS_EDITION_94, "relative/folder"), "Select the complete Kestra 1994 installation folder.");
  // With 1101 characters this absolute path gets the same message as an empty, a relative or a
  // missing one.
  EXPECT_EQ(Check(KS_EDITION_98, "/" + std::string(1100, 'x')), "Select the complete Kestra 1998 installation folder.");
  EXPECT_EQ(Check(KS_EDITION_98, dir_.Path("missing")), "Select the complete Kestra 1998 installation folder.");
  char message[64] = "x";
  EXPECT_EQ(KsInstallation_Open(&record_, 5, dir_.path().c_str(), message, sizeof message), 0);
  EXPECT_STREQ(message, "x");  // no edition, no message

  ASSERT_TRUE(WriteInstallationImage(Ks94Installation(), dir_.Path("scratch"), dir_.Path("KESTRA.ISO")));
  // The image is a good one, but the 1993 edition takes no disc images, which has a message of its
  // own.
  EXPECT_EQ(Check(KS_EDITION_93, dir_.Path("KESTRA.ISO")), "Kestra 1993 requires an extracted Dorvan installation folder.");
  // An ISO 9660 image has its first volume descriptor at byte 16 * 2048 = 32768. With 70000 bytes
  // there is data at that place, only no descriptor.
  ASSERT_TRUE(WriteHostFile(dir_.Path("bad/game.gog"), std::string(70000, 'x')));
  EXPECT_EQ(Check(KS_EDITION_94, dir_.Path("bad")), "Cannot read Kestra CD image: " + dir_.Path("bad/game.gog"));
  // The track file named in the sheet does not exist. The message names the sheet, the file that
  // was found in the folder.
  ASSERT_TRUE(WriteCueSheet(dir_.Path("cue/game.ins"), "nothere.bin", "MODE1/2048"));
  EXPECT_EQ(Check(KS_EDITION_98, dir_.Path("cue")), "Cannot read Kestra CD image: " + dir_.Path("cue/game.ins"));
  // Here the track file exists, but the sheet declares it as audio, so there is no data track to
  // mount.
  ASSERT_TRUE(WriteCueSheet(dir_.Path("audio/game.ins"), "track.bin", "AUDIO"));
  ASSERT_TRUE(WriteHostFile(dir_.Path("audio/track.bin"), std::string(100000, '\0')));
  EXPECT_EQ(Check(KS_EDITION_98, dir_.Path("audio")), "Cannot read Kestra CD image: " + dir_.Path("audio/game.ins"));
  // Checked before the file is written: a missing image counts as no installation, while the same
  // path with noise in it is an unreadable image. The order of these lines matters.
  EXPECT_EQ(Check(KS_EDITION_94, dir_.Path("noise.iso")), "Select the complete Kestra 1994 installation folder.");
  ASSERT_TRUE(WriteHostFile(dir_.Path("noise.iso"), std::string(70000, 'x')));
  EXPECT_EQ(Check(KS_EDITION_94, dir_.Path("noise.iso")), "Cannot read Kestra CD image: " + dir_.Path("noise.iso"));
}

TEST_F(InstallationTest, ValidatePathAndSets) {
  std::string ks94 = Folder(Ks94Installation(), "ks94");
  char folder[1024];
  char message[1024];
  // Both trailing slashes go, and the cleaned path lands in the caller's buffer.
  ASSERT_EQ(KsInstallation_ValidatePath(KS_EDITION_94, (ks94 + "//").c_str(), folder, sizeof folder, message,
                                        sizeof message), 1);
  EXPECT_EQ(std::string(folder), ks94);
  // The installation is good, but its path does not fit in 8 bytes, so the call fails and does not
  // hand back a shortened path.
  EXPECT_EQ(KsInstallation_ValidatePath(KS_EDITION_94, ks94.c_str(), folder, 8, message, sizeof message), 0);
  EXPECT_STREQ(message, "Installation path is too long.");
  // Without a folder buffer the call just validates.
  EXPECT_EQ(KsInstallation_ValidatePath(KS_EDITION_94, ks94.c_str(), nullptr, 0, message, sizeof message), 1);

  KsInstallationSet set = {};
  // Slot 1 is the place of the 1994 edition; KsInstallation_Get below finds it there.
  ASSERT_EQ(KsInstallation_Open(&set.records[1], KS_EDITION_94, ks94.c_str(), message, sizeof message), 1);
  EXPECT_EQ(KsInstallation_Get(&set, KS_EDITION_94), &set.records[1]);
  // A slot that was never opened gives null, and so does the edition number 9, which has no slot.
  EXPECT_EQ(KsInstallation_Get(&set, KS_EDITION_98), nullptr);
  EXPECT_EQ(KsInstallation_Get(&set, 9), nullptr);
  EXPECT_EQ(KsInstallation_CdMusicAvailable(&set.records[1]), 0);  // a 1994 record never has one
  // Also passes over the slots that were not opened, and leaves vfs null in the closed one.
  KsInstallation_CloseSet(&set);
  EXPECT_EQ(set.records[1].vfs, nullptr);
}

TEST_F(InstallationTest, CdSoundtrackNeedsTracksTwoThreeAndSeven) {
  std::string ks98 = Folder(Ks98Installation(), "ks98");
  ASSERT_TRUE(AddSoundtrack(ks98, {2, 3}));
  // The record stays open while tracks are added below. The answer goes from 0 to 1 without
  // another open, so it is worked out at the time of the call.
  ASSERT_EQ(Check(KS_EDITION_98, ks98), "");
  EXPECT_EQ(KsInstallation_CdMusicAvailable(&record_), 0);
  // The right name is not enough: track 7 has to hold audio that can be recognized.
  ASSERT_TRUE(WriteHostFile(ks98 + "/MUSIC/Track07.ogg", "not audio at all"));
  EXPECT_EQ(KsInstallation_CdMusicAvailable(&record_), 0);
  ASSERT_TRUE(AddSoundtrack(ks98, {7}));
  EXPECT_EQ(KsInstallation_CdMusicAvailable(&record_), 1);
  // The same soundtrack inside a disc image.
  ASSERT_TRUE(BuildIsoImage(ks98, dir_.Path("ks98.iso")));
  // The image is built after the last track was added, so it holds tracks 2, 3 and 7.
  ASSERT_EQ(Check(KS_EDITION_98, dir_.Path("ks98.iso")), "");
  EXPECT_EQ(KsInstallation_CdMusicAvailable(&record_), 1);
  EXPECT_EQ(KsInstallation_CdMusicAvailable(nullptr), 0);
}

}  // namespace
