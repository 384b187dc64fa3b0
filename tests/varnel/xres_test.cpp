/*
 * Checks library files that bundle typed, named resources: opening, lookup, loading, streaming and
 * the refusal of damaged files. A library is a 16-byte header, a directory of 16-byte entries and
 * then, in directory order, a 16-byte chunk header and the data of each resource. Entries hold a
 * type, a name and a length but no position, so positions come from adding up the lengths before
 * them. Tests write a library to the test host, open it, look up a position and length, then load
 * or stream from there. Open libraries share one list, newest first, and counts of handles and
 * open files show whether anything was left behind.
 */
#include "varnel/xres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/byte_builder.h"
#include "support/vrf_writer.h"
#include "varnel/xfile.h"
#include "varnel_test_fixture.h"

using vantis_test::PutU32At;
using vantis_test::VrfWriter;

namespace {


// The name "main" appears under two types and "LONGNAME" fills its whole name field, so the
// lookups must compare the type and stop at 8 characters.
VrfWriter SampleLibrary() {
  VrfWriter vrf;
  vrf.AddText("FILM", "Film", "film-data")
      .AddText("PLTT", "main", "palette")
      .AddText("TEXT", "LONGNAME", "eight")
      .AddText("FILM", "main", "second");
  return vrf;
}

class Resources : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    // Taken after the base SetUp, so later counts can be compared with it whatever handles the
    // fixture itself holds.
    baseline_ = xmemhdl_Count_Handles();
  }
  int32_t baseline_ = 0;
  void Put(const std::string& path, const VrfWriter& vrf) { host_.PutFile(0, path, vrf.Build()); }
  std::string Load(VarnelResFile* library, const char* type, const char* name) {
    int32_t position = 0, length = 0;
    VarnelResType code = 0;
    xres_Res_String_To_Type(&code, type);
    if (!xres_Get_Resource_Offset(library, code, name, &position, &length)) return "<none>";
    VarnelHandle h = xres_Load_Resource_Data(library, position, length, 0);
    if (!h) return "<failed>";
    // The explicit size keeps the copy independent of a terminating NUL, which the resource data
    // does not have.
    std::string data(static_cast<const char*>(xmemhdl_Lock_Handle(h)), xmemhdl_Get_Handle_Size(h));
    xmemhdl_Free_Handle(h);
    return data;
  }
};

}  // namespace

TEST_F(Resources, OpensThroughAlternateThenDefaultPath) {
  // The second argument picks the slot: 1 is the default path and 0 the alternate. The alternate
  // is searched first, although it is set last here.
  xres_SetResourcePath("D:/DEF/", 1);
  xres_SetResourcePath("C:/ALT/", 0);
  Put("D:/DEF/MAIN.VRF", SampleLibrary());
  VarnelResFile* library = xres_Open_Resource("MAIN.VRF");
  ASSERT_NE(library, nullptr);
  EXPECT_STREQ(library->path, "D:/DEF/MAIN.VRF");
  ASSERT_GE(host_.open_attempts.size(), 4u);
  EXPECT_EQ(host_.open_attempts[0], "0:C:/ALT/MAIN.VRF");
  // Each path takes up to three attempts because of the case retries, so indexes 0 to 2 belong to
  // C:/ALT/ and the default path begins at 3.
  EXPECT_EQ(host_.open_attempts[3], "0:D:/DEF/MAIN.VRF");
  EXPECT_EQ(library->count, 4);
  EXPECT_EQ(host_.open_files, 0);  // the directory file is closed again

  // A literal path is tried once, as it stands (with the file layer's case retries).
  host_.open_attempts.clear();
  // The leading colon marks the path as literal and is dropped before the file is opened; neither
  // search path is put in front.
  EXPECT_EQ(xres_Open_Resource(":X/MAIN.VRF"), nullptr);
  EXPECT_EQ(host_.open_attempts, (std::vector<std::string>{"0:X/MAIN.VRF", "0:X/MAIN.VRF", "0:x/main.vrf"}));

  // A combination reaching 64 characters skips that path.
  host_.open_attempts.clear();
  // Both search paths have 7 characters, so 57 more make exactly 64, the shortest combination that
  // is refused.
  std::string name(64 - 7, 'N');
  EXPECT_EQ(xres_Open_Resource(name.c_str()), nullptr);
  EXPECT_TRUE(host_.open_attempts.empty());
  EXPECT_FALSE(xerror_Is_Varnel_Error());  // a missing library is not damage

  // Paths of 64 characters or more are ignored.
  xres_SetResourcePath(std::string(64, 'p').c_str(), 1);
  VarnelResFile* again = xres_Open_Resource("MAIN.VRF");
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->path, "D:/DEF/MAIN.VRF");
}

TEST_F(Resources, LookupsByTypeAndExactName) {
  VrfWriter vrf = SampleLibrary();
  Put("LIB.VRF", vrf);
  VarnelResFile* library = xres_Open_Resource("LIB.VRF");
  ASSERT_NE(library, nullptr);
  int32_t position = -1, length = -1;
  // Names are case-sensitive, and a failed lookup overwrites both outputs with 0 instead of
  // leaving the -1 they came in with.
  EXPECT_EQ(xres_Get_Resource_Offset(library, VARNEL_RES_FILM, "film", &position, &length), 0);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(xres_Get_Resource_Offset(library, VARNEL_RES_FILM, "Film", &position, &length), 1);
  EXPECT_EQ(position, (int32_t)vrf.DataOffset(0));
  // The header, four directory entries and the first chunk's own header: the position points at
  // the data, not at the chunk.
  EXPECT_EQ(position, 16 + 64 + 16);
  EXPECT_EQ(length, 9);
  EXPECT_EQ(Load(library, "FILM", "Film"), "film-data");
  EXPECT_EQ(Load(library, "FILM", "main"), "second");  // same name, the type decides
  EXPECT_EQ(Load(library, "PLTT", "main"), "palette");
  EXPECT_EQ(Load(library, "TEXT", "LONGNAME"), "eight");  // fills all 8 bytes, no NUL
  EXPECT_EQ(Load(library, "TEXT", "LONGNAMEX"), "eight");  // only 8 characters count
  EXPECT_EQ(Load(library, "TEXT", "LONGNAM"), "<none>");  // a shorter name must end there
  EXPECT_EQ(Load(library, "PLTT", "mai"), "<none>");
  EXPECT_EQ(xres_Is_File_In_Resource(library, VARNEL_RES_PLTT, "main"), 1);
  EXPECT_EQ(xres_Is_File_In_Resource(library, VARNEL_RES_DELT, "main"), 0);
  EXPECT_EQ(xres_Is_File_In_Resource(nullptr, VARNEL_RES_DELT, "main"), 0);
}

// Three entries put the first data at 16 + 3 x 16 + 16 = 80. The two entries named "a" share a
// type as well, so directory order decides between them.
TEST_F(Resources, FirstResourceOfThreeStartsAtByte80) {
  VrfWriter vrf;
  vrf.AddText("DELT", "a", "A").AddText("DELT", "b", "BB").AddText("DELT", "a", "dup");
  Put("T.VRF", vrf);
  VarnelResFile* library = xres_Open_Resource("T.VRF");
  ASSERT_NE(library, nullptr);
  int32_t position = 0, length = 0;
  ASSERT_EQ(xres_Get_Resource_Offset(library, VARNEL_RES_DELT, "a", &position, &length), 1);
  EXPECT_EQ(position, 80);  // the first match wins
  ASSERT_EQ(xres_Get_Resource_Offset(library, VARNEL_RES_DELT, "b", &position, &length), 1);
  // Data is packed without padding: the single byte of "a" is followed at once by the next chunk
  // header, even though that puts it at an odd offset.
  EXPECT_EQ(position, 80 + 1 + 16);
}

// Both libraries hold "f", so the search order decides which one answers; closing the newer one
// uncovers the older again.
TEST_F(Resources, NewestLibraryIsSearchedFirstAndClosingTwiceIsHarmless) {
  VrfWriter one, two;
  one.AddText("FONT", "f", "old");
  two.AddText("FONT", "f", "new").AddText("FONT", "g", "g");
  Put("ONE.VRF", one);
  Put("TWO.VRF", two);
  VarnelResFile* a = xres_Open_Resource("ONE.VRF");
  VarnelResFile* b = xres_Open_Resource("TWO.VRF");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(xres_Find_File_With_Resource(VARNEL_RES_FONT, "f"), b);
  EXPECT_EQ(xres_Find_File_With_Resource(VARNEL_RES_FONT, "h"), nullptr);
  EXPECT_EQ(xres_Close_Resource(b), 1);
  EXPECT_EQ(xres_Find_File_With_Resource(VARNEL_RES_FONT, "f"), a);
  EXPECT_EQ(xres_Find_File_With_Resource(VARNEL_RES_FONT, "g"), nullptr);
  // b is gone; closing something not on the list touches nothing.
  VarnelResFile* stray = xres_Alloc_Res_File();
  // Closing returns 1 whether or not the library was on the list, so the result does not tell a
  // caller that anything was closed. The stray one still has to be freed by hand.
  EXPECT_EQ(xres_Close_Resource(stray), 1);
  EXPECT_EQ(xres_First_Resource_File(), a);
  xres_Free_Res_File(stray);
  EXPECT_EQ(xres_Close_Resource(a), 1);
  EXPECT_EQ(xres_Close_Resource(a), 1);  // the second close does nothing
  EXPECT_EQ(xres_First_Resource_File(), nullptr);
}

// Stream reads share one file position, so their order must match the fields written here: 1 + 2 +
// 4 + 4 + 4 = 15 bytes.
TEST_F(Resources, StreamsFieldByField) {
  vantis_test::ByteBuilder body;
  body.U8(7).U16(0xBEEF).U32(0x01020304).Text("tail", 4).Text("rest", 4);
  VrfWriter vrf;
  // The only resource in its file, so the end of its data is also the end of the file. Opening a
  // stream takes a position but no length, so the later reads past the end test the file's limit,
  // not the resource's.
  vrf.Add("ANIM", "walk", body.Data());
  Put("S.VRF", vrf);
  VarnelResFile* library = xres_Open_Resource("S.VRF");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(xres_Read_Resource_Byte(library), 0);  // no stream yet
  int32_t position = 0, length = 0;
  ASSERT_EQ(xres_Get_Resource_Offset(library, VARNEL_RES_ANIM, "walk", &position, &length), 1);
  ASSERT_EQ(xres_Open_Resource_Data(library, position), 1);
  EXPECT_EQ(xres_Read_Resource_Byte(library), 7);
  EXPECT_EQ(xres_Read_Resource_Word(library), 0xBEEF);
  EXPECT_EQ(xres_Read_Resource_Long(library), 0x01020304u);
  char tail[4];
  xres_Read_Resource_Buffer_Data(library, tail, 4);
  EXPECT_EQ(std::memcmp(tail, "tail", 4), 0);
  // This call must not move the stream either: if it skipped 4 bytes, the next read would miss
  // "rest".
  xres_Read_Resource_Buffer_Data(library, nullptr, 4);  // null buffer: nothing
  VarnelHandle rest = xres_Read_Resource_Data(library, 4, 0);
  ASSERT_GT(rest, 0);
  EXPECT_EQ(std::memcmp(xmemhdl_Lock_Handle(rest), "rest", 4), 0);
  // Past the end of the file: zeros and failures, never stale memory.
  EXPECT_EQ(xres_Read_Resource_Long(library), 0u);
  EXPECT_EQ(xres_Read_Resource_Data(library, 4, 0), 0);
  // A length of 0 gives no handle, the same result as a failed read, so callers must check the
  // length themselves to tell the two apart.
  EXPECT_EQ(xres_Read_Resource_Data(library, 0, 0), 0);
  xres_Close_Resource_Data(library);
  EXPECT_EQ(library->stream, nullptr);
  EXPECT_EQ(xres_Read_Resource_Word(library), 0);
  EXPECT_EQ(host_.open_files, 0);
  // A stream left open is closed with its library.
  ASSERT_EQ(xres_Open_Resource_Data(library, position), 1);
  // Closing the library also has to close its stream; otherwise the host's count of open files
  // would stay at 1.
  xres_Close_Resource(library);
  EXPECT_EQ(host_.open_files, 0);
}

// Covers lengths and positions that do not fit the file, then the loss of the host. The data
// starts at 16 + 16 + 16 = 48 and the file ends at 58.
TEST_F(Resources, LoadsFailCleanlyOutsideTheFile) {
  VrfWriter vrf;
  vrf.AddText("TEXT", "t", "0123456789");
  Put("L.VRF", vrf);
  VarnelResFile* library = xres_Open_Resource("L.VRF");
  ASSERT_NE(library, nullptr);
  int32_t position = (int32_t)vrf.DataOffset(0);
  EXPECT_EQ(xres_Load_Resource_Data(library, position, 0, 0), 0);
  EXPECT_EQ(xres_Load_Resource_Data(library, position, -3, 0), 0);
  EXPECT_EQ(xres_Load_Resource_Data(library, position, 11, 0), 0);  // one byte short
  // Position 48 plus this length does not fit an int32_t, so a limit check that simply added the
  // two in 32 bits would overflow.
  EXPECT_EQ(xres_Load_Resource_Data(library, position, 0x7fffffff, 0), 0);  // never allocated
  EXPECT_EQ(xres_Load_Resource_Data(library, -1, 4, 0), 0);
  // An open library keeps one handle for its directory; any more would be a block left over from a
  // failed load.
  EXPECT_EQ(xmemhdl_Count_Handles(), baseline_ + 1);  // only the directory
  EXPECT_EQ(host_.open_files, 0);
  varnel_clear_host();
  EXPECT_EQ(xres_Load_Resource_Data(library, position, 4, 0), 0);  // no host
  EXPECT_EQ(xres_Open_Resource("L.VRF"), nullptr);
}

// Each case spoils one thing in a library of 87 bytes: header at 0, entries at 16 and 32, chunks
// at 48 and 68, the last data from 84 to 87. What is not recognised as a library is turned down
// silently, while a library with inconsistent lengths is also logged.
TEST_F(Resources, DamagedLibrariesAreRefused) {
  VrfWriter good;
  good.AddText("FILM", "a", "abcd").AddText("PLTT", "b", "xyz");
  const std::vector<uint8_t> base = good.Build();
  // The length is the last 4 bytes of a 16-byte record, after a 4-byte type and an 8-byte name, in
  // the header and the entries alike.
  const uint32_t map_length_at = 12, first_length_at = 16 + 12, second_length_at = 32 + 12;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;  // refused with a log line giving this reason (null: simply not a library)
  };
  // Works on a fresh copy of the intact bytes, so a change made for one case does not carry over
  // into the next.
  auto with = [&](auto change) {
    std::vector<uint8_t> b = base;
    change(b);
    return b;
  };
  // Some values are chosen to get past one check and reach another. 0xFFFFFFF0 is a multiple of
  // 16, so only the directory's size is wrong. The entry of length 4 is changed in the chunk
  // header too, so the two agree and the fault shows only at the file's end: 84 + 4 = 88 against
  // 87 bytes.
  std::vector<Case> cases = {
      {"first chunk not RMAP", with([](auto& b) { std::memcpy(b.data(), "FILM", 4); }), nullptr},
      {"empty directory", VrfWriter().Build(), nullptr},
      {"header cut short", std::vector<uint8_t>(base.begin(), base.begin() + 10), nullptr},
      {"empty file", {}, nullptr},
      {"map size not a multiple of 16", with([&](auto& b) { PutU32At(b, map_length_at, 40); }), "not a multiple of 16"},
      {"map past the end of the file", with([&](auto& b) { PutU32At(b, map_length_at, 0xFFFFFFF0u); }), "directory runs past"},
      {"entry past the end of the file",
       with([&](auto& b) { PutU32At(b, second_length_at, 4); PutU32At(b, (uint32_t)good.ChunkOffset(1) + 12, 4); }),
       "resource 1 runs past"},
      {"huge entry length", with([&](auto& b) { PutU32At(b, second_length_at, 0xFFFFFFFFu); }), "resource 1 runs past"},
      {"overlapping entries (map does not match the chunks)", with([&](auto& b) { PutU32At(b, first_length_at, 1); }),
       "resource 0 overlaps"},
      {"file cut inside the last resource", std::vector<uint8_t>(base.begin(), base.end() - 1), "resource 1 runs past"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases run in one test on one host, so error state and log lines must be cleared first or
    // an earlier case could satisfy or spoil the checks below.
    xerror_Clear_Varnel_Error();
    xerror_Clear_Varnel_Exit();
    host_.log_lines.clear();
    host_.log_levels.clear();
    host_.PutFile(0, "BAD.VRF", c.bytes);
    EXPECT_EQ(xres_Open_Resource("BAD.VRF"), nullptr);
    EXPECT_EQ(xres_First_Resource_File(), nullptr);
    // Back to the baseline itself, not one above it: a refused library must give up its directory
    // handle too.
    EXPECT_EQ(xmemhdl_Count_Handles(), baseline_);
    EXPECT_EQ(host_.open_files, 0);
    // Damage fails the open alone: the running screen goes on.
    EXPECT_FALSE(xerror_Is_Varnel_Error());
    EXPECT_TRUE(xerror_Is_Varnel_Running());
    if (c.reason) {
      EXPECT_TRUE(host_.LogContains(c.reason)) << host_.AllLogs();
      EXPECT_TRUE(host_.LogContains("BAD.VRF is damaged"));
      // Exactly one line, at warning level; a second message or a higher level fails the case.
      EXPECT_EQ(host_.log_levels, (std::vector<int>{VARNEL_LOG_WARNING}));
    } else {
      EXPECT_TRUE(host_.log_lines.empty()) << host_.AllLogs();
    }
  }
}

// The damaged copy lies on the alternate path, which is searched first. Refusing it must count as
// not found there, so that the search goes on to the default path.
TEST_F(Resources, DamageOnTheFirstPathDoesNotEndTheScreenThatOpensFromTheNext) {
  xres_SetResourcePath("D:/DEF/", 1);
  xres_SetResourcePath("C:/ALT/", 0);
  std::vector<uint8_t> damaged = SampleLibrary().Build();
  PutU32At(damaged, 12, 40);  // directory length not a multiple of 16
  host_.PutFile(0, "C:/ALT/MAIN.VRF", damaged);
  Put("D:/DEF/MAIN.VRF", SampleLibrary());
  VarnelResFile* library = xres_Open_Resource("MAIN.VRF");
  ASSERT_NE(library, nullptr);
  EXPECT_STREQ(library->path, "D:/DEF/MAIN.VRF");
  EXPECT_EQ(Load(library, "PLTT", "main"), "palette");
  EXPECT_TRUE(xerror_Is_Varnel_Running());
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  // The fallback does not hide the damage: the warning names the full path of the copy that was
  // passed over.
  EXPECT_TRUE(host_.LogContains("C:/ALT/MAIN.VRF is damaged")) << host_.AllLogs();
}

TEST_F(Resources, ResourcesOfLengthZeroAreAccepted) {
  // The format allows a chunk with no data; it is found, and loading its
  // (absent) bytes gives no block, as for any length of 0.
  VrfWriter only;
  only.AddText("TEXT", "empty", "");
  Put("Z.VRF", only);
  VarnelResFile* library = xres_Open_Resource("Z.VRF");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->count, 1);
  int32_t position = -1, length = -1;
  ASSERT_EQ(xres_Get_Resource_Offset(library, VARNEL_RES_TEXT, "empty", &position, &length), 1);
  // This equals the size of the file, so the bounds check has to accept a position right at the
  // end when the length is 0.
  EXPECT_EQ(position, 16 + 16 + 16);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(Load(library, "TEXT", "empty"), "<failed>");

  // Between two others, the empty chunk still takes its 16-byte header.
  VrfWriter mixed;
  mixed.AddText("TEXT", "a", "AA").AddText("TEXT", "none", "").AddText("TEXT", "b", "BBB");
  Put("M.VRF", mixed);
  VarnelResFile* second = xres_Open_Resource("M.VRF");
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(xres_Get_Resource_Offset(second, VARNEL_RES_TEXT, "b", &position, &length), 1);
  // Worked through: 64 for header and directory, 16 + 2 for "a", 16 for the empty chunk and 16 for
  // the header of "b" give 114.
  EXPECT_EQ(position, (int32_t)mixed.DataOffset(2));
  EXPECT_EQ(Load(second, "TEXT", "b"), "BBB");
  EXPECT_TRUE(host_.log_lines.empty()) << host_.AllLogs();
  EXPECT_FALSE(xerror_Is_Varnel_Error());
}

TEST_F(Resources, NamesWithoutNulAreReadWithinTheirEightBytes) {
  // Every name fills its field; the record after it starts with the length,
  // so a reader that ran past 8 bytes would see more characters.
  VrfWriter vrf;
  vrf.AddText("TEXT", "ABCDEFGH", "1").AddText("TEXT", "IJKLMNOP", "2");
  Put("N.VRF", vrf);
  VarnelResFile* library = xres_Open_Resource("N.VRF");
  ASSERT_NE(library, nullptr);
  // Reaching the second entry means the first name was compared and rejected within its own 8
  // bytes.
  EXPECT_EQ(Load(library, "TEXT", "IJKLMNOP"), "2");
  EXPECT_EQ(Load(library, "TEXT", "ABCDEFGH"), "1");
  EXPECT_FALSE(xerror_Is_Varnel_Error());
}

// A type is four characters packed into 32 bits with the first in the highest byte: 'R' is 0x52,
// the top byte of 0x524D4150. The text form needs 5 bytes, for the four characters and a NUL.
TEST(ResourceTypes, StringConversions) {
  char text[5];
  xres_Res_Type_To_String(0x524D4150u, text);
  EXPECT_STREQ(text, "RMAP");
  EXPECT_EQ(VARNEL_RES_RMAP, 0x524D4150u);
  VarnelResType type = 0;
  // Only the first four characters count, and the code comes back both through the pointer and as
  // the return value.
  EXPECT_EQ(xres_Res_String_To_Type(&type, "PLTTextra"), VARNEL_RES_PLTT);
  EXPECT_EQ(type, VARNEL_RES_PLTT);
  // The output pointer may be null when the return value is enough. Missing characters become zero
  // bytes at the low end.
  EXPECT_EQ(xres_Res_String_To_Type(nullptr, "AB"), 0x41420000u);  // short text: no reading past its end
}
