// ASCII case conversions over byte ranges, through the character kind table.
// Used by the parser (lower-casing names in the program text), FindKeyword
// and the built-in string functions.
#include "language/character_kind.h"

namespace vdx {

void LowerAscii(char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<char>(ToLowerChar(static_cast<uint8_t>(bytes[i])));
}

void UpperAscii(char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<char>(ToUpperChar(static_cast<uint8_t>(bytes[i])));
}

}  // namespace vdx
