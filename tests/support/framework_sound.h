// A framework sound record of a kind over given bytes, in the framework's
// list of sounds, where the game sound layer finds the front end's sounds.
#pragma once
#include <cstdint>
#include <vector>

#include "varnel/xmemhdl.h"
#include "varnel/xsound.h"

namespace vantis_test {

struct FrameworkSound {
  VarnelSound* sound = nullptr;
  VarnelHandle data = 0;
  FrameworkSound(int32_t kind, const std::vector<uint8_t>& bytes);
  ~FrameworkSound();
  FrameworkSound(const FrameworkSound&) = delete;
  FrameworkSound& operator=(const FrameworkSound&) = delete;
};

}  // namespace vantis_test
