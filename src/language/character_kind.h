// The character kind table, the letter tables and the ASCII-only case
// conversions of the search language. Used by the scanner, the value layer
// (predefined class variables), the built-in functions and the matcher.
// Plain constant tables; no dependencies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vdx {

inline constexpr uint8_t kKindWhite = 0x08;    // TAB and space
inline constexpr uint8_t kKindSpecial = 0x10;  // printable punctuation
inline constexpr uint8_t kKindDigit = 0x20;
inline constexpr uint8_t kKindLower = 0x40;    // plus the letter index
inline constexpr uint8_t kKindUpper = 0x80;    // plus the letter index
inline constexpr uint8_t kKindLetterMask = 0xC0;
inline constexpr uint8_t kKindIndexMask = 0x1F;

constexpr std::array<uint8_t, 256> MakeCharacterKinds() {
  std::array<uint8_t, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    uint8_t kind = 0;
    if (c == 9 || c == 32) kind = kKindWhite;
    else if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
             (c >= 123 && c <= 126))
      kind = kKindSpecial;
    else if (c >= '0' && c <= '9') kind = kKindDigit;
    else if (c >= 'A' && c <= 'Z') kind = static_cast<uint8_t>(kKindUpper + (c - 'A'));
    else if (c >= 'a' && c <= 'z') kind = static_cast<uint8_t>(kKindLower + (c - 'a'));
    kinds[static_cast<size_t>(c)] = kind;
  }
  return kinds;
}

// Indexed by byte value; fixed contents.
inline constexpr std::array<uint8_t, 256> kCharacterKind = MakeCharacterKinds();

// 26 letters and six zero bytes each.
inline constexpr char kUpperLetters[32] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr char kLowerLetters[32] = "abcdefghijklmnopqrstuvwxyz";

inline constexpr uint8_t CharacterKind(uint8_t c) { return kCharacterKind[c]; }
inline constexpr bool IsLetter(uint8_t c) { return (kCharacterKind[c] & kKindLetterMask) != 0; }
inline constexpr bool IsDecimalDigit(uint8_t c) { return c >= '0' && c <= '9'; }
inline constexpr bool IsHexDigit(uint8_t c) {
  return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline constexpr bool IsNameCharacter(uint8_t c) { return IsLetter(c) || IsDecimalDigit(c) || c == '_'; }
// Value of a hexadecimal digit; only meaningful when IsHexDigit(c).
inline constexpr uint8_t HexValue(uint8_t c) {
  return IsDecimalDigit(c) ? static_cast<uint8_t>(c - '0')
                           : static_cast<uint8_t>((c | 0x20) - 'a' + 10);
}

// A byte of kind 0x80+i becomes lower-case letter i; everything else stays.
inline constexpr uint8_t ToLowerChar(uint8_t c) {
  uint8_t kind = kCharacterKind[c];
  return (kind & kKindUpper) ? static_cast<uint8_t>(kLowerLetters[kind & kKindIndexMask]) : c;
}
// A byte of kind 0x40+i becomes upper-case letter i; everything else stays.
inline constexpr uint8_t ToUpperChar(uint8_t c) {
  uint8_t kind = kCharacterKind[c];
  return (kind & kKindLower) && !(kind & kKindUpper)
             ? static_cast<uint8_t>(kUpperLetters[kind & kKindIndexMask])
             : c;
}

// In-place case change of the ASCII letters of a byte range.
void LowerAscii(char* bytes, size_t count);
void UpperAscii(char* bytes, size_t count);

static_assert(ToLowerChar('Q') == 'q' && ToUpperChar('q') == 'Q' && ToLowerChar(0xC4) == 0xC4);
static_assert(kCharacterKind['_'] == kKindSpecial && kCharacterKind[127] == 0 && kCharacterKind[10] == 0);

}  // namespace vdx
