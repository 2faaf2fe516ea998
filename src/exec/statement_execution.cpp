// Execution of single statements for the run loop: search statements
// (column range, match, counters, captures, dialogs, replacement), test
// statements, and jumps (labels, position moves, window and variable
// switches). Called by exec/run_loop; uses the matcher, the dialogs, the
// evaluator, the cursor operations and the windows.
#include "exec/statement_execution.h"

#include <algorithm>
#include <string>

#include "console/run_state.h"
#include "exec/captures.h"
#include "exec/match_dialog.h"
#include "exec/pattern_matcher.h"
#include "exec/program_analysis.h"
#include "exec/run_loop.h"
#include "language/expression.h"
#include "language/value.h"
#include "text/cursor.h"
#include "text/window.h"

namespace vdx {

namespace {

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
void Count(int32_t& counter) { counter = Wrap(static_cast<int64_t>(counter) + 1); }

bool NeedsByteBefore(const PatternElement* e) {
  for (; e != nullptr; e = e->next)
    if (e->kind == kElementString && (e->options & (kOptionWord | kOptionCword))) return true;
  return false;
}

bool HasCaptures(const PatternElement* e) {
  for (; e != nullptr; e = e->next)
    if (e->captures != nullptr) return true;
  return false;
}

// A search statement's facts that hold for the whole run (its pattern
// and replacement are fixed once compiled), worked out at its first hit.
constexpr uint8_t kFactsKnown = 0x01;
constexpr uint8_t kFactsByteBefore = 0x02;      // a word check may read the byte before
constexpr uint8_t kFactsCaptures = 0x04;        // some element assigns a capture
constexpr uint8_t kFactsConstantText = 0x08;    // the replacement is a string constant

uint8_t SearchFacts(Statement& statement) {
  if (!g_run_loop.search_facts) {  // every hit the general way
    return kFactsKnown | kFactsCaptures |
           (NeedsByteBefore(statement.pattern) ? kFactsByteBefore : 0);
  }
  if (statement.search_facts & kFactsKnown) return statement.search_facts;
  uint8_t facts = kFactsKnown;
  if (NeedsByteBefore(statement.pattern)) facts |= kFactsByteBefore;
  if (HasCaptures(statement.pattern)) facts |= kFactsCaptures;
  if (ConstantReplacement(statement.replacement) != nullptr) facts |= kFactsConstantText;
  statement.search_facts = facts;
  return facts;
}

// The byte before the cursor's block, for the word checks of a match that
// starts at the block's first byte; -1 at the start of the text.
int16_t ByteBeforeBlock(Window& w) {
  if (w.offset != 0 || w.position <= 0) return -1;
  int32_t saved = w.read_position;
  w.read_position = w.position - 1;
  int16_t byte = -1;
  if (SeekReader(w) == kOk && w.read_remaining > 0 && w.read_pointer != nullptr)
    byte = *w.read_pointer;
  w.read_position = saved;
  return byte;
}

MatchText TextAtCursor(Window& w, bool byte_before) {
  MatchText text;
  static const uint8_t kNoText[1] = {0};  // a window without text: only '' matches
  // Offsets in the block as it would be with the cursor's gap closed: the
  // matcher reads only from the byte before the cursor on.
  const uint16_t offset = static_cast<uint16_t>(w.offset - CursorGapBefore(w));
  text.block = w.pointer != nullptr ? w.pointer - offset : kNoText;
  text.used = w.pointer != nullptr ? static_cast<uint16_t>(offset + w.ahead) : 0;
  text.cursor_offset = offset;
  text.cursor_position = w.position;
  if (byte_before) text.before = ByteBeforeBlock(w);
  return text;
}

// The hit flag of the search window, or the run loop's own when there is
// none (test statements run without a window).
uint8_t& HitFlag() {
  Window* w = SearchWindow();
  return w != nullptr ? w->hit : g_run_loop.hit_without_window;
}

uint32_t Magnitude(int32_t v) {
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// Absolute byte move: the hit flag survives only when the target exists.
void SeekTo(Window& w, int32_t target) {
  w.position = target;
  (void)SeekCursor(w);
  if (w.position != target) w.hit = 0;
}

// The line moves succeed only when the text reaches the target line (a
// target before the first line is the first line).
void GotoLineChecked(Window& w, int32_t target) {
  if (GotoLine(w, target) != kOk) {
    w.hit = 0;
    return;
  }
  SettleLines(w);
  if (target > 0 && w.line != target) w.hit = 0;
}

void MovePosition(Window& w, const Statement& st) {
  uint16_t unit = st.arg & kUnitMask;
  int32_t v = 0;
  if (unit == kUnitTextEnd) {
    v = 0x7FFFFFFF;
  } else if (unit != kUnitTextStart) {
    if (st.operand == nullptr || GetNumber(*st.operand, &v) != kOk) {
      w.hit = 0;
      return;
    }
  }
  w.hit = 1;
  uint16_t direction = st.arg & kDirectionMask;
  if (direction != 0) {
    if (direction == kRelativeBackward) v = Wrap(-static_cast<int64_t>(v));
    switch (unit) {
      case kUnitBytes:
        if (Magnitude(v) <= 200) {
          if (MoveCursor(w, v) != kOk) w.hit = 0;
        } else {
          SeekTo(w, Wrap(static_cast<int64_t>(w.position) + v));
        }
        break;
      case kUnitColumns: {
        SettleLines(w);
        int32_t target = Wrap(static_cast<int64_t>(w.column) + v);
        if (v < 0 && MoveLines(w, 0) != kOk) w.hit = 0;
        if (MoveToColumn(w, target) != kOk) w.hit = 0;
        break;
      }
      case kUnitLines:
        if (Magnitude(v) <= 20) {
          if (MoveLines(w, v) != kOk) w.hit = 0;
        } else {
          SettleLines(w);
          GotoLineChecked(w, Wrap(static_cast<int64_t>(w.line) + v));
        }
        break;
      default:
        w.hit = 0;
        break;
    }
    return;
  }
  switch (unit) {
    case kUnitBytes:
      SeekTo(w, v);
      break;
    case kUnitTextStart:
      w.position = 0;
      (void)SeekCursor(w);
      break;
    case kUnitTextEnd:
      SeekTo(w, v);  // no text reaches it: the hit flag ends clear
      break;
    case kUnitColumns:
      if (MoveLines(w, 0) != kOk) w.hit = 0;
      if (MoveToColumn(w, Wrap(static_cast<int64_t>(v) - 1)) != kOk) w.hit = 0;
      break;
    case kUnitLines:
      GotoLineChecked(w, Wrap(static_cast<int64_t>(v) - 1));
      break;
    default:
      w.hit = 0;
      break;
  }
}

void SwitchWindow(const Statement& st) {
  uint16_t unit = st.arg & kUnitMask;
  if (unit == kUnitWindow) {
    int32_t n = 0;
    if (st.operand == nullptr || GetNumber(*st.operand, &n) != kOk || n < 0 || n > 0x7FFF ||
        !IsOpenWindow(n) || SelectWindow(n) != kOk)
      HitFlag() = 0;
    return;
  }
  if (unit == kUnitVariable) {
    if (st.operand == nullptr || OpenVariableWindow(st.operand) != kOk) HitFlag() = 0;
  }
}

}  // namespace

Status ExecuteSearch(uint16_t offset, uint16_t available, Statement* statement) {
  Window* w = SearchWindow();
  if (w == nullptr) return kErrNoSearchWindow;
  w->hit = 0;
  // A column range reads the column at every position it is tried.
  if (statement->arg & (kRangeLow | kRangeHigh)) SettleLines(*w);
  if (statement->arg & kRangeLow) {
    int32_t lo = 0;
    if (statement->low->IsCall()) ForgetAcrossStarts();
    if (Status s = GetNumber(*statement->low, &lo); s != kOk) return s;
    if (Wrap(static_cast<int64_t>(lo) - 1) > w->column) return kOk;
  }
  if ((statement->arg & kRangeHigh) && statement->high != nullptr) {
    int32_t hi = 0;
    if (statement->high->IsCall()) ForgetAcrossStarts();
    if (Status s = GetNumber(*statement->high, &hi); s != kOk) return s;
    if (Wrap(static_cast<int64_t>(hi) - 1) < w->column) return kOk;
  }

  // Most positions fail on their first byte: told before the text is set up.
  if (g_run_loop.first_byte_check && statement->pattern != nullptr && w->pointer != nullptr &&
      LeadCannotMatch(*statement->pattern, w->pointer, std::min(available, w->ahead)))
    return kOk;

  const uint8_t facts = SearchFacts(*statement);
  MatchText text = TextAtCursor(*w, facts & kFactsByteBefore);
  Status error = kOk;
  // The cursor's offset is w->offset where the block has no gap.
  (void)offset;
  int16_t len = MatchElements(text, text.cursor_offset, available, statement->pattern, error);
  if (error != kOk) return error;
  if (len < 0) return kOk;
  uint16_t length = static_cast<uint16_t>(len);

  // Captures, dialogs and the replacement may change variables and text.
  ForgetAcrossStarts();
  w->hit = 1;
  w->matched_in_pass = 1;
  if (length > 0) g_run_loop.pass_progress = true;
  Count(w->matches);
  if (facts & kFactsCaptures) (void)AssignCaptures(text, statement->pattern);
  g_run_loop.last_match_flags = statement->kind;

  // The dialogs may select another window (cancel goes back to the main
  // window); the match's window is then left as it is.
  const int16_t window = g_windows.search;
  if (statement->replacement == nullptr) {
    (void)MatchDialog(length);
    if (Window* now = SearchWindow(); now != nullptr && g_windows.search == window)
      (void)MoveCursor(*now, length);
    return kOk;
  }

  // A constant's own text is the replacement; anything else is built.
  const char* replacement = g_run_loop.replacement.data();
  uint16_t rlen = 0;
  if (facts & kFactsConstantText) {
    const std::string& constant = statement->replacement->operand->text;
    replacement = constant.data();
    rlen = static_cast<uint16_t>(std::min<size_t>(constant.size(), kReplacementCapacity));
  } else {
    Status build_error = kOk;
    rlen = BuildReplacement(g_run_loop.replacement.data(), kReplacementCapacity,
                            statement->pattern, statement->replacement, build_error);
    if (build_error != kOk) {
      Count(w->not_replaced);  // the match stays as it was
      return build_error;
    }
  }
  const PerformOptions options = g_run.this_file_options;
  PerformOptions answer = g_run_loop.search_facts && ReplaceDialogIsQuiet(statement->kind, options)
                              ? options
                              : ReplaceDialog(length, replacement, rlen);
  Window* now = g_windows.search == window ? SearchWindow() : nullptr;
  if (now == nullptr) {
    if (Window* record = WindowAt(window)) Count(record->not_replaced);
    return kOk;
  }
  if (answer & kExecuteReplace) {
    // A variable text refuses to grow beyond the string limit: the match
    // stays and the failure is reported.
    if (Status s = ReplaceAtCursor(*now, length, reinterpret_cast<const uint8_t*>(replacement),
                                   rlen);
        s != kOk) {
      Count(now->not_replaced);
      return s;
    }
    Count(now->replaced);
    ++g_run_loop.edit_count;
  } else {
    (void)MoveCursor(*now, length);
    Count(now->not_replaced);
  }
  return kOk;
}

uint16_t BuildReplacement(char* buffer, uint16_t capacity, PatternElement* pattern,
                          ExprTerm* expression, Status& error) {
  error = kOk;
  if (expression == nullptr) return 0;
  // A number-typed replacement (a top-level comparison included) stands
  // for the empty text.
  if (!(expression->type & kValueString) || (expression->type & kValueNumber)) return 0;
  // A lone string constant (the common replacement) is its own text.
  if (const Value* v = ConstantReplacement(expression)) {
    const uint16_t length =
        static_cast<uint16_t>(v->text.size() < capacity ? v->text.size() : capacity);
    std::copy_n(v->text.data(), length, buffer);
    return length;
  }
  g_values.current_elements = pattern;
  ValueHandle result;
  error = EvaluateExpression(expression, &result);
  uint16_t length = 0;
  if (error == kOk) {
    std::string_view bytes;
    if (result && result->IsString()) {
      error = GetString(*result, &bytes);
    } else {
      error = kErrInvalidOperation;
    }
    if (error == kOk) {
      length = static_cast<uint16_t>(bytes.size() < capacity ? bytes.size() : capacity);
      std::copy_n(bytes.data(), length, buffer);
    }
  }
  result.Release();
  g_values.current_elements = nullptr;
  return error == kOk ? length : 0;
}

Status ExecuteTest(Statement* statement) {
  ForgetAcrossStarts();  // the expression may assign anything
  HitFlag() = 0;
  ValueHandle result;
  Status s = EvaluateExpression(statement->expression, &result);
  if (s != kOk) return s;
  uint8_t hit = 0;
  if (result && result->IsString()) {
    std::string_view bytes;
    s = GetString(*result, &bytes);
    hit = !bytes.empty();
  } else if (result) {
    int32_t n = 0;
    s = GetNumber(*result, &n);
    hit = n != 0;
  }
  result.Release();
  if (s != kOk) return s;
  HitFlag() = hit;  // the expression may have switched windows
  return kOk;
}

int ExecuteJump(Statement* statement, Statement*& next) {
  next = statement->next;
  const uint8_t hit = HitFlag();
  if ((statement->kind & kJumpIfTrue) && !hit) return kJumpOn;
  if ((statement->kind & kJumpIfFalse) && hit) return kJumpOn;

  if (statement->kind & kJumpLabel) {
    Label* label = statement->label;
    if (label != nullptr && label->target != nullptr) {
      next = label->target;
      return kJumpTo;
    }
    uint16_t special = label != nullptr && label->special != 0 ? label->special : statement->arg;
    switch (special) {
      case kSpecialBegin:
        next = g_program.first_statement;
        return kJumpTo;
      case kSpecialEnd:
        next = nullptr;
        return kJumpTo;
      case kSpecialStop:
        g_run.stop = 1;
        return kJumpStop;
      default:
        return kJumpOn;
    }
  }
  if (statement->kind & kJumpSwitch) {
    ForgetAcrossStarts();
    SwitchWindow(*statement);
    return kJumpOn;
  }
  if (statement->kind & kJumpPosition) {
    if (statement->operand != nullptr && statement->operand->IsCall()) ForgetAcrossStarts();
    if (Window* w = SearchWindow()) MovePosition(*w, *statement);
  }
  return kJumpOn;
}

}  // namespace vdx
