// Tests of the input file set expansion: path split, wildcard matcher and
// the directory walk over temporary trees.
#include "startup/file_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/run_state.h"
#include "host/directory_handle.h"
#include "startup/command_line.h"

namespace vdx {
namespace {

// SplitPath cuts after the last separator of either kind, so "a\b/c?.t" gives directory "a\b/"
// with its separator kept and name "c?.t". The flags tell which parts exist: 0x02, 0x04 and 0x08
// are set in exactly the rows that expect a drive, a directory and a name. In "1:x" the digit is
// no drive letter, so the whole text stays a name.
TEST(SplitPathTest, Table) {
  struct Case {
    const char* text;
    int16_t flags;
    const char* drive;
    const char* directory;
    const char* name;
  };
  const Case cases[] = {
      {"c:\\src\\*.c", 0x02 | 0x04 | 0x08 | 0x20 | 0x40, "c:", "\\src\\", "*.c"},
      {"a.txt", 0x08, "", "", "a.txt"},
      {"x:", 0x02, "x:", "", ""},
      {"src/*/", 0x04 | 0x20, "", "src/*/", ""},
      {"d:a\\b/c?.t", 0x02 | 0x04 | 0x08, "d:", "a\\b/", "c?.t"},
      {"1:x", 0x08, "", "", "1:x"},
  };
  for (const Case& c : cases) {
    std::string drive, directory, name;
    EXPECT_EQ(SplitPath(c.text, &drive, &directory, &name), c.flags) << c.text;
    EXPECT_EQ(drive, c.drive) << c.text;
    EXPECT_EQ(directory, c.directory) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
  }
}

// The result is -1 if one part alone is too long. A name may have 255 characters but not 256; in
// the last check the name is a single character, so the 4097-character directory causes the
// refusal.
TEST(SplitPathTest, TooLongPartsAreInvalid) {
  std::string drive, directory, name;
  EXPECT_EQ(SplitPath(std::string(256, 'n'), &drive, &directory, &name), -1);
  EXPECT_GT(SplitPath(std::string(255, 'n'), &drive, &directory, &name), 0);
  EXPECT_EQ(SplitPath(std::string(4096, 'd') + "/x", &drive, &directory, &name), -1);
}

TEST(MatchWildcardTest, Table) {
  struct Case {
    const char* text;
    const char* pattern;
    // 0 is a match, 1 means text was left when the pattern ended, 2 a differing character, and -1
    // that the text ran out while the pattern wanted more. A star whose literal never turns up
    // also gives -1, as it has searched to the end of the text.
    int result;
  };
  const Case cases[] = {
      {"a.txt", "*.txt", 0},
      {"A.TXT", "*.txt", 0},        // case folded
      {"a.txt", "a.txt", 0},
      {"a.txtx", "a.txt", 1},       // pattern ended first
      {"b.txt", "a.txt", 2},
      {"a.tx", "a.txt", -1},        // text ended first
      {"readme", "readme.*", 0},    // no extension matches name.*
      {"readme.md", "readme.*", 0},
      {"readme", "*.*", 0},
      {"xabc.txt", "*abc.txt", 0},
      {"abd.txt", "*abc.txt", -1},  // the literal never completes
      {"x.c", "*.txt", -1},
      {"abc", "a?c", 0},
      {"a.c", "a?c", 0},            // ? matches a dot
      {"src\\a\\", "src\\*\\", 0},
      {"src/a/", "src\\*\\", 0},    // both separators alike
      {"src/a/b/", "src/*/", 0},    // * crosses separators
      {"src/", "src/*/", -1},       // a deeper directory may match
      {"other/", "src/*/", 2},
      {"", "", 0},
      {"x", "", 1},
      {"", "*", 0},
      {"ab", "*?", 0},
      {"", "?", -1},
      {"dir/", "dir.*/", 0},        // .* before a separator
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.result)
        << c.text << " ~ " << c.pattern;
}

// A temporary directory tree; removed at the end.
class FileSetWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and is
    // copied to root_ only after the call.
    char templ[] = "/tmp/vdx_fileset_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    ResetRunState();
    ResetCommandLine();
    ResetFileSet();
  }
  void TearDown() override {
    std::string cmd = "chmod -R u+w '" + root_ + "' && rm -rf '" + root_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    ResetCommandLine();
    ResetFileSet();
    ResetRunState();
  }
  void File(const std::string& rel) {
    std::ofstream(root_ + "/" + rel) << "x";
  }
  void Dir(const std::string& rel) { ASSERT_EQ(mkdir((root_ + "/" + rel).c_str(), 0755), 0); }

  // Queues an input as if the user had typed it with a drive. input_count has to grow with each
  // input entry, because the walk counts it down again as it consumes the entries.
  void AddInput(const std::string& rel) {
    FileSetEntry e;
    e.kind = kEntryInput;
    e.text = "c:" + root_ + "/" + rel;
    e.flags = kEntryHasDrive | kEntryUserDrive;
    g_command_line.entries.push_back(e);
    ++g_command_line.input_count;
  }
  // An exclude acts on the inputs queued after it, until a reset entry, so the order of the Add
  // calls matters.
  void AddExclude(const std::string& pattern) {
    FileSetEntry e;
    e.kind = kEntryExclude;
    e.text = pattern;
    g_command_line.entries.push_back(e);
  }
  void AddReset() {
    FileSetEntry e;
    e.kind = kEntryResetExcludes;
    g_command_line.entries.push_back(e);
  }
  // A depth entry has no text; its flags field carries the number of levels to descend. 0 stays in
  // the start directory and 1 adds its direct subdirectories.
  void AddDepth(uint8_t depth) {
    FileSetEntry e;
    e.kind = kEntryDepth;
    e.flags = depth;
    g_command_line.entries.push_back(e);
  }

  // Every file of every specification, relative to the root; one "|" ends
  // each specification.
  std::string Walk() {
    std::string out;
    while (NextSpecification() == 0) {
      // kNotYet is neither a file nor the end, so it just goes round again. The guard turns a walk
      // that never reports kExhausted into a failed comparison instead of a hang.
      for (int guard = 0; guard < 100000; ++guard) {
        NextFileResult r = NextFile();
        if (r == NextFileResult::kExhausted) break;
        if (r == NextFileResult::kFound) {
          std::string prefix = "c:" + root_ + "/";
          EXPECT_EQ(g_file_set.path.compare(0, prefix.size(), prefix), 0);
          out += g_file_set.path.substr(prefix.size()) + " ";
        }
      }
      // Written even when nothing was found, so an empty specification shows up as a bare bar.
      out += "|";
    }
    return out;
  }

  void BuildTree() {
    File("b.TXT");
    File("a.txt");
    File("c.doc");
    File(".h.txt");
    File("readme");
    Dir("sub");
    File("sub/d.txt");
    Dir("sub/deep");
    File("sub/deep/e.txt");
    Dir("Sub2");
    File("Sub2/f.txt");
    Dir(".hid");
    File(".hid/g.txt");
  }

  std::string root_;
};

// A directory's own files come before its subdirectories, and each subtree is finished before the
// next begins. Folding case puts "sub" before "Sub2"; plain byte order would put the capital
// first.
TEST_F(FileSetWalkTest, DepthOrderAndCaseFoldedSort) {
  BuildTree();
  AddDepth(0);
  AddInput("*.txt");
  AddDepth(1);
  AddInput("*.txt");
  AddDepth(99);
  AddInput("*.txt");
  EXPECT_EQ(Walk(),
            "a.txt b.TXT |"
            "a.txt b.TXT sub/d.txt Sub2/f.txt |"
            "a.txt b.TXT sub/d.txt sub/deep/e.txt Sub2/f.txt |");
  // The walk uses up the command line, so a second walk needs its entries queued again.
  EXPECT_TRUE(g_command_line.entries.empty());
  EXPECT_EQ(g_command_line.input_count, 0);
}

// A literal name looked up ahead (to tell whether files still being
// written can touch it) is expanded from that lookup, in the directory it
// was looked up in: one lookup serves the check and the act. A look-ahead
// dropped, or made for another entry, is not used.
TEST_F(FileSetWalkTest, LiteralNameLookedUpAheadIsExpandedFromThatLookup) {
  File("a.txt");
  File("b.txt");
  AddInput("a.txt");
  AddInput("b.txt");
  AddInput("b.txt");
  const std::string directory = "c:" + root_ + "/";
  const auto expand = [&]() {
    std::string out;
    EXPECT_EQ(NextSpecification(), 0);
    for (NextFileResult r; (r = NextFile()) != NextFileResult::kExhausted;)
      if (r == NextFileResult::kFound) out += g_file_set.found_name + " ";
    return out + "|";
  };
  DirectoryEntry found;
  FileIdentity identity;
  ASSERT_EQ(LookUpLiteralNameAhead(g_command_line.entries[0], directory, "a.txt", &found,
                                   &identity),
            kOk);
  EXPECT_TRUE(found.status.exists);
  EXPECT_TRUE(identity.known);
  ASSERT_EQ(::unlink((root_ + "/a.txt").c_str()), 0);
  EXPECT_EQ(expand(), "a.txt |");  // what the lookup found, not looked up again

  ASSERT_EQ(LookUpLiteralNameAhead(g_command_line.entries[1], directory, "b.txt", &found,
                                   &identity),
            kOk);
  ForgetLiteralLookAhead();
  ASSERT_EQ(::unlink((root_ + "/b.txt").c_str()), 0);
  EXPECT_EQ(expand(), "|");

  File("b.txt");
  ASSERT_EQ(LookUpLiteralNameAhead(g_command_line.entries[0], directory, "b.txt", &found,
                                   &identity),
            kOk);
  ASSERT_EQ(::unlink((root_ + "/b.txt").c_str()), 0);
  EXPECT_EQ(expand(), "|");  // the look-ahead was another entry's
}

// The depth follows the input here, yet it applies, because no depth entry stands before that
// input.
TEST_F(FileSetWalkTest, DepthWithoutEntryBeforeTakesLastOnCommandLine) {
  BuildTree();
  AddInput("*.txt");
  AddDepth(1);
  EXPECT_EQ(Walk(), "a.txt b.TXT sub/d.txt Sub2/f.txt |");
  ResetCommandLine();
  ResetFileSet();
  AddInput("*.txt");  // no /s at all: the start directory only
  EXPECT_EQ(Walk(), "a.txt b.TXT |");
}

TEST_F(FileSetWalkTest, NamePatterns) {
  BuildTree();
  File("xabc.txt");
  File("abd.txt");
  AddInput("readme.*");
  AddInput("*abc.txt");
  AddInput("?.doc");
  AddInput("nothing.*");
  EXPECT_EQ(Walk(), "readme |xabc.txt |c.doc ||");
}

// Depth counts from the directory the wildcard matched, not from the root: depth 0 already lists
// sub/d.txt, and depth 1 reaches sub/deep. The root's own a.txt has no directory for the star and
// is left out.
TEST_F(FileSetWalkTest, WildcardDirectory) {
  BuildTree();
  AddDepth(0);
  AddInput("*/*.txt");
  AddDepth(1);
  AddInput("*/*.txt");
  EXPECT_EQ(Walk(), "sub/d.txt Sub2/f.txt |sub/d.txt sub/deep/e.txt Sub2/f.txt |");
}

TEST_F(FileSetWalkTest, ExcludesAndReset) {
  BuildTree();
  AddDepth(99);
  AddExclude("*.doc");
  AddExclude("*/deep/");
  AddInput("*.*");
  AddReset();
  AddInput("*.*");
  EXPECT_EQ(Walk(),
            "a.txt b.TXT readme sub/d.txt Sub2/f.txt |"
            "a.txt b.TXT c.doc readme sub/d.txt sub/deep/e.txt Sub2/f.txt |");
}

// "sub/deep/" does not itself end in "/sub/", so e.txt is missing only because the walk never
// enters sub. Sub2 stays, since the pattern wants a separator where the name has "2".
TEST_F(FileSetWalkTest, ExcludeByDirectoryPrunesSubtree) {
  BuildTree();
  AddDepth(99);
  AddExclude("*/sub/");
  AddInput("*.txt");
  EXPECT_EQ(Walk(), "a.txt b.TXT Sub2/f.txt |");
}

TEST_F(FileSetWalkTest, AttributeFilters) {
  BuildTree();
  File("ro.txt");
  ASSERT_EQ(chmod((root_ + "/ro.txt").c_str(), 0444), 0);
  AddDepth(99);
  AddInput("*.txt");
  g_run.required_attributes = kAttrReadOnly;
  EXPECT_EQ(Walk(), "ro.txt |");

  ResetCommandLine();
  ResetFileSet();
  // The required bit must be cleared before the same bit is excluded, or no file could pass both
  // filters.
  g_run.required_attributes = 0;
  g_run.excluded_attributes = kAttrReadOnly | kAttrHidden | kAttrSystem;
  AddInput("*.txt");
  EXPECT_EQ(Walk(), "a.txt b.TXT |");

  // /a: everything, hidden files and directories included.
  ResetCommandLine();
  ResetFileSet();
  g_run.excluded_attributes = 0;
  AddDepth(99);
  AddInput("*.txt");
  // The dot sorts before letters, so .h.txt leads the files and .hid leads the directories.
  EXPECT_EQ(Walk(), ".h.txt a.txt b.TXT ro.txt .hid/g.txt sub/d.txt sub/deep/e.txt Sub2/f.txt |");

  // Only hidden files: /a:!h
  ResetCommandLine();
  ResetFileSet();
  // excluded_attributes is still 0 from the walk before, so hidden files can pass. With no depth
  // entry, .hid/g.txt is out of reach.
  g_run.required_attributes = kAttrHidden;
  AddInput("*.txt");
  EXPECT_EQ(Walk(), ".h.txt |");
}

TEST_F(FileSetWalkTest, BinaryAttributeReadsTheFirstBlockOnly) {
  // The length is given because the text holds NUL bytes, at which a plain literal would be cut.
  // Four of its seven bytes are text, about 57 percent, well under the 95 needed.
  std::ofstream(root_ + "/bin.txt", std::ios::binary) << std::string("ab\0\0\1cd", 7);
  std::ofstream(root_ + "/empty.txt");
  // Text in the first 3072 bytes, binary after them: text.
  std::ofstream(root_ + "/late.txt", std::ios::binary)
      << std::string(3072, 'a') + std::string(3072, '\0');
  // 95 text bytes in 100 is text, 94 is binary.
  std::ofstream(root_ + "/p95.txt", std::ios::binary) << std::string(95, 'a') + std::string(5, '\0');
  std::ofstream(root_ + "/p94.txt", std::ios::binary) << std::string(94, 'a') + std::string(6, '\0');
  File("plain.txt");
  // A FIFO is never opened to be judged (it would block): not binary.
  ASSERT_EQ(mkfifo((root_ + "/pipe.txt").c_str(), 0644), 0);
  // The third row differs from the first only by kAttrSystem, and that alone removes the FIFO from
  // the list.
  struct Case {
    uint8_t required, excluded;
    const char* listed;
  };
  const Case cases[] = {
      {0, kAttrBinary, "empty.txt late.txt p95.txt pipe.txt plain.txt |"},
      {kAttrBinary, 0, "bin.txt p94.txt |"},
      {0, kAttrBinary | kAttrSystem, "empty.txt late.txt p95.txt plain.txt |"},
  };
  for (const Case& c : cases) {
    // Each row needs fresh entries, because the walk before it consumed its own.
    ResetCommandLine();
    ResetFileSet();
    g_run.required_attributes = c.required;
    g_run.excluded_attributes = c.excluded;
    AddInput("*.txt");
    EXPECT_EQ(Walk(), c.listed) << int(c.required) << " " << int(c.excluded);
  }
}

// A link to a file is listed like a file, but a link to a directory is skipped; otherwise sub's
// files would appear a second time under link/.
TEST_F(FileSetWalkTest, SymlinkedDirectoryIsNotEntered) {
  BuildTree();
  ASSERT_EQ(symlink((root_ + "/sub").c_str(), (root_ + "/link").c_str()), 0);
  ASSERT_EQ(symlink((root_ + "/a.txt").c_str(), (root_ + "/l.txt").c_str()), 0);
  AddDepth(99);
  AddInput("*.txt");
  EXPECT_EQ(Walk(), "a.txt b.TXT l.txt sub/d.txt sub/deep/e.txt Sub2/f.txt |");
}

// The walk takes each file's kind and identity from the directory listing
// where that is exact; a host that gives every kind as unknown falls back
// to a status call per entry, and both walks find the same files, each
// with the identity a status call gives (what the record of files reached
// relies on), links and FIFOs included.
TEST_F(FileSetWalkTest, ListingKindsGivenOrUnknownFindTheSameFiles) {
  BuildTree();
  ASSERT_EQ(symlink((root_ + "/sub").c_str(), (root_ + "/link").c_str()), 0);
  ASSERT_EQ(symlink((root_ + "/a.txt").c_str(), (root_ + "/l.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((root_ + "/pipe.txt").c_str(), 0644), 0);
  std::string walks[2];
  for (bool unknown : {false, true}) {
    g_listing_settings.entry_kinds_unknown = unknown;
    ResetCommandLine();
    ResetFileSet();
    g_run.excluded_attributes = kAttrHidden;  // the FIFO is a system file
    AddDepth(99);
    AddInput("*.txt");
    std::string& out = walks[unknown ? 1 : 0];
    while (NextSpecification() == 0) {
      NextFileResult r;
      while ((r = NextFile()) != NextFileResult::kExhausted) {
        if (r != NextFileResult::kFound) continue;
        out += g_file_set.path.substr(root_.size() + 3) + " ";
        struct stat st;
        ASSERT_EQ(lstat(g_file_set.path.substr(2).c_str(), &st), 0);
        const ListedFile& listed = FoundFileListing();
        EXPECT_EQ(listed.is_link, S_ISLNK(st.st_mode)) << g_file_set.path;
        if (!listed.is_link) {
          EXPECT_EQ(listed.device, static_cast<uint64_t>(st.st_dev)) << g_file_set.path;
          EXPECT_EQ(listed.inode, static_cast<uint64_t>(st.st_ino)) << g_file_set.path;
        }
      }
    }
  }
  g_listing_settings = ListingSettings{};
  EXPECT_EQ(walks[0], "a.txt b.TXT l.txt pipe.txt sub/d.txt sub/deep/e.txt Sub2/f.txt ");
  EXPECT_EQ(walks[1], walks[0]);
}

TEST_F(FileSetWalkTest, BudgetOfHundredNames) {
  // Starting at 1000 keeps every number at four digits, so name order equals numeric order and
  // d1249 is visited last.
  for (int i = 0; i < 250; ++i) Dir("d" + std::to_string(1000 + i));
  File("d1249/hit.txt");
  AddDepth(1);
  AddInput("*.txt");
  ASSERT_EQ(NextSpecification(), 0);
  int not_yet = 0;
  NextFileResult r;
  // NextFile is called directly because Walk would swallow the kNotYet results counted here. Each
  // one hands control back after 100 names with the walk still open: 250 names make 100, 100 and a
  // last 50 that ends in the hit.
  while ((r = NextFile()) == NextFileResult::kNotYet) {
    EXPECT_EQ(g_file_set.found, 0);
    EXPECT_GE(g_file_set.level, 0);
    ++not_yet;
  }
  ASSERT_EQ(r, NextFileResult::kFound);
  EXPECT_EQ(not_yet, 2);  // 250 subdirectories: two full budgets, then the hit
  EXPECT_EQ(g_file_set.path, "c:" + root_ + "/d1249/hit.txt");
  EXPECT_EQ(NextFile(), NextFileResult::kExhausted);
  EXPECT_EQ(g_file_set.level, -1);
}

TEST_F(FileSetWalkTest, StopSearchEndsTheWalk) {
  BuildTree();
  AddDepth(99);
  AddInput("*.txt");
  ASSERT_EQ(NextSpecification(), 0);
  ASSERT_EQ(NextFile(), NextFileResult::kFound);
  // b.TXT and the subdirectories are still to come, yet the next call must report the end.
  g_run.stop_search = 1;
  EXPECT_EQ(NextFile(), NextFileResult::kExhausted);
}

TEST_F(FileSetWalkTest, DisplayPathDropsAddedDrive) {
  File("a.txt");
  ASSERT_EQ(chdir(root_.c_str()), 0);
  FileSetEntry e;
  e.kind = kEntryInput;
  e.text = "c:a.txt";
  // Without kEntryUserDrive the drive counts as added by the program: path keeps "c:" and
  // DisplayPath leaves it out.
  e.flags = kEntryHasDrive;
  g_command_line.entries.push_back(e);
  ASSERT_EQ(NextSpecification(), 0);
  ASSERT_EQ(NextFile(), NextFileResult::kFound);
  EXPECT_EQ(g_file_set.path, "c:a.txt");
  EXPECT_EQ(DisplayPath(), "a.txt");
  // Leaves the temporary tree before TearDown deletes it, so later tests do not start in a removed
  // directory.
  ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
}  // namespace vdx
