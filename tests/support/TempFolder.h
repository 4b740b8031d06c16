#pragma once
// A folder of its own for each test case, in the system's temporary folder, named
// after the case and removed afterwards. Paths as the tool holds them: UTF-8 text.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class TempFolderTest : public testing::Test {
protected:
    explicit TempFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() / (prefix_ + info->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The path of `utf8Name` in the folder, as UTF-8 text.
    std::string pathOf(const std::string& utf8Name) const
    {
        return (folder_ / std::filesystem::u8path(utf8Name)).u8string();
    }

    std::filesystem::path folder_;

private:
    std::string prefix_;
};
