/*
 * Drives the main window against a tester double and checks what its commands do: opening "Daten
 * abrufen" with and without a link, the hints switch, the safety note, the printed live protocol,
 * the end-of-session write of the INI file, and which windows the toolbar and menu open. Each test
 * gets its own SQLite file and INI file in a temporary directory, and the program log is written
 * into that directory too. Message boxes are caught rather than shown. The global dialogs are
 * built around the form in a fixed order and deleted in reverse. The tests then read back the
 * program log, the frames the double received, the status bar and the caught boxes.
 */
#include "app/AboutBox.h"
#include "app/EinstellungenDlg.h"
#include "app/MainForm.h"
#include "app/MessmodusDlg.h"
#include "app/SchnittstelleDlg.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "platform/report.h"
#include "printing/Pruefprot.h"
#include "records/DatenabrufDlg.h"
#include "records/ProgramDatabase.h"
#include "records/StoredRecord.h"
#include "tester/LiveProtocol.h"
#include "tester/TesterMessages.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/tester_script.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// The main window with the retrieval dialog on a database file of its own.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The double is started before its slave path is put into GERAETETESTER_COM1, so the path
        // exists by the time the window is built.
        ASSERT_TRUE(tester.start());
        qputenv("GERAETETESTER_COM1", tester.slavePath().c_str());
        // A fresh database file per test, made current before any window is constructed, so no
        // test sees another's records.
        db = std::make_unique<platform::Database>(dir.filePath(QStringLiteral("Pruefdaten.sqlite")),
                                                  ProgramDatabaseSchema());
        platform::Database::SetCurrent(db.get());
        // Every box is answered Ok and its text and icon recorded, so no modal box stops a test;
        // TearDown puts the previous handler back.
        previousBoxes = platform::setMessageBoxHandler(
            [this](const QString& text, platform::MessageButtons, platform::MessageIcon icon) {
                boxes << text;
                icons.push_back(icon);
                return platform::MessageResult::Ok;
            });
        pgmLog = dir.filePath(QStringLiteral("pgm.log"));
        const QString ini = dir.filePath(QStringLiteral("geraetetester.INI"));
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Port=1 and PgmLog are written with CRLF line ends; the log path points into the
        // temporary directory so readLines(pgmLog) sees only this test's lines.
        f.write(QStringLiteral("[Interface]\r\nPort=1\r\nPgmLog=%1\r\n").arg(pgmLog).toUtf8());
        f.close();
        // The interface dialog exists before the form, and the retrieval dialog is built after it
        // from form->Link, so this order must be kept.
        SchnittstelleDlg = new TSchnittstelleDlg;
        form = std::make_unique<TForm1>(ini);
        Form1 = form.get();
        DatenabrufDlg = new TDatenabrufDlg(form->Link, QString());
        form->show();
    }
    void TearDown() override {
        // Deletion runs in reverse order of creation, starting with the retrieval dialog that was
        // handed the form's Link.
        delete DatenabrufDlg;
        DatenabrufDlg = nullptr;
        form.reset();
        Form1 = nullptr;
        delete SchnittstelleDlg;
        SchnittstelleDlg = nullptr;
        platform::setMessageBoxHandler(previousBoxes);
        platform::Database::SetCurrent(nullptr);
        qunsetenv("GERAETETESTER_COM1");
    }

    // Closes the retrieval dialog as soon as it is shown, noting what the window was doing.
    void closeRetrievalWhenShown(const std::function<void()>& whileShown = {}) {
        // The tests read dialogShown right after the click returns, so the dialog is open while
        // the click is still in progress. This 20 ms poll, owned by the form, is what acts during
        // that time and closes the dialog.
        auto* poll = new QTimer(form.get());
        QObject::connect(poll, &QTimer::timeout, form.get(), [this, poll, whileShown] {
            if (!DatenabrufDlg->isVisible())
                return;
            // deleteLater rather than delete, because the timer is still inside its own timeout
            // signal here.
            poll->stop();
            poll->deleteLater();
            dialogShown = true;
            // Timer2 is sampled while the dialog is visible; the tests compare it with its state
            // after the dialog closes.
            timer2WhileShown = form->Timer2->Enabled();
            if (whileShown)
                whileShown();
            // Rejecting closes the dialog, which lets the click that opened it return.
            DatenabrufDlg->reject();
        });
        poll->start(20);
    }

    // Counts frames the double received whose byte 3 is MsgSetAutosend and byte 4 is 0. For
    // example, two such frames among ten received give 2.
    int autosendOffFrames() {
        int n = 0;
        for (const TProtok& frame : tester.receivedFrames())
            if (frame[3] == MsgSetAutosend && frame[4] == 0)
                ++n;
        return n;
    }

    TesterDouble tester;
    TesterScript script{tester, 100};
    QTemporaryDir dir;
    std::unique_ptr<platform::Database> db;
    QString pgmLog;
    QStringList boxes;
    std::vector<platform::MessageIcon> icons;
    platform::MessageBoxHandler previousBoxes;
    std::unique_ptr<TForm1> form;
    bool dialogShown = false;
    // Starts true, so a test that never reaches the dialog cannot pass an EXPECT_FALSE on it by
    // accident.
    bool timer2WhileShown = true;
};

} // namespace

// With no link, the retrieval adds nothing after "Programmstart" in the log and sends no
// autosend-off frame.
TEST_F(CommandsTest, RetrievalWithoutConnectionOnlyShowsTheDialog) {
    closeRetrievalWhenShown();
    form->ToolButton12->click();
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(readLines(pgmLog), QStringList{QStringLiteral("Programmstart")});
    EXPECT_EQ(autosendOffFrames(), 0);
}

TEST_F(CommandsTest, RetrievalStopsTheRefreshAndResumesItAfterwards) {
    form->ToolButton10->click();
    ASSERT_TRUE(waitFor([this] { return form->IsConnected(); }, 3000));
    // Frames from the connection itself are counted first, so the later check only looks at frames
    // sent after the dialog.
    const int offBefore = autosendOffFrames();
    form->Digit16->SetData(QStringLiteral("12,5"));
    QString valueWhileShown;
    closeRetrievalWhenShown([&] { valueWhileShown = form->Digit16->Data(); });
    form->Datenabrufen1->trigger();
    ASSERT_TRUE(dialogShown);
    EXPECT_FALSE(timer2WhileShown);
    // The display value set just before is blanked to " --- " while the dialog is open.
    EXPECT_EQ(valueWhileShown, QStringLiteral(" --- "));
    // Autosend-off frames can still be arriving after the dialog closes, so this waits up to 1000
    // ms for the count to pass offBefore.
    EXPECT_TRUE(waitFor([&] { return autosendOffFrames() > offBefore; }, 1000));
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_TRUE(form->RadioGroup1->isEnabled());
    const QStringList log = readLines(pgmLog);
    const auto disabled = log.indexOf(QStringLiteral("Timer 2 disabled"));
    ASSERT_GE(disabled, 0);
    // "Timer 2 enabled" must come after "Timer 2 disabled" in the log, not merely be present.
    EXPECT_GT(log.indexOf(QStringLiteral("Timer 2 enabled")), disabled);
}

// Even when the link is dropped while the dialog is open, Timer2 is on afterwards and its
// switch-on is the last log line, while RadioGroup1 stays disabled.
TEST_F(CommandsTest, RetrievalAfterTheLinkWasLostStillSwitchesTimer2On) {
    form->ToolButton10->click();
    ASSERT_TRUE(waitFor([this] { return form->IsConnected(); }, 3000));
    // The user disconnects while the dialog is open.
    closeRetrievalWhenShown([this] { form->ToolButton10->click(); });
    form->ToolButton12->click();
    ASSERT_TRUE(dialogShown);
    EXPECT_FALSE(form->IsConnected());
    EXPECT_FALSE(form->RadioGroup1->isEnabled());
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_EQ(readLines(pgmLog).last(), QStringLiteral("Timer 2 enabled"));
}

// The tester is switched off while "Daten abrufen" is open; the port stays open.
TEST_F(CommandsTest, ATesterGoneWhileTheRetrievalIsOpenIsToldAndTheStatusBarFollows) {
    form->ToolButton10->click();
    // Connected, and the tester identified.
    ASSERT_TRUE(waitFor([this] { return form->IsConnected() && !form->ExchangeGate.Busy(); }, 3000));
    QString statusBefore, statusAfter;
    bool fetchAfter = true;
    closeRetrievalWhenShown([&] {
        statusBefore = form->StatusBar1->PanelText(0);
        // 100 ms lets frames the double sent earlier arrive, so the fetch that follows meets a
        // tester that has gone quiet rather than old replies.
        runFor(100); // frames the tester sent before are in
        DatenabrufDlg->BitBtn3->click();
        statusAfter = form->StatusBar1->PanelText(0);
        fetchAfter = DatenabrufDlg->BitBtn3->isEnabled();
    });
    // From here the double answers nothing, so the fetch pressed inside the dialog finds no
    // tester.
    script.setSilent(true);
    form->ToolButton12->click();
    ASSERT_TRUE(dialogShown);
    EXPECT_EQ(statusBefore, QStringLiteral("Verbunden"));
    EXPECT_EQ(statusAfter, QStringLiteral("Keine Verbindung"));
    EXPECT_FALSE(fetchAfter);
    // Exactly one box, the broken-connection text, even though both the fetch and the window
    // notice the loss.
    EXPECT_EQ(boxes, QStringList{ConnectionBrokenText()});
    EXPECT_FALSE(form->IsConnected());
    EXPECT_FALSE(form->ToolButton10->isChecked());
    const QStringList log = readLines(pgmLog);
    const auto lost = log.indexOf(QStringLiteral("Keine Antwort vom Gerätetester: Verbindung wird getrennt"));
    ASSERT_GE(lost, 0);
    // Closing the port must be logged on the very line after the no-answer line.
    EXPECT_EQ(log.indexOf(QStringLiteral("COM wird geschlossen"), lost), lost + 1);
}

// The menu action and ToolButton8 switch the same state: two triggers restore it, and the tool
// button then flips it again with the menu check following.
TEST_F(CommandsTest, HintsSwitchTwiceReturnsToTheFirstState) {
    const bool first = form->ShowHints();
    form->Hinweise1->trigger();
    EXPECT_NE(form->ShowHints(), first);
    EXPECT_EQ(form->Hinweise1->isChecked(), form->ShowHints());
    EXPECT_EQ(form->ToolButton8->isChecked(), form->ShowHints());
    form->Hinweise1->trigger();
    EXPECT_EQ(form->ShowHints(), first);
    EXPECT_EQ(form->Hinweise1->isChecked(), first);
    form->ToolButton8->click();
    EXPECT_NE(form->ShowHints(), first);
    EXPECT_EQ(form->Hinweise1->isChecked(), form->ShowHints());
}

TEST_F(CommandsTest, SafetyPictureShowsTheNote) {
    form->Image1->click();
    // One click on the picture gives exactly one box with the Exclamation icon.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(
        boxes[0].startsWith(QStringLiteral("Bitte beachten Sie die Bedienungsanleitung zum Gerätetester.\n\n"
                                           "Die Prüfungen mit dem Gerätetester")));
    EXPECT_EQ(icons[0], platform::MessageIcon::Exclamation);
}

// The main window and the measuring-mode dialog write the same file at the end: one message says
// what is lost and what to do, over the main window, and the program log keeps it before its end.
TEST_F(CommandsTest, ConfigurationThatCannotBeWrittenIsReportedOnceAndLoggedAtTheEnd) {
    // The fixture's window is destroyed first, so only the window built below writes the log and
    // the INI file at its end; boxes from that shutdown are cleared.
    form.reset();
    Form1 = nullptr;
    boxes.clear();
    const QString folder = dir.filePath(QStringLiteral("konfig"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString ini = folder + QStringLiteral("/geraetetester.INI");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[Interface]\r\nPgmLog=%1\r\n").arg(pgmLog).toUtf8());
    f.close();
    std::vector<QWidget*> owners;
    // This handler also records the box owner, so the test can check which window the one message
    // appears over.
    platform::setMessageBoxHandler([&](const QString& text, platform::MessageButtons, platform::MessageIcon) {
        boxes << text;
        owners.push_back(platform::messageBoxOwner());
        return platform::MessageResult::Ok;
    });
    auto other = std::make_unique<TForm1>(ini);
    auto mode = std::make_unique<TMessmodusDlg>(nullptr, ini);
    Form1 = other.get();
    other->show();
    other->close();
    // Once the folder is removed, the INI file can no longer be written by either the window or
    // the measuring-mode dialog when they end.
    ASSERT_TRUE(QDir(folder).removeRecursively()); // as a folder one may not write
    const QWidget* mainWindow = other.get();
    other.reset();
    Form1 = nullptr;
    // The mode dialog is destroyed after the window, yet the boxes must still hold one message
    // owned by the main window.
    mode.reset();

    ASSERT_EQ(boxes.size(), 1);
    const QString text =
        QStringLiteral(
            "In %1 kann nicht geschrieben werden.\nNicht gespeichert sind die Änderungen dieser Sitzung "
            "an den Positionen der Fenster, der gewählten Schnittstelle, \"Hinweise ein/aus\", den "
            "Einstellungen (Prüfer, Zeilen des Prüfprotokolls, Wartungsintervall, Druckvorschau, "
            "Exportdatei und Exportfelder) und der zuletzt angezeigten Prüfung. Beim nächsten Start "
            "gelten die bisherigen Werte.\nAbhilfe: Geben Sie Ihrem Benutzer Schreibrechte für die Datei "
            "und ihren Ordner, und sorgen Sie für freien Platz auf dem Datenträger.")
            .arg(ini);
    EXPECT_EQ(boxes[0], text);
    EXPECT_EQ(owners, std::vector<QWidget*>{const_cast<QWidget*>(mainWindow)});
    // mid(1) skips "Programmstart". The message is then logged on one line, with its line breaks
    // turned into spaces, before "Programmende" and the dashed separator.
    EXPECT_EQ(readLines(pgmLog).mid(1),
              (QStringList{QStringLiteral("Fehlermeldung: ") +
                               QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                           QStringLiteral("Programmende"), QStringLiteral("------------")}));
}

TEST_F(CommandsTest, PrintingTheLiveTestUsesPreviewOrPrinterAsConfigured) {
    Pruefprot = new TPruefprot;
    std::vector<platform::TReportOutput> outputs;
    // Records whether each print went to the printer or to the preview, and checks that each print
    // produced one page.
    auto previous = platform::setReportOutputHandler(
        [&](platform::TReportOutput output, const std::vector<platform::TReportPage>& pages) {
            outputs.push_back(output);
            EXPECT_EQ(pages.size(), 1u);
        });
    Globals::Operator = QStringLiteral("Meier");
    // A customer name left in the window must not reach the live protocol, which is expected to
    // come out with Name1 empty.
    form->WerteSatz.Name1 = QStringLiteral("vom letzten Kunden");
    // With SichtpruefungBestanden, the protocol shows Sichtpruef 1 and a passed result; with
    // Messablauf 0 it shows 0 and a failed result.
    form->WerteSatz.Messablauf = Messablauf::SichtpruefungBestanden;
    form->BitBtn4->setEnabled(true);
    Globals::Preview = false;
    form->BitBtn4->click();
    Globals::Preview = true;
    form->BitBtn4->click();
    EXPECT_EQ(outputs, (std::vector{platform::TReportOutput::Print, platform::TReportOutput::Preview}));
    EXPECT_TRUE(Pruefprot->WerteSatz.Name1.isEmpty());
    EXPECT_EQ(Pruefprot->WerteSatz.Pruefer, QStringLiteral("Meier"));
    EXPECT_EQ(Pruefprot->WerteSatz.Datum.date(), QDate::currentDate());
    EXPECT_TRUE(Pruefprot->WerteSatz.Pruefungsergebnis);
    EXPECT_EQ(Pruefprot->WerteSatz.Sichtpruef, 1);
    // A failed visual inspection: "Gerät in Ordnung" says no, as the fetched record will.
    form->WerteSatz.Messablauf = 0;
    form->BitBtn4->click();
    EXPECT_EQ(Pruefprot->WerteSatz.Sichtpruef, 0);
    EXPECT_FALSE(Pruefprot->WerteSatz.Pruefungsergebnis);
    // The tester's last settings block reports it as not yet decided.
    TProtok flags{'S', MsgIdTester, 0, MsgQueryFlags, 0, 0, 1 | 8, 30};
    form->Refresh.Store(flags, false);
    form->BitBtn4->click();
    EXPECT_EQ(Pruefprot->WerteSatz.Sichtpruef, -1);
    EXPECT_TRUE(Pruefprot->WerteSatz.Pruefungsergebnis);
    platform::setReportOutputHandler(previous);
    Globals::Preview = false;
    delete Pruefprot;
    Pruefprot = nullptr;
}

// The live protocol and the record fetched later judge the same test alike.
TEST(LiveProtocolAndStoredRecord, AgreeOnVisualInspectionAndResult) {
    // Every Messablauf from 0 to 255, each with and without pending, gives 512 cases. Each is
    // decoded once from a stored record (Part[0][3] = 1 or 9, Part[0][4] = Messablauf) and once
    // built live; the two must agree, and a failure prints pending and the value.
    for (const bool pending : {false, true})
        for (int ablauf = 0; ablauf < 256; ++ablauf) {
            StoredTestRecord stored;
            stored.Part[0][3] = static_cast<uint8_t>(1 | (pending ? 8 : 0));
            stored.Part[0][4] = static_cast<uint8_t>(ablauf);
            const TStagingRow row = DecodeStoredRecord(stored, 1, TRecordStamp{});
            TWerteSatz live;
            live.Messablauf = ablauf;
            const TWerteSatz w =
                LiveProtocolRecord(live, pending, QDate(2026, 1, 1), QString(), QString(), 0);
            EXPECT_EQ(w.Sichtpruef, row.Sichtpruef) << pending << " " << ablauf;
            EXPECT_EQ(w.Pruefungsergebnis, row.Pruefungsergebnis) << pending << " " << ablauf;
        }
}

TEST_F(CommandsTest, ToolButtonsAndMenuItemsOpenTheirWindows) {
    EinstellungenDlg = new TEinstellungenDlg;
    AboutBox = new TAboutBox;
    // shown is a local captured by reference, so the poll is deleted with delete before returning
    // rather than left to fire later.
    const auto opens = [this](QDialog* dialog, const std::function<void()>& click) {
        bool shown = false;
        auto* poll = new QTimer(form.get());
        QObject::connect(poll, &QTimer::timeout, form.get(), [&shown, dialog, poll] {
            if (!dialog->isVisible())
                return;
            shown = true;
            poll->stop();
            dialog->reject();
        });
        poll->start(20);
        click();
        delete poll;
        return shown;
    };
    // The settings dialog must open from both ToolButton7 and the menu entry; the About box from
    // Info1.
    EXPECT_TRUE(opens(EinstellungenDlg, [this] { form->ToolButton7->click(); }));
    EXPECT_TRUE(opens(EinstellungenDlg, [this] { form->Einstellungen1->trigger(); }));
    EXPECT_TRUE(opens(AboutBox, [this] { form->Info1->trigger(); }));
    delete AboutBox;
    AboutBox = nullptr;
    delete EinstellungenDlg;
    EinstellungenDlg = nullptr;
}
