// The staging list of the retrieval dialog while a fetch over the real port fills it.
#include "controls/DBGrid.h"
#include "platform/database.h"
#include "platform/message_box.h"
#include "records/DatenabrufDlg.h"
#include "records/ProgramDatabase.h"
#include "serial/Cate32.h"
#include "serial/SyncBus.h"
#include "tester/Globals.h"
#include "tests/support/port_main_window.h"
#include "tests/support/stored_records_double.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Builds record i with barcode 500 plus i and Schutzleiterwid i, encodes it and joins the encoded
// parts in order into the flat byte stream the memory double serves.
std::vector<uint8_t> recordBytes(int i) {
    TStoredTestValues v;
    v.Barcode = std::to_string(500 + i);
    v.Klasse = 1;
    v.Messablauf = 0x40;
    v.Schutzleiterwid = static_cast<int16_t>(i);
    const StoredTestRecord r = EncodeStoredRecord(v);
    std::vector<uint8_t> bytes;
    for (const auto& part : r.Part)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

class RetrievalList : public ::testing::Test {
protected:
    // The database is made current before the dialog is built. The message box handler only
    // collects texts and answers Ok, so a message neither blocks the modal run nor goes unseen by
    // the checks. The port is opened on the tester double's slave path and the bus is bound to
    // that port before any fetch.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<platform::Database>(dir.filePath(QStringLiteral("Pruefdaten.sqlite")),
                                                  ProgramDatabaseSchema());
        platform::Database::SetCurrent(db.get());
        platform::setMessageBoxHandler(
            [this](const QString& text, platform::MessageButtons, platform::MessageIcon) {
                messages.push_back(text);
                return platform::MessageResult::Ok;
            });
        ASSERT_TRUE(tester.start());
        main.device = tester.slavePath();
        main.cate.SetReadInterval(10);
        main.cate.Loaded();
        main.cate.SetPort(TPort::Com1);
        ASSERT_EQ(main.cate.Port(), TPort::Com1);
        main.bus.SetCate(&main.cate);
        // Time-outs a loaded machine does not reach: a fetch that breaks off shows no list.
        main.bus.SetMsgTimeOut(500);
        Globals::MessageAnswerRAM = 1000;
        Globals::MessageAnswerReadEEPROM = 1000;
        Globals::MessageAnswerWriteEEPROM = 1000;
        Globals::TesterSerialNumber = QStringLiteral("0987654321");
        // Built only after the port, bus and database are ready, because the dialog takes the link
        // and the current database as it is constructed.
        dlg = std::make_unique<TDatenabrufDlg>(main.link, QString());
        dlg->setModal(true);
        dlg->show();
        // Lets the show take effect so the dialog is visible before any button is clicked.
        QApplication::processEvents();
    }
    // The dialog goes first, while its database is still current. Then the port is closed, the
    // handler is removed and the current database is cleared before the database object is freed.
    void TearDown() override {
        dlg.reset();
        main.cate.SetPort(TPort::NoPort);
        platform::setMessageBoxHandler({});
        platform::Database::SetCurrent(nullptr);
        db.reset();
    }

    // Serves records numbered 1 to n, so the n-th one carries the barcode 500 plus n.
    void load(int n) {
        std::vector<std::vector<uint8_t>> records;
        for (int i = 1; i <= n; ++i)
            records.push_back(recordBytes(i));
        memory.setRecords(records);
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::Database> db;
    TesterDouble tester;
    // Takes the tester by reference, so tester is declared, and thus built, before it.
    StoredRecordsDouble memory{tester};
    PortMainWindow main;
    std::unique_ptr<TDatenabrufDlg> dlg;
    std::vector<QString> messages;
};

// The list catches up now and then while the run goes on, not after every change, and shows
// every row once the run has ended.
TEST_F(RetrievalList, TheListFollowsARunningFetchAndShowsEveryRowAtItsEnd) {
    const int records = 40;
    load(records);
    // shownDuringRun keeps the most rows the grid showed during the run. fetchedWhenFirstShown is
    // Query1's row count at the first moment the grid showed any row.
    int shownDuringRun = 0;
    int fetchedWhenFirstShown = 0;
    QTimer probe;
    probe.setInterval(5);
    // The timer fires from the event loop that runs while the click blocks. It samples only while
    // a retrieval is in progress, so rows seen after the end do not count.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!dlg->Retrieving())
            return;
        const int shown = dlg->DBGrid1->model()->rowCount();
        if (shown > 0 && shownDuringRun == 0)
            fetchedWhenFirstShown = dlg->Query1->RecordCount();
        shownDuringRun = std::max(shownDuringRun, shown);
    });
    probe.start();
    // Returns only once the run has ended, so the probe is stopped right after.
    dlg->BitBtn3->click();
    probe.stop();

    ASSERT_EQ(dlg->Retrieval().LastOutcome(), TRetrievalOutcome::roDone);
    EXPECT_TRUE(messages.empty());
    EXPECT_GT(shownDuringRun, 0);
    // Rows came in faster than the list was redrawn.
    EXPECT_GT(fetchedWhenFirstShown, 1);
    // At the end all 40 rows are listed, the last one reads 40 in column 0, and the cursor stands
    // on that last row.
    EXPECT_EQ(dlg->DBGrid1->model()->rowCount(), records);
    EXPECT_EQ(dlg->DBGrid1->CellText(records - 1, 0), QString::number(records));
    EXPECT_EQ(dlg->DBGrid1->currentIndex().row(), records - 1);
    EXPECT_FALSE(dlg->Query1->ControlsDisabled());
}

} // namespace
