/*
 * Load writes the user lines into fresh folders, loads them and syncs the renderer; the destructor
 * shuts the renderer's copy down before the settings it was made from.
 */
#include "remaster/core/remaster_settings_fixture.h"

#include <gtest/gtest.h>

#include "port/config/config.h"
#include "remaster/core/remaster_config.h"

namespace vantis_test {

RemasterSettings::~RemasterSettings() {
  KsRemasterConfig_Shutdown();
  KsConfig_Shutdown();
}

bool RemasterSettings::Load(const std::string& user_lines) {
  folders_ = std::make_unique<ConfigFolders>();
  folders_->WriteUser("version: 1\ntexture_filtering:\n  anisotropic: false\n" + user_lines);
  char message[1024] = "";
  bool loaded = KsConfig_Load(folders_->vfs(), message, sizeof message) == 1;
  EXPECT_TRUE(loaded) << message;
  // Sync is skipped after a failed load, which then counts as two test failures.
  bool synced = loaded && KsRemasterConfig_Sync() == 1;
  EXPECT_TRUE(synced);
  return synced;
}

}  // namespace vantis_test
