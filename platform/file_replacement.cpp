#include "platform/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace platform {

namespace {

struct Split {
    QByteArray folder;
    QByteArray name;
};

Split split(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArrayLiteral("."), path};
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// An ACL is an extended attribute too. Where they cannot be listed, the file may have some.
bool hasExtendedAttributes(const QByteArray& path) {
    const ssize_t n = ::listxattr(path.constData(), nullptr, 0);
    return n != 0 && !(n < 0 && errno == ENOTSUP);
}

bool copyRange(int from, int to, off_t begin, off_t end) {
    char buffer[64 * 1024];
    for (off_t at = begin; at < end;) {
        const ssize_t got = ::pread(from, buffer, size_t(std::min<off_t>(end - at, sizeof buffer)), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(to, buffer + done, size_t(got - done), at + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                if (put == 0)
                    errno = ENOSPC;
                return false;
            }
            done += put;
        }
        at += got;
    }
    return true;
}

// A temporary file that needs a name is called "." + the file's name + ".~" + six random letters
// + six letters checking the rest, so that the next export into its folder knows it for one of
// its own that a killed program left behind.
constexpr qsizetype kMarkLength = 2; // ".~"
constexpr qsizetype kRandomLength = 6;
constexpr qsizetype kCheckLength = 6;
constexpr qsizetype kAddedLength = 1 + kMarkLength + kRandomLength + kCheckLength;
const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kLetterCount = int(sizeof kLetters - 1);

QByteArray checkLetters(const QByteArray& named) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : QByteArrayLiteral("Gerätetester-Export:") + named)
        hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    QByteArray letters;
    for (qsizetype i = 0; i < kCheckLength; ++i, hash /= kLetterCount)
        letters += kLetters[hash % kLetterCount];
    return letters;
}

qsizetype nameLimit(int folder) {
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    return limit > kAddedLength ? qsizetype(limit) : 255;
}

bool unnamedFilesOn = true;

// An unnamed file in the folder, or -1 with errno. Where the file system has none, errno is
// EOPNOTSUPP (older kernels give EISDIR or EINVAL).
int openUnnamed(int folder, mode_t mode) {
    if (!unnamedFilesOn) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::openat(folder, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
}

bool lacksUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Gives the open file the name in the folder.
bool linkIn(int fd, int folder, const QByteArray& name) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, path, folder, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    // Without /proc.
    return errno == ENOENT && ::linkat(fd, "", folder, name.constData(), AT_EMPTY_PATH) == 0;
}

// A temporary file a killed program left: ours (same user, one name, an ordinary file) and held by
// no live export, which keeps a lock on its temporary file.
void removeLeftover(int folder, const char* name) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1)
        return;
    const int fd = ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held {};
    struct stat now {};
    if (::fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == held.st_dev && now.st_ino == held.st_ino)
        ::unlinkat(folder, name, 0);
    ::close(fd);
}

void removeLeftovers(int folder) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (isTemporaryName(QByteArray(entry->d_name)))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const QByteArray& name : names)
        removeLeftover(folder, name.constData());
}

// Keeps a write to a pipe whose reader has gone from ending the program: the write fails with
// EPIPE instead.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    }
    ~PipeSignalHeld() {
        if (!wasPending_) {
            const int error = errno;
            const timespec now{};
            while (::sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
            errno = error;
        }
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t before_{};
    bool wasPending_ = false;
};

} // namespace

QByteArray temporaryName(const QByteArray& fileName, qsizetype nameMax) {
    // Cut at the start of a character, so that a folder that takes only whole characters
    // takes the name.
    qsizetype keep = std::min(fileName.size(), std::max<qsizetype>(nameMax - kAddedLength, 0));
    while (keep > 0 && keep < fileName.size() && (uint8_t(fileName[keep]) & 0xC0) == 0x80)
        --keep;
    QByteArray name = '.' + fileName.left(keep) + ".~";
    for (qsizetype i = 0; i < kRandomLength; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(kLetterCount)];
    return name + checkLetters(name);
}

bool isTemporaryName(const QByteArray& name) {
    if (name.size() < kAddedLength || !name.startsWith('.'))
        return false;
    const QByteArray named = name.left(name.size() - kCheckLength);
    return named.mid(named.size() - kRandomLength - kMarkLength, kMarkLength) == ".~" &&
           name.right(kCheckLength) == checkLetters(named);
}

void setUnnamedFiles(bool on) {
    unnamedFilesOn = on;
}

bool replaceableByRename(const FileFacts& file, uid_t user, gid_t newGroup) {
    return S_ISREG(file.mode) && (file.mode & (S_ISUID | S_ISGID | S_ISVTX)) == 0 && file.owner == user &&
           file.group == newGroup && file.links == 1 && !file.extendedAttributes;
}

QByteArray finalPath(const QByteArray& path) {
    QByteArray p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(p.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return {};
        target.truncate(n);
        if (!target.startsWith('/')) {
            const qsizetype slash = p.lastIndexOf('/');
            if (slash >= 0)
                target.prepend(p.left(slash + 1));
        }
        p = target;
    }
    errno = ELOOP;
    return {};
}

bool sameFile(const QString& a, const QString& b) {
    const QByteArray pa = QFile::encodeName(a);
    const QByteArray pb = QFile::encodeName(b);
    if (pa.isEmpty() || pb.isEmpty())
        return false;
    struct stat sa {};
    struct stat sb {};
    if (::stat(pa.constData(), &sa) == 0 && ::stat(pb.constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // A name not there yet is the same file once it is made.
    const QByteArray fa = finalPath(pa);
    const QByteArray fb = finalPath(pb);
    if (fa.isEmpty() || fb.isEmpty())
        return false;
    const Split ia = split(fa);
    const Split ib = split(fb);
    return ia.name == ib.name && !ia.name.isEmpty() && ::stat(ia.folder.constData(), &sa) == 0 &&
           ::stat(ib.folder.constData(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString fileErrorText(int error) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("Auf dem Datenträger ist nicht genug Platz frei");
    case EDQUOT:
        return QStringLiteral("Das Speicherkontingent auf dem Datenträger ist erschöpft");
    case EFBIG:
        return QStringLiteral("Die Datei überschreitet die zulässige Größe");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler beim Zugriff auf den Datenträger");
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt");
    case ENAMETOOLONG:
        return QStringLiteral("Der Dateiname ist zu lang");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Der Ordner existiert nicht");
    case EISDIR:
        return QStringLiteral("Der Name ist der eines Ordners");
    case ELOOP:
        return QStringLiteral("Die Verknüpfungen des Namens führen im Kreis");
    case ENXIO:
        return QStringLiteral("Kein Programm liest aus der Pipe");
    case EPIPE:
        return QStringLiteral("Das Programm, das aus der Pipe las, hat sie geschlossen");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

FileReplacement::~FileReplacement() {
    discard();
}

bool FileReplacement::fail(Left left) {
    error_ = errno;
    left_ = left;
    discard();
    return false;
}

bool FileReplacement::open(const QString& path) {
    discard();
    error_ = 0;
    left_ = Left::Nothing;
    errno = ENOENT;
    const QByteArray target = path.isEmpty() ? QByteArray() : finalPath(QFile::encodeName(path));
    if (target.isEmpty())
        return fail(Left::Nothing);
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (!exists && errno != ENOENT)
        return fail(Left::Nothing);
    if (exists && !S_ISREG(st.st_mode)) {
        // Renaming over a device or pipe would remove it. A pipe nobody reads is refused rather
        // than waited for.
        fd_ = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0 || ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0)
            return fail(Left::Earlier);
        way_ = Way::Direct;
        left_ = Left::Incomplete;
        return true;
    }
    const Split parts = split(target);
    target_ = target;
    name_ = parts.name;
    left_ = exists ? Left::Earlier : Left::Nothing;
    errno = EISDIR;
    if (name_.isEmpty())
        return fail(left_);
    folder_ = ::open(parts.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return fail(left_);
    removeLeftovers(folder_);
    if (!exists) {
        if (!makeTemporary(0666))
            return fail(Left::Nothing);
        way_ = Way::Rename;
        return true;
    }
    // Either way writes the file: only one the user may write is taken.
    if (::faccessat(folder_, name_.constData(), W_OK, AT_EACCESS) != 0)
        return fail(Left::Earlier);
    if (makeTemporary(0600)) {
        if (replaceable(st) && keepsWhatItIs(st)) {
            way_ = Way::Rename;
            return true;
        }
        if (!useAsScratch())
            return fail(Left::Earlier);
    } else if (!openScratchElsewhere()) {
        return fail(Left::Earlier);
    }
    way_ = Way::Into;
    return true;
}

bool FileReplacement::replaceable(const struct stat& st) const {
    struct stat folder {};
    const gid_t newGroup =
        ::fstat(folder_, &folder) == 0 && (folder.st_mode & S_ISGID) ? folder.st_gid : ::getegid();
    const FileFacts facts{st.st_mode, st.st_uid, st.st_gid, st.st_nlink, hasExtendedAttributes(target_)};
    return replaceableByRename(facts, ::geteuid(), newGroup);
}

// The temporary file, renamed, is the file as it was: mode, owner and group.
bool FileReplacement::keepsWhatItIs(const struct stat& st) {
    struct stat made {};
    if (::fchmod(fd_, st.st_mode & 07777) != 0 || ::fstat(fd_, &made) != 0 || made.st_uid != st.st_uid)
        return false;
    return made.st_gid == st.st_gid || ::fchown(fd_, uid_t(-1), st.st_gid) == 0;
}

// In the file's folder, so that it can take the file's place. An unnamed file leaves nothing when
// the program is killed; where the file system has none, a name of temporaryName's form, locked
// while the program lives, so that the next export into the folder removes it.
bool FileReplacement::makeTemporary(mode_t mode) {
    fd_ = openUnnamed(folder_, mode);
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_EX | LOCK_NB);
        return true;
    }
    if (!lacksUnnamedFiles(errno))
        return false;
    const qsizetype nameMax = nameLimit(folder_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryName(name_, nameMax);
        fd_ = ::openat(folder_, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EEXIST)
            return false;
        if (fd_ < 0)
            continue;
        ::flock(fd_, LOCK_EX | LOCK_NB);
        // Another export may have taken it for a left one before the lock.
        struct stat made {};
        struct stat named {};
        if (::fstat(fd_, &made) == 0 &&
            ::fstatat(folder_, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            made.st_dev == named.st_dev && made.st_ino == named.st_ino) {
            temporary_ = name;
            return true;
        }
        ::close(fd_);
        fd_ = -1;
    }
    return false;
}

// Names the unnamed temporary file, locked, in the folder for a rename over the file.
bool FileReplacement::linkTemporary() {
    const qsizetype nameMax = nameLimit(folder_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryName(name_, nameMax);
        if (linkIn(fd_, folder_, name)) {
            temporary_ = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The temporary file only holds what was written until the commit copies it into the file.
bool FileReplacement::useAsScratch() {
    if (temporary_.isEmpty())
        return true;
    if (::unlinkat(folder_, temporary_.constData(), 0) != 0)
        return false;
    temporary_.clear();
    return true;
}

// For a file in a folder where the user cannot make one.
bool FileReplacement::openScratchElsewhere() {
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    if (unnamedFilesOn) {
        fd_ = ::open(folder.constData(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
        if (fd_ >= 0 || !lacksUnnamedFiles(errno))
            return fd_ >= 0;
    }
    QByteArray pattern = folder + "/export-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        return false;
    ::unlink(pattern.constData());
    return true;
}

bool FileReplacement::write(const char* data, qsizetype size) {
    if (fd_ < 0)
        return false;
    std::optional<PipeSignalHeld> held;
    if (way_ == Way::Direct)
        held.emplace();
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = n == 0 ? ENOSPC : errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool FileReplacement::commit() {
    if (fd_ < 0)
        return false;
    switch (way_) {
    case Way::Direct: {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            return fail(Left::Incomplete);
        break;
    }
    case Way::Rename:
        if (::fsync(fd_) != 0 || !putInPlace())
            return fail(left_);
        break;
    case Way::Into:
        if (!copyInto())
            return fail(left_);
        break;
    }
    discard();
    return true;
}

bool FileReplacement::putInPlace() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The file may have changed meanwhile: taken another name, another owner.
        struct stat st {};
        const bool exists = ::fstatat(folder_, name_.constData(), &st, 0) == 0;
        if (exists && !replaceable(st))
            return useAsScratch() && copyInto();
        if (!exists && temporary_.isEmpty()) {
            // The unnamed file becomes the file at once, unless one of the name came meanwhile.
            if (linkIn(fd_, folder_, name_))
                return true;
            if (errno != EEXIST)
                return false;
            continue;
        }
        // A name of its own for the moment of the rename; that is the only moment a killed
        // program leaves a temporary file.
        if (temporary_.isEmpty() && !linkTemporary())
            return false;
        if (::renameat(folder_, temporary_.constData(), folder_, name_.constData()) != 0)
            return false;
        temporary_.clear();
        return true;
    }
    return false;
}

// Writes the finished text into the file. What goes beyond its earlier end is written first and
// taken back when it does not fit, so that a full disk or a size limit leaves the earlier file;
// then the earlier bytes are overwritten, which needs no more room.
bool FileReplacement::copyInto() {
    const int target = ::openat(folder_, name_.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (target < 0)
        return false;
    struct stat now {};
    struct stat scratch {};
    bool done = ::fstat(target, &now) == 0 && ::fstat(fd_, &scratch) == 0;
    const off_t had = now.st_size;
    const off_t size = scratch.st_size;
    if (done && size > had && !copyRange(fd_, target, had, size)) {
        const int error = errno;
        if (::ftruncate(target, had) != 0)
            left_ = Left::Incomplete;
        ::close(target);
        errno = error;
        return false;
    }
    if (done) {
        left_ = Left::Incomplete;
        done = copyRange(fd_, target, 0, std::min(had, size)) &&
               (size >= had || ::ftruncate(target, size) == 0) && ::fsync(target) == 0;
    }
    const int error = errno;
    if (::close(target) != 0 && done)
        return false;
    errno = error;
    return done;
}

void FileReplacement::discard() {
    if (!temporary_.isEmpty())
        ::unlinkat(folder_, temporary_.constData(), 0);
    temporary_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    if (folder_ >= 0)
        ::close(folder_);
    fd_ = -1;
    folder_ = -1;
    name_.clear();
    target_.clear();
}

} // namespace platform
