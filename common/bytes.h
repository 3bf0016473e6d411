// bytes.h - byte classes, and looking for a byte eight bytes a step.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace common {

// An ASCII decimal digit, whatever the locale.
inline constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The eight bytes at p as a little-endian word: the byte at p + i in bits
// 8i to 8i + 7, whatever the machine, so that the lowest set bit of a byte
// mask below names the first such byte.
inline std::uint64_t load_le64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped |= (word >> (8 * i) & 0xFF) << (8 * (7 - i));
    word = swapped;
  }
  return word;
}

// Copies n bytes, a short piece (up to kCopyBlock bytes) as one block of
// kCopyBlock bytes: reads and writes up to kCopyBlock - 1 bytes past them,
// so both places must have that room (a line from the text reader, which
// may be read on past its end; room asked for in a writer's buffer). For
// short pieces of varying length this is cheaper than memcpy, which
// branches on the length.
inline constexpr std::size_t kCopyBlock = 64;
inline void copy_short(char* to, const char* from, std::size_t n) {
  if (n <= kCopyBlock) {
    std::memcpy(to, from, kCopyBlock);
  } else {
    std::memcpy(to, from, n);
  }
}

inline constexpr std::uint64_t kByteOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kByteHighBits = 0x8080808080808080ULL;

// The bytes of the word that equal b get their top bit set; a byte above
// (later in memory than) a real match may be set too, never one below it.
inline std::uint64_t bytes_equal(std::uint64_t word, std::uint8_t b) {
  const std::uint64_t x = word ^ (kByteOnes * b);
  return (x - kByteOnes) & ~x & kByteHighBits;
}

// The same without the bytes above a match: exactly the bytes equal to b
// get their top bit set. No carry crosses a byte.
inline std::uint64_t bytes_equal_exactly(std::uint64_t word, std::uint8_t b) {
  const std::uint64_t x = word ^ (kByteOnes * b);
  return ~(((x & ~kByteHighBits) + ~kByteHighBits) | x) & kByteHighBits;
}

// The top bits of the word's eight bytes (a byte mask from the functions
// above, of a word loaded little-endian) as eight bits, byte i's as bit i:
// the multiplication moves each byte's bit to bit 56 + i, and the partial
// products never meet, so nothing carries.
inline std::uint64_t gather_top_bits(std::uint64_t mask) {
  constexpr std::uint64_t kGather = 0x0102040810204080ULL;
  return ((mask >> 7 & kByteOnes) * kGather) >> 56;
}

// The bytes of the word that are ASCII decimal digits (is_digit) get their
// top bit set, exactly.
inline std::uint64_t digit_bytes(std::uint64_t word) {
  const std::uint64_t x = word ^ (kByteOnes * '0');  // the digits become 0 to 9
  return ~(((x & ~kByteHighBits) + kByteOnes * (0x80 - 10)) | x) & kByteHighBits;
}

}  // namespace common
