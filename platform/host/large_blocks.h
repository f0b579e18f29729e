// Memory for whole images and other large host buffers: blocks of the
// system's one allocator (prim::heapMalloc, whose large blocks lie on huge
// pages; see platform/prim/alloc.h), with std::bad_alloc in place of null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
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

// The same blocks for a buffer whose every byte is written before it is
// read: growing it leaves the new bytes as they are instead of zeroing
// them first (a host's request buffers, each row written in full).
template <class T>
struct UnfilledBlockAllocator : LargeBlockAllocator<T> {
  template <class U>
  struct rebind {
    using other = UnfilledBlockAllocator<U>;
  };
  UnfilledBlockAllocator() noexcept = default;
  template <class U>
  UnfilledBlockAllocator(const UnfilledBlockAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

// Image samples and file contents.
using PixelBytes = std::vector<uint8_t, LargeBlockAllocator<uint8_t>>;
// Buffers written over in full before use.
using UnfilledBytes = std::vector<uint8_t, UnfilledBlockAllocator<uint8_t>>;
using PixelWords = std::vector<uint16_t, LargeBlockAllocator<uint16_t>>;

}  // namespace host
