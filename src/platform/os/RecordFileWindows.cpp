// Records on Windows: the C runtime's append mode, and _commit (FlushFileBuffers)
// after each line. The path is UTF-8, as everywhere in the tool; _open would read it
// in the system's code page, so it is opened by its UTF-16 name.

#include "platform/RecordFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

class WindowsRecordFile : public RecordFile {
public:
    WindowsRecordFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~WindowsRecordFile() override { ::_close(fd_); }

    bool append(const std::string& line) override
    {
        const std::string whole = line + '\n';
        std::size_t done = 0;
        while (done < whole.size()) {
            const int n = ::_write(fd_, whole.data() + done, static_cast<unsigned>(whole.size() - done));
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return ::_commit(fd_) == 0 || errno == EBADF;
    }

    const std::string& path() const override { return path_; }

private:
    int fd_ = -1;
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

} // namespace

RecordFileOpening OpenRecordFile(const std::string& path)
{
    const std::wstring widePath = WideOf(path);
    if (widePath.empty())
        return {nullptr, path + ": not a UTF-8 file name"};
    const int fd = ::_wopen(widePath.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return {nullptr, path + ": " + std::strerror(errno)};
    return {std::make_unique<WindowsRecordFile>(fd, path), {}};
}
