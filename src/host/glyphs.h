// Safe display of text bytes: valid UTF-8 is shown as text, control bytes
// and bytes outside valid UTF-8 as their code-page 437 glyph (in UTF-8), so
// no byte of an edited file reaches the terminal as a control byte.
// Used by the terminal and stream screens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vdx {

// The code point of the PC glyph of a byte.
char32_t Cp437CodePoint(uint8_t byte);
void AppendUtf8(char32_t code_point, std::string* out);

// Measures the display unit at the start of bytes (n >= 1): sets *width
// to the terminal columns it takes (0 to 2) and *code_point to what is
// shown (the glyph for a byte shown as one); returns the bytes it takes
// (1 to 4). A valid UTF-8 character is one unit, every other byte another.
size_t MeasureDisplayUnit(const uint8_t* bytes, size_t n, int* width,
                          char32_t* code_point);

// Decodes the display unit at the start of bytes (n >= 1): appends its
// safe UTF-8 form to out, sets *width to the terminal columns it takes
// (0 to 2) and returns the bytes consumed (1 to 4).
size_t AppendDisplayUnit(const uint8_t* bytes, size_t n, std::string* out,
                         int* width);

// The whole text in its safe form.
std::string MakeDisplayText(std::string_view bytes);

}  // namespace vdx
