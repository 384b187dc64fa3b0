/*
 * Builds the FM4 driver's constant tables at compile time. Operator and tone records are packed
 * into 12-byte tones: each of the 128 programs picks a family record and each of the 39 drum
 * entries a drum record, and BuildBanks writes the plain tone to bank 0 and a slightly altered one
 * to bank 1. The note tables work as a chain, in which a shifted note number gives a block and a
 * row, and the row gives a frequency number. Static assertions pin some packed bytes and drum
 * entries, so an edit that moves them stops the build.
 */
#include "sonary/backends/fm4_data.h"

#include <array>

namespace {

// These are the top four bits of operator register 0x20. The low four hold the frequency
// multiplier, so kKsr | 2 is key-scale rate at twice the channel frequency.
constexpr uint8_t kAm = 0x80, kVib = 0x40, kHold = 0x20, kKsr = 0x10;

// One operator as its fields: register 0x20 flags (tremolo, vibrato,
// sustaining, key-scale rate, multiplier), key scaling, loudness (63
// loudest), attack, decay, sustain level, release, waveform and velocity
// sensitivity.
struct OpSpec {
  uint8_t flags, ksl, loud, attack, decay, sustain, release, wave, sens;
};

struct ToneSpec {
  OpSpec mod, car;
  uint8_t feedback, additive, note_time;
};

// Nothing is masked, so each field must fit its bits or it spills into its neighbour: ksl 0..3,
// loud 0..63, the four envelope fields 0..15, wave 0..7, sens 0..31. The piano carrier gives 2 <<
// 6 | 14 = 0x8e, then attack 11 and decay 1 as ~0xb1 = 0x4e.
constexpr void PutOp(uint8_t* b, const OpSpec& o) {
  b[0] = o.flags;
  b[1] = (uint8_t)(o.ksl << 6 | o.loud);
  b[2] = (uint8_t)~(o.attack << 4 | o.decay);
  b[3] = (uint8_t)~(o.sustain << 4 | o.release);
  b[4] = (uint8_t)(o.wave | o.sens << 3);
}

// The feedback must stay within 0..7 and additive within 0..1, so that byte 10 leaves bits 4 and 5
// clear for the output bits the driver adds.
constexpr void PutTone(uint8_t* b, const ToneSpec& t) {
  PutOp(b, t.mod);
  PutOp(b + 5, t.car);
  b[10] = (uint8_t)(t.feedback << 1 | t.additive);
  b[11] = t.note_time;
}

// The second bank sounds each note with a slightly brighter modulator and
// one step less feedback, so the two sides of a note differ a little.
constexpr ToneSpec SecondBank(ToneSpec t) {
  // Both changes stop at the end of their range. The piano's modulator goes from 35 to 38 and its
  // feedback from 7 to 6, while the snare's modulator stays at 63 and the organ's feedback at 0.
  t.mod.loud = (uint8_t)(t.mod.loud + 3 > 63 ? 63 : t.mod.loud + 3);
  t.feedback = (uint8_t)(t.feedback ? t.feedback - 1 : 0);
  return t;
}

constexpr OpSpec Op(uint8_t flags, uint8_t ksl, uint8_t loud, uint8_t attack, uint8_t decay, uint8_t sustain,
                    uint8_t release, uint8_t wave, uint8_t sens) {
  return OpSpec{flags, ksl, loud, attack, decay, sustain, release, wave, sens};
}

// Instrument families. Carriers mostly run at twice the channel frequency:
// the driver's note tables place every note an octave down.
enum Family : uint8_t {
  // The values index kFamily, so both must keep the same order. A family added here without a row
  // there still compiles and leaves an all-zero tone at the table's end.
  kPiano, kEPiano, kHarpsichord, kBell, kMallet, kOrgan, kGuitar, kDistortion, kBass, kSynthBass,
  kStrings, kPizzicato, kTimpani, kChoir, kHit, kBrass, kReed, kSax, kFlute, kSquare, kSaw, kPad,
  kSweep, kPluck, kWood, kNoise, kReverse, kFamilies
};

// The driver adds (sens + 1) / 32 of the velocity curve's value to loud. The carriers, at 31, take
// it whole, while a modulator at 4 takes 5/32, so a harder note grows much louder but only a
// little brighter.
constexpr ToneSpec kFamily[kFamilies] = {
    /* piano */ {Op(kKsr | 2, 2, 35, 15, 15, 3, 2, 0, 6), Op(kKsr | 2, 2, 14, 11, 1, 7, 5, 0, 31), 7, 0, 0x23},
    /* electric piano */ {Op(kKsr | 14, 1, 28, 15, 7, 15, 5, 0, 4), Op(kKsr | 2, 1, 20, 15, 2, 8, 5, 0, 31), 1, 0, 0x23},
    /* harpsichord */ {Op(kKsr | 6, 1, 40, 15, 3, 6, 4, 0, 4), Op(kKsr | 2, 1, 18, 15, 3, 9, 5, 0, 31), 6, 0, 0x1c},
    /* bell */ {Op(kKsr | 7, 0, 36, 15, 3, 10, 4, 0, 4), Op(kKsr | 2, 0, 20, 15, 3, 15, 4, 0, 31), 2, 0, 0x30},
    /* mallet */ {Op(kKsr | 4, 0, 30, 15, 6, 15, 6, 0, 4), Op(kKsr | 2, 0, 20, 15, 5, 15, 5, 0, 31), 3, 0, 0x14},
    /* organ */ {Op(kHold | 2, 0, 40, 15, 0, 0, 8, 0, 20), Op(kHold | 4, 0, 24, 15, 0, 0, 8, 0, 31), 0, 1, 0x40},
    /* guitar */ {Op(kKsr | 2, 1, 38, 15, 4, 6, 5, 0, 4), Op(kKsr | 2, 1, 16, 15, 2, 10, 6, 0, 31), 5, 0, 0x20},
    /* distortion */ {Op(kHold | kKsr | 2, 0, 44, 15, 1, 2, 4, 1, 4), Op(kHold | kKsr | 2, 0, 18, 15, 1, 3, 6, 1, 31), 7, 0, 0x30},
    /* bass */ {Op(kKsr | 1, 1, 36, 15, 5, 8, 6, 0, 4), Op(kKsr | 2, 1, 14, 15, 3, 9, 7, 0, 31), 4, 0, 0x18},
    /* synth bass */ {Op(kKsr | 1, 0, 44, 15, 3, 6, 6, 0, 4), Op(kKsr | 2, 0, 14, 15, 2, 8, 7, 0, 31), 6, 0, 0x18},
    /* strings */ {Op(kVib | kHold | 2, 0, 30, 7, 1, 3, 5, 0, 4), Op(kVib | kHold | 2, 0, 18, 7, 0, 2, 6, 0, 31), 3, 0, 0x40},
    /* pizzicato */ {Op(kKsr | 2, 0, 30, 15, 5, 8, 6, 0, 4), Op(kKsr | 2, 0, 16, 15, 4, 12, 6, 0, 31), 3, 0, 0x10},
    /* timpani */ {Op(kKsr | 1, 0, 24, 15, 4, 8, 5, 0, 4), Op(kKsr | 1, 0, 14, 15, 3, 12, 5, 0, 31), 2, 0, 0x20},
    /* choir */ {Op(kVib | kHold | 2, 0, 20, 6, 1, 4, 5, 0, 4), Op(kVib | kHold | 2, 0, 18, 6, 0, 2, 5, 0, 31), 1, 0, 0x40},
    /* orchestra hit */ {Op(kKsr | 4, 0, 44, 15, 2, 6, 5, 0, 4), Op(kKsr | 2, 0, 14, 15, 2, 10, 4, 0, 31), 6, 0, 0x10},
    /* brass */ {Op(kHold | 2, 0, 40, 12, 2, 4, 6, 0, 8), Op(kHold | 2, 0, 16, 12, 1, 2, 6, 0, 31), 5, 0, 0x40},
    /* reed: a modulator at twice the carrier gives odd harmonics */
    {Op(kVib | kHold | 4, 0, 36, 13, 1, 3, 6, 0, 6), Op(kVib | kHold | 2, 0, 18, 13, 0, 2, 6, 0, 31), 2, 0, 0x40},
    /* sax */ {Op(kVib | kHold | 2, 0, 40, 13, 2, 3, 6, 0, 8), Op(kVib | kHold | 2, 0, 16, 12, 1, 2, 6, 0, 31), 4, 0, 0x40},
    /* flute */ {Op(kVib | kHold | 2, 0, 18, 10, 1, 4, 6, 0, 4), Op(kVib | kHold | 2, 0, 18, 10, 0, 1, 6, 0, 31), 1, 0, 0x40},
    /* square lead */ {Op(kHold | 2, 0, 10, 15, 0, 0, 6, 0, 0), Op(kHold | 2, 0, 18, 15, 0, 1, 6, 6, 31), 0, 0, 0x40},
    /* saw lead */ {Op(kHold | 2, 0, 46, 15, 0, 1, 6, 0, 4), Op(kHold | 2, 0, 16, 15, 0, 1, 6, 0, 31), 7, 0, 0x40},
    /* pad */ {Op(kVib | kHold | 2, 0, 26, 5, 1, 3, 4, 0, 4), Op(kVib | kHold | 2, 0, 18, 5, 0, 2, 4, 0, 31), 2, 0, 0x50},
    /* sweep */ {Op(kAm | kVib | kHold | 2, 0, 32, 4, 1, 4, 4, 0, 4), Op(kVib | kHold | 2, 0, 18, 5, 0, 2, 4, 0, 31), 4, 0, 0x50},
    /* pluck */ {Op(kKsr | 3, 1, 40, 15, 5, 8, 5, 0, 4), Op(kKsr | 2, 1, 16, 15, 3, 11, 5, 0, 31), 6, 0, 0x18},
    /* wood */ {Op(kKsr | 1, 0, 30, 15, 8, 15, 8, 0, 4), Op(kKsr | 2, 0, 14, 15, 7, 15, 7, 0, 31), 5, 0, 0x08},
    /* noise */ {Op(kHold | 15, 0, 63, 10, 2, 4, 4, 0, 0), Op(kHold | 1, 0, 20, 9, 2, 6, 4, 0, 31), 7, 0, 0x30},
    /* reverse cymbal */ {Op(kHold | 15, 0, 63, 4, 0, 0, 8, 0, 0), Op(kHold | 12, 0, 20, 4, 0, 0, 8, 0, 31), 7, 0, 0x30},
};

// The family of each General MIDI program, eight to a row.
constexpr uint8_t kProgramFamily[128] = {
    kPiano, kPiano, kPiano, kPiano, kEPiano, kEPiano, kHarpsichord, kHarpsichord,
    kBell, kBell, kBell, kMallet, kMallet, kMallet, kBell, kPluck,
    kOrgan, kOrgan, kOrgan, kOrgan, kOrgan, kReed, kReed, kReed,
    kGuitar, kGuitar, kGuitar, kGuitar, kGuitar, kDistortion, kDistortion, kGuitar,
    kBass, kBass, kBass, kBass, kSynthBass, kSynthBass, kSynthBass, kSynthBass,
    kStrings, kStrings, kStrings, kStrings, kStrings, kPizzicato, kPluck, kTimpani,
    kStrings, kStrings, kPad, kPad, kChoir, kChoir, kChoir, kHit,
    kBrass, kBrass, kBrass, kBrass, kBrass, kBrass, kBrass, kBrass,
    kSax, kSax, kSax, kSax, kReed, kReed, kReed, kReed,
    kFlute, kFlute, kFlute, kFlute, kFlute, kFlute, kFlute, kFlute,
    kSquare, kSaw, kFlute, kFlute, kSaw, kChoir, kSaw, kSaw,
    kPad, kPad, kPad, kPad, kPad, kPad, kPad, kPad,
    kSweep, kSweep, kSweep, kSweep, kSweep, kSweep, kSweep, kSweep,
    kPluck, kPluck, kPluck, kPluck, kMallet, kReed, kStrings, kReed,
    kBell, kMallet, kMallet, kWood, kWood, kTimpani, kWood, kReverse,
    kNoise, kNoise, kNoise, kNoise, kNoise, kNoise, kNoise, kNoise,
};

enum Drum : uint8_t {
  kKick, kSideStick, kSnare, kClap, kTom, kHiHat, kOpenHat, kCymbal, kRide, kCowbell, kWoodBlock, kShaker,
  kTriangle, kDrums
};

// No entry sets kHold and each sustain number is 15, the lowest level, so a drum dies away by
// itself even while its note is held. With sens 0, velocity adds at most 1 to a modulator's
// loudness.
constexpr ToneSpec kDrum[kDrums] = {
    /* kick */ {Op(kKsr | 1, 0, 26, 15, 10, 15, 10, 0, 0), Op(kKsr | 2, 0, 12, 15, 6, 15, 6, 0, 31), 3, 0, 0x08},
    /* side stick */ {Op(kKsr | 8, 0, 24, 15, 10, 15, 10, 0, 0), Op(kKsr | 6, 0, 14, 15, 9, 15, 9, 0, 31), 1, 0, 0x04},
    /* snare: a noisy modulator at full feedback */
    {Op(kKsr | 15, 0, 63, 15, 6, 15, 7, 0, 0), Op(kKsr | 4, 0, 14, 15, 6, 15, 7, 0, 31), 7, 0, 0x08},
    /* clap */ {Op(kKsr | 15, 0, 63, 15, 5, 15, 6, 0, 0), Op(kKsr | 6, 0, 16, 15, 5, 15, 6, 0, 31), 7, 0, 0x08},
    /* tom */ {Op(kKsr | 1, 0, 22, 15, 5, 15, 6, 0, 0), Op(kKsr | 2, 0, 12, 15, 4, 15, 5, 0, 31), 2, 0, 0x10},
    /* closed hi-hat */ {Op(kKsr | 15, 0, 63, 15, 9, 15, 9, 0, 0), Op(kKsr | 15, 0, 20, 15, 8, 15, 8, 0, 31), 7, 0, 0x04},
    /* open hi-hat */ {Op(kKsr | 15, 0, 63, 15, 5, 15, 5, 0, 0), Op(kKsr | 15, 0, 20, 15, 5, 15, 5, 0, 31), 7, 0, 0x10},
    /* cymbal */ {Op(kKsr | 15, 0, 63, 15, 3, 15, 4, 0, 0), Op(kKsr | 14, 0, 20, 15, 3, 15, 4, 0, 31), 7, 0, 0x30},
    /* ride */ {Op(kKsr | 7, 0, 40, 15, 4, 15, 5, 0, 0), Op(kKsr | 12, 0, 18, 15, 3, 15, 4, 0, 31), 4, 0, 0x20},
    /* cowbell */ {Op(kKsr | 5, 0, 30, 15, 6, 15, 6, 0, 0), Op(kKsr | 4, 0, 16, 15, 5, 15, 5, 0, 31), 2, 0, 0x08},
    /* wood block */ {Op(kKsr | 8, 0, 24, 15, 10, 15, 10, 0, 0), Op(kKsr | 6, 0, 14, 15, 9, 15, 9, 0, 31), 1, 0, 0x04},
    /* shaker */ {Op(kKsr | 15, 0, 63, 12, 8, 15, 8, 0, 0), Op(kKsr | 15, 0, 24, 12, 8, 15, 8, 0, 31), 7, 0, 0x08},
    /* triangle */ {Op(kKsr | 7, 0, 20, 15, 4, 15, 5, 0, 0), Op(kKsr | 14, 0, 18, 15, 3, 15, 4, 0, 31), 0, 0, 0x20},
};

// The sound of each drum entry (the entries of g_fm4PercussionTones).
constexpr uint8_t kDrumSound[39] = {
    kKick, kKick, kSideStick, kSnare, kClap, kSnare, kTom, kHiHat, kTom, kHiHat, kTom, kOpenHat,  // 35-46
    kTom, kTom, kCymbal, kTom, kRide, kCymbal, kRide, kShaker, kCymbal, kCowbell, kCymbal,     // 47-57
    kTom, kTom, kTom, kTom, kTom, kCowbell, kCowbell, kCowbell, kCowbell, kShaker,             // 60-69
    kWoodBlock, kWoodBlock, kWoodBlock,                                                       // 75-77
    kTriangle, kTriangle,                                                                     // 80-81
    kWoodBlock,                                                                               // 85
};

// Drum entry 6, which is note 41, becomes tone 134 and takes the kTom record. Programs of one
// family get identical bytes.
constexpr SnFm4ToneBanks BuildBanks() {
  SnFm4ToneBanks banks = {};
  for (int tone = 0; tone < SN_FM4_TONES; ++tone) {
    ToneSpec spec = tone < SN_FM4_DRUM_TONE_BASE ? kFamily[kProgramFamily[tone]]
                                                 : kDrum[kDrumSound[tone - SN_FM4_DRUM_TONE_BASE]];
    PutTone(banks.bytes[0][tone], spec);
    PutTone(banks.bytes[1][tone], SecondBank(spec));
  }
  return banks;
}

constexpr SnFm4ToneBanks kBanks = BuildBanks();

// The driver's first tone, as it must be in both banks.
static_assert(kBanks.bytes[0][0][1] == 0xa3 && kBanks.bytes[0][0][3] == 0xcd && kBanks.bytes[0][0][7] == 0x4e &&
              kBanks.bytes[0][0][8] == 0x8a && kBanks.bytes[0][0][9] == 0xf8 && kBanks.bytes[0][0][10] == 0x0e);
static_assert(kBanks.bytes[1][0][1] == 0xa6 && kBanks.bytes[1][0][10] == 0x0c && kBanks.bytes[1][0][11] == 0x23);

// Entry 53, which is note 60 unbent, gives 53 / 12 - 1 = 3. The chip's block field has three bits,
// so the ends are clamped: entries 0 to 23 get block 0 and those from 96 up get 7, where notes
// repeat an octave instead of going further.
constexpr std::array<uint8_t, 128> BuildOctaves() {
  std::array<uint8_t, 128> t = {};
  for (int i = 0; i < 128; ++i) {
    int block = i / 12 - 1;
    t[i] = (uint8_t)(block < 0 ? 0 : (block > 7 ? 7 : block));
  }
  return t;
}

// Each semitone owns 16 rows of g_fm4FNumbers. Entry 53 gives 16 * 5 = 80, and the largest start,
// 176, plus 15 sixteenths reaches the last row, 191.
constexpr std::array<uint8_t, 128> BuildRows() {
  std::array<uint8_t, 128> t = {};
  for (int i = 0; i < 128; ++i) t[i] = (uint8_t)(16 * (i % 12));
  return t;
}

// Numbers the listed notes in one unbroken run, so the ranges must match the order of kDrumSound
// and add up to its 39 entries: 23 + 10 + 3 + 2 + 1. Other notes keep 255, which the driver adds
// to 128; tone 383 lies beyond the banks and stays silent.
constexpr std::array<uint8_t, 128> BuildPercussionTones() {
  std::array<uint8_t, 128> t = {};
  for (auto& entry : t) entry = 255;
  uint8_t next = 0;
  const int ranges[][2] = {{35, 57}, {60, 69}, {75, 77}, {80, 81}, {85, 85}};
  for (const auto& range : ranges)
    for (int note = range[0]; note <= range[1]; ++note) t[note] = next++;
  return t;
}

// A gap between ranges must use up no entry: note 57 ends the first range at 22 and note 60
// carries straight on at 23.
static_assert(BuildPercussionTones()[57] == 22 && BuildPercussionTones()[60] == 23 &&
              BuildPercussionTones()[85] == 38 && BuildPercussionTones()[90] == 255);

// The notes from 41 to 50 that use kTom share one record, so they are spread apart here in bend
// units, 512 to a semitone. Note 41 drops by 3 semitones and 43 by 1, while 47, 48 and 50 rise by
// 2, 4 and 6.
constexpr std::array<int32_t, 128> BuildPercussionPitch() {
  std::array<int32_t, 128> t = {};
  t[41] = -1536;
  t[43] = -512;
  t[47] = 1024;
  t[48] = 2048;
  t[50] = 3072;
  return t;
}

}  // namespace

// These are added to a register base such as 0x20 or 0x40. A voice's carrier sits three above its
// modulator: voice 3 uses 8 and 11.
const uint8_t g_fm4ModulatorOffsets[SN_FM4_VOICES] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
const uint8_t g_fm4CarrierOffsets[SN_FM4_VOICES] = {3, 4, 5, 11, 12, 13, 19, 20, 21};

// The curve flattens towards the top: index 32, half way, already gives 48 of 63. It serves both
// velocity and channel volume.
const uint8_t g_fm4Attenuation[64] = {
    0,  4,  7,  11, 13, 16, 18, 20, 22, 24, 26, 27, 29, 30, 31, 33, 34, 35, 36, 37, 38, 39,
    40, 41, 42, 43, 44, 44, 45, 46, 47, 47, 48, 49, 49, 50, 51, 51, 52, 53, 53, 54, 54, 55,
    55, 56, 56, 57, 57, 58, 58, 59, 59, 60, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63,
};

const std::array<uint8_t, 128> g_fm4NoteOctaves = BuildOctaves();
const std::array<uint8_t, 128> g_fm4NoteFnumberRows = BuildRows();
const std::array<uint8_t, 128> g_fm4PercussionTones = BuildPercussionTones();
const std::array<int32_t, 128> g_fm4PercussionPitch = BuildPercussionPitch();
const SnFm4ToneBanks g_fm4DefaultTones = kBanks;

// Row 0 is a G: note 55 gives entry 48, block 3 and number 258, about 98 Hz, an octave below the
// note until a multiplier of 2 restores it. After 514 the next sixteenth is row 0 one block up,
// where 258 counts as 516.
const uint32_t g_fm4FNumbers[192] = {
    258, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276,
    277, 278, 279, 280, 281, 282, 283, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 297,
    298, 299, 300, 301, 302, 303, 304, 305, 306, 307, 309, 310, 311, 312, 313, 314, 315, 316, 318, 319,
    320, 321, 322, 323, 324, 326, 327, 328, 329, 330, 332, 333, 334, 335, 337, 338, 339, 340, 341, 343,
    344, 345, 346, 348, 349, 350, 351, 353, 354, 355, 357, 358, 359, 360, 362, 363, 364, 366, 367, 368,
    370, 371, 372, 374, 375, 376, 378, 379, 381, 382, 383, 385, 386, 387, 389, 390, 392, 393, 395, 396,
    397, 399, 400, 402, 403, 405, 406, 408, 409, 411, 412, 414, 415, 417, 418, 420, 421, 423, 424, 426,
    427, 429, 430, 432, 433, 435, 437, 438, 440, 441, 443, 445, 446, 448, 449, 451, 453, 454, 456, 458,
    459, 461, 463, 464, 466, 468, 469, 471, 473, 474, 476, 478, 480, 481, 483, 485, 486, 488, 490, 492,
    494, 495, 497, 499, 501, 503, 504, 506, 508, 510, 512, 514,
};

// These are already packed, with the envelope bytes inverted. The same bytes go into both banks,
// so these tones lack the SecondBank difference. They replace the kReed tone at 70 and 71 and the
// kFlute tone at 73.
const SnFm4GameTone g_fm4GameTones[3] = {
    {70, {0xa4, 0x96, 0x9d, 0xd9, 0x40, 0xa2, 0x87, 0x9e, 0xe8, 0xc0, 0x0c, 0x00}},
    {71, {0xa4, 0x96, 0x9d, 0xd9, 0x40, 0xa2, 0x87, 0x9e, 0xe8, 0xc0, 0x0c, 0x00}},
    {73, {0xb2, 0x65, 0x6d, 0xe9, 0x10, 0xa2, 0x49, 0x9d, 0xe8, 0xf8, 0x08, 0x00}},
};
