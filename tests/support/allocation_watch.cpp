#include "support/allocation_watch.h"

#include <atomic>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's hook interface (its header does not ship with this compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#define VANTIS_ALLOCATION_HOOKS 1
#endif

namespace vantis_test {
namespace {

std::atomic<int> g_open{0};
std::atomic<size_t> g_largest{0};

#ifdef VANTIS_ALLOCATION_HOOKS
void OnMalloc(const volatile void*, size_t size) {
  if (g_open.load(std::memory_order_relaxed) == 0) return;
  size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}
void OnFree(const volatile void*) {}

// The sanitizer takes a few hook pairs for the whole process: installed once.
bool InstallHooks() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  return installed;
}
#endif

}  // namespace

AllocationWatch::AllocationWatch() {
#ifdef VANTIS_ALLOCATION_HOOKS
  InstallHooks();
#endif
  g_largest = 0;
  ++g_open;
}

AllocationWatch::~AllocationWatch() { --g_open; }

bool AllocationWatch::Measures() {
#ifdef VANTIS_ALLOCATION_HOOKS
  return InstallHooks();
#else
  return false;
#endif
}

size_t AllocationWatch::Largest() const { return g_largest.load(); }

}  // namespace vantis_test
