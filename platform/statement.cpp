/*
 * Turns an SQLite failure into an EDatabaseError whose message is German and names the file. For
 * the error classes sentenceFor knows, the message is a fixed sentence, often with a remedy, and
 * the engine's own text goes into the detail. For any other class, a generic sentence carries the
 * engine text in the message itself. fieldNames gives a statement's result columns distinct names.
 */
#include "platform/statement.h"

#include <map>

namespace platform {

namespace {

// What to do about a file or folder the program may not write.
const char* const writeRights =
    "\nAbhilfe: Geben Sie Ihrem Benutzer Schreibrechte für die Datei und ihren Ordner, oder kopieren Sie "
    "die Datei in einen Ordner, in dem Sie schreiben dürfen, und starten Sie das Programm dort.";
// What to do about a file the engine cannot read as a database.
const char* const restore =
    "\nAbhilfe: Holen Sie eine Sicherung der Datei zurück, oder benennen Sie die Datei "
    "um: dann legt das Programm beim nächsten Start eine neue, leere Datenbank an.";

// The German sentence for a failure of the engine, with %1 for the file; empty where the engine's
// own words must say what happened. Extended codes come first.
QString sentenceFor(int extended) {
    const QString locked =
        QStringLiteral("Die Datenbankdatei \"%1\" ist von einem anderen Programm gesperrt. "
                       "Bitte später noch einmal versuchen.");
    const QString denied = QStringLiteral("Der Zugriff auf die Datenbankdatei \"%1\" ist nicht erlaubt.");
    // This extended code has SQLITE_READONLY as its primary code, so it must be tested before the
    // switch masks, or it would get the plain read-only sentence.
    if (extended == SQLITE_READONLY_DIRECTORY)
        return QStringLiteral(
                   "Die Datenbankdatei \"%1\" kann nicht benutzt werden: ihr Ordner ist "
                   "schreibgeschützt, und die Datenbank legt dort neben der Datei ihre Hilfsdateien "
                   "(-wal, -shm) an.") +
               QString::fromUtf8(writeRights);
    // The low byte of an extended code is its primary code, so SQLITE_IOERR_READ, for example,
    // falls into the SQLITE_IOERR case.
    switch (extended & 0xff) {
    case SQLITE_READONLY:
        return QStringLiteral("Die Datenbankdatei \"%1\" ist schreibgeschützt; Änderungen können nicht "
                              "gespeichert werden.") +
               QString::fromUtf8(writeRights);
    case SQLITE_NOTADB:
        return QStringLiteral("Die Datei \"%1\" ist keine Datenbankdatei oder sie ist beschädigt.") +
               QString::fromUtf8(restore);
    case SQLITE_CORRUPT:
        return QStringLiteral("Die Datenbankdatei \"%1\" ist beschädigt.") + QString::fromUtf8(restore);
    case SQLITE_CANTOPEN:
        return QStringLiteral(
            "Die Datenbankdatei \"%1\" kann nicht angelegt oder geöffnet werden. Gibt es das "
            "Verzeichnis und darf das Programm darin schreiben?");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return locked;
    case SQLITE_FULL:
        return QStringLiteral("Die Datenbankdatei \"%1\" kann nicht wachsen: der Datenträger ist voll.");
    case SQLITE_IOERR:
        return QStringLiteral("Die Datenbankdatei \"%1\" kann nicht gelesen oder geschrieben werden.");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return denied;
    case SQLITE_NOMEM:
        return QStringLiteral("Für die Datenbankdatei \"%1\" reicht der Arbeitsspeicher nicht.");
    // An empty result makes engineError fall back to its generic sentences, with the engine's
    // words in the message itself.
    default:
        return QString();
    }
}

} // namespace

// An empty file name is filled from the name of the connection's main database.
EDatabaseError engineError(sqlite3* db, QString file) {
    const int extended = sqlite3_extended_errcode(db);
    if (file.isEmpty())
        file = QString::fromUtf8(sqlite3_db_filename(db, "main"));
    const QString words = QStringLiteral("Meldung der Datenbank: ") + QString::fromUtf8(sqlite3_errmsg(db));
    const QString sentence = sentenceFor(extended);
    QString message;
    QString detail;
    if (!sentence.isEmpty()) {
        // The sentence says what happened and what to do; the engine's English is for the log.
        message = sentence.arg(file);
        detail = words;
    } else if ((extended & 0xff) == SQLITE_CONSTRAINT) {
        message =
            QStringLiteral("Die Datenbankdatei \"%1\" nimmt die Änderung nicht an.\n").arg(file) + words;
    } else {
        message = QStringLiteral("Fehler in der Datenbankdatei \"%1\".\n").arg(file) + words;
    }
    // The flag is true only when sentenceFor supplied a sentence.
    EDatabaseError error(message, !sentence.isEmpty(), detail);
    // Every error built here is handed to noteEngineFailure before the caller sees it.
    Database::noteEngineFailure(db, error);
    return error;
}

std::vector<QString> fieldNames(sqlite3_stmt* st, int first) {
    std::vector<QString> names;
    std::map<QString, int> seen;
    // Columns before first are skipped and get no name.
    for (int i = first; i < sqlite3_column_count(st); ++i) {
        QString name = QString::fromUtf8(sqlite3_column_name(st, i));
        // The counter is read before it is incremented, and names are compared in lower case. So
        // "Name", "name" and "NAME" become "Name", "name_1" and "NAME_2".
        if (const int n = seen[name.toLower()]++)
            name += QStringLiteral("_%1").arg(n);
        names.push_back(std::move(name));
    }
    return names;
}

} // namespace platform
