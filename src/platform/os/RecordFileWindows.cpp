// Records on Windows: each line is written at the end under a lock that every run
// takes, then FlushFileBuffers. The C runtime's append mode would not do: it moves to
// the end and then writes, and two runs appending at once write over each other's
// lines between the two. The path is UTF-8, as everywhere in the tool, opened by its
// UTF-16 name.

#include "platform/RecordFile.h"

#include <climits>
#include <windows.h>

namespace {

// The lock that appends one at a time: one byte far past any end a file of records
// reaches, so that reading the records is never held up by it. Windows locks are
// mandatory, and a lock on the records themselves would stop a report reading them.
class LineLock {
public:
    explicit LineLock(HANDLE file) : file_(file)
    {
        held_ = ::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place_) != 0;
    }
    ~LineLock()
    {
        if (held_)
            ::UnlockFileEx(file_, 0, 1, 0, &place_);
    }
    LineLock(const LineLock&) = delete;
    LineLock& operator=(const LineLock&) = delete;
    bool held() const { return held_; }

private:
    static OVERLAPPED Place()
    {
        OVERLAPPED place{};
        place.OffsetHigh = 0x40000000; // 2^62 bytes in
        return place;
    }
    HANDLE file_;
    OVERLAPPED place_ = Place();
    bool held_ = false;
};

class WindowsRecordFile : public RecordFile {
public:
    WindowsRecordFile(HANDLE file, std::string path) : file_(file), path_(std::move(path)) {}
    ~WindowsRecordFile() override { ::CloseHandle(file_); }

    bool append(const std::string& line) override
    {
        // Every run takes the lock before it writes, so a line is written whole at the
        // end, with no other run's line between the two.
        const LineLock lock(file_);
        if (!lock.held())
            return false;
        const std::string whole = (endsMidLine() ? "\n" : "") + line + '\n';
        if (whole.size() > MAXDWORD)
            return false;
        const LARGE_INTEGER none{};
        if (!::SetFilePointerEx(file_, none, nullptr, FILE_END))
            return false;
        const auto size = static_cast<DWORD>(whole.size());
        DWORD written = 0;
        if (!::WriteFile(file_, whole.data(), size, &written, nullptr) || written != size)
            return false;
        // A device (NUL, a console) cannot be flushed, and need not be.
        return ::FlushFileBuffers(file_) != 0 || ::GetFileType(file_) != FILE_TYPE_DISK;
    }

    const std::string& path() const override { return path_; }

private:
    // Whether the last line was cut short (a full disk, a lost device): it has no
    // newline, and a line appended to it would be glued onto it. A file that cannot be
    // read back (a device, a file opened for writing only) is taken as ending a line.
    bool endsMidLine() const
    {
        LARGE_INTEGER size{};
        if (::GetFileType(file_) != FILE_TYPE_DISK || !::GetFileSizeEx(file_, &size) || size.QuadPart == 0)
            return false;
        LARGE_INTEGER lastByte{};
        lastByte.QuadPart = size.QuadPart - 1;
        if (!::SetFilePointerEx(file_, lastByte, nullptr, FILE_BEGIN))
            return false;
        char last = '\n';
        DWORD read = 0;
        return ::ReadFile(file_, &last, 1, &read, nullptr) && read == 1 && last != '\n';
    }

    HANDLE file_;
    std::string path_;
};

// Empty when `utf8` is not UTF-8.
std::wstring WideOf(const std::string& utf8)
{
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(utf8.size());
    const int wideSize = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (wideSize <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), wideSize);
    return wide;
}

// Why a file could not be opened, in the words the tool uses on every system; the
// system's own message would come in its language and code page.
std::string OpenProblem(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "No such file or directory";
    case ERROR_ACCESS_DENIED:
        return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "in use by another program";
    case ERROR_WRITE_PROTECT:
        return "Read-only file system";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "No space left on device";
    case ERROR_INVALID_NAME:
        return "not a valid file name";
    default:
        return "Windows error " + std::to_string(error);
    }
}

} // namespace

RecordFileOpening OpenRecordFile(const std::string& path)
{
    const std::wstring widePath = WideOf(path);
    if (widePath.empty())
        return {nullptr, path + ": not a UTF-8 file name"};
    // Shared for reading and writing: a report may read the records, and another run
    // may append to them, while this one does. Read as well, to see the last byte; a
    // file this user may only write to is still appended to.
    const auto open = [&](DWORD access) {
        return ::CreateFileW(widePath.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE file = open(GENERIC_READ | GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        file = open(GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE)
        return {nullptr, path + ": " + OpenProblem(::GetLastError())};
    return {std::make_unique<WindowsRecordFile>(file, path), {}};
}
