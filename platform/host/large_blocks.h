// Memory for whole images and other large host buffers. A block of a
// megabyte or more is mapped on its own, aligned to 2 MB and marked for
// transparent huge pages: such buffers are touched fresh, and on a virtual
// machine a fault per 4 KB page costs more than the work done on the page.
// Under AddressSanitizer every block comes from operator new, so overruns of
// host buffers are still caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace host {

// Throws std::bad_alloc when no memory is left; a zero size gives a valid,
// distinct block.
void* allocateLarge(std::size_t bytes);
// Takes back a block of allocateLarge with the size it was asked for.
void releaseLarge(void* block, std::size_t bytes) noexcept;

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
  void deallocate(T* p, std::size_t n) noexcept { releaseLarge(p, n * sizeof(T)); }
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
