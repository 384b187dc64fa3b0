/*
 * Makes a uniquely named folder in the system's temporary directory and offers functions to write,
 * read, age and compare host files. Functions that return a bool report failure through it. To
 * show that code left files alone, a test compares SnapshotTree results from before and after; to
 * detect a rewrite of one file, it calls AgeHostFile first and then compares two StampOf results.
 */
#include "support/temp_dir.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace vantis_test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string base = (fs::temp_directory_path() / "vantis-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs a writable, zero-terminated copy of the
  // template.
  std::vector<char> buffer(base.begin(), base.end());
  buffer.push_back('\0');
  char* made = mkdtemp(buffer.data());
  path_ = made ? made : "";
}

TempDir::~TempDir() {
  if (!path_.empty()) RemoveHostTree(path_);
}

std::string TempDir::Path(const std::string& relative) const { return path_ + "/" + relative; }

bool WriteHostFile(const std::string& path, const std::string& bytes) {
  std::error_code error;
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), (std::streamsize)bytes.size());
  return (bool)out;
}

bool ReadHostFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  // An empty file sets failbit on text here, yet str() still gives an empty string and the result
  // is true.
  text << in.rdbuf();
  *bytes = text.str();
  return true;
}

bool HostPathExists(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(path, error));
}

bool MakeHostDirectory(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  // create_directories returns false for a folder that was already there, so the answer comes from
  // this check.
  return fs::is_directory(path, error);
}

void RemoveHostTree(const std::string& path) {
  std::error_code error;
  fs::remove_all(path, error);
}

TreeSnapshot SnapshotTree(const std::string& path) {
  std::vector<std::string> lines;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(path, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    struct stat info;
    if (stat(it->path().c_str(), &info) != 0) continue;
    char line[64];
    std::snprintf(line, sizeof line, " %lld %lld.%09ld\n", (long long)info.st_size, (long long)info.st_mtim.tv_sec,
                  (long)info.st_mtim.tv_nsec);
    lines.push_back(it->path().string() + line);
  }
  // Directory iteration has no fixed order; sorting makes two listings of an unchanged tree equal.
  std::sort(lines.begin(), lines.end());
  TreeSnapshot snapshot;
  for (const std::string& line : lines) snapshot.listing += line;
  return snapshot;
}

bool AgeHostFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  // utimensat sets both times, so the access time is passed back unchanged.
  const timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec - 86400, info.st_mtim.tv_nsec}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return stamp;
  stamp.inode = (uint64_t)info.st_ino;
  stamp.seconds = (int64_t)info.st_mtim.tv_sec;
  stamp.nanoseconds = (int64_t)info.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace vantis_test
