// Tests of the host file services: drive and separator mapping, status
// and attribute bytes, exclusive creation, reads at the end, listings,
// permissions, PATH search.
#include "host/file_system.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cstdlib>
#include <fstream>

namespace vdx {
namespace {

// Gives a test its own directory under /tmp and removes the whole tree when it goes out of scope,
// so tests can use the same short names without meeting each other's files.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp writes the unique suffix over the X characters in place, so the template must be a
    // writable array, not a pointer to a literal.
    char name[] = "/tmp/vdx_fs_XXXXXX";
    path = mkdtemp(name);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  // Returns the full path, ready for the host calls. A file already there is truncated and gets
  // the new text.
  std::string Make(const std::string& name, const std::string& text = "x") {
    std::string p = path + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
};

TEST(FileSystemTest, MapsDrivesAndSeparators) {
  struct Case {
    const char* given;
    Status status;
    const char* host;
  };
  // The letter c is accepted in either case and dropped, and backslashes become slashes. What
  // follows stays relative if it was: "c:src\\x" gives "src/x", and a bare "c:" gives ".". Another
  // drive letter or an empty name is refused.
  const Case cases[] = {
      {"c:/etc/x", kHostOk, "/etc/x"},   {"C:\\etc\\x", kHostOk, "/etc/x"},
      {"c:src\\x", kHostOk, "src/x"},    {"c:", kHostOk, "."},
      {"dir\\sub/f.txt", kHostOk, "dir/sub/f.txt"},
      {"d:/etc/x", kHostFileNotFound, ""}, {"a:x", kHostFileNotFound, ""},
      {"", kHostFileNotFound, ""},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(MapHostPath(c.given, &host), c.status) << c.given;
    // On a refusal only the status is checked; the output string is left unspecified.
    if (c.status == kHostOk) {
      EXPECT_EQ(host, c.host) << c.given;
    }
  }
  std::string host;
  // The explicit length 3 keeps the zero byte inside the view; a plain literal would end after
  // "a". A host path is zero-terminated, so such a name could not be passed on whole.
  EXPECT_EQ(MapHostPath(std::string_view("a\0b", 3), &host), kHostFileNotFound);
}

TEST(FileSystemTest, OtherDrivesNameNothing) {
  TempDir dir;
  FileStatus st;
  // A status query answers kHostOk with exists false for something absent, while opening the same
  // kind of name fails with kHostFileNotFound. Callers must look at exists, not just at the
  // status.
  EXPECT_EQ(GetFileStatus("d:" + dir.path, &st), kHostOk);
  EXPECT_FALSE(st.exists);
  EXPECT_EQ(GetFileStatus("c:" + dir.path, &st), kHostOk);
  EXPECT_TRUE(st.exists);
  EXPECT_TRUE(st.is_directory);
  FileHandle f;
  // Make creates the file before the open is tried, so the refusal is due to the drive letter
  // alone. The next line opens the same file through c: and a backslash.
  EXPECT_EQ(OpenFileForReading("e:" + dir.Make("a"), &f), kHostFileNotFound);
  EXPECT_EQ(OpenFileForReading("c:" + dir.path + "\\a", &f), kHostOk);
}

TEST(FileSystemTest, AttributeBytes) {
  TempDir dir;
  std::string plain = dir.Make("plain.txt", "12345");
  std::string ro = dir.Make("ro.txt");
  chmod(ro.c_str(), 0444);
  std::string hidden = dir.Make(".hidden");
  std::string fifo = dir.path + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string sub = dir.path + "/sub";
  mkdir(sub.c_str(), 0755);
  std::string link = dir.path + "/link";
  ASSERT_EQ(symlink(plain.c_str(), link.c_str()), 0);
  struct Case {
    std::string path;
    uint8_t attributes;
  };
  // The normal bit is missing from the read-only and hidden files but present on the directory.
  // The FIFO has the system bit alone, without archive. The link carries the byte of plain.txt,
  // its target.
  const Case cases[] = {
      {plain, kFileArchive | kFileNormal},
      {ro, kFileArchive | kFileReadOnly},
      {hidden, kFileArchive | kFileHidden},
      {fifo, kFileSystem},
      {sub, kFileDirectory | kFileNormal},
      {link, kFileArchive | kFileNormal},
  };
  for (const Case& c : cases) {
    FileStatus st;
    ASSERT_EQ(GetFileStatus(c.path, &st), kHostOk);
    EXPECT_TRUE(st.exists) << c.path;
    EXPECT_EQ(st.attributes, c.attributes) << c.path;
  }
  FileStatus st;
  ASSERT_EQ(GetFileStatus(link, &st), kHostOk);
  // A link's status mixes two sources: is_symlink describes the name itself, while the size 5 is
  // that of the target's text "12345".
  EXPECT_TRUE(st.is_symlink);
  EXPECT_EQ(st.size, 5u);
  ASSERT_EQ(GetFileStatus(plain, &st), kHostOk);
  EXPECT_FALSE(st.is_symlink);
}

TEST(FileSystemTest, ExclusiveCreationNeverReusesOrFollows) {
  TempDir dir;
  std::string target = dir.Make("target", "keep");
  std::string link = dir.path + "/~vx00000001";
  // The link has the form of a temporary name and points to an existing file, so following it
  // would put "keep" at risk. Creation must fail on the link itself.
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  FileHandle f;
  bool taken = false;
  EXPECT_EQ(CreateFileExclusive(link, 0600, &f, &taken), kHostAccess);
  EXPECT_TRUE(taken);
  EXPECT_EQ(CreateFileExclusive(target, 0600, &f, &taken), kHostAccess);
  EXPECT_TRUE(taken);
  std::string fresh = dir.path + "/~vx00000002";
  ASSERT_EQ(CreateFileExclusive(fresh, 0600, &f, &taken), kHostOk);
  EXPECT_FALSE(taken);
  EXPECT_EQ(WriteFile(f, "swap", 4), kHostOk);
  EXPECT_EQ(SyncFile(f), kHostOk);
  EXPECT_EQ(CloseFile(f), kHostOk);
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text;
  // Neither refused creation, through the link or by the target's own name, may have truncated the
  // file.
  EXPECT_EQ(ReadWholeFile(target, 100, &text), kHostOk);
  EXPECT_EQ(text, "keep");
  // Both kinds of failure return kHostAccess; only the taken flag tells a name in use from another
  // obstacle, here a missing parent directory.
  EXPECT_EQ(CreateFileExclusive(dir.path + "/no/such", 0600, &f, &taken),
            kHostAccess);
  EXPECT_FALSE(taken);
}

TEST(FileSystemTest, ReadsShortAtEndAndSeeks) {
  TempDir dir;
  std::string p = dir.Make("data", "0123456789");
  FileHandle f;
  ASSERT_EQ(OpenFileForReading(p, &f), kHostOk);
  char buf[8];
  size_t got = 0;
  // Ten bytes read in blocks of eight come as 8, 2 and 0. The end of the file is therefore no
  // error: it is kHostOk with a count of zero.
  EXPECT_EQ(ReadFile(f, buf, 8, &got), kHostOk);
  EXPECT_EQ(got, 8u);
  EXPECT_EQ(ReadFile(f, buf, 8, &got), kHostOk);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(ReadFile(f, buf, 8, &got), kHostOk);
  EXPECT_EQ(got, 0u);
  int64_t pos = -1;
  EXPECT_EQ(SeekFile(f, 3, SeekOrigin::kStart, &pos), kHostOk);
  EXPECT_EQ(pos, 3);
  // The offset 7 counts from the start of the file, not from the position 3 just set; reading on
  // from there would have given "3456789".
  EXPECT_EQ(ReadFileAt(f, 7, buf, 8, &got), kHostOk);
  EXPECT_EQ(std::string(buf, got), "789");
  // Reading a directory is an error, not an end.
  FileHandle d;
  // This open accepts a directory and the failure comes with the first read, unlike
  // OpenRegularFile, which refuses it at once.
  ASSERT_EQ(OpenFileForReading(dir.path, &d), kHostOk);
  EXPECT_EQ(ReadFile(d, buf, 8, &got), kHostAccess);
  EXPECT_EQ(OpenFileForReading(dir.path + "/missing", &f), kHostFileNotFound);
}

TEST(FileSystemTest, ReadWholeFileLimit) {
  TempDir dir;
  // One byte over the first limit, so the pair of calls pins the limit as inclusive: 8193 bytes
  // fail at 8192 and pass at 8193.
  std::string p = dir.Make("big", std::string(8193, 'b'));
  std::string text;
  EXPECT_EQ(ReadWholeFile(p, 8192, &text), kHostFileSize);
  EXPECT_EQ(ReadWholeFile(p, 8193, &text), kHostOk);
  EXPECT_EQ(text.size(), 8193u);
}

TEST(FileSystemTest, ListsWithStatusAndMarksLinks) {
  TempDir dir;
  dir.Make("a.txt");
  mkdir((dir.path + "/d").c_str(), 0755);
  symlink((dir.path + "/d").c_str(), (dir.path + "/dl").c_str());
  symlink("/nonexistent", (dir.path + "/dangling").c_str());
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(ListDirectory(dir.path, &entries), kHostOk);
  // Exactly the four names made above: the entries "." and ".." are not listed, and the dangling
  // link is not dropped.
  ASSERT_EQ(entries.size(), 4u);
  for (const DirectoryEntry& e : entries) {
    if (e.name == "a.txt") {
      EXPECT_TRUE(e.status.is_regular);
    } else if (e.name == "d") {
      EXPECT_TRUE(e.status.is_directory);
      EXPECT_FALSE(e.status.is_symlink);
    } else if (e.name == "dl") {
      // The type is the target's, so a link to a directory counts as both. A walk that must not
      // follow links has to test is_symlink as well.
      EXPECT_TRUE(e.status.is_directory);
      EXPECT_TRUE(e.status.is_symlink);
    } else {
      EXPECT_EQ(e.name, "dangling");
      // With no target to describe, only the link mark is left and both type flags stay false.
      EXPECT_TRUE(e.status.is_symlink);
      EXPECT_FALSE(e.status.is_regular);
      EXPECT_FALSE(e.status.is_directory);
    }
  }
  EXPECT_EQ(ListDirectory(dir.path + "/none", &entries), kHostFileNotFound);
}

TEST(FileSystemTest, RenameRemoveResolveAndPermissions) {
  TempDir dir;
  std::string a = dir.Make("a", "A");
  chmod(a.c_str(), 0640);
  std::string b = dir.Make("b", "B");
  chmod(b.c_str(), 0600);
  // The first argument is the source: b goes from 0600 to the 0640 of a.
  EXPECT_EQ(CopyPermissions(a, b), kHostOk);
  struct stat st;
  stat(b.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::string link = dir.path + "/l";
  symlink(a.c_str(), link.c_str());
  std::string target;
  EXPECT_EQ(ResolveLink(link, &target), kHostOk);
  std::string real_a;
  // The expected value is a's own resolved path rather than a itself, as a directory above it may
  // be a link on some systems.
  ASSERT_EQ(ResolveLink(a, &real_a), kHostOk);
  EXPECT_EQ(target, real_a);
  std::string second = dir.path + "/second";
  EXPECT_EQ(LinkFile(a, second), kHostOk);
  EXPECT_EQ(LinkFile(a, second), kHostAccess);  // the name exists
  // A missing source gives kHostAccess here, not the kHostFileNotFound that RenameFile and
  // RemoveFile return below.
  EXPECT_EQ(LinkFile(dir.path + "/none", dir.path + "/x"), kHostAccess);
  std::string text;
  EXPECT_EQ(ReadWholeFile(second, 10, &text), kHostOk);
  EXPECT_EQ(text, "A");
  // Renaming replaces an existing target: a now holds "B" and the name b is gone. The removals and
  // the last rename depend on this order.
  EXPECT_EQ(RenameFile(b, a), kHostOk);
  EXPECT_EQ(ReadWholeFile(a, 10, &text), kHostOk);
  EXPECT_EQ(text, "B");
  EXPECT_EQ(RemoveFile(a), kHostOk);
  EXPECT_EQ(RemoveFile(a), kHostFileNotFound);
  EXPECT_EQ(RenameFile(a, b), kHostFileNotFound);
}

// Sources are opened without ever blocking: a FIFO opens at once and is
// refused, like a directory or a device; a link is followed to its target.
TEST(FileSystemTest, OpenRegularFileRefusesAllButRegularFiles) {
  TempDir dir;
  std::string a = dir.Make("a", "text");
  std::string fifo = dir.path + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string link = dir.path + "/l";
  ASSERT_EQ(symlink(a.c_str(), link.c_str()), 0);
  struct Case {
    std::string path;
    Status status;
  };
  const Case cases[] = {
      {a, kHostOk},           {link, kHostOk},          {fifo, kHostAccess},
      {dir.path, kHostAccess}, {"/dev/null", kHostAccess}, {dir.path + "/none", kHostFileNotFound},
  };
  for (const Case& c : cases) {
    FileHandle file;
    FileIdentity identity;
    EXPECT_EQ(OpenRegularFile(c.path, &file, &identity), c.status) << c.path;
    // The handle and the identity are filled only on success. Both are declared inside the loop,
    // so nothing from an earlier case can satisfy these checks.
    EXPECT_EQ(file.IsOpen(), c.status == kHostOk) << c.path;
    EXPECT_EQ(identity.known, c.status == kHostOk) << c.path;
    if (c.status != kHostOk) continue;
    EXPECT_EQ(identity.size, 4u);
    // The flag that keeps the open from waiting on a FIFO must not stay on the descriptor handed
    // to the caller.
    EXPECT_EQ(fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0) << "set back to blocking";
  }
}

// The identity changes with the size, the modification time or the file a
// name points to, and not otherwise.
TEST(FileSystemTest, IdentityTellsAChangedOrReplacedFile) {
  TempDir dir;
  std::string a = dir.Make("a", "text");
  FileHandle file;
  FileIdentity opened, now;
  ASSERT_EQ(OpenRegularFile(a, &file, &opened), kHostOk);
  ASSERT_EQ(GetFileIdentity(a, &now), kHostOk);
  EXPECT_EQ(now, opened);
  // UTIME_OMIT leaves the access time alone and the second entry sets the modification time. Size
  // and inode stay the same, so the time alone must make the identities differ.
  struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  ASSERT_EQ(GetFileIdentity(a, &now), kHostOk);
  EXPECT_NE(now, opened);
  std::string b = dir.Make("b", "text");
  // The replacement has the same size and text. The old file is still held open by file, so its
  // inode number cannot be given out again and the two numbers must differ.
  ASSERT_EQ(rename(b.c_str(), a.c_str()), 0);
  ASSERT_EQ(GetFileIdentity(a, &now), kHostOk);
  EXPECT_NE(now.inode, opened.inode);
  EXPECT_EQ(GetFileIdentity(dir.path + "/none", &now), kHostFileNotFound);
  // now held a valid identity from the call before; a failed lookup has to clear it, or a stale
  // one would pass for current.
  EXPECT_FALSE(now.known);
}

// Bits are set through a descriptor: a link in the place of the file that
// receives them is refused, and its target keeps its bits.
TEST(FileSystemTest, CopyPermissionsNeverFollowsALink) {
  TempDir dir;
  std::string a = dir.Make("a", "A");
  chmod(a.c_str(), 0644);
  std::string victim = dir.Make("victim", "V");
  chmod(victim.c_str(), 0600);
  std::string link = dir.path + "/l";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  // Any failure will do here, as the test does not fix which status a link gives.
  EXPECT_NE(CopyPermissions(a, link), kHostOk);
  struct stat st;
  ASSERT_EQ(stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

#ifdef __linux__
// Extended attributes go with the bits where the file system has them.
TEST(FileSystemTest, CopyPermissionsCopiesExtendedAttributes) {
  TempDir dir;
  std::string a = dir.Make("a", "A");
  // Not every file system takes user attributes; where setting one fails there is nothing to copy,
  // and the test is skipped instead of failing.
  if (setxattr(a.c_str(), "user.vdx", "42", 2, 0) != 0) GTEST_SKIP() << "no user xattrs here";
  std::string b = dir.Make("b", "B");
  FileHandle from, to;
  ASSERT_EQ(OpenFileForReading(a, &from), kHostOk);
  ASSERT_EQ(OpenFileForUpdate(b, &to), kHostOk);
  EXPECT_EQ(CopyPermissions(from, a, to), kHostOk);
  // getxattr returns the two bytes without a terminator; the zeroed buffer supplies it for the
  // string comparison.
  char value[8] = {};
  EXPECT_EQ(getxattr(b.c_str(), "user.vdx", value, sizeof value), 2);
  EXPECT_STREQ(value, "42");
}
#endif

TEST(FileSystemTest, FindInPathAndRootDirectoryArguments) {
  TempDir dir;
  dir.Make("prog.vdx");
  const char* old = getenv("PATH");
  // The value is copied before setenv, which may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  // The missing first directory must be passed over, not end the search.
  setenv("PATH", ("/nonexistent:" + dir.path).c_str(), 1);
  std::string found;
  EXPECT_TRUE(FindInPath("prog.vdx", &found));
  EXPECT_EQ(found, dir.path + "/prog.vdx");
  EXPECT_FALSE(FindInPath("none.vdx", &found));
  setenv("PATH", saved.c_str(), 1);
  // True needs a single leading slash, an existing first directory and something after it. "/tmp"
  // alone has no further part, and "/f:prog" has the shape of an option.
  EXPECT_TRUE(IsRootDirectoryPath("/tmp/*.txt"));
  EXPECT_FALSE(IsRootDirectoryPath("/tmp"));
  EXPECT_FALSE(IsRootDirectoryPath("/nonexistent-root-dir/x"));
  EXPECT_FALSE(IsRootDirectoryPath("//tmp/x"));
  EXPECT_FALSE(IsRootDirectoryPath("/f:prog"));
  EXPECT_EQ(CurrentDriveLetter(), 'c');
}

}  // namespace
}  // namespace vdx
