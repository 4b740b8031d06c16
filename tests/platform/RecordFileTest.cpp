/*
 * These tests exercise OpenRecordFile, which returns a RecordFileOpening holding either a file or
 * an error text naming the path. Each append on the file adds one line ending in "\n". The tests
 * check that lines persist across separate openings, and that a last line without a newline is
 * ended before the next append. They also check UTF-8 file names, concurrent writers from several
 * threads and a missing folder. TempFolderTest supplies the folder and pathOf.
 */
#include "platform/RecordFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class RecordFileTest : public TempFolderTest {
protected:
    RecordFileTest() : TempFolderTest("velt-records-") {}

    // Read in binary, so an added "\r" would show in the comparison. u8path reads the name as
    // UTF-8 whatever the system's narrow encoding is.
    static std::string contentsOf(const std::string& utf8Path)
    {
        std::ifstream in(fs::u8path(utf8Path), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(RecordFileTest, LinesAppendedAcrossOpeningsReadBackInOrder)
{
    const std::string path = pathOf("records.jsonl");
    {
        // Each opening is scoped, so the first file is closed before the second opening appends
        // its third line after the first two.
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

// A line cut short by a full disk has no newline: the next append starts a line of its
// own, and is not glued onto it. A file that ends its last line gets no blank line.
TEST_F(RecordFileTest, AnAppendAfterALineCutShortStartsOnANewLine)
{
    const struct {
        const char* label;
        std::string before;
        std::string after;
    } cases[] = {
        {"cut short", "{\"kind\":\"calibration\",\"ti", "{\"kind\":\"calibration\",\"ti\n{\"value\":1}\n"},
        {"one byte", "{", "{\n{\"value\":1}\n"},
        {"whole", "{}\n", "{}\n{\"value\":1}\n"},
        {"empty", "", "{\"value\":1}\n"},
    };
    for (const auto& c : cases) {
        const std::string path = pathOf(std::string("records-") + c.label + ".jsonl");
        // The starting contents are written raw, before any opening, so OpenRecordFile meets a
        // file whose last line may lack its newline.
        std::ofstream(fs::u8path(path), std::ios::binary) << c.before;
        RecordFileOpening opening = OpenRecordFile(path);
        ASSERT_TRUE(opening.file) << opening.error;
        EXPECT_TRUE(opening.file->append("{\"value\":1}")) << c.label;
        // For example, "{" gains a "\n" and then the new line. The empty file and "{}\n" gain only
        // the new line.
        EXPECT_EQ(contentsOf(path), c.after) << c.label;
    }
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
    // Checked through the path API with the same UTF-8 name, so a file created under a differently
    // encoded name would not be found.
    ASSERT_TRUE(fs::exists(folder_ / fs::u8path(name)));
    EXPECT_EQ(contentsOf(path), "{\"kind\":\"calibration\",\"note\":\"\xE5\x90\x88\xE6\xA0\xBC\"}\n");
}

// Two runs keeping their records in one file (two ports, two windows) append at once:
// every line of each arrives whole, none written over by the other.
TEST_F(RecordFileTest, WritersAtOnceLoseNoLine)
{
    // Four threads each open their own file and append 150 distinct lines, 600 in all. The atomic
    // counter collects failed opens and failed appends from every thread.
    const std::string path = pathOf("shared.jsonl");
    constexpr int kWriters = 4;
    constexpr int kLinesEach = 150;
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            RecordFileOpening opening = OpenRecordFile(path);
            if (!opening.file) {
                ++failed;
                return;
            }
            for (int i = 0; i < kLinesEach; ++i) {
                if (!opening.file->append("{\"writer\":" + std::to_string(w) + ",\"line\":" + std::to_string(i) + "}"))
                    ++failed;
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(failed, 0);

    std::set<std::string> expected;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kLinesEach; ++i)
            expected.insert("{\"writer\":" + std::to_string(w) + ",\"line\":" + std::to_string(i) + "}");
    }
    std::istringstream contents(contentsOf(path));
    // A multiset keeps duplicates, so a repeated line shows up as an extra element. Comparing the
    // two sorted ranges fails on any line that was lost, split or glued onto another.
    std::multiset<std::string> found;
    for (std::string line; std::getline(contents, line);)
        found.insert(line);
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_TRUE(std::equal(found.begin(), found.end(), expected.begin(), expected.end()))
        << "lines lost or broken in " << found.size() << " lines";
}

TEST_F(RecordFileTest, FolderThatIsNotThereIsRefusedWithItsPath)
{
    const std::string path = pathOf("missing/records.jsonl");
    const RecordFileOpening opening = OpenRecordFile(path);
    EXPECT_FALSE(opening.file);
    // The error text must contain the full path that was refused.
    EXPECT_NE(opening.error.find(path), std::string::npos) << opening.error;
}

} // namespace
