// The compile-error listing: the exact lines printed for broken programs
// (message, line and statement, the excerpt cut at 79 bytes, undefined
// labels, the error count), the statement numbering after an error and the
// excerpt-less failure at the end of the text.
#include "language/error_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "language/compiled_program.h"
#include "language/parser.h"
#include "support/console_capture.h"

namespace vdx {
namespace {

// Compiles small broken programs and compares everything printed on the console with an exact
// listing. Each case goes through ExpectListing, which also checks the failure result and the
// error count left in g_program. That program state is global, so the fixture resets it around
// each test and ExpectListing resets it again before each compile.
struct ListingCase {
  std::string text;
  std::string listing;
};

class ErrorListingTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCompiledProgram(); }
  void TearDown() override { ResetCompiledProgram(); }
};

void ExpectListing(const ListingCase& c, int errors) {
  ResetCompiledProgram();
  // The capture has to exist before the compile starts, since the listing is printed while
  // CompileProgram runs.
  ConsoleCapture console;
  EXPECT_EQ(CompileProgram(c.text.data(), c.text.size()), -1) << c.text;
  EXPECT_EQ(console.Text(), c.listing) << c.text;
  EXPECT_EQ(g_program.error_count, errors) << c.text;
}

TEST_F(ErrorListingTest, OneBrokenPiece) {
  // The excerpt shows where the parser stood when it gave up. For 1234567890 nine digits are taken
  // and the tenth is too many, so "0;" is left. Errors about an expression as a whole, such as (5
  // = #a), go back to its opening parenthesis instead. In the label case b: is refused as a repeat
  // although no other label is spelled just b.
  const ListingCase cases[] = {
      {":true;",
       "variable or constant expected\nline 1 statement 1 near ....\n;\n\n"
       "1 error(s) in search program\n"},
      {"'abc' c;",
       "ambiguous keyword\nline 1 statement 1 near ....\nc;\n\n1 error(s) in search program\n"},
      {"'abc' length 3;",
       "invalid keyword\nline 1 statement 1 near ....\nlength 3;\n\n"
       "1 error(s) in search program\n"},
      {"? length 3;",
       "invalid keyword\nline 1 statement 1 near ....\nlength 3;\n\n"
       "1 error(s) in search program\n"},
      {"* length(..);",
       "syntax error\nline 1 statement 1 near ....\n(..);\n\n1 error(s) in search program\n"},
      {"'x' >> #n;",
       "syntax error\nline 1 statement 1 near ....\n>> #n;\n\n1 error(s) in search program\n"},
      {"'x' > 'lit';",
       "syntax error\nline 1 statement 1 near ....\n> 'lit';\n\n1 error(s) in search program\n"},
      {"<3><4> 'x';",
       "syntax error\nline 1 statement 1 near ....\n<4> 'x';\n\n1 error(s) in search program\n"},
      {"(#a = 1;",
       "invalid operator\nline 1 statement 1 near ....\n;\n\n1 error(s) in search program\n"},
      {"(#upper('x'));",
       "variable or constant expected\nline 1 statement 1 near ....\n#upper('x'));\n\n"
       "1 error(s) in search program\n"},
      {"($upper());",
       "syntax error\nline 1 statement 1 near ....\n));\n\n1 error(s) in search program\n"},
      {"($upper('a', 'b'));",
       "syntax error\nline 1 statement 1 near ....\n'b'));\n\n1 error(s) in search program\n"},
      {"($upper(1));",
       "variable or constant expected\nline 1 statement 1 near ....\n1));\n\n"
       "1 error(s) in search program\n"},
      {"(5 = #a);",
       "invalid assignment\nline 1 statement 1 near ....\n(5 = #a);\n\n1 error(s) in search program\n"},
      {"(#a = 'x');",
       "invalid comparison\nline 1 statement 1 near ....\n(#a = 'x');\n\n1 error(s) in search program\n"},
      {"begin: 'x'; b:;",
       "label multiply defined\nline 1 statement 2 near ....\nb:;\n\n"
       "1 error(s) in search program\n"},
      {"'a' = 1234567890;",
       "constant value too large\nline 1 statement 1 near ....\n0;\n\n"
       "1 error(s) in search program\n"},
      {"'x' + ;",
       "syntax error\nline 1 statement 1 near ....\n'x' + ;\n\n1 error(s) in search program\n"},
      {"'\\xg1' ;",
       "syntax error\nline 1 statement 1 near ....\n'\\xg1' ;\n\n1 error(s) in search program\n"},
      {"(*1);",
       "variable or constant expected\nline 1 statement 1 near ....\n*1);\n\n"
       "1 error(s) in search program\n"},
      {"x'41 42';",
       "syntax error\nline 1 statement 1 near ....\nx'41 42';\n\n1 error(s) in search program\n"},
  };
  for (const ListingCase& c : cases) ExpectListing(c, 1);
}

TEST_F(ErrorListingTest, FailureAtTheEndPrintsNoExcerpt) {
  // The text runs out where a value is due, so there is nothing left to quote: both the excerpt
  // and the blank line after it are missing.
  ExpectListing({"(#a = ",
                 "unexpected end of search program\nline 1 statement 1 near ....\n"
                 "1 error(s) in search program\n"},
                1);
  ExpectListing({"'a';\n(#a = 1\n",
                 "invalid operator\nline 3 statement 2 near ....\n"
                 "1 error(s) in search program\n"},
                1);
}

TEST_F(ErrorListingTest, StatementsAndLinesAfterAnError) {
  // Compiling goes on after the semicolon of a broken statement, and that statement still counts:
  // 'd' is number 4 after the failure in number 3. The excerpt "yy;" also stops at the semicolon,
  // although 'e'; follows on the same line.
  ExpectListing({"'a';\n'b';\n'c' zz;\n'd' yy; 'e';",
                 "invalid keyword\nline 3 statement 3 near ....\nzz;\n\n"
                 "invalid keyword\nline 4 statement 4 near ....\nyy;\n\n"
                 "2 error(s) in search program\n"},
                2);
  // The second piece of a statement fails; the next statement keeps its number.
  ExpectListing({"'a' (#x + 'b'); 'c' qq;",
                 "invalid operation\nline 1 statement 1 near ....\n"
                 "(#x + 'b');\n\n"
                 "invalid keyword\nline 1 statement 2 near ....\nqq;\n\n"
                 "2 error(s) in search program\n"},
                2);
}

TEST_F(ErrorListingTest, ExcerptIsCutAt79Bytes) {
  const std::string tail(100, 'x');
  // "bad " takes 4 bytes, which leaves room for 75 of the 100 x's; the rest and the semicolon are
  // not printed.
  const std::string excerpt = ("bad " + tail).substr(0, 79);
  ExpectListing({"'abc' bad " + tail + ";",
                 "invalid keyword\nline 1 statement 1 near ....\n" + excerpt + "\n\n"
                 "1 error(s) in search program\n"},
                1);
}

TEST_F(ErrorListingTest, UndefinedLabelsAfterTheListing) {
  // Labels are compared with case, so defining Loop does not satisfy the jump to loop. The jumps
  // to end, stop and begin need no definition here. Each undefined label adds one to the error
  // count.
  ExpectListing({":nowhere; Loop: :loop; :end; :stop; :begin;",
                 "undefined label: nowhere\nundefined label: loop\n"
                 "2 error(s) in search program\n"},
                2);
  // Labels are looked up after the whole text has been read, so their lines follow the syntax
  // errors, and both kinds share one total: 1 + 1 = 2.
  ExpectListing({"'a' zz; :gone;",
                 "invalid keyword\nline 1 statement 1 near ....\nzz;\n\n"
                 "undefined label: gone\n2 error(s) in search program\n"},
                2);
}

}  // namespace
}  // namespace vdx

namespace vdx {
namespace {

TEST_F(ErrorListingTest, LinesAboveThe16BitSignedRangeStayPositive) {
  const std::string text = std::string(40000, '\n') + "'a' zz;";
  ExpectListing({text,
                 "invalid keyword\nline 40001 statement 1 near ....\nzz;\n\n"
                 "1 error(s) in search program\n"},
                1);
}

}  // namespace
}  // namespace vdx
