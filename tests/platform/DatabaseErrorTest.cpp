// Failures of the database engine reach the user as German sentences that name the file.
#include "platform/database.h"
#include "platform/log_sink.h"
#include "platform/query.h"
#include "records/ProgramDatabase.h"
#include "tests/support/bound_user.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Each test gets its own empty temporary folder, which is deleted with the fixture, so no database
// or damaged file carries over into the next test.
class DatabaseErrorTest : public ::testing::Test {
protected:
    // Stops the test at once if the temporary folder could not be made, since every path the tests
    // use lies inside it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The same absolute name on every call, so the expected messages can be built with
    // .arg(path()) and compared whole.
    QString path() const { return dir.filePath(QStringLiteral("Pruefdaten.sqlite")); }

    // The message of what fn throws; empty when it throws nothing. detail receives the engine's
    // own words, which the user is not shown.
    template <typename Fn> QString messageOf(Fn fn, QString* detail = nullptr) {
        // Only EDatabaseError is caught, so any other exception still escapes and fails the test
        // instead of reading as an empty message.
        try {
            fn();
        } catch (const EDatabaseError& e) {
            if (detail)
                *detail = e.Detail();
            return e.Message();
        }
        return QString();
    }

    // Opens "Kunden.db" as a live query, appends one row with Name1 set and posts it, so a failing
    // write surfaces at Post as an EDatabaseError.
    void addCustomer(Database& db) {
        TQuery q(nullptr, &db);
        q.SQLAdd(QStringLiteral("select * from \"Kunden.db\""));
        q.SetRequestLive(true);
        q.Open();
        q.Append();
        q.FieldByName(QStringLiteral("Name1")).SetAsString(QStringLiteral("Müller"));
        q.Post();
    }

    QTemporaryDir dir;
};

// The user reads German only; the engine's English goes to the log as the failure's detail.
TEST_F(DatabaseErrorTest, WritingAReadOnlyFileSaysSoAndHowToMakeItWritable) {
    Database db(path(), ProgramDatabaseSchema());
    db.Execute(QStringLiteral("PRAGMA query_only = ON")); // as a write-protected file answers
    QString detail;
    const QString text = messageOf([&] { addCustomer(db); }, &detail);
    EXPECT_EQ(text, QStringLiteral(
                        "Die Datenbankdatei \"%1\" ist schreibgeschützt; Änderungen können nicht "
                        "gespeichert werden.\nAbhilfe: Geben Sie Ihrem Benutzer Schreibrechte für die "
                        "Datei und ihren Ordner, oder kopieren Sie die Datei in einen Ordner, in dem Sie "
                        "schreiben dürfen, und starten Sie das Programm dort.")
                        .arg(path()));
    // The detail is the fixed prefix "Meldung der Datenbank: " followed by the engine's text, and
    // none of it appears in the message compared above.
    EXPECT_EQ(detail, QStringLiteral("Meldung der Datenbank: attempt to write a readonly database"));
}

TEST_F(DatabaseErrorTest, FileThatIsNoDatabaseOrDamagedSaysSoAndWhatToDo) {
    QFile junk(path());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of one letter lack the header a database file starts with, so the Database
    // constructor itself throws and no query is needed.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    QString detail;
    const QString text = messageOf([&] { Database db(path(), ProgramDatabaseSchema()); }, &detail);
    // The same remedy sentence ends both the foreign-file message and the damaged-file message.
    const QString restore =
        QStringLiteral("\nAbhilfe: Holen Sie eine Sicherung der Datei zurück, oder benennen "
                       "Sie die Datei um: dann legt das Programm beim nächsten Start eine "
                       "neue, leere Datenbank an.");
    EXPECT_EQ(
        text,
        QStringLiteral("Die Datei \"%1\" ist keine Datenbankdatei oder sie ist beschädigt.").arg(path()) +
            restore);
    EXPECT_EQ(detail, QStringLiteral("Meldung der Datenbank: file is not a database"));

    // A file whose pages are damaged beyond its first.
    ASSERT_TRUE(QFile::remove(path()));
    {
        // The block closes the database before the file is damaged, so no open connection still
        // holds pages in memory.
        Database db(path(), ProgramDatabaseSchema());
        // Fifty rows give the file pages after its first, so the damage written below lands on
        // table data.
        for (int i = 0; i < 50; ++i)
            addCustomer(db);
        // Copies the write-ahead log into the main file and empties the log, so the bytes
        // overwritten below are the ones the next open reads.
        db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Bytes 4096 to 12287 are overwritten and the first 4096 are left as they were, so the header
    // still passes when the file is opened.
    file.seek(4096);
    file.write(QByteArray(8192, '\x5a'));
    file.close();
    // The constructor succeeds on this file; the damage only shows when the select reads the
    // table, and only that failure yields "beschädigt".
    const QString damaged = messageOf(
        [&] {
            Database db(path(), ProgramDatabaseSchema());
            TQuery q(nullptr, &db);
            q.SQLAdd(QStringLiteral("select * from \"Kunden.db\""));
            q.Open();
        },
        &detail);
    EXPECT_EQ(damaged, QStringLiteral("Die Datenbankdatei \"%1\" ist beschädigt.").arg(path()) + restore);
    EXPECT_EQ(detail, QStringLiteral("Meldung der Datenbank: database disk image is malformed"));
}

TEST_F(DatabaseErrorTest, FileThatCannotBeCreatedSaysSo) {
    // Two places that cannot be opened: a file inside a folder that does not exist, and the
    // temporary folder itself used as a file name.
    for (const QString& where : {dir.filePath(QStringLiteral("fehlt/Pruefdaten.sqlite")), dir.path()}) {
        QString detail;
        const QString text = messageOf([&] { Database db(where, ProgramDatabaseSchema()); }, &detail);
        // Only the start is fixed, because what follows may differ between the two places; the
        // engine's words must not appear in any of it.
        EXPECT_TRUE(text.startsWith(
            QStringLiteral("Die Datenbankdatei \"%1\" kann nicht angelegt oder geöffnet werden").arg(where)))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Meldung der Datenbank"))) << text.toStdString();
        EXPECT_EQ(detail, QStringLiteral("Meldung der Datenbank: unable to open database file"));
    }
}

TEST_F(DatabaseErrorTest, FileLockedByAnotherProgramSaysSo) {
    Database db(path(), ProgramDatabaseSchema());
    // A short busy timeout, so the write gives up quickly on the held lock instead of waiting.
    db.SetBusyTimeout(20);
    sqlite3* other = nullptr;
    // A second raw connection to the same file; BEGIN IMMEDIATE takes the write lock and holds it
    // until this connection closes.
    ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QString detail;
    const QString text = messageOf([&] { addCustomer(db); }, &detail);
    // Closing the other connection ends its transaction before the checks run.
    sqlite3_close(other);
    EXPECT_EQ(text, QStringLiteral("Die Datenbankdatei \"%1\" ist von einem anderen Programm gesperrt. Bitte "
                                   "später noch einmal versuchen.")
                        .arg(path()));
    EXPECT_EQ(detail, QStringLiteral("Meldung der Datenbank: database is locked"));
}

TEST_F(DatabaseErrorTest, FullDiskSaysSo) {
    Database db(path(), ProgramDatabaseSchema());
    addCustomer(db);
    // SQLite does not set this limit below the file's current page count, so the file stays at its
    // present size and any row that needs a new page fails.
    db.Execute(QStringLiteral("PRAGMA max_page_count = 1")); // no room to grow, as on a full disk
    QString detail;
    const QString text = messageOf(
        [&] {
            // Two hundred rows are more than the remaining room; the loop ends at the first throw,
            // and messageOf returns that failure.
            for (int i = 0; i < 200; ++i)
                addCustomer(db);
        },
        &detail);
    EXPECT_EQ(text, QStringLiteral("Die Datenbankdatei \"%1\" kann nicht wachsen: der Datenträger ist voll.")
                        .arg(path()));
    EXPECT_EQ(detail, QStringLiteral("Meldung der Datenbank: database or disk is full"));
}

// A failure without a German cause keeps the engine's words in the message, where they are all
// the user learns of it.
TEST_F(DatabaseErrorTest, FailureWithoutAGermanCauseShowsTheEnginesWords) {
    Database db(path(), ProgramDatabaseSchema());
    // The dash shows that messageOf really assigned the detail: an empty result then means the
    // error carried no detail, not that nothing was written.
    QString detail = QStringLiteral("-");
    const QString text =
        messageOf([&] { db.Execute(QStringLiteral("select * from \"Fehlt.db\"")); }, &detail);
    EXPECT_EQ(text,
              QStringLiteral("Fehler in der Datenbankdatei \"%1\".\nMeldung der Datenbank: no such table: "
                             "Fehlt.db")
                  .arg(path()));
    EXPECT_EQ(detail, QString());
}

// A writable file in a folder its user may not write cannot even be read: the engine needs its
// companion files beside it. The message names the folder as the cause, not the file.
TEST_F(DatabaseErrorTest, FolderThatIsReadOnlySaysSoAndHowToMakeItWritable) {
    { Database db(path(), ProgramDatabaseSchema()); }
    // The companion files are removed, so the next open has to create them in the folder.
    for (const char* companion : {"-wal", "-shm"})
        QFile::remove(path() + QLatin1String(companion));
    const auto all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto exec = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    // The file is writable by everyone and the folder only readable and searchable, so the only
    // thing refused is creating new entries in the folder.
    ASSERT_TRUE(
        QFile::setPermissions(path(), all | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), all | exec));
    // Gives the owner write permission on the folder again when the test ends, so the temporary
    // folder can be deleted.
    const auto writable =
        qScopeGuard([&] { QFile::setPermissions(dir.path(), all | exec | QFile::WriteOwner); });
    QString text;
    QString detail;
    // The open runs inside asBoundUser; when that call returns false, the test is skipped rather
    // than failed.
    if (!asBoundUser(
            [&] { text = messageOf([&] { Database db(path(), ProgramDatabaseSchema()); }, &detail); }))
        GTEST_SKIP() << "no other user to act as";
    EXPECT_EQ(text, QStringLiteral(
                        "Die Datenbankdatei \"%1\" kann nicht benutzt werden: ihr Ordner ist "
                        "schreibgeschützt, und die Datenbank legt dort neben der Datei ihre Hilfsdateien "
                        "(-wal, -shm) an.\nAbhilfe: Geben Sie Ihrem Benutzer Schreibrechte für die Datei "
                        "und ihren Ordner, oder kopieren Sie die Datei in einen Ordner, in dem Sie "
                        "schreiben dürfen, und starten Sie das Programm dort.")
                        .arg(path()));
    EXPECT_EQ(detail, QStringLiteral("Meldung der Datenbank: attempt to write a readonly database"));
}

TEST_F(DatabaseErrorTest, RelativeNameIsShownWithItsDirectory) {
    const QString old = QDir::currentPath();
    // The file is created under a relative name, so the message has to show the full path resolved
    // against this directory.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QFile junk(QStringLiteral("x.sqlite"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const QString text = messageOf([&] { Database db(QStringLiteral("x.sqlite"), ProgramDatabaseSchema()); });
    // The previous working directory is restored before the checks, so later tests are not
    // affected by this one.
    QDir::setCurrent(old);
    EXPECT_TRUE(text.contains(QDir(dir.path()).absoluteFilePath(QStringLiteral("x.sqlite"))))
        << text.toStdString();
}

} // namespace

// The program log is caught in a vector while the test runs, and the scope guard puts the previous
// sink back afterwards.
TEST(DatabaseJournal, AFileThatRefusesWriteAheadIsNotedInTheProgramLog) {
    std::vector<std::string> log;
    const LogSink before = setLogSink([&](const std::string& text) { log.push_back(text); });
    const auto restore = qScopeGuard([&] { setLogSink(before); });
    QTemporaryDir dir;
    { Database file(dir.filePath(QStringLiteral("Pruefdaten.sqlite")), ProgramDatabaseSchema()); }
    // A file in the temporary folder is opened in WAL mode and leaves the log empty.
    EXPECT_TRUE(log.empty()) << "a file written ahead needs no note";
    // A memory database keeps its journal in memory, as a file system without WAL keeps its own.
    Database memory(QStringLiteral(":memory:"), ProgramDatabaseSchema());
    // Exactly one line is logged, naming the database and the journal mode it got instead of WAL.
    EXPECT_EQ(log, std::vector<std::string>{"Datenbank :memory:: Journalmodus memory statt WAL"});
}
