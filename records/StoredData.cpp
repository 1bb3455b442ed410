/*
 * Reads stored customer, device and test rows into a TWerteSatz, finds a test's device and
 * customer, checks barcodes for uniqueness, and builds the texts the record windows show.
 * StoredDataSql supplies the SQL lines of the three browse queries and of the export join.
 * FillWerteSatz reads the current row of each browse query into the record part that table
 * supplies, then decodes the flags for the given firmware level. The remaining functions are small
 * lookups and mappings from stored codes to display texts.
 */
#include "records/StoredData.h"

#include "records/BarcodeMatch.h"
#include "records/ProgramDatabase.h"
#include "tester/Limits.h"
#include "tester/TesterSettings.h"
#include "tester/WerteSatzFields.h"

using platform::TQuery;

namespace StoredDataSql {

QStringList Customers() {
    return {QStringLiteral("select * from \"Kunden.db\""), QStringLiteral("order by KundenNr")};
}

// :KundenNr and :PrueflingNr must be bound before Open; they restrict the rows to one customer's
// devices and to one device's tests.
QStringList DevicesOfCustomer() {
    return {QStringLiteral("select * from \"Prueflng.db\""), QStringLiteral("where KundenNr = :KundenNr"),
            QStringLiteral("order by PrueflingNr")};
}

QStringList TestsOfDevice() {
    return {QStringLiteral("select * from \"Pruefung.db\""),
            QStringLiteral("where PrueflingNr = :PrueflingNr"), QStringLiteral("order by PruefungsNr")};
}

// Joins each test to its device and that device's customer. A test whose device or customer row is
// missing is left out by these equality conditions.
QStringList AllTestsForExport() {
    return {QStringLiteral("select * from \"Pruefung.db\" as M, \"Prueflng.db\" as P, \"Kunden.db\" as K"),
            QStringLiteral("where M.PrueflingNr = P.PrueflingNr and P.KundenNr = K.KundenNr")};
}

} // namespace StoredDataSql

namespace {

// Both checks are needed: a closed query has no row to read, and an open empty query has no
// current row.
bool hasRow(TQuery& q) {
    return q.Active() && q.RecordCount() > 0;
}

// Reads the fields the current row of q holds for one part of the record, in table order.
void readFields(TQuery& q, TFieldOrigin origin, TWerteSatz& w) {
    for (const TWerteSatzField& f : WerteSatzFields) {
        if (f.Origin != origin)
            continue;
        const platform::TField& field = q.FieldByName(QLatin1String(f.Name));
        const TWerteSatzMember& m = f.Member;
        // The first member pointer that is set decides how the field is read. A field with none
        // set is skipped.
        if (m.Number) {
            w.*m.Number = field.AsInteger();
        } else if (m.Text) {
            w.*m.Text = field.AsString();
        } else if (m.Flag) {
            w.*m.Flag = field.AsBoolean();
        } else if (m.Moment) {
            const QDate date = field.AsDate();
            // Dates are stored without a time of day, so a valid date becomes midnight of that day
            // and an invalid one becomes an empty QDateTime.
            w.*m.Moment = date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
        }
    }
}

} // namespace

void FillWerteSatz(TQuery& customers, TQuery& devices, TWerteSatz& w, TQuery& tests, int32_t firmwareLevel) {
    // The record is reset first, so a part whose query has no row keeps default values instead of
    // values from an earlier call.
    w = TWerteSatz{};
    if (hasRow(customers))
        readFields(customers, TFieldOrigin::Customer, w);
    if (hasRow(devices))
        readFields(devices, TFieldOrigin::Device, w);
    if (hasRow(tests))
        readFields(tests, TFieldOrigin::Test, w);
    // Flags are decoded last, once the fields of every part are in w.
    DecodeWerteSatzFlags(w, firmwareLevel);
}

// Both outputs start at 0. For example, test 12 whose device 5 is missing from Prueflng.db yields
// device 5 and customer 0; a missing test yields 0 for both.
void GetPrueflingKunde(int32_t pruefungsNr, int32_t& prueflingNr, int32_t& kundenNr, platform::Database* db) {
    prueflingNr = 0;
    kundenNr = 0;
    TQuery q(nullptr, db);
    q.SQLAdd(QStringLiteral("select PruefungsNr,PrueflingNr from \"Pruefung.db\" where PruefungsNr=") +
             QString::number(pruefungsNr));
    q.Open();
    if (q.RecordCount() > 0)
        prueflingNr = q.FieldByName(QStringLiteral("PrueflingNr")).AsInteger();
    q.Close();
    if (prueflingNr > 0) {
        q.SQLClear();
        q.SQLAdd(QStringLiteral("select PrueflingNr,KundenNr from \"Prueflng.db\" where PrueflingNr=") +
                 QString::number(prueflingNr));
        q.Open();
        if (q.RecordCount() > 0)
            kundenNr = q.FieldByName(QStringLiteral("KundenNr")).AsInteger();
    }
}

// The device itself is excluded, so saving a device with its own unchanged barcode is not reported
// as a duplicate.
bool BarcodeHeldByOtherDevice(const QString& barcode, int32_t prueflingNr, platform::Database* db) {
    if (!IsMatchableBarcode(barcode))
        return false;
    TQuery q(nullptr, db);
    q.SQLAdd(QStringLiteral("select PrueflingNr,Barcode from \"Prueflng.db\""));
    q.SQLAdd(QStringLiteral("where Barcode = :Barcode"));
    q.SQLAdd(QStringLiteral("and PrueflingNr <> ") + QString::number(prueflingNr));
    q.ParamByName(QStringLiteral("Barcode")).SetAsString(barcode);
    q.Open();
    return q.RecordCount() > 0;
}

QString DuplicateBarcodeMessage() {
    return QStringLiteral("Es existiert bereits ein Prüfling mit dieser Barcodenummer/Prüflingsnummer.\r"
                          "Barcodenummern müssen jedoch leer oder eindeutig sein.");
}

QString EditDroppedMessage() {
    return QStringLiteral(
        "Ihre Änderung wurde nicht gespeichert, sondern verworfen; die Felder zeigen wieder, "
        "was in der Datei steht. Geben Sie die Änderung noch einmal ein, sobald die Datei sie "
        "annimmt.");
}

// Returns the shown text and, as the second element, that text followed by the error's further
// detail when there is any.
TBrowserOpenFailure BrowserOpenFailure(const std::exception& error, platform::Database* db) {
    QString cause = platform::errorText(error);
    QString unseen = platform::detailOf(error);
    // A file the engine refused as a whole says why itself; otherwise the tables may not be the
    // program's, which the engine only knows as a missing table or a field of another kind.
    const auto* refused = dynamic_cast<const platform::EDatabaseError*>(&error);
    if (!refused || !refused->OfTheFile()) {
        try {
            const QString fault = ProgramTablesFault(
                db ? *db : platform::Database::Current(),
                {QStringLiteral("Kunden.db"), QStringLiteral("Prueflng.db"), QStringLiteral("Pruefung.db")});
            if (!fault.isEmpty()) {
                cause =
                    fault + QStringLiteral(
                                "\nAbhilfe: Die Datei stammt nicht von diesem Programm oder wurde verändert. "
                                "Holen Sie eine Sicherung der Datei zurück, oder benennen Sie die Datei um: "
                                "dann legt das Programm beim nächsten Start eine neue, leere Datenbank an.");
                // When the tables turn out not to be the program's, the detail becomes the error's
                // full log text.
                unseen = platform::logText(error);
            }
        } catch (const std::exception&) {
            // What the failure says is all that is known.
        }
    }
    const QString shown = QStringLiteral("Query3 (Pruefung.db): Datenfehler beim Öffnen des Recordsets:\r"
                                         "Feld \"Sichtpruef\" ist ungültig oder fehlerhaft\n\nUrsache: ") +
                          cause;
    return {shown, unseen.isEmpty() ? shown : shown + QLatin1Char('\n') + unseen};
}

// Protection classes 1 to 3 become Roman numerals; any other value, 0 included, shows as "---".
QString SchutzklasseText(int32_t schutzklasse) {
    switch (schutzklasse) {
    case 1:
        return QStringLiteral("I");
    case 2:
        return QStringLiteral("II");
    case 3:
        return QStringLiteral("III");
    default:
        return QStringLiteral("---");
    }
}

// Only 0 and 1 have a word; any other stored value shows as "---".
QString SichtpruefText(int32_t sichtpruef) {
    switch (sichtpruef) {
    case 0:
        return QStringLiteral("nein");
    case 1:
        return QStringLiteral("ja");
    default:
        return QStringLiteral("---");
    }
}

QString ErgebnisText(bool passed) {
    return passed ? QStringLiteral("JA") : QStringLiteral("NEIN");
}

// Without a test nothing is enabled. Otherwise the four menu flags of m are tested bit by bit and
// passed, with the protection class and firmware level, to ComputeEnables.
int32_t ShownTestEnables(bool haveTest, int32_t m, int32_t schutzklasse, int32_t firmwareLevel) {
    if (!haveTest)
        return 0;
    return ComputeEnables((m & Menueflags::mitIsol) != 0, (m & Menueflags::mitIsoDiff) != 0,
                          (m & Menueflags::DINVDE) != 0, (m & Menueflags::mitBeruehr) != 0, schutzklasse,
                          firmwareLevel);
}

// True when any of the four current measurements is enabled; for example, enables with only the
// BeruehrungsstromL1N bit set gives true.
bool DisconnectRowEnabled(int32_t enables) {
    constexpr int32_t currents =
        (1 << MeasurementBits::SchutzlStromL1N) | (1 << MeasurementBits::SchutzlStromNL1) |
        (1 << MeasurementBits::BeruehrungsstromL1N) | (1 << MeasurementBits::BeruehrungsstromNL1);
    return (enables & currents) != 0;
}
