// Records on a POSIX system: O_APPEND, so that two runs appending to one file never
// interleave within a line, and fsync after each line.

#include "platform/RecordFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

class PosixRecordFile : public RecordFile {
public:
    PosixRecordFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixRecordFile() override { ::close(fd_); }

    bool append(const std::string& line) override
    {
        const std::string whole = line + '\n';
        std::size_t done = 0;
        while (done < whole.size()) {
            const ssize_t n = ::write(fd_, whole.data() + done, whole.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        // A character device (/dev/null, a terminal) cannot be synced, and need not be.
        while (::fsync(fd_) != 0) {
            if (errno == EINTR)
                continue;
            return errno == EINVAL || errno == EROFS;
        }
        return true;
    }

    const std::string& path() const override { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace

RecordFileOpening OpenRecordFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return {nullptr, path + ": " + std::strerror(errno)};
    return {std::make_unique<PosixRecordFile>(fd, path), {}};
}
