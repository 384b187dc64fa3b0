/*
 * Exercises the reading, saving and playback of flight recordings against real files in a
 * temporary folder. The expected files are built by the support writers from a spec, a state and
 * input records, then compared whole with what the port wrote or decoded. The fixture installs
 * small fake state services and points the port at globals such as g_frames, g_playback, g_spool
 * and g_buffer, so a test steers the port by setting those and watches the counters and g_live for
 * effects. SetUp resets them before each test, but steps inside one test build on each other: a
 * film save, for example, needs the start checkpoint written earlier.
 */
#include "port/record/recording_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/config/profile.h"
#include "port/storage/storage.h"
#include "support/recording_writer.h"
#include "support/temp_dir.h"
#include "recording_fixture.h"

using namespace vantis_test;

namespace {

// One row of the refusal table: the bytes to put on disk, how they are opened, and the exact
// message expected. An empty vector stands for a missing file, so the row labelled "empty" has to
// carry one zero byte.
struct ReadCase {
  const char* what;
  std::vector<uint8_t> bytes;  // empty: no file
  // 2 opens the file as a film and 1 as a checkpoint; the kind asked for must match the one in the
  // header.
  uint32_t kind;
  // The edition the reader is asked for, which may differ from the one the file was recorded with.
  KsEditionId edition;
  const char* error;  // after "t.clp: "
};

TEST_F(RecordingFiles, EveryReadCheckNamesTheFileAndItsReason) {
  const std::vector<uint8_t> state = StateBytes(kNative98), records = InputRecords(3);
  auto film = [&](RecordingSpec spec) { return RecordingFile(spec, state, records); };
  // Changes header fields while the state and the three records stay valid, so a refusal can be
  // traced to the changed field.
  auto header_with = [&](auto change) {
    RecordingSpec spec;
    change(spec);
    return film(spec);
  };
  // FakeCheck refuses a state whose first byte is 0xEE. The length stays right, so this file
  // passes the layout checks and fails only when its state is examined.
  std::vector<uint8_t> bad_state = state;
  bad_state[0] = 0xEE;
  std::vector<uint8_t> longer = film({});
  longer.push_back(0);
  std::vector<uint8_t> oversized(kNative98 + 24 + 1, 0);  // a checkpoint may not be this long
  // The messages also pin the order of the checks: a row must fail at the check it names and not
  // at an earlier one. The count row asks for 0x3FFFC00 / 13 + 1 = 5,162,142 records, the first
  // count whose 13-byte records take more than 0x3FFFC00 bytes.
  const ReadCase cases[] = {
      {"no file", {}, 2, KS_EDITION_98, "missing, empty or oversized recording"},
      {"empty", {0}, 2, KS_EDITION_98, "truncated recording"},
      {"oversized checkpoint", oversized, 1, KS_EDITION_98, "missing, empty or oversized recording"},
      {"short header", {'V', 'K', 'S', 'R', 2, 0}, 2, KS_EDITION_98, "truncated recording header"},
      {"version", header_with([](RecordingSpec& s) { s.version = 3; }), 2, KS_EDITION_98,
       "unsupported or invalid recording header"},
      {"film read as checkpoint", RecordingFile({}, state, {}), 1, KS_EDITION_98, "unsupported or invalid recording header"},
      {"header size", header_with([](RecordingSpec& s) { s.header_size = 26; }), 2, KS_EDITION_98,
       "unsupported or invalid recording header"},
      {"record size", header_with([](RecordingSpec& s) { s.record_size = 8; }), 2, KS_EDITION_98,
       "unsupported or invalid recording header"},
      {"flags", header_with([](RecordingSpec& s) { s.flags = 16; }), 2, KS_EDITION_98,
       "unsupported or invalid recording header"},
      {"edition", header_with([](RecordingSpec& s) { s.edition = 97; }), 2, KS_EDITION_98,
       "unsupported flight version in recording"},
      {"legacy and unlocked", header_with([](RecordingSpec& s) { s.flags = 6; }), 2, KS_EDITION_98,
       "Windows recordings require native timing"},
      {"legacy and convergence", header_with([](RecordingSpec& s) { s.flags = 10; }), 2, KS_EDITION_98,
       "Windows recordings require parallel cannon fire"},
      {"other edition", film({}), 2, KS_EDITION_94, "recorded for Kestra 1998; select ks98 flight to open it"},
      {"legacy flag off 1998", RecordingFile({.edition = 94, .flags = 2}, StateBytes(kNative94), records), 2,
       KS_EDITION_94, "invalid recording length or state layout"},
      {"state length", header_with([](RecordingSpec& s) { s.state_length = 63; }), 2, KS_EDITION_98,
       "invalid recording length or state layout"},
      {"no records", RecordingFile({}, state, {}), 2, KS_EDITION_98, "invalid recording length or state layout"},
      {"one byte more", longer, 2, KS_EDITION_98, "invalid recording length or state layout"},
      {"count beyond the limit", header_with([](RecordingSpec& s) { s.count = 0x3FFFC00 / 13 + 1; }), 2,
       KS_EDITION_98, "invalid recording length or state layout"},
      {"checkpoint with records", RecordingFile({.kind = 1, .count = 1}, state, {}), 1, KS_EDITION_98,
       "invalid recording length or state layout"},
      {"checkpoint with seed", RecordingFile({.kind = 1, .seed = 5}, state, {}), 1, KS_EDITION_98,
       "invalid recording length or state layout"},
      {"no snapshot for 1993", RecordingFile({.edition = 93}, {}, records), 2, KS_EDITION_93,
       "invalid recording length or state layout"},
      {"refused state", RecordingFile({}, bad_state, records), 2, KS_EDITION_98,
       "invalid checkpoint state or references"},
      {"headerless film of 2 bytes", {1, 2}, 2, KS_EDITION_98, "truncated recording"},
      {"headerless checkpoint of 2 bytes", {1, 2}, 1, KS_EDITION_98, "invalid recording length or state layout"},
      {"headerless film for 1994", LegacyFilmFile(1, StateBytes(kLegacy98), std::vector<uint8_t>(16, 1)), 2,
       KS_EDITION_94, "recorded for Kestra 1998; select ks98 flight to open it"},
      // Without our header and without the 1998 edition's headerless shape a
      // file is no recording at all: no flight would open it.
      {"junk for 1994", std::vector<uint8_t>(4000, 'j'), 2, KS_EDITION_94,
       "not a flight recording: it has no recording header"},
      {"junk checkpoint for 1994", std::vector<uint8_t>(64, 'j'), 1, KS_EDITION_94,
       "not a flight recording: it has no recording header"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one file name, so a row without a file has to remove whatever an earlier row
    // left there.
    if (c.bytes.empty())
      std::remove(dir_.Path("user/t.clp").c_str());
    else
      Put("user/t.clp", c.bytes);
    // The read is tried with the full argument both off and on, because a bad file must be refused
    // with the same reason either way.
    for (int full = 0; full < 2; ++full) {
      KsReplayFileImage image;
      EXPECT_EQ(KsReplayFormat_ReadFile("t.clp", c.kind, c.edition, full, &image), 0);
      // A refused read leaves no data behind, which is why this loop never frees the image.
      EXPECT_EQ(image.data, nullptr);
      EXPECT_EQ(std::string(KsReplayFormat_Error()), std::string("t.clp: ") + c.error);
    }
    // The check without a read must refuse the same files, and it accepts a null info pointer from
    // callers who want only the answer.
    EXPECT_EQ(KsReplayFormat_CheckFile("t.clp", c.kind, c.edition, nullptr), 0);
  }
}

TEST_F(RecordingFiles, FilmsRoundTripAndTheirFlagsReadBack) {
  const std::vector<uint8_t> state = StateBytes(kNative98, 3), records = InputRecords(5, 9);
  // Flags 13 is 1 + 4 + 8: classic content, unlocked timing and convergence. Bit 2, the legacy
  // layout, stays clear because the reader refuses it together with 4 or 8. The seed 0xBEEF has
  // its top bit set, so a sign-extended seed would not compare equal below.
  Put("user/ok.clp", RecordingFile({.seed = 0xBEEF, .flags = 13}, state, records));
  KsReplayFileInfo info = {};
  ASSERT_TRUE(KsReplayFormat_CheckFile("ok.clp", 2, KS_EDITION_98, &info)) << KsReplayFormat_Error();
  EXPECT_EQ(info.classic, 1);
  EXPECT_EQ(info.convergence, 1);
  EXPECT_EQ(info.update_rate, 1u);
  KsReplayFileImage image;
  ASSERT_TRUE(KsReplayFormat_ReadFile("ok.clp", 2, KS_EDITION_98, 1, &image));
  EXPECT_EQ(image.record_count, 5u);
  EXPECT_EQ(image.random_seed, 0xBEEF);
  EXPECT_EQ(image.layout, KS_REPLAY_LAYOUT_NATIVE);
  EXPECT_EQ(image.unlocked, 1);
  EXPECT_SAME(std::string(image.state, image.state + kNative98), Str(state));
  EXPECT_EQ(std::string(image.records, image.records + records.size()), Str(records));
  // The state and records are compared before this call, since they are reached through the image
  // being released.
  KsReplayImage_Free(&image);
}

TEST_F(RecordingFiles, HeaderlessFilmsWidenToThirteenByteRecords) {
  std::vector<uint8_t> legacy;
  // The bytes run 1, 8, 15 and so on, wrapping past 255. Because 7 is odd the 40 values are all
  // different, and none is zero, so a misplaced byte cannot pass for a correct one or for padding.
  for (int i = 0; i < 40; ++i) legacy.push_back((uint8_t)(i * 7 + 1));  // five 8-byte records
  const std::vector<uint8_t> state = StateBytes(kLegacy98, 5);
  Put("user/old.clp", LegacyFilmFile(0x1234, state, legacy));
  KsReplayFileImage image;
  ASSERT_TRUE(KsReplayFormat_ReadFile("old.clp", 2, KS_EDITION_98, 1, &image)) << KsReplayFormat_Error();
  EXPECT_EQ(image.record_count, 5u);
  EXPECT_EQ(image.random_seed, 0x1234);
  EXPECT_EQ(image.layout, KS_REPLAY_LAYOUT_LEGACY);
  EXPECT_EQ(image.edition, KS_EDITION_98);
  // The file has no header to carry flags, so the reader itself must report the legacy layout bit.
  EXPECT_EQ(image.flags & KS_REPLAY_FLAG_LEGACY_LAYOUT, KS_REPLAY_FLAG_LEGACY_LAYOUT);
  EXPECT_SAME(std::string(image.state, image.state + kLegacy98), Str(state));
  // Each 8-byte record keeps its bytes at the front of a 13-byte slot and the last five are zero.
  // Byte 3 of record 2, for instance, is image byte 29 and comes from legacy byte 19, whose value
  // is 134.
  for (int r = 0; r < 5; ++r) {
    for (int b = 0; b < 13; ++b)
      EXPECT_EQ(image.records[r * 13 + b], b < 8 ? legacy[r * 8 + b] : 0) << "record " << r << " byte " << b;
  }
  KsReplayImage_Free(&image);

  // A headerless checkpoint is the bare legacy state.
  Put("user/old.rpy", LegacyCheckpointFile(state));
  // The same image variable is used again, which is why the film's data was freed first.
  ASSERT_TRUE(KsReplayFormat_ReadFile("old.rpy", 1, KS_EDITION_98, 1, &image)) << KsReplayFormat_Error();
  EXPECT_EQ(image.record_count, 0u);
  EXPECT_EQ(image.state_length, kLegacy98);
  KsReplayImage_Free(&image);
}

TEST_F(RecordingFiles, CheckpointsSaveAndRestoreTheFlightState) {
  PinMission();
  // A copy is needed because g_live is overwritten below and then replaced by the restore.
  const std::vector<uint8_t> saved = g_live;
  ASSERT_TRUE(KsReplayFormat_SaveCheckpoint("+start.rpy")) << KsReplayFormat_Error();
  EXPECT_EQ(g_cleared, 1);
  EXPECT_SAME(Get("user/+start.rpy"), Str(RecordingFile({.kind = 1}, saved, {})));
  // Changes the live state after the save, so that getting the old one back proves the load
  // applied the file.
  g_live = StateBytes(kNative98, 99);
  ASSERT_TRUE(KsReplayFormat_LoadCheckpoint("+start.rpy")) << KsReplayFormat_Error();
  EXPECT_EQ(g_live, saved);
  EXPECT_EQ(g_applied, 1);
  EXPECT_EQ(g_restored, 1);

  // A checkpoint of the other content selection is refused before anything is applied.
  Put("user/classic.rpy", RecordingFile({.kind = 1, .flags = 1}, saved, {}));
  EXPECT_FALSE(KsReplayFormat_LoadCheckpoint("classic.rpy"));
  EXPECT_STREQ(KsReplayFormat_Error(), "classic.rpy: checkpoint uses a different mission content selection");
  // Still 1 from the first load: the refusal came before apply_state was called again.
  EXPECT_EQ(g_applied, 1);
}

TEST_F(RecordingFiles, ARestoreThatWouldFailAfterApplyingIsRefusedBeforeIt) {
  // Without a pinned mission the convergence flag cannot be restored; the
  // state must not be applied first.
  Put("user/+start.rpy", RecordingFile({.kind = 1}, StateBytes(kNative98, 1), {}));
  const std::vector<uint8_t> before = g_live;
  EXPECT_FALSE(KsReplayFormat_LoadCheckpoint("+start.rpy"));
  EXPECT_STREQ(KsReplayFormat_Error(), "+start.rpy: cannot restore checkpoint");
  EXPECT_EQ(g_applied, 0);
  EXPECT_EQ(g_live, before);
}

// An edition whose flight state has no snapshot (its size answers 0) has
// no checkpoint: nothing is captured and no file is written.
TEST_F(RecordingFiles, AnEditionWithoutASnapshotHasNoCheckpoint) {
  // Starts from the services the fixture installed and replaces the size query alone, so the
  // refusal can only come from the size of 0.
  KsReplayFormatServices none = *KsReplayFormat_Services();
  none.state_size = [](KsEditionId, int32_t) -> uint64_t { return 0; };
  KsReplayFormat_SetServices(&none);
  EXPECT_FALSE(KsReplayFormat_SaveCheckpoint("+start.rpy"));
  EXPECT_STREQ(KsReplayFormat_Error(),
               "+start.rpy: checkpoint support is unavailable for the selected flight version");
  EXPECT_FALSE(HostPathExists(dir_.Path("user/+start.rpy")));
}

TEST_F(RecordingFiles, FilmsAreSavedFromTheStartCheckpointAndTheRecords) {
  PinMission();
  // The film's opening state is taken from this checkpoint file, so it has to exist before
  // SaveFilm is called.
  ASSERT_TRUE(KsReplayFormat_SaveCheckpoint("+start.rpy"));
  const std::vector<uint8_t> start = g_live, records = InputRecords(1023, 4);
  std::memcpy(g_buffer, records.data(), records.size());
  g_ReplayRandomSeed = 0x10077;  // only the low 16 bits are kept
  g_frames = 1023;
  EXPECT_EQ(KsReplayFormat_SaveFilm("FIRST.clp", "FIRST"), KS_REPLAY_FILM_SAVED) << KsReplayFormat_Error();
  // A successful save also makes the film the current clip; the failed save at the end of this
  // test must leave that name alone.
  EXPECT_STREQ(g_ReplayClipName, "FIRST");
  EXPECT_SAME(Get("user/FIRST.clp"), Str(RecordingFile({.seed = 0x77}, start, records)));

  // Without the spool the buffer holds at most 1,023 records.
  g_frames = 1024;
  EXPECT_EQ(KsReplayFormat_SaveFilm("SECOND.clp", "SECOND"), KS_REPLAY_FILM_FAILED);
  EXPECT_STREQ(KsReplayFormat_Error(), "SECOND.clp: cannot save complete film");
  EXPECT_FALSE(HostPathExists(dir_.Path("user/SECOND.clp")));
  // A count of zero is refused as well, so no film without records is written.
  g_frames = 0;
  EXPECT_EQ(KsReplayFormat_SaveFilm("SECOND.clp", "SECOND"), KS_REPLAY_FILM_FAILED);

  // With the spool the records come from it, however many buffers they filled.
  const std::vector<uint8_t> spooled = InputRecords(2500, 8);
  // The buffer still holds the earlier 1,023 records, so a match with these 2,500 shows that the
  // spool was the source.
  Put("work/input.spl", spooled);
  g_spool = 1;
  g_frames = 2500;
  EXPECT_EQ(KsReplayFormat_SaveFilm("SECOND.clp", "SECOND"), KS_REPLAY_FILM_SAVED) << KsReplayFormat_Error();
  EXPECT_SAME(Get("user/SECOND.clp"), Str(RecordingFile({.seed = 0x77}, start, spooled)));
  // A spool shorter than the count is a failure, not a short film.
  g_frames = 2501;
  EXPECT_EQ(KsReplayFormat_SaveFilm("THIRD.clp", "THIRD"), KS_REPLAY_FILM_FAILED);
  EXPECT_STREQ(g_ReplayClipName, "SECOND");
}

TEST_F(RecordingFiles, LoadingAFilmPreparesPlaybackThroughBufferOrSpool) {
  PinMission();
  const std::vector<uint8_t> state = StateBytes(kNative98, 11), records = InputRecords(2000, 2);
  Put("user/LONG.clp", RecordingFile({.seed = 321}, state, records));
  // LoadFilm takes no argument: it opens the user folder's film named by g_ReplayClipName, with
  // ".clp" added.
  std::snprintf(g_ReplayClipName, sizeof g_ReplayClipName, "LONG");
  ASSERT_TRUE(KsReplayFormat_LoadFilm()) << KsReplayFormat_Error();
  EXPECT_EQ(g_frames, 1023u);  // the buffer's first block only
  EXPECT_EQ(g_ReplayRandomSeed, 321u);
  EXPECT_SAME(std::string((char*)g_buffer, 1023 * 13), Str(records).substr(0, 1023 * 13));
  // Loading also writes the film's opening state out as the start checkpoint. The seed 321 is not
  // carried over, since a checkpoint with a seed is refused when read.
  EXPECT_SAME(Get("user/+start.rpy"), Str(RecordingFile({.kind = 1}, state, {})));

  g_spool = 1;
  std::memset(g_buffer, 0, sizeof g_buffer);
  ASSERT_TRUE(KsReplayFormat_LoadFilm()) << KsReplayFormat_Error();
  EXPECT_EQ(g_frames, 2000u);
  EXPECT_SAME(Get("work/input.spl"), Str(records));
  // Playback has used up the first 1,023 of 2,000 records, so the refill brings in the remaining
  // 977, or 12,701 bytes, and the rest of the buffer must be zero.
  g_playback = 1023;
  ASSERT_TRUE(KsReplayFormat_RefillInput()) << KsReplayFormat_Error();
  EXPECT_SAME(std::string((char*)g_buffer, 977 * 13), Str(records).substr(1023 * 13));
  for (size_t i = 977 * 13; i < sizeof g_buffer; ++i) ASSERT_EQ(g_buffer[i], 0) << i;
  g_playback = 2001;
  EXPECT_FALSE(KsReplayFormat_RefillInput());
  EXPECT_STREQ(KsReplayFormat_Error(), "input.spl: invalid playback position");
  // The count is raised so that the position passes the range check and the failure comes from the
  // read. 165,191,050 * 13 is 2,147,483,650, just above the largest signed 32-bit value of
  // 2,147,483,647.
  g_frames = 200000000;
  g_playback = 165191050;  // its byte offset would not fit the file layer's seek
  EXPECT_FALSE(KsReplayFormat_RefillInput());
  EXPECT_STREQ(KsReplayFormat_Error(), "input.spl: cannot read complete input records");
}

TEST_F(RecordingFiles, ADamagedFilmIsRefusedAndTouchesNothingElse) {
  PinMission();
  const std::vector<uint8_t> good = RecordingFile({}, StateBytes(kNative98, 1), InputRecords(4));
  Put("user/GOOD.clp", good);
  Put("user/+start.rpy", RecordingFile({.kind = 1}, StateBytes(kNative98, 2), {}));
  const std::string start_before = Get("user/+start.rpy");
  std::vector<uint8_t> damaged = good;
  // The header still promises four records, so cutting five bytes makes the length disagree with
  // the count.
  damaged.resize(damaged.size() - 5);
  Put("user/BAD.clp", damaged);
  std::snprintf(g_ReplayClipName, sizeof g_ReplayClipName, "BAD");
  // An arbitrary nonzero count, there to show that a refused load leaves the frame count
  // untouched.
  g_frames = 17;
  EXPECT_FALSE(KsReplayFormat_LoadFilm());
  EXPECT_STREQ(KsReplayFormat_Error(), "BAD.clp: invalid recording length or state layout");
  EXPECT_EQ(g_frames, 17u);
  EXPECT_SAME(Get("user/GOOD.clp"), Str(good));
  EXPECT_SAME(Get("user/+start.rpy"), start_before);
  EXPECT_SAME(Get("user/BAD.clp"), Str(damaged));  // the user's file is kept as it was
}

TEST_F(RecordingFiles, TheBufferImageIsExactlyOneBuffer) {
  for (size_t i = 0; i < sizeof g_buffer; ++i) g_buffer[i] = (uint8_t)(i * 5);
  const std::string image((char*)g_buffer, sizeof g_buffer);
  ASSERT_TRUE(KsReplayFormat_SaveInputBuffer());
  EXPECT_SAME(Get("user/+rpybuff.tmp"), image);
  // Clears the buffer so that the comparison after the load cannot succeed on the old contents.
  std::memset(g_buffer, 0, sizeof g_buffer);
  ASSERT_TRUE(KsReplayFormat_LoadInputBuffer());
  EXPECT_SAME(std::string((char*)g_buffer, sizeof g_buffer), image);

  // Plants a known text in the error buffer, because a failed load of the buffer image is expected
  // to leave the last error as it was. The word and its terminator take 7 of the 8 bytes allowed.
  std::snprintf(const_cast<char*>(KsReplayFormat_Error()), 8, "before");
  // One byte under and one byte over 13,312, which is 1,024 slots of 13 bytes. Either length must
  // be refused without changing the buffer.
  for (size_t length : {size_t(13311), size_t(13313)}) {
    Put("user/+rpybuff.tmp", std::vector<uint8_t>(length, 0xAB));
    EXPECT_FALSE(KsReplayFormat_LoadInputBuffer());
    EXPECT_SAME(std::string((char*)g_buffer, sizeof g_buffer), image);
    EXPECT_STREQ(KsReplayFormat_Error(), "before");
  }
}

TEST_F(RecordingFiles, PlaybackRequiresTheRecordsItReads) {
  // With 10 records and playback at 8, two remain: asking for 2 succeeds and asking for 3 fails.
  g_frames = 10;
  g_playback = 8;
  EXPECT_TRUE(KsReplayFormat_RequireInputRecords(2));
  EXPECT_FALSE(KsReplayFormat_RequireInputRecords(3));
  EXPECT_STREQ(KsReplayFormat_Error(), "Flight recording: truncated input or options records");
  // A position past the end is refused even when no records are asked for.
  g_playback = 11;
  EXPECT_FALSE(KsReplayFormat_RequireInputRecords(0));
}

}  // namespace
