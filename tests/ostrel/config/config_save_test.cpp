/*
 * Runs configuration loads and saves against real temporary directories, checking results, error
 * records and the files left on disk. The fixture builds a virtual file system over two
 * directories: root 1 reads and writes the user directory, root 3 reads the resource directory. A
 * document carries the root and path it came from, and a save takes its destination from them. The
 * failure test swaps in a rename function that refuses, then restores the default and saves the
 * same document again.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ostrel/config/config_file.h"
#include "ostrel/files/vfs.h"
#include "support/config_fixture.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

class ConfigFiles : public ::testing::Test {
 protected:
  // Both directories must exist before the file system is created over them. A failed creation
  // stops the test here, before a body can use a null handle.
  void SetUp() override {
    MakeHostDirectory(user_.path());
    MakeHostDirectory(resources_.path());
    OstrelVfsDesc desc = {"Fernhollow", "Vantis", nullptr, resources_.path().c_str(), user_.path().c_str(), nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
  }
  void TearDown() override {
    // The rename function is set without naming a file system, so it outlives this one. Resetting
    // it here covers a test that stops on an ASSERT before its own reset; otherwise later saves
    // would still be refused.
    OstrelVfs_SetRenameFunction(nullptr);
    OstrelVfs_Destroy(vfs_);
  }
  // Gives an empty ConfigDoc on failure, which tests as false, so callers can check the result
  // directly and read the reason from err.
  ConfigDoc Load(uint32_t root, const char* path, OstrelConfigError* err) {
    OstrelConfigFile* doc = nullptr;
    if (!OstrelConfigFile_LoadYamlEx(vfs_, root, path, &doc, err)) return ConfigDoc();
    return ConfigDoc(doc);
  }
  TempDir user_, resources_;
  OstrelVfs* vfs_ = nullptr;
};

std::string ShippedText() {
  // Binary mode keeps the line endings as stored. A file that can't be opened yields an empty
  // string, not an error.
  std::ifstream in(std::string(VANTIS_SOURCE_DIR) + "/resources/config.yaml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool RefuseRename(const char*, const char*) { return false; }

}  // namespace

TEST_F(ConfigFiles, LoadReportsMissingDirectoriesAndSyntax) {
  OstrelConfigError err;
  EXPECT_FALSE(Load(1, "config.yaml", &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_NOT_FOUND);
  EXPECT_STREQ(err.message, "configuration file not found");

  ASSERT_TRUE(MakeHostDirectory(user_.Path("folder")));
  EXPECT_FALSE(Load(1, "folder", &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_IO);
  EXPECT_STREQ(err.message, "configuration path is a directory");

  ASSERT_TRUE(WriteHostFile(user_.Path("empty.yaml"), ""));
  // An empty file is a valid document whose root is a null node, so code that reads a loaded
  // document can't assume a map.
  ConfigDoc empty = Load(1, "empty.yaml", &err);
  ASSERT_TRUE(empty) << err.message;
  EXPECT_EQ(OstrelConfigNode_Type(OstrelConfigFile_Root(empty.get())), OSTREL_CONFIG_NULL);

  ASSERT_TRUE(WriteHostFile(user_.Path("bad.yaml"), "a: 1\nb: 2\nc: [\n"));
  // The capture spans both loads below: the syntax error must be logged once under its file name,
  // the absent file not at all.
  LogCapture log;
  OstrelConfigFile* doc = nullptr;
  EXPECT_FALSE(OstrelConfigFile_LoadYaml(vfs_, 1, "bad.yaml", &doc));
  EXPECT_EQ(log.Count("ostrel.config: bad.yaml:"), 1);
  EXPECT_FALSE(OstrelConfigFile_LoadYaml(vfs_, 1, "absent.yaml", &doc));
  EXPECT_EQ(log.Count("absent.yaml"), 0) << "a missing file is not an error worth logging";

  EXPECT_FALSE(Load(1, "", &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_INVALID_ARGUMENTS);
}

TEST_F(ConfigFiles, ShippedDefaultsSurviveASaveAndReload) {
  ASSERT_TRUE(WriteHostFile(resources_.Path("config.yaml"), ShippedText()));
  OstrelConfigError err;
  ConfigDoc shipped = Load(3, "config.yaml", &err);
  ASSERT_TRUE(shipped) << err.message;
  // The same tree tagged as the user's file.
  ConfigDoc user = ParseYaml(ShippedText(), &err, 1, "config.yaml");
  ASSERT_TRUE(user);
  ASSERT_TRUE(OstrelConfigFile_SaveYaml(vfs_, user.get(), &err)) << err.message;
  ConfigDoc back = Load(1, "config.yaml", &err);
  ASSERT_TRUE(back) << err.message;
  // The trees are compared, not the text, so a save may change layout or drop comments as long as
  // the values survive.
  ExpectSameTree(OstrelConfigFile_Root(shipped.get()), OstrelConfigFile_Root(back.get()));
  EXPECT_FALSE(HostPathExists(user_.Path("config.yaml.tmp")));
}

TEST_F(ConfigFiles, SaveRefusesTheResourceRoot) {
  ASSERT_TRUE(WriteHostFile(resources_.Path("config.yaml"), "version: 1\n"));
  OstrelConfigError err;
  ConfigDoc shipped = Load(3, "config.yaml", &err);
  ASSERT_TRUE(shipped);
  // The listing is taken before the attempt, so a stray temporary file in the resource directory
  // would also show up as a difference.
  TreeSnapshot before = SnapshotTree(resources_.path());
  EXPECT_FALSE(OstrelConfigFile_SaveYaml(vfs_, shipped.get(), &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_INVALID_ARGUMENTS);
  EXPECT_STREQ(err.message, "invalid configuration save arguments");
  EXPECT_EQ(SnapshotTree(resources_.path()).listing, before.listing);
}

TEST_F(ConfigFiles, FailedSaveKeepsThePreviousFile) {
  ASSERT_TRUE(WriteHostFile(user_.Path("config.yaml"), "version: 1\nmusic:\n  backend: \"fm4\"\n"));
  ConfigDoc doc = ParseYaml("version: 1\nmusic:\n  backend: \"sc55\"\n");
  // With the rename refused, the new text can't replace the old file. The save must report it,
  // leave "fm4" in place and clean up its temporary file.
  OstrelVfs_SetRenameFunction(RefuseRename);
  OstrelConfigError err;
  EXPECT_FALSE(OstrelConfigFile_SaveYaml(vfs_, doc.get(), &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_IO);
  EXPECT_STREQ(err.message, "Could not save your settings. Try again.");
  EXPECT_EQ(err.root, 1u);
  EXPECT_STREQ(err.path, "config.yaml");
  std::string text;
  ASSERT_TRUE(ReadHostFile(user_.Path("config.yaml"), &text));
  EXPECT_EQ(text, "version: 1\nmusic:\n  backend: \"fm4\"\n");
  EXPECT_FALSE(HostPathExists(user_.Path("config.yaml.tmp")));

  OstrelVfs_SetRenameFunction(nullptr);
  // The same document is saved again, which shows that a failed save leaves it usable and that a
  // retry needs no reload.
  ASSERT_TRUE(OstrelConfigFile_SaveYaml(vfs_, doc.get(), &err)) << err.message;
  ASSERT_TRUE(ReadHostFile(user_.Path("config.yaml"), &text));
  EXPECT_EQ(text, "version: 1\nmusic:\n  backend: \"sc55\"\n");
}
