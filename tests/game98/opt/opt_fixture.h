// The fixture of the OPT runtime's tests: storage over scratch folders, an
// open render-asset mission, the flight handle memory recording the size of
// every block it hands out, the flight renderer's own entries registered
// with its capacities zeroed, and the runtime's module state put back when a
// test ends.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game98/flight/storage_folders.h"
#include "game98/opt/opt_model.h"
#include "port/services/legacy_services.h"
#include "support/ostrel_fixture.h"

namespace vantis_test {

class OptRuntime : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  bool Put(const std::string& name, const std::vector<uint8_t>& bytes);
  // Loads a runtime model through the runtime; 0 on failure. The test frees it.
  uint16_t Load(const std::string& name);
  static OptModelHandle* Model(uint16_t handle) { return (OptModelHandle*)Memory_LockHandle(handle); }
  // The size of a live handle's block.
  static size_t BlockSize(uint16_t handle);
  // The number the handle memory would hand out next.
  static uint16_t NextHandle();
  std::string LastBox() const { return boxes_.boxes().empty() ? "" : boxes_.boxes().back().text; }

  StorageFolders folders_;
  MessageBoxRecorder boxes_;
  std::vector<uint16_t> handles_;
  int32_t savedDepth_ = 0, savedQuality_ = 0;
  int32_t savedCapacities_[2] = {};
};

}  // namespace vantis_test
