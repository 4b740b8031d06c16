// Records on Windows: the C runtime's append mode, and _commit (FlushFileBuffers)
// after each line.

#include "platform/RecordFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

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

} // namespace

RecordFileOpening OpenRecordFile(const std::string& path)
{
    const int fd = ::_open(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return {nullptr, path + ": " + std::strerror(errno)};
    return {std::make_unique<WindowsRecordFile>(fd, path), {}};
}
