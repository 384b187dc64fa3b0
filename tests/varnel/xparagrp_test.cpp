/*
 * Checks reading lines out of packed paragraph data, both through a handle and straight from the
 * bytes. The data is a count word, then for each paragraph a length word and its NUL-terminated
 * lines, closed by one more NUL. The tests build such data, wrap it in a handle, query it and free
 * the handle. A request that cannot be met gives the empty text, so the text alone does not tell a
 * bad index from a paragraph without lines.
 */
#include "varnel/xparagrp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text_resource.h"
#include "support/vrf_writer.h"
#include "varnel_test_fixture.h"

using vantis_test::BuildTextResource;

namespace {

class Paragraphs : public VarnelHosted {
 protected:
  // Capacity must be at least 1: the returned string is built up to the first NUL, and a capacity
  // of 0 leaves no room for one.
  std::string Line(VarnelHandle h, int16_t p, int16_t n, uint32_t capacity = 64) {
    std::vector<char> buffer(capacity + 1, '#');
    xparagrp_Get_Paragraph_String(h, buffer.data(), capacity, p, n);
    EXPECT_EQ(buffer[capacity], '#');  // nothing written past the capacity
    return buffer.data();
  }
};

TEST_F(Paragraphs, ReadsTheDocumentedExample) {
  // The length 7 covers "AB" and "DE" with their NULs (3 + 3) and the closing NUL; the second
  // paragraph's length 1 is its closing NUL alone.
  const std::vector<uint8_t> bytes = {0x02, 0x00, 0x07, 0x00, 'A', 'B', 0, 'D', 'E', 0, 0, 0x01, 0x00, 0x00};
  EXPECT_EQ(BuildTextResource({{"AB", "DE"}, {}}), bytes);  // the shared builder writes the same bytes
  VarnelHandle h = xmemhdl_Data_To_Handle(bytes.data(), (uint32_t)bytes.size());
  EXPECT_EQ(xparagrp_Count_Paragraphs(h), 2);
  EXPECT_EQ(xparagrp_Count_Paragraph_Strings(h, 0), 2);
  EXPECT_EQ(xparagrp_Count_Paragraph_Strings(h, 1), 0);
  EXPECT_EQ(Line(h, 0, 0), "AB");
  EXPECT_EQ(Line(h, 0, 1), "DE");
  EXPECT_EQ(Line(h, 0, 5), "");
  EXPECT_EQ(Line(h, 1, 0), "");
  EXPECT_STREQ(xparagrp_Find_Paragraph(bytes.data(), (uint32_t)bytes.size(), 0), "AB");
  EXPECT_STREQ(xparagrp_Find_Paragraph_String(bytes.data(), (uint32_t)bytes.size(), 0, 1), "DE");
  xparagrp_Free_Paragraph(h);
}

TEST_F(Paragraphs, CopiesAreCutToTheCallersCapacity) {
  std::vector<uint8_t> bytes = BuildTextResource({{"A long line of text"}});
  VarnelHandle h = xmemhdl_Data_To_Handle(bytes.data(), (uint32_t)bytes.size());
  // Six characters and the NUL fill the 7 bytes.
  EXPECT_EQ(Line(h, 0, 0, 7), "A long");
  EXPECT_EQ(Line(h, 0, 0, 1), "");
  char untouched = 'x';
  EXPECT_EQ(xparagrp_Get_Paragraph_String(h, &untouched, 0, 0, 0), 0);
  EXPECT_EQ(untouched, 'x');
  xparagrp_Free_Paragraph(h);
}

TEST_F(Paragraphs, OutOfRangeRequestsAndDamagedLengthsGiveTheEmptyText) {
  // Layout: count at offset 0, first length (9) at 2, its lines from 4, second length (7) at 13,
  // "three" from 15; 22 bytes in all.
  std::vector<uint8_t> good = BuildTextResource({{"one", "two"}, {"three"}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int16_t paragraph, line;
    const char* want;
  };
  std::vector<uint8_t> long_first = good;
  long_first[2] = 0xFF;  // the first paragraph claims 255 bytes
  std::vector<uint8_t> long_last = good;
  long_last[13] = 0x40;  // the last paragraph claims 64 bytes and its line is cut off
  // Drops both the NUL of "three" and the closing one, so the text runs right up to the end of the
  // data.
  long_last.resize(long_last.size() - 2);
  std::vector<uint8_t> big_count = good;
  big_count[0] = 9;
  const Case cases[] = {
      {"paragraph past the count", good, 2, 0, ""},
      {"negative paragraph", good, -1, 0, ""},
      {"negative line", good, 0, -1, ""},
      {"first length too long", long_first, 0, 1, "two"},
      {"step over a too-long length", long_first, 1, 0, ""},
      {"unterminated last line", long_last, 1, 0, ""},
      {"count larger than the data", big_count, 5, 0, ""},
      {"count word cut off", {0x01}, 0, 0, ""},
      {"no data", {}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VarnelHandle h = c.bytes.empty() ? 0 : xmemhdl_Data_To_Handle(c.bytes.data(), (uint32_t)c.bytes.size());
    EXPECT_EQ(Line(h, c.paragraph, c.line), c.want);
    // Neither paragraph of the sample has more than two lines, so a higher count would mean the
    // reader went on past the closing NUL.
    EXPECT_LE(xparagrp_Count_Paragraph_Strings(h, c.paragraph), 2);
    EXPECT_STREQ(xparagrp_Find_Paragraph_String(c.bytes.data(), (uint32_t)c.bytes.size(), c.paragraph, c.line),
                 c.want);
    xparagrp_Free_Paragraph(h);
  }
}

TEST_F(Paragraphs, LoadsFromALibrary) {
  vantis_test::VrfWriter vrf;
  vrf.Add("TEXT", "titles", BuildTextResource({{"Title"}, {"Line 1", "Line 2", "Line 3"}}));
  host_.PutFile(0, "T.VRF", vrf.Build());
  VarnelResFile* library = xres_Open_Resource("T.VRF");
  ASSERT_NE(library, nullptr);
  VarnelHandle h = xparagrp_Res_Paragraph(library, "titles");
  ASSERT_GT(h, 0);
  EXPECT_EQ(xparagrp_Count_Paragraph_Strings(h, 1), 3);
  EXPECT_EQ(Line(h, 1, 2), "Line 3");
  EXPECT_EQ(xparagrp_Res_Paragraph(library, "other"), 0);
  xparagrp_Free_Paragraph(h);
}

}  // namespace
