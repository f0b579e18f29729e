// Memory for whole images and other large host buffers: blocks of the
// system's one allocator (prim::heapMalloc, whose large blocks lie on huge
// pages; see platform/prim/alloc.h), with std::bad_alloc in place of null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace host {

// Throws std::bad_alloc when no memory is left; a zero size gives a valid,
// distinct block.
void* allocateLarge(std::size_t bytes);
// Takes back a block of allocateLarge; null is ignored.
void releaseLarge(void* block) noexcept;

template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() noexcept = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocateLarge(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { releaseLarge(p); }
  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const LargeBlockAllocator<U>&) const noexcept {
    return false;
  }
};

// Image samples and file contents.
using PixelBytes = std::vector<uint8_t, LargeBlockAllocator<uint8_t>>;
using PixelWords = std::vector<uint16_t, LargeBlockAllocator<uint16_t>>;

}  // namespace host
