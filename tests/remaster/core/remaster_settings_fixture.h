// The renderer's settings for tests without a GPU: the shipped configuration
// with the given user lines (anisotropic filtering off, so that no sampler
// is needed), loaded and copied into the renderer.
#pragma once
#include <memory>
#include <string>

#include "settings_fixture.h"

namespace vantis_test {

class RemasterSettings {
 public:
  ~RemasterSettings();
  // Loads and syncs; false (with a test failure) when either step fails.
  bool Load(const std::string& user_lines);

 private:
  std::unique_ptr<ConfigFolders> folders_;
};

}  // namespace vantis_test
