#include "text/text_file.h"

namespace vdx {

Status OpenText(TextBuffer&) { return kOk; }
Status BeginWrite(TextBuffer&) { return kOk; }
Status WriteText() { return kOk; }
Status FinishText(TextBuffer&) { return kOk; }
std::string BackupName(std::string_view name, std::string_view) { return std::string(name); }

}  // namespace vdx
