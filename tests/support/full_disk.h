// A disk that has filled, for the tests of saves that fail: while a
// FullDisk lives no file of this process may grow past its size, and a
// write past it fails with "File too large" (the signal such a write would
// raise is ignored meanwhile).
#pragma once
#include <csignal>
#include <sys/resource.h>

namespace vantis_test {

class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, previous_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit old_;
  void (*previous_)(int);
};

}  // namespace vantis_test
