// The largest single heap allocation made while a watch is open, for tests
// that prove a damaged file cannot make a reader ask for more than the file
// holds. It is measured through the address sanitizer's allocation hooks, so
// only the sanitizer build measures; elsewhere Measures() is false and the
// tests keep their other checks.
#pragma once
#include <cstddef>

namespace vantis_test {

class AllocationWatch {
 public:
  AllocationWatch();
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;
  static bool Measures();
  // Bytes of the largest allocation since the watch opened.
  size_t Largest() const;
};

}  // namespace vantis_test
