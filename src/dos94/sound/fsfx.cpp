#include "dos94/sound/fsfx.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct SlotSound {
  uint8_t first, last;  // slot range
  uint8_t full_volume;
  uint32_t range;
};

const SlotSound kSlotSounds[] = {
    {0, 3, 0, 0},       {4, 6, 72, 8192},   {7, 11, 80, 10240}, {12, 12, 127, 49152}, {13, 16, 104, 24576},
    {17, 17, 72, 8192}, {18, 18, 112, 8192}, {19, 21, 127, 8192}, {22, 22, 112, 8192}, {23, 23, 96, 8192},
    {24, 26, 112, 8192}, {27, 28, 96, 8192}, {29, 35, 80, 8192}, {36, 38, 96, 8192},  {39, 41, 112, 8192},
};
const SlotSound kLaterSlots = {DOS94_FSFX_TABLE_SLOTS, DOS94_FSFX_SLOT_COUNT - 1, 112, 8192};

const SlotSound& SoundOf(int32_t slot) {
  for (const SlotSound& s : kSlotSounds)
    if (slot >= s.first && slot <= s.last) return s;
  return kLaterSlots;
}

}  // namespace

uint32_t Dos94_fsfx_FullVolume(int32_t slot) { return SoundOf(slot).full_volume; }
uint32_t Dos94_fsfx_AttenuationRange(int32_t slot) { return SoundOf(slot).range; }

uint32_t Dos94_fsfx_DistanceVolume(int32_t slot, uint32_t distance) {
  const uint32_t range = Dos94_fsfx_AttenuationRange(slot), full = Dos94_fsfx_FullVolume(slot);
  if (distance / 4 >= range) return 0;
  if (distance / 2 >= range) return full / 8;
  if (distance >= range) return full / 4;
  const uint32_t near = full / 4 + (range - distance) * (full - full / 4) / (range - range / 32);
  return std::min<uint32_t>(near, 127);
}

uint32_t Dos94_fsfx_RoughDistance(int32_t dx, int32_t dy, int32_t dz) {
  uint32_t a[3] = {(uint32_t)std::abs((int64_t)dx), (uint32_t)std::abs((int64_t)dy), (uint32_t)std::abs((int64_t)dz)};
  std::sort(a, a + 3);
  return a[2] + a[1] / 4 + a[0] / 4;
}
