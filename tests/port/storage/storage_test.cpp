/*
 * Checks how the storage layer turns the game's DOS-style names into files under a user, working,
 * resource or installation root, and that names it refuses touch nothing. Reads can fall back from
 * the user folder to the installation, while writes go to the user or working folder. An open also
 * records the root and path it tried, and later error messages use that record, so the order of
 * calls within a test matters. The binding is shared by the whole process, which is why the
 * fixture sets it up and takes it down around its tests.
 */
#include "port/storage/storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "port/session/port.h"
#include "port/storage/file.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// Storage bound to a program file system (user, working and resource
// folders) and a 1998 installation folder, all in one scratch folder.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"user", "work", "res", "ks98"}) ASSERT_TRUE(MakeHostDirectory(dir_.Path(name)));
    std::string user = dir_.Path("user"), work = dir_.Path("work"), res = dir_.Path("res");
    // After the two names come the installation, resource, user and working folders. The strings
    // have to be named variables, as the descriptor holds bare pointers into them.
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", nullptr, res.c_str(), user.c_str(), work.c_str()};
    vfs_ = OstrelVfs_Create(&desc);
    std::string ks98 = dir_.Path("ks98");
    // The installation is a file system of its own, with neither a user nor a working folder.
    OstrelVfsDesc install = {"Fernhollow", "Vantis", ks98.c_str(), nullptr, nullptr, nullptr};
    ks98_ = OstrelVfs_Create(&install);
    OstrelVfs_SetRootOptions(ks98_, 0, 1);
    KsStorage_Bind(vfs_);
    // The arguments go by edition: 1993, 1994, 1998. Null means that edition is not installed.
    KsStorage_BindInstallations(nullptr, nullptr, ks98_);
  }
  void TearDown() override {
    // Storage lets go of the file system before it is destroyed.
    KsStorage_Bind(nullptr);
    OstrelVfs_Destroy(vfs_);
    OstrelVfs_Destroy(ks98_);
    // Removes the source that one test installs, so its answers do not carry over into the next
    // test.
    KsStorage_SetEditionSource(nullptr);
  }
  // Takes over the stream and closes it. A failed open gives "<null>", which shows up readably in
  // a comparison instead of crashing.
  static std::string ReadAll(OstrelVfsFile* stream) {
    std::string text;
    if (!stream) return "<null>";
    // An int keeps the -1 at the end apart from a data byte of 0xFF.
    int c;
    while ((c = KsFile_Getc(stream)) >= 0) text += (char)c;
    EXPECT_EQ(KsFile_Close(stream), 0);
    return text;
  }
  TempDir dir_;
  OstrelVfs* vfs_ = nullptr;
  OstrelVfs* ks98_ = nullptr;
};

// A drive with its separator and a leading KestraCD folder are removed in any letter case, and
// either one sets had_prefix; "Kestra Data" stays. So "d:/Kestra Data/RESOURCE/A.VRF" loses just
// "d:/", and "KestraCD" with nothing behind it is left as it is. Parent steps, leading separators,
// other colons and empty results are refused.
TEST(StoragePaths, NormalizeAndLegacyMapping) {
  struct Case {
    const char* path;
    const char* mapped;  // null: refused
    int had_prefix;
  } cases[] = {
      {"C:\\KestraCD\\MUSIC\\X.WAV", "MUSIC/X.WAV", 1},
      {"KestraCD/MUSIC/X.WAV", "MUSIC/X.WAV", 1},
      {"kestracd//MUSIC\\X.WAV", "MUSIC/X.WAV", 1},
      {"MUSIC/./X.WAV", "MUSIC/X.WAV", 0},
      {"d:/Kestra Data/RESOURCE/A.VRF", "Kestra Data/RESOURCE/A.VRF", 1},
      {"KestraCD", "KestraCD", 0},
      {".hidden/a..b", ".hidden/a..b", 0},
      {".hidden/...", nullptr, 0},  // ends in a dot
      {"MUSIC/../X.WAV", nullptr, 0},
      {"..", nullptr, 0},
      {"A:B", nullptr, 0},
      {"/etc/passwd", nullptr, 0},
      {"\\\\server\\share", nullptr, 0},
      {"C:..\\x", nullptr, 0},
      {".", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char out[1024];
    // Starts at a value the call does not return, so a flag left unset is noticed.
    int had_prefix = -1;
    int ok = KsStorage_LegacyPath(c.path, out, &had_prefix);
    ASSERT_EQ(ok, c.mapped ? 1 : 0);
    if (c.mapped) {
      EXPECT_STREQ(out, c.mapped);
      EXPECT_EQ(had_prefix, c.had_prefix);
    }
  }
  // Room for five characters and the terminator: "ab/cd" just fits, "ab/cde" is one too long and
  // is refused rather than cut.
  char small[6];
  EXPECT_EQ(KsStorage_Normalize("ab/cd", small, sizeof small), 1);
  EXPECT_EQ(KsStorage_Normalize("ab/cde", small, sizeof small), 0);
  // Index 2 is the 1993 game; 3 is out of range and gives 0, not a year.
  EXPECT_EQ(KsGameVersion_Year(3), 0);
  EXPECT_EQ(KsGameVersion_Year(2), 1993);
  EXPECT_STREQ(KsStorage_RootName(7), "INVALID");
}

TEST(StoragePaths, ResolveInstallationFolders) {
  TempDir dir;
  ASSERT_TRUE(MakeHostDirectory(dir.Path("Games/KestraCD")));
  char out[1024];
  std::string games = dir.Path("Games");
  std::string windows_style = games + "\\KestraCD\\";
  // Turns the host path into one written with backslashes throughout, including the leading one,
  // which must still count as absolute.
  for (char& c : windows_style)
    if (c == '/') c = '\\';
  ASSERT_EQ(KsStorage_ResolveInstallation(windows_style.c_str(), out, sizeof out), 1);
  EXPECT_EQ(std::string(out), games);
  // The folder is called KestraCD on disk; its name is recognized in lower case too, and the
  // parent is returned.
  ASSERT_EQ(KsStorage_ResolveInstallation((games + "/kestracd").c_str(), out, sizeof out), 1);
  EXPECT_EQ(std::string(out), games);
  // The parent of a folder at the top is "/" and not an empty string.
  ASSERT_EQ(KsStorage_ResolveInstallation("/KestraCD", out, sizeof out), 1);
  EXPECT_STREQ(out, "/");
  EXPECT_EQ(KsStorage_ResolveInstallation("Games/KestraCD", out, sizeof out), 0);  // relative
  EXPECT_EQ(KsStorage_ResolveInstallation((games + "/missing").c_str(), out, sizeof out), 0);
  EXPECT_EQ(KsStorage_ResolveInstallation(games.c_str(), out, 4), 0);
}

// Names from the player or from data files stay inside their root: every
// refused name is refused by the game's fopen, the atomic write and the
// removal alike, and nothing lands anywhere in the scratch folder.
TEST_F(StorageTest, NamesFromOutsideStayInsideTheirRoot) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/KESTRACD/X.TXT"), "cd"));
  // Files such as this one and user/CON exist under some of the refused names. A null from a read
  // therefore means refusal and not absence, and a removal that got through would change the
  // listing.
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/sub/ACE.PLT"), "nested"));
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/CON"), "device"));
  // Besides parent steps, absolute paths and drives, the list has names that Windows treats
  // specially: devices such as CON or LPT9 with or without an extension, even with a space before
  // the dot or a superscript digit (C2 B9 is the UTF-8 form of a raised 1), and names ending in a
  // dot or space, which Windows strips.
  const char* const refused[] = {
      "../ACE.PLT",          "sub/../../ACE.PLT", "/tmp/ACE.PLT",     "\\server\\ACE.PLT",
      "C:\\ACE.PLT",          "Kestra Data\\C:ACE.PLT",
      "sub\\ACE.PLT",         "Kestra Data/sub/ace.plt",               // a separator inside a pilot name
      "CON",                 "con.plt",           "Kestra Data\\Aux.txt", "nul .plt",
      "PRN.tar.gz",          "COM1.rpy",          "lpt9",             "COM\xC2\xB9.clp",
      "CONOUT$",             "ACE.",              "ACE ",             "sub./ACE.TXT",
  };
  TreeSnapshot before = SnapshotTree(dir_.path());
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(KsStorage_Open(name, "rb"), nullptr);
    EXPECT_EQ(KsStorage_Open(name, "wb"), nullptr);
    EXPECT_EQ(KsStorage_OpenRoot(KS_STORAGE_USER, name, "wb"), nullptr);
    EXPECT_EQ(KsStorage_WriteAtomic(name, "x", 1), 0);
    EXPECT_EQ(KsStorage_Remove(name), -1);
  }
  EXPECT_EQ(SnapshotTree(dir_.path()).listing, before.listing);

  // Neighbours of the refused names are ordinary names; a drive letter on
  // the game's own spelling of installation data only ever reads it.
  EXPECT_EQ(ReadAll(KsStorage_Open("d:\\KestraCD\\X.TXT", "rb")), "cd");
  EXPECT_EQ(ReadAll(KsStorage_Open("C:\\KestraCD\\X.TXT", "rb")), "cd");
  // A write to the installation's spelling fails outright; it is not sent to the user folder.
  EXPECT_EQ(KsStorage_Open("C:\\KestraCD\\X.TXT", "wb"), nullptr);
  // Close relatives of the device names that must pass: COM10 has two digits, LPT has none, and
  // CONSOLE, AUXILIARY and NUL1 merely begin like a device.
  for (const char* name : {"Kestra Data\\ACE.PLT", "CONSOLE.PLT", "COM10.txt", "LPT.plt", "AUXILIARY", ".ace",
                           "rec/films/NUL1.clp", "A.B.C"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(KsStorage_WriteAtomic(name, "ok", 2), 1);
    EXPECT_EQ(ReadAll(KsStorage_Open(name, "rb")), "ok");
    EXPECT_EQ(KsStorage_Remove(name), 0);
  }
}

// The lookup gives 1 for found, 0 for nowhere, and -1 for a refused name, something that is no
// file, or a buffer too small. For "Kestra Data/RESOURCE/X.VRF" it tries that spelling, then
// KESTRACD/RESOURCE/X.VRF, then RESOURCE/X.VRF.
TEST_F(StorageTest, InstallationLookupTriesEverySpellingInOrder) {
  char found[1024];
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/resource/x.vrf"), "plain"));
  EXPECT_EQ(KsStorage_ResolveAsset("Kestra Data/RESOURCE/X.VRF", found, sizeof found), 1);
  // The disk has resource/x.vrf; the result keeps the letter case of the request.
  EXPECT_STREQ(found, "RESOURCE/X.VRF");
  // A second copy under KESTRACD now wins over the plain one, which is still there.
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/KESTRACD/RESOURCE/X.VRF"), "cd"));
  EXPECT_EQ(KsStorage_ResolveAsset("Kestra Data/RESOURCE/X.VRF", found, sizeof found), 1);
  EXPECT_STREQ(found, "KESTRACD/RESOURCE/X.VRF");
  EXPECT_EQ(ReadAll(KsStorage_OpenAsset("RESOURCE/X.VRF")), "cd");
  EXPECT_STREQ(KsStorage_LastPath(), "KESTRACD/RESOURCE/X.VRF");
  EXPECT_EQ(KsStorage_LastRoot(), KS_STORAGE_ASSET);
  // Something of the first spelling's name that is no file stops the lookup.
  ASSERT_TRUE(MakeHostDirectory(dir_.Path("ks98/Kestra Data/RESOURCE/X.VRF")));
  EXPECT_EQ(KsStorage_ResolveAsset("Kestra Data/RESOURCE/X.VRF", found, sizeof found), -1);
  EXPECT_STREQ(found, "Kestra Data/RESOURCE/X.VRF");
  EXPECT_EQ(KsStorage_ResolveAsset("RESOURCE/NONE.VRF", found, sizeof found), 0);
  EXPECT_EQ(KsStorage_ResolveAsset("RESOURCE/../x.vrf", found, sizeof found), -1);
  EXPECT_EQ(KsStorage_ResolveAssetDirectory(ks98_, "resource", found, sizeof found), 1);
  // The path exists but is a file, so asking for a directory gives -1 and not 0.
  EXPECT_EQ(KsStorage_ResolveAssetDirectory(ks98_, "resource/x.vrf", found, sizeof found), -1);
  EXPECT_EQ(KsStorage_ResolveAsset("RESOURCE/X.VRF", found, 8), -1);  // does not fit
}

TEST_F(StorageTest, GameFopenSendsWritesToTheUserFolder) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/PILOT.PLT"), "installed pilot"));
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/SOMEFILE.TXT"), "installed text"));
  TreeSnapshot before = SnapshotTree(dir_.Path("ks98"));
  // Pilot files are looked up in the user folder alone, so the installed one stays out of sight,
  // while the text file below is found in the installation.
  EXPECT_EQ(KsStorage_Open("PILOT.PLT", "rb"), nullptr);
  EXPECT_EQ(ReadAll(KsStorage_Open("somefile.txt", "rb")), "installed text");
  // The file exists only in the installation, so opening it for update has to fail.
  EXPECT_EQ(KsStorage_Open("SOMEFILE.TXT", "r+"), nullptr);
  EXPECT_EQ(KsStorage_Open("C:\\KestraCD\\SOMEFILE.TXT", "wb"), nullptr);

  // The spool file belongs to the working folder. The whole name decides this: INPUT.SPL.BAK below
  // is an ordinary user file.
  OstrelVfsFile* spool = KsStorage_Open("input.spl", "wb");
  ASSERT_NE(spool, nullptr);
  EXPECT_EQ(KsStorage_LastRoot(), KS_STORAGE_TEMP);
  EXPECT_EQ(KsStorage_CloseGlobalStream(spool, 0), 0);
  EXPECT_TRUE(HostPathExists(dir_.Path("work/input.spl")));
  OstrelVfsFile* backup = KsStorage_Open("Kestra Data\\INPUT.SPL.BAK", "wb");
  ASSERT_NE(backup, nullptr);
  EXPECT_EQ(KsStorage_LastRoot(), KS_STORAGE_USER);
  EXPECT_EQ(KsFile_Close(backup), 0);
  EXPECT_TRUE(HostPathExists(dir_.Path("user/INPUT.SPL.BAK")));

  OstrelVfsFile* text = KsStorage_Open("SOMEFILE.TXT", "wb");  // a user copy now shadows the installation
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(KsFile_Write("mine", 1, 4, text), 4u);
  EXPECT_EQ(KsStorage_CloseGlobalStream(text, 0), 0);
  EXPECT_EQ(ReadAll(KsStorage_OpenText("SOMEFILE.TXT", "r")), "mine");
  // The text open takes "r" and refuses a binary mode.
  EXPECT_EQ(KsStorage_OpenText("SOMEFILE.TXT", "rb"), nullptr);
  // SOMEFILE.TXT was written above, yet the installed folder is unchanged, because the write made
  // a copy in the user folder.
  EXPECT_EQ(SnapshotTree(dir_.Path("ks98")).listing, before.listing);
}

TEST_F(StorageTest, OpenRootKeepsWritesInsideTheWritableRoots) {
  EXPECT_EQ(KsStorage_OpenRoot(KS_STORAGE_RESOURCE, "config.yaml", "wb"), nullptr);
  EXPECT_EQ(KsStorage_OpenRoot(KS_STORAGE_ASSET, "NEW.TXT", "wb"), nullptr);
  EXPECT_EQ(KsStorage_OpenRoot(KS_STORAGE_USER, "../escape.txt", "wb"), nullptr);
  // A refused path is recorded too, just as it was given, so that an error message can name it.
  EXPECT_STREQ(KsStorage_LastPath(), "../escape.txt");
  // A write mode without the "b" is refused.
  EXPECT_EQ(KsStorage_OpenRoot(KS_STORAGE_USER, "x.txt", "w"), nullptr);
  // The "Kestra Data/" part is dropped, and the missing folders rec and films are created on the
  // way.
  OstrelVfsFile* deep = KsStorage_OpenRoot(KS_STORAGE_USER, "Kestra Data/rec/films/a.clp", "wb");
  ASSERT_NE(deep, nullptr);
  EXPECT_STREQ(KsStorage_LastPath(), "rec/films/a.clp");
  EXPECT_EQ(KsFile_Close(deep), 0);
  EXPECT_TRUE(HostPathExists(dir_.Path("user/rec/films/a.clp")));
  // This is where "../escape.txt" would have landed, one level above the user folder.
  EXPECT_FALSE(HostPathExists(dir_.Path("escape.txt")));
  EXPECT_EQ(KsStorage_OpenRoot(KS_STORAGE_USER, "rec", "rb"), nullptr);  // a directory
}

TEST_F(StorageTest, FailedOutputIsReportedAndRemoved) {
  OstrelVfsFile* out = KsStorage_OpenRoot(KS_STORAGE_USER, "scores.hgh", "wb");
  ASSERT_NE(out, nullptr);
  out->error = 1;  // as after a failed write
  LogCapture log;
  EXPECT_EQ(KsStorage_CloseGlobalStream(out, 1), 1);
  EXPECT_TRUE(log.Contains("ks.files: Cannot close output: USER/scores.hgh"));
  // A file whose output failed is deleted, so a later read cannot take a partial score file for a
  // good one.
  EXPECT_FALSE(HostPathExists(dir_.Path("user/scores.hgh")));
  // With no stream there is nothing to fail, so the result is 0.
  EXPECT_EQ(KsStorage_CloseGlobalStream(nullptr, 1), 0);
}

TEST_F(StorageTest, AtomicWritesAndRemoval) {
  ASSERT_EQ(KsStorage_WriteAtomic("Kestra Data/SCORES/ACE.HGH", "pilot", 5), 1);
  std::string text;
  ASSERT_TRUE(ReadHostFile(dir_.Path("user/SCORES/ACE.HGH"), &text));
  EXPECT_EQ(text, "pilot");
  // As with the spool file, this name goes to the working folder.
  ASSERT_EQ(KsStorage_WriteAtomic("rpybuff.tmp", "r", 1), 1);
  EXPECT_TRUE(HostPathExists(dir_.Path("work/rpybuff.tmp")));
  LogCapture log;
  EXPECT_EQ(KsStorage_WriteAtomic("KestraCD/ACE.PLT", "x", 1), 0);
  EXPECT_EQ(KsStorage_WriteAtomic("C:\\ACE.PLT", "x", 1), 0);
  // A directory that is not empty now sits under the target name, so the write must fail, say so
  // in the log and leave the directory alone.
  ASSERT_TRUE(MakeHostDirectory(dir_.Path("user/busy/inner")));
  EXPECT_EQ(KsStorage_WriteAtomic("busy", "x", 1), 0);
  EXPECT_TRUE(log.Contains("ks.files: Cannot save USER/busy"));

  // A refused path is the one named, never the file saved before it.
  struct Refused {
    const char* path;
    const char* logged;
    // A drive or a KestraCD prefix files the refused name under ASSET; a bare parent step stays
    // under USER.
    KsStorageRoot root;
  } refused[] = {
      {"C:\\OTHER.PLT", "ks.files: Cannot save ASSET/C:\\OTHER.PLT", KS_STORAGE_ASSET},
      {"KestraCD/OTHER.PLT", "ks.files: Cannot save ASSET/KestraCD/OTHER.PLT", KS_STORAGE_ASSET},
      {"../OTHER.PLT", "ks.files: Cannot save USER/../OTHER.PLT", KS_STORAGE_USER},
  };
  for (const Refused& r : refused) {
    // A good save first, so that the last path is PILOT1.PLT. If the refused write failed to
    // replace it, the checks on log, path and root would show the stale name.
    ASSERT_EQ(KsStorage_WriteAtomic("PILOT1.PLT", "p", 1), 1);
    EXPECT_EQ(KsStorage_WriteAtomic(r.path, "x", 1), 0) << r.path;
    EXPECT_TRUE(log.Contains(r.logged)) << r.path;
    EXPECT_STREQ(KsStorage_LastPath(), r.path);
    EXPECT_EQ(KsStorage_LastRoot(), r.root) << r.path;
  }
  EXPECT_FALSE(log.Contains("Cannot save USER/PILOT1.PLT"));

  // Removal is for files: a directory is refused with -1, the same as a missing name.
  EXPECT_EQ(KsStorage_Remove("busy"), -1);
  EXPECT_EQ(KsStorage_Remove("absent.plt"), -1);
  EXPECT_TRUE(HostPathExists(dir_.Path("user/busy/inner")));
  // Removal ignores letter case: the file on disk is SCORES/ACE.HGH.
  EXPECT_EQ(KsStorage_Remove("scores/ace.hgh"), 0);
  EXPECT_FALSE(HostPathExists(dir_.Path("user/SCORES/ACE.HGH")));
}

TEST_F(StorageTest, ContentOpensNameTheEditionWhenTheyFail) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/Kestra Data/MISSION/M1.KSI"), "mission"));
  // The leading colon, the drive and KestraCD are stripped, leaving MISSION/m1.ksi, which is then
  // found under Kestra Data.
  EXPECT_EQ(ReadAll(KsStorage_OpenContent(KS_EDITION_98, ":D:\\KestraCD\\MISSION\\m1.ksi")), "mission");
  EXPECT_EQ(KsStorage_LastInstallation(), KS_EDITION_98);
  EXPECT_STREQ(KsStorage_LastPath(), "Kestra Data/MISSION/m1.ksi");
  // The 1994 edition is not bound here. The recorded path still names the edition, as ks94, and an
  // unknown number such as 7 becomes ks00.
  EXPECT_EQ(KsStorage_OpenContent(KS_EDITION_94, "FOO.VRF"), nullptr);
  EXPECT_STREQ(KsStorage_LastPath(), "ks94/Kestra Data/FOO.VRF");
  EXPECT_EQ(KsStorage_OpenContent(7, "FOO.VRF"), nullptr);
  EXPECT_STREQ(KsStorage_LastPath(), "ks00/Kestra Data/FOO.VRF");

  EXPECT_EQ(KsStorage_OpenFlight("MISSION/M1.KSI"), nullptr);  // no flight
  LogCapture log;
  EXPECT_EQ(KsStorage_OpenMission("MISSION/M1.KSI"), nullptr);
  EXPECT_TRUE(log.Contains("ks.files: "));
  // The comma expressions store the 1998 edition through the pointer and return 1 for "known".
  // With them set, the two opens that failed above succeed.
  KsStorageEditionSource source = {};
  source.active_flight_edition = [](KsEditionId* out) { return *out = KS_EDITION_98, 1; };
  source.pin_requested_mission = [](KsEditionId* out, char*, size_t) { return *out = KS_EDITION_98, 1; };
  source.frontend_edition = [](KsEditionId* out) { return *out = KS_EDITION_98, 1; };
  KsStorage_SetEditionSource(&source);
  EXPECT_EQ(ReadAll(KsStorage_OpenFlight("MISSION/M1.KSI")), "mission");
  EXPECT_EQ(ReadAll(KsStorage_OpenMission("D:\\KESTRACD\\MISSION\\M1.KSI")), "mission");
  // The result is a character code: 68 is 'D'. A file that cannot be found gives 0.
  EXPECT_EQ(KsStorage_FindMountedCdDrive("\\Kestra Data\\MISSION\\M1.KSI"), 68);
  EXPECT_EQ(KsStorage_FindMountedCdDrive("\\MISSION\\NONE.KSI"), 0);
}

// Messages name a game file by its path in the player's installation
// folder: the folder, then the spelling the folder holds (in its own letter
// case), or for a missing file the edition's own place for it.
TEST_F(StorageTest, GameNamesBecomeInstallationPathsForMessages) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/Kestra Data/MISSION/FLIGHT1.KSI"), "mission"));
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/KestraCD/MUSIC/Track02.ogg"), "track"));
  ASSERT_TRUE(MakeHostDirectory(dir_.Path("ks98/Kestra Data/CP640")));
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks94/MISSION/M2.KSI"), "mission"));
  std::string folder94 = dir_.Path("ks94");
  OstrelVfsDesc install = {"Fernhollow", "Vantis", folder94.c_str(), nullptr, nullptr, nullptr};
  OstrelVfs* ks94 = OstrelVfs_Create(&install);
  OstrelVfs_SetRootOptions(ks94, 0, 1);
  // Adds a 1994 installation beside the fixture's 1998 one and leaves 1993 unbound for the cases
  // that expect 0.
  KsStorage_BindInstallations(nullptr, ks94, ks98_);
  const std::string ks98 = dir_.Path("ks98"), ks94_folder = dir_.Path("ks94");
  struct Case {
    KsEditionId edition;
    const char* name;
    // 1 means a full host path was made, even for a missing file; 0 means the edition is not bound
    // or the name is refused, and out then holds a relative name.
    int result;
    std::string path;
  };
  // A leading ';', '+' or ':' is not part of the name. For a missing file the folders that do
  // exist lend their spelling: "cp640\\NONE.PNL" becomes CP640/NONE.PNL. A missing 1994 file is
  // placed directly in its installation folder, with no Kestra Data in between.
  const Case kCases[] = {
      {KS_EDITION_98, ";mission\\flight1.ksi", 1, ks98 + "/Kestra Data/MISSION/FLIGHT1.KSI"},
      {KS_EDITION_98, "+MISSION\\FLIGHT1.KSI", 1, ks98 + "/Kestra Data/MISSION/FLIGHT1.KSI"},
      {KS_EDITION_98, "mission/flight1.ksi", 1, ks98 + "/Kestra Data/MISSION/FLIGHT1.KSI"},
      {KS_EDITION_98, ":MUSIC\\track02.OGG", 1, ks98 + "/KestraCD/MUSIC/Track02.ogg"},
      {KS_EDITION_98, "D:\\KestraCD\\Kestra Data\\cp640\\NONE.PNL", 1, ks98 + "/Kestra Data/CP640/NONE.PNL"},
      {KS_EDITION_94, ";MISSION\\m2.ksi", 1, ks94_folder + "/MISSION/M2.KSI"},
      {KS_EDITION_94, "TINY.FNT", 1, ks94_folder + "/TINY.FNT"},
      {KS_EDITION_93, "TINY.FNT", 0, "Kestra Data/TINY.FNT"},
      {KS_EDITION_98, "../OUTSIDE.KSI", 0, "../OUTSIDE.KSI"},
  };
  for (const Case& c : kCases) {
    char out[1024];
    EXPECT_EQ(KsStorage_InstallationPath(c.edition, c.name, out, sizeof out), c.result) << c.name;
    EXPECT_EQ(std::string(out), c.path) << c.name;
  }
  // The fatal file error names the file the same way.
  ResetOstrelState();
  MessageBoxRecorder boxes;
  // The failed open supplies the path that KsStorage_Fatal puts below its message, so no other
  // storage call may come in between.
  EXPECT_EQ(KsStorage_OpenContent(KS_EDITION_94, "CP/NONE.INT"), nullptr);
  KsStorage_Fatal("Cannot open", 1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Cannot open\n\n" + ks94_folder + "/CP/NONE.INT");
  g_quitRequested = 0;
  ResetOstrelState();
  // The fixture's binding is restored before ks94 is destroyed, so storage does not keep a dead
  // pointer.
  KsStorage_BindInstallations(nullptr, nullptr, ks98_);
  OstrelVfs_Destroy(ks94);
}

// 1 is a readable file, 0 is absence, including missing parent folders, and -1 is everything that
// must not be mistaken for absence: a directory, a file used as a folder, a refused name or no
// file system.
TEST_F(StorageTest, ProbeTellsAbsenceFromTrouble) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/a/file.txt"), "x"));
  EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "A/FILE.TXT"), 1);
  EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "a"), -1);
  EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "a/none.txt"), 0);
  EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "b/c/none.txt"), 0);
  EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "a/file.txt/x"), -1);
  EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "../x"), -1);
  // The two names differ in letter case alone, so this needs a host file system that keeps such
  // files apart. "Twin.txt" matches neither of them exactly.
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/a/twin.txt"), "1"));
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/a/TWIN.TXT"), "2"));
  EXPECT_EQ(KsStorage_Probe(KS_STORAGE_USER, "a/Twin.txt"), -1);  // exists, but cannot be told apart
  EXPECT_EQ(KsStorage_ProbeVfs(nullptr, 0, "x"), -1);
}

TEST_F(StorageTest, DirectoriesListAndResolve) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/KESTRACD/MUSIC/Track02.ogg"), "12345"));
  ASSERT_TRUE(MakeHostDirectory(dir_.Path("ks98/KESTRACD/MUSIC/SUB")));
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/KESTRACD/MUSIC/SUB/inner.txt"), "i"));
  // 255 bytes is the longest file name common on Unix file systems; the entry must still be listed
  // next to the short one.
  std::string long_name(255, 'n');
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/saves/" + long_name), "l"));
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/saves/short"), "s"));
  char resolved[1024];
  // An empty path in the installation means its CD folder, spelled as it is on disk.
  ASSERT_EQ(KsStorage_ResolveDirectory(KS_STORAGE_ASSET, "", resolved, sizeof resolved), 1);
  EXPECT_STREQ(resolved, "KESTRACD");
  // "KESTRACD" has 8 characters and needs 9 bytes with the terminator.
  EXPECT_EQ(KsStorage_ResolveDirectory(KS_STORAGE_ASSET, ".", resolved, 8), 0);
  ASSERT_EQ(KsStorage_ResolveDirectory(KS_STORAGE_ASSET, "music", resolved, sizeof resolved), 1);
  EXPECT_STREQ(resolved, "KESTRACD/music");
  // No such folder exists on disk; the name stands for the user folder itself.
  EXPECT_EQ(KsStorage_IsDirectory(KS_STORAGE_USER, "Kestra Data"), 1);
  EXPECT_EQ(KsStorage_IsDirectory(KS_STORAGE_USER, "Kestra Data/SAVES"), 1);
  EXPECT_EQ(KsStorage_IsDirectory(KS_STORAGE_USER, "saves/short"), 0);
  EXPECT_EQ(KsStorage_IsDirectory(9, "saves"), 0);

  KsDirectory* music = KsStorage_OpenDirectory(KS_STORAGE_ASSET, "MUSIC");
  ASSERT_NE(music, nullptr);
  std::vector<std::string> names;
  KsDirectoryEntry entry;
  while (KsStorage_NextEntry(music, &entry))
    names.push_back(std::string(entry.name) + (entry.is_directory ? "/" : ":" + std::to_string(entry.size)));
  // The order of a directory listing depends on the host, so the names are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  // SUB is listed as an entry, but the file inside it is not: the listing covers one level.
  EXPECT_EQ(names, (std::vector<std::string>{"SUB/", "Track02.ogg:5"}));
  KsStorage_CloseDirectory(music);

  KsDirectory* saves = KsStorage_OpenDirectory(KS_STORAGE_USER, "saves");
  ASSERT_NE(saves, nullptr);
  EXPECT_EQ(saves->count, 2u);
  KsStorage_CloseDirectory(saves);
  EXPECT_EQ(KsStorage_OpenDirectory(KS_STORAGE_USER, "none"), nullptr);
  KsStorage_CloseDirectory(nullptr);

  std::vector<std::string> globbed;
  // Captures nothing, so it converts to a plain function pointer; the vector comes in through the
  // user argument.
  auto collect = [](void* user, const OstrelVfsGlobEntry* e) -> int {
    ((std::vector<std::string>*)user)->push_back(e->name);
    return 1;
  };
  ASSERT_EQ(KsStorage_Glob(KS_STORAGE_ASSET, "KESTRACD/MUSIC/track*.OGG", collect, &globbed), 1);
  EXPECT_EQ(globbed, std::vector<std::string>{"Track02.ogg"});
  EXPECT_EQ(KsStorage_Glob(KS_STORAGE_USER, "saves/*", nullptr, nullptr), 0);
}

TEST(StorageFatal, EndsTheRunThroughTheFatalRequest) {
  ResetOstrelState();
  MessageBoxRecorder boxes;
  LogCapture log;
  // With nothing bound the open fails, but it records USER and PILOT.PLT, and these are what the
  // fatal message shows.
  KsStorage_Bind(nullptr);
  KsStorage_OpenRoot(KS_STORAGE_USER, "PILOT.PLT", "rb");
  g_quitRequested = 0;
  // A null message is replaced by the default text "File operation failed".
  KsStorage_Fatal(nullptr, 3);
  EXPECT_EQ(g_quitRequested, 1) << "loops that test only the game's stop flag end too";
  EXPECT_TRUE(log.Contains("ks.files: File operation failed\n\nUSER/PILOT.PLT"));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, "Vantis");
  EXPECT_EQ(boxes.boxes()[0].text, "File operation failed\n\nUSER/PILOT.PLT");
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  EXPECT_EQ(Ostrel_QuitRequested(), 1);
  KsStorage_Fatal("second", 1);  // only the first request shows a box
  EXPECT_EQ(boxes.boxes().size(), 1u);
  // The stop flag and the Ostrel state are global and would otherwise end loops in later tests.
  g_quitRequested = 0;
  ResetOstrelState();
}

}  // namespace
