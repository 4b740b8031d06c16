// Records on a POSIX system: O_APPEND, so that two runs appending to one file never
// interleave within a line, and fsync after each line. A run looks at the file's last
// byte under flock, which every run takes, so that no other run's line comes between
// the look and the write.

#include "platform/RecordFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PosixRecordFile : public RecordFile {
public:
    PosixRecordFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixRecordFile() override { ::close(fd_); }

    bool append(const std::string& line) override
    {
        const LineLock lock(fd_);
        const std::string whole = (endsMidLine() ? "\n" : "") + line + '\n';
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
    // Held for one append. Without it (a file system that has no locks) the append
    // still goes ahead: two runs at one instant are rarer than a lost record.
    class LineLock {
    public:
        explicit LineLock(int fd) : fd_(fd)
        {
            int status = 0;
            do
                status = ::flock(fd_, LOCK_EX);
            while (status != 0 && errno == EINTR);
            held_ = status == 0;
        }
        ~LineLock()
        {
            if (held_)
                ::flock(fd_, LOCK_UN);
        }
        LineLock(const LineLock&) = delete;
        LineLock& operator=(const LineLock&) = delete;

    private:
        int fd_;
        bool held_ = false;
    };

    // Whether the last line was cut short (a full disk, a lost device): it has no
    // newline, and a line appended to it would be glued onto it. A file that cannot be
    // read back (a device, a file opened write-only) is taken as ending a line.
    bool endsMidLine() const
    {
        struct stat status {};
        if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0)
            return false;
        char last = '\n';
        return ::pread(fd_, &last, 1, status.st_size - 1) == 1 && last != '\n';
    }

    int fd_ = -1;
    std::string path_;
};

} // namespace

RecordFileOpening OpenRecordFile(const std::string& path)
{
    // Read as well as written, to see the last byte; a file this user may only write
    // to is still appended to.
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return {nullptr, path + ": " + std::strerror(errno)};
    return {std::make_unique<PosixRecordFile>(fd, path), {}};
}
