// Runs every command block of README.md and docs/vdxrts.md as a user who
// follows them would, and checks what the text says of each.
//
// The convention of these two documents:
//   - Every code block is fenced; indented code blocks and fences without a
//     tag are refused, so that no command can slip past this test.
//   - ```sh blocks hold commands a user types (no "$ " prompts). They run
//     verbatim with `sh -e`, in document order, in a scratch directory that
//     holds a fresh copy of examples/ as `examples/` (as the repository
//     root does), with the built vdxrts and vdxpack first on PATH and an
//     empty standard input (a block pipes its own keys), HOME in the
//     scratch directory and a git identity. The working directory carries
//     over from one block to the next of a document.
//   - ```text blocks are not run: syntax with placeholders, output, file
//     contents, and the make targets that build this project (make test
//     runs this test itself).
//   - The line right before an sh fence may say what the block does:
//       <!-- expect: status=N changed=PATH,... unchanged=PATH,... created=PATH,... -->
//     status (default 0) is the block's exit status; changed files exist
//     before and differ after, unchanged ones keep their bytes, created ones
//     appear. Paths are relative to the directory the block starts in.
//   - A text block right after the line <!-- contents: PATH --> shows the
//     whole file PATH as the sh blocks before it left it (PATH relative to
//     the directory the last of them ended in).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"
#include "support/timed_run.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::ProgramResult;
using test::ScratchDirectory;

struct Expectation {
  int status = 0;
  std::vector<std::string> changed, unchanged, created;
};

struct CommandBlock {
  int line = 0;  // of the opening fence
  std::string text;
  Expectation expect;
  std::string contents_of;  // a text block showing this file; not run
};

// <!-- contents: PATH -->
std::string ParseContentsLine(const std::string& line) {
  const std::string open = "<!-- contents: ";
  if (line.rfind(open, 0) != 0) return "";
  std::string path = line.substr(open.size(), line.find(" -->") - open.size());
  return path;
}

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// <!-- expect: key=value ... -->
bool ParseExpectation(const std::string& line, Expectation* expect) {
  const std::string open = "<!-- expect:";
  if (line.rfind(open, 0) != 0) return false;
  size_t close = line.find("-->");
  std::stringstream words(line.substr(open.size(), close - open.size()));
  for (std::string word; words >> word;) {
    size_t equals = word.find('=');
    std::string key = word.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (key == "status") expect->status = std::atoi(value.c_str());
    else if (key == "changed") expect->changed = SplitList(value);
    else if (key == "unchanged") expect->unchanged = SplitList(value);
    else if (key == "created") expect->created = SplitList(value);
    else ADD_FAILURE() << "unknown expectation " << key << " in: " << line;
  }
  return true;
}

bool IsListItem(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  std::string rest = text.substr(start);
  if (rest.rfind("- ", 0) == 0 || rest.rfind("* ", 0) == 0) return true;
  size_t digits = rest.find_first_not_of("0123456789");
  return digits != 0 && digits != std::string::npos && rest.compare(digits, 2, ". ") == 0;
}

std::vector<CommandBlock> ReadCommandBlocks(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<CommandBlock> blocks;
  std::string line, previous;
  bool inside = false, running = false, in_list = false;
  int number = 0;
  CommandBlock block;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (inside) {
        inside = false;
        if (running || !block.contents_of.empty()) blocks.push_back(block);
      } else {
        inside = true;
        std::string tag = line.substr(3);
        EXPECT_TRUE(tag == "sh" || tag == "text")
            << path << " line " << number << ": a fence is tagged sh (run) or text (not run), not \"" << tag << "\"";
        running = tag == "sh";
        block = CommandBlock{};
        block.line = number;
        if (running) ParseExpectation(previous, &block.expect);
        else block.contents_of = ParseContentsLine(previous);
      }
    } else if (inside) {
      block.text += line + "\n";
    } else {
      const bool blank = line.find_first_not_of(" \t") == std::string::npos;
      if (IsListItem(line)) in_list = true;
      else if (!blank && line[0] != ' ') in_list = false;
      const bool indented = line.rfind("    ", 0) == 0 || line.rfind("\t", 0) == 0;
      EXPECT_FALSE(indented && !blank && previous.find_first_not_of(" \t") == std::string::npos && !in_list)
          << path << " line " << number << ": an indented code block; fence it as sh or text";
    }
    previous = line;
  }
  EXPECT_FALSE(inside) << path << ": a fence is not closed";
  return blocks;
}

// Contents of the files a block names, or nothing for a file that is not there.
std::map<std::string, std::string> Snapshot(const std::string& start, const Expectation& e) {
  std::map<std::string, std::string> files;
  for (const auto* list : {&e.changed, &e.unchanged, &e.created}) {
    for (const std::string& name : *list) {
      std::string file = start + "/" + name;
      if (ScratchDirectory::Exists(file)) files[name] = ScratchDirectory::Read(file);
    }
  }
  return files;
}

void RunDocument(const std::string& name, size_t least_blocks) {
  const std::string path = std::string(VDX_SOURCE_DIR) + "/" + name;
  std::vector<CommandBlock> blocks = ReadCommandBlocks(path);
  EXPECT_GE(blocks.size(), least_blocks) << name;
  ScratchDirectory work, control;
  std::string copy = "cp -R '" + std::string(VDX_SOURCE_DIR) + "/examples' '" + work.path() + "/examples'";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  const std::string runner = control.Write("runner.sh",
                                           "cd \"$START\" || exit 97\n"
                                           "trap 'pwd > \"$CWD_FILE\"' EXIT\n"
                                           "set -e\n"
                                           ". \"$BLOCK\"\n");
  const char* path_now = std::getenv("PATH");
  std::string start = work.path();
  for (const CommandBlock& block : blocks) {
    SCOPED_TRACE(name + " line " + std::to_string(block.line) + ":\n" + block.text);
    if (!block.contents_of.empty()) {
      EXPECT_EQ(ScratchDirectory::Read(start + "/" + block.contents_of), block.text) << block.contents_of;
      continue;
    }
    std::map<std::string, std::string> before = Snapshot(start, block.expect);
    ::unlink((control / "cwd").c_str());
    ProgramOptions options;
    options.directory = start;
    options.environment = {{"PATH", std::string(VDX_BINARY_DIR) + ":" + (path_now ? path_now : "/usr/bin:/bin")},
                           {"START", start},
                           {"CWD_FILE", control / "cwd"},
                           {"BLOCK", control.Write("block.sh", block.text)},
                           {"HOME", work.path()},
                           // A user who follows a git example has an identity.
                           {"GIT_AUTHOR_NAME", "Docs Reader"},
                           {"GIT_AUTHOR_EMAIL", "reader@example.org"},
                           {"GIT_COMMITTER_NAME", "Docs Reader"},
                           {"GIT_COMMITTER_EMAIL", "reader@example.org"},
                           {"GIT_CONFIG_NOSYSTEM", "1"}};
    ProgramResult run = test::RunTimed("/bin/sh", {runner}, options);
    EXPECT_EQ(run.status, block.expect.status) << run.out << run.err;
    std::map<std::string, std::string> after = Snapshot(start, block.expect);
    for (const std::string& file : block.expect.changed) {
      EXPECT_TRUE(before.count(file) != 0) << file << " should be there before";
      EXPECT_TRUE(after.count(file) != 0 && after[file] != before[file]) << file << " should have changed";
    }
    for (const std::string& file : block.expect.unchanged) {
      EXPECT_TRUE(before.count(file) != 0 && after.count(file) != 0 && after[file] == before[file])
          << file << " should be as it was";
    }
    for (const std::string& file : block.expect.created) {
      EXPECT_TRUE(before.count(file) == 0 && after.count(file) != 0) << file << " should be created";
    }
    std::string next = ScratchDirectory::Read(control / "cwd");
    if (!next.empty() && next.back() == '\n') next.pop_back();
    if (!next.empty()) start = next;
  }
}

// A reader meets a one-liner, a filter and a preview first, before any
// packing step: the README's first command blocks, on its first screen.
TEST(DocsCommandsTest, TheReadmeOpensWithAOneLinerAFilterAndAPreview) {
  std::vector<CommandBlock> blocks = ReadCommandBlocks(std::string(VDX_SOURCE_DIR) + "/README.md");
  std::vector<std::string> first;
  for (const CommandBlock& block : blocks) {
    if (block.contents_of.empty() && block.line <= 60) first.push_back(block.text);
  }
  ASSERT_GE(first.size(), 3u);
  EXPECT_NE(first[0].find("vdxrts /e:"), std::string::npos) << first[0];
  EXPECT_NE(first[1].find("| vdxrts "), std::string::npos) << first[1];
  EXPECT_NE(first[1].find(" - "), std::string::npos) << first[1];
  EXPECT_NE(first[2].find(" /u:"), std::string::npos) << first[2];
  for (const std::string& text : first) EXPECT_EQ(text.find("vdxpack"), std::string::npos) << text;
}

TEST(DocsCommandsTest, EveryCommandOfTheReadmeRuns) { RunDocument("README.md", 4); }

TEST(DocsCommandsTest, EveryCommandOfTheVdxrtsGuideRuns) { RunDocument("docs/vdxrts.md", 2); }

}  // namespace
}  // namespace vdx
