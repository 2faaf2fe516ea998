// Command line (stub).
#include "startup/command_line.h"

namespace vdx {

CommandLine g_command_line;

void ResetCommandLine() { g_command_line = CommandLine{}; }

int ParseCommandLine(int, char**) { return -1; }

std::optional<std::string> FindFile(std::string_view) { return std::nullopt; }

std::vector<std::string> SplitParameterText(std::string_view) { return {}; }

const char* const kUsageText = "";

}  // namespace vdx
