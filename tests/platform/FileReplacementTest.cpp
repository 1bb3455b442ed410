#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <random>
#include <thread>

using namespace platform;

namespace {

constexpr uid_t nobody = 65534;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(keine Datei)");
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct stat statOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

bool replace(const QString& path, const QByteArray& bytes) {
    FileReplacement file;
    return file.open(path) && file.write(bytes.constData(), bytes.size()) && file.commit();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// An ACL giving user nobody read and write, in the kernel's format.
QByteArray aclForNobody() {
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const uint32_t version = 2;
    const Entry entries[] = {{0x01, 6, uint32_t(-1)},
                             {0x02, 6, nobody},
                             {0x04, 4, uint32_t(-1)},
                             {0x10, 6, uint32_t(-1)},
                             {0x20, 4, uint32_t(-1)}};
    QByteArray acl(reinterpret_cast<const char*>(&version), sizeof version);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return acl;
}

// Files beyond a size cannot grow, as on a full disk, while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*previous_)(int) = nullptr;
};

// Each test of a temporary file runs with the unnamed files of the machine's file system and as on
// one without them.
class FileReplacementOn : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { setUnnamedFiles(GetParam()); }
    void TearDown() override { setUnnamedFiles(true); }
};

INSTANTIATE_TEST_SUITE_P(Temporary, FileReplacementOn, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Unnamed" : "Named");
                         });

} // namespace

TEST(FileReplacement, OnlyAnOrdinaryFileOfTheUserWithOneNameIsReplacedByRename) {
    const FileFacts plain{S_IFREG | 0644, 1000, 100, 1, false};
    EXPECT_TRUE(replaceableByRename(plain, 1000, 100));
    EXPECT_FALSE(replaceableByRename(plain, 0, 100)) << "another user's file";
    EXPECT_FALSE(replaceableByRename(plain, 1000, 0)) << "a group a new file would not get";
    for (mode_t bit : {S_ISUID, S_ISGID, S_ISVTX}) {
        FileFacts f = plain;
        f.mode |= bit;
        EXPECT_FALSE(replaceableByRename(f, 1000, 100)) << bit;
    }
    FileFacts linked = plain;
    linked.links = 2;
    EXPECT_FALSE(replaceableByRename(linked, 1000, 100));
    FileFacts attributes = plain;
    attributes.extendedAttributes = true;
    EXPECT_FALSE(replaceableByRename(attributes, 1000, 100));
    FileFacts fifo = plain;
    fifo.mode = S_IFIFO | 0644;
    EXPECT_FALSE(replaceableByRename(fifo, 1000, 100));
}

// A file that is more than its text keeps its inode, and with it its owner, set-gid bit, other
// name, ACL and attributes; a plain one is replaced by a new inode. Longer and shorter texts.
TEST_P(FileReplacementOn, AFileThatIsMoreThanItsTextIsWrittenIntoAndKeepsWhatItIs) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.csv"));
    const QByteArray path8 = QFile::encodeName(path);
    const auto exportTwice = [&](const char* what, int names = 1) {
        const ino_t inode = statOf(path).st_ino;
        for (const QByteArray& text : {QByteArray(70000, 'x'), QByteArray("kurz\r\n")}) {
            ASSERT_TRUE(replace(path, text)) << what;
            EXPECT_EQ(readAll(path), text) << what;
        }
        EXPECT_EQ(statOf(path).st_ino, inode) << what;
        EXPECT_EQ(entries(dir.path()).size(), names) << what;
    };

    writeAll(path, "alt\r\n");
    const ino_t plainInode = statOf(path).st_ino;
    ASSERT_TRUE(replace(path, "neu\r\n"));
    EXPECT_NE(statOf(path).st_ino, plainInode);

    ASSERT_EQ(::chmod(path8.constData(), 02664), 0);
    exportTwice("set-gid");
    EXPECT_EQ(statOf(path).st_mode & 07777, 02664u);
    ASSERT_EQ(::chmod(path8.constData(), 0644), 0);

    const QString other = dir.filePath(QStringLiteral("anderer Name.csv"));
    ASSERT_EQ(::link(path8.constData(), QFile::encodeName(other).constData()), 0);
    exportTwice("zweiter Name", 2);
    EXPECT_EQ(readAll(other), "kurz\r\n");
    ASSERT_TRUE(QFile::remove(other));

    std::string skipped;
    if (::setxattr(path8.constData(), "user.herkunft", "Messplatz 2", 11, 0) == 0) {
        exportTwice("Attribut");
        char value[32] = {};
        EXPECT_EQ(::getxattr(path8.constData(), "user.herkunft", value, sizeof value), 11);
        EXPECT_STREQ(value, "Messplatz 2");
        ASSERT_EQ(::removexattr(path8.constData(), "user.herkunft"), 0);
    } else {
        skipped += std::string(" attributes: ") + std::strerror(errno);
    }

    const QByteArray acl = aclForNobody();
    if (::setxattr(path8.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) ==
        0) {
        exportTwice("ACL");
        QByteArray kept(acl.size(), '\0');
        EXPECT_EQ(::getxattr(path8.constData(), "system.posix_acl_access", kept.data(), size_t(kept.size())),
                  acl.size());
        EXPECT_EQ(kept, acl);
        ASSERT_EQ(::removexattr(path8.constData(), "system.posix_acl_access"), 0);
    } else {
        skipped += std::string(" ACL: ") + std::strerror(errno);
    }

    // Root, as in CI, can give the file to another group and another user.
    if (::chown(path8.constData(), ::geteuid(), nobody) == 0) {
        exportTwice("Gruppe");
        EXPECT_EQ(statOf(path).st_gid, nobody);
        ASSERT_EQ(::chown(path8.constData(), nobody, nobody), 0);
        exportTwice("nobody");
        EXPECT_EQ(statOf(path).st_uid, nobody);
        EXPECT_EQ(statOf(path).st_gid, nobody);
    } else {
        skipped += " another owner: not root";
    }
    if (!skipped.empty())
        GTEST_SKIP() << "refused:" << skipped;
}

// In a shared sticky folder only a file's owner may rename over it: another user's writable
// file is written into. A child process acts as user nobody (needs root, as in CI).
TEST_P(FileReplacementOn, AnotherUsersFileInASharedStickyFolderIsWrittenInto) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString shared = dir.filePath(QStringLiteral("gemeinsam"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString path = shared + QStringLiteral("/liste.csv");
    writeAll(path, "alt\r\n");
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4321, 4321), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(255);
        FileReplacement file;
        const bool done = file.open(path) && file.write("neu\r\n", 5) && file.commit();
        ::_exit(done ? 0 : file.error());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << std::strerror(WEXITSTATUS(status));
    EXPECT_EQ(readAll(path), "neu\r\n");
    EXPECT_EQ(statOf(path).st_uid, 4321u);
    EXPECT_EQ(entries(shared), QStringList{QStringLiteral("liste.csv")});
}

// The temporary file's name keeps within the folder's limit however long the file's is (in
// bytes; a temporary name may end inside a character).
TEST_P(FileReplacementOn, EveryLengthOfNameTheFolderAllowsCanBeReplaced) {
    QTemporaryDir dir;
    QStringList names;
    for (int length : {1, 200, 248, 249, 250, 254, 255})
        names << QString(length, u'n');
    names << QStringLiteral("x") + QString(125, u'ä') + QStringLiteral(".csv");
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const auto bytes = QFile::encodeName(name).size();
        ASSERT_TRUE(replace(path, "neu\r\n")) << bytes << " bytes, new";
        writeAll(path, "alt\r\n");
        ASSERT_TRUE(replace(path, "ersetzt\r\n")) << bytes << " bytes";
        EXPECT_EQ(readAll(path), "ersetzt\r\n") << bytes << " bytes";
        EXPECT_EQ(entries(dir.path()), QStringList{name}) << bytes << " bytes";
        ASSERT_TRUE(QFile::remove(path));
    }
}

// A write that fails, while the text is written or while the commit copies it into the file,
// leaves the earlier file as it was and no file of its own; without an earlier file, none.
TEST_P(FileReplacementOn, AFailedWriteLeavesTheEarlierFileOrNone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.csv"));
    const QByteArray earlier(3000, 'a');
    const QByteArray text(50000, 'n');
    const auto failWhileWriting = [&](FileReplacement::Left left) {
        FileReplacement file;
        ASSERT_TRUE(file.open(path));
        FileSizeLimit full(10000);
        EXPECT_FALSE(file.write(text.constData(), text.size()));
        EXPECT_EQ(file.error(), EFBIG);
        EXPECT_EQ(file.left(), left);
    };
    failWhileWriting(FileReplacement::Left::Nothing);
    EXPECT_TRUE(entries(dir.path()).isEmpty()) << entries(dir.path()).join(u' ').toStdString();

    writeAll(path, earlier);
    failWhileWriting(FileReplacement::Left::Earlier);
    EXPECT_EQ(readAll(path), earlier);

    // Written into, as a file with a second name is: the text fits its temporary copy, but the
    // file cannot grow to take it.
    const QString other = dir.filePath(QStringLiteral("zweiter Name"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    failWhileWriting(FileReplacement::Left::Earlier);
    FileReplacement file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.write(text.constData(), text.size()));
    {
        FileSizeLimit full(10000);
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(file.error(), EFBIG);
    EXPECT_EQ(file.left(), FileReplacement::Left::Earlier);
    EXPECT_EQ(readAll(path), earlier);
    EXPECT_EQ(readAll(other), earlier);
    EXPECT_EQ(entries(dir.path()).size(), 2);
}

namespace {

// Writes text over path in a child process, as an export does, in blocks.
pid_t exportInChild(const QString& path, const QByteArray& text) {
    const pid_t child = ::fork();
    if (child == 0) {
        FileReplacement file;
        bool done = file.open(path);
        for (qsizetype at = 0; done && at < text.size(); at += 64 * 1024)
            done = file.write(text.constData() + at, std::min<qsizetype>(64 * 1024, text.size() - at));
        ::_exit(done && file.commit() ? 0 : 1);
    }
    return child;
}

QStringList temporaryFiles(const QString& folder) {
    QStringList found;
    for (const QString& name : entries(folder))
        if (isTemporaryName(QFile::encodeName(name)))
            found << name;
    return found;
}

} // namespace

// A program killed at any moment of an export leaves the earlier file as it was, or the new text
// whole, and no part of its own beside it: an unnamed temporary file is gone with the program.
// Only a kill at the moment of the rename, or on a file system without unnamed files, leaves a
// temporary file, and the next export into the folder removes it. Seeded.
TEST_P(FileReplacementOn, AnExportKilledAtAnyMomentLeavesTheEarlierFileOrTheNewOneAndNothingBeside) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    const QByteArray earlier = "\"alter\";\"Inhalt\"\r\n";
    QByteArray text(4 * 1024 * 1024, 'n');
    for (qsizetype i = 0; i < text.size(); i += 4096)
        text[i] = char('a' + i / 4096 % 26);

    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    pid_t child = exportInChild(path, text);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(readAll(path), text);

    int keptEarlier = 0;
    for (int run = 0; run < 24; ++run) {
        const bool withEarlier = run % 4 != 0;
        ASSERT_TRUE(QFile::remove(path) || !QFile::exists(path));
        if (withEarlier)
            writeAll(path, earlier);
        const std::chrono::microseconds delay(std::uniform_int_distribution<long>(0, whole.count())(random));
        SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(delay.count()) +
                     " us");
        child = exportInChild(path, text);
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const QByteArray now = QFile::exists(path) ? readAll(path) : QByteArray();
        if (now != text) {
            EXPECT_EQ(now, withEarlier ? earlier : QByteArray());
            ++keptEarlier;
        }
        QStringList files = entries(dir.path());
        for (const QString& name : temporaryFiles(dir.path())) {
            // Unnamed, only the moment of the rename leaves one, with the whole text.
            if (GetParam()) {
                EXPECT_EQ(readAll(dir.filePath(name)), text) << name.toStdString();
            }
            files.removeOne(name);
        }
        const QStringList only =
            QFile::exists(path) ? QStringList{QStringLiteral("export.csv")} : QStringList{};
        EXPECT_EQ(files, only);
        FileReplacement next;
        ASSERT_TRUE(next.open(path));
        next.discard();
        EXPECT_EQ(entries(dir.path()), only);
    }
    EXPECT_GT(keptEarlier, 0) << "no kill came before the end of the export";
}

// The next export into a folder removes a temporary file that a killed export left there, and no
// other file: not one a living export holds, not one of another name, kind or user, not one with a
// second name.
TEST_P(FileReplacementOn, TheNextExportRemovesOnlyTheTemporaryFilesKilledExportsLeft) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.csv"));
    const auto at = [&](const QByteArray& name) { return dir.filePath(QFile::decodeName(name)); };
    const auto made = [&](const char* fileName) {
        const QByteArray name = temporaryName(fileName, 255);
        EXPECT_TRUE(isTemporaryName(name)) << name.constData();
        writeAll(at(name), "halber Export");
        return name;
    };
    const QByteArray left = made("liste.csv");
    const QByteArray leftOfAnother = made("andere.csv");
    const QByteArray held = made("liste.csv");
    const int holder = ::open(QFile::encodeName(at(held)).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const QByteArray linked = made("liste.csv");
    ASSERT_EQ(::link(QFile::encodeName(at(linked)).constData(),
                     QFile::encodeName(dir.filePath("zweiter")).constData()),
              0);
    const QByteArray folder = temporaryName("liste.csv", 255);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QFile::decodeName(folder)));
    const QByteArray symlink = temporaryName("liste.csv", 255);
    ASSERT_TRUE(QFile::link(at(left), at(symlink)));
    QByteArray lookAlike = temporaryName("liste.csv", 255);
    lookAlike[lookAlike.size() - 1] = lookAlike.endsWith('x') ? 'y' : 'x';
    EXPECT_FALSE(isTemporaryName(lookAlike));
    writeAll(at(lookAlike), "Datei des Benutzers");
    for (const char* user : {".liste.csv.~", "liste.csv.~Ab3xY9q2W7ke", ".liste.csv~Ab3xY9q2W7ke"})
        writeAll(dir.filePath(QString::fromLatin1(user)), "Datei des Benutzers");
    QByteArray otherUsers;
    if (::geteuid() == 0) {
        otherUsers = made("liste.csv");
        ASSERT_EQ(::chown(QFile::encodeName(at(otherUsers)).constData(), nobody, nobody), 0);
    }
    QStringList kept = entries(dir.path());
    kept.removeOne(QFile::decodeName(left));
    kept.removeOne(QFile::decodeName(leftOfAnother));

    FileReplacement file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.write("neu\r\n", 5));
    // Two exports into one folder at once: neither takes the other's temporary file.
    FileReplacement meanwhile;
    ASSERT_TRUE(meanwhile.open(dir.filePath(QStringLiteral("andere.csv"))));
    meanwhile.discard();
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readAll(path), "neu\r\n");
    kept << QStringLiteral("liste.csv");
    kept.sort();
    QStringList now = entries(dir.path());
    now.sort();
    EXPECT_EQ(now.join(u' ').toStdString(), kept.join(u' ').toStdString());
    ::close(holder);
}

// A long name is cut to the folder's limit at the start of a character.
TEST(FileReplacement, ATemporaryNameKeepsToTheLimitAndToWholeCharacters) {
    const QByteArray umlauts = QString(125, u'ä').toUtf8();
    for (qsizetype limit : {255, 100, 16, 15}) {
        const QByteArray name = temporaryName(umlauts, limit);
        EXPECT_LE(name.size(), limit);
        EXPECT_TRUE(isTemporaryName(name)) << name.constData();
        EXPECT_TRUE(QString::fromUtf8(name).toUtf8() == name) << name.constData();
    }
    EXPECT_NE(temporaryName("a.csv", 255), temporaryName("a.csv", 255));
}

// A pipe or device is written as it is, never replaced: a program reading the pipe gets the whole
// text however slowly it reads, and the pipe stays one. A pipe nobody reads is refused at once
// rather than waited for, and one whose reader goes away fails the write; the program goes on.
TEST(FileReplacement, APipeOrDeviceIsWrittenDirectlyAndAPipeNobodyReadsIsRefused) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    const QByteArray pipe8 = QFile::encodeName(pipe);
    ASSERT_EQ(::mkfifo(pipe8.constData(), 0600), 0);
    QByteArray text(1024 * 1024, 'p');
    for (qsizetype i = 0; i < text.size(); i += 1000)
        text[i] = char('0' + i / 1000 % 10);

    {
        std::promise<void> returned;
        std::thread watchdog([&, done = returned.get_future()] {
            // Lets a waiting open go on, so that the test fails rather than hangs.
            if (done.wait_for(std::chrono::seconds(5)) == std::future_status::timeout)
                ::close(::open(pipe8.constData(), O_RDONLY | O_NONBLOCK));
        });
        FileReplacement file;
        const bool opened = file.open(pipe);
        returned.set_value();
        watchdog.join();
        EXPECT_FALSE(opened) << "nobody reads the pipe";
        EXPECT_EQ(file.error(), ENXIO);
        EXPECT_EQ(file.left(), FileReplacement::Left::Earlier);
    }

    const int reader = ::open(pipe8.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    FileReplacement file;
    ASSERT_TRUE(file.open(pipe));
    ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
    QByteArray got;
    std::thread slowReader([&] {
        char block[16 * 1024];
        for (ssize_t n; (n = ::read(reader, block, sizeof block)) > 0;) {
            got.append(block, n);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    EXPECT_TRUE(file.write(text.constData(), text.size()));
    EXPECT_TRUE(file.commit());
    slowReader.join();
    ::close(reader);
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
    EXPECT_TRUE(S_ISFIFO(statOf(pipe).st_mode));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("pipe")});

    const int leaving = ::open(pipe8.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_TRUE(file.open(pipe));
    ::close(leaving);
    EXPECT_FALSE(file.write(text.constData(), text.size()));
    EXPECT_EQ(file.error(), EPIPE);
    file.discard();

    ASSERT_TRUE(file.open(QStringLiteral("/dev/null")));
    EXPECT_TRUE(file.write(text.constData(), text.size()));
    EXPECT_TRUE(file.commit());
    EXPECT_TRUE(S_ISCHR(statOf(QStringLiteral("/dev/null")).st_mode));
}
