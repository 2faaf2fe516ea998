// The compile-error listing printed by CompileProgram: per failing piece the
// message, its line and statement and an excerpt of the skipped text; then
// the undefined labels and the error count. Prints through PrintMessage.
#include "language/error_listing.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/messages.h"
#include "language/compiled_program.h"

namespace vdx {

void ReportPieceFailure(Status status, int line, int statement) {
  (void)PrintErrorMessage(status);
  // Both counters are 16 bits; shown unsigned so that a long program never
  // reports a negative line or statement.
  (void)PrintErrorText(ErrorMessages[0], static_cast<uint16_t>(line),
                       static_cast<uint16_t>(statement));
}

void ReportExcerpt(const char* excerpt, int length) {
  if (length <= 0) return;
  std::string text(excerpt, static_cast<size_t>(std::min(length, kMaxExcerptLength)));
  text += "\n\n";
  (void)PrintText(text);
}

void ReportUndefinedLabel(const Label& label) {
  (void)PrintErrorMessage(kErrUndefinedLabel, std::string_view(label.name, label.nameLength));
}

void ReportErrorCount(int count) {
  (void)PrintErrorMessage(kErrProgramErrors, static_cast<int16_t>(count));
}

}  // namespace vdx
