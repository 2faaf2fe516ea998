// Held directories: what is done relative to a held descriptor stays in
// that directory when its path is renamed and a link put in its place;
// links are never followed below the typed part; only regular files are
// opened; a whole-file lock is refused to a second open file; the *at calls
// go through the fault seam.
#include "host/directory_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/fault_injection.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

using test::ScratchDirectory;

class DirectoryHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHostFaults();
    ASSERT_EQ(::mkdir((dir_ / "tree").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ / "elsewhere").c_str(), 0755), 0);
    dir_.Write("tree/a.txt", "old");
  }
  void TearDown() override {
    ResetHostFaults();
    g_listing_settings = ListingSettings{};
  }
  ScratchDirectory dir_;
};

// The swap of a directory for a link after it was opened moves nothing:
// creation, link, rename and removal all land in the directory first found.
TEST_F(DirectoryHandleTest, EntryOperationsStayInTheHeldDirectoryAfterASwap) {
  DirectoryHandle top, tree;
  ASSERT_EQ(OpenDirectoryAsTyped(dir_.path(), &top), kHostOk);
  ASSERT_EQ(OpenSubdirectory(top, "tree", &tree), kHostOk);
  ASSERT_EQ(std::rename((dir_ / "tree").c_str(), (dir_ / "moved").c_str()), 0);
  ASSERT_EQ(::symlink("elsewhere", (dir_ / "tree").c_str()), 0);

  FileHandle out;
  bool taken = true;
  ASSERT_EQ(CreateFileExclusiveAt(tree, "t.tmp", 0600, &out, &taken), kHostOk);
  EXPECT_FALSE(taken);
  ASSERT_EQ(WriteFile(out, "new", 3), kHostOk);
  ASSERT_EQ(CloseFile(out), kHostOk);
  ASSERT_EQ(LinkFileAt(tree, "a.txt", "a.old"), kHostOk);
  ASSERT_EQ(RenameFileAt(tree, "t.tmp", "a.txt"), kHostOk);
  ASSERT_EQ(RemoveFileAt(tree, "a.old"), kHostOk);

  EXPECT_EQ(ScratchDirectory::Read(dir_ / "moved/a.txt"), "new");
  EXPECT_EQ(ScratchDirectory::List(dir_ / "moved"), std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(ScratchDirectory::List(dir_ / "elsewhere").empty());
  // Reopened by name now, the link is refused below the typed part.
  DirectoryHandle again;
  EXPECT_EQ(OpenSubdirectory(top, "tree", &again), kHostFileNotFound);
  // The typed part itself follows links, as "/home" may be one.
  EXPECT_EQ(OpenDirectoryAsTyped(dir_ / "tree", &again), kHostOk);
}

TEST_F(DirectoryHandleTest, OnlyRegularFilesAreOpenedAndLinksAreNotFollowed) {
  ASSERT_EQ(::symlink("a.txt", (dir_ / "tree/link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir_ / "tree/fifo").c_str(), 0600), 0);
  DirectoryHandle tree;
  ASSERT_EQ(OpenDirectoryAsTyped(dir_ / "tree", &tree), kHostOk);

  FileHandle file;
  FileIdentity identity;
  EXPECT_EQ(OpenRegularFileAt(tree, "a.txt", &file, &identity), kHostOk);
  EXPECT_TRUE(identity.known);
  for (const char* name : {"link", "fifo"}) {
    FileHandle other;
    EXPECT_EQ(OpenRegularFileAt(tree, name, &other, &identity), kHostAccess) << name;
  }
  EXPECT_EQ(OpenRegularFileAt(tree, "missing", &file, &identity), kHostFileNotFound);
  // A name is one component: nothing reaches past the directory.
  EXPECT_EQ(OpenRegularFileAt(tree, "../tree/a.txt", &file, &identity), kHostFileNotFound);

  FileStatus status;
  ASSERT_EQ(GetFileStatusAt(tree, "link", &status), kHostOk);
  EXPECT_TRUE(status.is_symlink);
  EXPECT_FALSE(status.is_regular);
  std::string target;
  ASSERT_EQ(ReadLinkAt(tree, "link", &target), kHostOk);
  EXPECT_EQ(target, "a.txt");
  ASSERT_EQ(GetFileStatusAt(tree, "nothing", &status), kHostOk);
  EXPECT_FALSE(status.exists);

  // Writing: a link or FIFO at the name is refused, and never followed.
  bool created = true;
  FileHandle out;
  EXPECT_EQ(OpenRegularFileForWritingAt(tree, "link", true, &out, &created), kHostFileNotFound);
  EXPECT_EQ(OpenRegularFileForWritingAt(tree, "fifo", true, &out, &created), kHostAccess);
  EXPECT_EQ(ScratchDirectory::Read(dir_ / "tree/a.txt"), "old");
  ASSERT_EQ(OpenRegularFileForWritingAt(tree, "new.log", true, &out, &created), kHostOk);
  EXPECT_TRUE(created);
}

TEST_F(DirectoryHandleTest, LockIsRefusedToASecondOpenFileUntilTheFirstCloses) {
  DirectoryHandle tree;
  ASSERT_EQ(OpenDirectoryAsTyped(dir_ / "tree", &tree), kHostOk);
  FileHandle first, second;
  FileIdentity identity;
  ASSERT_EQ(OpenRegularFileAt(tree, "a.txt", &first, &identity), kHostOk);
  ASSERT_EQ(OpenRegularFileAt(tree, "a.txt", &second, &identity), kHostOk);
  bool busy = true;
  ASSERT_EQ(LockOpenFile(first, &busy), kHostOk);
  EXPECT_FALSE(busy);
  EXPECT_EQ(LockOpenFile(second, &busy), kHostAccess);
  EXPECT_TRUE(busy);
  ASSERT_EQ(CloseFile(first), kHostOk);
  EXPECT_EQ(LockOpenFile(second, &busy), kHostOk);
}

TEST_F(DirectoryHandleTest, EntryCallsGoThroughTheFaultSeam) {
  DirectoryHandle tree;
  ASSERT_EQ(OpenDirectoryAsTyped(dir_ / "tree", &tree), kHostOk);
  g_host_faults.active = true;
  g_host_faults.fail_at[static_cast<size_t>(HostCall::kRename)] = 1;
  g_host_faults.fail_at[static_cast<size_t>(HostCall::kLink)] = 1;
  g_host_faults.fail_at[static_cast<size_t>(HostCall::kReadLink)] = 1;
  EXPECT_EQ(RenameFileAt(tree, "a.txt", "b.txt"), kHostAccess);
  EXPECT_EQ(LinkFileAt(tree, "a.txt", "b.txt"), kHostAccess);
  std::string target;
  EXPECT_EQ(ReadLinkAt(tree, "a.txt", &target), kHostAccess);
  EXPECT_EQ(g_host_faults.injected, 3u);
  EXPECT_EQ(ScratchDirectory::List(dir_ / "tree"), std::vector<std::string>{"a.txt"});

  int paused = 0;
  static int* seen;
  seen = &paused;
  g_host_faults.pause_call = HostCall::kUnlink;
  g_host_faults.pause_at = 1;
  g_host_faults.pause = [] { ++*seen; };
  EXPECT_EQ(RemoveFileAt(tree, "a.txt"), kHostOk);
  EXPECT_EQ(paused, 1);
}

// A listing that takes kinds and identities from the directory entries
// tells every entry what a status call tells of it (read-only aside, which
// it leaves unknown), and so does one whose host gives every kind as
// unknown: those fall back to a status call.
TEST_F(DirectoryHandleTest, ListingFromEntriesTellsWhatAStatusCallTells) {
  dir_.Write("tree/.hidden", "h");
  dir_.Write("tree/locked.txt", "r");
  ASSERT_EQ(::chmod((dir_ / "tree/locked.txt").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir((dir_ / "tree/sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("a.txt", (dir_ / "tree/to_file").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (dir_ / "tree/to_dir").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir_ / "tree/dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir_ / "tree/fifo").c_str(), 0600), 0);
  DirectoryHandle tree;
  ASSERT_EQ(OpenDirectoryAsTyped(dir_ / "tree", &tree), kHostOk);
  const auto by_name = [](std::vector<DirectoryEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
  };
  std::vector<DirectoryEntry> full;
  ASSERT_EQ(ListDirectoryAt(tree, &full, ListingDetail::kFullStatus), kHostOk);
  full = by_name(full);
  ASSERT_EQ(full.size(), 8u);
  std::vector<std::string> subdirectories;
  ASSERT_EQ(ListSubdirectoriesAt(tree, &subdirectories), kHostOk);
  EXPECT_EQ(subdirectories, std::vector<std::string>{"sub"});
  constexpr uint8_t kReadOnlyBits = kFileReadOnly | kFileNormal;
  for (bool kinds_unknown : {false, true}) {
    g_listing_settings.entry_kinds_unknown = kinds_unknown;
    SCOPED_TRACE(kinds_unknown ? "kinds unknown" : "kinds given");
    std::vector<DirectoryEntry> quick;
    ASSERT_EQ(ListDirectoryAt(tree, &quick, ListingDetail::kKindAndIdentity), kHostOk);
    quick = by_name(quick);
    ASSERT_EQ(quick.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
      const FileStatus& a = full[i].status;
      const FileStatus& b = quick[i].status;
      SCOPED_TRACE(full[i].name);
      EXPECT_EQ(quick[i].name, full[i].name);
      EXPECT_EQ(b.exists, a.exists);
      EXPECT_EQ(b.is_directory, a.is_directory);
      EXPECT_EQ(b.is_regular, a.is_regular);
      EXPECT_EQ(b.is_symlink, a.is_symlink);
      EXPECT_EQ(b.attributes & ~kReadOnlyBits, a.attributes & ~kReadOnlyBits);
      if (a.is_regular) {
        EXPECT_EQ(b.device, a.device);
        EXPECT_EQ(b.inode, a.inode);
      }
      if (kinds_unknown) {
        EXPECT_EQ(b.attributes, a.attributes);
        EXPECT_EQ(b.mode, a.mode);
      }
    }
    std::vector<std::string> seen;
    ASSERT_EQ(ListSubdirectoriesAt(tree, &seen), kHostOk);
    EXPECT_EQ(seen, subdirectories);
  }
}

}  // namespace
}  // namespace vdx
