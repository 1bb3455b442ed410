/*
 * Holds the database side of retrieval and take-over: barcode lookups against the device table,
 * the definitions of the staging and test queries, re-matching and hand assignment of single
 * staging rows, and the move of assigned staging rows into the test table. TStagingQuerySink
 * adapts the staging query to the retrieval's sink. BeginRun switches the query to cached updates,
 * Append posts rows into that cache, Commit applies them, and EndRun switches caching off again.
 * TakeOverAssignedRows nests one transaction per row inside one transaction for the whole walk.
 */
#include "records/StagingTable.h"

#include "platform/database.h"
#include "platform/error_report.h"
#include "platform/log_sink.h"
#include "platform/query.h"
#include "records/BarcodeMatch.h"
#include "records/ProgramDatabase.h"

using platform::Database;
using platform::EDatabaseError;
using platform::TControlsHeld;
using platform::TDataSetState;
using platform::TFieldType;
using platform::TQuery;

// Barcodes that IsMatchableBarcode rejects return 0 without any query, which is the same value as
// no match.
int32_t FindPrueflingNr(Database& db, const QString& barcode) {
    if (!IsMatchableBarcode(barcode))
        return 0;
    TQuery query(nullptr, &db);
    query.SQLAdd(QStringLiteral("select PrueflingNr, Barcode from \"Prueflng.db\""));
    query.SQLAdd(QStringLiteral("where Barcode = :Barcode"));
    // Only the first result row is read, so a one-way cursor is enough. If several devices carry
    // the barcode, the first row the engine returns decides.
    query.SetUniDirectional(true);
    query.ParamByName(QStringLiteral("Barcode")).SetAsString(barcode);
    query.Open();
    // Eof right after Open means that no device carries the barcode. The result is then 0, the
    // value TakeOverAssignedRows treats as "no device assigned".
    const int32_t nr = query.Eof() ? 0 : query.FieldByName(QStringLiteral("PrueflingNr")).AsInteger();
    query.Close();
    return nr;
}

// Unlike FindPrueflingNr, this query is not made one-way, because RecordCount is asked. Any device
// with the barcode counts, with no device excluded.
bool PrueflingBarcodeTaken(Database& db, const QString& barcode) {
    if (!IsMatchableBarcode(barcode))
        return false;
    TQuery query(nullptr, &db);
    query.SQLAdd(QStringLiteral("select Barcode from \"Prueflng.db\""));
    query.SQLAdd(QStringLiteral("where Barcode = :Barcode"));
    query.ParamByName(QStringLiteral("Barcode")).SetAsString(barcode);
    query.Open();
    const bool taken = query.RecordCount() > 0;
    query.Close();
    return taken;
}

// The query is cleared first, so the same object can be defined again without its SQL lines piling
// up. Stored fields follow UebernahColumns in order, followed by six calculated fields that the
// file does not hold.
void DefineStagingQuery(TQuery& q) {
    q.SQLClear();
    q.SQLAdd(QStringLiteral("select * from \"Uebernah.db\""));
    q.SQLAdd(QStringLiteral("order by LfdNr"));
    q.SetRequestLive(true);
    q.SetAutoCalcFields(false);
    for (const TWerteSatzField* f : UebernahColumns)
        q.AddField(QLatin1String(f->Name), FieldTypeOf(f->Store), f->Width);
    q.AddCalcField(QStringLiteral("automatisch"), TFieldType::ftBoolean);
    q.AddCalcField(QStringLiteral("DINVDE"), TFieldType::ftSmallint);
    q.AddCalcField(QStringLiteral("manuGrenz"), TFieldType::ftBoolean);
    q.AddCalcField(QStringLiteral("mitIsol"), TFieldType::ftString, 20);
    q.AddCalcField(QStringLiteral("mitBeruehr"), TFieldType::ftBoolean);
    q.AddCalcField(QStringLiteral("abgebrochen"), TFieldType::ftBoolean);
}

void DefineTestQuery(TQuery& q) {
    q.SQLClear();
    q.SQLAdd(QStringLiteral("select * from \"Pruefung.db\""));
    q.SQLAdd(QStringLiteral("order by PruefungsNr"));
    q.SetRequestLive(true);
}

// Only columns flagged Pruefung are copied. The test query must already be in insert or edit
// state, which TakeOverAssignedRows ensures by calling Append before this function.
void CopyStagingToTest(TQuery& staging, TQuery& test) {
    for (const TWerteSatzField* f : UebernahColumns) {
        if (!f->Pruefung)
            continue;
        const platform::TField& from = staging.FieldByName(QLatin1String(f->Name));
        platform::TField& to = test.FieldByName(QLatin1String(f->Name));
        switch (f->Store) {
        // A null date is cleared rather than copied, so the test row gets no date where the
        // staging row had none.
        case TFieldStore::Date:
            if (from.IsNull())
                to.Clear();
            else
                to.SetAsDate(from.AsDate());
            break;
        case TFieldStore::Varchar:
            to.SetAsString(from.AsString());
            break;
        case TFieldStore::Boolean:
            to.SetAsBoolean(from.AsBoolean());
            break;
        // Every other storage kind is copied as an integer.
        default:
            to.SetAsInteger(from.AsInteger());
            break;
        }
    }
}

namespace {

// True while a Post or Cancel is pending. The error paths use it so that Cancel is called only
// when there is something to cancel.
bool editing(const TQuery& q) {
    return q.State() == TDataSetState::dsEdit || q.State() == TDataSetState::dsInsert;
}

int32_t lfdNrOf(TQuery& q) {
    return q.FieldByName(QStringLiteral("LfdNr")).AsInteger();
}

} // namespace

// Returns without change on an empty list, past the end, or while the row is being edited, so
// input in progress is never posted over.
void RematchStagingRow(TQuery& q) {
    if (q.Eof() || q.RecordCount() == 0 || editing(q))
        return;
    const QString barcode = q.FieldByName(QStringLiteral("Barcode")).AsString();
    if (barcode.isEmpty())
        return;
    // The lookup runs on Database::Current(), not on a database taken from q.
    const int32_t found = FindPrueflingNr(Database::Current(), barcode);
    // An edit is made only on a change. For example, a row that already holds device 17 and whose
    // barcode still finds 17 is left untouched, which spares a Post for each row the walk passes.
    if (found == q.FieldByName(QStringLiteral("PrueflingNr")).AsInteger())
        return;
    // LfdNr is read before the edit, so the log can still name the row after a failed Post.
    const int32_t lfdNr = lfdNrOf(q);
    try {
        q.Edit();
        q.FieldByName(QStringLiteral("PrueflingNr")).SetAsInteger(found);
        q.Post();
    } catch (const std::exception& e) {
        platform::logFailure("Datenabruf: Zeile " + std::to_string(lfdNr) + " nicht neu zugeordnet", e);
        // Cancel restores the stored values. If Post already left edit state, nothing is pending
        // and Cancel is skipped.
        if (editing(q))
            q.Cancel();
    }
}

// The bookmark is checked before jumping back, because re-matches during the walk may post rows.
// If the old row is no longer reachable, the first row stays current.
void WalkStagingRows(TQuery& q) {
    const platform::TBookmark mark = q.GetBookmark();
    TControlsHeld held(q);
    q.First();
    while (!q.Eof())
        q.Next();
    q.First();
    if (q.BookmarkValid(mark))
        q.GotoBookmark(mark);
}

// Barcode is written before PrueflingNr. Setting Barcode runs the query's own match, so the
// hand-chosen number written afterwards is the one that stays.
void AssignStagingRow(TQuery& q, int32_t prueflingNr, const QString& barcode) {
    try {
        q.Edit();
        q.FieldByName(QStringLiteral("Barcode")).SetAsString(barcode);
        q.FieldByName(QStringLiteral("PrueflingNr")).SetAsInteger(prueflingNr);
        q.Post();
    } catch (...) {
        if (editing(q))
            q.Cancel();
        throw;
    }
}

TTakeOver TakeOverAssignedRows(Database& db, TQuery& staging, TQuery& test) {
    TTakeOver result;
    db.RunAtomically([&] {
        // Counts restart at zero whenever the body starts, so they describe only the pass that
        // completed.
        result = TTakeOver();
        staging.First();
        // The RecordCount check ends the loop once deletes have emptied the list.
        while (!staging.Eof() && staging.RecordCount() > 0) {
            // The re-match of a row the walk passes swallows its errors; once one ended the
            // transaction, the take-over ends there instead of trying and blaming the rows after.
            db.RequireUnitOpen();
            // Rows without a device (PrueflingNr 0) stay in the list and are stepped over.
            if (staging.FieldByName(QStringLiteral("PrueflingNr")).AsInteger() == 0) {
                staging.Next();
                continue;
            }
            // There is no Next on the success path: the loop relies on Delete making the following
            // row current. RecNo is kept for the failure path.
            const int place = staging.RecNo();
            const int32_t lfdNr = lfdNrOf(staging);
            try {
                bool gone = false;
                db.RunAtomically([&] {
                    test.Append();
                    CopyStagingToTest(staging, test);
                    // Another program on the same file may have taken the row over, deleted or
                    // changed it since the list read it: its test is stored only by the program
                    // that removed the row.
                    staging.Delete();
                    // RowsAffected 0 means that the delete found no row as the list showed it. The
                    // test row is then cancelled instead of posted, and the row counts as Gone
                    // rather than Moved.
                    gone = staging.RowsAffected() == 0;
                    if (gone)
                        test.Cancel();
                    else
                        test.Post();
                });
                ++(gone ? result.Gone : result.Moved);
            } catch (const std::exception& e) {
                if (editing(test))
                    test.Cancel();
                // A file that refuses this row refuses every other one as well; a list that could
                // not be read again has no rows to go on with; a transaction the engine ended
                // took every row moved so far with it. The whole take-over ends, keeping nothing.
                const auto* error = dynamic_cast<const EDatabaseError*>(&e);
                if ((error && error->OfTheFile()) || !staging.Active() || !db.UnitOpen()) {
                    platform::logFailure("Übernahme: Zeile " + std::to_string(lfdNr) +
                                             " nicht übernommen; die Übernahme ist abgebrochen, es wurde "
                                             "nichts übernommen",
                                         e);
                    throw;
                }
                platform::logFailure("Übernahme: Zeile " + std::to_string(lfdNr) + " nicht übernommen", e);
                // The failed row stays in the list: go on after it, whether or not the list was
                // read again.
                staging.First();
                // Example: a row at RecNo 3 fails; First goes to row 1 and MoveBy(3) reaches row
                // 4, the row after it.
                staging.MoveBy(place);
            }
        }
    });
    return result;
}

QString TakeOverFailedText(const QString& reason) {
    return QStringLiteral("Die Daten konnten nicht übernommen werden: %1\nEs wurde nichts gespeichert; die "
                          "Datensätze bleiben in der Liste.")
        .arg(reason);
}

// Singular or plural wording is chosen for each count on its own. For example, Moved 3 and Gone 1
// gives the plural "moved" sentence followed by the singular "gone" sentence.
QString TakenElsewhereText(const TTakeOver& result) {
    const QString gone =
        result.Gone == 1
            ? QStringLiteral(
                  "1 Datensatz der Liste war nicht mehr so in der Datenbank, wie die Liste ihn zeigte: "
                  "ein anderes Programm mit derselben Datenbank hat ihn inzwischen übernommen, "
                  "gelöscht oder geändert. Er wurde hier nicht gespeichert, damit keine Prüfung doppelt "
                  "gespeichert wird.")
            : QStringLiteral(
                  "%1 Datensätze der Liste waren nicht mehr so in der Datenbank, wie die Liste sie "
                  "zeigte: ein anderes Programm mit derselben Datenbank hat sie inzwischen übernommen, "
                  "gelöscht oder geändert. Sie wurden hier nicht gespeichert, damit keine Prüfung "
                  "doppelt gespeichert wird.")
                  .arg(result.Gone);
    const QString moved = result.Moved == 1
                              ? QStringLiteral("1 Datensatz wurde übernommen.")
                              : QStringLiteral("%1 Datensätze wurden übernommen.").arg(result.Moved);
    return moved + QLatin1Char(' ') + gone +
           QStringLiteral("\nDie Liste zeigt jetzt den Stand der Datenbank. Damit das nicht wieder "
                          "geschieht, bitte die Daten nur in einem Programm abrufen und übernehmen und das "
                          "andere schließen.");
}

// From here on, Post keeps rows in the query's cache instead of writing them to the file, so a
// broken fetch has written nothing.
void TStagingQuerySink::BeginRun() {
    query_.SetCachedUpdates(true);
}

// Only std::exception is caught; it is logged here. nullopt tells the retrieval that the lookup
// failed, which is distinct from 0, meaning no device.
std::optional<int32_t> TStagingQuerySink::FindPrueflingNr(const QString& Barcode) {
    try {
        return ::FindPrueflingNr(Database::Current(), Barcode);
    } catch (const std::exception& e) {
        platform::logFailure("Datenabruf: Prüfling zum Barcode " + Barcode.toStdString() + " nicht gesucht",
                             e);
        return std::nullopt;
    }
}

bool TStagingQuerySink::Append(const TStagingRow& Row) {
    // Bound controls see the posted row once, not every field on its way in.
    TControlsHeld held(query_);
    return appendRow(Row);
}

// The runtime type of each value picks the setter. Anything that is not a bool, date or string
// goes through toInt.
bool TStagingQuerySink::appendRow(const TStagingRow& Row) {
    try {
        query_.Append();
        for (const auto& [name, value] : StagingRowFields(Row)) {
            platform::TField& field = query_.FieldByName(QLatin1String(name));
            switch (value.typeId()) {
            case QMetaType::Bool:
                field.SetAsBoolean(value.toBool());
                break;
            case QMetaType::QDate:
                field.SetAsDate(value.toDate());
                break;
            case QMetaType::QString:
                field.SetAsString(value.toString());
                break;
            default:
                field.SetAsInteger(value.toInt());
                break;
            }
        }
        query_.Post();
        return true;
    } catch (const std::exception& e) {
        platform::logFailure("Datenabruf: Datensatz " + std::to_string(Row.LfdNr) + " nicht aufgenommen", e);
        // Cancel removes the half-appended row from the cache. Returning false makes the retrieval
        // end the run as a store failure.
        if (query_.State() == TDataSetState::dsInsert || query_.State() == TDataSetState::dsEdit)
            query_.Cancel();
        return false;
    }
}

// ApplyUpdates writes every cached row. On failure, only the error text is handed back for the
// user's message; nothing is logged here.
bool TStagingQuerySink::Commit(QString& Reason) {
    try {
        query_.ApplyUpdates();
        return true;
    } catch (const std::exception& e) {
        Reason = platform::errorText(e);
        return false;
    }
}

// The retrieval calls this after every run that passed the "T" step, whether or not BeginRun,
// Append or Commit succeeded.
void TStagingQuerySink::EndRun() {
    query_.SetCachedUpdates(false);
}
