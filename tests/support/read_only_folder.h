// A folder that cannot be written, for the tests of saves that fail: while
// a ReadOnlyFolder lives its folder's mode is r-x. A test run as root would
// write there anyway (the system lets root past a folder's mode), so there
// the calling thread also gives up that privilege meanwhile, as a program
// run by a player has not got it.
#pragma once
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace vantis_test {

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::string& path) : path_(path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) mode_ = info.st_mode & 07777;
    chmod(path.c_str(), 0555);
    if (geteuid() != 0) return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~ReadOnlyFolder() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
    chmod(path_.c_str(), mode_);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  std::string path_;
  mode_t mode_ = 0755;
  __user_cap_header_struct header_ = {};
  __user_cap_data_struct saved_[2] = {};
  bool lowered_ = false;
};

}  // namespace vantis_test
