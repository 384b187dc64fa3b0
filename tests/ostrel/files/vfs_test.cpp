/*
 * Drives the file system's C interface over real folders: resolving paths inside numbered roots,
 * opening, reading, atomic writing, globbing and start-up defaults. The fixture builds a new
 * OstrelVfs over scratch folders, with asset as root 0, user as 1, work as 2 and res as 3. Tests
 * prepare files directly on the host, act on them through the vfs, then check the result through
 * either side. Most calls answer 1 for success and 0 for refusal. The rename hook is set without a
 * vfs argument, so it outlives a single test unless it is reset.
 */
#include "ostrel/files/vfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ostrel/lifecycle/lifecycle.h"
#include "ostrel/platform/core.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using vantis_test::HostPathExists;
using vantis_test::ReadHostFile;
using vantis_test::TempDir;
using vantis_test::WriteHostFile;

namespace {

// A file system whose four roots are folders of one scratch folder.
class VfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    for (const char* name : {"asset", "user", "work", "res"}) vantis_test::MakeHostDirectory(dir_.Path(name));
    // The descriptor stores bare char pointers, so these strings must stay alive until
    // OstrelVfs_Create returns.
    std::string asset = dir_.Path("asset"), user = dir_.Path("user"), work = dir_.Path("work"),
                res = dir_.Path("res");
    // The fields are positional and do not follow the root numbers: res comes second here but is
    // root 3, while user is root 1 and work is root 2.
    OstrelVfsDesc desc = {"Fernhollow", "VantisTests", asset.c_str(), res.c_str(), user.c_str(), work.c_str()};
    vfs_ = OstrelVfs_Create(&desc);
    ASSERT_NE(vfs_, nullptr);
  }
  void TearDown() override {
    OstrelVfs_Destroy(vfs_);
    // The hook is not tied to vfs_. A test that leaves early on a failed ASSERT would otherwise
    // pass its failing rename on to the next test.
    OstrelVfs_SetRenameFunction(nullptr);
  }
  // Returns the text, or "<fail>" when the read is refused, which includes empty files. The buffer
  // belongs to the caller and goes back through free; the explicit size keeps zero bytes in the
  // text.
  std::string ReadVfs(OstrelVfsRoot root, const char* path) {
    void* data = nullptr;
    size_t size = 0;
    if (!OstrelVfs_ReadAll(vfs_, root, path, 0, &data, &size)) return "<fail>";
    std::string text((const char*)data, size);
    std::free(data);
    return text;
  }
  // Closes the file again at once, so with a write mode the lasting effect is the created file.
  // Tests use it both as a question and as a way to make files.
  bool Opens(OstrelVfsRoot root, const char* path, OstrelVfsOpenMode mode) {
    OstrelVfsFile* file = nullptr;
    int ok = OstrelVfs_Open(vfs_, root, path, mode, &file);
    if (ok) {
      EXPECT_EQ(OstrelVfs_Close(file), 1);
    }
    return ok == 1;
  }
  TempDir dir_;
  // Starts null so that TearDown has a defined value to pass if SetUp stops early.
  OstrelVfs* vfs_ = nullptr;
};

TEST_F(VfsTest, CaseInsensitiveRootResolvesOpensAndCreates) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("asset/MUSIC/Title.Dat"), "title"));
  EXPECT_FALSE(Opens(0, "music/title.dat", OSTREL_VFS_READ));  // case-sensitive until marked
  ASSERT_EQ(OstrelVfs_SetRootOptions(vfs_, 0, 1), 1);
  EXPECT_EQ(ReadVfs(0, "music/title.dat"), "title");
  EXPECT_EQ(ReadVfs(0, "MUSIC\\TITLE.DAT"), "title");
  EXPECT_EQ(ReadVfs(0, "//music//title.dat"), "title");

  // The existing folder is matched as MUSIC, while the new file keeps the spelling it was given. A
  // missing parent folder is not created.
  ASSERT_TRUE(Opens(0, "music/new.dat", OSTREL_VFS_WRITE));
  EXPECT_TRUE(HostPathExists(dir_.Path("asset/MUSIC/new.dat")));
  EXPECT_FALSE(HostPathExists(dir_.Path("asset/music")));
  EXPECT_FALSE(Opens(0, "missing/new.dat", OSTREL_VFS_WRITE));

  OstrelVfsStat stat;
  ASSERT_EQ(OstrelVfs_Stat(vfs_, 0, "Music", &stat), 1);
  EXPECT_EQ(stat.is_directory, 1);
  ASSERT_EQ(OstrelVfs_Stat(vfs_, 0, "music/TITLE.dat", &stat), 1);
  EXPECT_EQ(stat.size, 5u);
  EXPECT_EQ(OstrelVfs_Exists(vfs_, 0, "music/title.dat/x"), 0);  // a file is no directory

  char resolved[1024];
  // Only "music" exists, so it takes its spelling on disk and "a/b" is appended as given. The
  // stricter mode below tolerates a missing "b" but not the missing "a" before it.
  ASSERT_EQ(Ostrel_ResolveCasePath(vfs_, 0, "music/a/b", OSTREL_VFS_RESOLVE_TAIL_MAY_BE_MISSING, resolved,
                                   sizeof resolved), 1);
  EXPECT_EQ(std::string(resolved), dir_.Path("asset/MUSIC/a/b"));
  EXPECT_EQ(Ostrel_ResolveCasePath(vfs_, 0, "music/a/b", OSTREL_VFS_RESOLVE_LAST_MAY_BE_MISSING, resolved,
                                   sizeof resolved), 0);
}

TEST_F(VfsTest, AmbiguousNamesWarnOnceAndRefuseInexactLookups) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("asset/a.txt"), "lower"));
  // Needs a host with case-sensitive names; elsewhere this write would land in the first file.
  ASSERT_TRUE(WriteHostFile(dir_.Path("asset/A.TXT"), "upper"));
  OstrelVfs_SetRootOptions(vfs_, 0, 1);
  vantis_test::LogCapture log;
  // Neither spelling matches a file exactly and both files match when case is ignored, so the
  // lookup fails instead of picking one. Two failed lookups still log one warning, and an exact
  // spelling goes on working.
  EXPECT_FALSE(Opens(0, "a.Txt", OSTREL_VFS_READ));
  EXPECT_FALSE(Opens(0, "A.txt", OSTREL_VFS_READ));
  EXPECT_EQ(log.Count("ostrel.vfs: ambiguous case-insensitive names in '" + dir_.Path("asset") +
                      "': 'A.TXT' and 'a.txt'"), 1);
  EXPECT_EQ(ReadVfs(0, "a.txt"), "lower");
}

TEST_F(VfsTest, RootOptionsKeepTheCacheWhenUnchanged) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("asset/Data.bin"), "x"));
  OstrelVfs_SetRootOptions(vfs_, 0, 1);
  EXPECT_EQ(ReadVfs(0, "data.bin"), "x");
  // Looks inside the struct: the lookup above filled the folder listing cache, and setting the
  // same option again must not discard it.
  ASSERT_NE(vfs_->caches[0], nullptr);
  EXPECT_EQ(OstrelVfs_SetRootOptions(vfs_, 0, 1), 1);
  EXPECT_NE(vfs_->caches[0], nullptr);
  EXPECT_EQ(OstrelVfs_SetRootOptions(vfs_, 0, 2), 0);
  EXPECT_EQ(OstrelVfs_SetRootOptions(vfs_, 4, 0), 0);
  // A new file is found after a write drops the stale listing.
  ASSERT_TRUE(Opens(0, "Other.bin", OSTREL_VFS_WRITE));
  // Creating a file drops the listing, so the next lookup reads the folder again and can find
  // Other.bin by another spelling.
  EXPECT_EQ(vfs_->caches[0], nullptr);
  EXPECT_TRUE(Opens(0, "other.BIN", OSTREL_VFS_READ));
  EXPECT_EQ(OstrelVfs_SetRootOptions(vfs_, 0, 0), 1);
  EXPECT_EQ(vfs_->caches[0], nullptr);
}

TEST_F(VfsTest, ParentComponentsNeverLeaveTheRoot) {
  // Lies beside the user root, one level up, where an escaping path would reach it.
  ASSERT_TRUE(WriteHostFile(dir_.Path("secret.txt"), "secret"));
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/sub/keep.txt"), "keep"));
  for (uint32_t options : {0u, 1u}) {
    OstrelVfs_SetRootOptions(vfs_, 1, options);
    // "sub/.." would end at the root itself and is refused as well, so it is the ".." component
    // that is rejected, not just paths that end up outside.
    for (const char* path : {"../secret.txt", "sub/../../secret.txt", "sub\\..\\..\\secret.txt", "..", "sub/.."}) {
      SCOPED_TRACE(path);
      EXPECT_FALSE(Opens(1, path, OSTREL_VFS_READ));
      EXPECT_FALSE(Opens(1, path, OSTREL_VFS_WRITE));
      EXPECT_EQ(OstrelVfs_Exists(vfs_, 1, path), 0);
      EXPECT_EQ(OstrelVfs_Remove(vfs_, 1, path), 0);
      EXPECT_EQ(OstrelVfs_WriteAllAtomic(vfs_, 1, path, "x", 1), 0);
      EXPECT_EQ(OstrelVfs_CreateDirectory(vfs_, 1, path), 0);
      // The source is valid, so only the target path can cause the refusal.
      EXPECT_EQ(OstrelVfs_Rename(vfs_, 1, "sub/keep.txt", path), 0);
    }
  }
  std::string text;
  ASSERT_TRUE(ReadHostFile(dir_.Path("secret.txt"), &text));
  EXPECT_EQ(text, "secret");
  EXPECT_TRUE(HostPathExists(dir_.Path("user/sub/keep.txt")));
  // The refusal has to come before the atomic write creates its temporary file next to the target.
  EXPECT_FALSE(HostPathExists(dir_.Path("secret.txt.tmp")));
  // Names that only begin with dots are ordinary names.
  EXPECT_EQ(OstrelVfs_WriteAllAtomic(vfs_, 1, "...x", "y", 1), 1);
  EXPECT_EQ(ReadVfs(1, "./...x"), "y");
}

TEST_F(VfsTest, ReadOnlyRootsRefuseEveryWrite) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("res/config.yaml"), "a: 1\n"));
  for (OstrelVfsOpenMode mode : {1u, 2u, 3u, 4u}) EXPECT_FALSE(Opens(3, "config.yaml", mode)) << mode;
  EXPECT_TRUE(Opens(3, "config.yaml", OSTREL_VFS_READ));
  EXPECT_EQ(OstrelVfs_WriteAllAtomic(vfs_, 3, "config.yaml", "b", 1), 0);
  EXPECT_EQ(OstrelVfs_Remove(vfs_, 3, "config.yaml"), 0);
  EXPECT_EQ(OstrelVfs_Rename(vfs_, 3, "config.yaml", "x.yaml"), 0);
  EXPECT_EQ(OstrelVfs_CreateDirectory(vfs_, 3, "d"), 0);
  // Checks the contents too, since a write open could empty the file before reporting failure.
  EXPECT_EQ(ReadVfs(3, "config.yaml"), "a: 1\n");
  EXPECT_EQ(OstrelVfs_SetRoot(vfs_, 1, dir_.Path("res").c_str()), 0);  // only roots 0 and 3 move
  EXPECT_EQ(OstrelVfs_SetRoot(vfs_, 3, ""), 0);
}

TEST_F(VfsTest, ReadAllRefusesEmptyAndOversizedFiles) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/empty"), ""));
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/eleven"), "01234567890"));
  // Junk starting values show that a failed read resets both outputs to null and 0.
  void* data = (void*)1;
  size_t size = 7;
  EXPECT_EQ(OstrelVfs_ReadAll(vfs_, 1, "empty", 0, &data, &size), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  // The limit is inclusive: 11 bytes fail with a limit of 10 and pass with 11.
  EXPECT_EQ(OstrelVfs_ReadAll(vfs_, 1, "eleven", 10, &data, &size), 0);
  ASSERT_EQ(OstrelVfs_ReadAll(vfs_, 1, "eleven", 11, &data, &size), 1);
  EXPECT_EQ(size, 11u);
  std::free(data);
}

TEST_F(VfsTest, FileCallsKeepStickyFlags) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/lines.txt"), "one\r\ntwo\nthree"));
  OstrelVfsFile* file = nullptr;
  ASSERT_EQ(OstrelVfs_Open(vfs_, 1, "lines.txt", OSTREL_VFS_READ, &file), 1);
  // Counts raw bytes: "one" with two line-end bytes is 5, "two" with one is 4, and "three" is 5,
  // which makes 14.
  EXPECT_EQ(OstrelVfs_GetSize(file), 14);
  char line[8];
  ASSERT_EQ(OstrelVfs_ReadLine(file, line, sizeof line), 1);
  EXPECT_STREQ(line, "one\n");
  // Three bytes hold two characters and the terminator, so "tw" is returned and the rest of the
  // line, "o\n", comes with the next call.
  ASSERT_EQ(OstrelVfs_ReadLine(file, line, 3), 1);
  EXPECT_STREQ(line, "tw");
  ASSERT_EQ(OstrelVfs_ReadLine(file, line, sizeof line), 1);
  EXPECT_STREQ(line, "o\n");
  // One byte has room only for the terminator. The call fails but consumes nothing, as the next
  // read still gets "three".
  EXPECT_EQ(OstrelVfs_ReadLine(file, line, 1), 0);
  EXPECT_STREQ(line, "");
  ASSERT_EQ(OstrelVfs_ReadLine(file, line, sizeof line), 1);
  EXPECT_STREQ(line, "three");
  EXPECT_EQ(OstrelVfs_Eof(file), 1);
  EXPECT_EQ(OstrelVfs_ReadLine(file, line, sizeof line), 0);

  EXPECT_EQ(OstrelVfs_Seek(file, 0, 3), 0);
  EXPECT_EQ(OstrelVfs_HasError(file), 1);
  // Two bytes before the end of 14 is offset 12. A successful seek clears the end flag but leaves
  // the error flag set.
  EXPECT_EQ(OstrelVfs_Seek(file, -2, 2), 1);
  EXPECT_EQ(OstrelVfs_Eof(file), 0);
  EXPECT_EQ(OstrelVfs_HasError(file), 1);  // sticky until cleared
  OstrelVfs_ClearError(file);
  EXPECT_EQ(OstrelVfs_Tell(file), 12);
  char bytes[4];
  size_t count = 0;
  // Only 2 of the 4 bytes remain. The short read returns 0 yet reports its count, and it sets the
  // end flag without the error flag.
  EXPECT_EQ(OstrelVfs_Read(file, bytes, 4, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(OstrelVfs_Eof(file), 1);
  EXPECT_EQ(OstrelVfs_HasError(file), 0);
  EXPECT_EQ(OstrelVfs_Read(file, nullptr, 1, nullptr), 0);
  EXPECT_EQ(OstrelVfs_HasError(file), 1);
  EXPECT_EQ(OstrelVfs_Close(file), 1);
  EXPECT_EQ(OstrelVfs_HasError(nullptr), 1);
  EXPECT_EQ(OstrelVfs_Close(nullptr), 0);
}

TEST_F(VfsTest, GlobFiltersKindsAndStops) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/pilots/ACE.PLT"), "a"));
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/pilots/rook.plt"), "bb"));
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/pilots/notes.txt"), "c"));
  // A folder whose name fits "*.plt", so the pattern alone cannot tell it from the pilot files.
  ASSERT_TRUE(vantis_test::MakeHostDirectory(dir_.Path("user/pilots/old.plt")));
  struct Seen {
    std::vector<std::string> names;
    int stop_after = 0;
  } seen;
  auto collect = [](void* user, const OstrelVfsGlobEntry* entry) -> int {
    Seen* s = (Seen*)user;
    s->names.push_back(std::string(entry->name) + (entry->is_directory ? "/" : ":" + std::to_string(entry->size)));
    // A nonzero result continues the walk and 0 stops it. With stop_after at 1, the first entry
    // already gives 1 < 1, so the walk ends there and the glob returns 0.
    return s->stop_after == 0 || (int)s->names.size() < s->stop_after;
  };
  ASSERT_EQ(OstrelVfs_Glob(vfs_, 1, "pilots", "*.plt", 5, collect, &seen), 1);
  // Sorted first because the test does not depend on the order in which a folder is listed.
  std::sort(seen.names.begin(), seen.names.end());
  EXPECT_EQ(seen.names, (std::vector<std::string>{"ACE.PLT:1", "rook.plt:2"}));
  seen.names.clear();
  ASSERT_EQ(OstrelVfs_Glob(vfs_, 1, "pilots", "*", 2, collect, &seen), 1);
  EXPECT_EQ(seen.names, (std::vector<std::string>{"old.plt/"}));
  seen.names.clear();
  seen.stop_after = 1;
  EXPECT_EQ(OstrelVfs_Glob(vfs_, 1, "pilots", nullptr, 0, collect, &seen), 0);
  EXPECT_EQ(seen.names.size(), 1u);
  EXPECT_EQ(OstrelVfs_Glob(vfs_, 1, "pilots", "*", 0, nullptr, nullptr), 0);
  // A case-insensitive root finds the folder by another spelling.
  seen.names.clear();
  seen.stop_after = 0;
  EXPECT_EQ(OstrelVfs_Glob(vfs_, 1, "PILOTS", "*.txt", 1, collect, &seen), 0);
  OstrelVfs_SetRootOptions(vfs_, 1, 1);
  EXPECT_EQ(OstrelVfs_Glob(vfs_, 1, "PILOTS", "*.txt", 1, collect, &seen), 1);
  EXPECT_EQ(seen.names, (std::vector<std::string>{"notes.txt:1"}));
}

TEST_F(VfsTest, AtomicWriteReplacesTheWholeFile) {
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/config.yaml"), "old contents\n"));
  EXPECT_EQ(OstrelVfs_WriteAllAtomic(vfs_, 1, "config.yaml", "new\n", 4), 1);
  EXPECT_EQ(ReadVfs(1, "config.yaml"), "new\n");
  EXPECT_FALSE(HostPathExists(dir_.Path("user/config.yaml.tmp")));
  // Null data is accepted with size 0 and leaves an empty file, but is refused with size 3. The
  // check uses the host because ReadAll refuses empty files.
  EXPECT_EQ(OstrelVfs_WriteAllAtomic(vfs_, 1, "config.yaml", nullptr, 0), 1);
  EXPECT_TRUE(HostPathExists(dir_.Path("user/config.yaml")));
  EXPECT_EQ(OstrelVfs_WriteAllAtomic(vfs_, 1, "config.yaml", nullptr, 3), 0);
  EXPECT_EQ(OstrelVfs_WriteAllAtomic(vfs_, 1, "", "x", 1), 0);
  EXPECT_EQ(OstrelVfs_WriteAllAtomic(nullptr, 1, "x", "x", 1), 0);
}

// The rename is the only step that touches the target: when it fails, the
// old file stays whole and no temporary file is left behind.
static std::string s_seen_at_rename;
// Stands in for the rename step. It copies the temporary file's contents into a static, since a
// plain function pointer can carry no state and the file is gone once the write returns.
static bool FailingRename(const char* from, const char*) {
  vantis_test::ReadHostFile(from, &s_seen_at_rename);
  SDL_SetError("simulated rename failure");
  return false;
}

TEST_F(VfsTest, AtomicWriteKeepsTheOldFileWhenTheRenameFails) {
  // Old and new contents have the same length, so only the bytes can show which version survived.
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/pilot.plt"), std::string(1705, 'o')));
  OstrelVfs_SetRenameFunction(FailingRename);
  std::string replacement(1705, 'n');
  EXPECT_EQ(OstrelVfs_WriteAllAtomic(vfs_, 1, "pilot.plt", replacement.data(), replacement.size()), 0);
  EXPECT_EQ(s_seen_at_rename, replacement);  // written completely before the rename
  EXPECT_EQ(ReadVfs(1, "pilot.plt"), std::string(1705, 'o'));
  EXPECT_FALSE(HostPathExists(dir_.Path("user/pilot.plt.tmp")));
  OstrelVfs_SetRenameFunction(nullptr);

  // A real failure: the target is a folder with something in it.
  ASSERT_TRUE(WriteHostFile(dir_.Path("user/busy/inner"), "i"));
  EXPECT_EQ(OstrelVfs_WriteAllAtomic(vfs_, 1, "busy", "x", 1), 0);
  EXPECT_FALSE(HostPathExists(dir_.Path("user/busy.tmp")));
  EXPECT_TRUE(HostPathExists(dir_.Path("user/busy/inner")));
}

TEST_F(VfsTest, RootInitialisationDefaults) {
  OstrelVfs vfs;
  std::memset(&vfs, 0, sizeof vfs);
  // Null res and empty work both fall back to the current directory, and null user falls back to
  // the SDL preference folder for the two names.
  OstrelVfsDesc desc = {"Fernhollow", "VantisTests", "C:\\Games\\Data", nullptr, nullptr, ""};
  OstrelVfs_Init(&vfs, &desc);
  EXPECT_STREQ(vfs.roots[0], "C:/Games/Data");
  char* current = SDL_GetCurrentDirectory();
  ASSERT_NE(current, nullptr);
  std::string cwd = current;
  SDL_free(current);
  for (char& c : cwd)
    if (c == '\\') c = '/';
  EXPECT_EQ(std::string(vfs.roots[3]), cwd);
  char* pref = SDL_GetPrefPath("Fernhollow", "VantisTests");
  ASSERT_NE(pref, nullptr);
  EXPECT_STREQ(vfs.roots[1], pref);
  SDL_free(pref);
  EXPECT_EQ(std::string(vfs.roots[2]), cwd);
  char full[1024];
  ASSERT_EQ(Ostrel_BuildPath(&vfs, 0, "\\\\A\\b.txt", full, sizeof full), 1);
  EXPECT_STREQ(full, "C:/Games/Data/A/b.txt");
  // The 13-character root, a separator, 1020 characters and the terminator need 1035 bytes, more
  // than the 1024 available, so the call fails rather than cutting the path short.
  EXPECT_EQ(Ostrel_BuildPath(&vfs, 0, std::string(1020, 'x').c_str(), full, sizeof full), 0);
  OstrelVfs_DeinitInternal(&vfs);
}

class LiveVfs : public vantis_test::OstrelRunning {};

TEST_F(LiveVfs, TheLibraryOwnsAGlobalFileSystem) {
  OstrelVfs* vfs = Ostrel_GetVfs();
  ASSERT_NE(vfs, nullptr);
  // SDL's base path already ends in a separator and belongs to SDL, so it is not freed, unlike the
  // preference path below.
  EXPECT_EQ(std::string(Ostrel_ResourceRoot()), std::string(SDL_GetBasePath()) + "resources");
  char* pref = SDL_GetPrefPath("Fernhollow", "VantisTests");
  EXPECT_STREQ(Ostrel_UserPath(), pref);
  EXPECT_STREQ(vfs->roots[2], pref);
  SDL_free(pref);
  EXPECT_NE(Ostrel_AssetRoot()[0], '\0');
  // After shutdown the global pointer can still be read, but its asset root has become an empty
  // string.
  Ostrel_Shutdown();
  EXPECT_EQ(Ostrel_GetVfs()->roots[0][0], '\0');
}

}  // namespace
