/*
 * Turns text pictures into binary image, animation and font resources, and 8-bit pixel buffers
 * into text again. PictureValue and PictureChar define the mapping between characters and palette
 * indexes that the picture functions share. DeltFromPicture splits rows into stretches of pixels
 * and passes them to a DeltWriter, which collects segments in call order and serialises them in
 * Build. The resulting images can then serve as frames for BuildAnim.
 */
#include "support/varnel_images.h"

#include <algorithm>

#include "support/byte_builder.h"

namespace vantis_test {

int PictureValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return 10 + (c - 'a');
  if (c >= 'A' && c <= 'Z') return 16 + (c - 'A');
  return -1;
}

char PictureChar(int value, int background) {
  // The background is tested first, so index 3 on background 3 reads as '.' and not '3'.
  if (value == background) return '.';
  if (value >= 0 && value <= 9) return (char)('0' + value);
  if (value >= 10 && value <= 15) return (char)('a' + value - 10);
  if (value >= 16 && value <= 41) return (char)('A' + value - 16);
  return '?';
}

DeltWriter::DeltWriter(int16_t left, int16_t top, int16_t right, int16_t bottom)
    : left_(left), top_(top), right_(right), bottom_(bottom) {}

DeltWriter& DeltWriter::Plain(int16_t x, int16_t y, const std::vector<uint8_t>& pixels) {
  segments_.push_back({x, y, false, (uint16_t)pixels.size(), pixels});
  return *this;
}

DeltWriter& DeltWriter::Runs(int16_t x, int16_t y, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> codes;
  size_t i = 0;
  while (i < pixels.size()) {
    // Runs stop at 127 because the count shares its byte with the fill flag: 127 << 1 | 1 is 255.
    // Pixels 5 5 5 7 8 become the codes 7, 5 (fill three) and 4, 7, 8 (copy two).
    size_t same = 1;
    while (i + same < pixels.size() && pixels[i + same] == pixels[i] && same < 127) ++same;
    // A fill costs two bytes, so a pair gains nothing from it and goes into a copy run.
    if (same >= 3) {
      codes.push_back((uint8_t)(same << 1 | 1));
      codes.push_back(pixels[i]);
      i += same;
      continue;
    }
    size_t start = i, count = 0;
    while (i < pixels.size() && count < 127) {
      size_t run = 1;
      while (i + run < pixels.size() && pixels[i + run] == pixels[i] && run < 3) ++run;
      // A copy run ends where three equal pixels begin, leaving them for a fill. It takes at least
      // one pixel, since the check above found fewer than three here, so the outer loop moves on.
      if (run >= 3) break;
      ++i;
      ++count;
    }
    codes.push_back((uint8_t)(count << 1));
    codes.insert(codes.end(), pixels.begin() + (long)start, pixels.begin() + (long)(start + count));
  }
  segments_.push_back({x, y, true, (uint16_t)pixels.size(), codes});
  return *this;
}

DeltWriter& DeltWriter::RawRuns(int16_t x, int16_t y, uint16_t length, const std::vector<uint8_t>& codes) {
  segments_.push_back({x, y, true, length, codes});
  return *this;
}

std::vector<uint8_t> DeltWriter::Build(bool terminate) const {
  ByteBuilder b;
  b.I16(left_).I16(top_).I16(right_).I16(bottom_);
  for (const DeltSegment& s : segments_) {
    // Five pixels give the word 10 when plain and 11 when run-encoded. A plain segment without
    // pixels would write 0, the same as the end word.
    b.U16((uint16_t)(s.length << 1 | (s.runs ? 1 : 0))).I16(s.x).I16(s.y).Bytes(s.data);
  }
  if (terminate) b.U16(0);
  return b.Take();
}

std::vector<uint8_t> DeltFromPicture(int16_t left, int16_t top, const std::vector<std::string>& rows, bool runs) {
  // The bounds start inverted, so hi_x stays below lo_x if no pixel is found, and the header then
  // becomes all zeros.
  int lo_x = 32767, lo_y = 32767, hi_x = -32768, hi_y = -32768;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (PictureValue(rows[r][c]) >= 0) {
        int x = left + (int)c, y = top + (int)r;
        lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
        lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
      }
  if (hi_x < lo_x) lo_x = hi_x = lo_y = hi_y = 0;
  DeltWriter w((int16_t)lo_x, (int16_t)lo_y, (int16_t)hi_x, (int16_t)hi_y);
  for (size_t r = 0; r < rows.size(); ++r) {
    size_t c = 0;
    while (c < rows[r].size()) {
      if (PictureValue(rows[r][c]) < 0) {
        ++c;
        continue;
      }
      // Segments keep their place in the picture: with left 10, the row "..12" gives one segment
      // at x 12 and bounds from 12 to 13.
      size_t start = c;
      std::vector<uint8_t> pixels;
      while (c < rows[r].size() && PictureValue(rows[r][c]) >= 0) pixels.push_back((uint8_t)PictureValue(rows[r][c++]));
      if (runs)
        w.Runs((int16_t)(left + (int)start), (int16_t)(top + (int)r), pixels);
      else
        w.Plain((int16_t)(left + (int)start), (int16_t)(top + (int)r), pixels);
    }
  }
  return w.Build();
}

std::vector<uint8_t> BuildAnim(const std::vector<std::vector<uint8_t>>& frames) {
  ByteBuilder b;
  b.I16((int16_t)frames.size());
  for (const auto& frame : frames) b.U32((uint32_t)frame.size()).Bytes(frame);
  return b.Take();
}

std::vector<uint8_t> BuildFont(uint16_t first_char, uint16_t row_bits, uint16_t height,
                               const std::vector<FontGlyph>& glyphs, uint16_t word5, uint16_t word6) {
  ByteBuilder b;
  b.U16(first_char).U16((uint16_t)glyphs.size()).U16(row_bits).U16(height).U16(word5).U16(word6);
  // The widths of all glyphs come before the first bitmap.
  for (const FontGlyph& g : glyphs) b.U8(g.width);
  size_t row_bytes = row_bits / 8;
  for (const FontGlyph& g : glyphs) {
    for (size_t r = 0; r < height; ++r) {
      std::vector<uint8_t> bytes(row_bytes, 0);
      if (r < g.rows.size())
        for (size_t c = 0; c < g.rows[r].size() && c < row_bytes * 8; ++c)
          if (g.rows[r][c] == '#') bytes[c / 8] |= (uint8_t)(0x80 >> (c % 8));
      b.Bytes(bytes);
    }
  }
  return b.Take();
}

std::vector<std::string> ReadPicture(const uint8_t* pixels, int pitch, int x, int y, int w, int h, int background) {
  std::vector<std::string> rows;
  for (int r = 0; r < h; ++r) {
    std::string row;
    for (int c = 0; c < w; ++c) row += PictureChar(pixels[(y + r) * pitch + x + c], background);
    rows.push_back(row);
  }
  return rows;
}

void WritePicture(uint8_t* pixels, int pitch, int x, int y, const std::vector<std::string>& rows) {
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      int v = PictureValue(rows[r][c]);
      // Nothing is clipped, so the caller must keep the whole picture inside the buffer.
      if (v >= 0) pixels[(y + (int)r) * pitch + x + (int)c] = (uint8_t)v;
    }
}

}  // namespace vantis_test
