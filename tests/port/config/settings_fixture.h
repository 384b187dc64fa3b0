// Shipped configuration documents for the port's tests: the resource
// folder's config.yaml and scene defaults, read from the source tree.
#pragma once
#include <memory>
#include <string>

#include "ostrel/files/vfs.h"
#include "port/config/settings.h"
#include "support/config_fixture.h"
#include "support/temp_dir.h"

namespace vantis_test {

std::string ReadSourceFile(const std::string& relative);

// RESOURCE/config.yaml as shipped.
ConfigDoc ShippedDefaults();
// The scene renderer's shipped defaults.
KsSceneDefaults ShippedSceneDefaults();

std::unique_ptr<KsSettings> NewSettings();

// Overlays user YAML text (tagged USER/config.yaml) on the shipped defaults
// and parses the result; returns 1/0 with the message.
int ParseUserText(const std::string& user_text, KsSettings* out, std::string* message);

// A resource folder with the shipped documents and an empty user folder, with
// a file system over both for loading the configuration.
class ConfigFolders {
 public:
  ConfigFolders();
  ~ConfigFolders();
  OstrelVfs* vfs() const { return vfs_; }
  const TempDir& resources() const { return resources_; }
  const TempDir& user() const { return user_; }
  void WriteUser(const std::string& text);
  // The user's config.yaml, or "<absent>".
  std::string UserFile() const;

 private:
  TempDir resources_, user_;
  OstrelVfs* vfs_ = nullptr;
};

// The session's music as the sound system opens it at start: the user's
// arrangement loaded and handed to the MIDI back end, which from then on
// answers whether the music system plays and which arrangement's pieces it
// reads. The back end named cannot render the arrangement, so none is
// created. Leaves the configuration loaded.
::testing::AssertionResult SelectArrangement(ConfigFolders& folders, const std::string& arrangement);

}  // namespace vantis_test
