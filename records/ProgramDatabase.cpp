#include "records/ProgramDatabase.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <utility>
#include <vector>

namespace {

// Version 1 of the tables and their indexes. A file keeps the text of the statements that
// created it, and every file should show the same one: this text never changes.
// Auto-increment numbers use AUTOINCREMENT so that a number once given is never given again,
// not even after the highest row was deleted.
const char* const schemaV1 = R"(
CREATE TABLE "Kunden.db" ("KundenNr" INTEGER PRIMARY KEY AUTOINCREMENT, "Name1" VARCHAR(25),
    "Name2" VARCHAR(25), "Name3" VARCHAR(25), "KdStr" VARCHAR(25), "KdLKZ" VARCHAR(3), "KdPLZ" VARCHAR(5),
    "KdOrt" VARCHAR(25), "Telefon" VARCHAR(25), "Fax" VARCHAR(25));
CREATE TABLE "Prueflng.db" ("PrueflingNr" INTEGER PRIMARY KEY AUTOINCREMENT, "KundenNr" INTEGER,
    "Bezeichnung" VARCHAR(25), "Typ" VARCHAR(25), "Inventarnummer" VARCHAR(15),
    "Fabrikationsnummer" VARCHAR(15), "Seriennummer" VARCHAR(15), "Barcode" VARCHAR(15));
CREATE TABLE "Pruefung.db" ("PruefungsNr" INTEGER PRIMARY KEY AUTOINCREMENT, "PrueflingNr" INTEGER,
    "Datum" DATE, "GT-Seriennummer" VARCHAR(10), "Grenzwertflags" SMALLINT, "Menueflags" SMALLINT,
    "Schutzklasse" SMALLINT, "Messablauf" SMALLINT, "Schutzleiterwid" INTEGER, "Isolationswid" INTEGER,
    "Ableitstrom" INTEGER, "SchutzlStromL1N" INTEGER, "SchutzlStromNL1" INTEGER,
    "BeruehrungsstromL1N" INTEGER, "BeruehrungsstromNL1" INTEGER, "GrwSchutzleiterwid" INTEGER,
    "GrwIsolationswid" INTEGER, "GrwAbleitstrom" INTEGER, "GrwSchutzleiterstrom" INTEGER,
    "GrwBeruehrungsstrom" INTEGER, "GrwSchnellabschaltung" INTEGER, "Pruefungsergebnis" BOOLEAN,
    "Notiz" VARCHAR(255), "Pruefer" VARCHAR(25), "Sichtpruef" INTEGER);
CREATE TABLE "Uebernah.db" ("LfdNr" INTEGER, "Barcode" VARCHAR(15), "PrueflingNr" INTEGER, "Datum" DATE,
    "GT-Seriennummer" VARCHAR(10), "Grenzwertflags" SMALLINT, "Menueflags" SMALLINT, "Schutzklasse" SMALLINT,
    "Messablauf" SMALLINT, "Schutzleiterwid" INTEGER, "Isolationswid" INTEGER, "Ableitstrom" INTEGER,
    "SchutzlStromL1N" INTEGER, "SchutzlStromNL1" INTEGER, "BeruehrungsstromL1N" INTEGER,
    "BeruehrungsstromNL1" INTEGER, "Pruefungsergebnis" BOOLEAN, "Notiz" VARCHAR(255), "Pruefer" VARCHAR(25),
    "GrwSchutzleiterwid" INTEGER, "GrwIsolationswid" INTEGER, "GrwAbleitstrom" INTEGER,
    "GrwSchutzleiterstrom" INTEGER, "GrwBeruehrungsstrom" INTEGER, "GrwSchnellabschaltung" INTEGER,
    "Sichtpruef" INTEGER);
CREATE INDEX "Prueflng_KundenNr" ON "Prueflng.db" ("KundenNr");
CREATE INDEX "Prueflng_Barcode" ON "Prueflng.db" ("Barcode");
CREATE INDEX "Pruefung_PrueflingNr" ON "Pruefung.db" ("PrueflingNr");
CREATE INDEX "Uebernah_LfdNr" ON "Uebernah.db" ("LfdNr");)";

} // namespace

QString ProgramDatabaseFileName() {
    return QStringLiteral("Pruefdaten.sqlite");
}

bool IsProgramDatabaseFile(const QString& path) {
    // The names of all open databases plus the program's own file name; platform::isDatabaseFile
    // judges path against each of them.
    const QStringList files = platform::Database::OpenFiles() << ProgramDatabaseFileName();
    return std::ranges::any_of(files,
                               [&](const QString& file) { return platform::isDatabaseFile(path, file); });
}

const platform::TDatabaseSchema& ProgramDatabaseSchema() {
    // Built once on first call; every later call returns the same object.
    static const platform::TDatabaseSchema schema{1, QString::fromUtf8(schemaV1)};
    return schema;
}

std::unique_ptr<platform::Database> OpenProgramDatabase(const QString& path) {
    return std::make_unique<platform::Database>(path, ProgramDatabaseSchema());
}

platform::TFieldType FieldTypeOf(TFieldStore store) {
    switch (store) {
    case TFieldStore::AutoInc:
        return platform::TFieldType::ftAutoInc;
    case TFieldStore::Smallint:
        return platform::TFieldType::ftSmallint;
    case TFieldStore::Boolean:
        return platform::TFieldType::ftBoolean;
    case TFieldStore::Date:
        return platform::TFieldType::ftDate;
    case TFieldStore::Varchar:
        return platform::TFieldType::ftString;
    case TFieldStore::Integer:
    case TFieldStore::None:
        break;
    }
    // Integer and None both end here as ftInteger, and so does any value outside the enumerators.
    return platform::TFieldType::ftInteger;
}

namespace {

// A column's type without its width: VARCHAR(25) is VARCHAR.
QString baseType(const QString& declared) {
    // For example, " varchar(25) " gives "VARCHAR", and an empty declared type gives an empty
    // string.
    return declared.section(QLatin1Char('('), 0, 0).trimmed().toUpper();
}

// The columns of a table as the schema creates them, with their base types.
std::vector<std::pair<QString, QString>> schemaColumns(const QString& table) {
    // The lazy ".*?" stops at the first ");", so each match holds only its own table's column
    // list. DotMatchesEverythingOption lets that list span lines. The CREATE INDEX statements
    // never match.
    static const QRegularExpression create(QStringLiteral(R"re(CREATE TABLE "([^"]+)" \((.*?)\);)re"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // A quoted name followed by an uppercase word, so "KdPLZ" VARCHAR(5) yields the pair KdPLZ,
    // VARCHAR. A table not in the schema gives an empty list.
    static const QRegularExpression column(QStringLiteral(R"re("([^"]+)" ([A-Z]+))re"));
    std::vector<std::pair<QString, QString>> columns;
    for (const auto& m : create.globalMatch(QString::fromUtf8(schemaV1))) {
        if (m.captured(1) != table)
            continue;
        for (const auto& c : column.globalMatch(m.captured(2)))
            columns.emplace_back(c.captured(1), c.captured(2));
    }
    return columns;
}

} // namespace

QString ProgramTablesFault(platform::Database& db, const QStringList& tables) {
    const QString file = QFileInfo(db.Path()).absoluteFilePath();
    for (const QString& table : tables) {
        platform::TQuery info(nullptr, &db);
        info.SQLAdd(QStringLiteral("select name, type from pragma_table_info(:Tabelle)"));
        info.ParamByName(QStringLiteral("Tabelle")).SetAsString(table);
        info.Open();
        if (info.RecordCount() == 0)
            return QStringLiteral("In der Datenbankdatei \"%1\" fehlt die Tabelle \"%2\".").arg(file, table);
        // Names are compared without case, and types only by base type, so VARCHAR(30) in the file
        // matches VARCHAR. An empty type is reported as "ohne". Columns the file holds beyond the
        // schema are not reported, and the first difference found is returned.
        for (const auto& [name, type] : schemaColumns(table)) {
            bool found = false;
            for (info.First(); !info.Eof() && !found; info.Next()) {
                if (info.FieldByName(QStringLiteral("name")).AsString().compare(name, Qt::CaseInsensitive) !=
                    0)
                    continue;
                found = true;
                const QString held = baseType(info.FieldByName(QStringLiteral("type")).AsString());
                if (held != type)
                    return QStringLiteral(
                               "In der Datenbankdatei \"%1\" hat das Feld \"%2\" der Tabelle \"%3\" "
                               "den Typ \"%4\" statt \"%5\".")
                        .arg(file, name, table, held.isEmpty() ? QStringLiteral("ohne") : held, type);
            }
            if (!found)
                return QStringLiteral(
                           "In der Datenbankdatei \"%1\" fehlt der Tabelle \"%2\" das Feld \"%3\".")
                    .arg(file, table, name);
        }
    }
    return QString();
}
