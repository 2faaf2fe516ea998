// The bundled example programs, packed and run over a copy of the bundled
// samples as the README shows; each leaves the files and the transcript it
// promises.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/scratch_directory.h"

namespace vdx::test {
namespace {

// Points into the source tree, which the tests only read: samples are copied out of it, and its
// originals serve as the expected bytes for backups and untouched files.
const std::string kExamples = std::string(VDX_SOURCE_DIR) + "/examples";

// GoogleTest builds a new fixture for each test, so each starts from a fresh sample copy and no
// edit or .bak file carries over to the next.
class ExamplesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing "/." copies the contents of samples rather than the directory itself, so paths
    // such as src/billing.c start right at the scratch root.
    std::string copy = "cp -R '" + kExamples + "/samples/.' '" + dir_.path() + "/'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
  }

  // Packs examples/programs/NAME.vdx and runs it in the sample copy.
  ProgramResult Run(const std::string& name, std::vector<std::string> args) {
    std::string packed = dir_ / (name + ".vdp");
    ProgramResult pack = RunProgram(Vdxpack(), {kExamples + "/programs/" + name + ".vdx", "-o", packed});
    // EXPECT rather than ASSERT, because ASSERT_* returns without a value and does not compile in
    // a function that returns a ProgramResult.
    EXPECT_EQ(pack.status, 0) << pack.out << pack.err;
    args.insert(args.begin(), {"/nologo", "/f:" + packed});
    ProgramOptions options;
    // Running inside the copy lets the tests pass relative patterns and expect relative names such
    // as notes/meeting.txt in the output.
    options.directory = dir_.path();
    return RunProgram(Vdxrts(), args, options);
  }

  std::string File(const std::string& name) const { return ScratchDirectory::Read(dir_ / name); }

  ScratchDirectory dir_;
};

TEST_F(ExamplesTest, RenameIdentifierAcrossTheTree) {
  ProgramResult run = Run("rename_identifier", {"/s", "src/*.c", "/p:b"});
  EXPECT_EQ(run.status, 0) << run.out;
  // The whole file is compared, so a hit inside a longer name would show: old_totals and
  // my_old_total must stay as they are.
  EXPECT_EQ(File("src/billing.c"),
            "/* Billing totals. */\n"
            "int grand_total = 0;\n"
            "int old_totals[4];\n"
            "\n"
            "int add(int amount) {\n"
            "    grand_total = grand_total + amount;\n"
            "    return grand_total;\n"
            "}\n"
            "\n"
            "int my_old_total(void) { return old_totals[0]; }\n");
  EXPECT_NE(File("src/util/report.c").find("extern int grand_total;"), std::string::npos);
  // The word total inside the string literal stays, while the argument after it is renamed.
  EXPECT_NE(File("src/util/report.c").find("\"total: %d\\n\", grand_total);"), std::string::npos);
  EXPECT_EQ(File("src/billing.c.bak"), ScratchDirectory::Read(kExamples + "/samples/src/billing.c"));
  EXPECT_TRUE(ScratchDirectory::Exists(dir_ / "src/util/report.c.bak"));
}

TEST_F(ExamplesTest, ReformatDatesWithElementReferences) {
  ProgramResult run = Run("reformat_dates", {"notes/*.txt", "/p:b", "/bn"});
  EXPECT_EQ(run.status, 0) << run.out;
  // Only the dates change: 2024-03-15 becomes 15.03.2024, and the blanks and the tab at the line
  // ends remain.
  EXPECT_EQ(File("notes/release.txt"),
            "Release notes\n\nVersion 2.1 shipped on 15.03.2024, version 2.2 on 02.11.2024.   \n"
            "TODO: fill in the change list.\t\nThe next review is due 20.01.2025.\n"
            "TODO: ask QA about 2.2.\n");
  EXPECT_NE(File("notes/meeting.txt").find("Planned for 03.02.2025."), std::string::npos);
  EXPECT_FALSE(ScratchDirectory::Exists(dir_ / "notes/release.txt.bak"));
}

TEST_F(ExamplesTest, CountTodoLinesPrintsOneLinePerFile) {
  ProgramResult run = Run("count_todo_lines", {"/s", "notes/*.txt", "/p:-c:-ss"});
  EXPECT_EQ(run.status, 0);
  // An exact match, so any extra output fails it. The last number accumulates across files, 1 and
  // then 1 + 2 = 3, which also fixes the order of the files.
  EXPECT_EQ(run.out,
            "\n"
            "notes/meeting.txt: 1 line(s) with TODO, 1 so far\n"
            "notes/release.txt: 2 line(s) with TODO, 3 so far\n");
}

TEST_F(ExamplesTest, StripTrailingBlanksForBothLineEnds) {
  ProgramResult run = Run("strip_trailing_blanks", {"notes/*.txt", "/p:b"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(File("notes/release.txt"),
            "Release notes\n\nVersion 2.1 shipped on 2024-03-15, version 2.2 on 2024-11-02.\n"
            "TODO: fill in the change list.\nThe next review is due 2025-01-20.\n"
            "TODO: ask QA about 2.2.\n");
  // The blanks sat before the \r, so they must go while each \r\n pair survives.
  EXPECT_EQ(File("notes/meeting.txt"),
            "Meeting notes\r\n\r\nPlanned for 2025-02-03.\r\nTODO: book a room.\r\nDone.\r\n");
  // A last line without a line end loses its blanks too; a text of blanks
  // becomes empty.
  dir_.Write("notes/open.txt", "one  \nlast line \t ");
  dir_.Write("notes/blank.txt", " \t ");
  // The pattern also matches the two files stripped by the first run.
  run = Run("strip_trailing_blanks", {"notes/*.txt", "/p:b"});
  EXPECT_EQ(File("notes/open.txt"), "one\nlast line");
  EXPECT_EQ(File("notes/blank.txt"), "");
}

TEST_F(ExamplesTest, CrLfToLf) {
  ProgramResult run = Run("crlf_to_lf", {"notes/meeting.txt", "/p:b"});
  EXPECT_EQ(run.status, 0) << run.out;
  // The two blanks after the date stay, since only the \r may be removed.
  EXPECT_EQ(File("notes/meeting.txt"),
            "Meeting notes\n\nPlanned for 2025-02-03.  \nTODO: book a room.\nDone.\n");
}

TEST_F(ExamplesTest, ErrorReportCollectsLinesIntoASecondWindow) {
  ProgramResult run = Run("error_report", {"logs/*.log", "/p:b"});
  EXPECT_EQ(run.status, 0) << run.out;
  // Lines are grouped by file, sensor before server, each prefixed with the name of its log.
  EXPECT_EQ(File("error-report.txt"),
            "logs/sensor.log: ERROR fan speed low\n"
            "logs/server.log: 2024-03-15 10:00:02 ERROR disk full on /var\n"
            "logs/server.log: 2024-03-15 10:00:09 ERROR retry failed\n");
  // The logs are only a source for the report and must keep their bytes.
  EXPECT_EQ(File("logs/server.log"), ScratchDirectory::Read(kExamples + "/samples/logs/server.log"));
}

}  // namespace
}  // namespace vdx::test
