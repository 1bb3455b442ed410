#pragma once

#include <QString>

namespace platform {

// Whether another program uses a file, and a mark that this one does for as long as the object
// lives: every program holds a shared advisory lock (flock) on a lock file beside the file. The
// kernel drops the lock when its program ends, however it ends, so a program that crashed
// never blocks the next start.
class FileInUse {
public:
    explicit FileInUse(const QString& file);
    ~FileInUse();
    FileInUse(const FileInUse&) = delete;
    FileInUse& operator=(const FileInUse&) = delete;

    // Another program held its mark when this one was made. False also when nothing could be
    // known (a folder without write permission, a file system without locks).
    bool ByOthers() const { return others_; }

    static QString LockFileOf(const QString& file) { return file + QStringLiteral(".lock"); }

private:
    int fd_ = -1;
    bool others_ = false;
};

} // namespace platform
