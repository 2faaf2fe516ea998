// The manual pages: groff renders them without a warning, and they cover
// every option that the programs' --help lists, every exit status and the
// keys of the match prompt.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/help_options.h"
#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::HelpOptions;
using test::ProgramResult;
using test::RunProgram;
using test::ScratchDirectory;

const std::string kManDirectory = std::string(VDX_SOURCE_DIR) + "/man";

std::string Groff() {
  for (const char* path : {"/usr/bin/groff", "/usr/local/bin/groff", "/bin/groff"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "";
}

// The page's text with font escapes, quotes and macro names taken out, so
// ".BR /s: \fInn\fP" reads "/s: nn".
std::string PlainSource(const std::string& page) {
  std::string text = ScratchDirectory::Read(kManDirectory + "/" + page);
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '.') {
      size_t blank = line.find(' ');
      line = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') continue;
      if (line[i] == '\\' && i + 1 < line.size()) {
        char next = line[++i];
        if (next == 'f' && i + 1 < line.size()) ++i;  // \fB \fI \fP \fR
        else if (next == '-') out.push_back('-');
        else if (next == '(' && i + 2 < line.size()) i += 2;  // \(aq and the like
        continue;
      }
      out.push_back(line[i]);
    }
    out.push_back('\n');
  }
  return out;
}

TEST(ManPagesTest, GroffRendersThemWithoutWarnings) {
  const std::string groff = Groff();
  if (groff.empty()) GTEST_SKIP() << "groff is not installed";
  for (const char* page : {"vdxrts.1", "vdxpack.1"}) {
    ProgramResult result = RunProgram(groff, {"-ww", "-z", "-man", kManDirectory + "/" + page});
    EXPECT_EQ(result.status, 0) << page;
    EXPECT_EQ(result.err + result.out, "") << page;
  }
}

TEST(ManPagesTest, VdxrtsPageCoversOptionsKeysAndStatuses) {
  const std::string page = PlainSource("vdxrts.1");
  std::vector<std::string> options = HelpOptions(RunProgram(test::Vdxrts(), {"--help"}).out);
  ASSERT_GE(options.size(), 14u);
  for (const std::string& option : options) {
    EXPECT_NE(page.find(option), std::string::npos) << option << " is not in the man page";
  }
  for (const char* text : {"--help", "-h", "/?", "--version", "KEYS", "EXIT STATUS", "128+", "#exit_code"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
  for (char key : std::string("yadcvpqn")) {
    EXPECT_NE(page.find(std::string("\n") + key + "\n"), std::string::npos) << "key " << key;
  }
}

TEST(ManPagesTest, VdxpackPageCoversItsOptions) {
  const std::string page = PlainSource("vdxpack.1");
  for (const char* text : {"-o", "-o -", "--check", "-d", "--help", "--version", "EXIT STATUS"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace vdx
