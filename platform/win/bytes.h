// Bounds-checked reading and plain writing of little-endian binary data.
//
// A ByteReader never reads outside its span: a read that does not fit sets
// the failed flag, returns zero or an empty value and leaves the position
// where it was, so a parser can run to its end and test failed() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

  bool failed() const { return failed_; }
  void fail() { failed_ = true; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t remaining() const { return size_ - pos_; }
  const uint8_t* here() const { return data_ + pos_; }

  bool has(uint64_t n) const { return !failed_ && n <= remaining(); }
  bool skip(uint64_t n);
  // Moves to absolute offset `offset` (at most size()).
  bool seek(uint64_t offset);
  // Skips to the next multiple of `unit` counted from the span's start.
  bool align(size_t unit);

  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  uint64_t u64();
  int16_t i16() { return int16_t(u16()); }
  int32_t i32() { return int32_t(u32()); }

  // n raw bytes as a string.
  std::string bytes(uint64_t n);
  // One length byte, then that many characters.
  std::string pascalString();
  // Characters up to a zero byte, which is consumed; fails without one.
  std::string cString();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

class ByteWriter {
 public:
  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v);
  void u32(uint32_t v);
  void i16(int16_t v) { u16(uint16_t(v)); }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void bytes(const void* p, size_t n);
  void bytes(const std::string& s) { bytes(s.data(), s.size()); }
  // Length byte and characters; the text must be shorter than 256 bytes.
  void pascalString(const std::string& s);
  void cString(const std::string& s);
  void padTo(size_t unit);
  // Overwrites a 32-bit value written earlier at `offset`.
  void patchU32(size_t offset, uint32_t v);

  size_t size() const { return out_.size(); }
  const std::vector<uint8_t>& data() const { return out_; }
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

}  // namespace win
