/*
 * Runs the flight's file routines against files laid out in a user folder and a 1998 installation,
 * and compares the results byte for byte. The routines report through globals: an open leaves its
 * stream in g_stream and its path in g_fileName, block transfers set g_fileBlockError to 0 or 1,
 * and panel loads advance a write cursor and fill a table of sprite pointers. The fixture sets up
 * and clears that state around each test, so a test opens, transfers, checks and closes in that
 * order. Fatal errors are recorded, so a test runs on past them and checks them.
 */
#include "game98/world/fediskio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game98/flight/storage_folders.h"
#include "ostrel/platform/core.h"
#include "port/present/cockpit_assets.h"
#include "port/present/render_assets.h"
#include "port/session/startup.h"
#include "port/storage/file.h"
#include "support/ostrel_fixture.h"

using namespace vantis_test;

namespace {

// Bytes 0, 1, 2, ... of a given length, so that any misplaced byte shows.
std::string Counting(size_t length) {
  std::string bytes(length, '\0');
  // The values run 1, 8, 15 and so on. Because 7 is odd they repeat only after 256 bytes, so a
  // piece of 64 that lands one piece too early or too late differs in every byte.
  for (size_t i = 0; i < length; ++i) bytes[i] = (char)(i * 7 + 1);
  return bytes;
}

// Fills a buffer before a transfer; a byte that still holds it just past the expected end shows
// that the routine stopped there.
const uint8_t kGuard = 0xA5;

// Storage over a user folder and a 1998 installation, the drive letter the
// start-up task sets, and fatal requests and their boxes recorded.
class FlightFiles : public ::testing::Test {
 protected:
  // The drive letter is what a name starting with a colon turns into, so the formed paths expected
  // below begin with "D:". The error flag starts at 0 so that a 1 comes from the test's own
  // transfer.
  void SetUp() override {
    ResetOstrelState();
    ASSERT_TRUE(folders_.ok());
    g_installDriveLetter = 'D';
    g_fileBlockError = 0;
  }
  // A failed ASSERT leaves its test early, possibly with the stream open, so it is closed here
  // while the folders still exist. The font buffers, the cursor and the sprite table can point
  // into locals of the test that has just ended, and are emptied before the next test can follow
  // them.
  void TearDown() override {
    if (g_stream) fediskio_tryclosefile(0);
    fediskio_SetFontBuffers(nullptr);
    g_hudPanelSpriteDataWriteCursor = nullptr;
    for (uint8_t*& entry : g_hudPanelSpriteDataByIndex) entry = nullptr;
    g_installDriveLetter = 0;
    ResetOstrelState();
  }
  // The rest of the open stream.
  static std::string Rest() {
    std::string bytes;
    // KsFile_Getc answers a negative value at the end, so c must stay an int: as a char, the byte
    // 0xFF could not be told from the end.
    for (int c; (c = KsFile_Getc(g_stream)) >= 0;) bytes += (char)c;
    return bytes;
  }
  // An empty string stands for no box at all, so a prefix or name check on it fails instead of
  // reading past an empty list.
  std::string LastBox() const { return boxes_.boxes().empty() ? "" : boxes_.boxes().back().text; }

  StorageFolders folders_;
  MessageBoxRecorder boxes_;
};

// A render asset mission for the loaders' registrations.
class FlightFilesRegistered : public FlightFiles {
 protected:
  // The asset registry needs the storage from the base set-up behind it and an open mission before
  // a loader registers anything.
  void SetUp() override {
    FlightFiles::SetUp();
    KsRenderAssets_Init();
    KsRenderAssets_BeginMission(98, 0);
  }
  // Undone in the reverse order: the cockpit parts hold handles into the render assets and so go
  // first, and the base fixture goes last.
  void TearDown() override {
    KsCockpitAssets_Reset();
    KsRenderAssets_Shutdown();
    FlightFiles::TearDown();
  }
};

}  // namespace

// A colon leads to the disc folder, a semicolon or a plus to the data folder, and a bare name is
// used as it is. A first character outside these stays part of the name, so "*TINY.FNT" is looked
// up with its star and is not found.
TEST_F(FlightFiles, NamesTakeTheirFolderFromTheirFirstCharacter) {
  ASSERT_TRUE(folders_.PutKs98("COCKPIT.DAT", "disc"));
  ASSERT_TRUE(folders_.PutKs98("TINY.FNT", "installed"));
  // The two copies of TINY.FNT differ in content, so the bytes read tell which folder answered.
  // The colon row reads "installed" although the user has a copy too.
  ASSERT_TRUE(folders_.PutUser("TINY.FNT", "user's"));
  ASSERT_TRUE(folders_.PutKs98("MICRO.FNT", "installed"));
  struct Case {
    const char* name;
    const char* formed;
    const char* content;  // null: does not open
  } cases[] = {
      {":COCKPIT.DAT", "D:\\KestraCD\\COCKPIT.DAT", "disc"},
      {";TINY.FNT", "Kestra Data\\TINY.FNT", "user's"},
      {"+TINY.FNT", "Kestra Data\\TINY.FNT", "user's"},
      {";MICRO.FNT", "Kestra Data\\MICRO.FNT", "installed"},  // the installation behind the user folder
      {"TINY.FNT", "TINY.FNT", "user's"},
      {"*TINY.FNT", "*TINY.FNT", nullptr},  // 0x2A and 0x39 fail the prefix test
      {"9TINY.FNT", "9TINY.FNT", nullptr},
      {":TINY.FNT", "D:\\KestraCD\\TINY.FNT", "installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument, 0, marks the file as optional: a failed open answers 0 and asks for no
    // fatal error.
    EXPECT_EQ(fediskio_tryopenfile(c.name, "rb", 0), c.content ? 1 : 0);
    // Checked for the names that do not open as well, since the formed path is left in g_fileName
    // either way.
    EXPECT_STREQ(g_fileName, c.formed);
    if (c.content) {
      EXPECT_EQ(Rest(), c.content);
      fediskio_tryclosefile(0);
    }
    EXPECT_EQ(g_stream, nullptr);
  }
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 0) << "no open above asked for a fatal error";
}

// The limit applies to the formed path and not to the name passed in: the prefix character is
// replaced by the 12 characters of the folder, so 12 + 243 = 255 opens and 12 + 244 = 256 does
// not.
TEST_F(FlightFiles, AFormedPathOf255CharactersOpensAndOneOf256IsRefused) {
  // "Kestra Data\" and 243 characters make 255.
  std::string folder(200, 'f'), name243 = folder + "/" + std::string(42, 'n');
  ASSERT_EQ(name243.size(), 243u);
  ASSERT_TRUE(folders_.PutUser(name243, "fits"));
  // The longer file really exists, so its refusal below comes from the length and not from a
  // failed search.
  ASSERT_TRUE(folders_.PutUser(name243 + "x", "one too many"));

  EXPECT_EQ(fediskio_tryopenfile((";" + name243).c_str(), "rb", 0), 1);
  EXPECT_EQ(std::string(g_fileName).size(), 255u);
  EXPECT_EQ(Rest(), "fits");
  fediskio_tryclosefile(0);

  EXPECT_EQ(fediskio_tryopenfile((";" + name243 + "x").c_str(), "rb", 0), 0);
  EXPECT_EQ(g_stream, nullptr);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 0);
  // The same refusal with the last argument 1 counts as a required file that could not be opened,
  // and so becomes fatal.
  EXPECT_EQ(fediskio_tryopenfile((";" + name243 + "x").c_str(), "rb", 1), 0);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
}

// The same absent name is opened twice, and only the last argument differs: 0 stays silent, 1
// raises the fatal request, shows the box and writes the log line.
TEST_F(FlightFiles, AMissingRequiredFileIsFatalAndNamesThePathTried) {
  LogCapture log;
  EXPECT_EQ(fediskio_tryopenfile(":SPECIES.LST", "rb", 0), 0);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 0);
  EXPECT_TRUE(boxes_.boxes().empty());

  EXPECT_EQ(fediskio_tryopenfile(":SPECIES.LST", "rb", 1), 0);
  EXPECT_EQ(g_stream, nullptr);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  std::string text = LastBox();
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
  // The path follows the two line feeds.
  EXPECT_EQ(text.rfind("Error! The following file is missing or inaccessible: \n\n", 0), 0u) << text;
  EXPECT_NE(text.find("SPECIES.LST"), std::string::npos) << text;
  EXPECT_TRUE(log.Contains("ks.files: Error! The following file is missing"));
}

TEST_F(FlightFiles, TheMemoryMessageKeepsItsLineFeed) {
  fediskio_fatalerror(FEDISKIO_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(LastBox().rfind("Error! Not Enough Memory!\n\n\n", 0), 0u) << LastBox();
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
}

// A block transfer is all or nothing in its answer. Two items of 4 take 8 of the 10 bytes and
// answer 2; the next item finds 2 bytes where it needs 4, so the answer is 0 and the flag becomes
// 1.
TEST_F(FlightFiles, BlockTransfersAnswerTheCountOnlyWhenEveryItemMoved) {
  ASSERT_TRUE(folders_.PutUser("DATA.BIN", Counting(10)));
  ASSERT_EQ(fediskio_tryopenfile("DATA.BIN", "rb", 1), 1);
  uint8_t items[12] = {};
  EXPECT_EQ(fediskio_readfileblock(items, 4, 2, g_stream), 2u);
  EXPECT_EQ(g_fileBlockError, 0);
  EXPECT_EQ(std::string((char*)items, 8), Counting(8));
  EXPECT_EQ(fediskio_readfileblock(items, 4, 1, g_stream), 0u) << "two bytes are left";
  EXPECT_EQ(g_fileBlockError, 1);
  fediskio_tryclosefile(0);

  ASSERT_EQ(fediskio_tryopenfile("+OUT.BIN", "wb", 1), 1);
  EXPECT_EQ(fediskio_writefileblock(Counting(12).data(), 3, 4, g_stream), 4u);
  EXPECT_EQ(g_fileBlockError, 0);
  // Closed before the host file is read back, so that everything written has reached it.
  fediskio_tryclosefile(0);
  std::string written;
  ASSERT_TRUE(ReadHostFile(folders_.User("OUT.BIN"), &written));
  EXPECT_EQ(written, Counting(12));
}

// A buffered transfer works in pieces of 64 bytes and answers 1 or 0, not an item count. The flag
// g_fileBlockError is set afresh by each call, as the run from success to failure and back to
// success shows.
TEST_F(FlightFiles, BufferedTransfersMoveEveryPieceAndReportAShortOne) {
  ASSERT_TRUE(folders_.PutUser("DATA.BIN", Counting(200)));
  ASSERT_EQ(fediskio_tryopenfile("DATA.BIN", "rb", 1), 1);
  std::vector<uint8_t> in(300, kGuard);
  EXPECT_EQ(fediskio_ReadFileBlockBuffered(in.data(), 13, 10, g_stream), 1);  // 64 + 64 + 2
  EXPECT_EQ(g_fileBlockError, 0);
  EXPECT_EQ(std::string((char*)in.data(), 130), Counting(130));
  EXPECT_EQ(in[130], kGuard);
  // The position matches the bytes delivered, so the next transfer goes on at byte 130 with
  // nothing skipped or read twice.
  EXPECT_EQ(KsFile_Tell(g_stream), 130);

  // 70 bytes are left of 130 asked: the second piece is short.
  EXPECT_EQ(fediskio_ReadFileBlockBuffered(in.data(), 130, 1, g_stream), 0);
  EXPECT_EQ(g_fileBlockError, 1);
  // A short read still delivers what it found: one full piece of 64 and then 6 bytes, placed from
  // the start of the buffer. Callers must go by the answer and not by whether the buffer changed.
  EXPECT_EQ(std::string((char*)in.data(), 70), Counting(200).substr(130));

  // The stream is at its end here, yet a size of 0 succeeds and clears the flag left by the short
  // read.
  EXPECT_EQ(fediskio_ReadFileBlockBuffered(in.data(), 0, 5, g_stream), 1) << "nothing to move";
  EXPECT_EQ(g_fileBlockError, 0);
  fediskio_tryclosefile(0);

  // A pilot record goes out in 26 pieces of 64 and one of 41.
  std::string pilot = Counting(1705);
  ASSERT_EQ(fediskio_tryopenfile("+PILOT.PLT", "wb", 1), 1);
  EXPECT_EQ(fediskio_WriteFileBlockBuffered(pilot.data(), 1705, 1, g_stream), 1);
  EXPECT_EQ(g_fileBlockError, 0);
  fediskio_tryclosefile(0);
  std::string written;
  ASSERT_TRUE(ReadHostFile(folders_.User("PILOT.PLT"), &written));
  EXPECT_EQ(written, pilot);
}

// Size times count may reach 65,535. A larger product is refused before the first piece moves,
// which the unchanged stream position and the intact first byte both show.
TEST_F(FlightFiles, BufferedTransfersAboveTheSixteenBitLimitFailAndMoveNothing) {
  std::string file = Counting(70000);
  ASSERT_TRUE(folders_.PutUser("BIG.BIN", file));
  std::vector<uint8_t> in(70000, kGuard);
  struct Case {
    uint16_t size, count;
    int16_t result;
  } cases[] = {
      {256, 256, 0},    // 65,536 once wrapped to 0 and answered success
      {257, 256, 0},    // 65,792 once moved only 256 bytes
      {65535, 2, 0},
      {3, 21845, 1},    // 65,535: the most one call moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size * c.count);
    // Opened anew for each case, so the position checked afterwards counts from 0.
    ASSERT_EQ(fediskio_tryopenfile("BIG.BIN", "rb", 1), 1);
    std::fill(in.begin(), in.end(), kGuard);
    g_fileBlockError = c.result;  // the opposite of what the call must leave
    EXPECT_EQ(fediskio_ReadFileBlockBuffered(in.data(), c.size, c.count, g_stream), c.result);
    EXPECT_EQ(g_fileBlockError, !c.result);
    // The cast widens the product to 32 bits. A refused call must have moved nothing, so the
    // checks below then look at position 0 and at the guard in byte 0; after the 65,535 case they
    // look at byte 65,535.
    uint32_t moved = c.result ? (uint32_t)c.size * c.count : 0;
    EXPECT_EQ(KsFile_Tell(g_stream), (long)moved);
    EXPECT_EQ(std::string((char*)in.data(), moved), file.substr(0, moved));
    EXPECT_EQ(in[moved], kGuard);
    fediskio_tryclosefile(0);
  }

  ASSERT_EQ(fediskio_tryopenfile("+OUT.BIN", "wb", 1), 1);
  // 256 x 256 is 65,536, one more than the limit, so the write is refused just as the read was.
  EXPECT_EQ(fediskio_WriteFileBlockBuffered(file.data(), 256, 256, g_stream), 0);
  EXPECT_EQ(g_fileBlockError, 1);
  fediskio_tryclosefile(0);
  // Starts as something other than empty, so that the empty string compared below can only have
  // come from reading the file.
  std::string written = "<unread>";
  ASSERT_TRUE(ReadHostFile(folders_.User("OUT.BIN"), &written));
  EXPECT_EQ(written, "") << "nothing was written";
}

// The lengths cover an empty file, which answers 0 and is no error even though it is required, and
// one of 1536 bytes that fills the buffer exactly.
TEST_F(FlightFiles, TheWholeFileLoaderReadsFilesUpToTheirBuffersCapacity) {
  for (size_t length : {0u, 1000u, 1024u, 1536u}) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(folders_.PutKs98("FONT.FNT", Counting(length)));
    // One byte more than the capacity passed to the loader, so that the guard check at
    // buffer[length] has a byte to look at when the file fills all 1536.
    std::vector<uint8_t> buffer(1536 + 1, kGuard);
    EXPECT_EQ(fediskio_readfiletofarmemory(";FONT.FNT", buffer.data(), 1536, 1), (int32_t)length);
    EXPECT_EQ(std::string((char*)buffer.data(), length), Counting(length));
    EXPECT_EQ(buffer[length], kGuard);
    EXPECT_EQ(g_stream, nullptr) << "the loader closes its file";
  }
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 0);
}

TEST_F(FlightFiles, AFileLargerThanItsBufferIsAFileErrorAndLeavesTheBufferAlone) {
  // The user's folder is searched before the installation: its larger font
  // is the one found.
  ASSERT_TRUE(folders_.PutKs98("TINY.FNT", Counting(1000)));
  // One byte over the capacity of 1000. The installed copy would have fitted, so the error also
  // shows that the loader does not fall back to it.
  ASSERT_TRUE(folders_.PutUser("TINY.FNT", Counting(1001)));
  std::vector<uint8_t> buffer(1000, kGuard);
  EXPECT_EQ(fediskio_readfiletofarmemory(";TINY.FNT", buffer.data(), 1000, 1), -1);
  // The buffer is compared whole: an oversized file must not leave even its first bytes behind.
  EXPECT_EQ(buffer, std::vector<uint8_t>(1000, kGuard));
  EXPECT_EQ(g_stream, nullptr);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  std::string text = LastBox();
  EXPECT_EQ(text.rfind("Error! The following file is missing or inaccessible: ", 0), 0u) << text;
  EXPECT_NE(text.find("TINY.FNT"), std::string::npos) << text;

  // An optional file (a colour table) that does not fit only answers -1, so
  // that its caller builds the table instead.
  ResetOstrelState();
  // Earlier boxes may still be in the recorder, so the optional loads are judged by whether this
  // count grows.
  size_t boxes = boxes_.boxes().size();
  ASSERT_TRUE(folders_.PutUser("KTEST1.inv", Counting(65537)));
  std::vector<uint8_t> table(65536, kGuard);
  EXPECT_EQ(fediskio_readfiletofarmemory("KTEST1.inv", table.data(), 65536, 0), -1);
  EXPECT_EQ(table, std::vector<uint8_t>(65536, kGuard));
  // An absent optional file gives the same -1 as one that is too large, so a caller needs a single
  // check for both.
  EXPECT_EQ(fediskio_readfiletofarmemory("newpal.inv", table.data(), 65536, 0), -1) << "missing";
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 0);
  EXPECT_EQ(boxes_.boxes().size(), boxes);
}

TEST_F(FlightFilesRegistered, WholeFileLoadsRegisterTheFontsAndThePalettePack) {
  uint8_t tiny[64], micro[64], other[64];
  // Each font buffer is paired with the id that its registered asset is looked up by further down:
  // 11 for tiny, 12 for micro.
  FeDiskIoFontBuffers fonts = {tiny, 11, micro, 12};
  fediskio_SetFontBuffers(&fonts);
  ASSERT_TRUE(folders_.PutKs98("TINY64.FNT", "tiny font"));
  ASSERT_TRUE(folders_.PutKs98("MICRO64.FNT", "micro font"));
  ASSERT_TRUE(folders_.PutKs98("vga.pac", "palette pack"));
  ASSERT_TRUE(folders_.PutKs98("OTHER.DAT", "other"));

  // The answer is the length of the file in bytes, not the capacity: "tiny font" is 9.
  ASSERT_EQ(fediskio_readfiletofarmemory(";TINY64.FNT", tiny, sizeof tiny, 1), 9);
  ASSERT_EQ(fediskio_readfiletofarmemory(";MICRO64.FNT", micro, sizeof micro, 1), 10);
  ASSERT_EQ(fediskio_readfiletofarmemory(";vga.pac", other, sizeof other, 1), 12);
  for (auto [id, bytes] : {std::pair<uint16_t, std::string>{11, "tiny font"}, {12, "micro font"}}) {
    const KsRenderAssetSource* source = KsRenderAssets_Source(KsRenderAssets_HandleId(id));
    ASSERT_NE(source, nullptr) << id;
    EXPECT_EQ(source->kind, KS_ASSET_FLIGHT_FONT);
    EXPECT_EQ(std::string((const char*)source->data, source->size), bytes);
  }
  // The palette pack is found by its kind and its file name without the prefix character. It has
  // no id of its own, hence the bound_id of 0.
  const KsRenderAssetSource* pack = KsRenderAssets_Source(KsRenderAssets_Find(KS_ASSET_FLIGHT_DATA, "vga.pac"));
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->bound_id, 0);
  int registered = KsRenderAssets_Count();
  // The call differs from the palette pack's only in its file name, and that alone decides that
  // nothing is registered.
  ASSERT_EQ(fediskio_readfiletofarmemory(";OTHER.DAT", other, sizeof other, 1), 5);
  EXPECT_EQ(KsRenderAssets_Count(), registered) << "nothing else is registered";
}

namespace {

// A panel sprite buffer with guard bytes after the capacity the loader is given.
struct PanelBuffer {
  // The loader takes no buffer argument; it appends at the global cursor, so building this object
  // is what aims the next load at it. The object must outlive the load and every use of the sprite
  // table.
  explicit PanelBuffer(size_t capacity) : bytes(capacity + 16, kGuard), capacity(capacity) {
    g_hudPanelSpriteDataWriteCursor = bytes.data();
  }
  // What lies between the start of the buffer and the cursor, so it also checks how far the loader
  // moved the cursor.
  std::string Stored() const {
    return std::string((const char*)bytes.data(), g_hudPanelSpriteDataWriteCursor - bytes.data());
  }
  bool GuardsIntact() const {
    for (size_t i = capacity; i < bytes.size(); ++i)
      if (bytes[i] != kGuard) return false;
    return true;
  }
  // Valid only for an entry that was set by a load into this buffer; a null entry has no offset.
  size_t Offset(int index) const { return g_hudPanelSpriteDataByIndex[index] - bytes.data(); }
  std::vector<uint8_t> bytes;
  size_t capacity;
};

// The literals are split because a hex escape takes in every hex digit after it: "\xFFC" would be
// read as one number. The three records are 3, 2 and 3 bytes long, 8 together.
const std::string kRecords = "AB\xFF" "C\xFF" "DE\xFF";

}  // namespace

// Three panel sprites of 4 x 2 pixels, each record ended by 0xFF.
const std::string kSprite = "\x03\xFE\x03\xFF";

TEST_F(FlightFilesRegistered, RecordsAfterTheSkippedOnesLandBackToBackAndBindTheCockpitParts) {
  ASSERT_TRUE(folders_.PutKs98("CP640/KSCRAFT1.PNL", kSprite + kSprite + kSprite));
  PanelBuffer panel(64);
  // Skips 1 record and stores the next 2 at entries 10 and 11. The backslash in the name finds the
  // file stored under a forward slash.
  EXPECT_EQ(fediskio_loadbufferdata(":CP640\\KSCRAFT1.PNL", 10, 2, 1, panel.capacity), 1);
  EXPECT_EQ(panel.Stored(), kSprite + kSprite);
  EXPECT_EQ(panel.Offset(10), 0u);
  EXPECT_EQ(panel.Offset(11), 4u);
  // The file still held no fourth record and only two were asked for, so the entry after them
  // stays empty.
  EXPECT_EQ(g_hudPanelSpriteDataByIndex[12], nullptr);
  EXPECT_EQ(g_stream, nullptr);
  uint64_t handle = KsRenderAssets_Find(KS_ASSET_BUFFER_DATA, "kscraft1.pnl");
  const KsRenderAssetSource* source = KsRenderAssets_Source(handle);
  ASSERT_NE(source, nullptr);
  // The registered asset holds the whole file, including the skipped record, so record numbers
  // count from the start of the file and not from the first record stored.
  EXPECT_EQ(std::string((const char*)source->data, source->size), kSprite + kSprite + kSprite);
  // The modern cockpit draws parts 10 and 11 from records 1 and 2 of the file.
  for (uint32_t part : {10u, 11u}) {
    EXPECT_EQ(KsCockpitAssets_Part(part)->source, handle) << part;
    EXPECT_EQ(KsCockpitAssets_Part(part)->record, part - 9) << part;
    EXPECT_EQ(KsCockpitAssets_Part(part)->width, 4) << part;
  }

  // The next load continues at the cursor.
  EXPECT_EQ(fediskio_loadbufferdata(":CP640\\KSCRAFT1.PNL", 20, 1, 0, panel.capacity - 8), 1);
  EXPECT_EQ(panel.Stored(), kSprite + kSprite + kSprite);
  EXPECT_EQ(panel.Offset(20), 8u);
  EXPECT_EQ(KsCockpitAssets_Part(20)->record, 0);
}

// The second record ends with the file instead of 0xFF, so the loader adds the byte: 5 bytes are
// read and 6 are stored. Without it a reader of entry 1 would run on into the rest of the buffer.
TEST_F(FlightFiles, ALastRecordWithoutItsTerminatorGetsOne) {
  ASSERT_TRUE(folders_.PutKs98("PARTS.PNL", "AB\xFF" "CD"));
  PanelBuffer panel(64);
  EXPECT_EQ(fediskio_loadbufferdata(":PARTS.PNL", 0, 2, 0, panel.capacity), 1);
  EXPECT_EQ(panel.Stored(), "AB\xFF" "CD\xFF");
  EXPECT_EQ(panel.Offset(1), 3u);
}

// A record that does not fit is cut so that its 0xFF still lies inside the capacity. With 7 bytes,
// the first two records take 5 and leave 2, enough for "D" and the terminator. The load still
// answers 0 and is fatal, but the buffer is left readable.
TEST_F(FlightFiles, RecordsThatDoNotFitTheirBufferOrTableAreAFileError) {
  // User's folder first: a longer panel than the installation's.
  ASSERT_TRUE(folders_.PutKs98("PARTS.PNL", kRecords));
  ASSERT_TRUE(folders_.PutUser("PARTS.PNL", "AB\xFF" "CDEFGH\xFF"));
  struct Case {
    const char* name;
    int first, count;
    size_t capacity;
    const char* stored;  // what the buffer holds afterwards
    int result;
  } cases[] = {
      {":PARTS.PNL", 0, 3, 8, "AB\xFF" "C\xFF" "DE\xFF", 1},  // exactly full
      {":PARTS.PNL", 0, 3, 7, "AB\xFF" "C\xFF" "D\xFF", 0},   // the last record is cut and terminated
      {":PARTS.PNL", 0, 3, 5, "AB\xFF" "C\xFF", 0},           // no byte left for the third record
      {";PARTS.PNL", 0, 2, 8, "AB\xFF" "CDEF\xFF", 0},
      {":PARTS.PNL", 173, 2, 64, "AB\xFF", 0},                // the table ends at entry 173
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.capacity) + " from " + std::to_string(c.first));
    // Clears the fatal request of the case before, so that the check below speaks for this case
    // alone.
    ResetOstrelState();
    PanelBuffer panel(c.capacity);
    EXPECT_EQ(fediskio_loadbufferdata(c.name, c.first, c.count, 0, c.capacity), c.result);
    EXPECT_EQ(panel.Stored(), c.stored);
    EXPECT_TRUE(panel.GuardsIntact());
    EXPECT_EQ(g_stream, nullptr);
    EXPECT_EQ(Ostrel_FatalErrorRequested(), !c.result);
    if (!c.result) {
      EXPECT_NE(LastBox().find("PARTS.PNL"), std::string::npos) << LastBox();
    }
    // Every entry set points at a terminated record inside the buffer.
    for (int i = c.first; i < c.first + c.count && i < (int)FEDISKIO_PANEL_SPRITE_COUNT; ++i) {
      if (!g_hudPanelSpriteDataByIndex[i]) continue;
      // An ASSERT, since the offset is the start position of the search that follows.
      ASSERT_LT(panel.Offset(i), c.capacity) << i;
      EXPECT_NE(panel.Stored().find('\xFF', panel.Offset(i)), std::string::npos) << i;
    }
    // The panel ends with this pass, and a pointer left over from it would be measured against the
    // next case's buffer.
    for (uint8_t*& entry : g_hudPanelSpriteDataByIndex) entry = nullptr;
  }
}

// A record ends at its first 0xFF: one whose last code still waits for its
// operands there would take the sprite drawer past the record (into the
// next one, or past the buffer), so the file is refused. Operands that are
// row ends are operands all the same, and a damaged record that is skipped
// is never stored.
TEST_F(FlightFiles, ASpriteRecordEndingInsideACodeIsAFileError) {
  // In the first case the 0xFF after 0x04 stands where 0xFD still waits for its second operand. In
  // the fourth, 0xFD takes two of the 0xFE bytes as operands and the third is a real row end, so
  // the record is whole.
  struct Case {
    const char* what;
    std::string file;
    int skip, result;
  } const cases[] = {
      {"a long run without its colour", "\x03\xFD\x04\xFF" + kSprite, 0, 0},
      {"a colour base without its base", "\x03\xFB\xFF" + kSprite, 0, 0},
      {"an alternating run without its count", "\xFC\x05", 0, 0},
      {"operands that are row ends", "\xFD\xFE\xFE\xFE\x03\xFF" + kSprite, 0, 1},
      {"a damaged record skipped", "\x03\xFD\xFF" + kSprite + kSprite, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetOstrelState();
    ASSERT_TRUE(folders_.PutKs98("PARTS.PNL", c.file));
    PanelBuffer panel(64);
    EXPECT_EQ(fediskio_loadbufferdata(":PARTS.PNL", 0, 2, c.skip, panel.capacity), c.result);
    EXPECT_EQ(Ostrel_FatalErrorRequested(), !c.result);
    EXPECT_TRUE(panel.GuardsIntact());
    if (!c.result) {
      EXPECT_NE(LastBox().find("PARTS.PNL"), std::string::npos) << LastBox();
      // Refusing the file does not remove what was stored, so even the damaged record must end in
      // 0xFF.
      EXPECT_EQ(panel.Stored().back(), '\xFF') << "the stored record is terminated";
    }
    for (uint8_t*& entry : g_hudPanelSpriteDataByIndex) entry = nullptr;
  }
}

// The panel loader has no argument that marks a file as optional, so an absent one is fatal. The
// cursor and the table stay as they were.
TEST_F(FlightFiles, AMissingPanelFileIsFatal) {
  PanelBuffer panel(8);
  EXPECT_EQ(fediskio_loadbufferdata(":CP320\\NONE.PNL", 111, 4, 0, panel.capacity), 0);
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  EXPECT_EQ(panel.Stored(), "");
  EXPECT_EQ(g_hudPanelSpriteDataByIndex[111], nullptr);
}
