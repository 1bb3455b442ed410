/*
 * Builds the German texts for a failed export and writes the export through a
 * platform::FileReplacement. Create opens the replacement unless the name belongs to the program
 * database. WriteLine encodes a line to Windows-1252, and WriteBytes appends each line with CR LF
 * to held_, writing the buffer out once it reaches kBlockSize. Flush writes out the rest, and
 * Commit then puts the file in place. failed_ latches the first failed write, so later writes
 * return false without touching the file. The two error-text methods read database_, name_ and
 * what the replacement reports.
 */
#include "records/CsvExportFile.h"

#include "platform/windows1252.h"
#include "records/ProgramDatabase.h"

#include <cerrno>

// Chooses the reason from the errno value. EACCES and EPERM split on existed, because then the
// rights on the file matter rather than the rights on the folder. Codes not listed fall back to
// the platform's text for the code.
QString CannotCreateMessage(const QString& fileName, int error, bool existed) {
    QString why;
    switch (error) {
    case EACCES:
    case EPERM:
        why = existed
                  ? QStringLiteral("Sie haben keine Schreibrechte für die vorhandene Datei. Bitte wählen Sie "
                                   "einen anderen Dateinamen oder lassen Sie sich Schreibrechte für die "
                                   "Datei geben.")
                  : QStringLiteral("Sie haben keine Schreibrechte für den Ordner. Bitte wählen Sie einen "
                                   "anderen Ordner oder lassen Sie sich Schreibrechte für den Ordner geben.");
        break;
    case ENOENT:
    case ENOTDIR:
        why = QStringLiteral("Der Ordner existiert nicht. Bitte wählen Sie einen vorhandenen Ordner.");
        break;
    case EROFS:
        why = QStringLiteral("Der Datenträger ist schreibgeschützt. Bitte wählen Sie einen Ordner auf einem "
                             "anderen Datenträger.");
        break;
    case ENOSPC:
    case EDQUOT:
        why = platform::fileErrorText(error) +
              QStringLiteral(". Bitte schaffen Sie Platz oder wählen Sie einen anderen Datenträger.");
        break;
    case EISDIR:
        why = QStringLiteral("Der Name ist der eines Ordners. Bitte geben Sie einen Dateinamen an.");
        break;
    case ENAMETOOLONG:
        why = QStringLiteral("Der Dateiname ist zu lang. Bitte wählen Sie einen kürzeren Namen.");
        break;
    case ENXIO:
        why = QStringLiteral("Kein Programm liest aus der Pipe. Bitte starten Sie zuerst das Programm, das "
                             "die Daten liest, oder wählen Sie eine andere Datei.");
        break;
    default:
        why = platform::fileErrorText(error) +
              QStringLiteral(". Bitte wählen Sie einen anderen Ordner oder Dateinamen.");
        break;
    }
    return QStringLiteral("Die Datei \"") + fileName + QStringLiteral("\" kann nicht angelegt werden.\n") +
           why;
}

QString DatabaseFileMessage(const QString& fileName) {
    return QStringLiteral("Die Datei \"%1\" gehört zur Datenbank des Programms und wird nicht als "
                          "Exportdatei überschrieben. Bitte wählen Sie einen anderen Dateinamen.")
        .arg(fileName);
}

namespace {
// 64 * 1024 = 65536 bytes held back before they are written in one call.
constexpr qsizetype kBlockSize = 64 * 1024;
} // namespace

bool TCsvExportFile::Create(const QString& fileName) {
    // Drops held lines and any unfinished replacement from an earlier Create, so the same object
    // can start a new export.
    Discard();
    // Clears a failure latched by the previous export; otherwise every write of the new one would
    // return false.
    failed_ = false;
    name_ = fileName;
    // Replacing the database or its log with the export would lose every stored test.
    database_ = !fileName.isEmpty() && IsProgramDatabaseFile(fileName);
    // An empty name is refused before anything is opened.
    return !fileName.isEmpty() && !database_ && file_.open(fileName);
}

bool TCsvExportFile::WriteLine(const QString& line) {
    return WriteBytes(platform::encodeWindows1252(line));
}

bool TCsvExportFile::WriteBytes(QByteArrayView line) {
    if (!IsOpen() || failed_)
        return false;
    // The extra 1024 bytes cover the overshoot of the append that crosses the block size. Held
    // data stays below 65536 before an append, so any line up to 1022 bytes plus CR LF ends at
    // most at 66560 and needs no reallocation.
    if (held_.capacity() < kBlockSize)
        held_.reserve(kBlockSize + 1024);
    held_.append(line);
    held_.append("\r\n", 2);
    // For example, with 65530 bytes held, a 10-byte line brings the total to 65542, which is not
    // below 65536. The whole buffer is then written and cleared. Below the limit, the call returns
    // true without touching the file.
    return held_.size() < kBlockSize || writeOut();
}

bool TCsvExportFile::writeOut() {
    if (failed_)
        return false;
    failed_ = !file_.write(held_.constData(), held_.size());
    // Cleared whether or not the write succeeded; after a failure the data is not kept for a
    // retry.
    held_.clear();
    return !failed_;
}

bool TCsvExportFile::Flush() {
    return IsOpen() && writeOut();
}

bool TCsvExportFile::Commit() {
    // A failed last block returns before commit, so the earlier file is not replaced.
    if (!Flush())
        return false;
    failed_ = !file_.commit();
    return !failed_;
}

void TCsvExportFile::Discard() {
    held_.clear();
    file_.discard();
}

QString TCsvExportFile::CreateErrorText() const {
    // database_ is checked first because a refused name never opened file_. existed is true when
    // the replacement left an earlier file.
    return database_ ? DatabaseFileMessage(name_)
                     : CannotCreateMessage(name_, file_.error(),
                                           file_.left() == platform::FileReplacement::Left::Earlier);
}

QString TCsvExportFile::WriteErrorText() const {
    using Left = platform::FileReplacement::Left;
    QString fate;
    // What the user reads about the file depends on what the replacement left behind.
    switch (file_.left()) {
    case Left::Nothing:
        fate = QStringLiteral("Es wurde keine Datei angelegt.");
        break;
    case Left::Earlier:
        fate = QStringLiteral("Die bisherige Datei ist unverändert erhalten.");
        break;
    case Left::Incomplete:
        fate = QStringLiteral("Die Datei ist unvollständig.");
        break;
    }
    return QStringLiteral("Fehler beim Schreiben der Datei \"%1\": %2. %3")
        .arg(name_, platform::fileErrorText(file_.error()), fate);
}
