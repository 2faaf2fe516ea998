// The text rule through the built vdxrts: UTF-8 prose and CJK are text
// (the match report gives line numbers), while NUL bytes and an invalid
// UTF-8 sequence that pass 5 % of the first block make a file binary (the
// report shows no line and the match in hex).
#include <gmock/gmock.h>

#include "support/dialog_run.h"

namespace vdx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(DialogRunTest, Utf8IsTextNulAndInvalidSequencesAreBinary) {
  Pack("'TODO' case_sensitive;\n");
  // 80 % of these bytes are ASCII, the rest the bytes of accented letters.
  Write("prose.txt",
        "Notes from Z\xc3\xbcrich: the caf\xc3\xa9 serves cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e, "
        "the fa\xc3\xa7" "ade is ros\xc3\xa9.\nNext: d\xc3\xa9j\xc3\xa0 vu, TODO.\n");
  Write("cjk.txt",
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe7\xab\xa0\n"
        "\xe4\xba\x8c\xe8\xa1\x8c\xe7\x9b\xae TODO\n");
  // The same short note with a valid euro sign and with a surrogate, which
  // is no character: its three bytes are 13 % of the file.
  Write("euro.txt", "price: 5 \xe2\x82\xac\nTODO: pay\n");
  Write("invalid.txt", "price: 5 \xed\xa0\x80\nTODO: pay\n");
  Write("nul.txt", std::string("ab\0\0\0\0\0\0cd\nTODO\n", 16));
  const ProgramResult r =
      Run({"prose.txt", "cjk.txt", "euro.txt", "invalid.txt", "nul.txt", "/p:-c"}, "");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("file: prose.txt, line: 2, offset: 0x5d = 93\n"));
  EXPECT_THAT(r.out, HasSubstr("\nNext: d\xc3\xa9j\xc3\xa0 vu, TODO.\n"));
  EXPECT_THAT(r.out, HasSubstr("file: cjk.txt, line: 2, offset: 0x1d = 29\n"));
  EXPECT_THAT(r.out, HasSubstr("file: euro.txt, line: 2, offset: 0xd = 13\n"));
  EXPECT_THAT(r.out, HasSubstr("file: invalid.txt, offset: 0xd = 13\n"
                               "70 72 69 63 65 3a 20 35 20 ed a0 80 0a"));
  EXPECT_THAT(r.out, HasSubstr("file: nul.txt, offset: 0xb = 11\n"
                               "61 62 00 00 00 00 00 00 63 64 0a"));
  EXPECT_THAT(r.out, Not(HasSubstr("file: invalid.txt, line")));
  EXPECT_THAT(r.out, Not(HasSubstr("file: nul.txt, line")));
}

}  // namespace
}  // namespace vdx::test
