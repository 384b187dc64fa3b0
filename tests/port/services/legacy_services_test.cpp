#include "port/services/legacy_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port/present/render_assets.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "support/byte_builder.h"
#include "support/ostrel_fixture.h"
#include "support/pilot_files.h"
#include "support/temp_dir.h"
#include "support/varnel_host_fake.h"
#include "varnel/host.h"

using namespace vantis_test;

namespace {

// ---------------------------------------------------------------------------
// Flight handle memory

// Every test starts and ends with all numbers free and the C allocator.
class FlightHandleMemory : public ::testing::Test {
 protected:
  void SetUp() override { FreeAll(); }
  void TearDown() override { FreeAll(); }
  static void FreeAll() {
    KsLegacyServices_SetAllocator(nullptr);
    for (uint32_t handle = 1; handle <= KS_LEGACY_HANDLE_COUNT; ++handle) Memory_FreeHandle((uint16_t)handle);
  }
};

TEST_F(FlightHandleMemory, HandsOutTheLowestFreeNumberUntilAllAreInUse) {
  uint32_t attempts = KsLegacyServices_HandleAllocationAttempts();
  for (uint32_t expected = 1; expected <= KS_LEGACY_HANDLE_COUNT; ++expected) {
    uint16_t handle = expected % 2 ? Memory_AllocHandle(expected % 5) : Memory_AllocHandleInternal(3);
    ASSERT_EQ(handle, expected);
  }
  EXPECT_EQ(Memory_AllocHandle(1), 0);  // the 32,769th live block
  EXPECT_EQ(Memory_AllocHandleInternal(1), 0);
  EXPECT_EQ(KsLegacyServices_HandleAllocationAttempts() - attempts, KS_LEGACY_HANDLE_COUNT + 2);

  // Blocks stay where they are; a freed number locks to null and is the next
  // one handed out, the lowest first.
  void* block = Memory_LockHandle(20000);
  ASSERT_NE(block, nullptr);
  Memory_UnlockHandle(block);
  EXPECT_EQ(Memory_LockHandle(20000), block);
  Memory_FreeHandle(30000);
  Memory_FreeHandle(20000);
  Memory_FreeHandle(20000);  // already free: nothing happens
  Memory_FreeHandle(0);
  EXPECT_EQ(Memory_LockHandle(20000), nullptr);
  EXPECT_EQ(Memory_LockHandle(0), nullptr);
  EXPECT_EQ(Memory_AllocHandle(8), 20000);
  EXPECT_EQ(Memory_AllocHandle(8), 30000);
  EXPECT_EQ(Memory_AllocHandle(8), 0);
  Memory_FreeHandle(KS_LEGACY_HANDLE_COUNT);
  EXPECT_EQ(Memory_AllocHandle(0), KS_LEGACY_HANDLE_COUNT);  // a 0-byte block still holds its number
  EXPECT_NE(Memory_LockHandle(KS_LEGACY_HANDLE_COUNT), nullptr);
}

TEST_F(FlightHandleMemory, ExhaustedMemoryLeavesTheEntryFreeAndIsCounted) {
  static int releases;
  releases = 0;
  KsLegacyAllocator exhausted = {[](size_t) -> void* { return nullptr; }, [](size_t) -> void* { return nullptr; },
                                 [](void* block) { ++releases, std::free(block); }};
  ASSERT_EQ(Memory_AllocHandle(16), 1);
  KsLegacyServices_SetAllocator(&exhausted);
  uint32_t attempts = KsLegacyServices_HandleAllocationAttempts();
  EXPECT_EQ(Memory_AllocHandle(16), 0);
  EXPECT_EQ(Memory_AllocHandleInternal(16), 0);
  EXPECT_EQ(KsLegacyServices_HandleAllocationAttempts(), attempts + 2);
  EXPECT_EQ(Memory_LockHandle(2), nullptr);
  Memory_FreeHandle(1);  // the block goes back through the allocator in force
  EXPECT_EQ(releases, 1);
  KsLegacyServices_SetAllocator(nullptr);
  EXPECT_EQ(Memory_AllocHandle(16), 1);
  EXPECT_EQ(Memory_AllocHandle(16), 2);  // the failed attempts took no number
}

TEST_F(FlightHandleMemory, InternalBlocksAreZeroFilled) {
  for (int round = 0; round < 3; ++round) {
    uint16_t dirty = Memory_AllocHandle(4096);
    ASSERT_NE(dirty, 0);
    std::memset(Memory_LockHandle(dirty), 0xAB, 4096);
    Memory_FreeHandle(dirty);  // its memory is likely to come back below
    uint16_t clean = Memory_AllocHandleInternal(4096);
    ASSERT_NE(clean, 0);
    std::vector<uint8_t> bytes((uint8_t*)Memory_LockHandle(clean), (uint8_t*)Memory_LockHandle(clean) + 4096);
    EXPECT_EQ(bytes, std::vector<uint8_t>(4096, 0));
    Memory_FreeHandle(clean);
  }
}

// ---------------------------------------------------------------------------
// Flight text width

// A font of 224 glyph rows of 3 bytes: row g advances g % 9 + 1 pixels; the
// other bytes of a row are 200 so that a read from the wrong place shows. The
// table is exactly as long as the rows, so a read past it is caught.
struct TestFont {
  static std::vector<uint8_t>* table;
  static KsFlightFontState state;
  static void Read(KsFlightFontState* out) { *out = state; }
};
std::vector<uint8_t>* TestFont::table = nullptr;
KsFlightFontState TestFont::state = {};

static int Advance(char c) { return (uint8_t)(c - 32) % 9 + 1; }

TEST_F(FlightHandleMemory, FreeingAHandleUnbindsTheRenderAssetsKeptForIt) {
  KsRenderAssets_Init();
  KsRenderAssets_BeginMission(98, 0);
  uint16_t handle = Memory_AllocHandle(16);
  ASSERT_NE(handle, 0);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  uint64_t source = KsRenderAssets_RegisterBytes(KS_ASSET_OPT_MODEL, handle, "ship.opt", 98, bytes, sizeof bytes);
  ASSERT_NE(source, 0u);
  KsRenderAssets_AttachHandle(handle, source);
  ASSERT_EQ(KsRenderAssets_HandleId(handle), source);
  Memory_FreeHandle(handle);
  EXPECT_EQ(KsRenderAssets_HandleId(handle), 0u);
  EXPECT_EQ(Memory_LockHandle(handle), nullptr);
  KsRenderAssets_Shutdown();
}

class FlightTextWidth : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.assign(224 * 3, 200);
    for (size_t g = 0; g < 224; ++g) table_[g * 3] = (uint8_t)(g % 9 + 1);
    TestFont::table = &table_;
    TestFont::state = {table_.data(), 3, 0, 1};
    KsLegacyServices_SetFlightFontSource(&TestFont::Read);
  }
  void TearDown() override { KsLegacyServices_SetFlightFontSource(nullptr); }
  // Measures text held in a block exactly as long as the given bytes.
  static int Measure(const std::string& bytes) {
    std::vector<char> exact(bytes.begin(), bytes.end());
    return sys2_calclength(exact.data());
  }
  std::vector<uint8_t> table_;
};

TEST_F(FlightTextWidth, SumsAdvancesUpToTheEndOfTheLine) {
  struct Case {
    std::string text;  // with its terminator
    int width;
  } cases[] = {
      {std::string("", 1), 0},
      {std::string("\nAB", 4), 0},
      {std::string("AB\nCD", 6), Advance('A') + Advance('B')},
      {std::string("A\x01\x1f" "B", 5), Advance('A') + Advance('B')},  // control bytes add nothing
      {std::string(" \xff", 3), 1 + (223 % 9 + 1)},  // space is row 0, 255 the last row
      {std::string("\xfe" "AB", 4), Advance('B')},  // 254 and the byte after it
      {std::string("A\xfe", 3), Advance('A')},      // 254 before the end: the scan stops there
      {std::string("A\xfe\nB", 5), Advance('A')},
      {std::string("ab", 3), Advance('a') + Advance('b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Measure(c.text), c.width);
  }
  EXPECT_EQ(sys2_calclength(nullptr), 0);
}

TEST_F(FlightTextWidth, FontsWithoutLowerCaseMeasureLettersAsCapitals) {
  ASSERT_NE(Advance('a'), Advance('A'));
  TestFont::state.has_lowercase = 0;
  TestFont::state.tier = 0;  // tier 0 keeps the lower-case rows
  EXPECT_EQ(sys2_calclength("ab{"), Advance('a') + Advance('b') + Advance('{'));
  TestFont::state.tier = 2;
  EXPECT_EQ(sys2_calclength("ab{"), Advance('A') + Advance('B') + Advance('{'));
  EXPECT_EQ(sys2_calclength("ab"), sys2_calclength("AB"));
  TestFont::state.has_lowercase = 1;
  EXPECT_EQ(sys2_calclength("ab"), Advance('a') + Advance('b'));
}

TEST(FlightTextWidthWithoutFont, MeasuresNothing) {
  KsLegacyServices_SetFlightFontSource(nullptr);
  EXPECT_EQ(sys2_calclength("AB"), 0);
  KsLegacyServices_SetFlightFontSource([](KsFlightFontState* out) { *out = {}; });
  EXPECT_EQ(sys2_calclength("AB"), 0);
  KsLegacyServices_SetFlightFontSource(nullptr);
}

// ---------------------------------------------------------------------------
// CD probe and pilot files

// Storage over a user folder and a 1998 installation folder, with the
// framework's file reads going to storage's streams as the host does.
class LegacyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"user", "work", "ks98"}) ASSERT_TRUE(MakeHostDirectory(dir_.Path(name)));
    std::string user = dir_.Path("user"), work = dir_.Path("work"), ks98 = dir_.Path("ks98");
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", nullptr, nullptr, user.c_str(), work.c_str()};
    vfs_ = OstrelVfs_Create(&desc);
    OstrelVfsDesc install = {"Fernhollow", "Vantis", ks98.c_str(), nullptr, nullptr, nullptr};
    ks98_ = OstrelVfs_Create(&install);
    OstrelVfs_SetRootOptions(ks98_, 0, OSTREL_VFS_OPTION_CASE_INSENSITIVE);
    KsStorage_Bind(vfs_);
    KsStorage_BindInstallations(nullptr, nullptr, ks98_);
    host_.MutableTable().file_read = [](void*, void* buffer, size_t size, size_t count, void* file) {
      return KsFile_Read(buffer, size, count, (OstrelVfsFile*)file);
    };
    ASSERT_EQ(varnel_set_host(host_.Table()), 1);
  }
  void TearDown() override {
    varnel_clear_host();
    KsStorage_SetEditionSource(nullptr);
    KsStorage_Bind(nullptr);
    OstrelVfs_Destroy(vfs_);
    OstrelVfs_Destroy(ks98_);
  }
  static void FrontEndOn98() {
    KsStorageEditionSource source = {};
    source.frontend_edition = [](KsEditionId* out) { return *out = KS_EDITION_98, 1; };
    KsStorage_SetEditionSource(&source);
  }
  TempDir dir_;
  VarnelHostFake host_;
  OstrelVfs* vfs_ = nullptr;
  OstrelVfs* ks98_ = nullptr;
};

TEST_F(LegacyFiles, CdProbeFindsTheMainMenuLibraryOfTheFrontEndsInstallation) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/KESTRACD/Kestra Data/RESOURCE/MAINMENU.VRF"), "vrf"));
  EXPECT_EQ(testdrv_Get_Kestra_CD_Drive(), 0);  // no front end edition known
  FrontEndOn98();
  EXPECT_EQ(testdrv_Get_Kestra_CD_Drive(), 68);
  RemoveHostTree(dir_.Path("ks98/KESTRACD"));
  EXPECT_EQ(testdrv_Get_Kestra_CD_Drive(), 0);
  ASSERT_TRUE(WriteHostFile(dir_.Path("ks98/Kestra Data/resource/mainmenu.vrf"), "vrf"));  // a hard-disk copy
  EXPECT_EQ(testdrv_Get_Kestra_CD_Drive(), 68);
  KsStorage_BindInstallations(nullptr, nullptr, nullptr);
  EXPECT_EQ(testdrv_Get_Kestra_CD_Drive(), 0);
}

TEST_F(LegacyFiles, PilotFilesAreReadByTheirSize) {
  std::vector<uint8_t> first = PilotRecordPattern(0);
  struct Case {
    size_t size;
    int accepted;
  } cases[] = {{1704, 0}, {1705, 1}, {1706, 1}, {1707, 0}, {3410, 1}, {3411, 0}, {3412, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_TRUE(WriteBytesToFile(dir_.Path("user/ACE.PLT"), PilotFileBytes(c.size)));
    OstrelVfsFile* file = KsStorage_Open("ACE.PLT", "rb");
    ASSERT_NE(file, nullptr);
    // Exactly the record's size, so that a write past it is caught.
    std::vector<uint8_t> record(KS_PILOT_RECORD_SIZE, 0x5A);
    LogCapture log;
    EXPECT_EQ(KsPilot_Read(file, record.data()), c.accepted);
    EXPECT_EQ(KsFile_Close(file), 0);
    if (c.accepted) {
      EXPECT_EQ(record, first);  // the first copy, without the extra byte
    } else {
      EXPECT_EQ(record, std::vector<uint8_t>(KS_PILOT_RECORD_SIZE, 0x5A));
      EXPECT_TRUE(log.Contains("ks.files: Pilot file refused: " + std::to_string(c.size) + " bytes"));
    }
  }
}

TEST_F(LegacyFiles, AShortPilotReadLeavesTheRecordUntouched) {
  ASSERT_TRUE(WriteBytesToFile(dir_.Path("user/ACE.PLT"), PilotFileBytes(1706)));
  OstrelVfsFile* file = KsStorage_Open("ACE.PLT", "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(KsFile_Getc(file), PilotRecordPattern(0)[0]);  // 1,705 bytes remain of the 1,706 needed
  std::vector<uint8_t> record(KS_PILOT_RECORD_SIZE, 0x5A);
  LogCapture log;
  EXPECT_EQ(KsPilot_Read(file, record.data()), 0);
  EXPECT_EQ(record, std::vector<uint8_t>(KS_PILOT_RECORD_SIZE, 0x5A));
  EXPECT_TRUE(log.Contains("ks.files: Pilot file refused: a read of 1706 of its 1706 bytes came up short"));
  EXPECT_EQ(KsFile_Close(file), 0);
  EXPECT_EQ(KsPilot_Read(nullptr, record.data()), 0);
}

}  // namespace
