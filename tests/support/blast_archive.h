// The flight's blast archive as the installations hold it: a resource map,
// 72 effects and voices ("BLAS" and "VOIC" entries), then the engine loops
// under the names given. Every sound is a VOC that repeats until stopped.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/vrf_writer.h"

namespace vantis_test {

// A short ramp from `first` in a section that repeats without end.
std::vector<uint8_t> LoopingVoc(uint8_t first);

VrfWriter BlastArchive(const std::vector<std::string>& engine_names = {"ksenglp", "tnenglp", "pkenglp"});

// A library's bytes as one string, for the installation trees.
std::string VrfBytes(const VrfWriter& vrf);

}  // namespace vantis_test
