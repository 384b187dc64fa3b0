// The process's standard output while a capture lives, kept aside in a
// file of its own: what a program test expects the program never to print.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vantis_test {

class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = file_ ? dup(STDOUT_FILENO) : -1;
    if (saved_ >= 0 && dup2(fileno(file_), STDOUT_FILENO) < 0) {
      close(saved_);
      saved_ = -1;
    }
  }
  ~StdoutCapture() {
    Text();
    if (file_) std::fclose(file_);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // 1 when standard output went to the capture.
  bool capturing() const { return saved_ >= 0 || ended_; }
  // Ends the capture (standard output goes where it went before) and gives
  // what was printed meanwhile.
  const std::string& Text() {
    if (saved_ < 0) return text_;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    ended_ = true;
    std::rewind(file_);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text_.append(buffer, n);
    return text_;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
  bool ended_ = false;
  std::string text_;
};

}  // namespace vantis_test
