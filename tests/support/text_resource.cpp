/*
 * Assembles each paragraph in a builder of its own, since the length word that goes before the
 * body also counts the closing zero byte.
 */
#include "support/text_resource.h"

#include "support/byte_builder.h"

namespace vantis_test {

std::vector<uint8_t> BuildTextResource(const std::vector<std::vector<std::string>>& paragraphs) {
  ByteBuilder out;
  out.U16((uint16_t)paragraphs.size());
  for (const auto& lines : paragraphs) {
    ByteBuilder body;
    for (const std::string& line : lines) body.Text(line);
    body.U8(0);
    out.U16((uint16_t)body.Size()).Bytes(body.Data());
  }
  return out.Take();
}

}  // namespace vantis_test
