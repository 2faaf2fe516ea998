// The global compiled program, its record makers and the label lookups.
// Used by the parser while compiling and by the run loop afterwards. Owns
// every record in deques so that pointers stay valid for the whole run.
#include "language/compiled_program.h"

#include <cstring>

#include "language/value.h"

namespace vdx {

CompiledProgram g_program;

void ResetCompiledProgram() {
  g_program = CompiledProgram{};
  ResetValues();
}

Statement* NewStatement() { return &g_program.statements.emplace_back(); }
ExprTerm* NewExprTerm() { return &g_program.terms.emplace_back(); }
PatternElement* NewPatternElement() { return &g_program.elements.emplace_back(); }
ClassTerm* NewClassTerm() { return &g_program.class_terms.emplace_back(); }
Capture* NewCapture() { return &g_program.captures.emplace_back(); }
CallArguments* NewCallArguments() { return &g_program.arguments.emplace_back(); }

Label* FindLabel(const char* name, uint16_t length) {
  for (Label* label = g_program.first_label; label != nullptr; label = label->next)
    if (label->nameLength == length && std::memcmp(label->name, name, length) == 0) return label;
  return nullptr;
}

Label* LabelFor(const char* name, uint16_t length) {
  if (Label* label = FindLabel(name, length)) return label;
  Label* label = &g_program.labels.emplace_back();
  label->name = name;
  label->nameLength = length;
  if (g_program.last_label != nullptr)
    g_program.last_label->next = label;
  else
    g_program.first_label = label;
  g_program.last_label = label;
  return label;
}

}  // namespace vdx
