/*
 * A browser over the stored data with three live queries chained master to detail: customers in
 * Query1, the current customer's devices in Query2, and the current device's tests in Query3.
 * Scrolling a list reopens the list below it with the current row's number. FormShow opens the
 * three lists and tries to select the test in Globals::aktCheckNumber. FormHide posts any pending
 * edits, stores the current test number and closes the lists. postOrDrop cancels and reports any
 * edit the file refuses, deletes cascade downward through the BeforeDelete handlers, and the
 * buttons print, export CSV, send a test's mode to the tester or open pick lists.
 */
#include "records/DatenanzeigeDlg.h"

#include "platform/error_report.h"
#include "platform/file_dialog.h"
#include "platform/log_sink.h"
#include "platform/message_box.h"
#include "platform/window_place.h"
#include "records/AuswListeDlg.h"
#include "records/CsvExport.h"
#include "records/CsvExportFile.h"
#include "records/CsvLine.h"
#include "records/ProgramDatabase.h"
#include "tester/ModeTable.h"
#include "tester/TesterSettings.h"

using platform::TDataSetState;
using platform::TField;
using platform::TFieldType;
using platform::TQuery;

namespace {

// Shows the text with only an OK button and no icon.
void plainMessage(const QString& text, QWidget* owner = nullptr) {
    platform::messageBox(text, platform::MessageButtons::Ok, platform::MessageIcon::None, owner);
}

// Both states hold a row that still needs Post or Cancel.
bool editing(const TQuery& q) {
    return q.State() == TDataSetState::dsEdit || q.State() == TDataSetState::dsInsert;
}

// Gives 0 instead of reading a field when the query is closed or empty. For example, with no
// customers linkDevices passes KundenNr 0 rather than failing on a missing row.
int32_t currentInt(TQuery& q, const char* name) {
    if (!q.Active() || q.RecordCount() == 0)
        return 0;
    return q.FieldByName(QString::fromLatin1(name)).AsInteger();
}

} // namespace

// With ExportFile set to 1 the configured name is used without asking. Otherwise a save dialog
// asks, and cancelling it returns an empty string, which exportTo treats as stopping the export.
QString GetExportFileName() {
    if (Globals::ExportFile == 1)
        return Globals::ExportFileName;
    platform::SaveFileRequest request;
    request.Title = QStringLiteral("Exportdatei");
    request.Filter = QStringLiteral("CSV-Dateien (*.csv)|*.csv|alle Dateien (*.*)|*.*");
    request.DefaultExtension = QStringLiteral("csv");
    request.Options = platform::fdHideReadOnly | platform::fdPathMustExist | platform::fdEnableSizing;
    const platform::SaveFileResult result = platform::saveFileDialog(request);
    return result.Accepted ? result.FileName : QString();
}

// The queries and their fields must exist before the handlers and controls that use them.
// FormCreate comes last, so the stored position is applied to the finished window.
TDatenanzeigeDlg::TDatenanzeigeDlg(const QString& iniFileName, QWidget* owner)
    : TFormDialog(owner), iniFileName_(iniFileName) {
    setObjectName(QStringLiteral("DatenanzeigeDlg"));
    setWindowTitle(QStringLiteral("Gespeicherte Daten"));
    setFixedSize(856, 566);
    platform::placeOnShow(*this, platform::Placement::Kept);

    Query1 = new TQuery(this);
    Query1->setObjectName(QStringLiteral("Query1"));
    Query1->SetSQL(StoredDataSql::Customers());
    Query1->SetRequestLive(true);
    Query2 = new TQuery(this);
    Query2->setObjectName(QStringLiteral("Query2"));
    Query2->SetSQL(StoredDataSql::DevicesOfCustomer());
    Query2->SetRequestLive(true);
    Query3 = new TQuery(this);
    Query3->setObjectName(QStringLiteral("Query3"));
    Query3->SetSQL(StoredDataSql::TestsOfDevice());
    Query3->SetRequestLive(true);
    Query3->SetAutoCalcFields(false);
    DataSource1 = new TDataSource(this);
    DataSource1->SetDataSet(Query1);
    DataSource2 = new TDataSource(this);
    DataSource2->SetDataSet(Query2);
    DataSource3 = new TDataSource(this);
    DataSource3->SetDataSet(Query3);

    TField& kundenNr = Query1->AddField(QStringLiteral("KundenNr"), TFieldType::ftAutoInc);
    kundenNr.SetReadOnly(true);
    // Shows the number with a leading "#", so 42 reads "#42".
    kundenNr.OnGetText = [](TField& f) { return QStringLiteral("#") + QString::number(f.AsInteger()); };
    TField& prueflingNr = Query2->AddField(QStringLiteral("PrueflingNr"), TFieldType::ftAutoInc);
    prueflingNr.SetReadOnly(true);
    prueflingNr.OnGetText = [](TField& f) { return QStringLiteral("#") + QString::number(f.AsInteger()); };
    declareTestFields();

    Query1->AfterOpen = [this](TQuery& q) { Query1AfterOpen(q); };
    // Relinking the devices to the inserted row stops the device list from still showing the
    // previously selected customer's devices.
    Query1->AfterInsert = [this](TQuery& q) {
        Query1AfterOpen(q);
        Query1AfterScroll(q); // a new customer has no devices yet
    };
    Query1->AfterDelete = [this](TQuery& q) { Query1AfterOpen(q); };
    Query1->AfterScroll = [this](TQuery& q) { Query1AfterScroll(q); };
    Query1->BeforeDelete = [this](TQuery& q) { Query1BeforeDelete(q); };
    Query2->AfterOpen = [this](TQuery& q) { Query2AfterOpen(q); };
    Query2->AfterInsert = [this](TQuery& q) {
        Query2AfterOpen(q);
        Query2AfterScroll(q); // a new device has no tests yet
    };
    Query2->AfterDelete = [this](TQuery& q) { Query2AfterOpen(q); };
    Query2->AfterScroll = [this](TQuery& q) { Query2AfterScroll(q); };
    Query2->BeforeDelete = [this](TQuery& q) { Query2BeforeDelete(q); };
    Query2->BeforePost = [this](TQuery& q) { Query2BeforePost(q); };
    Query3->AfterOpen = [this](TQuery& q) { Query3AfterOpen(q); };
    Query3->AfterInsert = [this](TQuery& q) { Query3AfterOpen(q); };
    Query3->AfterDelete = [this](TQuery& q) { Query3AfterOpen(q); };
    Query3->AfterScroll = [this](TQuery& q) { Query3AfterScroll(q); };
    Query3->OnCalcFields = [this](TQuery& q) { Query3CalcFields(q); };

    buildControls();
    FormCreate();
}

TDatenanzeigeDlg::~TDatenanzeigeDlg() {
    FormDestroy();
}

// Adds one Query3 field for each column of PruefungColumns, with its type from FieldTypeOf and its
// width. The measurement formats get display texts from FieldValueText, and VDE0701 is a
// calculated boolean that Query3CalcFields fills.
void TDatenanzeigeDlg::declareTestFields() {
    using T = TFieldType;
    // Every display text is empty while the device has no tests.
    const auto shown = [this](std::function<QString(TField&)> text) {
        // haveTest is asked each time a text is requested, not once at declaration, so the texts
        // follow the list's current contents.
        return [this, text](TField& f) { return haveTest() ? text(f) : QString(); };
    };
    for (const TWerteSatzField* c : PruefungColumns) {
        TField& field = Query3->AddField(QLatin1String(c->Name), FieldTypeOf(c->Store), c->Width);
        switch (c->Format) {
        case TFieldFormat::Sichtpruef:
        case TFieldFormat::Schutzleiterwid:
        case TFieldFormat::Isolationswid:
        case TFieldFormat::Ableitstrom:
        case TFieldFormat::Strom:
            field.OnGetText = shown([this, format = c->Format](TField& f) {
                // The firmware level is read when the text is shown, so values follow the tester
                // linked at that moment.
                return FieldValueText(format, f.AsInteger(), firmwareLevel());
            });
            break;
        default:
            break;
        }
    }
    // These two fields must already have been added by the loop over PruefungColumns.
    Query3->FieldByName(QStringLiteral("Schutzklasse")).OnGetText =
        shown([](TField& f) { return ::SchutzklasseText(f.AsInteger()); });
    Query3->FieldByName(QStringLiteral("Pruefungsergebnis")).OnGetText =
        shown([](TField& f) { return ::ErgebnisText(f.AsBoolean()); });
    Query3->AddCalcField(QStringLiteral("VDE0701"), T::ftBoolean);
}

// ---- life cycle

void TDatenanzeigeDlg::FormCreate() {
    LoadPosition();
}

void TDatenanzeigeDlg::FormDestroy() {
    SavePosition();
}

// Only Left and Top are used; the size stays the fixed 856 x 566 set in the constructor.
void TDatenanzeigeDlg::LoadPosition() {
    // Without a stored position the window stands where it was designed.
    move(194, 113);
    WindowPosition p{pos().x(), pos().y(), 0, 0};
    ::LoadPosition(iniFileName_, PositionSections::Datenanzeige, p);
    move(p.Left, p.Top);
}

// Runs from the destructor through FormDestroy, so the position when the window is destroyed is
// what the next construction reads.
void TDatenanzeigeDlg::SavePosition() {
    const WindowPosition p{pos().x(), pos().y(), 0, 0};
    ::SavePosition(iniFileName_, PositionSections::Datenanzeige, p);
}

void TDatenanzeigeDlg::FormShow() {
    try {
        Query1->Open();
        Query2->Open();
        Query3->Open();
    } catch (const std::exception& e) {
        // All three lists are closed again, so none stays half open. showResultRows then sees no
        // test and disables every result row.
        Query3->Close();
        Query2->Close();
        Query1->Close();
        showResultRows();
        const TBrowserOpenFailure failure = BrowserOpenFailure(e);
        platform::logShownFailure(failure.Logged.toStdString());
        // The window is being shown: the active one is still the window that opened it.
        platform::messageBox(this, failure.Shown, platform::MessageButtons::Ok, platform::MessageIcon::None);
        return;
    }
    // Each Locate scrolls its list, and the scroll handler relinks the list below. So the device
    // is searched only among that customer's devices, and the test only among that device's tests.
    // An aktCheckNumber of 0 skips the search and leaves the first rows selected.
    platform::guarded([this] {
        int32_t prueflingNr = 0;
        int32_t kundenNr = 0;
        GetPrueflingKunde(Globals::aktCheckNumber, prueflingNr, kundenNr);
        if (Globals::aktCheckNumber != 0 && prueflingNr != 0 && kundenNr != 0 &&
            Query1->Locate(QStringLiteral("KundenNr"), kundenNr) &&
            Query2->Locate(QStringLiteral("PrueflingNr"), prueflingNr))
            Query3->Locate(QStringLiteral("PruefungsNr"), Globals::aktCheckNumber);
    });
}

void TDatenanzeigeDlg::FormHide() {
    // The lists are posted from the top down. The loop stops at the first refusal because
    // postOrDrop has then already cancelled the edits of all three lists.
    for (TQuery* q : {Query1, Query2, Query3})
        if (q->Active() && !postOrDrop(*q))
            break;
    // Stores the current test for the next FormShow to select; this is 0 when the device has no
    // tests.
    if (Query3->Active())
        Globals::aktCheckNumber = currentInt(*Query3, "PruefungsNr");
    // Closed from the bottom up, so that no list opens again below a closed one.
    Query3->Close();
    Query2->Close();
    Query1->Close();
}

// ---- lists

bool TDatenanzeigeDlg::haveTest() const {
    return Query3->Active() && Query3->RecordCount() > 0;
}

// Gives 0 while no tester settings exist.
int32_t TDatenanzeigeDlg::firmwareLevel() const {
    return TesterWriters ? TesterWriters->Link().FirmwareLevel() : 0;
}

void TDatenanzeigeDlg::postIfEditing(TQuery& q) {
    if (editing(q))
        q.Post();
}

// An edit the file refuses is dropped and reported once, saying so: the fields show what the file
// holds, and no later exit or closing asks the file again only to be refused again (each time after
// waiting out another program's lock).
bool TDatenanzeigeDlg::postOrDrop(TQuery& q) {
    try {
        postIfEditing(q);
        return true;
    } catch (const std::exception& e) {
        platform::guarded([this] { dropEdits(); });
        platform::reportError(e, this, EditDroppedMessage());
        // The false result tells FormHide to stop posting the remaining lists.
        return false;
    }
}

void TDatenanzeigeDlg::dropEdits() {
    // The insert states are read before Cancel, because cancelling ends them.
    const bool customerInserted = Query1->State() == TDataSetState::dsInsert;
    const bool deviceInserted = Query2->State() == TDataSetState::dsInsert;
    for (TQuery* q : {Query3, Query2, Query1})
        if (editing(*q))
            q->Cancel();
    // A dropped new row leaves its list: the lists below follow the row now current.
    if (customerInserted)
        Query1AfterScroll(*Query1);
    else if (deviceInserted)
        Query2AfterScroll(*Query2);
}

void TDatenanzeigeDlg::linkDevices() {
    Query2->Close();
    // The parameter is 0 when no customer is current.
    Query2->ParamByName(QStringLiteral("KundenNr")).SetAsInteger(currentInt(*Query1, "KundenNr"));
    Query2->Open();
}

void TDatenanzeigeDlg::linkTests() {
    Query3->Close();
    Query3->ParamByName(QStringLiteral("PrueflingNr")).SetAsInteger(currentInt(*Query2, "PrueflingNr"));
    Query3->Open();
    // Selects the final row of the device's tests in the query's order.
    Query3->Last();
}

void TDatenanzeigeDlg::Query1AfterOpen(TQuery& q) {
    // Shows the row count in brackets, for example "[12]".
    KundenAnzahl->setText(QStringLiteral("[%1]").arg(q.RecordCount()));
}

void TDatenanzeigeDlg::Query1AfterScroll(TQuery& q) {
    // The count is refreshed here as well, because the insert and dropped-row paths reach the
    // lower lists only through this handler.
    Query1AfterOpen(q);
    linkDevices();
}

void TDatenanzeigeDlg::Query2AfterOpen(TQuery& q) {
    PrueflingAnzahl->setText(QStringLiteral("[%1]").arg(q.RecordCount()));
}

void TDatenanzeigeDlg::Query2AfterScroll(TQuery& q) {
    Query2AfterOpen(q);
    linkTests();
}

void TDatenanzeigeDlg::Query3AfterOpen(TQuery& q) {
    PruefungAnzahl->setText(QStringLiteral("[%1]").arg(q.RecordCount()));
    // Printing needs a test, so the button is disabled while the device has none.
    BitBtn2->setEnabled(q.RecordCount() > 0);
}

void TDatenanzeigeDlg::Query3AfterScroll(TQuery& q) {
    Query3AfterOpen(q);
    showResultRows();
}

void TDatenanzeigeDlg::Query3CalcFields(TQuery& q) {
    // VDE0701 is true when the DINVDE bit of Menueflags is clear. Flags with that bit set give
    // false.
    q.FieldByName(QStringLiteral("VDE0701"))
        .SetAsBoolean((q.FieldByName(QStringLiteral("Menueflags")).AsInteger() & Menueflags::DINVDE) == 0);
}

// Rows 0 to 6 each follow one bit of enables, and every later row follows DisconnectRowEnabled.
// For example, enables 5 (binary 101) turns on rows 0 and 2 only. An off row hides its value and
// limit but only greys its caption, units, prefix and LED. Null widgets are skipped because not
// every row has every part.
void TDatenanzeigeDlg::showResultRows() {
    const bool test = haveTest();
    const int32_t enables = ShownTestEnables(test, test ? currentInt(*Query3, "Menueflags") : 0,
                                             test ? currentInt(*Query3, "Schutzklasse") : 0, firmwareLevel());
    for (size_t i = 0; i < ResultRows.size(); ++i) {
        const bool on = i < 7 ? (enables & (1 << i)) != 0 : DisconnectRowEnabled(enables);
        TResultRow& row = ResultRows[i];
        row.Caption->setEnabled(on);
        for (QWidget* w : {static_cast<QWidget*>(row.Value), static_cast<QWidget*>(row.Limit)})
            if (w)
                w->setVisible(on);
        for (QWidget* w : {static_cast<QWidget*>(row.Unit), static_cast<QWidget*>(row.Prefix),
                           static_cast<QWidget*>(row.LimitUnit), static_cast<QWidget*>(row.LED)})
            if (w)
                w->setEnabled(on);
    }
}

// A cascade that fails is rolled back in the file, and the lists it walked read their rows
// again.
void TDatenanzeigeDlg::Query1BeforeDelete(TQuery&) {
    // Deletes the customer's devices one by one from the first. Each device Delete runs
    // Query2BeforeDelete, so its tests go before it does. The loop also ends if the list closes.
    if (Query2->RecordCount() > 0)
        Query2->First();
    while (Query2->Active() && Query2->RecordCount() > 0)
        Query2->Delete();
}

void TDatenanzeigeDlg::Query2BeforeDelete(TQuery&) {
    if (Query3->RecordCount() > 0)
        Query3->First();
    while (Query3->Active() && Query3->RecordCount() > 0)
        Query3->Delete();
}

void TDatenanzeigeDlg::Query2BeforePost(TQuery& q) {
    // A customer being inserted gets its number first, or the device would belong to nobody.
    if (editing(*Query1))
        Query1->Post();
    // The device is always posted under the customer now selected, or under number 0 when there is
    // none.
    q.FieldByName(QStringLiteral("KundenNr")).SetAsInteger(currentInt(*Query1, "KundenNr"));
}

// ---- fields

void TDatenanzeigeDlg::DBEdit1Exit(TDBEdit& sender) {
    // Posts whichever list the edit's field belongs to; an edit with no field does nothing.
    if (TField* f = sender.Field())
        postOrDrop(f->DataSet());
}

void TDatenanzeigeDlg::DBMemo1Exit(TDBMemo&) {
    if (Query3->Active())
        postOrDrop(*Query3);
}

// A discarded new device leaves the list: its count and tests follow the row now current.
void TDatenanzeigeDlg::cancelDeviceEdit() {
    // Read before Cancel, which ends the insert state.
    const bool inserting = Query2->State() == TDataSetState::dsInsert;
    if (editing(*Query2))
        Query2->Cancel();
    if (inserting)
        Query2AfterScroll(*Query2);
}

void TDatenanzeigeDlg::DBEdit15Exit(TDBEdit&) {
    if (!Query2->Active() || !editing(*Query2))
        return;
    try {
        const QString barcode = Query2->FieldByName(QStringLiteral("Barcode")).AsString();
        const int32_t own = Query2->FieldByName(QStringLiteral("PrueflingNr")).AsInteger();
        // The device's own number is excluded, so posting a device that keeps its unchanged
        // barcode passes. A duplicate cancels the device's whole edit, not only the barcode.
        if (BarcodeHeldByOtherDevice(barcode, own)) {
            cancelDeviceEdit();
            plainMessage(DuplicateBarcodeMessage());
            return;
        }
        Query2->Post();
    } catch (const std::exception& e) {
        platform::guarded([this] { cancelDeviceEdit(); });
        platform::reportError(e, this, EditDroppedMessage());
    }
}

// ---- buttons

void TDatenanzeigeDlg::BitBtn2Click() {
    platform::guarded([this] {
        TWerteSatz w;
        // The record is built from the current customer, device and test rows. Nothing is printed
        // while PrintProtocol is unset.
        FillWerteSatz(*Query1, *Query2, w, *Query3, firmwareLevel());
        if (PrintProtocol)
            PrintProtocol(w, Globals::Preview);
    });
}

void TDatenanzeigeDlg::exportTo(const std::function<bool(TCsvExportFile&)>& body) {
    const QString fileName = GetExportFileName();
    if (fileName.isEmpty())
        return;
    TCsvExportFile file;
    if (!file.Create(fileName)) {
        const QString text = file.CreateErrorText();
        platform::logShownFailure(text.toStdString());
        // Over the browser, not where the save dialog left the focus.
        plainMessage(text, this);
        return;
    }
    // Whatever ends the export early leaves an earlier file of the name as it was.
    bool written = false;
    try {
        // The export counts as written only if every line the body writes succeeds and Commit
        // succeeds too.
        written = body(file) && file.Commit();
    } catch (const std::exception& e) {
        file.Discard();
        platform::reportError(e, this);
        return;
    }
    if (!written) {
        const QString error = file.WriteErrorText();
        file.Discard();
        platform::reportError(error, this);
    }
}

void TDatenanzeigeDlg::BitBtn3Click() {
    exportTo([this](TCsvExportFile& file) {
        if (!file.WriteLine(CsvHeaderLine()))
            return false;
        // The level is read once, so filling the record and writing its line use the same one.
        const int32_t level = firmwareLevel();
        TWerteSatz w;
        FillWerteSatz(*Query1, *Query2, w, *Query3, level);
        return file.WriteLine(CsvValueLine(w, level));
    });
}

void TDatenanzeigeDlg::BitBtn5Click() {
    exportTo([this](TCsvExportFile& file) {
        // Exports every test in the current database, not only those of the device shown.
        return WriteAllTests(platform::Database::Current(), file, firmwareLevel());
    });
}

void TDatenanzeigeDlg::BitBtn4Click() {
    // Nothing happens without tester settings.
    TTesterSettings* writers = TesterWriters;
    if (!writers)
        return;
    platform::guarded([&] {
        TStoredTestMode mode;
        // With no test rows, currentInt makes every value 0.
        mode.Schutzklasse = currentInt(*Query3, "Schutzklasse");
        mode.Menueflags = currentInt(*Query3, "Menueflags");
        mode.GrwSchutzleiterwid = currentInt(*Query3, "GrwSchutzleiterwid");
        mode.GrwIsolationswid = currentInt(*Query3, "GrwIsolationswid");
        mode.GrwAbleitstrom = currentInt(*Query3, "GrwAbleitstrom");
        ApplyStoredTestMode(*writers, mode);
    });
}

void TDatenanzeigeDlg::BitBtn6Click() {
    // A set PickList takes precedence over the global AuswListeDlg. Nothing opens while the list
    // to pick from is closed.
    TAuswListeDlg* list = PickList ? PickList : AuswListeDlg;
    if (list && Query1->Active())
        list->ShowPickList(QStringLiteral("Kundenauswahl"), DataSource1, KundenColumns());
}

void TDatenanzeigeDlg::BitBtn7Click() {
    TAuswListeDlg* list = PickList ? PickList : AuswListeDlg;
    if (list && Query2->Active())
        list->ShowPickList(QStringLiteral("Prüflingsauswahl"), DataSource2, PrueflingColumns());
}
