/*
 * Wraps the bytes in a memory handle with a sound record over it, and frees the record before the
 * handle it uses.
 */
#include "support/framework_sound.h"

namespace vantis_test {

FrameworkSound::FrameworkSound(int32_t kind, const std::vector<uint8_t>& bytes) {
  data = xmemhdl_Data_To_Handle(bytes.data(), static_cast<uint32_t>(bytes.size()));
  sound = xsound_Alloc_Sound(data, 0, static_cast<uint32_t>(bytes.size()));
  sound->kind = kind;
}

FrameworkSound::~FrameworkSound() {
  xsound_Free_Sound(sound);
  xmemhdl_Free_Handle(data);
}

}  // namespace vantis_test
