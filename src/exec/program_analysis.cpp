// Program analysis: the key question and the file-independence question,
// answered from the compiled statement list. Called by the run sequence
// after compiling; reads the records of language/compiled_program.h.
//
// File independence is a must-assign data flow over the statements. Each
// file starts at the first statement with nothing assigned; a pass ends at
// the end of the list or at `:end` and goes on at the begin label's
// statement or at `eof`, with what the pass assigned. A statement that
// fails stops the file, so it reads nothing more. Within a statement every
// read counts as made before its assignments; a search's captures count
// only for its own replacement, since a failed search assigns nothing.
#include "exec/program_analysis.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "exec/pattern_matcher.h"
#include "language/expression.h"
#include "language/operator_code.h"
#include "language/value.h"

namespace vdx {
namespace {

constexpr uint16_t kOperatorMask = 0xFF0F;  // operator number and precedence

bool IsVariable(const Value* v) {
  return v != nullptr && v->IsNamed() && !v->IsCall() && !v->IsElementRef();
}

// A move that surely goes forward: to the end of the text, or '+' by a
// constant count of bytes, or of lines from one on (no lines is the start
// of the line, behind the cursor).
bool MovesOnlyForward(const Statement& st) {
  const uint16_t unit = st.arg & kUnitMask;
  if (unit == kUnitTextEnd) return true;
  if ((st.arg & kDirectionMask) != kRelativeForward) return false;
  const Value* v = st.operand;
  if (v == nullptr || v->IsNamed() || v->IsCall() || v->IsElementRef() || !v->IsNumber())
    return false;
  if (unit == kUnitBytes) return v->number >= 0;
  if (unit == kUnitLines) return v->number >= 1;
  return false;
}

bool IsAssignedBy(const ExprTerm& term) {
  return (term.op & kOperatorMask) == kOpAssign && IsVariable(term.operand) &&
         !(term.op & (kTermNegate | kTermComplement));
}

// A set of variables, one bit per variable kept from file to file.
using VariableSet = std::vector<bool>;

struct Analyzer {
  const CompiledProgram& program;
  ProgramAnalysis result;
  std::unordered_map<const Value*, size_t> kept;  // variable -> bit

  void Block(StreamBlocker why) {
    if (result.stream_blocker == StreamBlocker::kNone) result.stream_blocker = why;
  }

  void Depend(FileDependence why, std::string_view name) {
    if (result.dependence != FileDependence::kNone) return;
    result.dependence = why;
    result.dependence_name = std::string(name);
  }

  // --- What the program assigns anywhere -------------------------------
  void Keep(const Value* v) {
    if (IsVariable(v)) kept.emplace(v, kept.size());
  }
  void FindAssigned(const ExprTerm* term) {
    for (; term != nullptr; term = term->next) {
      if (IsAssignedBy(*term)) Keep(term->operand);
      FindAssigned(term->operand);
      FindAssigned(term->sub);
    }
  }
  void FindAssigned(const ClassTerm* term) {
    for (; term != nullptr; term = term->next) {
      FindAssigned(term->operand);
      FindAssigned(term->sub);
    }
  }
  void FindAssigned(const Value* v) {
    if (v == nullptr) return;
    if (v->IsElementRef()) FindAssigned(v->element_index);
    if (!v->IsCall() || v->arguments == nullptr) return;
    for (const ExprTerm* t : v->arguments->terms) FindAssigned(t);
  }
  void FindAssigned(const Statement& st) {
    FindAssigned(st.expression);
    FindAssigned(st.replacement);
    FindAssigned(st.operand);
    FindAssigned(st.low);
    FindAssigned(st.high);
    for (const PatternElement* e = st.pattern; e != nullptr; e = e->next) {
      FindAssigned(e->subject);
      FindAssigned(e->min);
      FindAssigned(e->max);
      FindAssigned(e->classes);
      for (const Capture* c = e->captures; c != nullptr; c = c->next) Keep(c->target);
    }
  }

  // --- Reads, checked against what is surely assigned -------------------
  // Also notes the functions that ask for keys or make the program
  // file-dependent by themselves.
  void Read(const Value* v, const VariableSet& assigned) {
    if (v == nullptr) return;
    if (v->IsCall()) {
      Call(*v);
      if (v->arguments != nullptr)
        for (const ExprTerm* t : v->arguments->terms) Read(t, assigned);
      return;
    }
    if (v->IsElementRef()) {
      Read(v->element_index, assigned);
      return;
    }
    auto it = kept.find(v);
    if (it != kept.end() && !assigned[it->second]) Depend(FileDependence::kCarriedRead, v->name);
  }
  void Read(const ExprTerm* term, const VariableSet& assigned) {
    for (; term != nullptr; term = term->next) {
      if (!IsAssignedBy(*term)) Read(term->operand, assigned);
      Read(term->sub, assigned);
    }
  }
  void Read(const ClassTerm* term, const VariableSet& assigned) {
    for (; term != nullptr; term = term->next) {
      Read(term->operand, assigned);
      Read(term->sub, assigned);
    }
  }
  void Call(const Value& call) {
    const std::string_view name = call.name;
    if (name == "$input") result.reads_keys = true;
    if (name == "#system") {
      Depend(FileDependence::kRunsCommand, name);
      Block(StreamBlocker::kRunsCommand);
    }
    if (name == "#options") {
      Depend(FileDependence::kSetsOptions, name);
      Block(StreamBlocker::kSetsOptions);
    }
    if (name == "#open" || name == "#close") {
      Depend(FileDependence::kOpensWindow, name);
      Block(StreamBlocker::kOpensWindow);
    }
  }

  // Marks what an expression surely assigns once it has run.
  void Assign(const ExprTerm* term, VariableSet& assigned) {
    for (; term != nullptr; term = term->next) {
      if (IsAssignedBy(*term)) assigned[kept.at(term->operand)] = true;
      if (term->operand != nullptr && term->operand->IsCall() && term->operand->arguments)
        for (const ExprTerm* t : term->operand->arguments->terms) Assign(t, assigned);
      Assign(term->sub, assigned);
    }
  }

  // Checks the reads of one statement and gives what is assigned after it.
  VariableSet Step(const Statement& st, VariableSet assigned) {
    switch (st.kind & kStatementKindMask) {
      case kStatementTest:
        Read(st.expression, assigned);
        Assign(st.expression, assigned);
        break;
      case kStatementSearch: {
        if (st.kind & kSearchShow) result.reads_keys = true;
        Read(st.low, assigned);
        Read(st.high, assigned);
        VariableSet matched = assigned;
        for (const PatternElement* e = st.pattern; e != nullptr; e = e->next) {
          Read(e->subject, assigned);
          Read(e->min, assigned);
          Read(e->max, assigned);
          Read(e->classes, assigned);
          for (const Capture* c = e->captures; c != nullptr; c = c->next) {
            if (c->mode == kCaptureAppend) Read(c->target, assigned);
            if (IsVariable(c->target)) matched[kept.at(c->target)] = true;
          }
        }
        Read(st.replacement, matched);
        break;
      }
      case kStatementJump:
        if ((st.kind & kJumpSwitch) && (st.arg & kUnitMask) == kUnitVariable)
          Depend(FileDependence::kVariableWindow, st.operand ? st.operand->name : "");
        if (st.kind & kJumpSwitch) Block(StreamBlocker::kSwitchesWindow);
        if ((st.kind & kJumpPosition) && !MovesOnlyForward(st)) Block(StreamBlocker::kMovesBack);
        if (st.kind & (kJumpSwitch | kJumpPosition)) Read(st.operand, assigned);
        break;
      default:
        break;
    }
    if (st.kind & kStatementBreakpoint) result.reads_keys = true;
    return assigned;
  }

  void Run();
};

void Analyzer::Run() {
  std::unordered_map<const Statement*, size_t> index;
  std::vector<const Statement*> list;
  for (const Statement* st = program.first_statement; st != nullptr; st = st->next) {
    index.emplace(st, list.size());
    list.push_back(st);
  }
  for (const Statement* st : list) FindAssigned(*st);
  if (list.empty()) return;

  const size_t n = list.size();
  const size_t pass_end = n;  // a node of its own: the end of a pass
  const VariableSet all(kept.size(), true);
  std::vector<VariableSet> in(n + 1, all);
  std::vector<bool> reached(n + 1, false);
  in[0] = VariableSet(kept.size(), false);
  reached[0] = true;

  auto node = [&](const Statement* st) { return st == nullptr ? pass_end : index.at(st); };
  std::vector<size_t> pass_starts;
  pass_starts.push_back(node(program.start_statement ? program.start_statement
                                                     : program.first_statement));
  for (const Label* l = program.first_label; l != nullptr; l = l->next)
    if (std::string_view(l->name, l->nameLength) == "eof" && l->target != nullptr)
      pass_starts.push_back(node(l->target));

  // Where control goes from statement i.
  auto successors = [&](size_t i) {
    std::vector<size_t> out;
    if (i == pass_end) return pass_starts;
    const Statement& st = *list[i];
    const bool jump = (st.kind & kStatementKindMask) == kStatementJump;
    bool falls_through = true;
    if (jump && (st.kind & kJumpLabel)) {
      const bool conditional = (st.kind & (kJumpIfTrue | kJumpIfFalse)) != 0;
      const Label* label = st.label;
      uint16_t special = label != nullptr && label->special != 0 ? label->special : st.arg;
      if (label != nullptr && label->target != nullptr) {
        out.push_back(node(label->target));
        falls_through = conditional;
      } else if (special == kSpecialBegin || special == kSpecialEnd || special == kSpecialStop) {
        if (special == kSpecialBegin) out.push_back(0);
        if (special == kSpecialEnd) out.push_back(pass_end);
        falls_through = conditional;
      }
    }
    if (falls_through) out.push_back(node(st.next));
    return out;
  };

  // Must-assign: a node's set is the meet of what its predecessors give.
  std::vector<size_t> work{0};
  while (!work.empty()) {
    const size_t i = work.back();
    work.pop_back();
    const VariableSet out = i == pass_end ? in[i] : Step(*list[i], in[i]);
    for (size_t s : successors(i)) {
      VariableSet met = in[s];
      if (s == 0) met.assign(kept.size(), false);
      bool changed = !reached[s];
      for (size_t b = 0; b < met.size(); ++b) {
        const bool v = met[b] && out[b];
        if (v != met[b]) changed = true;
        met[b] = v;
      }
      reached[s] = true;
      if (changed) {
        in[s] = std::move(met);
        work.push_back(s);
      }
    }
  }
  // Statements no way reaches still say what they would call.
  for (size_t i = 0; i < n; ++i)
    if (!reached[i]) (void)Step(*list[i], all);
}

}  // namespace

const Value* ConstantReplacement(const ExprTerm* expression) {
  constexpr uint16_t kTermMarks =
      kTermPrecedenceMask | kTermParenthesised | kTermNegate | kTermComplement;
  if (expression == nullptr || !(expression->type & kValueString) ||
      (expression->type & kValueNumber))
    return nullptr;
  const Value* v = expression->operand;
  if (expression->next == nullptr && !(expression->op & kTermMarks) && v != nullptr &&
      v->IsString() && v->has_string && !v->IsNamed() && !v->IsCall() && !v->IsElementRef())
    return v;
  return nullptr;
}

Statement* LoneStringReplace(Statement* start) {
  if (start == nullptr || (start->kind & kStatementKindMask) != kStatementSearch ||
      start->next != nullptr)
    return nullptr;
  if ((start->arg & (kRangeLow | kRangeHigh)) || (start->kind & (kSearchShow | kStatementBreakpoint)))
    return nullptr;
  const PatternElement* e = start->pattern;
  if (e == nullptr || e->kind != kElementString || e->next != nullptr || e->captures != nullptr)
    return nullptr;
  const Value* s = e->subject;
  if (s == nullptr || !s->IsString() || !s->has_string || s->IsNamed() || s->IsCall() ||
      s->IsElementRef() || s->window_count != 0 || s->text.empty() || s->text.size() > kMaxMatch)
    return nullptr;
  return ConstantReplacement(start->replacement) != nullptr ? start : nullptr;
}

ProgramAnalysis AnalyzeProgram(const CompiledProgram& program) {
  Analyzer analyzer{program, {}, {}};
  analyzer.Run();
  return analyzer.result;
}

}  // namespace vdx
