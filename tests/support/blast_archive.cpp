/*
 * Fills a resource archive with looping sounds and flattens it into a string.
 */
#include "support/blast_archive.h"

#include "support/voc_writer.h"

namespace vantis_test {

std::vector<uint8_t> LoopingVoc(uint8_t first) {
  return VocWriter().RepeatStart().Data(VOC_RATE_11K, VocRamp(first, 400)).RepeatEnd().Terminator().Bytes();
}

VrfWriter BlastArchive(const std::vector<std::string>& engine_names) {
  VrfWriter vrf;
  // Types alternate from BLAS, and the index is also the ramp's start: fx5 is a VOIC entry
  // starting at 5.
  for (int i = 0; i < 72; ++i) vrf.Add(i % 2 ? "VOIC" : "BLAS", "fx" + std::to_string(i), LoopingVoc((uint8_t)i));
  for (const std::string& name : engine_names) vrf.Add("BLAS", name, LoopingVoc(200));
  return vrf;
}

std::string VrfBytes(const VrfWriter& vrf) {
  std::vector<uint8_t> bytes = vrf.Build();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace vantis_test
