// Plane records of the frame engine and the exception it throws when a plane
// cannot be allocated.
//
// Conventions every frame filter follows:
// * Pixels are allocated only through the records below (rows from the
//   aligned image allocator, step rounded up to 32 bytes), and pixel (x, y)
//   of a record lies at data + y * step + x * sizeof(T); steps are in bytes.
// * A failed allocation is the only exception: MemoryException, thrown by
//   value. Every other bad input makes an operation refuse its work (result
//   0 or a RezStatus code) without writing anything.
// * A record owns its block alone: records move but are never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/prim/prim.h"

namespace vx {

using RoiSize = prim::RoiSize;
using RoiRect = prim::RoiRect;

inline RoiSize makeRoiSize(int32_t width, int32_t height) { return RoiSize{width, height}; }
inline RoiRect makeRoiRect(int32_t x, int32_t y, RoiSize size) { return RoiRect{x, y, size.width, size.height}; }

class BException {
 public:
  virtual ~BException() = default;
  virtual void notify() = 0;
};

class MemoryException : public BException {
 public:
  void notify() override {}
};

namespace detail {

// Allocates `rowsPerHeight` x height rows of width x elementBytes bytes
// (64-bit arithmetic throughout). A zero pixel count allocates nothing and
// returns null with *step 0. Throws MemoryException when the allocator
// refuses, including negative sizes and sizes whose rows or bytes do not fit
// the allocator's 32-bit arguments.
void* allocatePlaneRows(int32_t width, int32_t height, int64_t elementBytes, int32_t rowsPerHeight, int32_t* step);
void freePlaneRows(void* block) noexcept;

inline bool isEmptySize(int32_t width, int32_t height) { return width == 0 || height == 0; }

}  // namespace detail

// One plane of element type T (unsigned char, short or float). The same
// record also carries interleaved images of `samplesPerPixel` samples a pixel
// (width counts pixels).
template <class T>
struct PlaneBuf {
  T* data = nullptr;
  int32_t step = 0;
  int32_t width = 0;
  int32_t height = 0;

  PlaneBuf() = default;
  PlaneBuf(int32_t w, int32_t h, int32_t samplesPerPixel = 1) { allocate(w, h, samplesPerPixel); }
  ~PlaneBuf() { release(); clear(); }

  PlaneBuf(const PlaneBuf&) = delete;
  PlaneBuf& operator=(const PlaneBuf&) = delete;
  PlaneBuf(PlaneBuf&& other) noexcept { take(other); }
  PlaneBuf& operator=(PlaneBuf&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }

  // Gives the block back and allocates the new size, always (the contents
  // are lost even when the size is unchanged). Returns the new step.
  int32_t resize(int32_t w, int32_t h, int32_t samplesPerPixel = 1) {
    detail::freePlaneRows(data);
    clear();
    allocate(w, h, samplesPerPixel);
    return step;
  }

  // Keeps the block when the size already matches and the record can hold
  // it; otherwise resizes.
  int32_t ensureSize(int32_t w, int32_t h) {
    if (width == w && height == h && holdsPixels()) return step;
    return resize(w, h);
  }

  void release() {
    if (data == nullptr) return;
    detail::freePlaneRows(data);
    clear();
  }

  // True when every pixel of width x height is backed by memory: a record
  // that a failed allocation left behind (size stored, no block) is not.
  bool holdsPixels() const { return data != nullptr || detail::isEmptySize(width, height); }
  bool empty() const { return width <= 0 || height <= 0; }

  T* row(int32_t y) { return prim::rowPtr(data, step, y); }
  const T* row(int32_t y) const { return prim::rowPtr(data, step, y); }
  T& at(int32_t x, int32_t y) { return row(y)[x]; }
  const T& at(int32_t x, int32_t y) const { return row(y)[x]; }

 private:
  void allocate(int32_t w, int32_t h, int32_t samplesPerPixel) {
    width = w;
    height = h;
    data = static_cast<T*>(detail::allocatePlaneRows(w, h, static_cast<int64_t>(sizeof(T)) * samplesPerPixel, 1, &step));
  }
  void clear() {
    data = nullptr;
    step = 0;
    width = 0;
    height = 0;
  }
  void take(PlaneBuf& other) {
    data = std::exchange(other.data, nullptr);
    step = std::exchange(other.step, 0);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
  }
};

// N planes of one size and element type in one block of N x height rows with
// a shared step: plane k starts at row k x height.
template <class T, int N>
struct PlaneSet {
  T* plane[N] = {};
  int32_t step = 0;
  int32_t width = 0;
  int32_t height = 0;

  PlaneSet() = default;
  PlaneSet(int32_t w, int32_t h) { allocate(w, h); }
  ~PlaneSet() { detail::freePlaneRows(plane[0]); clear(); }

  PlaneSet(const PlaneSet&) = delete;
  PlaneSet& operator=(const PlaneSet&) = delete;
  PlaneSet(PlaneSet&& other) noexcept { take(other); }
  PlaneSet& operator=(PlaneSet&& other) noexcept {
    if (this != &other) {
      detail::freePlaneRows(plane[0]);
      take(other);
    }
    return *this;
  }

  // Always gives the block back and allocates the new size.
  void resize(int32_t w, int32_t h) {
    detail::freePlaneRows(plane[0]);
    clear();
    allocate(w, h);
  }

  bool holdsPixels() const { return plane[0] != nullptr || detail::isEmptySize(width, height); }
  bool empty() const { return width <= 0 || height <= 0; }

  T* row(int k, int32_t y) { return prim::rowPtr(plane[k], step, y); }
  const T* row(int k, int32_t y) const { return prim::rowPtr(plane[k], step, y); }
  T& at(int k, int32_t x, int32_t y) { return row(k, y)[x]; }
  const T& at(int k, int32_t x, int32_t y) const { return row(k, y)[x]; }

 private:
  void allocate(int32_t w, int32_t h) {
    width = w;
    height = h;
    T* base = static_cast<T*>(detail::allocatePlaneRows(w, h, sizeof(T), N, &step));
    if (base == nullptr) return;
    const std::ptrdiff_t planeBytes = static_cast<std::ptrdiff_t>(step) * h;
    for (int k = 0; k < N; ++k)
      plane[k] = reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(base) + planeBytes * k);
  }
  void clear() {
    for (T*& p : plane) p = nullptr;
    step = 0;
    width = 0;
    height = 0;
  }
  void take(PlaneSet& other) {
    for (int k = 0; k < N; ++k) plane[k] = std::exchange(other.plane[k], nullptr);
    step = std::exchange(other.step, 0);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
  }
};

template <class T>
using Plane3Buf = PlaneSet<T, 3>;
template <class T>
using Plane4Buf = PlaneSet<T, 4>;

}  // namespace vx
