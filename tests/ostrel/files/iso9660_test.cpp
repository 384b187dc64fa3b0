/*
 * Builds small ISO9660 images from host folders, mounts them, and compares what comes back with
 * bytes that can be computed again. The fixture keeps one good image on disk and in memory; the
 * damage tests copy those bytes, change a field at an offset found with FindIsoRecord, and compare
 * the error text of the mount. Other tests reach the same data through raw sectors and disc
 * descriptors, or mount the image as a root of the VFS, where it can be read but not changed.
 * Streams and files opened from an image must stay readable after it is unmounted.
 */
#include "ostrel/files/iso9660.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel/files/vfs.h"
#include "support/disc_image.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// Content that tells sectors apart. The i * 131 part repeats every 256 bytes and would look the
// same in each 2,048-byte sector, so i >> 11 adds the sector number. With seed 1, byte 0 is 7 and
// byte 2048 is 8, and a read from the wrong sector of a test file shows up.
std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = (char)((i * 131 + seed * 7 + (i >> 11)) & 0xff);
  return bytes;
}

// Reads from the current position to the end. The 5,000-byte buffer is no multiple of a sector, so
// successive reads begin at different places within one. A read error ends the loop just as the
// end of the file does, so callers compare the bytes.
std::string ReadStream(SDL_IOStream* stream) {
  std::string bytes;
  char buffer[5000];
  size_t got;
  while ((got = SDL_ReadIO(stream, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  return bytes;
}

// One small disc: a folder tree with a large file that spans many sectors.
class IsoTest : public ::testing::Test {
 protected:
  // The files cover a nested folder, an empty file and one of 100,000 bytes, which fills 48
  // sectors and part of a 49th. The finished image is also read into iso_, so that tests can patch
  // a copy without building it again.
  void SetUp() override {
    ASSERT_TRUE(WriteHostFile(dir_.Path("tree/DIR/FILE.TXT"), "inner file"));
    ASSERT_TRUE(WriteHostFile(dir_.Path("tree/DIR/SUB/DEEP.BIN"), "deep"));
    ASSERT_TRUE(WriteHostFile(dir_.Path("tree/GAME.DAT"), Pattern(100000, 1)));
    ASSERT_TRUE(WriteHostFile(dir_.Path("tree/EMPTY.TXT"), ""));
    ASSERT_TRUE(BuildIsoImage(dir_.Path("tree"), dir_.Path("disc.iso"), /*keep_names=*/false));
    ASSERT_TRUE(ReadHostFile(dir_.Path("disc.iso"), &iso_));
  }
  // Turns the outcome into a string, either "mounted" or the SDL error, so that a single
  // comparison covers both success and the exact reason for a refusal.
  std::string Mount(const std::string& path) {
    OstrelIso9660* image = OstrelIso9660_Open(path.c_str());
    if (!image) return SDL_GetError();
    OstrelIso9660_Destroy(image);
    return "mounted";
  }
  // Each call overwrites the same patched.iso. The bytes come from the caller's copy, so iso_
  // stays good for the next case.
  std::string MountPatched(const std::string& bytes) {
    std::string path = dir_.Path("patched.iso");
    if (!WriteHostFile(path, bytes)) return "<write failed>";
    return Mount(path);
  }
  TempDir dir_;
  std::string iso_;
};

TEST_F(IsoTest, ServesFilesOfAPlainImage) {
  OstrelIso9660* image = OstrelIso9660_Open(dir_.Path("disc.iso").c_str());
  ASSERT_NE(image, nullptr) << SDL_GetError();
  OstrelVfsStat stat;
  ASSERT_EQ(OstrelIso9660_Stat(image, "GAME.DAT", 0, &stat), 1);  // stored as GAME.DAT;1
  EXPECT_EQ(stat.size, 100000u);
  EXPECT_EQ(stat.is_directory, 0);
  // The third argument chooses whether case is ignored: the same lower-case name fails with 0 and
  // is found with 1.
  EXPECT_EQ(OstrelIso9660_Stat(image, "game.dat", 0, &stat), 0);
  EXPECT_EQ(OstrelIso9660_Stat(image, "game.dat", 1, &stat), 1);
  // A path with .. is refused even though it would lead to an existing file. A single dot, doubled
  // slashes and backslashes are accepted, as the next lookups show.
  EXPECT_EQ(OstrelIso9660_Stat(image, "DIR/../GAME.DAT", 1, &stat), 0);
  ASSERT_EQ(OstrelIso9660_Stat(image, "./DIR//FILE.TXT", 0, &stat), 1);
  EXPECT_EQ(stat.size, 10u);
  ASSERT_EQ(OstrelIso9660_Stat(image, "\\dir\\sub", 1, &stat), 1);
  EXPECT_EQ(stat.is_directory, 1);

  // A directory can be looked up but not opened as a stream.
  EXPECT_EQ(OstrelIso9660_OpenFile(image, "DIR", 1), nullptr);
  SDL_IOStream* stream = OstrelIso9660_OpenFile(image, "game.dat", 1);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(SDL_GetIOSize(stream), 100000);
  EXPECT_EQ(ReadStream(stream), Pattern(100000, 1));
  EXPECT_EQ(SDL_GetIOStatus(stream), SDL_IO_STATUS_EOF);
  // Seeking past the end fails and is not clamped to the last byte.
  EXPECT_EQ(SDL_SeekIO(stream, 1, SDL_IO_SEEK_END), -1);
  EXPECT_EQ(SDL_SeekIO(stream, 5, SDL_IO_SEEK_SET), 5);
  // From position 5 this sum would overflow a signed 64-bit offset, so it has to be caught before
  // the addition. The next two seeks would land before the start, the last at 5 - 6 = -1.
  EXPECT_EQ(SDL_SeekIO(stream, INT64_MAX, SDL_IO_SEEK_CUR), -1);
  EXPECT_EQ(SDL_SeekIO(stream, INT64_MIN, SDL_IO_SEEK_CUR), -1);
  EXPECT_EQ(SDL_SeekIO(stream, -6, SDL_IO_SEEK_CUR), -1);
  // The failed seeks have not moved the position.
  EXPECT_EQ(SDL_TellIO(stream), 5);
  EXPECT_EQ(SDL_SeekIO(stream, -3, SDL_IO_SEEK_END), 99997);
  char tail[8];
  // Only three bytes are left after 99,997, so a request for eight returns a short count.
  EXPECT_EQ(SDL_ReadIO(stream, tail, sizeof tail), 3u);
  EXPECT_EQ(std::string(tail, 3), Pattern(100000, 1).substr(99997));
  EXPECT_EQ(SDL_WriteIO(stream, "x", 1), 0u);  // read-only
  OstrelIso9660_Destroy(image);                // open files outlive the mount
  EXPECT_EQ(SDL_SeekIO(stream, 4096, SDL_IO_SEEK_SET), 4096);
  EXPECT_EQ(SDL_ReadIO(stream, tail, 4), 4u);
  EXPECT_EQ(std::string(tail, 4), Pattern(100000, 1).substr(4096, 4));
  EXPECT_TRUE(SDL_CloseIO(stream));
}

TEST_F(IsoTest, RawSectorImagesMountWithAndWithoutDescriptor) {
  ASSERT_TRUE(WriteRawImage(dir_.Path("disc.iso"), dir_.Path("plain.bin")));
  // The last argument puts a gap of 150 sectors before the data, which the cue sheet has to
  // account for.
  ASSERT_TRUE(WriteRawImage(dir_.Path("disc.iso"), dir_.Path("gapped.bin"), 150));
  ASSERT_TRUE(WriteCueSheet(dir_.Path("gapped.cue"), "gapped.bin", "MODE1/2352",
                            "INDEX 00 00:00:00\r\n    INDEX 01 00:02:00"));
  // The descriptor may also have the extension INS and name its mode in lower case. It points at
  // the plain image with 2,048-byte sectors, while plain.bin is mounted with no descriptor at all.
  ASSERT_TRUE(WriteCueSheet(dir_.Path("GAME.INS"), "disc.iso", "mode1/2048"));
  for (const char* name : {"plain.bin", "gapped.cue", "GAME.INS"}) {
    SCOPED_TRACE(name);
    OstrelIso9660* image = OstrelIso9660_Open(dir_.Path(name).c_str());
    ASSERT_NE(image, nullptr) << SDL_GetError();
    if (std::string(name) == "gapped.cue") {
      // INDEX 01 at 00:02:00 is two seconds of 75 sectors, 150 in all, and 150 * 2352 = 352800
      // bytes.
      EXPECT_EQ(image->geometry.start_offset, 352800u);
      // The sheet gives a bare file name, which is resolved against the folder of the sheet
      // itself.
      EXPECT_EQ(image->geometry.image_path, dir_.Path("gapped.bin"));
    }
    SDL_IOStream* stream = OstrelIso9660_OpenFile(image, "GAME.DAT", 0);
    ASSERT_NE(stream, nullptr);
    // Unaligned reads across cache refills.
    EXPECT_EQ(SDL_SeekIO(stream, 2047, SDL_IO_SEEK_SET), 2047);
    // Reading starts at the last byte of the first data sector, so the first read already crosses
    // a sector boundary.
    std::string bytes = ReadStream(stream);
    EXPECT_EQ(bytes, Pattern(100000, 1).substr(2047));
    SDL_CloseIO(stream);
    OstrelIso9660_Destroy(image);
  }
}

TEST_F(IsoTest, DescriptorsAreCheckedBeforeAnythingIsRead) {
  // Each descriptor breaks one rule and is paired with the whole error text. The last two with a
  // FILE line differ only in the start time. 99:00:00 is 99 * 60 * 75 = 445,500 sectors in, far
  // past the image, while 00:00:01 is one sector in, inside the image but off the volume
  // descriptor by one.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"FILE \"disc.iso\" BINARY\n TRACK 01 MODE1/2048\n INDEX 01 00:00:00\n TRACK 02 AUDIO\n INDEX 01 10:00:00\n",
       "only single-track MODE1 disc descriptors are supported"},
      {"FILE \"disc.iso\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n",
       "disc descriptor track is not MODE1/2048 or MODE1/2352"},
      {"FILE \"disc.iso\" BINARY\n TRACK 01 MODE2/2352\n INDEX 01 00:00:00\n",
       "disc descriptor track is not MODE1/2048 or MODE1/2352"},
      {"FILE \"sub/disc.iso\" BINARY\n TRACK 01 MODE1/2048\n INDEX 01 00:00:00\n",
       "disc descriptor references an unsupported image path"},
      {"FILE \"..\" BINARY\n TRACK 01 MODE1/2048\n INDEX 01 00:00:00\n",
       "disc descriptor references an unsupported image path"},
      {"FILE disc.iso BINARY\n TRACK 01 MODE1/2048\n INDEX 01 00:00:00\n",
       "disc descriptor has an invalid FILE statement"},
      {"FILE \"disc.iso\" BINARY\n TRACK XX MODE1/2048\n INDEX 01 00:00:00\n",
       "disc descriptor has an invalid TRACK statement"},
      {"FILE \"disc.iso\" BINARY\n TRACK 01 MODE1/2048\n INDEX 00 00:00:00\n",
       "only single-track MODE1 disc descriptors are supported"},
      {"FILE \"disc.iso\" BINARY\n TRACK 01 MODE1/2048\n INDEX 01 99:00:00\n",
       "disc data track begins beyond the image"},
      {"FILE \"disc.iso\" BINARY\n TRACK 01 MODE1/2048\n INDEX 01 00:00:01\n",
       "disc data track does not contain an ISO9660 primary volume descriptor"},
      {"", "disc descriptor has an invalid size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(WriteHostFile(dir_.Path("case.cue"), c.text));
    EXPECT_EQ(Mount(dir_.Path("case.cue")), c.error);
  }
  ASSERT_TRUE(WriteCueSheet(dir_.Path("missing.ins"), "nothere.bin", "MODE1/2048"));
  // Only the refusal is checked, because the wording for a file that cannot be opened is not fixed
  // here.
  EXPECT_NE(Mount(dir_.Path("missing.ins")), "mounted");
  EXPECT_EQ(Mount(""), "disc image path is empty");
  EXPECT_EQ(Mount(std::string(1100, 'a')), "disc image path is too long");
  // 60,000 bytes reach beyond sector 16, where the volume descriptor would be, so the image is
  // refused for its content and not for being too short.
  ASSERT_TRUE(WriteHostFile(dir_.Path("noise.iso"), Pattern(60000, 3)));
  EXPECT_EQ(Mount(dir_.Path("noise.iso")), "disc image is not a supported ISO9660 MODE1 image");
}

TEST_F(IsoTest, DamagedDirectoriesFailWithTheirError) {
  // The offsets are positions of directory records in the image, and an empty path gives the
  // root's record. Within a record the cases below use byte 0 for its length, 2 for the extent, 10
  // for the data size, 25 for the flags, 27 for the interleave gap, 32 for the name length and 33
  // for the name.
  int64_t dir = FindIsoRecord(iso_, "DIR");
  int64_t sub = FindIsoRecord(iso_, "DIR/SUB");
  int64_t file = FindIsoRecord(iso_, "DIR/FILE.TXT");
  int64_t root = FindIsoRecord(iso_, "");
  ASSERT_GT(dir, 0);
  ASSERT_GT(sub, 0);
  ASSERT_GT(file, 0);
  uint32_t root_extent = GetLe32(iso_, (size_t)root + 2);
  {
    std::string bytes = iso_;  // DIR/SUB points back at the root: a loop
    // Both byte orders are written alike, so the record passes the check that its halves agree and
    // the loop is what stops the mount.
    PutBothEndian32(&bytes, (size_t)sub + 2, root_extent);
    EXPECT_EQ(MountPatched(bytes), "ISO9660 directory cycle or alias detected");
  }
  {
    std::string bytes = iso_;
    bytes[(size_t)file + 32] = (char)200;  // name runs past its record
    EXPECT_EQ(MountPatched(bytes), "ISO9660 directory contains a truncated record");
  }
  {
    std::string bytes = iso_;
    // A record of 20 bytes is shorter than its own fixed fields, which run to byte 32.
    bytes[(size_t)file] = (char)20;
    EXPECT_EQ(MountPatched(bytes), "ISO9660 directory contains a truncated record");
  }
  {
    // DIR claims to end in the middle of FILE.TXT's record.
    std::string bytes = iso_;
    uint32_t dir_extent = GetLe32(iso_, (size_t)dir + 2);
    // The offset of the record within DIR's data, plus 20, becomes the size of DIR, so the
    // directory ends 20 bytes into that record.
    PutBothEndian32(&bytes, (size_t)dir + 10, (uint32_t)(file - (int64_t)dir_extent * 2048) + 20);
    EXPECT_EQ(MountPatched(bytes), "ISO9660 directory contains an invalid record");
  }
  {
    std::string bytes = iso_;
    // The top flag bit says that the file goes on in another record.
    bytes[(size_t)file + 25] |= (char)0x80;
    EXPECT_EQ(MountPatched(bytes), "ISO9660 image uses unsupported multi-extent or interleaved files");
  }
  {
    std::string bytes = iso_;
    bytes[(size_t)file + 27] = 1;
    EXPECT_EQ(MountPatched(bytes), "ISO9660 image uses unsupported multi-extent or interleaved files");
  }
  {
    std::string bytes = iso_;
    bytes[(size_t)file + 2] ^= 1;  // little- and big-endian halves disagree
    EXPECT_EQ(MountPatched(bytes), "ISO9660 image contains invalid entry metadata");
  }
  {
    std::string bytes = iso_;
    // A slash inside a stored name would read as a separator once the name is joined into a path.
    bytes[(size_t)file + 33] = '/';
    EXPECT_EQ(MountPatched(bytes), "ISO9660 image contains invalid entry metadata");
  }
  {
    std::string bytes = iso_;
    // The halves agree here, so it is the position that fails: sector 0x7fffffff lies about 4 TB
    // in, and the byte offset does not fit in 32 bits.
    PutBothEndian32(&bytes, (size_t)file + 2, 0x7fffffff);
    EXPECT_EQ(MountPatched(bytes), "ISO9660 image contains invalid entry metadata");
  }
  {
    std::string bytes = iso_;  // the image ends before its volume does
    // The cut is rounded down to whole sectors, so a partial last sector cannot be the reason for
    // the refusal.
    bytes.resize(bytes.size() / 2 / 2048 * 2048);
    EXPECT_EQ(MountPatched(bytes), "ISO9660 volume extends beyond the disc image");
  }
  for (size_t field : {80u, 129u}) {  // volume size or block size halves disagree
    std::string bytes = iso_;
    // The volume descriptor is in sector 16. One flipped bit in the little-endian half is enough:
    // at byte 129 it turns a block size of 2048 into 2304, while the big-endian half still says
    // 2048.
    bytes[16 * 2048 + field] ^= 1;
    EXPECT_EQ(MountPatched(bytes), "disc image has an unsupported ISO9660 primary volume descriptor");
  }
}

// Random damage to the descriptors and directories never crashes the mount;
// whatever mounts can be walked and read.
TEST_F(IsoTest, RandomDamageNeverCrashes) {
  // The fixed seed makes every run damage the same bytes, so a failing round can be repeated. The
  // low eight bits of the state are dropped because they repeat after few steps in a generator of
  // this kind.
  uint32_t state = 12345;
  auto next = [&state]() { return state = state * 1103515245u + 12345u, (state >> 8); };
  // Damage stays between sector 16 and sector 40, or the end of a smaller image. That is where the
  // descriptors begin, and hits there test the parser more than hits in file data would.
  size_t low = 16 * 2048, high = std::min<size_t>(iso_.size(), 40 * 2048);
  for (int round = 0; round < 150; ++round) {
    std::string bytes = iso_;
    for (int flips = 1 + next() % 8; flips > 0; --flips) bytes[low + next() % (high - low)] = (char)next();
    ASSERT_TRUE(WriteHostFile(dir_.Path("fuzz.iso"), bytes));
    OstrelIso9660* image = OstrelIso9660_Open(dir_.Path("fuzz.iso").c_str());
    // A refused image is a good outcome here. What matters is that an image which does mount has
    // entries that can all be opened and read to the end.
    if (!image) continue;
    for (uint32_t i = 0; i < image->count; ++i) {
      SDL_IOStream* stream = OstrelIso9660_OpenFile(image, image->entries[i].path, 0);
      // Entries that are directories give no stream and are passed over.
      if (stream) {
        ReadStream(stream);
        SDL_CloseIO(stream);
      }
    }
    OstrelIso9660_Destroy(image);
  }
}

TEST_F(IsoTest, NamesThatDifferOnlyInCaseRefuseTheMount) {
  // The host file system has to tell a.txt from A.TXT for this test, or the second write would
  // replace the first.
  ASSERT_TRUE(WriteHostFile(dir_.Path("twins/a.txt"), "1"));
  ASSERT_TRUE(WriteHostFile(dir_.Path("twins/A.TXT"), "2"));
  ASSERT_TRUE(BuildIsoImage(dir_.Path("twins"), dir_.Path("twins.iso")));
  // A lookup that ignores case could not choose between the two, so the clash is refused at mount
  // time and not left to each lookup.
  EXPECT_EQ(Mount(dir_.Path("twins.iso")), "ISO9660 image contains ambiguous case-insensitive paths");
}

TEST_F(IsoTest, PathsLongerThanTheTableAllowsRefuseTheMount) {
  // Seven levels of 150-character names: a path of more than 1,024 bytes.
  EXPECT_EQ(MountPatched(BuildDeepIsoImage(7, 150)), "ISO9660 entry path is too long");
  std::string shallow = dir_.Path("shallow.iso");
  ASSERT_TRUE(WriteHostFile(shallow, BuildDeepIsoImage(3, 150)));
  OstrelIso9660* image = OstrelIso9660_Open(shallow.c_str());
  ASSERT_NE(image, nullptr) << SDL_GetError();
  // Three levels make a path of about 450 characters, well under the limit, which shows that long
  // names alone are not the reason for the refusal above.
  std::string path = std::string(150, 'A') + "/" + std::string(150, 'B') + "/" + std::string(150, 'C') + "/F";
  SDL_IOStream* stream = OstrelIso9660_OpenFile(image, path.c_str(), 0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadStream(stream), "x");
  SDL_CloseIO(stream);
  // The limit holds for lookups too: an overlong path finds nothing.
  EXPECT_EQ(OstrelIso9660_OpenFile(image, (std::string(1100, 'a') + "/F").c_str(), 1), nullptr);
  OstrelIso9660_Destroy(image);
  // Directories nested deeper than 32 levels are refused too.
  EXPECT_NE(MountPatched(BuildDeepIsoImage(40, 1)), "mounted");
}

TEST_F(IsoTest, MountedAsAFileSystemRoot) {
  OstrelVfsDesc desc = {"Fernhollow", "VantisTests", dir_.path().c_str(), nullptr, dir_.path().c_str(), nullptr};
  OstrelVfs* vfs = OstrelVfs_Create(&desc);
  ASSERT_NE(vfs, nullptr);
  EXPECT_EQ(OstrelVfs_SetDiscRoot(vfs, 1, dir_.Path("disc.iso").c_str()), 0);  // only roots 0 and 3
  EXPECT_EQ(OstrelVfs_SetDiscRoot(vfs, 0, dir_.Path("nothing.iso").c_str()), 0);
  // A failed mount must not cost the caller the root already set, so the old folder path is still
  // there.
  EXPECT_STREQ(vfs->roots[0], dir_.path().c_str());  // unchanged after a failed mount
  ASSERT_EQ(OstrelVfs_SetDiscRoot(vfs, 0, dir_.Path("disc.iso").c_str()), 1);
  // Turns on lookups that ignore case for this root. The lower-case paths below rely on it, as the
  // image stores its names in upper case.
  OstrelVfs_SetRootOptions(vfs, 0, 1);

  OstrelVfsFile* file = nullptr;
  // Every mode but reading is refused on a disc root, and so are the atomic write, the new folder
  // and the removal that follow.
  for (OstrelVfsOpenMode mode : {1u, 2u, 3u, 4u}) EXPECT_EQ(OstrelVfs_Open(vfs, 0, "game.dat", mode, &file), 0);
  EXPECT_EQ(OstrelVfs_WriteAllAtomic(vfs, 0, "NEW.TXT", "x", 1), 0);
  EXPECT_EQ(OstrelVfs_CreateDirectory(vfs, 0, "NEWDIR"), 0);
  EXPECT_EQ(OstrelVfs_Remove(vfs, 0, "GAME.DAT"), 0);
  EXPECT_EQ(OstrelVfs_Exists(vfs, 0, "dir/sub/deep.bin"), 1);
  EXPECT_EQ(OstrelVfs_Exists(vfs, 0, "dir/../game.dat"), 0);

  std::vector<std::string> names;
  // The glob takes a plain callback, so the lambda captures nothing and gets the vector through
  // the user pointer. Returning 1 lets the walk go on.
  auto collect = [](void* user, const OstrelVfsGlobEntry* entry) -> int {
    ((std::vector<std::string>*)user)->push_back(entry->name);
    return 1;
  };
  ASSERT_EQ(OstrelVfs_Glob(vfs, 0, "", "*", 2, collect, &names), 1);
  // The root also holds GAME.DAT and EMPTY.TXT, so the kind argument of 2 must have limited the
  // result to directories.
  EXPECT_EQ(names, std::vector<std::string>{"DIR"});
  names.clear();
  ASSERT_EQ(OstrelVfs_Glob(vfs, 0, "dir", "*.txt", 5, collect, &names), 1);
  // Folder and pattern match without regard to case, but the entry comes back with its stored
  // spelling.
  EXPECT_EQ(names, std::vector<std::string>{"FILE.TXT"});
  // A glob needs a directory to start in, so starting at a file fails.
  EXPECT_EQ(OstrelVfs_Glob(vfs, 0, "GAME.DAT", "*", 0, collect, &names), 0);

  ASSERT_EQ(OstrelVfs_Open(vfs, 0, "dir\\file.txt", OSTREL_VFS_READ, &file), 1);
  // The file opened just before stays usable although its image is unmounted here. It has to hold
  // on to what it needs by itself.
  ASSERT_EQ(OstrelVfs_SetRoot(vfs, 0, dir_.path().c_str()), 1);  // unmounts the image
  EXPECT_EQ(vfs->images[0], nullptr);
  char text[32] = {0};
  size_t count = 0;
  // The request for 32 bytes meets a file of 10, so the call returns 0 but count still gives the
  // bytes delivered. The end-of-file and error queries then tell a short file from a failed read.
  EXPECT_EQ(OstrelVfs_Read(file, text, sizeof text, &count), 0);
  EXPECT_EQ(std::string(text, count), "inner file");
  EXPECT_EQ(OstrelVfs_Eof(file), 1);
  EXPECT_EQ(OstrelVfs_HasError(file), 0);
  EXPECT_EQ(OstrelVfs_Close(file), 1);

  void* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(OstrelVfs_SetDiscRoot(vfs, 0, dir_.Path("disc.iso").c_str()), 1);
  // A file without bytes gives 0 here, although the tree does contain it.
  EXPECT_EQ(OstrelVfs_ReadAll(vfs, 0, "EMPTY.TXT", 0, &data, &size), 0);
  // The image is still mounted at this point, so destroying the VFS has to cope with a live disc
  // root.
  OstrelVfs_Destroy(vfs);
}

// The last argument ignores case. A star may stand for no characters at all, while a question mark
// needs exactly one, and the pattern has to use up the whole name: "a*b*c" fails on "axxbyyd"
// because of the final letter alone.
TEST(IsoWildcard, MatchesWholeNames) {
  EXPECT_EQ(OstrelIso9660_WildcardMatch("*", "", 0), 1);
  EXPECT_EQ(OstrelIso9660_WildcardMatch("*.plt", "ACE.PLT", 1), 1);
  EXPECT_EQ(OstrelIso9660_WildcardMatch("*.plt", "ACE.PLT", 0), 0);
  EXPECT_EQ(OstrelIso9660_WildcardMatch("T?ack*.ogg", "Track02.ogg", 0), 1);
  EXPECT_EQ(OstrelIso9660_WildcardMatch("a*b*c", "axxbyyc", 0), 1);
  EXPECT_EQ(OstrelIso9660_WildcardMatch("a*b*c", "axxbyyd", 0), 0);
  EXPECT_EQ(OstrelIso9660_WildcardMatch("?", "", 0), 0);
}

}  // namespace
