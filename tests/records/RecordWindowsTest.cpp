// The retrieval dialog and the device dialogs driven as a user would, on a database file.
#include "RecordWindowsFixture.h"

#include "controls/DBControls.h"
#include "controls/DBGrid.h"
#include "platform/log_sink.h"
#include "records/StagingTable.h"
#include "records/StoredRecord.h"
#include "tests/support/failing_disk.h"
#include "tests/support/other_connection.h"
#include "tests/support/text_room.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

#include <string>
#include <string_view>

namespace {

using platform::MessageResult;

// Looks up the data-bound edit whose object name is "DBEdit_" followed by the field name, so
// "Name1" finds "DBEdit_Name1". findChild yields null when no child has that name, and the callers
// pass the result on without checking it.
TDBEdit* editOf(QWidget* dlg, const char* field) {
    return dlg->findChild<TDBEdit*>(QStringLiteral("DBEdit_%1").arg(QLatin1String(field)));
}

// Searches the grid's shown columns in order and returns the index of the first one bound to the
// field. It returns -1 when the field is not shown, which the tests use to check that a column is
// hidden.
int column(TDBGrid* grid, const char* field) {
    const auto cols = grid->ShownColumns();
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].FieldName == QLatin1String(field))
            return static_cast<int>(i);
    return -1;
}

// Key presses as the keyboard delivers them.
void keyClick(QWidget* w, int key, const QString& text = QString()) {
    // sendEvent delivers the press and release straight to the widget without the event queue, so
    // the widget has handled the key before keyClick returns.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// Each letter or digit is sent with its upper-case code as the key, which for Latin letters is
// Qt's key code. Anything else goes as Key_Space but keeps its own text. For "Elektro Schulze",
// the blank arrives as Key_Space with text " ", and "ü" arrives as the code of "Ü".
void keyClicks(QWidget* w, const QString& text) {
    for (QChar c : text)
        keyClick(w, c.isLetterOrNumber() ? int(c.toUpper().unicode()) : int(Qt::Key_Space), QString(c));
}

// Selecting everything first makes the typed text replace the field's content. For empty text, a
// single Backspace erases the selection, so type(edit, "") clears the field, as the
// duplicate-barcode test needs.
void type(TDBEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        keyClick(edit, Qt::Key_Backspace);
    keyClicks(edit, text);
}

// Opening the list matches each staging row's barcode against the devices and writes the result to
// the file. Row 1 finds the device. Row 2's barcode matches none, so its old 3 becomes 0. Row 3
// has no barcode and keeps its hand-set 7.
TEST_F(RecordWindowsTest, OpeningMatchesRowsByBarcodeAndShowsTheirTexts) {
    const int32_t kunde = addCustomer(QStringLiteral("Müller"));
    const int32_t device = addDevice(kunde, QStringLiteral("Bohrer"), QStringLiteral("4711"));
    addStaging(1, QStringLiteral("4711"));
    addStaging(2, QStringLiteral("0815"), 3); // no device carries it any more
    addStaging(3, QString(), 7);              // assigned by hand, no barcode
    showDatenabruf();

    TDBGrid* grid = datenabruf->DBGrid1;
    // stagingField reads the file, so these checks show that the match was stored and not only
    // displayed.
    EXPECT_EQ(stagingField(1, "PrueflingNr"), QString::number(device));
    EXPECT_EQ(stagingField(2, "PrueflingNr"), "0");
    EXPECT_EQ(stagingField(3, "PrueflingNr"), "7");
    // The PrueflingNr column shows whether a row is assigned rather than the number: any non-zero
    // value, including row 3's 7, reads "ja", and 0 reads "nein".
    EXPECT_EQ(grid->CellText(0, column(grid, "PrueflingNr")), "ja");
    EXPECT_EQ(grid->CellText(1, column(grid, "PrueflingNr")), "nein");
    EXPECT_EQ(grid->CellText(2, column(grid, "PrueflingNr")), "ja");
    EXPECT_EQ(grid->CellText(0, column(grid, "Schutzklasse")), "I");
    EXPECT_EQ(grid->CellText(0, column(grid, "DINVDE")), "0702");
    EXPECT_EQ(grid->CellText(0, column(grid, "mitIsol")), "Iso+Dif");
    EXPECT_EQ(grid->CellText(0, column(grid, "mitBeruehr")), "nein");
    EXPECT_EQ(grid->CellText(0, column(grid, "automatisch")), "nein");
    EXPECT_EQ(grid->CellText(0, column(grid, "Sichtpruef")), "ja");
    EXPECT_EQ(grid->CellText(0, column(grid, "Pruefungsergebnis")), "i.O.");
    EXPECT_EQ(grid->CellText(0, column(grid, "Schutzleiterwid")), "* 101 mOhm");
    // Notiz and Menueflags are read but hidden, which leaves 22 shown columns.
    EXPECT_EQ(column(grid, "Notiz"), -1);
    EXPECT_EQ(column(grid, "Menueflags"), -1);
    EXPECT_EQ(grid->ShownColumns().size(), 22u);
}

// The insulation cell's text depends on the link's level: 15000 reads ">10.0 MOhm" at level 2.
TEST_F(RecordWindowsTest, TheInsulationTextFollowsTheLinksTester) {
    addStaging(1, QStringLiteral("4711"));
    exec(QStringLiteral("update \"Uebernah.db\" set Isolationswid = 15000"));
    link.level = 2;
    showDatenabruf();
    TDBGrid* grid = datenabruf->DBGrid1;
    EXPECT_EQ(grid->CellText(0, column(grid, "Isolationswid")), ">10.0 MOhm");
    // The level changes after the dialog is open and is not reopened. The cell still changes, so
    // its text is formatted each time it is read from the current link, not fixed when the list
    // opened.
    link.level = 0;
    EXPECT_EQ(grid->CellText(0, column(grid, "Isolationswid")), FormatIsolationswid(15000, 0) + " MOhm");
}

TEST_F(RecordWindowsTest, EveryTitleAndFixedTextOfTheListHasRoomInTheProgramsFont) {
    addDevice(addCustomer(QStringLiteral("Müller")), QStringLiteral("Bohrer"), QStringLiteral("4711"));
    addStaging(1, QStringLiteral("4711"));
    addStaging(2, QStringLiteral("0815"));
    addStaging(3, QStringLiteral("0816"));
    // Rows 2 and 3 get other values, so that each fixed-text variant of the result,
    // protection-class and visual-check columns appears somewhere in the list and is measured.
    exec(
        QStringLiteral("update \"Uebernah.db\" set Pruefungsergebnis = 0, Sichtpruef = -1, Schutzklasse = 0, "
                       "Schutzleiterwid = -1, Menueflags = 4 where LfdNr = 2"));
    exec(QStringLiteral("update \"Uebernah.db\" set Sichtpruef = 0, Schutzklasse = 3, Menueflags = 0 "
                        "where LfdNr = 3"));
    const ProgramFont font;
    // The dialog is built directly, while font is in scope. processEvents lets the layout settle
    // before the texts are measured against their cells and captions.
    TDatenabrufDlg dlg(link, QString());
    dlg.show();
    QApplication::processEvents();
    // Comparing with "" as std::string makes a failure print the texts that lack room.
    EXPECT_EQ(GridTextsWithoutRoom(*dlg.DBGrid1).toStdString(), "");
    EXPECT_EQ(CaptionsWithoutRoom(dlg).toStdString(), "");
}

// BitBtn3 (fetch) needs an open port and an empty list. BitBtn1, 2, 4 and 5 need rows. BitBtn6
// (close) is always available.
TEST_F(RecordWindowsTest, ButtonsFollowRowsAndConnection) {
    showDatenabruf();
    EXPECT_FALSE(datenabruf->BitBtn3->isEnabled()); // no port
    EXPECT_FALSE(datenabruf->BitBtn1->isEnabled());
    EXPECT_TRUE(datenabruf->BitBtn6->isEnabled());
    // Each state change is checked on a freshly shown dialog, so the previous one is closed first.
    datenabruf->done(QDialog::Accepted);

    link.connected = true;
    showDatenabruf();
    EXPECT_TRUE(datenabruf->BitBtn3->isEnabled());
    datenabruf->done(QDialog::Accepted);

    addStaging(1, QStringLiteral("1"));
    showDatenabruf();
    // Once the list holds a row, fetching stays disabled even with the port connected.
    EXPECT_FALSE(datenabruf->BitBtn3->isEnabled());
    for (QPushButton* b :
         {datenabruf->BitBtn1, datenabruf->BitBtn2, datenabruf->BitBtn4, datenabruf->BitBtn5})
        EXPECT_TRUE(b->isEnabled());
}

// Insert, and Down past the last row, would append a row in an editable grid. Neither the query
// nor the file may gain one.
TEST_F(RecordWindowsTest, NoRowIsAddedByHand) {
    addStaging(1, QStringLiteral("1"));
    showDatenabruf();
    datenabruf->DBGrid1->setFocus();
    keyClick(datenabruf->DBGrid1, Qt::Key_Insert);
    keyClick(datenabruf->DBGrid1, Qt::Key_Down);
    keyClick(datenabruf->DBGrid1, Qt::Key_Down);
    EXPECT_EQ(datenabruf->Query1->RecordCount(), 1);
    datenabruf->done(QDialog::Accepted);
    EXPECT_EQ(count("Uebernah.db"), 1);
}

// Setting the barcode assigns the row at once, before Post. Changing it to an unknown barcode
// clears the assignment back to 0 in the file.
TEST_F(RecordWindowsTest, TypedBarcodeAssignsOrUnassignsAtOnce) {
    const int32_t device =
        addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("Säge"), QStringLiteral("555"));
    addStaging(1, QStringLiteral("1"));
    showDatenabruf();
    platform::TQuery& q = *datenabruf->Query1;
    q.Edit();
    q.FieldByName(QStringLiteral("Barcode")).SetAsString(QStringLiteral("555"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("PrueflingNr")).AsInteger(), device);
    q.Post();
    q.Edit();
    q.FieldByName(QStringLiteral("Barcode")).SetAsString(QStringLiteral("556"));
    q.Post();
    EXPECT_EQ(stagingField(1, "PrueflingNr"), "0");
}

// Device first has no barcode, the second has 222, and the row's 999 matches neither, so the row
// starts unassigned.
TEST_F(RecordWindowsTest, AssignByHandTakesTheChosenDeviceAndItsBarcode) {
    const int32_t kunde = addCustomer(QStringLiteral("K"));
    const int32_t first = addDevice(kunde, QStringLiteral("A"), QString());
    addDevice(kunde, QStringLiteral("B"), QStringLiteral("222"));
    addStaging(1, QStringLiteral("999"));
    showDatenabruf();
    int32_t preselected = -1;
    // whenShown is set up before the click. BitBtn5 opens the device choice modally, and the click
    // returns only after this callback has closed it.
    whenShown(pruefling.get(), [&] {
        preselected = pruefling->Query1->FieldByName(QStringLiteral("PrueflingNr")).AsInteger();
        pruefling->Query1->Locate(QStringLiteral("PrueflingNr"), first);
        pruefling->OKBtn->click();
    });
    datenabruf->BitBtn5->click();
    // Devices are numbered one after another by addDevice, so first + 1 is the second and last
    // device. With no assignment, the choice starts on the last row.
    EXPECT_EQ(preselected, first + 1); // nothing assigned: the last device
    EXPECT_EQ(stagingField(1, "PrueflingNr"), QString::number(first));
    // Choosing copies the device's barcode into the row. Here it is empty, so a later barcode
    // match could not find the row again.
    EXPECT_EQ(stagingField(1, "Barcode"), "");
    // The assignment survives reopening although the row has no barcode now.
    datenabruf->done(QDialog::Accepted);
    // Reopening re-matches rows by barcode. This one, with no barcode, keeps its hand assignment
    // instead of dropping to 0.
    showDatenabruf();
    EXPECT_EQ(stagingField(1, "PrueflingNr"), QString::number(first));

    // Opening again preselects the assigned device; cancelling changes nothing.
    whenShown(pruefling.get(), [&] {
        preselected = pruefling->Query1->FieldByName(QStringLiteral("PrueflingNr")).AsInteger();
        pruefling->Query1->Last();
        pruefling->CancelBtn->click();
    });
    datenabruf->BitBtn5->click();
    EXPECT_EQ(preselected, first);
    // Cancel leaves the row as it was even though the choice moved to the last device and reports
    // it.
    EXPECT_EQ(pruefling->PrueflingNr, first + 1); // the dialog still hands back its current row
    EXPECT_EQ(stagingField(1, "PrueflingNr"), QString::number(first));
}

// There is no device at all, so OK chooses nothing. The row keeps the barcode it came with and
// stays unassigned.
TEST_F(RecordWindowsTest, OkWithNothingToChooseKeepsTheTestersBarcode) {
    addStaging(1, QStringLiteral("31415"));
    showDatenabruf();
    whenShown(pruefling.get(), [&] { pruefling->OKBtn->click(); });
    datenabruf->BitBtn5->click();
    EXPECT_EQ(pruefling->PrueflingNr, 0);
    EXPECT_EQ(stagingField(1, "Barcode"), "31415");
    EXPECT_EQ(stagingField(1, "PrueflingNr"), "0");
}

TEST_F(RecordWindowsTest, NewCustomerAndDeviceFromTheChoiceAssignTheRow) {
    addStaging(1, QStringLiteral("123456"));
    showDatenabruf();
    QString prefilled;
    // The callbacks are nested in the order the dialogs open: the choice's BitBtn2 opens the
    // new-customer entry, and its OK opens the new-device entry. Each inner callback must be
    // registered before the click that opens its modal dialog.
    whenShown(pruefling.get(), [&] {
        whenShown(neuKunde.get(), [&] {
            type(editOf(neuKunde.get(), "Name1"), QStringLiteral("Elektro Schulze"));
            type(editOf(neuKunde.get(), "KdOrt"), QStringLiteral("Köln"));
            whenShown(neuPruefling.get(), [&] {
                // The new device's barcode is taken from the staging row being assigned (123456).
                prefilled = neuPruefling->DBEditBarcode->text();
                type(editOf(neuPruefling.get(), "Bezeichnung"), QStringLiteral("Wasserkocher"));
                neuPruefling->OKBtn->click();
            });
            neuKunde->OKBtn->click();
        });
        pruefling->BitBtn2->click();
        pruefling->OKBtn->click();
    });
    datenabruf->BitBtn5->click();
    EXPECT_EQ(prefilled, "123456");
    ASSERT_EQ(count("Kunden.db"), 1);
    ASSERT_EQ(count("Prueflng.db"), 1);
    // The join checks that the new device belongs to the new customer, and that the row was
    // assigned to that device.
    platform::TQuery q(nullptr, db.get());
    q.SQLAdd(QStringLiteral(
        "select * from \"Prueflng.db\" as P, \"Kunden.db\" as K where P.KundenNr = K.KundenNr"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Name1")).AsString(), "Elektro Schulze");
    EXPECT_EQ(q.FieldByName(QStringLiteral("KdOrt")).AsString(), "Köln");
    EXPECT_EQ(q.FieldByName(QStringLiteral("Bezeichnung")).AsString(), "Wasserkocher");
    EXPECT_EQ(q.FieldByName(QStringLiteral("Barcode")).AsString(), "123456");
    EXPECT_EQ(stagingField(1, "PrueflingNr"), q.FieldByName(QStringLiteral("PrueflingNr")).AsString());
}

// The customer made in passing goes away again when its first device is cancelled. Only the old
// customer and its one device remain, and the choice still lists a single device.
TEST_F(RecordWindowsTest, ACustomerWhoseFirstDeviceIsCancelledIsRemoved) {
    const int32_t kunde = addCustomer(QStringLiteral("Alt"));
    addDevice(kunde, QStringLiteral("A"), QString());
    addStaging(1, QStringLiteral("1"));
    showDatenabruf();
    int rowsAfter = -1;
    whenShown(pruefling.get(), [&] {
        whenShown(neuKunde.get(), [&] {
            type(editOf(neuKunde.get(), "Name1"), QStringLiteral("Neu"));
            whenShown(neuPruefling.get(), [&] { neuPruefling->CancelBtn->click(); });
            neuKunde->OKBtn->click();
        });
        pruefling->BitBtn2->click();
        rowsAfter = pruefling->Query1->RecordCount();
        pruefling->CancelBtn->click();
    });
    datenabruf->BitBtn5->click();
    EXPECT_EQ(count("Kunden.db"), 1);
    EXPECT_EQ(count("Prueflng.db"), 1);
    EXPECT_EQ(rowsAfter, 1);
}

TEST_F(RecordWindowsTest, ACustomerThatCannotBeStoredKeepsTheEntryOpen) {
    // The trigger makes every insert into Kunden.db fail with an engine error, as a full medium
    // would.
    exec(QStringLiteral("create trigger voll before insert on \"Kunden.db\" "
                        "begin select raise(abort, 'Datenträger voll'); end"));
    neuKunde->show();
    QApplication::processEvents();
    type(editOf(neuKunde.get(), "Name1"), QStringLiteral("Neu"));
    neuKunde->OKBtn->click();
    // A refused store keeps the entry open with what was typed, and shows the engine's text once.
    EXPECT_TRUE(neuKunde->isVisible());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("Datenträger voll")));
    EXPECT_EQ(editOf(neuKunde.get(), "Name1")->text(), "Neu");
    neuKunde->CancelBtn->click();
    EXPECT_EQ(count("Kunden.db"), 0);
}

// The new device for the current customer (choice's BitBtn3) is prefilled with the row's 777,
// which device A already carries.
TEST_F(RecordWindowsTest, ADuplicateBarcodeIsRefusedUntilChanged) {
    const int32_t kunde = addCustomer(QStringLiteral("K"));
    addDevice(kunde, QStringLiteral("A"), QStringLiteral("777"));
    addStaging(1, QStringLiteral("777"));
    showDatenabruf();
    bool stayedOpen = false;
    whenShown(pruefling.get(), [&] {
        whenShown(neuPruefling.get(), [&] {
            EXPECT_EQ(neuPruefling->DBEditBarcode->text(), "777");
            neuPruefling->OKBtn->click();
            // The first OK must be refused with the uniqueness message and leave the entry open.
            // After the barcode is cleared, the second OK stores the device, because an empty
            // barcode never conflicts.
            stayedOpen = neuPruefling->isVisible();
            type(neuPruefling->DBEditBarcode, QString());
            neuPruefling->OKBtn->click();
        });
        pruefling->BitBtn3->click();
        pruefling->CancelBtn->click();
    });
    datenabruf->BitBtn5->click();
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].text,
              "Es existiert bereits ein Prüfling mit dieser Barcodenummer/Prüflingsnummer.\r"
              "Barcodenummern müssen jedoch leer oder eindeutig sein.");
    EXPECT_EQ(count("Prueflng.db"), 2);
    platform::TQuery q(nullptr, db.get());
    q.SQLAdd(QStringLiteral("select * from \"Prueflng.db\" order by PrueflingNr"));
    q.Open();
    q.Last();
    // The newest device (highest number) is the one just made: it has no barcode and belongs to
    // the customer current in the choice.
    EXPECT_EQ(q.FieldByName(QStringLiteral("Barcode")).AsString(), "");
    EXPECT_EQ(q.FieldByName(QStringLiteral("KundenNr")).AsInteger(), kunde);
}

// No customer exists, so the choice's BitBtn3 reports one message instead of opening the device
// entry.
TEST_F(RecordWindowsTest, NoNewDeviceWithoutACustomer) {
    addStaging(1, QStringLiteral("1"));
    showDatenabruf();
    bool deviceDialogShown = false;
    whenShown(pruefling.get(), [&] {
        whenShown(neuPruefling.get(), [&] {
            deviceDialogShown = true;
            neuPruefling->CancelBtn->click();
        });
        pruefling->BitBtn3->click();
        pruefling->CancelBtn->click();
    });
    datenabruf->BitBtn5->click();
    QApplication::processEvents();
    EXPECT_FALSE(deviceDialogShown);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(count("Prueflng.db"), 0);
}

// BitBtn1 deletes the marked row and BitBtn2 deletes all shown rows. Each asks first: a warning
// for one row, a stop icon for all. Answering No keeps all five.
TEST_F(RecordWindowsTest, DeletesAskFirst) {
    link.connected = true;
    for (int i = 1; i <= 5; ++i)
        addStaging(i, QString::number(i));
    showDatenabruf();
    answer = MessageResult::No;
    datenabruf->BitBtn1->click();
    datenabruf->BitBtn2->click();
    EXPECT_EQ(count("Uebernah.db"), 5);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Die markierte Zeile löschen?");
    EXPECT_EQ(messages[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(messages[1].text,
              "Sollen wirklich alle angezeigten Datensätze gelöscht und die Liste geleert werden?");
    EXPECT_EQ(messages[1].icon, platform::MessageIcon::Stop);

    answer = MessageResult::Yes;
    datenabruf->BitBtn1->click();
    EXPECT_EQ(count("Uebernah.db"), 4);
    EXPECT_EQ(stagingField(1, "LfdNr"), "<none>");
    datenabruf->BitBtn2->click();
    EXPECT_EQ(count("Uebernah.db"), 0);
    // With the list emptied and the port connected, only fetching remains possible among these
    // buttons.
    EXPECT_TRUE(datenabruf->BitBtn3->isEnabled());
    for (QPushButton* b :
         {datenabruf->BitBtn1, datenabruf->BitBtn2, datenabruf->BitBtn4, datenabruf->BitBtn5})
        EXPECT_FALSE(b->isEnabled());
}

// Rows 1, 3 and 5 match devices a, b and a. Row 2's barcode matches nothing and row 4 has none.
TEST_F(RecordWindowsTest, TakeOverMovesTheAssignedRowsOnly) {
    const int32_t kunde = addCustomer(QStringLiteral("K"));
    const int32_t a = addDevice(kunde, QStringLiteral("A"), QStringLiteral("11"));
    const int32_t b = addDevice(kunde, QStringLiteral("B"), QStringLiteral("33"));
    addStaging(1, QStringLiteral("11"), 0, QStringLiteral("eins"));
    addStaging(2, QStringLiteral("22"));
    addStaging(3, QStringLiteral("33"), 0, QStringLiteral("drei"));
    addStaging(4, QString());
    addStaging(5, QStringLiteral("11"));
    showDatenabruf();
    // With No as the answer to the question, nothing is stored.
    answer = MessageResult::No;
    datenabruf->BitBtn4->click();
    EXPECT_EQ(count("Pruefung.db"), 0);
    answer = MessageResult::Yes;
    datenabruf->BitBtn4->click();
    EXPECT_EQ(messages.back().text,
              "Sollen die zugeordneten Sätze zu den gespeicherten Daten übernommen werden?");
    // The three assigned rows move to Pruefung.db in list order with their notes. Rows 2 and 4
    // stay, and the list stands on row 2.
    EXPECT_EQ(count("Pruefung.db"), 3);
    EXPECT_EQ(count("Uebernah.db"), 2);
    EXPECT_EQ(datenabruf->Query1->FieldByName(QStringLiteral("LfdNr")).AsInteger(), 2);
    platform::TQuery t(nullptr, db.get());
    t.SQLAdd(QStringLiteral("select * from \"Pruefung.db\" order by PruefungsNr"));
    t.Open();
    EXPECT_EQ(t.FieldByName(QStringLiteral("PrueflingNr")).AsInteger(), a);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Notiz")).AsString(), "eins");
    t.Next();
    EXPECT_EQ(t.FieldByName(QStringLiteral("PrueflingNr")).AsInteger(), b);
    EXPECT_EQ(t.FieldByName(QStringLiteral("Datum")).AsDate(), QDate(2024, 3, 13));
    t.Next();
    EXPECT_EQ(t.FieldByName(QStringLiteral("PrueflingNr")).AsInteger(), a);
}

// Since the list was read, another program on the same file took two rows over and fetched a
// new one.
TEST_F(RecordWindowsTest, RowsAnotherProgramTookAreNotStoredAgainAndTheUserIsTold) {
    const int32_t kunde = addCustomer(QStringLiteral("K"));
    addDevice(kunde, QStringLiteral("A"), QStringLiteral("11"));
    for (int i = 1; i <= 4; ++i)
        addStaging(i, QStringLiteral("11"));
    addStaging(5, QStringLiteral("22"));
    std::vector<std::string> log;
    // setLogSink returns the previous sink. The scope guard puts it back even when an ASSERT
    // leaves the test early.
    const auto logBefore = platform::setLogSink([&](const std::string& text) { log.push_back(text); });
    const auto restoreLog = qScopeGuard([&] { platform::setLogSink(logBefore); });
    showDatenabruf();
    {
        // The other connection lives only in this block, so it is closed before the take-over
        // runs.
        OtherConnection other(db->Path());
        ASSERT_EQ(other.exec("delete from \"Uebernah.db\" where LfdNr in (2, 3)"), SQLITE_OK);
        ASSERT_EQ(other.exec("insert into \"Uebernah.db\" (LfdNr, Barcode, PrueflingNr) values (9, '33', 0)"),
                  SQLITE_OK);
    }
    // No window is active, yet the report must be owned by the list dialog, as the owner check
    // below requires.
    QApplication::setActiveWindow(nullptr); // the user is in another program meanwhile
    datenabruf->BitBtn4->click();

    // Rows 1 and 4 are stored. Rows 2 and 3 are gone from the file and are not stored a second
    // time. Row 5 has no device, and row 9 was never shown.
    EXPECT_EQ(count("Pruefung.db"), 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text,
              "2 Datensätze wurden übernommen. 2 Datensätze der Liste waren nicht mehr so in der Datenbank, "
              "wie die Liste sie zeigte: ein anderes Programm mit derselben Datenbank hat sie inzwischen "
              "übernommen, gelöscht oder geändert. Sie wurden hier nicht gespeichert, damit keine Prüfung "
              "doppelt gespeichert wird.\nDie Liste zeigt jetzt den Stand der Datenbank. Damit das nicht "
              "wieder geschieht, bitte die Daten nur in einem Programm abrufen und übernehmen und das andere "
              "schließen.");
    EXPECT_EQ(messages[1].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(messages[1].owner, datenabruf.get());
    ASSERT_FALSE(log.empty());
    // The log keeps the user's text on one line, with each newline replaced by a blank.
    EXPECT_EQ(log.back(),
              "Fehlermeldung: " +
                  QString(messages[1].text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
    QStringList shown;
    for (int row = 0; row < datenabruf->DBGrid1->model()->rowCount(); ++row)
        shown << datenabruf->DBGrid1->CellText(row, column(datenabruf->DBGrid1, "LfdNr"));
    // After the take-over the list is read again: the unassigned row 5 and row 9 from the other
    // program remain.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("5"), QStringLiteral("9")}));
}

// Two program processes show the same 300 rows; the first takes them over, then the second.
TEST_F(RecordWindowsTest, TwoProgramProcessesStoreEveryTestOnce) {
    // 300 rows are put in already assigned to device number 4, with dates and values, so that
    // every row is taken over without matching.
    exec(QStringLiteral(
        "insert into \"Uebernah.db\" (LfdNr, PrueflingNr, Datum, Schutzleiterwid) with "
        "recursive n(i) as (select 1 union all select i + 1 from n where i < 300) select i, 4, "
        "'2024-03-11', i from n"));
    QProcess second;
    // The second program opens the same file, reports "bereit 300" once its list is read, and
    // waits for "los" before taking over.
    second.start(QStringLiteral(SECOND_PROGRAM), {db->Path()});
    ASSERT_TRUE(second.waitForStarted());
    // Waits until a whole line is there, giving up after 10 s without new output. It then returns
    // whatever readLine gives, empty on timeout, so a stalled child fails the comparison instead
    // of hanging the test.
    const auto line = [&] {
        while (!second.canReadLine() && second.waitForReadyRead(10000)) {
        }
        return QString::fromUtf8(second.readLine()).trimmed();
    };
    ASSERT_EQ(line(), "bereit 300");
    showDatenabruf();
    datenabruf->BitBtn4->click();
    // The first program stores all 300. The second then finds none of its rows as it showed them,
    // stores 0, and says so.
    EXPECT_EQ(count("Pruefung.db"), 300);
    second.write("los\n");
    const QString told = line();
    EXPECT_EQ(line(), "fertig");
    EXPECT_TRUE(second.waitForFinished());
    EXPECT_EQ(count("Pruefung.db"), 300);
    EXPECT_EQ(count("Uebernah.db"), 0);
    EXPECT_EQ(told, TakenElsewhereText({0, 300}).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

// A take-over the file does not keep: the list shows every row the file still holds, and the
// user is told once why. First the commit fails (a deferred constraint), then another program
// holds the file for writing.
TEST_F(RecordWindowsTest, ATakeOverTheFileRefusesKeepsEveryRowInTheListAndSaysWhy) {
    const int32_t kunde = addCustomer(QStringLiteral("K"));
    for (int i = 1; i <= 5; ++i) {
        addDevice(kunde, QStringLiteral("D%1").arg(i), QString::number(10 + i));
        addStaging(i, QString::number(10 + i));
    }
    // The deferred foreign key lets each insert succeed and fails only at commit. The trigger adds
    // a pin row pointing at anchor 99, which does not exist, for each test stored.
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    exec(QStringLiteral("create table anchor (id integer primary key)"));
    exec(QStringLiteral("create table pin (a integer references anchor(id) deferrable initially deferred)"));
    exec(QStringLiteral("create trigger dangling after insert on \"Pruefung.db\" "
                        "begin insert into pin values (99); end"));
    // A short busy timeout lets the take-over give up quickly while the other connection below
    // holds the write lock.
    db->SetBusyTimeout(50);
    std::vector<std::string> log;
    const auto logBefore = platform::setLogSink([&](const std::string& text) { log.push_back(text); });
    const auto restoreLog = qScopeGuard([&] { platform::setLogSink(logBefore); });
    showDatenabruf();
    // Reads the LfdNr cells the grid shows, joined as "1,2,3", to check what the user sees rather
    // than the query alone.
    const auto shownLfdNrs = [&] {
        QStringList out;
        for (int row = 0; row < datenabruf->DBGrid1->model()->rowCount(); ++row)
            out << datenabruf->DBGrid1->CellText(row, column(datenabruf->DBGrid1, "LfdNr"));
        return out.join(QLatin1Char(',')).toStdString();
    };
    const auto takeOverRefused = [&](const char* reason) {
        messages.clear();
        log.clear();
        datenabruf->BitBtn4->click();
        QApplication::processEvents();
        // A second connection sees only what was committed, so it shows that the file kept all
        // five rows and no test.
        OtherConnection file(db->Path());
        EXPECT_EQ(file.count("Uebernah.db"), 5);
        EXPECT_EQ(file.count("Pruefung.db"), 0);
        EXPECT_EQ(shownLfdNrs(), "1,2,3,4,5");
        EXPECT_EQ(datenabruf->Query1->RecordCount(), 5);
        ASSERT_EQ(messages.size(), 2u); // the question, then why nothing was stored
        const QString& text = messages[1].text;
        EXPECT_TRUE(text.startsWith("Die Daten konnten nicht übernommen werden: ")) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(reason))) << text.toStdString();
        EXPECT_TRUE(text.endsWith("\nEs wurde nichts gespeichert; die Datensätze bleiben in der Liste."));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "Fehlermeldung: " +
                                  QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
    };
    // First the commit fails on the foreign key, then the write lock is taken by another
    // connection ("gesperrt"). Both times the list must stay as it was.
    takeOverRefused("FOREIGN KEY");
    {
        OtherConnection writer(db->Path());
        ASSERT_EQ(writer.exec("BEGIN IMMEDIATE"), SQLITE_OK);
        takeOverRefused("gesperrt");
        // The writer's transaction ends before the last attempt, so only the trigger had blocked
        // the take-over.
        writer.exec("ROLLBACK");
    }

    exec(QStringLiteral("drop trigger dangling"));
    messages.clear();
    datenabruf->BitBtn4->click();
    EXPECT_EQ(messages.size(), 1u);
    // With nothing to block it, all five are stored, only the question is shown, and the list is
    // empty.
    EXPECT_EQ(count("Pruefung.db"), 5);
    EXPECT_EQ(shownLfdNrs(), "");
}

// The re-match of a row that the take-over passes is interrupted, which makes the engine drop
// the whole transaction. The re-match lives with its failure and logs it; the take-over must not
// go on outside the transaction, so nothing is stored and the user is told so.
TEST_F(RecordWindowsTest, ATakeOverWhoseTransactionTheEngineDropsKeepsNothingAndSaysSo) {
    const int32_t kunde = addCustomer(QStringLiteral("K"));
    for (int i : {1, 3, 4})
        addDevice(kunde, QStringLiteral("D%1").arg(i), QString::number(10 * i + i));
    for (int i = 1; i <= 4; ++i)
        addStaging(i, QString::number(10 * i + i));
    showDatenabruf();
    // Device D2 is added after the list was read. The take-over therefore finds row 2 unassigned
    // and re-matches it as it passes, with an UPDATE.
    addDevice(kunde, QStringLiteral("D2"), QStringLiteral("22")); // row 2 gets it while passed

    // Holds the handle for the handler and a flag, so the handler interrupts only once.
    struct Injection {
        sqlite3* db;
        bool armed = true;
    } injection{db->Handle()};
    // With a period of 1, the handler runs at every engine step. Returning non-zero interrupts the
    // running statement, and SQLite then rolls back the open transaction.
    sqlite3_progress_handler(
        db->Handle(), 1,
        [](void* arg) {
            auto* in = static_cast<Injection*>(arg);
            for (sqlite3_stmt* s = sqlite3_next_stmt(in->db, nullptr); in->armed && s;
                 s = sqlite3_next_stmt(in->db, s)) {
                // sqlite3_sql gives the text as prepared, so the match depends on the statement
                // being written with upper-case "UPDATE".
                if (sqlite3_stmt_busy(s) && std::string_view(sqlite3_sql(s)).starts_with("UPDATE")) {
                    in->armed = false;
                    return 1;
                }
            }
            return 0;
        },
        &injection);
    struct Entry {
        std::string text;
        bool outsideTransaction;
    };
    std::vector<Entry> log;
    const auto before = platform::setLogSink([&](const std::string& text) {
        // Each entry records whether a transaction was open when it was logged. Non-zero
        // autocommit means none was.
        log.push_back({text, sqlite3_get_autocommit(db->Handle()) != 0});
    });
    messages.clear();
    datenabruf->BitBtn4->click();
    platform::setLogSink(before);
    sqlite3_progress_handler(db->Handle(), 0, nullptr, nullptr);

    // The handler fired once. The first log line is the re-match's own report, written after the
    // engine had already ended the transaction.
    EXPECT_FALSE(injection.armed);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(
        log[0].text.starts_with("Datenabruf: Zeile 2 nicht neu zugeordnet: Fehler in der Datenbankdatei"))
        << log[0].text;
    EXPECT_TRUE(log[0].text.ends_with(". Meldung der Datenbank: interrupted")) << log[0].text;
    EXPECT_TRUE(log[0].outsideTransaction) << "the engine ended the transaction";
    OtherConnection file(db->Path());
    EXPECT_EQ(file.count("Pruefung.db"), 0);
    EXPECT_EQ(file.count("Uebernah.db"), 4);
    EXPECT_EQ(datenabruf->Query1->RecordCount(), 4);
    ASSERT_EQ(messages.size(), 2u);
    const QString& text = messages[1].text;
    EXPECT_TRUE(text.startsWith("Die Daten konnten nicht übernommen werden: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Meldung der Datenbank: interrupted")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\nEs wurde nichts gespeichert; die Datensätze bleiben in der Liste."));

    messages.clear();
    datenabruf->BitBtn4->click();
    EXPECT_EQ(messages.size(), 1u);
    // Nothing is blocked the second time, so all four rows are stored, row 2 by its new match.
    EXPECT_EQ(count("Pruefung.db"), 4);
}

// Interrupts the first statement whose SQL, with its values, starts with `start` and holds
// `marker`: the engine then ends the whole transaction, as it does on a full disk or an I/O error.
class InterruptOnce {
public:
    // Installing the progress handler here, and removing it in the destructor, bounds the
    // interruption to the object's scope. Copies are forbidden because the handler holds this
    // pointer.
    InterruptOnce(sqlite3* db, std::string start, std::string marker)
        : db_(db), start_(std::move(start)), marker_(std::move(marker)) {
        sqlite3_progress_handler(db_, 1, &InterruptOnce::progress, this);
    }
    ~InterruptOnce() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    InterruptOnce(const InterruptOnce&) = delete;
    InterruptOnce& operator=(const InterruptOnce&) = delete;
    // True once a statement was interrupted. From then on the handler lets everything run.
    bool Done() const { return done_; }

private:
    // Checks every statement that is running. sqlite3_expanded_sql puts the bound values into the
    // text, so a marker like "'Notiz 2'" can pick out one row's insert. A null result counts as
    // empty text and never matches. An empty marker matches any statement with the given start,
    // since find("") is 0.
    static int progress(void* arg) {
        auto* self = static_cast<InterruptOnce*>(arg);
        if (self->done_)
            return 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(self->db_, nullptr); !self->done_ && s;
             s = sqlite3_next_stmt(self->db_, s)) {
            if (!sqlite3_stmt_busy(s))
                continue;
            char* sql = sqlite3_expanded_sql(s);
            const std::string_view text = sql ? sql : "";
            self->done_ = text.starts_with(self->start_) && text.find(self->marker_) != text.npos;
            // The expanded text is allocated by SQLite and must be freed with sqlite3_free on
            // every pass.
            sqlite3_free(sql);
        }
        // Returning 1 interrupts the statement running now. The engine then ends the transaction.
        return self->done_ ? 1 : 0;
    }
    sqlite3* db_;
    std::string start_;
    std::string marker_;
    bool done_ = false;
};

// A row whose own failure made the engine end the transaction took every row moved before it
// along: its log line says that nothing was taken over, not that this row alone stayed.
TEST_F(RecordWindowsTest, ARowWhoseFailureEndsTheTakeOverSaysInTheLogThatNothingWasTakenOver) {
    const int32_t kunde = addCustomer(QStringLiteral("K"));
    for (int i = 1; i <= 3; ++i) {
        addDevice(kunde, QStringLiteral("D%1").arg(i), QString::number(10 * i + i));
        addStaging(i, QString::number(10 * i + i), 0, QStringLiteral("Notiz %1").arg(i));
    }
    showDatenabruf();
    std::vector<std::string> log;
    const auto before = platform::setLogSink([&](const std::string& text) { log.push_back(text); });
    const auto restoreLog = qScopeGuard([&] { platform::setLogSink(before); });
    messages.clear();
    {
        InterruptOnce interrupt(db->Handle(), "INSERT INTO \"Pruefung.db\"", "'Notiz 2'");
        datenabruf->BitBtn4->click();
        EXPECT_TRUE(interrupt.Done());
    }
    EXPECT_EQ(count("Pruefung.db"), 0);
    EXPECT_EQ(count("Uebernah.db"), 3);
    // Exactly two lines: row 2's, saying the whole take-over stopped, and the user's message.
    // There is none for row 3.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("Übernahme: Zeile 2 nicht übernommen; die Übernahme ist abgebrochen, es "
                                   "wurde nichts übernommen: "))
        << log[0];
    EXPECT_TRUE(log[0].ends_with("Meldung der Datenbank: interrupted")) << log[0];
    EXPECT_TRUE(log[1].starts_with("Fehlermeldung: Die Daten konnten nicht übernommen werden: ")) << log[1];
}

// The engine ends the transaction while the take-over walks past unassigned rows (the re-match of
// row 2 is interrupted). The take-over stops there: no later row is tried, re-matched or blamed.
TEST_F(RecordWindowsTest, ATakeOverStopsAtTheRowWhereTheEngineEndedItsTransaction) {
    const int32_t kunde = addCustomer(QStringLiteral("K"));
    addDevice(kunde, QStringLiteral("D4"), QStringLiteral("44"));
    for (int i = 1; i <= 4; ++i)
        addStaging(i, QString::number(10 * i + i));
    showDatenabruf();
    addDevice(kunde, QStringLiteral("D2"), QStringLiteral("22")); // rows 2 and 3 get one when passed
    addDevice(kunde, QStringLiteral("D3"), QStringLiteral("33"));
    std::vector<std::string> log;
    const auto before = platform::setLogSink([&](const std::string& text) { log.push_back(text); });
    const auto restoreLog = qScopeGuard([&] { platform::setLogSink(before); });
    {
        // An empty marker interrupts the first UPDATE of all, which is row 2's re-match.
        InterruptOnce interrupt(db->Handle(), "UPDATE", "");
        datenabruf->BitBtn4->click();
        EXPECT_TRUE(interrupt.Done());
    }
    EXPECT_EQ(count("Pruefung.db"), 0);
    // Two lines only: row 3 is not re-matched and row 4 is not tried once row 2 ended the
    // transaction.
    ASSERT_EQ(log.size(), 2u) << log.back();
    EXPECT_TRUE(log[0].starts_with("Datenabruf: Zeile 2 nicht neu zugeordnet: ")) << log[0];
    EXPECT_TRUE(log[1].starts_with("Fehlermeldung: Die Daten konnten nicht übernommen werden: ")) << log[1];
}

class RecordWindowsOnFailingDisk : public RecordWindowsTest {
protected:
    // Members are built before gtest calls SetUp, so the failing disk is already under the file
    // when it is opened.
    FailingDisk disk; // in place before SetUp opens the file
};

// The fetch's commit fails on a disk that fails reads too, so that the fetched rows cannot be
// dropped by reading the list again. Left in the list, "übernehmen" would store tests the file
// never held, and the next fetch, with the records still in the tester, would store them twice.
TEST_F(RecordWindowsOnFailingDisk, AFetchThatFailsTwiceLeavesNoRowTheFileLacks) {
    const int32_t kunde = addCustomer(QStringLiteral("K"));
    const int n = 30;
    // Each of the n tester records carries the barcode of one device, so every fetched row would
    // be assigned.
    for (int i = 1; i <= n; ++i) {
        addDevice(kunde, QStringLiteral("D%1").arg(i), QString::number(1000 + i));
        TStoredTestValues v;
        v.Barcode = std::to_string(1000 + i);
        v.Klasse = 1;
        v.Messablauf = 0x40;
        link.records.push_back(EncodeStoredRecord(v).Part);
    }
    link.connected = true;
    // Once the n-th "S" request is pending, the disk starts failing, for the commit and for the
    // re-read after it.
    link.whileWaiting = [&](const FakeTesterLink::Request& r) {
        if (FakeTesterLink::NameOf(r) == "S" && link.count("S") == size_t(n))
            disk.SetFailing(true); // from the commit on
    };
    showDatenabruf();
    messages.clear();
    datenabruf->BitBtn3->click();
    link.whileWaiting = nullptr;
    disk.SetFailing(false);

    ASSERT_EQ(messages.size(), 1u);
    const QString& text = messages[0].text;
    EXPECT_TRUE(text.startsWith("Die Datensätze konnten nicht gespeichert werden: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nDie Liste konnte nicht neu gelesen werden und bleibt leer, bis sie wieder "
                              "geöffnet wird: "))
        << text.toStdString();
    // No "C" request reached the tester, and all n records are still there to fetch again.
    EXPECT_EQ(link.count("C"), 0u);
    EXPECT_EQ(link.records.size(), size_t(n));
    // Neither the grid nor the file holds a row, and take-over is disabled.
    EXPECT_EQ(datenabruf->DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(count("Uebernah.db"), 0);
    EXPECT_FALSE(datenabruf->BitBtn4->isEnabled());
    messages.clear();
    // The handler is called directly because a disabled button ignores clicks. It must do nothing
    // and say nothing.
    datenabruf->BitBtn4Click();
    EXPECT_TRUE(messages.empty());

    // Shown again, the list is the file's; fetched again, each record is stored once.
    datenabruf->BitBtn6->click();
    showDatenabruf();
    EXPECT_EQ(datenabruf->Query1->RecordCount(), 0);
    // Fetched again, the n records arrive once, a single "C" request is sent, and the take-over
    // stores each to its own device.
    datenabruf->BitBtn3->click();
    EXPECT_EQ(link.count("C"), 1u);
    EXPECT_EQ(datenabruf->Query1->RecordCount(), n);
    datenabruf->BitBtn4->click();
    EXPECT_EQ(count("Uebernah.db"), 0);
    EXPECT_EQ(count("Pruefung.db"), n);
    platform::TQuery devices(nullptr, db.get());
    devices.SQLAdd(QStringLiteral("select count(distinct PrueflingNr) as N from \"Pruefung.db\""));
    devices.Open();
    EXPECT_EQ(devices.FieldByName(QStringLiteral("N")).AsInteger(), n);
}

TEST_F(RecordWindowsTest, ANoteTypedIntoTheMemoIsKeptOnClose) {
    addStaging(1, QStringLiteral("1"));
    showDatenabruf();
    // Typing leaves the note pending in the memo. Closing with BitBtn6 must store it.
    datenabruf->DBMemo1->setFocus();
    keyClicks(datenabruf->DBMemo1, QStringLiteral("Kabel geknickt"));
    datenabruf->BitBtn6->click();
    EXPECT_FALSE(datenabruf->isVisible());
    EXPECT_EQ(stagingField(1, "Notiz"), "Kabel geknickt");
}

// A file that takes no writes: an edit that cannot be stored is reported once, dropped, and
// the dialog closes however the user closes it.
TEST_F(RecordWindowsTest, AnEditThatCannotBeStoredIsReportedOnceAndTheDialogCloses) {
    addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("A"), QString());
    addStaging(1, QStringLiteral("1"));
    // The three ways to close: the close button, Escape, and a window close.
    const std::vector<std::function<void()>> closings = {
        [&] { datenabruf->BitBtn6->click(); },
        [&] { keyClick(datenabruf.get(), Qt::Key_Escape); },
        [&] { datenabruf->close(); },
    };
    for (size_t i = 0; i < closings.size(); ++i) {
        SCOPED_TRACE(i);
        messages.clear();
        showDatenabruf();
        datenabruf->DBMemo1->setFocus();
        keyClicks(datenabruf->DBMemo1, QStringLiteral("Kabel"));
        // Writes are refused only after the note was typed, so only the store made on closing
        // fails.
        exec(QStringLiteral("PRAGMA query_only = 1"));
        closings[i]();
        EXPECT_FALSE(datenabruf->isVisible());
        EXPECT_EQ(messages.size(), 1u);
        exec(QStringLiteral("PRAGMA query_only = 0"));
        // The refused note is dropped, not kept for a later try.
        EXPECT_EQ(stagingField(1, "Notiz"), "");
    }

    // The device choice: the refused assignment is reported once and every dialog closes.
    messages.clear();
    showDatenabruf();
    // The refused write is the assignment made by OK in the choice. It must be reported once,
    // close the choice, and not be reported again when the list closes.
    exec(QStringLiteral("PRAGMA query_only = 1"));
    whenShown(pruefling.get(), [&] { pruefling->OKBtn->click(); });
    datenabruf->BitBtn5->click();
    EXPECT_FALSE(pruefling->isVisible());
    EXPECT_EQ(messages.size(), 1u);
    datenabruf->BitBtn6->click();
    EXPECT_FALSE(datenabruf->isVisible());
    EXPECT_EQ(messages.size(), 1u);
    exec(QStringLiteral("PRAGMA query_only = 0"));
    EXPECT_EQ(stagingField(1, "PrueflingNr"), "0");
}

// Opening reports once, leaves the query closed, and disables every action button.
TEST_F(RecordWindowsTest, NothingCanBeFetchedWhileTheListIsNotOpen) {
    // A staging table that lacks its fields, as a damaged file holds it.
    exec(QStringLiteral("drop table \"Uebernah.db\""));
    exec(QStringLiteral("create table \"Uebernah.db\" (LfdNr integer)"));
    link.connected = true;
    showDatenabruf();
    EXPECT_FALSE(datenabruf->Query1->Active());
    EXPECT_EQ(messages.size(), 1u);
    for (QPushButton* b : {datenabruf->BitBtn1, datenabruf->BitBtn2, datenabruf->BitBtn3, datenabruf->BitBtn4,
                           datenabruf->BitBtn5})
        EXPECT_FALSE(b->isEnabled());
    // Called directly, the fetch handler does nothing while the list is closed, as its outcome
    // roNone shows.
    datenabruf->BitBtn3Click();
    EXPECT_EQ(datenabruf->Retrieval().LastOutcome(), TRetrievalOutcome::roNone);
}

} // namespace

// Without stored positions, the list and the device choice open at the positions and size this
// test expects.
TEST_F(RecordWindowsTest, WithoutStoredPositionsTheDialogsStandWhereTheyWereDesigned) {
    EXPECT_EQ(datenabruf->pos(), QPoint(192, 107));
    EXPECT_EQ(datenabruf->size(), QSize(648, 477));
    EXPECT_EQ(pruefling->pos(), QPoint(244, 165));
}
