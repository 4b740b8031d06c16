// The text files the tool reads are named by UTF-8 paths, as the command line gives
// them: a Chinese profile in a Chinese folder is read on every system, Windows
// included, and a file that cannot be read says why.

#include "records/Files.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

class FilesTest : public TempFolderTest {
protected:
    FilesTest() : TempFolderTest("velt-files-") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        fs::create_directories(folder_ / fs::u8path(kChineseFolder));
    }

    // 现场 (on site) and 校准.ini (calibration.ini)
    static constexpr const char* kChineseFolder = "\xE7\x8E\xB0\xE5\x9C\xBA";
    static constexpr const char* kChineseProfile = "\xE6\xA0\xA1\xE5\x87\x86.ini";

    std::string folder() const { return folder_.u8string(); }
    static void write(const std::string& utf8Path, const std::string& text)
    {
        std::ofstream(fs::u8path(utf8Path), std::ios::binary) << text;
    }
};

TEST_F(FilesTest, ChineseNamesAreReadWhereTheyLie)
{
    const std::string fleet = folder() + "/" + kChineseFolder + "/fleet.ini";
    write(fleet, "[a]\n");
    // A profile named in the fleet file lies beside it.
    const std::string profile = SiblingPath(fleet, kChineseProfile);
    EXPECT_EQ(fs::u8path(profile), folder_ / fs::u8path(kChineseFolder) / fs::u8path(kChineseProfile));
    write(profile, "upper = 150\n");

    std::string problem;
    EXPECT_EQ(ReadTextFile(profile, problem), std::optional<std::string>("upper = 150\n")) << problem;
    EXPECT_EQ(ReadTextFile(fleet, problem), std::optional<std::string>("[a]\n")) << problem;
}

TEST_F(FilesTest, WhatCannotBeReadSaysWhy)
{
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {folder() + "/" + kChineseFolder, "is a directory"},
        {folder() + "/" + kChineseFolder + "/" + kChineseProfile, "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(ReadTextFile(c.path, problem)) << c.path;
        EXPECT_EQ(problem, c.problem) << c.path;
    }
}

// A profile is a page, but a record file grows by a line each run for years: one past
// the profile's bound is still read whole, to its last byte.
TEST_F(FilesTest, ARecordFileIsReadWholePastAProfilesBound)
{
    const std::string records = folder() + "/records.jsonl";
    std::string text;
    for (int n = 0; text.size() <= 3 * kLargestTextFile; ++n)
        text += "{\"kind\":\"calibration\",\"n\":" + std::to_string(n) + "}\n";
    write(records, text);

    std::string problem;
    EXPECT_FALSE(ReadTextFile(records, problem));
    EXPECT_EQ(problem, "is larger than 1 MiB, more than a profile or fleet file holds");
    const auto whole = ReadTextFile(records, problem, kLargestRecordsFile);
    ASSERT_TRUE(whole) << problem;
    EXPECT_EQ(*whole, text);
}

TEST_F(FilesTest, AnAbsoluteProfileStaysAsNamed)
{
    const std::string elsewhere = folder() + "/" + kChineseProfile;
    EXPECT_EQ(SiblingPath(folder() + "/" + kChineseFolder + "/fleet.ini", elsewhere), elsewhere);
}

} // namespace
