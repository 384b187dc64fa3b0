// Builds TEXT resources for tests: a paragraph count, then per paragraph a
// length word and its lines, each ended by a zero byte, with one more zero
// byte (an empty line) ending the paragraph.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantis_test {

std::vector<uint8_t> BuildTextResource(const std::vector<std::vector<std::string>>& paragraphs);

}  // namespace vantis_test
