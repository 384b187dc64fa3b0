// The flight-state snapshot over a flight made by the flight's own mission
// loader and start: image sizes, references in both layouts, the packed
// record layouts (a marked field found at its offset), the timing
// extension's boundaries, the record checks, and capture -> check -> apply.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "game98/flight/cockpit/user_view.h"
#include "game98/flight/flight_world_fixture.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/snapshot/flight_snapshot.h"
#include "game98/flight/snapshot/snapshot_timing.h"
#include "game98/maths/math2.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/world/fview.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/edition/flight_types.h"
#include "port/legacy/startup_settings.h"
#include "port/record/recording_file.h"
#include "port/world/flight_timing.h"

namespace {

// A type byte of 211 is the first value the record checks refuse, so this count serves both as a
// bad value in the edits and as a length in the offsets below.
constexpr uint32_t kTypes98 = 211;
// The parts after the mission data follow each other without gaps: 211 bytes of model flags, the
// extras, the timing block, then the roll block. Each offset is built from the one before, so a
// change in one length moves all the later ones.
constexpr uint32_t kExtras = SNAPSHOT_MODEL_FLAGS_OFFSET + kTypes98;
constexpr uint32_t kTiming = kExtras + SNAPSHOT_EXTRA_BYTES;
constexpr uint32_t kRoll = kTiming + SNAPSHOT_TIMING_BYTES;

// The image is little-endian whatever the host, so the bytes are stored one by one. This also
// allows odd offsets such as kExtras + 1359, where a wider store would be misaligned.
void Put16(std::vector<uint8_t>& image, size_t at, uint16_t v) {
  image[at] = (uint8_t)v;
  image[at + 1] = (uint8_t)(v >> 8);
}
void Put32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + i] = (uint8_t)(v >> (8 * i));
}
// Signed values pass through as two's complement: a roll of -7 is stored as F9 followed by seven
// FF bytes.
void Put64(std::vector<uint8_t>& image, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) image[at + i] = (uint8_t)(v >> (8 * i));
}

TEST(SnapshotLayout, ImageSizesByEditionAndLayout) {
  struct Case {
    KsEditionId edition;
    int32_t layout;
    uint64_t size;
  };
  // A size of 0 means the pair is not supported: layout 0 exists for the 1998 edition but not for
  // 94, and layout 2 and edition 7 are unknown. Tests that allocate by this size use pairs with a
  // nonzero one.
  const Case cases[] = {{KS_EDITION_98, 0, 29698}, {KS_EDITION_98, 1, 45336}, {KS_EDITION_94, 1, 45245},
                        {KS_EDITION_93, 1, 45245}, {KS_EDITION_94, 0, 0},     {KS_EDITION_98, 2, 0},
                        {7, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(KsReplaySnapshot_Size(c.edition, c.layout), c.size) << c.edition << "/" << c.layout;
  // Asking for the block one past the last gives the end of the block area, so the sum of the
  // block lengths must agree with the constant used for what follows.
  EXPECT_EQ(Snapshot_BlockOffset(SNAPSHOT_BLOCKS), (uint32_t)SNAPSHOT_BLOCK_BYTES);
}

TEST(SnapshotLayout, ReferencesDecodeOnlyIntoAcceptedRegions) {
  struct Case {
    uint32_t value;
    uint32_t kinds;
    uint32_t native;
    int accepted;
    uint32_t region;
    uint32_t index;
  };
  // A native reference has the region number in its top byte and the index plus one below it, so
  // (1 << 24) | 1 is object 0, and 117 is one past the 116 slots. A legacy reference is an
  // address: 6456896 + 83 * 115 is object 115, while 6456896 + 84 is refused because it falls
  // inside a record. Zero is the null reference and is accepted with no region.
  const Case cases[] = {
      {(1u << 24) | 1, SNAPSHOT_KIND_OBJECT, 1, 1, 1, 0},
      {(1u << 24) | 0, SNAPSHOT_KIND_OBJECT, 1, 0, 0, 0},
      {(1u << 24) | 117, SNAPSHOT_KIND_OBJECT, 1, 0, 0, 0},
      {(4u << 24) | 1, SNAPSHOT_KIND_OBJECT, 1, 1, 4, 0},
      {(4u << 24) | 2, SNAPSHOT_KIND_OBJECT, 1, 0, 0, 0},
      {(2u << 24) | 1, SNAPSHOT_KIND_OBJECT, 1, 0, 0, 0},  // a craft where only objects go
      {6456896u + 83 * 115, SNAPSHOT_KIND_OBJECT, 0, 1, 1, 115},
      {6456896u + 84, SNAPSHOT_KIND_OBJECT, 0, 0, 0, 0},
      {6504576u + 462, SNAPSHOT_KIND_CRAFT, 0, 1, 2, 1},
      {6469152u + 3 * 47, SNAPSHOT_KIND_CRAFT | SNAPSHOT_KIND_GUIDANCE, 0, 1, 3, 47},
      {0, SNAPSHOT_KIND_OBJECT, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const SnapshotReferenceRegion* region = nullptr;
    // The start value 99 matches no expected index, so a decoder that accepts a value without
    // writing the index is caught, for the null reference too.
    uint32_t index = 99;
    EXPECT_EQ(Snapshot_DecodeReference(c.value, c.kinds, c.native, &region, &index), c.accepted) << c.value;
    // The outputs of a refused value are not part of the contract checked here, so the comparison
    // stops at the return value.
    if (!c.accepted) continue;
    EXPECT_EQ(region ? region->number : 0u, c.region) << c.value;
    EXPECT_EQ(index, c.index) << c.value;
  }
  // And back: a live pointer encodes to the same value; one outside fails.
  uint32_t out = 0;
  EXPECT_EQ(Snapshot_EncodeReference(&g_craftTable[1], SNAPSHOT_KIND_CRAFT, 0, &out), 1);
  EXPECT_EQ(out, 6504576u + 462);
  EXPECT_EQ(Snapshot_EncodeReference(&g_grimholdRenderObject, SNAPSHOT_KIND_OBJECT, 1, &out), 1);
  EXPECT_EQ(out, (4u << 24) | 1);
  // The same craft pointer that encoded above is refused where only objects may go, so the kind
  // mask applies on the way out as well as in.
  EXPECT_EQ(Snapshot_EncodeReference(&g_craftTable[1], SNAPSHOT_KIND_OBJECT, 1, &out), 0);
  // Two bytes into a record is inside the craft table but not at the start of an entry, and no
  // index could stand for it.
  EXPECT_EQ(Snapshot_EncodeReference(reinterpret_cast<uint8_t*>(&g_craftTable[1]) + 2, SNAPSHOT_KIND_CRAFT, 1, &out), 0);
}

// A started mission of the 1998 flight with the flight profile active and a
// native timing session running, as the flight task has it.
class FlightSnapshot : public vantis_test::FlightWorldTest {
 protected:
  // The order matters: the mission has to be loaded and started before the profile is pinned, its
  // timing restored and the flight activated, and the timing session begins last. ASSERT stops the
  // set-up at the first failure, so the tests do not run on a half-made flight.
  void SetUp() override {
    FlightWorldTest::SetUp();
    ASSERT_EQ(LoadAndStart(vantis_test::SmallMission()), 1);
    // The name is set by hand to the folder form that the check accepts, since the capture is
    // expected to pass the check unedited.
    std::snprintf(g_currentMissionFile, sizeof g_currentMissionFile, "%s", ";mission\\KTEST1.ksi");
    char message[1024] = "";
    ASSERT_EQ(KsProfile_PinMission(KS_EDITION_98, message, sizeof message), 1) << message;
    ASSERT_EQ(KsProfile_RestoreMissionTiming(0), 1);
    ASSERT_EQ(KsProfile_ActivateFlight(message, sizeof message), 1) << message;
    KsFlightTiming_BeginSession();
    // The view mode is a global that outlives the test, so it is kept here and put back in
    // TearDown.
    saved_view_ = g_replayviewmode;
    g_replayviewmode = 0;
  }
  // Undoes SetUp in reverse: the session ends before the profile is deactivated and the mission
  // released, and the base fixture goes last.
  void TearDown() override {
    g_replayviewmode = saved_view_;
    KsFlightTiming_EndSession();
    KsProfile_DeactivateFlight();
    KsProfile_ReleaseMission();
    FlightWorldTest::TearDown();
  }
  std::vector<uint8_t> Capture() {
    std::vector<uint8_t> image(KsReplaySnapshot_Size(KS_EDITION_98, 1));
    // EXPECT is used because ASSERT needs a function returning void. A failed capture is reported
    // and the image still goes back to the caller.
    EXPECT_EQ(KsReplaySnapshot_Capture(image.data(), image.size(), KS_EDITION_98), 1);
    return image;
  }
  // Checks in the native layout, with the unlocked flag off unless a case asks for it.
  int Check(const std::vector<uint8_t>& image, int32_t unlocked = 0) {
    return KsReplaySnapshot_Check(image.data(), image.size(), KS_EDITION_98, 1, unlocked);
  }
  uint16_t saved_view_ = 0;
};

TEST_F(FlightSnapshot, CaptureCheckApplyGivesTheSameBytesAndPutsTheFlightBack) {
  const std::vector<uint8_t> image = Capture();
  ASSERT_EQ(Check(image), 1);
  const KsFlightObject player_object = g_objectTable[g_playerFlightState.slot];
  // Change the live flight, then put the image back.
  g_objectTable[g_playerFlightState.slot].x += 5000;
  g_craftTable[0].hullDamage = 77;
  g_gameRandomSeed ^= 0x5555;
  // The image holds a reference, not a pointer, so applying it has to rebuild this pointer from
  // the slot number rather than leave it null.
  g_playerFlightState.object = nullptr;
  ASSERT_EQ(KsReplaySnapshot_Apply(image.data(), image.size(), KS_EDITION_98, 1, 0), 1);
  // Compares the first 80 bytes of the live object. The second capture below covers everything the
  // image holds, including the references.
  EXPECT_EQ(std::memcmp(&g_objectTable[g_playerFlightState.slot], &player_object, 80), 0);
  EXPECT_EQ(g_playerFlightState.object, &g_objectTable[g_playerFlightState.slot]);
  EXPECT_EQ(Capture(), image);
}

TEST_F(FlightSnapshot, AnImageOneByteShortOrLongIsRefused) {
  std::vector<uint8_t> image = Capture();
  EXPECT_EQ(KsReplaySnapshot_Check(image.data(), image.size() - 1, KS_EDITION_98, 1, 0), 0);
  image.push_back(0);
  EXPECT_EQ(Check(image), 0);
  image.pop_back();
  // The last two calls keep good bytes and pass wrong arguments: an unlocked value of 2, then
  // layout 0, whose images are 29,698 bytes, with a native image of 45,336.
  EXPECT_EQ(KsReplaySnapshot_Check(image.data(), image.size(), KS_EDITION_98, 1, 2), 0);
  EXPECT_EQ(KsReplaySnapshot_Check(image.data(), image.size(), KS_EDITION_98, 0, 1), 0);
}

// Golden offsets: one live field marked, captured, and found where the
// packed layouts put it.
TEST_F(FlightSnapshot, MarkedFieldsLandAtTheirPackedOffsets) {
  struct Case {
    const char* field;
    std::function<void()> mark;
    uint32_t offset;
    uint32_t width;
    uint32_t value;
  };
  // Block starts come from the snapshot's own table, while record strides and field offsets are
  // written out as numbers, so a changed record layout fails here. Block 0 starts the image, so
  // the object cases need no base: object 5's speed is at 5 * 83 + 36 = 451.
  const uint32_t b1 = Snapshot_BlockOffset(1), b2 = Snapshot_BlockOffset(2), b3 = Snapshot_BlockOffset(3);
  const uint32_t b8 = Snapshot_BlockOffset(8), b9 = Snapshot_BlockOffset(9), b10 = Snapshot_BlockOffset(10);
  const uint32_t b17 = Snapshot_BlockOffset(17), b67 = Snapshot_BlockOffset(67), b79 = Snapshot_BlockOffset(79);
  const Case cases[] = {
      {"object 5 speed", [] { g_objectTable[5].speed = 0xA55A; }, 5 * 83 + 36, 2, 0xA55A},
      {"object 5 owner", [] { g_objectTable[5].owner = 0x1234; }, 5 * 83 + 46, 2, 0x1234},
      {"object 5 orientation", [] { g_objectTable[5].axis3Z = 0x4321; }, 5 * 83 + 77, 2, 0x4321},
      {"mission object 2 parts", [] { g_missionObjects[2].missionParts = 0xC3; }, b1 + 2 * 15 + 14, 1, 0xC3},
      {"mission object 2 x", [] { g_missionObjects[2].missionX = 0x2468; }, b1 + 2 * 15 + 3, 2, 0x2468},
      {"craft 3 escort", [] { g_craftTable[3].escortGroup = 0x5C; }, b2 + 3 * 462 + 55, 1, 0x5C},
      {"craft 3 hull strength", [] { g_craftTable[3].hullStrength = 0xBEEF; }, b2 + 3 * 462 + 147, 2, 0xBEEF},
      {"craft 3 launcher count", [] { g_craftTable[3].launcherCount = 0x3D; }, b2 + 3 * 462 + 210, 1, 0x3D},
      {"craft 3 hardpoint 11", [] { g_craftTable[3].hardpoint[11].count = 0x7E; }, b2 + 3 * 462 + 311, 1, 0x7E},
      {"craft 3 last health", [] { g_craftTable[3].componentHealth[49] = 0x6B; }, b2 + 3 * 462 + 461, 1, 0x6B},
      {"guidance 7 target", [] { g_warheadGuidanceTable[7].target = 0x0BAD; }, b3 + 7 * 3 + 1, 2, 0x0BAD},
      {"runtime failure byte", [] { g_missionRuntimeState.failureByte = 0x9A; }, b8 + 199, 1, 0x9A},
      {"runtime last distance", [] { g_missionRuntimeState.craftDistance[27] = 0x7654; }, b8 + 276, 2, 0x7654},
      {"player slot", [] { g_playerFlightState.previousTarget = 0x0102; }, b9 + 18, 2, 0x0102},
      {"player eye", [] { g_playerFlightState.eyeBefore.z = 0x0A0B0C0D; }, b9 + 176, 4, 0x0A0B0C0D},
      {"camera history index", [] { g_flightCamera.historyIndex = 0x3B; }, b10 + 403, 2, 0x3B},
      {"camera chase", [] { g_flightCamera.chase = 0x1357; }, b10 + 31, 2, 0x1357},
      {"next debris slot", [] { g_nextDebrisObjectSlot = 111; }, b17, 2, 111},
      {"texture quality", [] { g_modelTextureQuality = 0xE1; }, b67, 4, 0xE1},
      {"render craft name", [] { g_grimholdRenderCraft.name[0] = 'Q'; }, b79 + 161, 1, 'Q'},
      {"flight group 3 goal", [] { g_missionFlightGroups[3].goal = 0x4242; }, SNAPSHOT_BLOCK_BYTES + 3 * 148 + 142, 2,
       0x4242},
      {"game seed", [] { g_gameRandomSeed = 0xCAFE; }, kExtras, 2, 0xCAFE},
      {"light z", [] { g_modelLightDirectionZ = 0x11223344; }, kExtras + 616, 4, 0x11223344},
      {"pilot skill 15", [] { g_pilotSlotSkillValues[15] = 0x5AA5; }, kExtras + 1338, 2, 0x5AA5},
      {"frame count", [] { g_ReplayFrameCount = 4000; }, kExtras + 1344, 4, 4000},
  };
  // The marks are not undone between cases, so each image also holds the earlier ones. That does
  // no harm, because each case reads its own bytes and the images are not checked or applied.
  for (const Case& c : cases) {
    c.mark();
    const std::vector<uint8_t> image = Capture();
    uint32_t found = 0;
    // Joins the bytes low one first: the guidance target 0x0BAD is stored as AD, then 0B. A field
    // written in the wrong order or one byte off gives another value.
    for (uint32_t i = 0; i < c.width; ++i) found |= (uint32_t)image[c.offset + i] << (8 * i);
    EXPECT_EQ(found, c.value) << c.field;
  }
  // The timing block of a native image carries the profile's interval only.
  const std::vector<uint8_t> image = Capture();
  EXPECT_EQ(image[kTiming + 1], 8);
}

TEST_F(FlightSnapshot, TwoObjectsThatDifferOnlyInGapsGiveTheSameBytes) {
  const std::vector<uint8_t> before = Capture();
  // Flipping with 0xFF changes the byte whatever it held, so a capture that copied the raw struct,
  // padding included, would differ. Without this rule equal flights could give unequal images.
  reinterpret_cast<uint8_t*>(&g_objectTable[3])[61] ^= 0xFF;  // the gap before the orientation
  reinterpret_cast<uint8_t*>(&g_craftTable[2])[9] ^= 0xFF;    // the craft record's first gap
  EXPECT_EQ(Capture(), before);
}

// The extension's boundaries: each case changes the image and says whether
// the check accepts it.
TEST_F(FlightSnapshot, TimingExtensionBoundaries) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> edit;
    int32_t unlocked;
    int accepted;
  };
  // Just the first byte of the timing block is changed, so the interval of 8 from the native
  // capture stays at offset 1. That interval is the bound in the roll cases.
  auto unlocked_zero = [](std::vector<uint8_t>& im) { im[kTiming] = 1; };  // a valid unlocked block of zeros
  // Most limits come in pairs, the last good value and the first bad one. An input offset must be
  // a multiple of 13 up to 13 * 1024 = 13,312, so 14 fails as no multiple and 13 * 1025 = 13,325
  // as too large. A nonzero remainder or roll needs a matching sign byte: 7 goes with 1 and -7
  // with 0xFF, while 8 reaches the interval. With a roll of zero, 0xFF is accepted as a sign but 2
  // is not.
  const Case cases[] = {
      {"input offset 13", [](auto& im) { Put32(im, kExtras + 1359, 13); }, 0, 1},
      {"input offset 14", [](auto& im) { Put32(im, kExtras + 1359, 14); }, 0, 0},
      {"input offset 13,312", [](auto& im) { Put32(im, kExtras + 1359, 13312); }, 0, 1},
      {"input offset 13,325", [](auto& im) { Put32(im, kExtras + 1359, 13325); }, 0, 0},
      {"frame count 5,162,141", [](auto& im) { Put32(im, kExtras + 1344, 5162141); }, 0, 1},
      {"frame count 5,162,142", [](auto& im) { Put32(im, kExtras + 1344, 5162142); }, 0, 0},
      {"buffer index 1,024", [](auto& im) { Put32(im, kExtras + 1352, 1024); }, 0, 1},
      {"buffer index 1,025", [](auto& im) { Put32(im, kExtras + 1352, 1025); }, 0, 0},
      {"recording flag 2", [](auto& im) { Put16(im, kExtras + 1340, 2); }, 0, 0},
      {"spool flag 2", [](auto& im) { im[kExtras + 1358] = 2; }, 0, 0},
      {"pilot name without NUL", [](auto& im) { std::memset(&im[kExtras + 892 + 24], 'A', 24); }, 0, 0},
      {"mission name without NUL", [](auto& im) { std::memset(&im[kExtras + 620], 'A', 256); }, 0, 0},
      {"mission name bare", [](auto& im) { std::memset(&im[kExtras + 620], 0, 256); std::memcpy(&im[kExtras + 620], "K1.KSI", 6); }, 0, 1},
      {"mission name with a folder", [](auto& im) { std::memcpy(&im[kExtras + 620], "a\\b.ksi", 8); }, 0, 0},
      {"mission name climbing", [](auto& im) { std::memcpy(&im[kExtras + 620], ";mission\\..\\x", 14); }, 0, 0},
      {"mission name absolute", [](auto& im) { std::memcpy(&im[kExtras + 620], "/etc/x", 7); }, 0, 0},
      {"native timing, a byte after offset 3", [](auto& im) { im[kTiming + 600] = 1; }, 0, 0},
      {"native timing, interval 4", [](auto& im) { im[kTiming + 1] = 4; }, 0, 0},
      {"native roll, a remainder", [](auto& im) { im[kRoll + 2] = 1; }, 0, 0},
      {"unlocked zeros", unlocked_zero, 1, 1},
      {"unlocked, remainder 1 sign 255",
       [&](auto& im) { unlocked_zero(im); Put64(im, kTiming + 558 + 24, 1); im[kTiming + 558 + 32] = 255; }, 1, 0},
      {"unlocked, remainder 0 sign 1", [&](auto& im) { unlocked_zero(im); im[kTiming + 558 + 32] = 1; }, 1, 1},
      {"unlocked, remainder 235", [&](auto& im) { unlocked_zero(im); Put64(im, kTiming + 558 + 24, 235); im[kTiming + 558 + 32] = 1; }, 1, 1},
      {"unlocked, remainder 236", [&](auto& im) { unlocked_zero(im); Put64(im, kTiming + 558 + 24, 236); im[kTiming + 558 + 32] = 1; }, 1, 0},
      {"unlocked, tracked mission object", [&](auto& im) { unlocked_zero(im); Put16(im, kTiming + 558 + 78, 0x3800 + 63); }, 1, 1},
      {"unlocked, tracked 116", [&](auto& im) { unlocked_zero(im); Put16(im, kTiming + 558 + 78, 116); }, 1, 0},
      {"unlocked, channel state 7", [&](auto& im) { unlocked_zero(im); im[kTiming + 558 + 80] = 7; }, 1, 0},
      {"unlocked, flag A without a word", [&](auto& im) { unlocked_zero(im); im[kTiming + 7] = 1; }, 1, 0},
      {"unlocked, flag byte 2", [&](auto& im) { unlocked_zero(im); im[kTiming + 13650 + 82] = 2; }, 1, 0},
      {"unlocked, craft value without sign", [&](auto& im) { unlocked_zero(im); Put64(im, kTiming + 9954, 5); }, 1, 0},
      {"unlocked, motion stamp after T", [&](auto& im) { unlocked_zero(im); Put64(im, kTiming + 11214 + 12, 1); }, 1, 0},
      {"unlocked, roll at the interval", [&](auto& im) { unlocked_zero(im); Put64(im, kRoll + 2, 8); im[kRoll + 10] = 1; }, 1, 0},
      {"unlocked, roll one below", [&](auto& im) { unlocked_zero(im); Put64(im, kRoll + 2, 7); im[kRoll + 10] = 1; }, 1, 1},
      {"unlocked, negative roll", [&](auto& im) { unlocked_zero(im); Put64(im, kRoll + 2, (uint64_t)-7); im[kRoll + 10] = 0xFF; }, 1, 1},
      {"unlocked, zero roll any sign", [&](auto& im) { unlocked_zero(im); im[kRoll + 10] = 0xFF; }, 1, 1},
      {"unlocked, roll sign 2", [&](auto& im) { unlocked_zero(im); im[kRoll + 10] = 2; }, 1, 0},
  };
  // The unedited image has to pass first, so that a refusal below can be put down to the edit.
  // Each case starts from a fresh copy and edits do not add up.
  const std::vector<uint8_t> base = Capture();
  ASSERT_EQ(Check(base), 1);
  for (const Case& c : cases) {
    std::vector<uint8_t> image = base;
    c.edit(image);
    EXPECT_EQ(Check(image, c.unlocked), c.accepted) << c.what;
  }
}

// Capture copies the name as it stands and does not validate it; the refusal comes from the check.
// A successful capture therefore does not promise an image that can be applied.
TEST_F(FlightSnapshot, APilotNameWithoutNulStillCaptures) {
  std::memset(g_PilotSlotNames[3], 'Z', sizeof g_PilotSlotNames[3]);
  std::vector<uint8_t> image(KsReplaySnapshot_Size(KS_EDITION_98, 1));
  EXPECT_EQ(KsReplaySnapshot_Capture(image.data(), image.size(), KS_EDITION_98), 1);
  EXPECT_EQ(Check(image), 0);
}

// The record checks and the index-like fields: each case makes a captured
// image bad, and applying it leaves the flight as it was.
TEST_F(FlightSnapshot, RecordChecksRefuseAndApplyChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> edit;
  };
  const uint32_t b1 = Snapshot_BlockOffset(1), b2 = Snapshot_BlockOffset(2), b6 = Snapshot_BlockOffset(6);
  const uint32_t b9 = Snapshot_BlockOffset(9), b10 = Snapshot_BlockOffset(10);
  // A player slot is below 28, so it fits in a byte. The edits capture it by value to find the
  // player's own object record in the image.
  const uint8_t player = (uint8_t)g_playerFlightState.slot;
  // Each edit breaks one rule, often with the first value out of range. Some values are well
  // formed and fail by context: (1 << 24) | 100 is a proper reference to object 99, but not to the
  // player's slot, and a zero reference is null, which a craft object may not have.
  const Case cases[] = {
      {"object 5 type at the type count", [](auto& im) { im[5 * 83 + 2] = (uint8_t)kTypes98; }},
      {"a used object of genus 15", [player](auto& im) { im[player * 83 + 1] = 15; }},
      {"a craft object without a craft", [player](auto& im) { Put32(im, player * 83 + 79, 0); }},
      {"a craft of an unknown craft type", [b2](auto& im) { im[b2 + 0] = 0xFF; }},
      {"a craft's byte 5 above 15", [b2](auto& im) { im[b2 + 5] = 16; }},
      {"player slot 28", [b9](auto& im) { Put16(im, b9 + 8, 28); }},
      {"player group 16", [b9](auto& im) { im[b9 + 10] = 16; }},
      {"player craft type", [b9](auto& im) { im[b9 + 13] = 0xFF; }},
      {"player target 200", [b9](auto& im) { Put16(im, b9 + 16, 200); }},
      {"player object of another slot", [b9](auto& im) { Put32(im, b9, (1u << 24) | 100); }},
      {"header with 17 groups", [b6](auto& im) { Put16(im, b6 + 202, 17); }},
      {"header with 65 objects", [b6](auto& im) { Put16(im, b6 + 204, 65); }},
      {"camera history 60", [b10](auto& im) { Put16(im, b10 + 403, 60); }},
      {"camera target 116", [b10](auto& im) { Put16(im, b10 + 12, 116); }},
      {"mission object type", [b1](auto& im) { im[b1 + 2] = (uint8_t)kTypes98; }},
      {"detail 14", [](auto& im) { im[Snapshot_BlockOffset(64)] = 14; }},
      {"33 gun cells", [](auto& im) { Put16(im, Snapshot_BlockOffset(20), 33); }},
      {"next debris slot 116", [](auto& im) { Put16(im, Snapshot_BlockOffset(17), 116); }},
      {"backdrop type", [](auto& im) { im[Snapshot_BlockOffset(23) + 4] = (uint8_t)kTypes98; }},
      {"group order 33", [](auto& im) { Put16(im, SNAPSHOT_BLOCK_BYTES + 148 * 2 + offsetof(KsMissionFlightGroup, order), 33); }},
      {"group target 16", [](auto& im) { Put16(im, SNAPSHOT_BLOCK_BYTES + offsetof(KsMissionFlightGroup, targetGroup1), 16); }},
      {"pilot object 116", [](auto& im) { im[kExtras + 876 + 2] = 116; }},
      {"pilot group 16", [](auto& im) { im[kExtras + 1276 + 2] = 16; }},
      {"a bad reference", [](auto& im) { Put32(im, 7 * 83 + 79, (9u << 24) | 1); }},
  };
  const std::vector<uint8_t> base = Capture();
  ASSERT_EQ(Check(base), 1);
  for (const Case& c : cases) {
    std::vector<uint8_t> image = base;
    c.edit(image);
    EXPECT_EQ(Check(image), 0) << c.what;
    // Apply has to refuse by itself; it takes no result from the Check call above.
    EXPECT_EQ(KsReplaySnapshot_Apply(image.data(), image.size(), KS_EDITION_98, 1, 0), 0) << c.what;
    // An equal capture shows that nothing was written before the bad field was found, so all
    // checking must come ahead of the first store.
    EXPECT_EQ(Capture(), base) << c.what << ": the refused image changed the flight";
  }
}

TEST_F(FlightSnapshot, ApplyWithoutATimingSessionChangesNothing) {
  const std::vector<uint8_t> image = Capture();
  // Makes the live flight differ from the image, so that even a partial apply would show in the
  // last comparison.
  g_craftTable[0].hullDamage = 55;
  const std::vector<uint8_t> changed = Capture();
  KsFlightTiming_EndSession();
  EXPECT_EQ(KsReplaySnapshot_Apply(image.data(), image.size(), KS_EDITION_98, 1, 0), 0);
  // The session is started again before the capture, so both captures are taken with one running
  // and TearDown has one to end.
  KsFlightTiming_BeginSession();
  EXPECT_EQ(Capture(), changed);
}

TEST_F(FlightSnapshot, ALegacyImageAppliesAndRestartsTiming) {
  const std::vector<uint8_t> native = Capture();
  // The legacy image: the blocks with addresses for references, no extension.
  std::vector<uint8_t> legacy(KsReplaySnapshot_Size(KS_EDITION_98, 0));
  // The legacy image has the same bytes as the front of the native one apart from the references,
  // so a shortened copy is enough and the references are rewritten below.
  std::memcpy(legacy.data(), native.data(), legacy.size());
  for (uint32_t i = 0; i < 116; ++i) {
    // The top byte is widened before its shift because a byte promotes to a signed int, where a
    // shift by 24 could reach the sign bit.
    const uint32_t v = native[i * 83 + 79] | native[i * 83 + 80] << 8 | native[i * 83 + 81] << 16 | (uint32_t)native[i * 83 + 82] << 24;
    // Null is zero in both layouts and stays as copied. Region 2 becomes a craft address and
    // anything else a guidance address, which relies on object records referring to those two
    // tables: (2 << 24) | 2 gives 6504576 + 462, and (3 << 24) | 48 gives 6469152 + 141.
    if (v) Put32(legacy, i * 83 + 79, (v >> 24) == 2 ? 6504576u + ((v & 0xFFFFFF) - 1) * 462 : 6469152u + ((v & 0xFFFFFF) - 1) * 3);
  }
  const uint32_t b9 = Snapshot_BlockOffset(9);
  // The player block starts with two references, the object and then the craft. Both are worked
  // out from the live flight, which has not changed since the capture.
  Put32(legacy, b9, 6456896u + g_playerFlightState.slot * 83);
  Put32(legacy, b9 + 4, 6504576u + (uint32_t)(g_playerFlightState.craft - g_craftTable) * 462);
  // Moves the serial off zero first; otherwise the zero expected after the apply would prove
  // nothing about a restart.
  KsFlightTiming_BeginAdvance(8);
  ASSERT_NE(KsFlightTiming_AdvanceSerial(), 0u);
  ASSERT_EQ(KsReplaySnapshot_Apply(legacy.data(), legacy.size(), KS_EDITION_98, 0, 0), 1);
  EXPECT_EQ(KsFlightTiming_AdvanceSerial(), 0u);  // a fresh timing session
  // Compares the full native image, so the parts that a legacy image does not carry must also read
  // as they did before the apply.
  EXPECT_EQ(Capture(), native);
}

}  // namespace
