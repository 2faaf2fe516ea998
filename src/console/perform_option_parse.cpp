// The letter syntax of the perform options: groups of a sign, a mode letter
// and kind letters, separated by ':'. Called by the command line (/p) and by
// the built-in function #options; works on the run state's options words.
#include "console/perform_option_parse.h"

#include <array>
#include <string_view>

#include "console/run_state.h"

namespace vdx {
namespace {

constexpr std::string_view kModes = "csdlea";
constexpr std::string_view kKinds = "mrswoa";

// Bits per mode (row) and kind (column); 0 marks an invalid pair.
constexpr std::array<std::array<PerformOptions, 6>, 6> kModeKindBits = {{
    //  m       r       s       w       o       a
    {0x0010, 0x0020, 0x0040, 0x0080, 0x0000, 0x00F0},  // c confirm
    {0x0001, 0x0002, 0x0004, 0x0008, 0x4000, 0x400F},  // s show
    {0x0011, 0x0022, 0x0044, 0x0088, 0x0000, 0x00FF},  // d dialog
    {0x0100, 0x0200, 0x0400, 0x0800, 0x8000, 0x8F00},  // l log
    {0x0000, 0x1000, 0x0000, 0x2000, 0x0000, 0x3000},  // e execute
    {0x0111, 0x1222, 0x0444, 0x2888, 0xC000, 0xFFFF},  // a all modes
}};
static_assert(kModes.size() == kModeKindBits.size());
static_assert(kKinds.size() == kModeKindBits[0].size());

// Each "all kinds" column is the union of the kinds of its row.
constexpr bool AllColumnsAreUnions() {
  for (const auto& row : kModeKindBits) {
    PerformOptions all = 0;
    for (size_t k = 0; k + 1 < row.size(); ++k) all |= row[k];
    if (all != row.back()) return false;
  }
  return true;
}
static_assert(AllColumnsAreUnions());
static_assert(kModeKindBits[5][5] == kAllPerformOptions);
static_assert(kModeKindBits[3][5] == kLogBits);

}  // namespace

PerformOptions PerformOptionBits(char mode, char kind) {
  size_t m = kModes.find(mode);
  size_t k = kKinds.find(kind);
  if (mode == 0 || kind == 0 || m == std::string_view::npos || k == std::string_view::npos) return 0;
  return kModeKindBits[m][k];
}

// options -> { byte } [':' group { ':' group }]
// group -> [ '+' | '-' ] mode { kind } | [ '+' | '-' ] 'b' { byte }
int8_t ParsePerformOptionsInto(std::string_view text, PerformOptions& options) {
  PerformOptions working = options;
  int8_t result = 0;
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return 0;
  size_t i = colon + 1;
  const size_t n = text.size();
  auto group_end = [&](size_t from) {
    size_t end = text.find(':', from);
    return end == std::string_view::npos ? n : end;
  };
  while (i < n) {
    char sign = '+';
    if (text[i] == '+' || text[i] == '-') sign = text[i++];
    if (i >= n) break;
    char mode = text[i++];
    size_t end = group_end(i);
    if (mode == 'b') {
      // Batch mode only resets display and confirmation, whatever follows.
      working = static_cast<PerformOptions>(working & ~kBatchModeBits);
      result = static_cast<int8_t>(result | 1);
    } else {
      std::string_view kinds = end == i ? std::string_view("a") : text.substr(i, end - i);
      for (char kind : kinds) {
        PerformOptions bits = PerformOptionBits(mode, kind);
        if (bits == 0) {
          result = -1;
          continue;
        }
        if (sign == '+') {
          working = static_cast<PerformOptions>(working | bits);
        } else {
          working = static_cast<PerformOptions>(working & ~bits);
        }
        result = static_cast<int8_t>(result | 1);
      }
    }
    i = end;
    if (i < n) ++i;  // the ':' between groups
  }
  if (result > 0) options = working;
  return result;
}

int8_t ParsePerformOptions(std::string_view text) {
  return ParsePerformOptionsInto(text, g_run.this_file_options);
}

}  // namespace vdx
