// bytes.h - byte classes, and looking for a byte eight bytes a step.
#pragma once

#include <cstdint>

namespace common {

// An ASCII decimal digit, whatever the locale.
inline constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

// The bytes of the word that are ASCII decimal digits (is_digit) get their
// top bit set, exactly.
inline std::uint64_t digit_bytes(std::uint64_t word) {
  const std::uint64_t x = word ^ (kByteOnes * '0');  // the digits become 0 to 9
  return ~(((x & ~kByteHighBits) + kByteOnes * (0x80 - 10)) | x) & kByteHighBits;
}

}  // namespace common
