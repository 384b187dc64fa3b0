// Helpers for tests of configuration documents: parsing text into a
// document that frees itself, and comparing trees node by node.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ostrel/config/config_file.h"

namespace vantis_test {

struct ConfigDocDeleter {
  void operator()(OstrelConfigFile* doc) const { OstrelConfigFile_Destroy(doc); }
};
using ConfigDoc = std::unique_ptr<OstrelConfigFile, ConfigDocDeleter>;

// Parses YAML text as if loaded from root/path (USER/config.yaml by default);
// null on failure with the error record filled when one is given.
ConfigDoc ParseYaml(const std::string& text, OstrelConfigError* err = nullptr, uint32_t root = 1,
                    const char* path = "config.yaml");

// Same types, values, keys and key order (positions are not compared).
void ExpectSameTree(const OstrelConfigNode* a, const OstrelConfigNode* b, const std::string& where = "");

}  // namespace vantis_test
