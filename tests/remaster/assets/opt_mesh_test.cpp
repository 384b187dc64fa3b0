// The OPT mesh policy: the alpha-override database's schema and rules, and
// which overrides a model source hands to the conversion.
#include "remaster/assets/opt_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/files/vfs.h"
#include "port/present/render_assets.h"
#include "support/opt_writer.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// Gives each test a temporary resource folder with its own VFS. Load writes and reads the override
// database, and BuildCraft then converts a small craft under a chosen name, so that its success or
// message shows which overrides were applied.
class OptMeshPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    // The policy state is global and outlives a test, so it is reset before the VFS is made and
    // again before it is destroyed.
    KsOptMesh_Shutdown();
    const std::string user = dir.Path("user");
    MakeHostDirectory(user);
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", nullptr, dir.path().c_str(), user.c_str(), nullptr};
    vfs = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs, nullptr);
  }
  void TearDown() override {
    KsOptMesh_Shutdown();
    OstrelVfs_Destroy(vfs);
  }
  // Writes the database and loads it afresh; the message is kept.
  int Load(const std::string& yaml) {
    // Without the reset, Init would repeat an earlier failure instead of reading the new file.
    KsOptMesh_Shutdown();
    WriteHostFile(dir.Path("opt_alpha_overrides.yaml"), yaml);
    return KsOptMesh_Init(vfs, message, sizeof message);
  }
  // Builds the two-mesh craft registered under `name`; 1 or 0 with the message.
  int BuildCraft(const char* name) {
    // The source record is filled by hand and never registered. The bytes are the same for each
    // name, so a different outcome comes from the overrides matched by that name.
    KsRenderAssetSource source = {};
    source.handle = 7;
    source.kind = KS_ASSET_OPT_MODEL;
    source.registry_edition = 98;
    std::snprintf(source.name, sizeof source.name, "%s", name);
    source.data = craft.data();
    source.size = craft.size();
    OstrelFlightModel model = {};
    int ok = KsOptMesh_Build(&source, &policy, &model, message, sizeof message);
    if (ok) {
      EXPECT_EQ(model.componentCount, 2u);
      EXPECT_EQ(model.bridgeComponent, 1);
    } else {
      EXPECT_EQ(model.vertices, nullptr) << "a failed build leaves the model zero";
    }
    // Called after a failure too, where the model has been checked to be zero.
    Ostrel_FlightModelFree(&model);
    return ok;
  }
  // The names stand in single quotes, in which YAML keeps a backslash as it is. The extra text
  // must be whole lines, indented by four spaces and ended by a newline.
  static std::string Item(const std::string& model, const std::string& texture, const std::string& mode,
                          const std::string& extra = "") {
    return "  - model: '" + model + "'\n    texture: '" + texture + "'\n    mode: " + mode + "\n" + extra;
  }
  TempDir dir;
  OstrelVfs* vfs = nullptr;
  char message[256] = "";
  KsOptMeshPolicy policy = {{45.0f, 1.0f, 2.0f, 1.5f}};
  std::vector<uint8_t> craft = OptTwoMeshCraft();
};

TEST_F(OptMeshPolicy, SchemaAndEntryRules) {
  std::string many = "version: 1\nmaterials:\n";
  // The names differ because a repeated model and texture pair would be refused as a duplicate.
  // 256 items is the largest list accepted; one more is a schema error.
  for (int i = 0; i < 256; ++i) many += Item("m" + std::to_string(i), "t", "opaque");
  struct Case {
    const char* name;
    std::string yaml;
    // The text tells the stage that refused the file. Schema covers the version, the list and its
    // length; entry covers a missing name, an unknown mode or a cutoff that is not a number; value
    // covers a cutoff above 1 or a name that is too long.
    const char* message;  // empty: valid
  };
  const Case cases[] = {
      {"empty list", "version: 1\nmaterials: []\n", ""},
      {"256 items", many, ""},
      {"257 items", many + Item("m256", "t", "opaque"), "invalid OPT alpha override database schema"},
      {"version 2", "version: 2\nmaterials: []\n", "invalid OPT alpha override database schema"},
      {"version as text", "version: '1'\nmaterials: []\n", "invalid OPT alpha override database schema"},
      {"no materials", "version: 1\n", "invalid OPT alpha override database schema"},
      {"not a map", "- 1\n", "invalid OPT alpha override database schema"},
      {"unknown mode", "version: 1\nmaterials:\n" + Item("a", "t", "glass"), "invalid OPT alpha override entry"},
      {"empty model", "version: 1\nmaterials:\n" + Item("", "t", "mask"), "invalid OPT alpha override entry"},
      {"boolean cutoff", "version: 1\nmaterials:\n" + Item("a", "t", "mask", "    alpha_cutoff: true\n"),
       "invalid OPT alpha override entry"},
      {"integer cutoff 1", "version: 1\nmaterials:\n" + Item("a", "t", "mask", "    alpha_cutoff: 1\n"), ""},
      {"cutoff 1.5", "version: 1\nmaterials:\n" + Item("a", "t", "mask", "    alpha_cutoff: 1.5\n"),
       "invalid OPT alpha override value"},
      {"texture of 64 characters", "version: 1\nmaterials:\n" + Item("a", std::string(64, 'x'), "mask"),
       "invalid OPT alpha override value"},
      {"case and slashes repeat an item",
       "version: 1\nmaterials:\n" + Item("ships\\a.opt", "Skin", "mask") + Item("SHIPS/A.OPT", "skin", "blend"),
       "duplicate OPT alpha override"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.yaml), c.message[0] ? 0 : 1);
    // A valid file must also leave the message empty, so text from the case before may not linger.
    EXPECT_EQ(std::string(message), c.message[0] ? std::string("RESOURCE/opt_alpha_overrides.yaml: ") + c.message : "");
  }
  EXPECT_EQ(Load(many), 1);
  EXPECT_EQ(KsOptMesh_OverrideCount(), 256u);
}

// A file that is not YAML at all (binary bytes) is refused with its place
// and the parser's reason, the file named.
TEST_F(OptMeshPolicy, ABinaryFileIsNamedWithTheCause) {
  EXPECT_EQ(Load(std::string("version: 1\n\x01\x02\xff\x00binary", 20)), 0);
  EXPECT_STREQ(message, "RESOURCE/opt_alpha_overrides.yaml:2:1: control characters are not allowed");
}

TEST_F(OptMeshPolicy, AFailedLoadHoldsUntilShutdown) {
  // Bad arguments are not kept as the result: the next call still looks for the file and reports a
  // different cause.
  EXPECT_EQ(KsOptMesh_Init(nullptr, message, sizeof message), 0);
  EXPECT_STREQ(message, "invalid OPT mesh initialization arguments");
  // No file at all: the message names the file and the cause.
  EXPECT_EQ(KsOptMesh_Init(vfs, message, sizeof message), 0);
  EXPECT_STREQ(message, "RESOURCE/opt_alpha_overrides.yaml:0:0: configuration file not found");
  // A good file written afterwards is not read until the state is reset;
  // the first failure is given again.
  WriteHostFile(dir.Path("opt_alpha_overrides.yaml"), "version: 1\nmaterials: []\n");
  EXPECT_EQ(KsOptMesh_Init(vfs, message, sizeof message), 0);
  EXPECT_STREQ(message, "RESOURCE/opt_alpha_overrides.yaml:0:0: configuration file not found");
  // A failed load does not count as an empty database; building is refused until a load succeeds.
  EXPECT_EQ(BuildCraft("ships/a.opt"), 0);
  EXPECT_STREQ(message, "OPT mesh asset policy is not initialized");
  KsOptMesh_Shutdown();
  EXPECT_EQ(KsOptMesh_Init(vfs, message, sizeof message), 1);
  // The message still held the text of the refused build, so this shows that a successful load
  // clears it.
  EXPECT_STREQ(message, "");
  EXPECT_EQ(BuildCraft("ships/a.opt"), 1) << message;
}

// A "blend" override of a texture without alpha values is refused by the
// conversion, which shows that the override reached it.
TEST_F(OptMeshPolicy, OverridesMatchTheNormalisedNameWithAndWithoutTheCdFolder) {
  // The entry is written with a backslash and without the CD folder, yet it matches the prefixed
  // source name in the next line.
  ASSERT_EQ(Load("version: 1\nmaterials:\n" + Item("ships\\craft.opt", "skin_a", "blend")), 1) << message;
  EXPECT_EQ(BuildCraft("kestracd/ships/craft.opt"), 0);
  EXPECT_STREQ(message, "invalid alpha override for texture 'skin_a'");
  EXPECT_EQ(BuildCraft("ships/craft.opt"), 0);
  EXPECT_EQ(BuildCraft("ships/other.opt"), 1) << "another model's overrides do not apply";
  EXPECT_EQ(BuildCraft("other/ships/craft.opt"), 1) << "only the CD folder is dropped";

  // The prefixed and the bare entry are two items, and both apply, in order.
  ASSERT_EQ(Load("version: 1\nmaterials:\n" + Item("KESTRACD/ships/craft.opt", "skin_a", "opaque") +
                 Item("ships/craft.opt", "skin_a", "opaque")),
            1)
      << message;
  // The prefixed source collects both entries, giving two overrides for one texture, which the
  // conversion refuses. The database accepts the pair because the two model names differ by more
  // than case or slashes.
  EXPECT_EQ(BuildCraft("kestracd/ships/craft.opt"), 0);
  EXPECT_STREQ(message, "duplicate alpha override 'SKIN_A'");
  EXPECT_EQ(BuildCraft("ships/craft.opt"), 1) << "the bare name matches the bare entry only";
}

TEST_F(OptMeshPolicy, BuildArgumentsAreChecked) {
  ASSERT_EQ(Load("version: 1\nmaterials: []\n"), 1);
  OstrelFlightModel model = {};
  KsRenderAssetSource image = {};
  // The bytes are a valid craft, so the wrong kind alone causes the refusal.
  image.kind = KS_ASSET_IMAGE;
  image.data = craft.data();
  image.size = craft.size();
  EXPECT_EQ(KsOptMesh_Build(&image, &policy, &model, message, sizeof message), 0);
  EXPECT_STREQ(message, "invalid OPT build arguments");
  EXPECT_EQ(KsOptMesh_Build(nullptr, &policy, &model, message, sizeof message), 0);
  KsRenderAssetSource damaged = image;
  damaged.kind = KS_ASSET_OPT_MODEL;
  // With the right kind the arguments pass, and the conversion itself fails on a craft cut to 12
  // bytes. The test asks just for some text, as the wording belongs to the conversion.
  damaged.size = 12;
  EXPECT_EQ(KsOptMesh_Build(&damaged, &policy, &model, message, sizeof message), 0);
  EXPECT_NE(message[0], '\0') << "the conversion's own reason";
  EXPECT_EQ(model.vertices, nullptr);
}

}  // namespace
