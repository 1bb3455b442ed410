/*
 * Tests for the record browser dialog and its pick-list dialog, which show customers, their
 * devices and each device's tests through three linked queries (Query1, Query2, Query3), each
 * moved by its own navigator (DBNavigator1, DBNavigator2, DBNavigator3). Each test seeds the
 * fixture's database with addCustomer, addDevice and addTest, shows the browser, drives its
 * widgets with clicks, typeText and leave, and then checks widget texts, query states, stored rows
 * and the fixture's collected messages. Showing opens the queries and hiding closes them. The
 * browser remembers the shown test in Globals::aktCheckNumber. Tests that replace the log sink,
 * the message-box handler or the database opener put the previous ones back with scope guards, so
 * the guards run even when an ASSERT leaves the test early.
 */
#include "BrowserFixture.h"

#include "platform/log_sink.h"
#include "records/AuswListeDlg.h"
#include "records/DatenanzeigeDlg.h"
#include "tester/TesterSettings.h"
#include "tests/support/FakeTesterLink.h"
#include "tests/support/text_room.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

// Each test gets one browser and one pick list, both built from the fixture's ini(). The browser
// holds only a raw pointer to the pick list.
class BrowserTest : public BrowserFixture {
protected:
    // The pick list is wired into the browser after both exist, so the browser's pick buttons open
    // this instance.
    void SetUp() override {
        BrowserFixture::SetUp();
        browser = std::make_unique<TDatenanzeigeDlg>(ini());
        pick = std::make_unique<TAuswListeDlg>(ini());
        browser->PickList = pick.get();
    }
    // The browser is destroyed before the pick list, so it is gone before the dialog its PickList
    // pointer names. Both go before the base fixture tears down the database they read.
    void TearDown() override {
        browser.reset();
        pick.reset();
        BrowserFixture::TearDown();
    }

    // Reads a field of the query's current record as text. The field name is taken as a Latin-1 C
    // string.
    QString current(platform::TQuery* q, const char* field) {
        return q->FieldByName(QString::fromLatin1(field)).AsString();
    }
    // A result row counts as on when its Caption widget is enabled. The index is not
    // range-checked, so it must be below ResultRows.size().
    bool rowOn(size_t row) { return browser->ResultRows[row].Caption->isEnabled(); }
    // Returns the enabled row indices in ascending order, or an empty vector when no row is on.
    // This lets tests compare it with a vector literal.
    std::vector<size_t> rowsOn() {
        std::vector<size_t> on;
        for (size_t i = 0; i < browser->ResultRows.size(); ++i)
            if (rowOn(i))
                on.push_back(i);
        return on;
    }

    std::unique_ptr<TDatenanzeigeDlg> browser;
    std::unique_ptr<TAuswListeDlg> pick;
};

// The first customer has two devices, and its first device has two tests. The counts in brackets
// therefore read 2, 2 and 2, and the shown test is the later one, whose inspector field is set.
TEST_F(BrowserTest, ShowsFirstCustomerFirstDeviceAndItsLastTestAndFollowsTheNavigator) {
    const int k1 = addCustomer(QStringLiteral("Müller"));
    const int k2 = addCustomer(QStringLiteral("Schmidt"));
    const int d1 = addDevice(k1, QStringLiteral("Bohrmaschine"));
    addDevice(k1, QStringLiteral("Föhn"));
    const int d3 = addDevice(k2, QStringLiteral("Kaffeemaschine"));
    addTest(d1);
    Test meier;
    meier.pruefer = QStringLiteral("Meier");
    const int t2 = addTest(d1, meier);
    addTest(d3);

    browser->show();
    EXPECT_EQ(browser->KundenAnzahl->text(), QStringLiteral("[2]"));
    EXPECT_EQ(browser->PrueflingAnzahl->text(), QStringLiteral("[2]"));
    EXPECT_EQ(browser->PruefungAnzahl->text(), QStringLiteral("[2]"));
    EXPECT_EQ(browser->KundenEdits[0]->text(), QStringLiteral("Müller"));
    EXPECT_EQ(browser->PrueflingEdits[0]->text(), QStringLiteral("Bohrmaschine"));
    EXPECT_EQ(browser->DBEdit16->text(), QStringLiteral("Meier"));
    // DBText1 shows the customer number after a hash sign, for example "#1" for the first customer
    // added.
    EXPECT_EQ(browser->DBText1->text(), QStringLiteral("#%1").arg(k1));
    EXPECT_TRUE(browser->BitBtn2->isEnabled());

    // Moving to the next customer refills the device and test lists for that customer: one device
    // with one test.
    browser->DBNavigator1->Button(TNavigateBtn::nbNext)->click();
    EXPECT_EQ(browser->KundenEdits[0]->text(), QStringLiteral("Schmidt"));
    EXPECT_EQ(browser->PrueflingAnzahl->text(), QStringLiteral("[1]"));
    EXPECT_EQ(browser->PrueflingEdits[0]->text(), QStringLiteral("Kaffeemaschine"));
    EXPECT_EQ(browser->PruefungAnzahl->text(), QStringLiteral("[1]"));

    // Hiding remembers the shown test; the next showing comes back to it.
    browser->DBNavigator1->Button(TNavigateBtn::nbFirst)->click();
    // After returning to the first customer, nbLast on the test navigator selects t2. Hiding must
    // then store t2 as the current check number and close Query1.
    browser->DBNavigator3->Button(TNavigateBtn::nbLast)->click();
    browser->hide();
    EXPECT_EQ(Globals::aktCheckNumber, t2);
    EXPECT_FALSE(browser->Query1->Active());
    // Showing again has to reopen the queries positioned on the remembered test, not on the last
    // test of the first device.
    browser->show();
    EXPECT_EQ(browser->Query3->FieldByName(QStringLiteral("PruefungsNr")).AsInteger(), t2);
}

// The remembered test belongs to the second customer's second device, and it is not that device's
// last test. Showing must still land on exactly that customer, device and test.
TEST_F(BrowserTest, RemembersTestOfAnotherCustomerAndFallsBackWhenItIsGone) {
    const int k1 = addCustomer(QStringLiteral("A"));
    const int k2 = addCustomer(QStringLiteral("B"));
    addTest(addDevice(k1, QStringLiteral("a")));
    addDevice(k2, QStringLiteral("b1"));
    const int d = addDevice(k2, QStringLiteral("b2"));
    const int first = addTest(d);
    addTest(d);
    Globals::aktCheckNumber = first;
    browser->show();
    EXPECT_EQ(browser->KundenEdits[0]->text(), QStringLiteral("B"));
    EXPECT_EQ(browser->PrueflingEdits[0]->text(), QStringLiteral("b2"));
    EXPECT_EQ(browser->Query3->FieldByName(QStringLiteral("PruefungsNr")).AsInteger(), first);
    browser->hide();

    // No test has number 999, so showing falls back to the first customer instead of failing.
    Globals::aktCheckNumber = 999;
    browser->show();
    EXPECT_EQ(browser->KundenEdits[0]->text(), QStringLiteral("A"));
}

// The device without tests is added first, so it is shown first. Its test area must be empty: no
// rows on, blank texts and hidden values.
TEST_F(BrowserTest, ResultRowsAndDisplayTextsFollowTheShownTest) {
    const int k = addCustomer(QStringLiteral("K"));
    const int empty = addDevice(k, QStringLiteral("ohne Prüfung"));
    const int d = addDevice(k, QStringLiteral("mit Prüfungen"));
    Test t;
    t.menueflags = Menueflags::DINVDE; // 0702, class I, no insulation, no touch current
    t.sichtpruef = 0;
    // A negative first value is shown as " --- " in row 0 instead of a number.
    t.values[0] = -1;
    addTest(d, t);
    browser->show();

    // The device without tests: empty test area.
    EXPECT_EQ(browser->PruefungAnzahl->text(), QStringLiteral("[0]"));
    EXPECT_FALSE(browser->BitBtn2->isEnabled());
    EXPECT_TRUE(rowsOn().empty());
    EXPECT_EQ(browser->SchutzklasseText->text(), QString());
    EXPECT_EQ(browser->ErgebnisText->text(), QString());
    EXPECT_EQ(browser->SichtpruefText->text(), QString());
    EXPECT_FALSE(browser->ResultRows[0].Value->isVisibleTo(browser.get()));
    EXPECT_EQ(browser->Query2->FieldByName(QStringLiteral("PrueflingNr")).AsInteger(), empty);

    // Moving to the second device shows its single test. With these flags, rows 0, 2, 3, 4 and 7
    // are on, and row 5 stays hidden and its LED off.
    browser->DBNavigator2->Button(TNavigateBtn::nbNext)->click();
    EXPECT_EQ(rowsOn(), (std::vector<size_t>{0, 2, 3, 4, 7}));
    EXPECT_TRUE(browser->ResultRows[0].Value->isVisibleTo(browser.get()));
    EXPECT_FALSE(browser->ResultRows[5].Value->isVisibleTo(browser.get()));
    EXPECT_FALSE(browser->ResultRows[5].LED->isEnabled());
    EXPECT_EQ(browser->SchutzklasseText->text(), QStringLiteral("I"));
    EXPECT_EQ(browser->SichtpruefText->text(), QStringLiteral("nein"));
    EXPECT_EQ(browser->ErgebnisText->text(), QStringLiteral("JA"));
    EXPECT_EQ(browser->ResultRows[0].Value->text(), QStringLiteral(" --- "));
    // The expected texts are built with FormatAbleitstrom and FormatStrom from the test's default
    // values, so the check follows those helpers' number format.
    EXPECT_EQ(browser->ResultRows[2].Value->text(), FormatAbleitstrom(30));
    EXPECT_EQ(browser->ResultRows[7].Limit->text(), FormatStrom(1000));
    EXPECT_TRUE(browser->VDE0702LED->LEDOn());
    EXPECT_FALSE(browser->VDE0701LED->LEDOn());

    // Touch current added: rows 5 and 6 as well; class III without insulation: nothing.
    t.menueflags = Menueflags::DINVDE | Menueflags::mitBeruehr;
    addTest(d, t);
    // The same Test object is reused. Replacing menueflags drops DINVDE, and the third test is
    // class III.
    t.menueflags = Menueflags::automatisch;
    t.schutzklasse = 3;
    addTest(d, t);
    // Hiding and showing reopens the queries so the two tests just added are listed. The browser
    // then returns to the remembered first test, which is why nbLast is needed.
    browser->hide();
    browser->show();
    browser->DBNavigator3->Button(TNavigateBtn::nbLast)->click();
    EXPECT_TRUE(rowsOn().empty());
    EXPECT_EQ(browser->SchutzklasseText->text(), QStringLiteral("III"));
    EXPECT_TRUE(browser->VDE0701LED->LEDOn());
    EXPECT_TRUE(browser->ModeChecks[0]->Checked());
    EXPECT_FALSE(browser->ModeChecks[3]->Checked());
    // The prior test is the one with touch current. Rows 5 and 6 join the earlier set, and
    // ModeChecks[3] reflects the mitBeruehr flag.
    browser->DBNavigator3->Button(TNavigateBtn::nbPrior)->click();
    EXPECT_EQ(rowsOn(), (std::vector<size_t>{0, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(browser->ModeChecks[3]->Checked());
}

// The note and the inspector name are only written when focus leaves the field. Afterwards Query3
// must be back in browse state, not left in edit.
TEST_F(BrowserTest, NoteAndInspectorArePostedWhenTheFieldIsLeft) {
    const int t = addTest(addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D")));
    browser->show();
    browser->DBMemo1->setFocus();
    // The note contains a semicolon and double quotes, and it must reach the table unchanged.
    typeText(*browser->DBMemo1, QStringLiteral("Kabel; \"geflickt\""));
    leave(*browser->DBMemo1);
    EXPECT_EQ(browser->Query3->State(), platform::TDataSetState::dsBrowse);
    // The same query is read twice, first for the note and later for the inspector column.
    const QByteArray sql =
        "select Notiz, Pruefer from \"Pruefung.db\" where PruefungsNr=" + QByteArray::number(t);
    EXPECT_EQ(stored(sql.constData(), "Notiz"), QStringLiteral("Kabel; \"geflickt\""));

    browser->DBEdit16->setFocus();
    typeText(*browser->DBEdit16, QStringLiteral("Meier"));
    leave(*browser->DBEdit16);
    EXPECT_EQ(stored(sql.constData(), "Pruefer"), QStringLiteral("Meier"));
}

// The second customer added gets KundenNr 2 in the fresh database, which the literal in the check
// relies on. KundenEdits[6] is the field stored as KdOrt.
TEST_F(BrowserTest, CustomerFieldIsPostedOnExitAndANewDeviceBelongsToTheShownCustomer) {
    addCustomer(QStringLiteral("A"));
    const int k2 = addCustomer(QStringLiteral("B"));
    browser->show();
    browser->DBNavigator1->Button(TNavigateBtn::nbLast)->click();
    browser->KundenEdits[6]->selectAll();
    typeText(*browser->KundenEdits[6], QStringLiteral("Köln"));
    leave(*browser->KundenEdits[6]);
    EXPECT_EQ(stored("select KdOrt from \"Kunden.db\" where KundenNr=2", "KdOrt"), QStringLiteral("Köln"));

    // A device inserted from the device navigator takes the KundenNr of the customer shown, and
    // the device count for that customer becomes one.
    browser->DBNavigator2->Button(TNavigateBtn::nbInsert)->click();
    typeText(*browser->PrueflingEdits[0], QStringLiteral("Lampe"));
    leave(*browser->PrueflingEdits[0]);
    EXPECT_EQ(stored("select KundenNr from \"Prueflng.db\" where Bezeichnung = 'Lampe'", "KundenNr"),
              QString::number(k2));
    EXPECT_EQ(browser->PrueflingAnzahl->text(), QStringLiteral("[1]"));
}

// Inserting a customer empties the device list. The name is typed but not left, so the device
// insert that follows must still link the new device to the new customer's number.
TEST_F(BrowserTest, DeviceOfACustomerBeingInsertedBelongsToTheNewCustomer) {
    addDevice(addCustomer(QStringLiteral("A")), QStringLiteral("alt"));
    browser->show();
    browser->DBNavigator1->Button(TNavigateBtn::nbInsert)->click();
    EXPECT_EQ(browser->PrueflingAnzahl->text(), QStringLiteral("[0]"));
    typeText(*browser->KundenEdits[0], QStringLiteral("Neu"));
    browser->DBNavigator2->Button(TNavigateBtn::nbInsert)->click();
    typeText(*browser->PrueflingEdits[0], QStringLiteral("Säge"));
    leave(*browser->PrueflingEdits[0]);
    const QString kunde = stored("select KundenNr from \"Kunden.db\" where Name1 = 'Neu'", "KundenNr");
    EXPECT_FALSE(kunde.isEmpty());
    EXPECT_EQ(stored("select KundenNr from \"Prueflng.db\" where Bezeichnung = 'Säge'", "KundenNr"), kunde);
    // The existing device must stay with customer 1 and not be moved to the new customer.
    EXPECT_EQ(stored("select KundenNr from \"Prueflng.db\" where Bezeichnung = 'alt'", "KundenNr"),
              QStringLiteral("1"));
}

// The first device is shown first, so the barcode field starts with its barcode.
TEST_F(BrowserTest, BarcodeHeldByAnotherDeviceIsRefusedAndTheOwnOneAccepted) {
    const int k = addCustomer(QStringLiteral("K"));
    addDevice(k, QStringLiteral("eins"), QStringLiteral("4711"));
    addDevice(k, QStringLiteral("zwei"), QStringLiteral("0815"));
    browser->show();
    TDBEdit& barcode = *browser->DBEdit15;
    EXPECT_EQ(barcode.text(), QStringLiteral("4711"));

    // The own barcode, typed again, passes.
    barcode.selectAll();
    typeText(barcode, QStringLiteral("4711"));
    leave(barcode);
    // Re-entering a device's own barcode is not a clash: no message appears, and Query2 returns to
    // browse state.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(browser->Query2->State(), platform::TDataSetState::dsBrowse);

    barcode.selectAll();
    typeText(barcode, QStringLiteral("0815"));
    leave(barcode);
    // A barcode held by the second device causes exactly one message. The field goes back to the
    // stored value, and the row is unchanged.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], DuplicateBarcodeMessage());
    EXPECT_EQ(barcode.text(), QStringLiteral("4711"));
    EXPECT_EQ(stored("select Barcode from \"Prueflng.db\" where PrueflingNr=1", "Barcode"),
              QStringLiteral("4711"));

    // A quote in the text is no SQL: it is checked and stored as typed.
    barcode.selectAll();
    typeText(barcode, QStringLiteral("12\"34"));
    leave(barcode);
    // The count is still 1, so the text with a quote passed the duplicate check without a message.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(stored("select Barcode from \"Prueflng.db\" where PrueflingNr=1", "Barcode"),
              QStringLiteral("12\"34"));

    // A new device with a taken barcode is discarded.
    browser->DBNavigator2->Button(TNavigateBtn::nbInsert)->click();
    typeText(barcode, QStringLiteral("0815"));
    leave(barcode);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(count("Prueflng.db"), 2);
    EXPECT_EQ(browser->PrueflingAnzahl->text(), QStringLiteral("[2]"));
}

// The first customer has two devices with three tests each, six tests in all. The other customer's
// device and test must survive.
TEST_F(BrowserTest, DeletingACustomerDeletesItsDevicesAndTheirTestsAfterOneQuestion) {
    const int k = addCustomer(QStringLiteral("weg"));
    const int other = addCustomer(QStringLiteral("bleibt"));
    for (int d = 0; d < 2; ++d) {
        const int device = addDevice(k, QStringLiteral("D%1").arg(d));
        for (int t = 0; t < 3; ++t)
            addTest(device);
    }
    addTest(addDevice(other, QStringLiteral("X")));
    browser->show();
    browser->DBNavigator1->Button(TNavigateBtn::nbDelete)->click();
    // Only one message appears, the delete question, even though three tables are touched. Because
    // the rows are gone, the fixture's answer to the question counts as yes.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("Datensatz löschen?"));
    EXPECT_EQ(count("Kunden.db"), 1);
    EXPECT_EQ(count("Prueflng.db"), 1);
    EXPECT_EQ(count("Pruefung.db"), 1);
    EXPECT_EQ(browser->KundenEdits[0]->text(), QStringLiteral("bleibt"));
    EXPECT_EQ(browser->PruefungAnzahl->text(), QStringLiteral("[1]"));
}

// Deleting the shown device (D1) removes its two tests. D2 and its one test remain, and the list
// moves on to D2.
TEST_F(BrowserTest, DeletingADeviceDeletesItsTestsOnly) {
    const int k = addCustomer(QStringLiteral("K"));
    const int d1 = addDevice(k, QStringLiteral("D1"));
    addTest(d1);
    addTest(d1);
    addTest(addDevice(k, QStringLiteral("D2")));
    browser->show();
    browser->DBNavigator2->Button(TNavigateBtn::nbDelete)->click();
    EXPECT_EQ(count("Prueflng.db"), 1);
    EXPECT_EQ(count("Pruefung.db"), 1);
    EXPECT_EQ(browser->PrueflingEdits[0]->text(), QStringLiteral("D2"));
}

// The trigger aborts only the delete of D2's test. Because the cascade must be all or nothing,
// every row count stays as it was, including D1's test and the customer.
TEST_F(BrowserTest, AFailingCascadeLeavesTheDatabaseAndTheListsAsTheyWere) {
    const int k = addCustomer(QStringLiteral("K"));
    const int d1 = addDevice(k, QStringLiteral("D1"));
    addTest(d1);
    const int d2 = addDevice(k, QStringLiteral("D2"));
    const int locked = addTest(d2);
    db->Execute(
        QStringLiteral("CREATE TRIGGER lock BEFORE DELETE ON \"Pruefung.db\" WHEN old.PruefungsNr = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END")
            .arg(locked));
    browser->show();
    browser->DBNavigator1->Button(TNavigateBtn::nbDelete)->click();
    // Two messages appear. The second one must carry the trigger's text.
    ASSERT_EQ(messages.size(), 2u); // the question, then the engine's refusal
    EXPECT_TRUE(messages[1].contains(QStringLiteral("gesperrt")));
    EXPECT_EQ(count("Kunden.db"), 1);
    EXPECT_EQ(count("Prueflng.db"), 2);
    EXPECT_EQ(count("Pruefung.db"), 2);
    // Events are processed before the widget checks, so any refresh queued by the failed delete
    // has happened. The first device, with its one test, is shown again.
    processEvents();
    EXPECT_EQ(browser->KundenEdits[0]->text(), QStringLiteral("K"));
    EXPECT_EQ(browser->PrueflingAnzahl->text(), QStringLiteral("[2]"));
    EXPECT_EQ(browser->PruefungAnzahl->text(), QStringLiteral("[1]"));
}

// FillWerteSatz is static and reads the current records of the three queries by field name into
// one TWerteSatz. The test's own number, customer and device fields are checked alongside values
// set here.
TEST_F(BrowserTest, FillWerteSatzTakesCustomerDeviceAndTestByFieldName) {
    const int k = addCustomer(QStringLiteral("Müller"), QStringLiteral("Ulm"));
    const int d = addDevice(k, QStringLiteral("Toaster"), QStringLiteral("9"));
    Test t;
    t.menueflags = Menueflags::mitIsol | Menueflags::mitIsoDiff | Menueflags::DINVDE;
    t.messablauf = Messablauf::Schnellabschaltung;
    t.grenzwertflags = 2;
    t.notiz = QStringLiteral("ok");
    const int n = addTest(d, t);
    browser->show();
    TWerteSatz w;
    TDatenanzeigeDlg::FillWerteSatz(*browser->Query1, *browser->Query2, w, *browser->Query3, 0);
    EXPECT_EQ(w.KundenNr, k);
    EXPECT_EQ(w.PrueflingNr, d);
    EXPECT_EQ(w.PruefungsNr, n);
    EXPECT_EQ(w.Name1, QStringLiteral("Müller"));
    EXPECT_EQ(w.KdOrt, QStringLiteral("Ulm"));
    EXPECT_EQ(w.Bezeichnung, QStringLiteral("Toaster"));
    EXPECT_EQ(w.Barcode, QStringLiteral("9"));
    // The date, serial number, insulation value and fast-disconnect limit are not set by this
    // test. They come from the fixture's Test defaults.
    EXPECT_EQ(w.Datum.date(), QDate(2024, 3, 5));
    EXPECT_EQ(w.GTSeriennummer, QStringLiteral("0123456789"));
    EXPECT_EQ(w.Isolationswid, 2500);
    EXPECT_EQ(w.GrwSchnellabschaltung, 1000);
    EXPECT_EQ(w.Sichtpruef, 1);
    EXPECT_TRUE(w.Pruefungsergebnis);
    EXPECT_EQ(w.Notiz, QStringLiteral("ok"));
    EXPECT_TRUE(w.mitIsoDiff);
    EXPECT_TRUE(w.IsolationswidLimit);
    EXPECT_TRUE(w.Schnellabschaltung);
    EXPECT_EQ(w.DINVDE, 2);
    // Only a nonzero value is required for Enables, not a particular bit pattern.
    EXPECT_NE(w.Enables, 0);

    // Printing hands the same record over.
    TWerteSatz printed;
    bool preview = false;
    Globals::Preview = true;
    // The print hook is replaced by a lambda that captures the record and the preview flag.
    // BitBtn2 must pass the same record FillWerteSatz builds, and the preview flag taken from
    // Globals::Preview.
    browser->PrintProtocol = [&](const TWerteSatz& r, bool p) {
        printed = r;
        preview = p;
    };
    browser->BitBtn2->click();
    EXPECT_EQ(printed.PruefungsNr, n);
    EXPECT_EQ(printed.Name1, QStringLiteral("Müller"));
    EXPECT_TRUE(preview);
}

// Class II with the insulation test to 0702: the leakage current applies from firmware level 3.
TEST_F(BrowserTest, TheWritersTesterDecidesTheRowsShownAndTheInsulationText) {
    // The stored first value is 15000. Without writers, row 1 shows it as "15,00", and only that
    // row is on.
    Test t;
    t.schutzklasse = 2;
    t.menueflags = Menueflags::mitIsol | Menueflags::DINVDE | Menueflags::mitBeruehr;
    t.values[1] = 15000;
    addTest(addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D")), t);
    browser->show();
    EXPECT_EQ(rowsOn(), (std::vector<size_t>{1})) << "no writers: as with no tester connected";
    EXPECT_EQ(browser->ResultRows[1].Value->text(), QStringLiteral("15,00"));
    browser->hide();

    // With a tester-settings object attached, row 2 is on as well, and row 1's text changes to
    // ">10.0".
    FakeTesterLink link;
    TTesterSettings writers(link);
    browser->TesterWriters = &writers;
    browser->show();
    EXPECT_EQ(rowsOn(), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(browser->ResultRows[1].Value->text(), QStringLiteral(">10.0"));
    browser->hide();
    // The settings object is a local, and the browser lives until TearDown, so the pointer is
    // cleared before this test returns.
    browser->TesterWriters = nullptr;
}

// The link reports level 1. BitBtn4 is enabled by hand, so the click reaches the apply code
// regardless of how the browser would set it.
TEST_F(BrowserTest, ApplyingTheModeWritesTheTestersSettingsAndManualLimits) {
    FakeTesterLink link;
    link.level = 1;
    TTesterSettings writers(link);
    browser->TesterWriters = &writers;
    browser->BitBtn4->setEnabled(true);

    // Nothing shown: the protection class reads 0 and nothing is sent.
    const int d = addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D"));
    browser->show();
    browser->BitBtn4->click();
    EXPECT_TRUE(link.requests.empty());
    browser->hide();

    Test t;
    t.schutzklasse = 1;
    t.menueflags = Menueflags::automatisch | Menueflags::mitIsol | Menueflags::manuGrenz | Menueflags::DINVDE;
    t.limits = {200, 1000, 700, 50, 25, 1000}; // 200 mOhm only in the newer table
    addTest(d, t);
    browser->show();
    browser->BitBtn4->click();
    // Only the class bits of the block's class byte are compared, masked with ClassMask.
    EXPECT_EQ(link.block.d[TesterSettingsBlock::Schutzklasse] & TesterSettingsBlock::ClassMask, 1);
    const uint8_t mode = link.block.d[TesterSettingsBlock::Menueflags];
    // The mode byte's low seven bits must equal the test's flags. The top bit is masked off and
    // not checked.
    EXPECT_EQ(mode & 0x7F,
              Menueflags::automatisch | Menueflags::mitIsol | Menueflags::manuGrenz | Menueflags::DINVDE);
    EXPECT_EQ(link.sequence[2], 9); // 200 mOhm
    EXPECT_EQ(link.sequence[3], 3); // 1000 kOhm
    EXPECT_EQ(link.sequence[4], 5); // 0.70 mA
}

// The fake link answers nothing, so the first writer fails. Every request recorded must be a
// MsgQueryFlags read.
TEST_F(BrowserTest, ApplyingTheModeStopsAtTheFirstFailingWriter) {
    FakeTesterLink link;
    link.answers = false;
    TTesterSettings writers(link);
    browser->TesterWriters = &writers;
    addTest(addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D")));
    browser->show();
    browser->BitBtn4->setEnabled(true);
    browser->BitBtn4->click();
    for (const auto& r : link.requests)
        EXPECT_EQ(r.sub, MsgQueryFlags); // only the first writer's reads, nothing written
    // The request list must not be empty, which shows the first writer did run before the sequence
    // stopped.
    EXPECT_FALSE(link.requests.empty());
}

// A file that takes no writes: each refused edit is reported once and dropped, so the fields
// show what the file holds and the window closes without asking again.
TEST_F(BrowserTest, AnEditThatCannotBeStoredIsReportedOnceAndDropped) {
    // After the browser is open, query_only makes the database refuse writes while reads still
    // work.
    addTest(addDevice(addCustomer(QStringLiteral("K"), QStringLiteral("Bonn")), QStringLiteral("D")));
    browser->show();
    db->Execute(QStringLiteral("PRAGMA query_only = 1"));
    browser->KundenEdits[6]->setFocus();
    browser->KundenEdits[6]->selectAll();
    typeText(*browser->KundenEdits[6], QStringLiteral("Köln"));
    leave(*browser->KundenEdits[6]);
    // The refused edit gives exactly one message. Its text names the file, then the read-only
    // text, then EditDroppedMessage().
    ASSERT_EQ(messages.size(), 1u);
    // German only: what happened, how to make the file writable, and that the typed text is gone.
    const QString file = db->Path();
    EXPECT_EQ(messages[0],
              QStringLiteral("Die Datenbankdatei \"%1\" ist schreibgeschützt; Änderungen können nicht "
                             "gespeichert werden.\nAbhilfe: Geben Sie Ihrem Benutzer Schreibrechte "
                             "für die Datei und ihren Ordner, oder kopieren Sie die Datei in einen "
                             "Ordner, in dem Sie schreiben dürfen, und starten Sie das Programm dort.\n")
                      .arg(file) +
                  EditDroppedMessage());
    // After the refusal, Query1 is back in browse state, and the field shows the stored value
    // again instead of the typed one.
    EXPECT_EQ(browser->Query1->State(), platform::TDataSetState::dsBrowse);
    EXPECT_EQ(browser->KundenEdits[6]->text(), QStringLiteral("Bonn"));

    // A new customer that cannot be stored leaves the list again with the lists below it.
    browser->DBNavigator1->Button(TNavigateBtn::nbInsert)->click();
    typeText(*browser->KundenEdits[0], QStringLiteral("Neu"));
    leave(*browser->KundenEdits[0]);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(browser->KundenAnzahl->text(), QStringLiteral("[1]"));
    EXPECT_EQ(browser->KundenEdits[0]->text(), QStringLiteral("K"));
    EXPECT_EQ(browser->PrueflingAnzahl->text(), QStringLiteral("[1]"));

    // A note still being typed when the window closes.
    browser->DBMemo1->setFocus();
    typeText(*browser->DBMemo1, QStringLiteral("Kabel"));
    // BitBtn1 closes the window while the note is still being typed. The refused post adds the
    // third and last message, and the window hides anyway.
    browser->BitBtn1->click();
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(messages.size(), 3u);
    // Writes are allowed again only after the window is closed. The reads that follow confirm that
    // neither the place, the note nor the new customer reached the file.
    db->Execute(QStringLiteral("PRAGMA query_only = 0"));
    EXPECT_EQ(stored("select KdOrt from \"Kunden.db\"", "KdOrt"), QStringLiteral("Bonn"));
    EXPECT_EQ(stored("select Notiz from \"Pruefung.db\"", "Notiz"), QString());
    EXPECT_EQ(count("Kunden.db"), 1);
}

// While another program holds the file's write lock, a change typed into the browser is not
// stored: the message says so, over the browser, and the program log keeps the engine's words.
TEST_F(BrowserTest, AnEditUnderAnotherProgramsWriteLockIsReportedAsNotStored) {
    // The browser is opened before the lock is taken, so loading the lists does not meet it.
    addTest(addDevice(addCustomer(QStringLiteral("K"), QStringLiteral("Bonn")), QStringLiteral("D")));
    browser->show();
    // The 20-millisecond busy timeout makes a write blocked by the other connection fail quickly
    // instead of waiting.
    db->SetBusyTimeout(20);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db->Path().toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE on a second connection takes the write lock on the same file and holds it
    // until COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<std::string> log;
    QWidget* owner = nullptr;
    const auto sink = platform::setLogSink([&](const std::string& text) { log.push_back(text); });
    // The message-box handler records the owner of each box. The check that follows needs the
    // message shown over the browser.
    const auto boxes = platform::setMessageBoxHandler(
        [&](const QString& text, platform::MessageButtons, platform::MessageIcon) {
            messages.push_back(text);
            owner = platform::messageBoxOwner();
            return platform::MessageResult::Ok;
        });
    // The guard restores the previous sink and handler and closes the second connection, even when
    // an ASSERT in the loop ends the test early.
    const auto restore = qScopeGuard([&] {
        platform::setLogSink(sink);
        platform::setMessageBoxHandler(boxes);
        sqlite3_close(other);
    });

    // One customer field and one device field are tried. Both must give the same locked-file
    // message and lose the typed text.
    for (TDBEdit* field : {browser->KundenEdits[6], browser->PrueflingEdits[5]}) {
        messages.clear();
        field->setFocus();
        field->selectAll();
        typeText(*field, QStringLiteral("4711"));
        leave(*field);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0],
                  QStringLiteral("Die Datenbankdatei \"%1\" ist von einem anderen Programm gesperrt. "
                                 "Bitte später noch einmal versuchen.\n")
                          .arg(db->Path()) +
                      EditDroppedMessage());
        EXPECT_EQ(owner, browser.get());
        EXPECT_NE(field->text(), QStringLiteral("4711"));
        ASSERT_FALSE(log.empty());
        // The log's last line must contain the database engine's own locked error text, prefixed
        // as the program logs it.
        EXPECT_TRUE(log.back().find("Meldung der Datenbank: database is locked") != std::string::npos)
            << log.back();
    }
    EXPECT_EQ(EditDroppedMessage(),
              QStringLiteral(
                  "Ihre Änderung wurde nicht gespeichert, sondern verworfen; die Felder zeigen wieder, was "
                  "in der Datei steht. Geben Sie die Änderung noch einmal ein, sobald die Datei sie "
                  "annimmt."));

    // Once the other program lets go, the change typed again is stored.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    messages.clear();
    browser->KundenEdits[6]->setFocus();
    browser->KundenEdits[6]->selectAll();
    typeText(*browser->KundenEdits[6], QStringLiteral("Köln"));
    leave(*browser->KundenEdits[6]);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(stored("select KdOrt from \"Kunden.db\"", "KdOrt"), QStringLiteral("Köln"));
}

// Whatever keeps the lists from opening, the designed text is followed by the cause and what to do,
// over the browser, and the program log keeps it with the engine's words or the failure it explains.
TEST_F(BrowserTest, ListsThatCannotBeOpenedSayWhyAndTheLogKeepsIt) {
    // Every failure below breaks Query3 while opening, so each message starts with this fixed
    // prefix, followed by a cause specific to the case.
    addTest(addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D")));
    const QString shown =
        QStringLiteral("Query3 (Pruefung.db): Datenfehler beim Öffnen des Recordsets:\rFeld "
                       "\"Sichtpruef\" ist ungültig oder fehlerhaft\n\nUrsache: ");
    const QString notTheProgramsTables = QStringLiteral(
        "\nAbhilfe: Die Datei stammt nicht von diesem Programm oder wurde verändert. Holen Sie eine "
        "Sicherung der Datei zurück, oder benennen Sie die Datei um: dann legt das Programm beim "
        "nächsten Start eine neue, leere Datenbank an.");
    const QString file = db->Path();
    // Each case holds the SQL that damages the file, the expected cause text, and a piece the log
    // line must also contain.
    struct Case {
        QString sql;    // makes the file so
        QString cause;  // what the message says of it
        std::string in; // what the log line holds besides
    };
    // The cases are a dropped column, a column re-created with the wrong type, and a dropped
    // table. For the dropped table, the log carries the engine's text instead of the field
    // message.
    const std::vector<Case> cases{
        {QStringLiteral("alter table \"Pruefung.db\" drop column Sichtpruef"),
         QStringLiteral(
             "In der Datenbankdatei \"%1\" fehlt der Tabelle \"Pruefung.db\" das Feld \"Sichtpruef\".")
                 .arg(file) +
             notTheProgramsTables,
         "Feld \"Sichtpruef\" ist ungültig oder fehlerhaft"},
        {QStringLiteral(
             "alter table \"Pruefung.db\" drop column Notiz; alter table \"Pruefung.db\" add column "
             "Notiz SMALLINT"),
         QStringLiteral(
             "In der Datenbankdatei \"%1\" hat das Feld \"Notiz\" der Tabelle \"Pruefung.db\" den Typ "
             "\"SMALLINT\" statt \"VARCHAR\".")
                 .arg(file) +
             notTheProgramsTables,
         "Feld \"Notiz\" ist ungültig oder fehlerhaft"},
        {QStringLiteral("drop table \"Prueflng.db\""),
         QStringLiteral("In der Datenbankdatei \"%1\" fehlt die Tabelle \"Prueflng.db\".").arg(file) +
             notTheProgramsTables,
         "Meldung der Datenbank: no such table: Prueflng.db"},
    };
    std::vector<std::string> log;
    std::vector<QWidget*> owners;
    const auto sink = platform::setLogSink([&](const std::string& text) { log.push_back(text); });
    const auto boxes = platform::setMessageBoxHandler(
        [&](const QString& text, platform::MessageButtons, platform::MessageIcon) {
            messages.push_back(text);
            owners.push_back(platform::messageBoxOwner());
            return platform::MessageResult::Ok;
        });
    const auto restore = qScopeGuard([&] {
        platform::setLogSink(sink);
        platform::setMessageBoxHandler(boxes);
    });
    // Each call clears the collected messages, owners and log, then shows and hides the browser.
    // An ASSERT inside returns only from this lambda, not from the test.
    const auto opened = [&](const QString& cause, const std::string& in) {
        messages.clear();
        owners.clear();
        log.clear();
        browser->show();
        // The lists fail to open, so Query1 and Query3 must both stay inactive.
        EXPECT_FALSE(browser->Query1->Active());
        EXPECT_FALSE(browser->Query3->Active());
        browser->hide();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], shown + cause);
        EXPECT_EQ(owners, std::vector<QWidget*>{browser.get()});
        // Besides what opening the file notes of it.
        std::erase_if(log, [](const std::string& line) { return !line.starts_with("Fehlermeldung: "); });
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(log[0].starts_with("Fehlermeldung: Query3 (Pruefung.db): Datenfehler")) << log[0];
        EXPECT_TRUE(log[0].find(in) != std::string::npos) << log[0];
    };
    // The program's own file departs in nothing.
    EXPECT_EQ(ProgramTablesFault(*db, {QStringLiteral("Kunden.db"), QStringLiteral("Prueflng.db"),
                                       QStringLiteral("Pruefung.db"), QStringLiteral("Uebernah.db")}),
              QString());
    // Each case runs inside a savepoint that is rolled back and released, so every case starts
    // from the program's intact tables.
    for (const Case& c : cases) {
        db->Execute(QStringLiteral("SAVEPOINT Fall"));
        db->Execute(c.sql);
        opened(c.cause, c.in);
        db->Execute(QStringLiteral("ROLLBACK TO Fall; RELEASE Fall"));
    }

    // A file that is no database at all, opened on first use.
    platform::Database::SetCurrent(nullptr);
    const QString junk = dir.filePath(QStringLiteral("kaputt.sqlite"));
    QFile bytes(junk);
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    // 4096 bytes of one repeated character, which the engine does not accept as a database file.
    bytes.write(QByteArray(4096, 'x'));
    bytes.close();
    platform::Database::SetDefaultOpener([&] { return OpenProgramDatabase(junk); });
    // The guard clears the opener again so it does not outlive this test.
    const auto noOpener = qScopeGuard([] { platform::Database::SetDefaultOpener({}); });
    const QString restoreIt =
        QStringLiteral("\nAbhilfe: Holen Sie eine Sicherung der Datei zurück, oder benennen "
                       "Sie die Datei um: dann legt das Programm beim nächsten Start eine "
                       "neue, leere Datenbank an.");
    // The path in this message is the absolute file path, and the remedy text drops the sentence
    // about files from another program.
    opened(QStringLiteral("Die Datei \"%1\" ist keine Datenbankdatei oder sie ist beschädigt.")
                   .arg(QFileInfo(junk).absoluteFilePath()) +
               restoreIt,
           "Meldung der Datenbank: file is not a database");

    // A file whose pages are damaged.
    db->Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    db.reset();
    QFile pages(file);
    ASSERT_TRUE(pages.open(QIODevice::ReadWrite));
    // The first 4096 bytes are left alone, so the file is still taken for a database. Only the
    // data after them is damaged, which gives the "beschädigt" message instead of the
    // not-a-database one.
    pages.seek(4096);
    pages.write(QByteArray(3 * 4096, '\x5a'));
    pages.close();
    // The file is reopened with the program's schema and made current, so the browser reads the
    // damaged pages when it opens the lists.
    db = std::make_unique<platform::Database>(file, ProgramDatabaseSchema());
    platform::Database::SetCurrent(db.get());
    opened(QStringLiteral("Die Datenbankdatei \"%1\" ist beschädigt.").arg(file) + restoreIt,
           "Meldung der Datenbank: database disk image is malformed");
}

// The second customer has three devices. b1 has no test, so picking that customer shows b1 first.
TEST_F(BrowserTest, PickingACustomerMovesTheBrowserToItsDevicesAndLastTest) {
    addCustomer(QStringLiteral("A"));
    const int k2 = addCustomer(QStringLiteral("B"));
    addDevice(k2, QStringLiteral("b1"));
    const int d = addDevice(k2, QStringLiteral("b2"));
    addTest(addDevice(k2, QStringLiteral("b3")));
    addTest(d);
    browser->show();
    QString caption;
    std::vector<TColumn> columns;
    // The zero-delay timer is armed before the click. It runs while the click is handled with the
    // pick list open, where it records the title and columns, selects row 1 and presses OK.
    QTimer::singleShot(0, pick.get(), [&] {
        caption = pick->windowTitle();
        columns = pick->DBGrid1->ShownColumns();
        pick->DBGrid1->setCurrentIndex(pick->DBGrid1->model()->index(1, 0));
        pick->BitBtn1->click();
    });
    browser->BitBtn6->click();
    EXPECT_EQ(caption, QStringLiteral("Kundenauswahl"));
    // The customer list has nine columns. Column 3 has the street title, column 4 a centered
    // title, and column 7 no title.
    ASSERT_EQ(columns.size(), 9u);
    EXPECT_EQ(columns[3].Title, QStringLiteral("Straße"));
    EXPECT_EQ(columns[4].TitleAlignment, TAlignment::taCenter);
    EXPECT_TRUE(columns[7].Title.isEmpty());
    EXPECT_EQ(browser->KundenEdits[0]->text(), QStringLiteral("B"));
    EXPECT_EQ(browser->PrueflingEdits[0]->text(), QStringLiteral("b1"));
    // After the pick list closes, its grid no longer has a data source or columns.
    EXPECT_EQ(pick->DBGrid1->DataSource(), nullptr);
    EXPECT_TRUE(pick->DBGrid1->Columns().empty());

    // The device list holds only this customer's devices; picking the second moves there.
    int rows = -1;
    // The second pick opens the device list. It holds only the shown customer's three devices.
    // Closing the window instead of pressing OK still moves the browser to the selected row, b2.
    QTimer::singleShot(0, pick.get(), [&] {
        caption = pick->windowTitle();
        rows = pick->DBGrid1->model()->rowCount();
        pick->DBGrid1->setCurrentIndex(pick->DBGrid1->model()->index(1, 0));
        pick->close();
    });
    browser->BitBtn7->click();
    EXPECT_EQ(caption, QStringLiteral("Prüflingsauswahl"));
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(browser->PrueflingEdits[0]->text(), QStringLiteral("b2"));
    EXPECT_EQ(browser->PruefungAnzahl->text(), QStringLiteral("[1]"));
}

TEST_F(BrowserTest, EveryCaptionAndTitleHasRoomInTheProgramsFont) {
    // A failed test with a negative visual-check value and class III, so the browser shows those
    // texts and not the defaults.
    Test failed;
    failed.ergebnis = false;
    failed.sichtpruef = -1;
    failed.schutzklasse = 3;
    addTest(addDevice(addCustomer(QStringLiteral("Müller")), QStringLiteral("Bohrer")), failed);
    const ProgramFont font;
    // The window and list are built with an empty settings name, separate from the fixture's
    // instances. Each caption is measured at the font ProgramFont sets up.
    TDatenanzeigeDlg window{QString()};
    TAuswListeDlg list{QString()};
    window.PickList = &list;
    window.show();
    QString without = CaptionsWithoutRoom(window);
    // Each pick button opens the list once. The timer measures the grid's texts while the list is
    // open, then closes it with OK.
    for (QPushButton* pickList : {window.BitBtn6, window.BitBtn7}) {
        QTimer::singleShot(0, &list, [&] {
            without += GridTextsWithoutRoom(*list.DBGrid1);
            list.BitBtn1->click();
        });
        pickList->click();
    }
    // The collected text is compared as a std::string, so a failure prints the names of the texts
    // that did not fit.
    EXPECT_EQ(without.toStdString(), "");
}

TEST_F(BrowserTest, PickListKeepsItsPlaceAndSizeAcrossARestart) {
    // Destroying the pick list stores its place and size under ini(), and a new instance built
    // from the same settings reads them back.
    pick->move(40, 50);
    pick->resize(500, 333);
    pick.reset();
    TAuswListeDlg again(ini());
    EXPECT_EQ(again.pos(), QPoint(40, 50));
    EXPECT_EQ(again.size(), QSize(500, 333));
    // The browser's PickList still names the destroyed dialog, so a fresh pick list is built and
    // wired in for TearDown.
    pick = std::make_unique<TAuswListeDlg>(ini());
    browser->PickList = pick.get();
}

TEST_F(BrowserTest, PickListKeptLargerThanTheScreenIsShownWholeOnIt) {
    // The stored place is off screen, and the stored size is larger than any usual screen.
    pick->move(-500, 4000);
    pick->resize(5000, 3000);
    pick.reset();
    TAuswListeDlg again(ini());
    again.show();
    // Waits up to 100 rounds of 20 milliseconds for the window to be exposed, so the frame
    // geometry checked is the one the window system applied.
    for (int i = 0; i < 100 && !again.windowHandle()->isExposed(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    processEvents();
    // The whole frame, borders included, must lie within the screen's available area.
    const QRect area = again.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(again.frameGeometry()))
        << again.frameGeometry().x() << "," << again.frameGeometry().y() << " "
        << again.frameGeometry().width() << "x" << again.frameGeometry().height();
    again.hide();
    // The fixture's pick list was destroyed above, so a new one is built and wired into the
    // browser again.
    pick = std::make_unique<TAuswListeDlg>(ini());
    browser->PickList = pick.get();
}

} // namespace

// With an empty settings name nothing is read back, so both windows keep the positions set in
// their constructors. The list's size is also checked.
TEST(BrowserPositionTest, WithoutStoredPositionsTheWindowsStandWhereTheyWereDesigned) {
    TAuswListeDlg list{QString()};
    EXPECT_EQ(list.pos(), QPoint(227, 108));
    EXPECT_EQ(list.size(), QSize(454, 335));
    TDatenanzeigeDlg browser{QString()};
    EXPECT_EQ(browser.pos(), QPoint(194, 113));
}
