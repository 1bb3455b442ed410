/*
 * Checks FileInUse, which tells whether anyone else holds a file by way of that file's lock file.
 * In one process, the first holder sees no one else, while the second and third see the first;
 * once all of them are destroyed, a new holder again sees no one. A forked child holding a shared
 * flock on the lock file is also seen. Once the child is killed, the kernel drops its lock, so the
 * crash blocks nothing, yet the lock file itself stays on disk.
 */
#include "platform/file_lock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::FileInUse;

namespace {

// Another program that holds the mark until it is killed: only system calls after the fork.
pid_t holdInAnotherProgram(const QString& file) {
    // The lock file's path is worked out before the fork, so the child needs nothing but system
    // calls.
    const QByteArray lock = FileInUse::LockFileOf(file).toLocal8Bit();
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT, 0666);
        ::flock(fd, LOCK_SH);
        const char c = 1;
        (void)!::write(ready[1], &c, 1);
        for (;;)
            ::pause();
    }
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return child;
}

TEST(FileInUse, ASecondProgramOnTheFileIsSeenAndACrashedOneBlocksNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Pruefdaten.sqlite"));
    {
        FileInUse first(file);
        EXPECT_FALSE(first.ByOthers());
        FileInUse second(file);
        EXPECT_TRUE(second.ByOthers());
        FileInUse third(file);
        EXPECT_TRUE(third.ByOthers());
    }
    EXPECT_FALSE(FileInUse(file).ByOthers());

    const pid_t other = holdInAnotherProgram(file);
    ASSERT_GT(other, 0);
    EXPECT_TRUE(FileInUse(file).ByOthers());
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    EXPECT_FALSE(FileInUse(file).ByOthers());
    EXPECT_TRUE(QFile::exists(FileInUse::LockFileOf(file)));
}

} // namespace
