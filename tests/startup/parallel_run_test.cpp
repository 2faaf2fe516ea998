// Files edited side by side against one at a time: random programs, with
// and without state that crosses files, over random trees, each run with
// /j:1 and with /j:8 under the same options (batch or confirm nothing, dry
// run, log, patch, backups or none), with a file the run cannot write. The
// transcripts, standard error, logs, patches, trees and exit statuses must
// be the same, and a program judged file-dependent must have run without
// workers. Each run is a whole vdxrts run in a child process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "exec/file_workers.h"
#include "exec/program_analysis.h"
#include "language/compiled_program.h"
#include "language/parser.h"
#include "startup/program_loader.h"
#include "support/child_run.h"
#include "support/random_program.h"
#include "support/scratch_directory.h"

namespace vdx {
namespace {

namespace fs = std::filesystem;
using test::ScratchDirectory;

constexpr uid_t kNobody = 65534;

struct Outcome {
  int status = -1;
  std::string out, err, log, patch, tree;
  FileWorkerStats stats;
  bool operator==(const Outcome& o) const {
    return status == o.status && out == o.out && err == o.err && log == o.log &&
           patch == o.patch && tree == o.tree;
  }
};

// Every file under dir with its mode and bytes, in name order.
std::string Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    std::string rel = fs::relative(e.path(), dir).string();
    std::string text = std::to_string(st.st_mode & 07777) + " ";
    if (S_ISREG(st.st_mode)) text += ScratchDirectory::Read(e.path().string());
    files[rel] = text;
  }
  std::string out;
  for (const auto& [name, text] : files) out += "== " + name + " " + text + "\n";
  return out;
}

void Own(const std::string& dir) {
  (void)!::chown(dir.c_str(), kNobody, kNobody);
  for (const auto& e : fs::recursive_directory_iterator(dir))
    (void)!::lchown(e.path().c_str(), kNobody, kNobody);
}

// Runs vdxrts in work/ (its tree, log, patch and TMPDIR inside) in a child
// that drops root, so a read-only directory cannot be written.
Outcome RunVdxrtsIn(const std::string& work, std::vector<std::string> args, bool spool) {
  Outcome outcome;
  int report[2];
  if (::pipe(report) != 0) return outcome;
  const bool root = ::geteuid() == 0;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    ::alarm(120);
    int out = ::open((work + "/../" + fs::path(work).filename().string() + ".out").c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = ::open((work + "/../" + fs::path(work).filename().string() + ".err").c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::dup2(in, 0) < 0 || ::chdir(work.c_str()) != 0)
      ::_exit(126);
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(126);
    ::setenv("TMPDIR", (work + "/tmp").c_str(), 1);
    // Every other run holds no report in memory that must wait: it is spooled.
    g_file_worker_settings.held_bytes = spool ? 0 : g_file_worker_settings.held_bytes;
    g_file_worker_stats = FileWorkerStats{};  // not what an earlier test of this process left
    int status = test::RunVdxrtsInChild(args);
    (void)!::write(report[1], &g_file_worker_stats, sizeof g_file_worker_stats);
    ::_exit(status);
  }
  ::close(report[1]);
  if (pid < 0) return outcome;
  FileWorkerStats stats;
  if (::read(report[0], &stats, sizeof stats) == static_cast<ssize_t>(sizeof stats))
    outcome.stats = stats;
  ::close(report[0]);
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  const std::string base = work + "/../" + fs::path(work).filename().string();
  outcome.out = ScratchDirectory::Read(base + ".out");
  outcome.err = ScratchDirectory::Read(base + ".err");
  outcome.log = ScratchDirectory::Read(work + "/run.log");
  outcome.patch = ScratchDirectory::Read(work + "/run.patch");
  outcome.tree = Snapshot(work + "/tree");
  return outcome;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The same random tree in work/tree: a few directories of text files, one
// directory the run cannot write into (when the run is not root's).
void MakeTree(std::mt19937& rng, const std::string& work) {
  fs::create_directories(work + "/tmp");
  const int dirs = 1 + static_cast<int>(rng() % 3);
  for (int d = 0; d < dirs; ++d) {
    const std::string dir = work + "/tree/d" + std::to_string(d) + (d == 2 ? "/deep" : "");
    fs::create_directories(dir);
    const int files = static_cast<int>(rng() % 6);
    for (int f = 0; f < files; ++f) {
      const size_t size = rng() % 4 == 0 ? test::RandomSize(rng) : rng() % 300;
      WriteFile(dir + "/f" + std::to_string(f) + ".txt", test::RandomText(rng, size));
    }
  }
  fs::create_directories(work + "/tree/locked");
  WriteFile(work + "/tree/locked/a.txt", "a b 1 aab\n");
}

// By default a run has a worker a core, whether it writes into the files
// or not; /j:N is N whatever the run does.
TEST(ParallelRunTest, DefaultWorkersAreOneACore) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu)
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two);
  ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);  // the runs' children inherit it
  ScratchDirectory scratch;
  ASSERT_EQ(WriteProgramFile(scratch / "p.vdx", "'a' = 'b';"), kOk);
  struct Case {
    std::vector<std::string> options;
    int workers;
  };
  const Case cases[] = {
      {{"/p:b"}, 2},
      {{"/p:b", "/bn"}, 2},
      {{"/p:-c:-er"}, 2},                 // a dry run writes nothing
      {{"/p:b", "/u:run.patch"}, 2},      // nor does a patch
      {{"/p:b", "/j:3"}, 3},
      {{"/p:-c:-er", "/j:3"}, 3},
  };
  int round = 0;
  for (const Case& c : cases) {
    const std::string work = scratch / ("w" + std::to_string(round++));
    fs::create_directories(work + "/tmp");
    fs::create_directories(work + "/tree");
    for (const char* name : {"x.txt", "y.txt", "z.txt"}) WriteFile(work + "/tree/" + name, "a a\n");
    if (::geteuid() == 0) Own(scratch.path());
    std::vector<std::string> args = {"/nologo", "/f:../p.vdx"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("tree/*.txt");
    const Outcome r = RunVdxrtsIn(work, args, false);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.stats.workers, c.workers) << c.options.back() << "\n" << r.out;
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
}

// A later specification is expanded while the files before it are still
// written only when nothing those writes leave or change can match it;
// otherwise the run waits for them. Each case runs with /j:1 and /j:4 and
// must give the same run; the count of waits tells which way it went.
TEST(ParallelRunTest, ALaterSpecificationWaitsOnlyWhenTheWritesCanMeetIt) {
  ScratchDirectory scratch;
  ASSERT_EQ(WriteProgramFile(scratch / "p.vdx", "'a' = 'b';"), kOk);
  struct Case {
    const char* what;
    std::vector<std::string> options;  // before both specifications
    std::vector<std::string> later;    // the later specification, with its switches
    bool waits;
  };
  const Case cases[] = {
      {"a name there as typed that no write makes", {"/bn"}, {"tree/note.dat"}, false},
      {"a name still being edited", {"/bn"}, {"tree/f3.txt"}, true},
      {"a backup the writes replace", {}, {"tree/f3.txt.bak"}, true},
      {"a wildcard", {"/bn"}, {"tree/*.dat"}, true},
      {"a name not there as typed", {"/bn"}, {"tree/gone.dat"}, true},
      {"a walk into subdirectories", {"/bn"}, {"/s", "tree/note.dat"}, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome runs[2];
    const char* const kWorkers[] = {"/j:1", "/j:4"};
    for (int i = 0; i < 2; ++i) {
      const std::string work = scratch / ("w" + std::to_string(round++));
      fs::create_directories(work + "/tmp");
      fs::create_directories(work + "/tree");
      for (int f = 0; f < 10; ++f) WriteFile(work + "/tree/f" + std::to_string(f) + ".txt", "a a\n");
      WriteFile(work + "/tree/note.dat", "a\n");
      WriteFile(work + "/tree/f3.txt.bak", "an older a\n");  // there before the run
      if (::geteuid() == 0) Own(scratch.path());
      std::vector<std::string> args = {"/nologo", "/f:../p.vdx", "/p:b", kWorkers[i]};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back("tree/*.txt");
      args.insert(args.end(), c.later.begin(), c.later.end());
      runs[i] = RunVdxrtsIn(work, args, false);
    }
    const Outcome& one = runs[0];
    const Outcome& four = runs[1];
    EXPECT_EQ(one.status, four.status);
    EXPECT_EQ(one.out, four.out);
    EXPECT_EQ(one.err, four.err);
    EXPECT_EQ(one.tree, four.tree);
    EXPECT_GT(four.stats.workers_started, 0);
    EXPECT_EQ(four.stats.specifications_waited, c.waits ? 1 : 0) << four.out;
  }
}

TEST(ParallelRunTest, RandomProgramsGiveTheSameRunWithOneAndWithEightWorkers) {
  std::mt19937 rng(20261225);
  test::ProgramMaker maker(rng);
  int side_by_side = 0, dependent_runs = 0, spooled = 0, ahead = 0;
  for (int round = 0; round < 40; ++round) {
    ScratchDirectory scratch;
    bool piece_dependent = false;
    const std::string program = test::MakeAcrossFiles(rng, maker, &piece_dependent);
    ResetCompiledProgram();
    ASSERT_EQ(CompileProgram(program.c_str(), program.size()), kOk) << program;
    const ProgramAnalysis analysis = AnalyzeProgram(g_program);
    ResetCompiledProgram();
    // What the generator knows crosses files must never be judged independent.
    if (piece_dependent) {
      EXPECT_FALSE(analysis.FileIndependent()) << program;
    }

    std::vector<std::string> args = {"/nologo", "/f:../p.vdx"};
    static const char* const kOptions[] = {"/p:b", "/p:-c", "/p:-c:-er", "/p:b:ss:ls"};
    args.push_back(kOptions[rng() % std::size(kOptions)]);
    if (rng() % 2 == 0) args.push_back("/l:run.log");
    if (rng() % 3 == 0) args.push_back("/u:run.patch");
    static const char* const kBackups[] = {"", "/bn", "/b:old"};
    if (const char* b = kBackups[rng() % std::size(kBackups)]; *b) args.push_back(b);
    if (rng() % 3 != 0) {
      args.push_back("/s");
      args.push_back("tree/*.txt");
      if (rng() % 3 == 0) args.push_back("tree/d0/f0.txt");  // a file reached twice
    } else {
      // A list of names, as xargs gives it: some twice (by one path or
      // two), some in another case, some missing, a backup of an earlier one.
      const int names = 3 + static_cast<int>(rng() % 8);
      for (int i = 0; i < names; ++i) {
        std::string name = "tree/d" + std::to_string(rng() % 2) + "/f" +
                           std::to_string(rng() % 6) + ".txt";
        switch (rng() % 8) {
          case 0: name = "tree/d0/F1.TXT"; break;
          case 1: name = "tree/d0/f0.txt.bak"; break;
          case 2: name = "tree/d0/f0.txt.old"; break;
          case 3: name = "tree/./d0/f" + std::to_string(rng() % 3) + ".txt"; break;
          default: break;
        }
        args.push_back(name);
      }
    }
    SCOPED_TRACE(program);

    const uint32_t tree_seed = rng();
    ASSERT_EQ(WriteProgramFile(scratch / "p.vdx", program), kOk);
    Outcome runs[2];
    const char* const kWorkers[] = {"/j:1", "/j:8"};
    for (int i = 0; i < 2; ++i) {
      const std::string work = scratch / ("w" + std::to_string(i));
      std::mt19937 tree_rng(tree_seed);
      MakeTree(tree_rng, work);
      (void)::chmod((work + "/tree/locked").c_str(), 0555);
      if (::geteuid() == 0) Own(scratch.path());
      std::vector<std::string> with = args;
      with.push_back(kWorkers[i]);
      runs[i] = RunVdxrtsIn(work, with, round % 2 == 1);
      (void)::chmod((work + "/tree/locked").c_str(), 0755);
    }
    const Outcome& one = runs[0];
    const Outcome& eight = runs[1];
    EXPECT_EQ(one.stats.workers_started, 0);
    EXPECT_EQ(one.status, eight.status);
    EXPECT_EQ(one.out, eight.out);
    EXPECT_EQ(one.err, eight.err);
    EXPECT_EQ(one.log, eight.log);
    EXPECT_EQ(one.patch, eight.patch);
    EXPECT_EQ(one.tree, eight.tree);
    if (!analysis.FileIndependent()) {
      EXPECT_EQ(eight.stats.workers_started, 0) << "a file-dependent program ran side by side";
      ++dependent_runs;
    } else if (eight.stats.workers_started > 0) {
      ++side_by_side;
    }
    spooled += eight.stats.spooled;
    ahead += eight.stats.later_steps;
    if (HasFailure()) {
      ADD_FAILURE() << "round " << round << " args " << ::testing::PrintToString(args)
                    << "\n--- one:\n" << one.out.substr(0, 3000) << "\n--- eight:\n"
                    << eight.out.substr(0, 3000);
      break;
    }
  }
  // Both kinds of program were met, and the independent ones used workers.
  EXPECT_GT(side_by_side, 5);
  EXPECT_GT(dependent_runs, 5);
  EXPECT_GT(spooled, 0);
  // Names of a list were expanded while earlier ones were still written.
  EXPECT_GT(ahead, 0);
}

}  // namespace
}  // namespace vdx
