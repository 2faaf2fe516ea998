// Safe display of text bytes through code-page 437 glyphs and a strict
// UTF-8 decoder. Called by the terminal and stream screens; uses only the
// standard library.
#include "host/glyphs.h"

#include <iterator>

#include "host/display_width.h"

namespace vdx {

namespace {

// Glyphs of the bytes 0 to 31 and 127 to 255 on the PC screen.
constexpr char16_t kLowGlyphs[] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
// Cp437CodePoint indexes this table with the byte itself, so it must hold one entry for each of
// the bytes 0 to 31. Byte 0 maps to a blank.
static_assert(std::size(kLowGlyphs) == 32);

constexpr char16_t kHighGlyphs[] = {
    0x2302,  // 127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// One entry for each byte from 127 to 255, so a byte's index is its value minus 127: 0xE9 (233) is
// entry 106, U+0398.
static_assert(std::size(kHighGlyphs) == 129);

// Code points that steer the terminal rather than show a character: C1
// controls, line and paragraph separators, bidirectional overrides and
// isolates, the byte-order mark. Shown byte by byte as glyphs instead.
bool IsUnsafeCodePoint(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0x200E && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

// Length of the valid UTF-8 sequence at bytes, or 0.
size_t DecodeUtf8(const uint8_t* b, size_t n, char32_t* cp) {
  // Reads b[0] unconditionally, so n must be at least 1. *cp is written only on success.
  uint8_t lead = b[0];
  size_t len;
  char32_t value, min;
  // Leads 0xC0 and 0xC1 could only start overlong forms and those above 0xF4 only values past
  // U+10FFFF, so they fall through to 0, as do stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, value = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, value = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, value = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A character cut off by the end of the input is not decoded, so its bytes are shown one at a
  // time.
  if (n < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((b[i] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
    value = (value << 6) | (b[i] & 0x3F);
  }
  // The lead byte alone does not rule out everything: E0 80 80 is overlong (0 is below min 0x800),
  // ED A0 80 is the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  *cp = value;
  return len;
}

}  // namespace

char32_t Cp437CodePoint(uint8_t byte) {
  if (byte < 32) return kLowGlyphs[byte];
  if (byte >= 127) return kHighGlyphs[byte - 127];
  return byte;
}

// Does not check cp itself; the callers here pass ASCII or table glyphs. U+263A takes the
// three-byte branch and becomes E2 98 BA.
void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

size_t MeasureDisplayUnit(const uint8_t* bytes, size_t n, int* width,
                          char32_t* code_point) {
  uint8_t b = bytes[0];
  *width = 1;
  if (b >= 0x20 && b < 0x7F) {
    *code_point = b;
    return 1;
  }
  // A sequence that is invalid or unsafe falls through and gives up only its first byte as a
  // glyph. U+0085 (C2 85) thus shows as the glyph of C2, and the next call, starting at the lone
  // continuation byte 85, shows that one's glyph.
  if (b >= 0x80) {
    char32_t cp = 0;
    size_t len = DecodeUtf8(bytes, n, &cp);
    if (len > 0 && !IsUnsafeCodePoint(cp)) {
      *code_point = cp;
      *width = DisplayWidth(cp);
      return len;
    }
  }
  *code_point = Cp437CodePoint(b);
  return 1;
}

size_t AppendDisplayUnit(const uint8_t* bytes, size_t n, std::string* out,
                         int* width) {
  char32_t cp = 0;
  size_t used = MeasureDisplayUnit(bytes, n, width, &cp);
  // More than one byte used means that the sequence passed the decoder and the unsafe check, so it
  // is copied unchanged. A single byte is ASCII or a glyph, and a glyph has to be encoded from its
  // code point.
  if (used > 1) {
    out->append(reinterpret_cast<const char*>(bytes), used);
  } else {
    AppendUtf8(cp, out);
  }
  return used;
}

std::string MakeDisplayText(std::string_view text) {
  std::string out;
  // Only a starting size: a control byte can grow to a three-byte glyph, and the string then
  // reallocates.
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    int width = 0;
    // Every unit takes at least one byte, so the loop ends, and passing the remaining length keeps
    // the decoder inside the text. The width is not needed here.
    i += AppendDisplayUnit(p + i, text.size() - i, &out, &width);
  }
  return out;
}

}  // namespace vdx
