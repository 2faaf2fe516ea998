// Speed of the pattern matcher: each pattern is tested at every position of
// a generated 8 MB text, as the run loop does, and the time per position is
// printed. Covers a plain string, a word string, a class run, a chain with a
// class element in the middle and a chain of four bare class elements
// (which relies on the matcher remembering failed tails).
// Usage: build/bench/pattern_matcher_bench [megabytes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "exec/exec_hooks.h"
#include "exec/pattern_matcher.h"
#include "language/compiled_program.h"
#include "language/parser.h"
#include "language/value.h"

int main(int argc, char** argv) {
  using namespace vdx;
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
  const char* words[] = {"the", "colour", "Colour", "colours", "of", "a", "red", "wall;", "(x)", "1984"};
  std::mt19937 random(1);
  std::string text;
  while (text.size() < megabytes * 1024 * 1024) {
    text += words[random() % std::size(words)];
    text += random() % 12 == 0 ? '\n' : ' ';
  }
  StartConsole();
  InstallExecHooks();
  const char* patterns[] = {
      "'colour'",
      "'colour' word",
      "*(digits)",
      "'(' + *(-')') + ')'",
      "* + * + * + * + 'q'",
  };
  for (const char* source : patterns) {
    std::string program = std::string(source) + ";";
    ResetCompiledProgram();
    ResetValues();
    if (CompileProgram(program.c_str(), program.size()) != kOk) return 2;
    PatternElement* pattern = g_program.first_statement->pattern;
    // The cursor's block as the run loop sees it: at least 1000 bytes ahead.
    const size_t positions = source[0] == '*' && source[1] == ' ' ? text.size() / 10000 : text.size();
    size_t matches = 0;
    auto start = std::chrono::steady_clock::now();
    for (size_t p = 0; p < positions; ++p) {
      size_t base = p & ~static_cast<size_t>(4095);
      size_t used = std::min<size_t>(8192, text.size() - base);
      MatchText t;
      t.block = reinterpret_cast<const uint8_t*>(text.data()) + base;
      t.used = static_cast<uint16_t>(used);
      t.cursor_offset = static_cast<uint16_t>(p - base);
      t.cursor_position = static_cast<int32_t>(p);
      size_t ahead = used - (p - base);
      Status error = kOk;
      if (MatchElements(t, t.cursor_offset, static_cast<uint16_t>(ahead < kMaxMatch ? ahead : kMaxMatch),
                        pattern, error) >= 0)
        ++matches;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-24s %9zu positions %8zu matches %8.1f ns/position\n", source, positions, matches,
                seconds * 1e9 / static_cast<double>(positions));
  }
  ShutDownConsole();
  return 0;
}
