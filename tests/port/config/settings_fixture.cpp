/*
 * Reads the shipped YAML documents from the source tree and turns them into the inputs the
 * settings parser takes. ParseUserText overlays user text on config.yaml, then passes the merged
 * document and the scene defaults to KsSettings_Parse. ConfigFolders instead copies the same
 * documents into a temporary folder behind a file system, and SelectArrangement loads the
 * configuration through that.
 */
#include "settings_fixture.h"

#include <fstream>
#include <sstream>

#include "ostrel/config/scene_settings.h"
#include "port/config/config.h"
#include "port/music/midi_backend.h"

namespace vantis_test {

std::string ReadSourceFile(const std::string& relative) {
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
  // string, so the failure shows only in what the caller does with the text.
  std::ifstream in(std::string(VANTIS_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ConfigDoc ShippedDefaults() {
  OstrelConfigError err;
  // Root 3 is the one that error messages print as RESOURCE.
  ConfigDoc doc = ParseYaml(ReadSourceFile("resources/config.yaml"), &err, 3, "config.yaml");
  EXPECT_TRUE(doc) << err.message << " at " << err.line;
  return doc;
}

KsSceneDefaults ShippedSceneDefaults() {
  KsSceneDefaults scene = {};
  OstrelConfigError err;
  ConfigDoc doc = ParseYaml(ReadSourceFile("resources/ostrel/scene3d_defaults.yaml"), &err, 3, "ostrel/scene3d_defaults.yaml");
  EXPECT_TRUE(doc) << err.message;
  EXPECT_TRUE(OstrelSceneSettings_Load(OstrelConfigFile_Root(doc.get()), &scene.ssao, &scene.shadows, &scene.tonemap, &err))
      << err.message;
  return scene;
}

std::unique_ptr<KsSettings> NewSettings() { return std::unique_ptr<KsSettings>(new KsSettings()); }

int ParseUserText(const std::string& user_text, KsSettings* out, std::string* message) {
  ConfigDoc defaults = ShippedDefaults();
  OstrelConfigError err;
  ConfigDoc user = ParseYaml(user_text, &err);
  if (!user) {
    *message = "user text does not parse: " + std::string(err.message);
    return 0;
  }
  OstrelConfigFile* merged = nullptr;
  if (!OstrelConfigFile_Overlay(defaults.get(), user.get(), &merged, &err)) return 0;
  // merged_doc holds the merged tree until the function returns, while the parser works on the raw
  // pointer.
  ConfigDoc merged_doc(merged);
  KsSceneDefaults scene = ShippedSceneDefaults();
  char text[1024] = "";
  int ok = KsSettings_Parse(merged, &scene, out, text, sizeof text);
  *message = text;
  return ok;
}

ConfigFolders::ConfigFolders() {
  EXPECT_TRUE(WriteHostFile(resources_.Path("config.yaml"), ReadSourceFile("resources/config.yaml")));
  EXPECT_TRUE(WriteHostFile(resources_.Path("ostrel/scene3d_defaults.yaml"),
                            ReadSourceFile("resources/ostrel/scene3d_defaults.yaml")));
  MakeHostDirectory(user_.path());
  OstrelVfsDesc desc = {"Fernhollow", "Vantis", nullptr, resources_.path().c_str(), user_.path().c_str(), nullptr};
  vfs_ = OstrelVfs_Create(&desc);
  EXPECT_NE(vfs_, nullptr);
}

// The file system goes first: the temporary folders are members, so they are destroyed only after
// this body has run.
ConfigFolders::~ConfigFolders() { OstrelVfs_Destroy(vfs_); }

void ConfigFolders::WriteUser(const std::string& text) { EXPECT_TRUE(WriteHostFile(user_.Path("config.yaml"), text)); }

std::string ConfigFolders::UserFile() const {
  std::string text;
  if (!ReadHostFile(user_.Path("config.yaml"), &text)) return "<absent>";
  return text;
}

::testing::AssertionResult SelectArrangement(ConfigFolders& folders, const std::string& arrangement) {
  // adlb is paired with sc55 and every other arrangement with adlib, so a null result from the
  // creation below is the success case.
  const char* backend = arrangement == "adlb" ? "sc55" : "adlib";
  folders.WriteUser("version: 1\nmusic:\n  arrangement: \"" + arrangement + "\"\n  backend: \"" + backend + "\"\n");
  char message[256] = "";
  if (KsConfig_Load(folders.vfs(), message, sizeof message) != 1) return ::testing::AssertionFailure() << message;
  if (KsMidiBackend_Create(message, sizeof message)) return ::testing::AssertionFailure() << "a back end was created";
  return ::testing::AssertionSuccess();
}

}  // namespace vantis_test
