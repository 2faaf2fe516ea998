// The first-byte skip of the run loop: before a pass that begins at the
// start statement, moves the main cursor straight to the next position
// where a search of that pass could match, when running the failing passes
// one by one would have done nothing but fail and step on. Called by
// exec/run_loop; reads operands through language/value, class tables
// through exec/class_table, and moves with the text cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "language/compiled_program.h"

namespace vdx {

struct Window;  // text/window.h

// What the leading element of one search needs at a position: its string
// (compared as the matcher compares), or `minimum` bytes of its class.
struct SkipLead {
  bool is_class = false;
  bool case_sensitive = false;
  std::string literal;
  int16_t minimum = 1;
  std::array<uint8_t, 256> table{};
  // A string the rest of the pattern must contain (empty: none known),
  // with the bytes the elements before it and the whole chain take at
  // least; `pattern` is read to tell that its class tables are current.
  std::string required;
  uint16_t required_options = 0;
  int prefix = 0;
  int total = 0;
  const PatternElement* pattern = nullptr;
  // Scratch of one skip: whether the required string is used, and how far
  // its scan got (no place where it matches starts in [clear_from,
  // clear_to); when found, one starts at clear_to).
  bool use_required = false;
  bool found = false;
  int64_t clear_from = 0;
  int64_t clear_to = -1;
};

// What a failing pass does, worked out once per run of the program.
// usable: every statement a pass can reach while all its searches fail is
// a search with a fixed set of first bytes, a label, a jump on the hit flag
// or a label jump (no test, move, switch, stop or loop).
struct SkipPlan {
  bool usable = false;
  uint16_t statements_per_pass = 0;  // statements a failing pass executes
  bool reads_initial_hit = false;    // a jump reads the hit flag before any search
  std::vector<Statement*> searches;  // the searches of a failing pass, in order
  std::vector<Statement*> sequence;  // every statement a failing pass executes, in order
  bool fixed = false;                // first bytes depend on constants only
  bool has_class = false;            // a search is led by a class element
  bool have_bytes = false;           // first_bytes holds the current set
  std::vector<uint32_t> stamps;      // class tables the set was built from
  std::vector<SkipLead> leads;       // one per search, for the current set
  bool has_required = false;         // a lead has a required string
  // The set holds for the whole run and no lead looks for a required
  // string: fixed, led by strings only (the common skip of a literal).
  bool steady = false;
  // Steady, and its one lead a string of one byte without a case partner:
  // where that byte is, a search matches.
  bool lone_byte = false;
  std::array<uint8_t, 256> first_bytes{};  // non-zero: a search may start there
  uint8_t byte_count = 0;            // members of the set, up to 4
  std::array<uint8_t, 3> bytes{};    // the members when there are 1 to 3
  // One search led by a string of two bytes or more: the bytes its second
  // byte may be (with its case partner); a start needs both.
  bool pair = false;
  std::array<uint8_t, 2> seconds{};
};

// Works out the failing pass that begins at `start`.
SkipPlan PlanFirstByteSkip(const CompiledProgram& program, Statement* start);

// Moves w's main cursor over the positions at which the planned pass can
// only fail, keeping everything the passes there would have left: the
// cursor's line, column and end flag, its block, and the key-poll
// countdown (it makes the polls of the passes it skips, or stops before
// the pass that polls). Does nothing when a key is pending, when the hit
// flag would change the pass, or when an operand cannot be read without
// effects. Where a poll it made found keys, the skip stops at that pass
// part way: the statement returned is the one that polled, where the
// pass goes on (with the hit flag its failed searches left); null: the
// pass runs from its start.
[[nodiscard]] Statement* SkipFailingPasses(SkipPlan& plan, Window& w);

}  // namespace vdx
