#include "platform/RecordFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A folder of its own for each case, removed afterwards.
class RecordFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / (std::string("velt-records-") + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A path as the tool holds one: UTF-8 text.
    std::string pathOf(const std::string& utf8Name) const { return (folder_ / fs::u8path(utf8Name)).u8string(); }

    static std::string contentsOf(const std::string& utf8Path)
    {
        std::ifstream in(fs::u8path(utf8Path), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
};

TEST_F(RecordFileTest, LinesAppendedAcrossOpeningsReadBackInOrder)
{
    const std::string path = pathOf("records.jsonl");
    {
        RecordFileOpening opening = OpenRecordFile(path);
        ASSERT_TRUE(opening.file) << opening.error;
        EXPECT_EQ(opening.file->path(), path);
        EXPECT_TRUE(opening.file->append(R"({"kind":"as-found","value":1})"));
        EXPECT_TRUE(opening.file->append(R"({"kind":"as-left","value":2})"));
    }
    {
        RecordFileOpening opening = OpenRecordFile(path);
        ASSERT_TRUE(opening.file) << opening.error;
        EXPECT_TRUE(opening.file->append(R"({"kind":"as-found","value":3})"));
    }
    // One "\n" a line, on Windows too: no "\r" added.
    EXPECT_EQ(contentsOf(path), "{\"kind\":\"as-found\",\"value\":1}\n"
                                "{\"kind\":\"as-left\",\"value\":2}\n"
                                "{\"kind\":\"as-found\",\"value\":3}\n");
}

TEST_F(RecordFileTest, ChineseFileNameIsTheFileOnDisk)
{
    const std::string name = "\xE6\xA0\xA1\xE5\x87\x86\xE8\xAE\xB0\xE5\xBD\x95.jsonl"; // 校准记录
    const std::string path = pathOf(name);
    {
        RecordFileOpening opening = OpenRecordFile(path);
        ASSERT_TRUE(opening.file) << opening.error;
        EXPECT_TRUE(opening.file->append("{\"kind\":\"calibration\",\"note\":\"\xE5\x90\x88\xE6\xA0\xBC\"}"));
    }
    ASSERT_TRUE(fs::exists(folder_ / fs::u8path(name)));
    EXPECT_EQ(contentsOf(path), "{\"kind\":\"calibration\",\"note\":\"\xE5\x90\x88\xE6\xA0\xBC\"}\n");
}

TEST_F(RecordFileTest, FolderThatIsNotThereIsRefusedWithItsPath)
{
    const std::string path = pathOf("missing/records.jsonl");
    const RecordFileOpening opening = OpenRecordFile(path);
    EXPECT_FALSE(opening.file);
    EXPECT_NE(opening.error.find(path), std::string::npos) << opening.error;
}

} // namespace
