// A scratch folder per test, removed with everything in it when the test
// ends, and small helpers to write and inspect host files inside it.
#pragma once
#include <cstdint>
#include <string>

namespace vantis_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Host path of a relative path inside the folder.
  std::string Path(const std::string& relative) const;

 private:
  std::string path_;
};

// Writes a host file, creating its parent folders.
bool WriteHostFile(const std::string& path, const std::string& bytes);
bool ReadHostFile(const std::string& path, std::string* bytes);
bool HostPathExists(const std::string& path);
bool MakeHostDirectory(const std::string& path);
void RemoveHostTree(const std::string& path);

// Size and modification time of every file below a folder, for proving that
// nothing was written.
struct TreeSnapshot {
  std::string listing;  // "path size mtime\n" per file, sorted
};
TreeSnapshot SnapshotTree(const std::string& path);

// Which file a path names and when it was last written: its inode and its
// modification time, which an atomic save (a new file renamed over the old)
// changes even when the bytes stay the same. AgeHostFile sets the time back
// a day first, so that a write in the same clock tick still shows.
struct FileStamp {
  uint64_t inode = 0;
  int64_t seconds = 0, nanoseconds = 0;
  bool operator==(const FileStamp& other) const {
    return inode == other.inode && seconds == other.seconds && nanoseconds == other.nanoseconds;
  }
};
bool AgeHostFile(const std::string& path);
FileStamp StampOf(const std::string& path);

}  // namespace vantis_test
