#include "platform/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

FileInUse::FileInUse(const QString& file) {
    fd_ = ::open(LockFileOf(file).toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return;
    // Alone when the lock can be held exclusively; then shared like every other holder. Two
    // programs starting in the same instant may both find themselves alone.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd_, LOCK_SH | LOCK_NB);
        return;
    }
    others_ = errno == EWOULDBLOCK;
    // Never waits: another holder keeps the lock exclusive only for an instant.
    ::flock(fd_, LOCK_SH | LOCK_NB);
}

FileInUse::~FileInUse() {
    // The lock file stays: removing it could let the next program lock a file nobody else sees.
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace platform
