// Program-file images built independently of the system's own writer, so
// tests can make files that vdxpack refuses to write (broken framing, other
// versions, sources it cannot compile): c = p ^ k ^ key[i], k = c + 0x27,
// k starting at 0x5C; header "VDX" 0x1A, version, 0, length, header length, 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vdx::test {

inline std::string Scramble(const std::string& plain) {
  static const char kKey[] = "vX7q@Lm2#R";
  std::string out;
  uint8_t k = 0x5C;
  for (size_t i = 0; i < plain.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(static_cast<uint8_t>(plain[i]) ^ k ^ static_cast<uint8_t>(kKey[i % 10]));
    out.push_back(static_cast<char>(c));
    k = static_cast<uint8_t>(c + 0x27);
  }
  return out;
}

inline std::string Header(size_t length, char version = 2, char header_length = 10) {
  return std::string{'V', 'D', 'X', '\x1A', version, 0, static_cast<char>(length & 0xFF),
                     static_cast<char>(length >> 8), header_length, 0};
}

// The unscrambled image of a well-formed program file.
inline std::string PlainImage(const std::string& payload) {
  return Header(payload.size()) + payload + Header(payload.size());
}

}  // namespace vdx::test
