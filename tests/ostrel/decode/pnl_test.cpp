/*
 * Checks the PNL decoder, which unpacks run-length coded rows of palette indices into an index
 * plane and a mask plane. The same byte format goes through calls that measure one bitmap, decode
 * it with or without options, and split a stream into several. Frames and lists each have their
 * own free function. A list only points into the stream, so the stream must outlive it. Refused
 * calls clear their outputs and fill the optional error record.
 */
#include "ostrel/decode/pnl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/indexed_picture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Index plane as text, each colour followed by a space.
std::string Picture(const OstrelIndexedFrame& frame) { return vantis_test::IndexedPicture(frame, " "); }

// Compares raw bytes, so pointers, sizes and any padding must all be 0. Used both after a free and
// after a refusal.
bool IsZeroed(const OstrelIndexedFrame& frame) {
  OstrelIndexedFrame zero;
  std::memset(&zero, 0, sizeof zero);
  return std::memcmp(&frame, &zero, sizeof frame) == 0;
}

// The codes as the cases show them: 0xFB sets a colour base, 0xFC alternates between a colour and
// the next one, 0xFD repeats a colour, 0xFE ends a row and 0xFF ends the bitmap. Run counts are
// stored less one. Other bytes are short runs of (byte & 3) + 1 pixels in colour base + (byte >>
// 2), so 0x05 on base 0x10 gives 2 pixels of 0x11.
TEST(Pnl, DecodesTheByteExamples) {
  struct Case {
    const char* name;
    Bytes bytes;
    // When set, short runs are drawn as if the base were 0: 0x05 after 0xFB 0x10 gives 01 01 and
    // not 11 11.
    int ignore_base;
    // -1 for none. Pixels of this colour still count toward the width but get mask 0. Short runs
    // compare the colour with the base added, so 0x05 + (0x08 >> 2) = 7 is transparent, while
    // alternating runs do not compare at all.
    int transparent;
    uint16_t width, height;
    // A dot stands for a pixel whose mask is 0 and a bar separates rows. Rows shorter than the
    // widest one are filled up with dots.
    const char* picture;
  } cases[] = {
      {"base plus offset", {0xFB, 0x10, 0x05, 0xFF}, 0, -1, 2, 1, "11 11 "},
      {"repeat then next row", {0xFD, 0x02, 0x07, 0xFE, 0x00, 0xFF}, 0, -1, 3, 2, "07 07 07 |00 .."},
      {"alternating", {0xFC, 0x08, 0x03, 0xFF}, 0, -1, 4, 1, "08 09 08 09 "},
      {"transparent repeat", {0xFD, 0x02, 0x07, 0xFE, 0x00, 0xFF}, 0, 7, 3, 2, "...|00 .."},
      {"alternating ignores the transparent index", {0xFC, 0x07, 0x02, 0xFF}, 0, 7, 3, 1, "07 08 07 "},
      {"short run tested against the transparent index", {0xFB, 0x05, 0x08, 0x01, 0xFF}, 0, 7, 3, 1, ".05 05 "},
      {"ignored colour base", {0xFB, 0x10, 0x05, 0xFF}, 1, -1, 2, 1, "01 01 "},
      // 0xF0 + (0x40 >> 2) = 0x100 is stored as 0 but is not the transparent 0.
      {"colour compared before it wraps", {0xFB, 0xF0, 0x40, 0xFF}, 0, 0, 1, 1, "00 "},
      {"base persists across rows", {0xFB, 0x20, 0x00, 0xFE, 0x04, 0xFF}, 0, -1, 1, 2, "20 |21 "},
      {"colour wraps in alternating runs", {0xFC, 0xFF, 0x01, 0xFF}, 0, -1, 2, 1, "ff 00 "},
      {"empty middle row", {0x00, 0xFE, 0xFE, 0x01, 0xFF}, 0, -1, 2, 3, "00 .|..|00 00 "},
      {"trailing end of row adds no row", {0x01, 0xFE, 0xFF}, 0, -1, 2, 1, "00 00 "},
      {"bytes after the end are ignored", {0x00, 0xFF, 0x13, 0x37}, 0, -1, 1, 1, "00 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OstrelIndexedFrame frame;
    OstrelDecodeError error{};
    ASSERT_EQ(OstrelPnl_DecodeIndexed(c.bytes.data(), c.bytes.size(), c.ignore_base, c.transparent, &frame, &error), 1)
        << error.message;
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    EXPECT_EQ(frame.palette_count, 0);
    EXPECT_EQ(frame.x_origin, 0);
    EXPECT_EQ(frame.y_origin, 0);
    EXPECT_EQ(Picture(frame), c.picture);
    OstrelIndexedFrame_Free(&frame);
    EXPECT_TRUE(IsZeroed(frame));
  }
}

TEST(Pnl, DecodeHonoursTheBaseAndHasNoTransparentIndex) {
  // The short run adds the base 0x10 and the repeat run does not. The repeat draws colour 0, so
  // plain decoding treats not even index 0 as transparent.
  const Bytes bytes = {0xFB, 0x10, 0x00, 0xFD, 0x00, 0x00, 0xFF};
  OstrelIndexedFrame frame;
  ASSERT_EQ(OstrelPnl_Decode(bytes.data(), bytes.size(), &frame, nullptr), 1);
  EXPECT_EQ(Picture(frame), "10 00 ");
  OstrelIndexedFrame_Free(&frame);
  OstrelIndexedFrame_Free(nullptr);
}

TEST(Pnl, MeasuresSizeAndConsumedBytes) {
  const Bytes bytes = {0xFD, 0x02, 0x07, 0xFE, 0x00, 0xFF, 0x00, 0xFF};
  uint32_t width = 0, height = 0;
  size_t consumed = 0;
  ASSERT_EQ(OstrelPnl_Measure(bytes.data(), bytes.size(), &width, &height, &consumed, nullptr), 1);
  EXPECT_EQ(width, 3u);
  EXPECT_EQ(height, 2u);
  // Counts up to and including the first 0xFF. The two bytes after it are left for the next
  // bitmap.
  EXPECT_EQ(consumed, 6u);
  EXPECT_EQ(OstrelPnl_Measure(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr), 1);

  // A last row holding only a base change still counts as a row.
  const Bytes base_row = {0x00, 0xFE, 0xFB, 0x01, 0xFF};
  ASSERT_EQ(OstrelPnl_Measure(base_row.data(), base_row.size(), &width, &height, &consumed, nullptr), 1);
  EXPECT_EQ(width, 1u);
  EXPECT_EQ(height, 2u);
  EXPECT_EQ(consumed, 5u);

  // The largest bitmap: 4096 rows, one of them 4096 pixels wide.
  Bytes big;
  // 16 runs of 0xFF + 1 = 256 pixels make one row of 4096.
  for (int i = 0; i < 16; ++i) big.insert(big.end(), {0xFD, 0xFF, 0x01});
  // The first 0xFE ends the wide row and the other 4094 leave empty rows, so the pixel that
  // follows lands on row 4095, the last one allowed.
  for (int i = 0; i < 4095; ++i) big.push_back(0xFE);
  big.push_back(0x00);
  big.push_back(0xFF);
  ASSERT_EQ(OstrelPnl_Measure(big.data(), big.size(), &width, &height, &consumed, nullptr), 1);
  EXPECT_EQ(width, 4096u);
  EXPECT_EQ(height, 4096u);
  OstrelIndexedFrame frame;
  ASSERT_EQ(OstrelPnl_Decode(big.data(), big.size(), &frame, nullptr), 1);
  // The mask's row stride is the width, so these are the last pixel of row 0, the first of row 1
  // and the first of the last row.
  EXPECT_EQ(frame.mask[4095], 255);
  EXPECT_EQ(frame.mask[4096], 0);
  EXPECT_EQ(frame.mask[(size_t)4095 * 4096], 255);
  OstrelIndexedFrame_Free(&frame);
}

TEST(Pnl, SplitsAStreamOfBitmaps) {
  // Four bitmaps, starting at bytes 0, 2, 8 and 9. The third is a lone 0xFF.
  const Bytes stream = {0x00, 0xFF, 0xFD, 0x01, 0x02, 0xFE, 0x00, 0xFF, 0xFF, 0x04, 0xFF};
  OstrelPnlList list;
  OstrelDecodeError error{};
  // Reaching the limit of 2 counts as success, and the rest of the stream stays unlisted.
  ASSERT_EQ(OstrelPnl_Parse(stream.data(), stream.size(), 2, &list, &error), 1) << error.message;
  ASSERT_EQ(list.count, 2u);
  EXPECT_EQ(list.bitmaps[0].data, stream.data());
  EXPECT_EQ(list.bitmaps[0].length, 2u);
  EXPECT_EQ(list.bitmaps[1].data, stream.data() + 2);
  EXPECT_EQ(list.bitmaps[1].length, 6u);
  OstrelPnl_Free(&list);
  EXPECT_EQ(list.bitmaps, nullptr);
  EXPECT_EQ(list.count, 0u);

  // Without a limit every bitmap is listed, the empty one too.
  ASSERT_EQ(OstrelPnl_Parse(stream.data(), stream.size(), 4096, &list, &error), 1) << error.message;
  ASSERT_EQ(list.count, 4u);
  EXPECT_EQ(list.bitmaps[2].length, 1u);
  EXPECT_EQ(list.bitmaps[3].data, stream.data() + 9);
  EXPECT_EQ(list.bitmaps[3].length, 2u);
  OstrelIndexedFrame frame;
  ASSERT_EQ(OstrelPnl_Decode(list.bitmaps[1].data, list.bitmaps[1].length, &frame, &error), 1);
  EXPECT_EQ(Picture(frame), "02 02 |00 .");
  OstrelIndexedFrame_Free(&frame);
  OstrelPnl_Free(&list);
  OstrelPnl_Free(nullptr);
}

// Picks the function a case calls, since the same fault can have different codes: a size of 0
// gives 40 when decoding but 32 when parsing a list.
enum class Call { Measure, Decode, Parse };

TEST(Pnl, RefusesDamagedInput) {
  Bytes wide;  // 17 runs of 256 pixels
  // 17 * 256 = 4352 pixels pass the 4096 limit. An overlong row is reported with code 41, like a
  // truncated one, while too many rows have code 42.
  for (int i = 0; i < 17; ++i) wide.insert(wide.end(), {0xFD, 0xFF, 0x01});
  wide.push_back(0xFF);
  Bytes tall(4097, 0xFE);
  tall.push_back(0xFF);
  constexpr size_t kHuge = (size_t)64 * 1024 * 1024 + 1;
  struct Case {
    const char* name;
    Call call;
    Bytes bytes;
    size_t size;  // 0: the bytes' size
    // Read by the Parse cases alone, where 0 and 4097 are both refused.
    uint32_t max_count;
    bool null_data;
    uint32_t code;
    // For a single bitmap the byte number is where the failing row starts, not where reading
    // stopped: 0x00 0xFB fails at its second byte but reports byte 0.
    const char* message;
  } cases[] = {
      {"null data", Call::Measure, {0x00, 0xFF}, 0, 0, true, 40, "empty PNL bitmap stream"},
      {"zero size", Call::Decode, {}, 0, 0, false, 40, "empty PNL bitmap stream"},
      {"huge size", Call::Measure, {0x00, 0xFF}, kHuge, 0, false, 40, "empty PNL bitmap stream"},
      {"no terminator", Call::Measure, {0x00, 0x01}, 0, 0, false, 41, "truncated PNL bitmap at byte 0"},
      {"truncated second row", Call::Decode, {0x00, 0xFE, 0xFD, 0x01}, 0, 0, false, 41,
       "truncated PNL bitmap at byte 2"},
      {"base without operand", Call::Decode, {0x00, 0xFB}, 0, 0, false, 41, "truncated PNL bitmap at byte 0"},
      {"alternate without count", Call::Decode, {0xFC, 0x01}, 0, 0, false, 41, "truncated PNL bitmap at byte 0"},
      {"repeat without colour", Call::Decode, {0xFE, 0xFD, 0x01}, 0, 0, false, 41,
       "truncated PNL bitmap at byte 1"},
      {"row wider than 4096", Call::Decode, wide, 0, 0, false, 41, "truncated PNL bitmap at byte 0"},
      {"more than 4096 rows", Call::Decode, tall, 0, 0, false, 42, "PNL bitmap dimensions exceed 4096"},
      {"only an end", Call::Decode, {0xFF}, 0, 0, false, 43, "PNL bitmap has no pixels"},
      {"only an empty row", Call::Measure, {0xFE, 0xFF}, 0, 0, false, 43, "PNL bitmap has no pixels"},
      {"only a base change", Call::Decode, {0xFB, 0x04, 0xFF}, 0, 0, false, 43, "PNL bitmap has no pixels"},
      {"list of null data", Call::Parse, {0x00, 0xFF}, 0, 4, true, 30, "invalid PNL bitmap list"},
      {"list of no entries", Call::Parse, {0x00, 0xFF}, 0, 0, false, 30, "invalid PNL bitmap list"},
      {"list too long", Call::Parse, {0x00, 0xFF}, 0, 4097, false, 30, "invalid PNL bitmap list"},
      {"list of a huge stream", Call::Parse, {0x00, 0xFF}, kHuge, 4, false, 30, "invalid PNL bitmap list"},
      {"list of nothing", Call::Parse, {}, 0, 4, false, 32, "PNL contains no complete bitmaps"},
      {"list with a truncated bitmap", Call::Parse, {0x00, 0xFF, 0x00, 0xFE, 0x01}, 0, 4, false, 41,
       "truncated PNL bitmap at byte 2"},
      {"list with a tall bitmap", Call::Parse, tall, 0, 4, false, 42, "PNL bitmap dimensions exceed 4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static const uint8_t kNothing = 0;
    // An empty vector may return a null pointer, which would turn a case about zero size into one
    // about null data.
    const uint8_t* data = c.null_data ? nullptr : c.bytes.empty() ? &kNothing : c.bytes.data();
    const size_t size = c.size ? c.size : c.bytes.size();
    OstrelDecodeError error;
    std::memset(&error, 0x7F, sizeof error);
    error.message[sizeof error.message - 1] = 0;
    int result = -1;
    switch (c.call) {
      case Call::Measure: {
        // Starting from 9 shows that the refusal itself sets the outputs to 0.
        uint32_t width = 9, height = 9;
        size_t consumed = 9;
        result = OstrelPnl_Measure(data, size, &width, &height, &consumed, &error);
        EXPECT_EQ(width + height + consumed, 0u);
        break;
      }
      case Call::Decode: {
        OstrelIndexedFrame frame;
        std::memset(&frame, 0x7F, sizeof frame);
        result = OstrelPnl_Decode(data, size, &frame, &error);
        EXPECT_TRUE(IsZeroed(frame));
        break;
      }
      case Call::Parse: {
        // Starts with a pointer the parser never allocated and a made-up count, so the null and 0
        // below must come from the call, which may not free what it finds here.
        OstrelPnlList list{reinterpret_cast<OstrelPnlBitmap*>(&error), 77};
        result = OstrelPnl_Parse(data, size, c.max_count, &list, &error);
        EXPECT_EQ(list.bitmaps, nullptr);
        EXPECT_EQ(list.count, 0u);
        break;
      }
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error.code, c.code);
    EXPECT_STREQ(error.message, c.message);
  }

  // Without an output frame, and without an error record.
  OstrelDecodeError error{};
  const Bytes good = {0x00, 0xFF};
  // The bitmap is valid, so the missing frame is the only reason to refuse.
  EXPECT_EQ(OstrelPnl_DecodeIndexed(good.data(), good.size(), 0, -1, nullptr, &error), 0);
  EXPECT_EQ(error.code, 44u);
  EXPECT_STREQ(error.message, "invalid PNL bitmap output");
  EXPECT_EQ(OstrelPnl_Decode(good.data(), 1, nullptr, nullptr), 0);
  EXPECT_EQ(OstrelPnl_Parse(good.data(), good.size(), 1, nullptr, nullptr), 0);
}

}  // namespace
