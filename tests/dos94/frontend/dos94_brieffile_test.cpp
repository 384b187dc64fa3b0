/*
 * Checks that a briefing file's bytes decode into a BriefRuntime, and that a stored briefing name
 * expands into the paths to try. The decoding tests build a BriefingFileSpec, turn it into bytes,
 * decode these into a zeroed runtime and compare fields. Blocks are read one after another, so an
 * error in skipping one shifts all that follow; the strings and texts at the end therefore serve
 * as the check that earlier blocks were consumed exactly.
 */
#include "dos94/frontend/dos94_brieffile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/briefing_file.h"

namespace {

using vantis_test::BriefingFileSpec;
using vantis_test::BriefingIcon;
using vantis_test::BriefingPage;
using vantis_test::BriefingScript;
using vantis_test::BriefingText;

std::unique_ptr<BriefRuntime> Fresh() {
  // Zeroing matters because some checks expect 0 in places the decoder may leave alone, and no
  // room defaults are applied here, so the default page seen in a test comes from the decoder.
  std::unique_ptr<BriefRuntime> r(new BriefRuntime);
  std::memset(r.get(), 0, sizeof *r);
  return r;
}

int Decode(const std::vector<uint8_t>& bytes, BriefRuntime* r, int* player_icon = nullptr) {
  // The message is dropped, so a refusal shows only as return value 0. A null player_icon is
  // allowed and means the caller does not want the index.
  char message[160] = "";
  return Dos94BriefFile_Decode(bytes.data(), bytes.size(), r, player_icon, message, sizeof message);
}

// A file whose every block has something in it, and its tail (strings and
// texts) to check that what comes before was read in step.
BriefingFileSpec Full() {
  BriefingFileSpec spec;
  BriefingIcon a;
  a.type = 4, a.colour = 2, a.name = "Red Flight", a.x[0] = 256, a.y[0] = -512;
  BriefingIcon b;
  b.type = 25, b.name = "Station", b.player_flag = 1;
  spec.icons = {a, b};
  spec.layouts.resize(2);
  // The order is top, left, bottom, right, shown, so 200 is the right edge.
  spec.layouts[1].areas[4] = {4, 10, 100, 200, 1};
  BriefingPage second;
  second.duration = 90, second.layout = 1;
  second.words = BriefingScript({{0, 11, 1}});
  // The spec already starts with one page and one layout, so this page becomes index 1 and its
  // layout 1 is the one added above.
  spec.pages.push_back(second);
  spec.strings = {"ALPHA", "BRAVO"};
  spec.texts = {{"one", {}}, {"two $three", {0, 1, 1}}};
  return spec;
}

void ExpectTail(const BriefRuntime& r) {
  EXPECT_STREQ(r.strings[1], "BRAVO");
  EXPECT_STREQ(r.texts[1], "two $three");
  EXPECT_EQ(r.attributes[1][1], 1);
}

TEST(Dos94BriefFile, ReadsEveryBlockInOrder) {
  auto r = Fresh();
  // No icon has index -5, so a decoder that never set the value would fail the check for icon 1.
  int player = -5;
  ASSERT_EQ(Decode(Full().Bytes(), r.get(), &player), 1);
  EXPECT_EQ(r->iconCount, 2);
  EXPECT_EQ(r->iconType[0], 4);
  EXPECT_EQ(r->iconColourGroup[0], 2);
  EXPECT_STREQ(r->iconName[0], "Red Flight");
  EXPECT_EQ(r->iconX[0][0], 256);
  EXPECT_EQ(r->iconY[0][0], -512);
  EXPECT_EQ(player, 1) << "the extended block's player flag";
  EXPECT_EQ(r->layoutCount, 2);
  EXPECT_EQ(r->layoutArea[1][4].right, 200);
  EXPECT_EQ(r->pageCount, 2);
  EXPECT_EQ(r->pageDuration[1], 90);
  EXPECT_EQ(r->pageLayout[1], 1);
  // Three words for the command 0, 11, 1 plus the two-word end marker make 5.
  EXPECT_EQ(r->pageWordCount[1], 5);
  EXPECT_EQ(r->pageWords[1][1], 11);
  EXPECT_EQ(r->pageWords[1][2], 1);
  ExpectTail(*r);
}

// Counts beyond the record are cut to it, the surplus passed over so that
// every later block is still read in step.
TEST(Dos94BriefFile, CountsAreCutToTheRecord) {
  // grow enlarges one part of a new Full() spec, and check looks at what was kept of it.
  struct Case {
    const char* what;
    void (*grow)(BriefingFileSpec*);
    void (*check)(const BriefRuntime&);
  };
  const Case cases[] = {
      {"ten pages", [](BriefingFileSpec* s) { s->pages.resize(10, s->pages[1]); },
       [](const BriefRuntime& r) {
         EXPECT_EQ(r.pageCount, 8);
         EXPECT_EQ(r.pageDuration[7], 90);
       }},
      {"401 command words",
       [](BriefingFileSpec* s) {
         s->pages[1].words.assign(401, 0);
         // Index 398 lies within the 400 words kept; only the word at index 400 is cut.
         s->pages[1].words[398] = 7;
       },
       [](const BriefRuntime& r) {
         EXPECT_EQ(r.pageWordCount[1], 400);
         EXPECT_EQ(r.pageWords[1][398], 7);
       }},
      {"five layouts",
       [](BriefingFileSpec* s) {
         s->layouts.resize(5, s->layouts[1]);
         // Index 4 is valid in the file, but only layouts 0 to 3 are kept, so the page must not go
         // on pointing at it.
         s->pages[1].layout = 4;  // one of those cut off: the first instead
       },
       [](const BriefRuntime& r) {
         EXPECT_EQ(r.layoutCount, 4);
         EXPECT_EQ(r.pageLayout[1], 0);
       }},
      {"41 icons",
       [](BriefingFileSpec* s) {
         s->icons.resize(41, s->icons[0]);
         s->icons[39].name = "Last";
         s->icons[40].name = "Cut";
       },
       [](const BriefRuntime& r) {
         EXPECT_EQ(r.iconCount, 40);
         EXPECT_STREQ(r.iconName[39], "Last");
       }},
      {"a position set named past the file's",
       [](BriefingFileSpec* s) { s->pages[1].position_set = 3; },
       [](const BriefRuntime& r) { EXPECT_EQ(r.pagePositionSet[1], 0); }},
      {"33 strings, one of 70 bytes",
       [](BriefingFileSpec* s) {
         s->strings.resize(33, "x");
         // 63 characters and the terminating NUL are kept; the other 7 bytes must still be passed
         // over.
         s->strings[0] = std::string(70, 's');
       },
       [](const BriefRuntime& r) { EXPECT_EQ(std::strlen(r.strings[0]), 63u); }},
      {"a text of 600 characters",
       [](BriefingFileSpec* s) { s->texts[0] = BriefingText{std::string(600, 't'), std::vector<uint8_t>(600, 1)}; },
       [](const BriefRuntime& r) {
         // The text keeps 511 characters and a NUL. Attributes are cut at the same place: index
         // 510 belongs to the last kept character, 511 to the NUL.
         EXPECT_EQ(std::strlen(r.texts[0]), 511u);
         EXPECT_EQ(r.attributes[0][510], 1);
         EXPECT_EQ(r.attributes[0][511], 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BriefingFileSpec spec = Full();
    c.grow(&spec);
    auto r = Fresh();
    ASSERT_EQ(Decode(spec.Bytes(), r.get()), 1);
    c.check(*r);
    // The label also selects the check: the case that changes the string block looks only at the
    // second text, which lies behind it.
    if (std::string(c.what).find("strings") == std::string::npos) ExpectTail(*r);
    else EXPECT_STREQ(r->texts[1], "two $three");
  }
}

// Negative counts read as none; a file without pages or layouts gets the
// default page and an empty layout.
TEST(Dos94BriefFile, EmptyAndNegativeCountsReadAsNone) {
  BriefingFileSpec spec;
  // As a signed 16-bit number 0xFFFF is -1.
  spec.icon_count = 0xFFFF;
  spec.pages.clear();
  spec.layouts.clear();
  spec.strings = {"S"};
  auto r = Fresh();
  ASSERT_EQ(Decode(spec.Bytes(), r.get()), 1);
  EXPECT_EQ(r->iconCount, 0);
  EXPECT_EQ(r->layoutCount, 1);
  EXPECT_EQ(r->pageCount, 1);
  EXPECT_EQ(r->pageDuration[0], 200);
  // 9999, 41 is the end marker, so the default page runs no commands.
  EXPECT_EQ(r->pageWords[0][0], 9999);
  EXPECT_EQ(r->pageWords[0][1], 41);
  EXPECT_STREQ(r->strings[0], "S");
}

// A file cut short anywhere is refused whole and the runtime keeps what it
// held.
TEST(Dos94BriefFile, AShortFileIsRefusedWhole) {
  const std::vector<uint8_t> bytes = Full().Bytes();
  auto r = Fresh();
  // Full() has two pages, so a 3 that survives shows that nothing was stored before the refusal.
  r->pageCount = 3;
  // The last cut lacks a single byte, so even a file with nearly everything readable is refused.
  for (size_t cut : {size_t(0), size_t(1), size_t(7), bytes.size() / 2, bytes.size() - 1}) {
    std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + (long)cut);
    EXPECT_EQ(Decode(shorter, r.get()), 0) << cut;
    EXPECT_EQ(r->pageCount, 3);
  }
}

TEST(Dos94BriefFile, CandidatePaths) {
  struct Case {
    const char* stored;
    const char* first;
    const char* second;  // null: none
  };
  // A leading ';' gives the installation folder, then the CD on the given drive; '+' gives the
  // installation folder, then the bare relative path; a name without a prefix is its own only
  // candidate.
  const Case cases[] = {
      {";mission\\m1.brf", "Kestra Data\\mission\\m1.brf", "E:\\KestraCD\\mission\\m1.brf"},
      {"+classic\\c2.brf", "Kestra Data\\classic\\c2.brf", "classic\\c2.brf"},
      {"plain\\p.brf", "plain\\p.brf", nullptr},
  };
  for (const Case& c : cases) {
    char out[96];
    ASSERT_EQ(Dos94BriefFile_Candidate(c.stored, 0, 'E', out, sizeof out), 1);
    EXPECT_STREQ(out, c.first);
    EXPECT_EQ(Dos94BriefFile_Candidate(c.stored, 1, 'E', out, sizeof out), c.second ? 1 : 0);
    if (c.second) {
      EXPECT_STREQ(out, c.second);
    }
    EXPECT_EQ(Dos94BriefFile_Candidate(c.stored, 2, 'E', out, sizeof out), 0);
  }
  char tiny[8];
  // The full path needs 27 bytes with its NUL. In 8 bytes the call fails and leaves an empty
  // string, not a shortened path that could name another file.
  EXPECT_EQ(Dos94BriefFile_Candidate(";mission\\m1.brf", 0, 'E', tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "");
}

}  // namespace
