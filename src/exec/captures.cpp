// Capture assignments after a successful match: '>' stores an element's
// matched bytes (string variable) or its start position in the whole text
// (number variable); '>>' appends the bytes to a string variable. Called
// by the search statement; assigns through language/value.
#include "exec/captures.h"

#include <string>
#include <string_view>

#include "language/value.h"

namespace vdx {

Status AssignCaptures(const MatchText& text, PatternElement* element) {
  for (PatternElement* e = element; e != nullptr; e = e->next) {
    std::string_view piece(reinterpret_cast<const char*>(text.block) + e->matchStart,
                           e->matchLength);
    for (Capture* c = e->captures; c != nullptr; c = c->next) {
      Value* target = c->target;
      if (target == nullptr) continue;
      // A refused assignment (too long) leaves the variable as it was.
      if (c->mode == kCaptureAppend && target->IsString()) {
        std::string_view old;
        if (GetString(*target, &old) != kOk) continue;
        std::string joined;
        joined.reserve(old.size() + piece.size());
        joined.append(old).append(piece);
        (void)SetString(*target, joined);
      } else if (target->IsString()) {
        (void)SetString(*target, piece);
      } else {
        uint32_t position = static_cast<uint32_t>(text.cursor_position) +
                            static_cast<uint32_t>(e->matchStart) -
                            static_cast<uint32_t>(text.cursor_offset);
        (void)SetNumber(*target, static_cast<int32_t>(position));
      }
    }
  }
  return kOk;
}

}  // namespace vdx
