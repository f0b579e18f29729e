/*
 * Implements the little-endian reads of ByteReader and the appends of ByteWriter. Every read asks
 * has() first, which is false once failed_ is set, so after one failure each later read fails as
 * well and the position no longer moves. The writer appends to a growing vector, and patchU32 lets
 * a size or offset written as a placeholder be filled in later.
 */
#include "platform/win/bytes.h"

#include <cstring>
#include <stdexcept>

namespace win {

bool ByteReader::skip(uint64_t n) {
  if (!has(n)) {
    failed_ = true;
    return false;
  }
  pos_ += size_t(n);
  return true;
}

bool ByteReader::seek(uint64_t offset) {
  // seek checks failed_ itself, since it does not go through has().
  if (failed_ || offset > size_) {
    failed_ = true;
    return false;
  }
  pos_ = size_t(offset);
  return true;
}

bool ByteReader::align(size_t unit) {
  // At position 5 with unit 4 the remainder is 1, so 3 bytes are skipped to reach 8.
  size_t rest = pos_ % unit;
  return rest == 0 ? !failed_ : skip(unit - rest);
}

uint8_t ByteReader::u8() {
  if (!has(1)) {
    failed_ = true;
    return 0;
  }
  return data_[pos_++];
}

uint16_t ByteReader::u16() {
  if (!has(2)) {
    failed_ = true;
    return 0;
  }
  // The low byte comes first: bytes 0x34, 0x12 give 0x1234.
  uint16_t v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

uint32_t ByteReader::u32() {
  if (!has(4)) {
    failed_ = true;
    return 0;
  }
  uint32_t v = 0;
  // The loop starts at the highest byte: bytes 01 02 03 04 give 0x04030201.
  for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + size_t(i)];
  pos_ += 4;
  return v;
}

uint64_t ByteReader::u64() {
  if (!has(8)) {
    failed_ = true;
    return 0;
  }
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | data_[pos_ + size_t(i)];
  pos_ += 8;
  return v;
}

std::string ByteReader::bytes(uint64_t n) {
  if (!has(n)) {
    failed_ = true;
    return {};
  }
  std::string s(reinterpret_cast<const char*>(data_ + pos_), size_t(n));
  pos_ += size_t(n);
  return s;
}

std::string ByteReader::pascalString() {
  size_t start = pos_;
  uint8_t n = u8();
  std::string s = bytes(n);
  // The length byte has already been consumed, so a body that does not fit resets the position to
  // before it.
  if (failed_) pos_ = start;
  return s;
}

std::string ByteReader::cString() {
  // An empty span may have no storage at all: memchr must not see its null pointer.
  if (!has(1)) {
    failed_ = true;
    return {};
  }
  // The search stops at the end of the span; n excludes the zero byte, and the position moves past
  // it.
  const void* end = std::memchr(data_ + pos_, 0, remaining());
  if (!end) {
    failed_ = true;
    return {};
  }
  size_t n = size_t(static_cast<const uint8_t*>(end) - (data_ + pos_));
  std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
  pos_ += n + 1;
  return s;
}

void ByteWriter::u16(uint16_t v) {
  out_.push_back(uint8_t(v));
  out_.push_back(uint8_t(v >> 8));
}

void ByteWriter::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
}

void ByteWriter::bytes(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out_.insert(out_.end(), b, b + n);
}

void ByteWriter::pascalString(const std::string& s) {
  // The check comes before anything is written, so a rejected string leaves the output unchanged.
  if (s.size() > 255) throw std::length_error("pascal string longer than 255 bytes");
  u8(uint8_t(s.size()));
  bytes(s);
}

void ByteWriter::cString(const std::string& s) {
  bytes(s);
  u8(0);
}

void ByteWriter::padTo(size_t unit) {
  while (out_.size() % unit) out_.push_back(0);
}

void ByteWriter::patchU32(size_t offset, uint32_t v) {
  // Only a value that lies wholly inside the bytes written so far can be overwritten.
  if (offset + 4 > out_.size()) throw std::out_of_range("patch outside the written bytes");
  for (int i = 0; i < 4; ++i) out_[offset + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace win
