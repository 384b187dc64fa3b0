/*
 * Loads YAML text into a configuration document that its smart pointer frees, and compares two
 * node trees by walking them in step. The comparison recurses through maps and sequences and grows
 * a path on the way down, so a failure names the node that differs.
 */
#include "support/config_fixture.h"

#include <cstring>

namespace vantis_test {

ConfigDoc ParseYaml(const std::string& text, OstrelConfigError* err, uint32_t root, const char* path) {
  OstrelConfigError local;
  OstrelConfigFile* doc = nullptr;
  // The loader gets an error record even when the caller passes none; `local` takes it then and is
  // dropped.
  if (!OstrelConfigFile_LoadYamlText(text.data(), text.size(), root, path, &doc, err ? err : &local)) return ConfigDoc();
  return ConfigDoc(doc);
}

void ExpectSameTree(const OstrelConfigNode* a, const OstrelConfigNode* b, const std::string& where) {
  // A failed ASSERT leaves only this call, so the caller's loop goes on with the next sibling.
  ASSERT_EQ(OstrelConfigNode_Type(a), OstrelConfigNode_Type(b)) << "at '" << where << "'";
  switch (OstrelConfigNode_Type(a)) {
    case OSTREL_CONFIG_BOOL:
      EXPECT_EQ(OstrelConfigNode_Bool(a, -1), OstrelConfigNode_Bool(b, -1)) << where;
      break;
    case OSTREL_CONFIG_INT:
      EXPECT_EQ(OstrelConfigNode_Int(a, -1), OstrelConfigNode_Int(b, -1)) << where;
      break;
    case OSTREL_CONFIG_FLOAT: {
      double x = OstrelConfigNode_Float(a, 0), y = OstrelConfigNode_Float(b, 0);
      // Compares bits, not values: 0.0 and -0.0 differ, and a NaN equals its own copy.
      EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << where << ": " << x << " vs " << y;
      break;
    }
    case OSTREL_CONFIG_STRING:
      EXPECT_STREQ(OstrelConfigNode_String(a, nullptr), OstrelConfigNode_String(b, nullptr)) << where;
      break;
    case OSTREL_CONFIG_MAP:
      ASSERT_EQ(OstrelConfigNode_MapCount(a), OstrelConfigNode_MapCount(b)) << where;
      for (uint64_t i = 0; i < OstrelConfigNode_MapCount(a); i++) {
        // Keys are compared by position, so {a, b} against {b, a} fails.
        std::string key = OstrelConfigNode_MapKeyAt(a, i);
        EXPECT_EQ(key, OstrelConfigNode_MapKeyAt(b, i)) << where;
        ExpectSameTree(OstrelConfigNode_MapValueAt(a, i), OstrelConfigNode_MapValueAt(b, i), where + "." + key);
      }
      break;
    case OSTREL_CONFIG_SEQUENCE:
      ASSERT_EQ(OstrelConfigNode_SequenceCount(a), OstrelConfigNode_SequenceCount(b)) << where;
      for (uint64_t i = 0; i < OstrelConfigNode_SequenceCount(a); i++)
        ExpectSameTree(OstrelConfigNode_SequenceGet(a, i), OstrelConfigNode_SequenceGet(b, i),
                       where + "[" + std::to_string(i) + "]");
      break;
    default:
      break;
  }
}

}  // namespace vantis_test
