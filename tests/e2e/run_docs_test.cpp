// Runs every example of docs/language.md and checks the results the guide
// shows. An example starts at a fenced block tagged "program" and owns the
// blocks that follow it up to the next program block:
//   input        the text of input.txt, the file the program runs over;
//   file NAME    another file created in the run's directory;
//   output       input.txt after the run;  output NAME  another file after;
//   display      what the run printed (its display output and messages);
//   keys         the keys typed during the run (the block's last line end
//                is not a key).
// "-n" after the tag drops the block's last line end (a text without one).
// Each example is packed with vdxpack and run by vdxrts in batch mode with
// the display output switched on and no backups.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"
#include "support/timed_run.h"

namespace vdx {
namespace {

using test::ProgramOptions;
using test::ProgramResult;
using test::RunProgram;
using test::ScratchDirectory;

struct Block {
  std::string tag;   // program, input, file, output, display
  std::string name;  // file name for file and output blocks
  std::string text;
  bool strip_line_end = false;
};

struct Example {
  int line = 0;  // of the program block in the guide
  std::string program;
  std::string input;
  bool has_input = false;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::pair<std::string, std::string>> outputs;  // name, expected text
  bool has_display = false;
  std::string display;
  std::string keys;
};

std::vector<Example> ReadExamples(const std::string& path) {
  std::ifstream in(path);
  std::vector<Example> examples;
  std::string line;
  int number = 0;
  bool inside = false;
  bool wanted = false;
  Block block;
  int block_line = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (!inside) {
        inside = true;
        std::istringstream words(line.substr(3));
        block = Block{};
        words >> block.tag;
        bool strip = false;
        for (std::string word; words >> word;) {
          if (word == "-n") strip = true;
          else block.name = word;
        }
        block.strip_line_end = strip;
        block_line = number;
        wanted = block.tag == "program" || block.tag == "input" || block.tag == "file" ||
                 block.tag == "output" || block.tag == "display" ||
                 block.tag == "keys";
        continue;
      }
      inside = false;
      if (!wanted) continue;
      if (block.strip_line_end && !block.text.empty()) block.text.pop_back();
      if (block.tag == "program") {
        examples.push_back(Example{});
        examples.back().line = block_line;
        examples.back().program = block.text;
        continue;
      }
      if (examples.empty()) {
        ADD_FAILURE() << "line " << block_line << ": a " << block.tag << " block before any program";
        continue;
      }
      Example& e = examples.back();
      if (block.tag == "input") {
        e.input = block.text;
        e.has_input = true;
      } else if (block.tag == "file") {
        e.files.emplace_back(block.name, block.text);
      } else if (block.tag == "keys") {
        e.keys = block.text.substr(0, block.text.size() - 1);
      } else if (block.tag == "output") {
        e.outputs.emplace_back(block.name.empty() ? "input.txt" : block.name, block.text);
      } else {
        e.display = block.text;
        e.has_display = true;
      }
      continue;
    }
    if (inside) block.text += line + "\n";
  }
  EXPECT_FALSE(inside) << "unclosed block at line " << block_line;
  return examples;
}

// The run's screen output without the blank lines the run starts with and
// the name of the input file that the driver prints before the program's
// own output (no example's display starts with a blank line).
std::string DisplayOf(std::string out) {
  out.erase(0, out.find_first_not_of('\n') == std::string::npos ? out.size()
                                                                  : out.find_first_not_of('\n'));
  if (out.rfind("input.txt", 0) == 0) out.erase(0, 9);
  if (out == "\n") out.clear();
  return out;
}

TEST(RunDocsTest, EveryExampleOfTheLanguageGuideGivesItsOutput) {
  std::vector<Example> examples = ReadExamples(std::string(VDX_SOURCE_DIR) + "/docs/language.md");
  ASSERT_GT(examples.size(), 20u);
  for (const Example& e : examples) {
    SCOPED_TRACE("docs/language.md line " + std::to_string(e.line) + ":\n" + e.program);
    EXPECT_TRUE(e.has_display || !e.outputs.empty()) << "an example without a result";
    ScratchDirectory dir;
    ProgramResult packed =
        RunProgram(test::Vdxpack(), {dir.Write("p.vdx", e.program), "-o", dir / "p.vdp"});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    std::vector<std::string> args = {"/f:p.vdp", "/nologo", "/p:b", "/p:+so", "/bn"};
    if (e.has_input) {
      dir.Write("input.txt", e.input);
      args.push_back("input.txt");
    }
    for (const auto& [name, text] : e.files) dir.Write(name, text);
    ProgramOptions options;
    options.directory = dir.path();
    options.input = e.keys;
    ProgramResult run = test::RunTimed(test::Vdxrts(), args, options);
    EXPECT_NE(run.status, 124) << "the example did not end";
    for (const auto& [name, text] : e.outputs) {
      EXPECT_EQ(ScratchDirectory::Read(dir / name), text) << name << "\n" << run.out;
    }
    if (e.has_display) {
      EXPECT_EQ(DisplayOf(run.out), e.display);
    }
  }
}

}  // namespace
}  // namespace vdx
