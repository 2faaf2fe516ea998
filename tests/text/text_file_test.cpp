// Tests of loading and writing file texts on a scratch directory: the
// backup and save-as cases, kept permission bits, links written through to
// their targets, refused sizes and a write that fails half-way.
#include "text/text_file.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/run_state.h"
#include "language/message_queue.h"
#include "support/scratch_directory.h"
#include "text/slot_pool.h"
#include "language/value.h"
#include "support/console_capture.h"
#include "text/cursor.h"
#include "text/text_buffer.h"
#include "text/text_hooks.h"
#include "text/window.h"

namespace vdx {
namespace {

using test::ScratchDirectory;


// Writes small texts through BeginWrite, WriteOutput and FinishText on hand-built buffers, and
// megabyte texts through windows that are opened, edited and closed, then compares the names and
// bytes left in a scratch directory. The run options, text hooks, message queue, windows and pools
// are global to the process, so the fixtures reset what their tests touch. Where a write has to
// fail half-way, a forked child lowers its own file size limit and reports by its exit code, while
// the parent inspects the files. Directory listings are compared whole, so a leftover temporary or
// an unexpected backup fails a test as surely as wrong contents do.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    ResetTextHooks();
    ResetMessageQueue();
  }
  // A hook or run option set by one test would otherwise still decide the writes of the tests that
  // follow in the same process.
  void TearDown() override {
    ResetTextHooks();
    ResetRunState();
  }

  // Writes `text` as the changed text of a buffer on `name` the way the
  // closing window does, without the paged text: BeginWrite, the bytes,
  // FinishText.
  Status WriteChanged(const std::string& name, char mode, const std::string& text,
                      const std::string& save_as = "") {
    TextBuffer buffer;
    buffer.kind = 'f';
    buffer.open_mode = mode;
    buffer.name = name;
    buffer.swap_name = name;
    buffer.save_as_name = save_as;
    // The source as OpenText leaves it: open, and known by its identity.
    if (mode != 'n' && ScratchDirectory::Exists(name)) {
      // With mode 'n', or when the file does not exist, the source stays closed and its identity
      // keeps its default.
      EXPECT_EQ(OpenRegularFile(name, &buffer.source, &buffer.source_identity), kOk);
    }
    Status st = BeginWrite(buffer);
    // When BeginWrite refuses, its status is the result and FinishText is not called.
    if (st != kOk) return st;
    Status written = kOk;
    // BeginWrite can succeed without opening an output, for instance when writing is switched off;
    // the bytes are then skipped, but FinishText still runs.
    if (buffer.output.IsOpen()) written = WriteOutput(buffer, text.data(), text.size());
    // This runs after a failed write too, because ending the output is what must leave no
    // temporary file behind. The write error then takes precedence over the status returned here.
    st = FinishText(buffer);
    return written != kOk ? written : st;
  }

  ScratchDirectory dir_;
};

// The extension is appended to the whole name and replaces nothing: "conn.c" and "conn.h" would
// both become "conn.bak" if it replaced the old one, and the second backup would destroy the
// first.
TEST(BackupNameTest, Table) {
  struct Case {
    const char* name;
    const char* extension;
    const char* backup;
  };
  const Case cases[] = {
      {"c:\\txt\\letter.doc", ".bak", "c:\\txt\\letter.doc.bak"},
      {"conn.c", ".bak", "conn.c.bak"},
      {"conn.h", ".bak", "conn.h.bak"},  // never the same as conn.c's
      {"conn.c", ".old", "conn.c.old"},
      {"conn.c", ".", "conn.c."},        // from an empty /b:
      {"letter", ".bak", "letter.bak"},
      {"a.tar.gz", ".bak", "a.tar.gz.bak"},
      {".profile", ".bak", ".profile.bak"},
      {"x.bak", ".bak", "x.bak.bak"},    // no file is its own backup
  };
  for (const Case& c : cases) EXPECT_EQ(BackupName(c.name, c.extension), c.backup) << c.name;
}

// In each row the existing file holds "old" and the written text is "new", so the contents show
// which file was moved, replaced or left alone. Saving under another name leaves the buffer's own
// file as it was and makes no backup, even of a target that is overwritten.
TEST_F(TextFileTest, BackupAndSaveAsCases) {
  struct Case {
    const char* what;
    char mode;
    uint8_t backup_flag;
    const char* extension;
    const char* file;            // the buffer's file
    bool file_exists;
    const char* save_as;         // "" for none
    std::vector<std::pair<std::string, std::string>> before;  // other files
    std::vector<std::pair<std::string, std::string>> after;   // every file afterwards
  };
  const Case cases[] = {
      {"w makes a backup", 'w', 1, ".bak", "a.txt", true, "", {},
       {{"a.txt.bak", "old"}, {"a.txt", "new"}}},
      {"w replaces an old backup", 'w', 1, ".bak", "a.txt", true, "", {{"a.txt.bak", "older"}},
       {{"a.txt.bak", "old"}, {"a.txt", "new"}}},
      {"/bn: no backup", 'w', 0, ".bak", "a.txt", true, "", {}, {{"a.txt", "new"}}},
      {"r: no backup", 'r', 1, ".bak", "a.txt", true, "", {}, {{"a.txt", "new"}}},
      {"n: created, no backup", 'n', 1, ".bak", "new.txt", false, "", {}, {{"new.txt", "new"}}},
      {"save as an existing file", 'w', 1, ".bak", "a.txt", true, "b.txt", {{"b.txt", "other"}},
       {{"a.txt", "old"}, {"b.txt", "new"}}},
      {"save as a new file", 'w', 1, ".bak", "a.txt", true, "c.txt", {},
       {{"a.txt", "old"}, {"c.txt", "new"}}},
      {"extension '.'", 'w', 1, ".", "a.txt", true, "", {},
       {{"a.txt.", "old"}, {"a.txt", "new"}}},
      {"file has the backup extension", 'w', 1, ".bak", "x.bak", true, "", {},
       {{"x.bak", "new"}, {"x.bak.bak", "old"}}},
      {"other extension", 'w', 1, ".sav", "a.txt", true, "", {},
       {{"a.txt.sav", "old"}, {"a.txt", "new"}}},
  };
  for (const Case& c : cases) {
    // A fresh directory per row keeps the files of one case out of the listing of the next.
    ScratchDirectory dir;
    g_run.backup_flag = c.backup_flag;
    g_run.backup_extension = c.extension;
    if (c.file_exists) dir.Write(c.file, "old");
    for (const auto& [name, text] : c.before) dir.Write(name, text);
    // An empty name has to stay empty, since that is what means "no other name"; joined to the
    // directory it would become a path.
    std::string save_as = *c.save_as ? dir / c.save_as : "";
    ASSERT_EQ(WriteChanged(dir / c.file, c.mode, "new", save_as), kOk) << c.what;
    std::vector<std::string> expected_names;
    for (const auto& [name, text] : c.after) {
      EXPECT_EQ(ScratchDirectory::Read(dir / name), text) << c.what << ": " << name;
      expected_names.push_back(name);
    }
    // The rows list files in a readable order, such as the backup before "a.txt", while the
    // listing is compared in sorted order.
    std::sort(expected_names.begin(), expected_names.end());
    EXPECT_EQ(ScratchDirectory::List(dir.path()), expected_names) << c.what;  // no temporary left
  }
}

TEST_F(TextFileTest, ExecuteWriteOffWritesNothing) {
  std::string file = dir_.Write("a.txt", "old");
  // Clears one option and leaves the others on. Suppressing the write counts as success, and the
  // single name in the listing shows that no backup is made either.
  g_run.this_file_options = kAllPerformOptions & ~kExecuteWrite;
  ASSERT_EQ(WriteChanged(file, 'w', "new"), kOk);
  EXPECT_EQ(ScratchDirectory::Read(file), "old");
  EXPECT_EQ(ScratchDirectory::List(dir_.path()), std::vector<std::string>{"a.txt"});
}

TEST_F(TextFileTest, WriteDialogHookDecidesAndNames) {
  // Being static, the path can be used by the hook without a capture, although it is known only at
  // run time.
  static std::string s_save_as;
  std::string file = dir_.Write("a.txt", "old");
  s_save_as = dir_ / "elsewhere.txt";
  // The caller passes no other name, so the new path can come only from the hook, through its
  // reference parameter. The returned option lets the write go ahead.
  g_text_hooks.write_dialog = [](std::string&, char, std::string& save_as) -> PerformOptions {
    save_as = s_save_as;
    return kExecuteWrite;
  };
  ASSERT_EQ(WriteChanged(file, 'w', "new"), kOk);
  EXPECT_EQ(ScratchDirectory::Read(file), "old");
  EXPECT_EQ(ScratchDirectory::Read(s_save_as), "new");
}

TEST_F(TextFileTest, PermissionBitsAreKept) {
  std::string file = dir_.Write("a.txt", "old");
  // 0640 differs from the 0644 that a newly created file commonly gets, so a replacement that did
  // not copy the bits would show.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_EQ(WriteChanged(file, 'w', "new"), kOk);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ScratchDirectory::Read(file), "new");
}

TEST_F(TextFileTest, LinkIsWrittenThroughToItsTarget) {
  ASSERT_EQ(mkdir((dir_ / "real").c_str(), 0755), 0);
  std::string target = dir_.Write("real/t.txt", "old");
  std::string link = dir_ / "l.txt";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(WriteChanged(link, 'w', "new"), kOk);
  struct stat st;
  // lstat looks at the link itself; stat would follow it and could not tell whether a plain file
  // had taken its place.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ScratchDirectory::Read(target), "new");
  // The backup stands beside the target and carries the target's name, not the link's, so the
  // link's directory gains no file.
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "real/t.txt.bak"), "old");
  EXPECT_EQ(ScratchDirectory::List(dir_.path()), (std::vector<std::string>{"l.txt", "real"}));
}

TEST_F(TextFileTest, OutputThatCannotBeCreatedLeavesTheFile) {
  std::string file = dir_.Write("a.txt", "old");
  // The parent directories do not exist and are not created for the caller; the failure comes back
  // as an access error.
  EXPECT_EQ(WriteChanged(file, 'w', "new", dir_ / "missing/dir/b.txt"), kErrAccess);
  EXPECT_EQ(ScratchDirectory::Read(file), "old");
  EXPECT_EQ(ScratchDirectory::List(dir_.path()), std::vector<std::string>{"a.txt"});
}

TEST_F(TextFileTest, UnreadableTextIsNotWritten) {
  std::string file = dir_.Write("a.txt", "old");
  TextBuffer buffer;
  buffer.name = file;
  // Stands for a text whose source or swap file failed earlier. BeginWrite returns this error
  // before opening an output, and FinishText then has nothing to end and succeeds.
  buffer.io_error = kErrAccess;
  EXPECT_EQ(BeginWrite(buffer), kErrAccess);
  EXPECT_FALSE(buffer.output.IsOpen());
  EXPECT_EQ(FinishText(buffer), kOk);
  EXPECT_EQ(ScratchDirectory::Read(file), "old");
  EXPECT_EQ(ScratchDirectory::List(dir_.path()), std::vector<std::string>{"a.txt"});
}

// A write that runs out of room (the file size limit in a child process)
// leaves the file and its backup byte-identical and no temporary file.
TEST_F(TextFileTest, FailingWriteLeavesFileAndBackup) {
  std::string original(10000, 'o');
  std::string file = dir_.Write("a.txt", original);
  dir_.Write("a.txt.bak", "previous backup");
  // The limit holds for a whole process, and a lowered hard limit cannot be raised again without
  // privilege, so the failing write gets a process of its own.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default this signal kills the process that exceeds the limit. Once it is ignored, the
    // write returns an error that the code can handle.
    signal(SIGXFSZ, SIG_IGN);
    // The 20000 new bytes cannot fit into 4096. The 10000 original bytes were written before the
    // limit applied.
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    Status st = WriteChanged(file, 'w', std::string(20000, 'n'));
    // Leaves without running destructors, so the child's copy of the fixture does not clean up the
    // directory the parent is about to check.
    _exit(st == kErrAccess ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ScratchDirectory::Read(file), original);
  // The older backup survives, so it must not be replaced before the new text has been written
  // completely.
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "a.txt.bak"), "previous backup");
  EXPECT_EQ(ScratchDirectory::List(dir_.path()), (std::vector<std::string>{"a.txt", "a.txt.bak"}));
}

TEST_F(TextFileTest, OpenFailuresAreQueued) {
  struct Case {
    std::string name;
    Status status;
  };
  ASSERT_EQ(mkdir((dir_ / "d").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  std::string big = dir_ / "big";
  // 0x80000000 is 2147483648, one more than the largest int32_t, the type that holds a cursor
  // position. The file takes up almost no disk space.
  ASSERT_EQ(truncate(dir_.Write("big", "").c_str(), 0x80000000LL), 0);  // sparse
  const Case cases[] = {
      {dir_ / "none.txt", kErrFileNotFound},
      {dir_ / "d", kErrAccess},
      {dir_ / "fifo", kErrAccess},  // would block the open
      {"/dev/zero", kErrAccess},    // would never end
      {big, kErrFileSize},
  };
  for (const Case& c : cases) {
    // Emptying the queue for each case makes the count of one below mean one message per failed
    // open.
    ResetMessageQueue();
    TextBuffer buffer;
    buffer.kind = 'f';
    buffer.open_mode = 'w';
    buffer.name = c.name;
    EXPECT_EQ(OpenText(buffer), c.status) << c.name;
    EXPECT_EQ(PendingMessageCount(), 1) << c.name;
    EXPECT_FALSE(buffer.source.IsOpen());
  }
  struct stat st;
  ASSERT_EQ(stat(big.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0x80000000LL);  // not touched
}

// A text far larger than the pools, changed in the middle and written back
// through the window that closes: every byte in order, once.
class LargeTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    ResetWindows();
    ResetPools();
    ResetTextHooks();
    ResetMessageQueue();
    original_.resize(1 << 20);
    // A newline falls on each multiple of 251 and the letters repeat every 26 bytes, so the whole
    // pattern recurs only after 251 * 26 = 6526 bytes. A block of 3072 bytes that is lost,
    // repeated or out of place therefore changes the text.
    for (size_t i = 0; i < original_.size(); ++i)
      original_[i] = static_cast<char>(i % 251 == 0 ? '\n' : 'a' + (i * 7) % 26);
    file_ = dir_.Write("big.txt", original_);
  }
  void TearDown() override {
    ResetWindows();
    ResetPools();
  }
  // Opens the file, replaces 10 bytes at `at` by "EDIT", closes it.
  Status EditAndClose(size_t at) {
    ValueHandle name = NewTemporaryString(file_);
    int16_t n = -1;
    Status st = OpenWindow(name.get(), 'w', &n);
    if (st != kOk) return st;
    EXPECT_EQ(SelectWindow(n), kOk);
    Window& w = *SearchWindow();
    w.position = static_cast<int32_t>(at);
    // Setting the position alone does not move the cursor; the seek brings in the block that holds
    // it, and the replacement works there.
    EXPECT_EQ(SeekCursor(w), kOk);
    EXPECT_EQ(ReplaceAtCursor(w, 10, reinterpret_cast<const uint8_t*>("EDIT"), 4), kOk);
    return CloseWindow(n);
  }
  ScratchDirectory dir_;
  std::string original_;
  std::string file_;
};

TEST_F(LargeTextTest, ChangedTextIsWrittenExactly) {
  ASSERT_EQ(EditAndClose(600000), kOk);
  std::string expected = original_;
  expected.replace(600000, 10, "EDIT");
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of a megabyte each.
  EXPECT_TRUE(ScratchDirectory::Read(file_) == expected);
  EXPECT_TRUE(ScratchDirectory::Read(dir_ / "big.txt.bak") == original_);
  EXPECT_EQ(ScratchDirectory::List(dir_.path()),
      (std::vector<std::string>{"big.txt", "big.txt.bak"}));
}

TEST_F(LargeTextTest, WriteFailureAtCloseKeepsTheFile) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ConsoleCapture console;
    signal(SIGXFSZ, SIG_IGN);
    // 100000 bytes is far below the 1048570 bytes of the edited text, so the output cannot be
    // completed.
    struct rlimit limit = {100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    Status st = EditAndClose(600000);
    bool reported =
        console.Text().find("access error on file: " + file_ + "\n") != std::string::npos;
    // The exit code is the verdict the parent sees, so it combines the status with the console
    // report, which must name the edited file and not a temporary one.
    _exit(st == kErrAccess && reported ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(ScratchDirectory::Read(file_) == original_);
  EXPECT_EQ(ScratchDirectory::List(dir_.path()), std::vector<std::string>{"big.txt"});
}

// A sparse text whose end is a hole: when the file cannot be given its
// length there (the file size limit), the write fails as any other and
// the file is left as it was.
TEST_F(LargeTextTest, SparseTextWhoseEndCannotBeSetKeepsTheFile) {
  ASSERT_EQ(::truncate(file_.c_str(), 8 << 20), 0);  // 7 MiB of hole after the text
  // A hole reads as zero bytes, so the expected text is padded with them.
  original_.resize(8 << 20, '\0');
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ConsoleCapture console;
    signal(SIGXFSZ, SIG_IGN);
    // 4 MiB lies between the 1 MiB of real data and the length of nearly 8 MiB: the data fits, and
    // giving the file its full length is what fails.
    struct rlimit limit = {4 << 20, 4 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    Status st = EditAndClose(600000);
    _exit(st == kErrAccess ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(ScratchDirectory::Read(file_) == original_);
  EXPECT_EQ(ScratchDirectory::List(dir_.path()), std::vector<std::string>{"big.txt"});
  // Without the limit the same edit keeps the hole.
  ASSERT_EQ(EditAndClose(600000), kOk);
  std::string expected = original_;
  expected.replace(600000, 10, "EDIT");
  EXPECT_TRUE(ScratchDirectory::Read(file_) == expected);
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  // st_blocks counts units of 512 bytes. About 1 MiB of data stays well under 3 MiB, while a copy
  // with the hole filled in would take about 8 MiB.
  EXPECT_LT(st.st_blocks * 512, 3 << 20);
}

TEST_F(LargeTextTest, SourceThatShrankIsNotWritten) {
  ValueHandle name = NewTemporaryString(file_);
  int16_t n = -1;
  ASSERT_EQ(OpenWindow(name.get(), 'w', &n), kOk);
  ASSERT_EQ(SelectWindow(n), kOk);
  Window& w = *SearchWindow();
  // Changes the first byte so that closing has something to write; most of the text has not been
  // read from the source yet.
  ASSERT_EQ(ReplaceAtCursor(w, 1, reinterpret_cast<const uint8_t*>("X"), 1), kOk);
  // Another program cuts the file while it is open: the rest of the text
  // cannot be read any more.
  ASSERT_EQ(truncate(file_.c_str(), 10000), 0);
  ConsoleCapture console;
  EXPECT_EQ(CloseWindow(n), kErrAccess);
  // The file keeps the 10000 bytes it was cut to, without the "X", and the listing shows no backup
  // of the shortened file.
  EXPECT_TRUE(ScratchDirectory::Read(file_) == original_.substr(0, 10000));
  EXPECT_EQ(ScratchDirectory::List(dir_.path()), std::vector<std::string>{"big.txt"});
}

}  // namespace
}  // namespace vdx
