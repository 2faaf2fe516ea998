// The options that a --help text lists at the start of its option lines
// ("  /s, /s:nn   ..." gives /s and /s:), for the tests that check the man
// page and the completion against the help.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace vdx::test {

inline std::vector<std::string> HelpOptions(const std::string& help) {
  std::vector<std::string> options;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  /", 0) != 0) continue;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word[0] != '/') break;
      if (word.back() == ',') word.pop_back();
      size_t colon = word.find(':');
      options.push_back(colon == std::string::npos ? word : word.substr(0, colon + 1));
    }
  }
  return options;
}

}  // namespace vdx::test
