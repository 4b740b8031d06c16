// Windows hands a program its argv in the system's code page: a Chinese file name on
// an English system arrives as question marks, and on a Chinese one as GBK, which the
// tool's UTF-8 paths cannot hold. The tool takes its arguments from the UTF-16 command
// line instead.

#include "platform/os/ProgramArguments.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramArguments, ChineseFileNamesArriveAsUtf8AsWindowsSplitsThem)
{
    // velt4410-cli.exe apply 校准.ini --record "C:\记录 文件\cal.jsonl" --by "J. \"Jo\" Smith"
    const std::vector<std::string> arguments = Utf8ArgumentsOf(
        L"velt4410-cli.exe apply \u6821\u51c6.ini --record \"C:\\\u8bb0\u5f55 \u6587\u4ef6\\cal.jsonl\" "
        L"--by \"J. \\\"Jo\\\" Smith\"");
    const std::vector<std::string> expected = {
        "velt4410-cli.exe",
        "apply",
        "\xE6\xA0\xA1\xE5\x87\x86.ini",
        "--record",
        "C:\\\xE8\xAE\xB0\xE5\xBD\x95 \xE6\x96\x87\xE4\xBB\xB6\\cal.jsonl",
        "--by",
        "J. \"Jo\" Smith",
    };
    EXPECT_EQ(arguments, expected);
}

} // namespace
