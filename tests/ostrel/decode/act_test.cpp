/*
 * Decodes ACT payloads built in memory into indexed frames and compares the pixels, palettes,
 * origins and errors. Each row is a stream of codes: 0xFB sets a colour base, 0xFC skips pixels,
 * 0xFD repeats a colour, 0xFE ends the row and 0xFF ends the frame; the other codes used here are
 * short runs, split into colour and length by the frame's selector. The refusal test damages a
 * well-formed payload one way at a time and expects empty output with a code and message.
 */
#include "ostrel/decode/act.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/act_writer.h"
#include "support/indexed_picture.h"

namespace {

using vantis_test::ActFrame;
using vantis_test::ActGreyPalette;
using vantis_test::ActPayload;
using vantis_test::BuildActPayload;

// Index plane as text, colours packed.
std::string Picture(const OstrelIndexedFrame& frame) { return vantis_test::IndexedPicture(frame); }

// The codes go into the payload as given, with no end marker added, so each caller decides how its
// stream ends. Origins keep the defaults of ActFrame unless set afterwards.
ActFrame Frame(uint32_t width, uint32_t height, uint32_t selector, std::vector<uint8_t> codes,
               uint32_t palette_count = 64) {
  ActFrame frame;
  frame.width = width;
  frame.height = height;
  frame.selector = selector;
  frame.palette = ActGreyPalette(palette_count);
  frame.codes = std::move(codes);
  return frame;
}

TEST(Act, DecodesRunCodesPalettesAndOrigins) {
  // A short run's colour is the code shifted right by 4, plus the base; its length is the low four
  // bits plus 1. The base set in the first row still holds in the third, where 0x20 gives 2 + 0x10
  // = 0x12. The colour of a 0xFD repeat is absolute: 0x2A stays 0x2A. Counts after 0xFC and 0xFD
  // are stored less one, so 0x02 repeats three times.
  ActFrame first = Frame(6, 3, 4,
                         {0xFB, 0x10, 0x00, 0x53, 0xFE,  // base 0x10; (0x53 & 15) + 1 = 4 pixels of 0x10 + 5
                          0xFC, 0x01, 0xFD, 0x02, 0x2A, 0xFE,  // skip 2, three of 0x2A
                          0x20, 0xFF});                         // one pixel of base + 2, end of frame
  first.x_origin = -7;
  first.y_value = 10;
  ActFrame second = Frame(2, 2, 0x34, {0x01, 0xFE, 0x00, 0x00, 0xFE}, 4);  // only the low four bits select
  // The stored y value is negated on decoding, so 10 becomes -10. The lowest 16-bit value has no
  // positive counterpart in 16 bits, and it must come out as -32768 again.
  second.y_value = -32768;
  ActPayload payload = BuildActPayload({first, second});

  OstrelIndexedFrames frames;
  OstrelDecodeError error{};
  ASSERT_EQ(OstrelAct_Decode(payload.bytes.data(), payload.bytes.size(), &frames, &error), 1) << error.message;
  ASSERT_EQ(frames.count, 2);
  const OstrelIndexedFrame& a = frames.frames[0];
  EXPECT_EQ(a.frame_index, 0);
  EXPECT_EQ(a.width, 6);
  EXPECT_EQ(a.height, 3);
  EXPECT_EQ(a.x_origin, -7);
  EXPECT_EQ(a.y_origin, -10);
  // Two hex digits stand for a drawn pixel, one dot for a pixel no run touched, and a bar
  // separates rows. The first row has four drawn pixels and two empty ones, six in all.
  EXPECT_EQ(Picture(a), "15151515..|..2a2a2a.|12.....");
  ASSERT_EQ(a.palette_count, 64);
  // The three channels of this entry differ (21, 42 and 63), so swapped channel order would be
  // noticed.
  EXPECT_EQ(a.palette[0x15][0], 0x15);
  EXPECT_EQ(a.palette[0x15][1], 0x2A);
  EXPECT_EQ(a.palette[0x15][2], 0x3F);
  EXPECT_EQ(a.palette[0x15][3], 255);
  EXPECT_EQ(a.palette[63][3], 255);
  // Alpha is 255 for entries within the palette count, here 0 to 63, and 0 for the slots beyond
  // it.
  EXPECT_EQ(a.palette[64][3], 0);

  const OstrelIndexedFrame& b = frames.frames[1];
  EXPECT_EQ(b.frame_index, 1);
  EXPECT_EQ(b.palette_count, 4);
  EXPECT_EQ(b.y_origin, -32768);
  // Selector 4: 0x01 is 2 pixels of colour 0; the end of the last row ends the frame.
  EXPECT_EQ(Picture(b), "0000|0000");
  OstrelIndexedFrames_Free(&frames);
  // Freeing also clears the pointer and the count, so the structure holds no dangling pointer. A
  // null argument is accepted.
  EXPECT_EQ(frames.frames, nullptr);
  EXPECT_EQ(frames.count, 0);
  OstrelIndexedFrames_Free(nullptr);
}

TEST(Act, ShortRunsFollowTheSelectorTables) {
  struct Case {
    uint32_t selector;
    uint8_t code;
    // Worked through for selector 2: 0x0E >> 2 is colour 3, and (0x0E & 3) + 1 is 3 pixels,
    // leaving one dot in a row of four. Selector 8 shifts the whole code away, so the colour is
    // just the base, 0 here.
    const char* picture;
  } cases[] = {
      {0, 0x05, "05..."},             // shift 0, mask 0: one pixel of the code
      {1, 0x05, "0202.."},            // shift 1, mask 1
      {2, 0x0E, "030303."},           // shift 2, mask 3
      {3, 0x1B, "03030303"},          // shift 3, mask 7
      {7, 0x81, "0101.."},            // shift 7, mask 127
      {8, 0x03, "00000000"},          // shift 8, mask 255: four pixels of colour base
      {9, 0x07, "07..."},             // shift 0, mask 0
      {12, 0x2B, "05050505"},         // shift 3, mask 3
      {15, 0x47, "01010101010101."},  // shift 6, mask 6 (0x47 & 6 = 6: seven pixels)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    // The selector 15 case draws seven pixels, which would overrun a row of four and be refused.
    const uint32_t width = c.selector == 15 ? 8 : 4;
    ActPayload payload = BuildActPayload({Frame(width, 2, c.selector, {c.code, 0xFF})});
    OstrelIndexedFrames frames;
    OstrelDecodeError error{};
    ASSERT_EQ(OstrelAct_Decode(payload.bytes.data(), payload.bytes.size(), &frames, &error), 1) << error.message;
    // 0xFF ends the frame after the first row, so the second row must be left entirely undrawn.
    const std::string expected = std::string(c.picture) + "|" + std::string(width, '.');
    EXPECT_EQ(Picture(frames.frames[0]), expected);
    // The digit at position n of the string is the expected shift for selector n: 8 for selector
    // 8, then 0 again for 9. Adding 0 makes the table entry at least an int, so a failure prints
    // it as a number.
    EXPECT_EQ(OstrelAct_RunShift[c.selector] + 0, "0123456780123456"[c.selector] - '0');
    OstrelIndexedFrames_Free(&frames);
  }
}

TEST(Act, RefusesDamagedPayloads) {
  // Frame 1 is the one damaged where the message names a frame.
  auto build = [](ActFrame damaged) {
    // A sound frame goes first, so an error naming frame 1 also shows that the decoder got past
    // frame 0 and that its output is dropped when a later frame fails.
    return BuildActPayload({Frame(2, 1, 4, {0x01, 0xFF}), std::move(damaged)});
  };
  auto good = [] { return Frame(2, 1, 4, {0x01, 0xFF}, 16); };
  // One byte over 64 MiB. Only the size passed in is this large, not the buffer, so the decoder
  // has to refuse it before reading.
  constexpr size_t kHuge = (size_t)64 * 1024 * 1024 + 1;
  struct Case {
    // The name also selects the header damage applied further down, so both spellings must match;
    // otherwise the payload stays intact and decodes.
    const char* name;
    ActPayload payload;
    size_t size;  // 0: the payload's size
    uint32_t code;
    // In the row cases, 0x02 draws three pixels in a row of two, and one pixel followed by a skip
    // of two also reaches three. In the colour cases, base 0x0F plus 1 gives index 16, the first
    // one outside a palette of 16 entries.
    const char* message;
  } cases[] = {
      {"payload below 52 bytes", build(good()), 51, 69, "invalid ACT payload size"},
      {"huge payload", build(good()), kHuge, 69, "invalid ACT payload size"},
      {"no frames", build(good()), 0, 70, "invalid ACT frame table"},
      {"257 frames", build(good()), 0, 70, "invalid ACT frame table"},
      {"frame table past the end", build(good()), 0, 70, "invalid ACT frame table"},
      {"frame offset past the end", build(good()), 0, 60, "ACT frame 1 header is truncated"},
      {"frame header cut short", build(good()), 0, 60, "ACT frame 1 header is truncated"},
      {"16-bit palette", build(good()), 0, 72, "ACT frame 1 requires a 24-bit palette"},
      {"zero width", build(good()), 0, 61, "ACT frame 1 dimensions or palette are invalid"},
      {"height 4097", build(good()), 0, 61, "ACT frame 1 dimensions or palette are invalid"},
      {"no palette entries", build(good()), 0, 61, "ACT frame 1 dimensions or palette are invalid"},
      {"257 palette entries", build(good()), 0, 61, "ACT frame 1 dimensions or palette are invalid"},
      {"image offset overflows", build(good()), 0, 62, "ACT frame 1 offset overflows"},
      {"palette past the end", build(good()), 0, 63, "ACT frame 1 data is truncated"},
      {"image header past the end", build(good()), 0, 63, "ACT frame 1 data is truncated"},
      {"short run past its row", build(Frame(2, 1, 4, {0x02, 0xFF})), 0, 67, "ACT frame 1 run exceeds its row"},
      {"skip past its row", build(Frame(2, 1, 4, {0x00, 0xFC, 0x01, 0xFF})), 0, 67,
       "ACT frame 1 run exceeds its row"},
      {"repeat past its row", build(Frame(4, 2, 4, {0xFE, 0xFD, 0x04, 0x00, 0xFF})), 0, 67,
       "ACT frame 1 run exceeds its row"},
      {"colour 16 of 16", build(Frame(2, 1, 4, {0xFB, 0x0F, 0x00, 0x10, 0xFF}, 16)), 0, 68,
       "ACT frame 1 palette index is invalid"},
      {"repeat of colour 16 of 16", build(Frame(2, 1, 4, {0xFD, 0x00, 0x10, 0xFF}, 16)), 0, 68,
       "ACT frame 1 palette index is invalid"},
      {"runs end before the frame", build(Frame(2, 2, 4, {0x00, 0xFE})), 0, 66, "ACT frame 1 RLE is truncated"},
      {"no run codes", build(Frame(2, 2, 4, {})), 0, 66, "ACT frame 1 RLE is truncated"},
      {"base without its high byte", build(Frame(2, 2, 4, {0xFB, 0x00})), 0, 66, "ACT frame 1 RLE is truncated"},
      {"skip without its count", build(Frame(2, 2, 4, {0xFC})), 0, 66, "ACT frame 1 RLE is truncated"},
      {"repeat without its colour", build(Frame(2, 2, 4, {0xFD, 0x00})), 0, 66, "ACT frame 1 RLE is truncated"},
  };
  // Damage the headers the builder wrote.
  for (Case& c : cases) {
    ActPayload& p = c.payload;
    const std::string name = c.name;
    const uint32_t frame1 = p.frame_offsets[1];
    if (name == "no frames") p.PutU32(vantis_test::kActFrameCountField, 0);
    if (name == "257 frames") p.PutU32(vantis_test::kActFrameCountField, 257);
    // Only four bytes remain after this offset, while a table of two frames needs eight.
    if (name == "frame table past the end") p.PutU32(vantis_test::kActTableOffsetField, (uint32_t)p.bytes.size() - 4);
    // The table starts at byte 32 with four bytes per frame, so 32 + 4 is the entry of frame 1.
    if (name == "frame offset past the end") p.PutU32(32 + 4, 0xFFFFFFF0u);
    if (name == "frame header cut short") p.PutU32(32 + 4, (uint32_t)p.bytes.size() - 43);
    if (name == "16-bit palette") p.PutFrameU32(1, vantis_test::kActFrameDepth, 16);
    if (name == "zero width") p.PutFrameU32(1, vantis_test::kActFrameWidth, 0);
    if (name == "height 4097") p.PutFrameU32(1, vantis_test::kActFrameHeight, 4097);
    if (name == "no palette entries") p.PutFrameU32(1, vantis_test::kActFramePaletteCount, 0);
    if (name == "257 palette entries") p.PutFrameU32(1, vantis_test::kActFramePaletteCount, 257);
    // The image offset counts from the frame's start. Added to frame1, this value gives exactly
    // 2^32, which wraps to 0 in 32 bits and would pass a plain bounds check.
    if (name == "image offset overflows") p.PutFrameU32(1, vantis_test::kActFrameImageOffset, 0xFFFFFFFFu - frame1 + 1);
    // A count of 256 is within the limit, unlike 257 above, so the refusal comes from the payload
    // being too short for that many entries.
    if (name == "palette past the end") p.PutFrameU32(1, vantis_test::kActFramePaletteCount, 256);
    if (name == "image header past the end")
      p.PutFrameU32(1, vantis_test::kActFrameImageOffset, (uint32_t)p.bytes.size() - frame1 - 15);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OstrelIndexedFrames frames;
    // Both outputs start as junk, so the null pointer, zero count, code and message checked below
    // must have been written by the decoder.
    std::memset(&frames, 0x7F, sizeof frames);
    OstrelDecodeError error;
    std::memset(&error, 0x7F, sizeof error);
    // Ends the junk text, so the string comparison stays inside the array even if the decoder
    // writes no message.
    error.message[sizeof error.message - 1] = 0;
    EXPECT_EQ(OstrelAct_Decode(c.payload.bytes.data(), c.size ? c.size : c.payload.bytes.size(), &frames, &error), 0);
    EXPECT_EQ(frames.frames, nullptr);
    EXPECT_EQ(frames.count, 0);
    EXPECT_EQ(error.code, c.code);
    EXPECT_STREQ(error.message, c.message);
  }

  OstrelDecodeError error{};
  ActPayload payload = BuildActPayload({good()});
  EXPECT_EQ(OstrelAct_Decode(payload.bytes.data(), payload.bytes.size(), nullptr, &error), 0);
  // Null arguments share code 69 with a bad payload size.
  EXPECT_EQ(error.code, 69u);
  OstrelIndexedFrames frames;
  EXPECT_EQ(OstrelAct_Decode(nullptr, payload.bytes.size(), &frames, &error), 0);
  EXPECT_EQ(error.code, 69u);
  // The error output is optional: a sound payload still decodes with a null one.
  EXPECT_EQ(OstrelAct_Decode(payload.bytes.data(), payload.bytes.size(), &frames, nullptr), 1);
  OstrelIndexedFrames_Free(&frames);
}

}  // namespace
