// Program files: the scrambled search-program text between a 10-byte header
// and a copy of it. Loaded by the command line (/f:), written by vdxpack;
// the unquote step runs before the run sequence compiles the text.
// Files through the host layer; compiles through the language layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/status.h"

namespace vdx {

// Scrambling parameters, identical in every program file.
inline constexpr uint8_t kScrambleSeed = 0x5C;
inline constexpr uint8_t kScrambleAddend = 0x27;
inline constexpr std::string_view kScrambleKey = "vX7q@Lm2#R";
static_assert(kScrambleKey.size() == 10);

inline constexpr uint16_t kProgramHeaderLength = 10;
inline constexpr int8_t kProgramFormatVersion = 2;

// Results of LoadProgramFile.
inline constexpr int16_t kLoadOk = 0;
inline constexpr int16_t kLoadUnreadable = 1;   // cannot open, position or read
inline constexpr int16_t kLoadTooLong = 2;      // payload exceeds the capacity
inline constexpr int16_t kLoadBadFraming = 4;   // header or trailer invalid

// Running state of one scrambled stream, from the first byte of the file.
struct ScrambleState {
  uint8_t running = kScrambleSeed;  // k: previous scrambled byte + addend
  uint8_t key_position = 0;
};

// In place, continuing the stream in `state`.
void Descramble(ScrambleState& state, std::string& bytes);
void Scramble(ScrambleState& state, std::string& bytes);

// Checks the framing of a whole program file image (scrambled) and extracts
// its payload when it is at most `capacity` bytes. Returns a kLoad... result.
[[nodiscard]] int16_t DecodeProgramImage(std::string_view image, uint32_t capacity,
                                         std::string& payload);

// Reads the program file at `path` (a host path as the user gave it) and
// decodes it; `payload` receives the text on success. `capacity` is the
// largest payload accepted. Returns a kLoad... result.
[[nodiscard]] int16_t LoadProgramFile(const std::string& path, uint32_t capacity,
                                      std::string& payload);

// The scrambled image of a program file holding `source` (at most 65535
// bytes): header, payload, trailer.
std::string EncodeProgramImage(std::string_view source);

// Writes EncodeProgramImage(source) to `path`: 0 or kErrAccess.
[[nodiscard]] Status WriteProgramFile(const std::string& path, std::string_view source);

// True when bytes read as a search program's source rather than a program
// file: not empty, valid UTF-8, and no control bytes but tab, line ends
// and form feed (a scrambled image almost never is).
bool IsPlainSourceText(std::string_view bytes);

// The program file vdxpack writes for a source without -o: the source's
// path with its extension (if any) replaced by ".vdp".
std::string DefaultProgramPath(std::string_view source);

// True when bytes begin with the program-file header ("VDX" 0x1A, as
// written or unscrambled): a packed program, perhaps a damaged one.
bool HasProgramHeader(std::string_view bytes);

// Compiles a source text as vdxpack does: an outer pair of quotes removed,
// the compiler's messages collected apart from the console. True when it
// has no errors (g_program then holds it); else *listing gets the listing
// under the source's name, as vdxpack prints it on standard error.
[[nodiscard]] bool CompileSourceText(std::string_view name, std::string_view source,
                                     std::string* listing);

// Removes an outer pair of matching quotes (" or `), turning doubled quotes
// inside into one; any other text is left unchanged.
void UnquoteProgram(std::string& text);

// Unquotes g_run.program_text and compiles it. Returns 1 when the compiler
// reports errors (they are listed: a source's on standard error, as
// vdxpack lists them), else 0; 0 at once in listing mode.
[[nodiscard]] int UnquoteAndCompile();

}  // namespace vdx
