/*
 * Checks the briefing decoder by building files in memory, turning them into bytes and comparing
 * the resulting BriefRuntime with what went in. A good file must fill every block, while a file
 * with a count out of range or with its end cut off must return 0, name the cause and leave the
 * runtime as it was. The decoder tests share the helpers Fresh, Decode and TwoIconFile. The
 * fixture at the end goes through the loaders that find a file by mission name, so it also has to
 * save and restore the shell's mission name and ship.
 */
#include "game98/frontend/brief_file.h"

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

// The runtime is wiped with memset here and compared with memcmp below, so BriefRuntime has to
// stay plain data with no constructors or owning members.
std::unique_ptr<BriefRuntime> Fresh() {
  std::unique_ptr<BriefRuntime> r(new BriefRuntime);
  std::memset(r.get(), 0, sizeof *r);
  return r;
}

// Both out parameters are optional. The message is copied to why on success as well as on failure,
// so it means something only when the result is 0.
int Decode(const BriefingFileSpec& spec, BriefRuntime* r, int* player_icon = nullptr, std::string* why = nullptr) {
  std::vector<uint8_t> bytes = spec.Bytes();
  char message[160] = "x";
  int ok = BriefFile_Decode(bytes.data(), bytes.size(), r, player_icon, message, sizeof message);
  if (why) *why = message;
  return ok;
}

// The reference file sits on the edges of what is accepted: a 63-character string and a
// 511-character text, where 64 and 512 are refused further down. Its second page may name position
// set 1 and layout 1 only because the file holds two of both.
BriefingFileSpec TwoIconFile() {
  BriefingFileSpec spec;
  spec.position_sets = 2;
  BriefingIcon a;
  a.type = 4, a.colour = 2, a.name = "Red Flight";
  a.x[0] = 256, a.y[0] = -512, a.z[0] = 7, a.x[1] = 1000, a.y[1] = 1001, a.z[1] = 1002;
  BriefingIcon b;
  b.type = 25, b.name = "0123456789ABCDEF";  // fills its field: no terminator in the file
  b.x[0] = -3, b.x[1] = 3;
  spec.icons = {a, b};
  spec.layouts.resize(2);
  spec.layouts[1].areas[4] = {10, 20, 150, 200, 1};
  spec.layouts[1].areas[0] = {1, 2, 3, 4, 0};
  BriefingPage second;
  second.duration = 300, second.position_set = 1, second.layout = 1;
  second.words = BriefingScript({{0, 11, 3}, {5, 15, 100, -100}});
  spec.pages.push_back(second);
  spec.map_style = 1;
  spec.extended[0] = 11, spec.extended[1] = 12, spec.extended[2] = 13;
  spec.mission_texts[2] = "goal";
  spec.strings = {"ALPHA", std::string(63, 's')};
  spec.texts = {{"one two", {0, 0, 0, 0, 1, 1, 1}}, {std::string(511, 't'), {}}};
  return spec;
}

TEST(BriefFile, RoundTripsEveryBlock) {
  auto r = Fresh();
  int player_icon = 99;
  ASSERT_EQ(Decode(TwoIconFile(), r.get(), &player_icon), 1);
  // No icon carries the player flag, so the 99 set above must be overwritten with -1.
  EXPECT_EQ(player_icon, -1);
  EXPECT_EQ(r->iconCount, 2);
  EXPECT_EQ(r->positionSetCount, 2);
  EXPECT_EQ(r->iconType[0], 4);
  EXPECT_EQ(r->iconColourGroup[0], 2);
  EXPECT_STREQ(r->iconName[0], "Red Flight");
  // A name that fills its 16 bytes keeps 15 of them and its terminator.
  EXPECT_STREQ(r->iconName[1], "0123456789ABCDE");
  // The runtime is indexed by position set first and icon second, the reverse of the spec: a.x[1]
  // = 1000 arrives in iconX[1][0].
  EXPECT_EQ(r->iconX[0][0], 256);
  EXPECT_EQ(r->iconY[0][0], -512);
  EXPECT_EQ(r->iconZ[0][0], 7);
  EXPECT_EQ(r->iconX[1][0], 1000);
  EXPECT_EQ(r->iconY[1][0], 1001);
  EXPECT_EQ(r->iconX[0][1], -3);
  EXPECT_EQ(r->iconX[1][1], 3);
  EXPECT_EQ(r->layoutCount, 2);
  // Decoding keeps the layout numbers as stored. They are doubled later, when the player applies
  // the layout.
  EXPECT_EQ(r->layoutArea[1][4].top, 10);
  EXPECT_EQ(r->layoutArea[1][4].left, 20);
  EXPECT_EQ(r->layoutArea[1][4].bottom, 150);
  EXPECT_EQ(r->layoutArea[1][4].right, 200);
  EXPECT_EQ(r->layoutEnable[1][4], 1);
  // A disabled area is still read; its flag is simply 0.
  EXPECT_EQ(r->layoutEnable[1][0], 0);
  EXPECT_EQ(r->pageCount, 2);
  EXPECT_EQ(r->currentPage, 0);
  EXPECT_EQ(r->pageDuration[1], 300);
  EXPECT_EQ(r->pagePositionSet[1], 1);
  EXPECT_EQ(r->pageLayout[1], 1);
  ASSERT_EQ(r->pageWordCount[1], 9);
  // The script is flattened to tick, opcode and arguments: three words for the first command, four
  // for the second, then the closing pair 9999, 41, which makes nine.
  const int16_t words[9] = {0, 11, 3, 5, 15, 100, -100, 9999, 41};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r->pageWords[1][i], words[i]) << i;
  EXPECT_EQ(r->mapStyle, 1);
  EXPECT_EQ(r->extendedWord1, 11);
  EXPECT_EQ(r->extendedWord2, 12);
  EXPECT_EQ(r->extendedWord3, 13);
  EXPECT_STREQ(r->missionTexts[2], "goal");
  EXPECT_STREQ(r->strings[0], "ALPHA");
  EXPECT_EQ(std::string(r->strings[1]), std::string(63, 's'));
  EXPECT_STREQ(r->strings[2], "");
  EXPECT_STREQ(r->texts[0], "one two");
  EXPECT_EQ(r->attributes[0][3], 0);
  EXPECT_EQ(r->attributes[0][4], 1);
  // "one two" has seven attributes, so entry 7 is the first one past the text and reads 0.
  EXPECT_EQ(r->attributes[0][7], 0);
  EXPECT_EQ(std::string(r->texts[1]), std::string(511, 't'));
  EXPECT_STREQ(r->texts[2], "");
}

// With no icons the three position sets hold no data. A reader that still skipped something for
// them would start the later blocks at the wrong byte and misread "after".
TEST(BriefFile, NoIconsReadsNoPositionsOrRecords) {
  BriefingFileSpec spec;
  spec.position_sets = 3;
  spec.strings = {"after"};
  auto r = Fresh();
  ASSERT_EQ(Decode(spec, r.get()), 1);
  EXPECT_EQ(r->iconCount, 0);
  EXPECT_STREQ(r->strings[0], "after");  // the blocks after the icons line up
}

// Any non-zero flag marks the player's icon, as the 5 shows, and a later icon replaces an earlier
// one: with both flagged the answer is index 1.
TEST(BriefFile, LastFlaggedIconIsThePlayers) {
  BriefingFileSpec spec = TwoIconFile();
  spec.icons[0].player_flag = 1;
  spec.icons[1].player_flag = 5;
  auto r = Fresh();
  int player_icon = -1;
  ASSERT_EQ(Decode(spec, r.get(), &player_icon), 1);
  EXPECT_EQ(player_icon, 1);
  EXPECT_EQ(BriefFile_MissionCraftOfType(25), 3);
  EXPECT_EQ(BriefFile_MissionCraftOfType(1), 0);
  EXPECT_EQ(BriefFile_MissionCraftOfType(3), 2);
}

// The counts are signed 16-bit values, so 0xFFFF is reported as -1. The page indexes are checked
// against the counts in the same file: set 1 and layout 1 are refused here, yet pass in
// TwoIconFile, which has two of each.
TEST(BriefFile, CountsBeyondTheRecordAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    const char* cause;  // what the refusal names
    void (*damage)(BriefingFileSpec&);
  } cases[] = {
      {"icons", "icon count (41)", [](BriefingFileSpec& s) { s.icon_count = 41; }},
      {"negative icons", "icon count (-1)", [](BriefingFileSpec& s) { s.icon_count = 0xFFFF; }},
      {"position sets", "position sets (5)", [](BriefingFileSpec& s) { s.position_sets = 5; }},
      {"no position set", "position sets (0)", [](BriefingFileSpec& s) { s.position_sets = 0; }},
      {"layouts", "layout count (5)", [](BriefingFileSpec& s) { s.layout_count = 5; }},
      {"no layout", "layout count (0)", [](BriefingFileSpec& s) { s.layout_count = 0; }},
      {"pages", "page count (9)", [](BriefingFileSpec& s) { s.page_count = 9; }},
      {"no page", "page count (0)", [](BriefingFileSpec& s) { s.page_count = 0; }},
      {"page words", "page word count (401)", [](BriefingFileSpec& s) { s.pages[0].word_count = 401; }},
      {"page set", "page position set (1)", [](BriefingFileSpec& s) { s.pages[0].position_set = 1; }},
      {"page layout", "page layout (1)", [](BriefingFileSpec& s) { s.pages[0].layout = 1; }},
      {"strings", "string count (33)", [](BriefingFileSpec& s) { s.string_count = 33; }},
      {"string length", "string length (64)", [](BriefingFileSpec& s) { s.strings = {std::string(64, 'a')}; }},
      {"texts", "text count (33)", [](BriefingFileSpec& s) { s.text_count = 33; }},
      {"text length", "text length (512)", [](BriefingFileSpec& s) { s.texts = {BriefingText{std::string(512, 'a'), {}}}; }},
  };
  for (const Case& c : cases) {
    BriefingFileSpec spec;
    spec.icons.resize(1);
    spec.pages[0].words = BriefingScript({});
    // The damage comes last so that it overrides the valid values set above, leaving one thing
    // wrong per case.
    c.damage(spec);
    auto r = Fresh();
    // These marks are non-zero so that a decoder which cleared the record before refusing the file
    // would fail the comparison below.
    r->iconCount = 7;
    r->strings[0][0] = 'k';
    std::unique_ptr<BriefRuntime> before(new BriefRuntime(*r));
    std::string why;
    EXPECT_EQ(Decode(spec, r.get(), nullptr, &why), 0) << c.what;
    EXPECT_NE(why.find(c.cause), std::string::npos) << c.what << ": " << why;
    EXPECT_EQ(std::memcmp(r.get(), before.get(), sizeof *r), 0) << c.what;
  }
}

TEST(BriefFile, EveryTruncationIsRefusedWithoutOverrun) {
  std::vector<uint8_t> bytes = TwoIconFile().Bytes();
  // The loop stops one byte short of the full size, because the complete file is valid. At size 0
  // one byte is still allocated, but the decoder is told there are none.
  for (size_t size = 0; size < bytes.size(); ++size) {
    // A buffer of exactly `size` bytes: reading past it trips the sanitizer.
    std::unique_ptr<uint8_t[]> cut(new uint8_t[size ? size : 1]);
    std::memcpy(cut.get(), bytes.data(), size);
    auto r = Fresh();
    char message[120];
    ASSERT_EQ(BriefFile_Decode(cut.get(), size, r.get(), nullptr, message, sizeof message), 0) << size;
    // The refusal names the short file, never a count read past its end.
    EXPECT_EQ(std::string(message), "briefing file refused: file ends early at byte (" + std::to_string(size) + ")");
    // The icon count comes well before the end, so for the longer cuts it has been read already.
    // It must still be 0 here, since nothing is stored until the whole file has been accepted.
    EXPECT_EQ(r->iconCount, 0) << size;
  }
  auto r = Fresh();
  bytes.push_back(0x55);  // bytes after the texts are never read
  // The player icon and the message may both be null when the caller does not want them.
  EXPECT_EQ(BriefFile_Decode(bytes.data(), bytes.size(), r.get(), nullptr, nullptr, 0), 1);
}

// The comparison covers the first 42 bytes of both tables. Row 47 lies past that and is checked in
// the briefing table alone. A wrong count would make a reader take arguments for the next
// command's tick.
TEST(BriefFile, ArgumentCountsOfTheTwoReadersAgree) {
  EXPECT_EQ(std::memcmp(g_briefingScriptOpcodeArgCounts, g_inflightMapCommandParameterCounts, 42), 0);
  const struct {
    int code, args;
  } table[] = {{2, 1}, {4, 4}, {9, 4}, {11, 1}, {14, 1}, {15, 2}, {16, 2}, {17, 1},
               {18, 1}, {22, 1}, {27, 3}, {30, 3}, {32, 3}, {41, 0}, {47, 0}};
  for (const auto& row : table) EXPECT_EQ(g_briefingScriptOpcodeArgCounts[row.code], row.args) << row.code;
}

}  // namespace

#include "game98/frontend/shipext.h"
#include "shell_fixture.h"

namespace {

// The mission name and ship belong to the shell and outlast a test, so SetUp saves them and
// TearDown puts them back before the host goes away.
class BriefFileLoading : public vantis_test::ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    std::snprintf(saved_name_, sizeof saved_name_, "%s", g_shellMissionName);
    saved_ship_ = shipext_Get_Mission_Ship();
    shipext_Set_Mission_Name("m12");
  }
  void TearDown() override {
    shipext_Set_Mission_Name(saved_name_);
    shipext_Set_Mission_Ship(saved_ship_);
    ShellHost::TearDown();
  }
  char saved_name_[SHELL_MISSION_NAME_SIZE] = "";
  int16_t saved_ship_ = 0;
};

TEST_F(BriefFileLoading, TheInflightReaderOpensTheDataFolderAndLeavesTheCraftAlone) {
  BriefingFileSpec spec = TwoIconFile();
  // Type 25 maps to craft 3. The ship is set to 1 below, so a reader that applied the flag would
  // show up as a 3.
  spec.icons[1].player_flag = 1;  // type 25: would be craft 3
  host_.PutFile(0, "Kestra Data/mission/m12.brf", spec.Bytes());
  shipext_Set_Mission_Ship(1);
  auto r = Fresh();
  ASSERT_EQ(BriefFile_LoadDisplayMap("m12", r.get()), 1);
  EXPECT_EQ(r->iconCount, 2);
  EXPECT_EQ(r->pageCount, 2);
  EXPECT_EQ(shipext_Get_Mission_Ship(), 1);

  // A damaged file is refused whole and said so.
  std::vector<uint8_t> bytes = spec.Bytes();
  // Half a file fails the decoder's length check, which exercises the loader's refusal and its log
  // line.
  bytes.resize(bytes.size() / 2);
  host_.PutFile(0, "Kestra Data/mission/m12.brf", bytes);
  auto damaged = Fresh();
  EXPECT_EQ(BriefFile_LoadDisplayMap("m12", damaged.get()), 0);
  EXPECT_EQ(damaged->iconCount, 0);
  // Named by its path in the installation folder of the mission's edition.
  EXPECT_TRUE(log_.Contains(folders_.Ks98("Kestra Data/mission/m12.brf") + ": briefing file refused"));

  // No file at all, and the room's reader without a mission installation.
  EXPECT_EQ(BriefFile_LoadDisplayMap("absent", damaged.get()), 0);
  EXPECT_EQ(BriefFile_LoadBriefingFile("m12", damaged.get()), 0);
  EXPECT_EQ(damaged->pageCount, 0);
  EXPECT_EQ(shipext_Get_Mission_Ship(), 1);
}

}  // namespace
