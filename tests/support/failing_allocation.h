// An allocator that fails when a test says so: the global operator new,
// replaced, fails one chosen allocation of a given size, as a process
// short of memory would at exactly that point. Include this header in one
// source file of a test binary only: it defines the replacement.
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <new>

namespace calreg::testing {

inline std::atomic<std::size_t> g_failing_size{0};
inline std::atomic<int> g_failing_skip{0};

// The allocation of a single object of `size` bytes after the next `skip`
// ones of that size fails with std::bad_alloc; every other one is as ever.
inline void fail_allocation_of(std::size_t size, int skip = 0) {
  g_failing_skip = skip;
  g_failing_size = size;
}

inline bool allocation_fails(std::size_t size) {
  if (size == 0 || g_failing_size.load() != size) return false;
  if (g_failing_skip.fetch_sub(1) > 0) return false;
  g_failing_size = 0;
  return true;
}

}  // namespace calreg::testing

// Every other allocation is the one the replacement stands in front of
// (the C++ runtime's, or a sanitizer's), so that it still pairs with the
// delete that frees it. Only single objects count (a std::vector's
// buffer, say), never arrays: the runtime's array new may or may not come
// through here.
namespace calreg::testing {
inline thread_local bool g_in_array_new = false;
}  // namespace calreg::testing

void* operator new(std::size_t size) {
  if (!calreg::testing::g_in_array_new && calreg::testing::allocation_fails(size))
    throw std::bad_alloc();
  static auto next = reinterpret_cast<void* (*)(std::size_t)>(dlsym(RTLD_NEXT, "_Znwm"));
  return next(size);
}

void* operator new[](std::size_t size) {
  struct InArray {
    InArray() { calreg::testing::g_in_array_new = true; }
    ~InArray() { calreg::testing::g_in_array_new = false; }
  } in_array;
  static auto next = reinterpret_cast<void* (*)(std::size_t)>(dlsym(RTLD_NEXT, "_Znam"));
  return next(size);
}
