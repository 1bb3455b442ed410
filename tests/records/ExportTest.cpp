/*
 * Tests the CSV export of the records browser, from how one line is built out of items to the two
 * export buttons: BitBtn3 exports the shown test and BitBtn5 exports all tests, either to the
 * configured file or to a name chosen in the save dialog. The fixture clears every column switch
 * and builds a fresh browser for each test. A test switches columns on with only(), sets the
 * target with toFile() or a save answer, clicks a button, and then compares the written bytes, the
 * messages and the save requests collected by the fixture. The failure tests check several rules:
 * an export that stops early leaves any earlier file as it was, the program's own database files
 * are refused under every name, and each error is reported over the browser and logged.
 */
#include "BrowserFixture.h"

#include "platform/log_sink.h"
#include "records/CsvExportFile.h"
#include "records/CsvLine.h"
#include "records/DatenanzeigeDlg.h"
#include "tester/TesterSettings.h"
#include "tests/support/FakeTesterLink.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

// Each test owns a fresh browser. The column switches and the export target live in Globals, so
// every test sets the ones it needs rather than relying on an earlier test.
class ExportTest : public BrowserFixture {
protected:
    // The base SetUp runs first because the browser is built from its ini(). Clearing
    // ExportColumns before that means a test that switches nothing on gets empty header and value
    // lines.
    void SetUp() override {
        BrowserFixture::SetUp();
        Globals::ExportColumns.fill(false);
        browser = std::make_unique<TDatenanzeigeDlg>(ini());
    }
    // The browser is destroyed before the base TearDown, so the dialog is gone before anything the
    // base fixture releases.
    void TearDown() override {
        browser.reset();
        BrowserFixture::TearDown();
    }
    // Switches on exactly the named columns by matching each key against ExportColumnTable; a key
    // not in the table switches nothing and raises no error. The written order follows the table,
    // not the keys. In ShownExportOfADeviceWithoutTests, Notiz is listed before Pruefungsergebnis,
    // yet the header has Pruefungsergebnis first.
    void only(std::initializer_list<const char*> keys) {
        Globals::ExportColumns.fill(false);
        for (const char* key : keys)
            for (size_t i = 0; i < ExportColumnTable.size(); ++i)
                if (QByteArray(ExportColumnTable[i].Key) == key)
                    Globals::ExportColumns[i] = true;
    }
    // This is the configured export target that toFile() sets and written() reads back, kept in
    // the fixture's temporary folder.
    QString file() const { return dir.filePath(QStringLiteral("export.csv")); }
    // Reads the whole target as raw bytes, so tests compare the exact encoding and the CR LF
    // endings. A missing file counts as a test failure, and an empty array is returned.
    QByteArray written() {
        QFile f(file());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // ExportFile = 1 makes the export use ExportFileName instead of asking through the save
    // dialog, which is why the tests that use this expect no save requests.
    void toFile() {
        Globals::ExportFile = 1;
        Globals::ExportFileName = file();
    }

    // Owned here and reset in TearDown; tests click its buttons and step its navigators and
    // queries directly.
    std::unique_ptr<TDatenanzeigeDlg> browser;
};

// Every item is quoted, even an empty one, and items are joined by semicolons. A double quote
// inside an item becomes a single quote so it cannot end the field, while semicolons, blanks, CR,
// LF and CR LF stay inside the quotes. An empty list gives an empty line, not a pair of quotes.
TEST_F(ExportTest, LineItemsAreQuotedAndCannotBreakTheColumns) {
    EXPECT_EQ(StringsToCsvLine({}), QString());
    EXPECT_EQ(StringsToCsvLine({QStringLiteral(" a "), QString(), QStringLiteral("b;c")}),
              QStringLiteral("\" a \";\"\";\"b;c\""));
    EXPECT_EQ(StringsToCsvLine({QStringLiteral("2\" Rohr"), QStringLiteral("x\r\ny\nz\r")}),
              QStringLiteral("\"2' Rohr\";\"x\r\ny\nz\r\""));
}

// With every column on, there are ExportColumnCount headers and values. Index 0 is KundenNr, 23 is
// SichtpruefungBestanden and 55 is Enables, the last of the 56 names listed in
// AllTestsAreWrittenByteForByteInEveryColumn.
TEST_F(ExportTest, EverySwitchedOnColumnHasItsHeaderAndValueInTableOrder) {
    Globals::ExportColumns.fill(true);
    QStringList header;
    FillCsvHeader(header);
    ASSERT_EQ(header.size(), ExportColumnCount);
    EXPECT_EQ(header[23], QStringLiteral("SichtpruefungBestanden"));
    EXPECT_EQ(header[0], QStringLiteral("KundenNr"));
    EXPECT_EQ(header[55], QStringLiteral("Enables"));

    TWerteSatz w;
    w.Menueflags = Menueflags::mitIsol | Menueflags::mitIsoDiff;
    // A value of -1 is the not-measured form: the visual check column gives --- and the protective
    // conductor resistance at index 25 gives --- with a blank on either side.
    w.Sichtpruef = -1;
    w.Schutzleiterwid = -1;
    // The values are built after DecodeWerteSatzFlags has run on the record. With mitIsol and
    // mitIsoDiff set and DINVDE not set, column 50 reads 0701 and column 51 reads Iso+Diff.
    DecodeWerteSatzFlags(w, 0);
    QStringList values;
    FillCsvValues(values, w, 0);
    ASSERT_EQ(values.size(), ExportColumnCount);
    EXPECT_EQ(values[23], QStringLiteral("---"));
    EXPECT_EQ(values[25], QStringLiteral(" --- "));
    EXPECT_EQ(values[50], QStringLiteral("0701"));
    EXPECT_EQ(values[51], QStringLiteral("Iso+Diff"));

    // A DINVDE of 7 gives an empty DINVDE field rather than either standard number.
    w.DINVDE = 7;
    FillCsvValues(values, w, 0);
    EXPECT_EQ(values[50], QString());

    // With every switch off both lines are empty.
    Globals::ExportColumns.fill(false);
    EXPECT_EQ(CsvHeaderLine(), QString());
    EXPECT_EQ(CsvValueLine(w, 0), QString());
}

// The exported bytes are Windows-1252: the umlauts and the euro sign of the name and the note each
// become a single byte. The note's double quotes turn into single quotes, while its semicolon and
// CR LF stay inside the field.
TEST_F(ExportTest, ShownTestIsWrittenByteForByteInWindows1252) {
    // Sichtpruefung is the key whose header reads SichtpruefungBestanden, as the expected first
    // line shows.
    only({"PruefungsNr", "Name1", "Datum", "Sichtpruefung", "Schutzleiterwid", "Ableitstrom",
          "Pruefungsergebnis", "Notiz", "DINVDE", "mitIsol"});
    const int d = addDevice(addCustomer(QStringLiteral("Müller €")), QStringLiteral("D"));
    Test t;
    // With DINVDE among the flags the DINVDE column gives 0702, where the earlier test without it
    // got 0701.
    t.menueflags = Menueflags::mitIsol | Menueflags::mitIsoDiff | Menueflags::DINVDE;
    t.notiz = QStringLiteral("Stecker \"lose\"; neu\r\nlöten");
    const int n = addTest(d, t);
    toFile();
    browser->show();
    browser->BitBtn3->click();
    // With a configured file, the export neither reports anything nor opens the save dialog.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(saveRequests.empty());
    // Date, visual check, resistance and leakage current are not set here, so the row shows what
    // addTest stores for an untouched Test. The two measurements go through the same formatters
    // the export uses, so their number format is not fixed by this test.
    const QByteArray expected =
        "\"PruefungsNr\";\"Name1\";\"Datum\";\"SichtpruefungBestanden\";\"Schutzleiterwid\";\"Ableitstrom\";"
        "\"Pruefungsergebnis\";\"Notiz\";\"DINVDE\";\"mitIsol\"\r\n\"" +
        QByteArray::number(n) + "\";\"M\xFCller \x80\";\"05.03.2024\";\"ja\";\"" +
        FormatSchutzleiterwid(150).toLatin1() + "\";\"" + FormatAbleitstrom(30).toLatin1() +
        "\";\"ja\";\"Stecker 'lose'; neu\r\nl\xF6ten\";\"0702\";\"Iso+Diff\"\r\n";
    EXPECT_EQ(written(), expected);
}

// Class II with the insulation test to 0702: the leakage current applies from firmware level 3.
TEST_F(ExportTest, EveryExportFollowsTheWritersTester) {
    // A class II test with insulation, DINVDE and touch current flags set, whose insulation value
    // and Enables depend on whether the browser has tester writers.
    only({"Isolationswid", "Enables"});
    Test t;
    t.schutzklasse = 2;
    t.menueflags = Menueflags::mitIsol | Menueflags::DINVDE | Menueflags::mitBeruehr;
    t.values[1] = 15000;
    const int n = addTest(addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D")), t);
    toFile();
    const QByteArray header = "\"Isolationswid\";\"Enables\"\r\n";
    // Runs the three export paths and returns their files in order: the shown test, all tests read
    // directly, and all tests again after one date gets a leading blank. The date is trimmed back
    // and the browser hidden, so every call starts from the same state.
    const auto exports = [&] {
        browser->show();
        std::vector<QByteArray> files;
        browser->BitBtn3->click(); // the shown test
        files.push_back(written());
        browser->BitBtn5->click(); // all tests, read directly
        files.push_back(written());
        // A date not in its own form: all tests through the queries.
        db->Execute(
            QStringLiteral("update \"Pruefung.db\" set Datum = ' ' || Datum where PruefungsNr = %1").arg(n));
        browser->BitBtn5->click();
        files.push_back(written());
        db->Execute(QStringLiteral("update \"Pruefung.db\" set Datum = trim(Datum)"));
        browser->hide();
        return files;
    };
    // With no TesterWriters, the stored 15000 is written as 15,00 and Enables as 2, the same on
    // all three paths.
    const QByteArray disconnected = header + "\"15,00\";\"2\"\r\n";
    EXPECT_EQ(exports(), (std::vector<QByteArray>(3, disconnected)))
        << "no writers: as with no tester connected";

    FakeTesterLink link;
    TTesterSettings writers(link);
    browser->TesterWriters = &writers;
    // With a connected fake tester, insulation is written as >10.0 and Enables as 6. Setting the
    // fake's level to 2 keeps >10.0 but brings Enables back to 2.
    const QByteArray level3 = header + "\">10.0\";\"6\"\r\n";
    EXPECT_EQ(exports(), (std::vector<QByteArray>(3, level3)));
    link.level = 2;
    EXPECT_EQ(exports(), (std::vector<QByteArray>(3, header + "\">10.0\";\"2\"\r\n")));
    // Cleared before the local writers and link go out of scope, so the browser keeps no pointer
    // to them into TearDown.
    browser->TesterWriters = nullptr;
    EXPECT_TRUE(messages.empty());
}

// A device with no tests still gives a row with its customer and device. The test fields take
// their empty forms: PruefungsNr 0, result nein, an empty note and DINVDE 0701.
TEST_F(ExportTest, ShownExportOfADeviceWithoutTestsWritesItsCustomerAndDevice) {
    only({"KundenNr", "PruefungsNr", "Bezeichnung", "Notiz", "DINVDE", "Pruefungsergebnis"});
    const int k = addCustomer(QStringLiteral("K"));
    addDevice(k, QStringLiteral("ohne"));
    toFile();
    browser->show();
    browser->BitBtn3->click();
    EXPECT_EQ(
        written(),
        "\"KundenNr\";\"PruefungsNr\";\"Bezeichnung\";\"Pruefungsergebnis\";\"Notiz\";\"DINVDE\"\r\n\"" +
            QByteArray::number(k) + "\";\"0\";\"ohne\";\"nein\";\"\";\"0701\"\r\n");
}

// A test is written only when both its device and its customer exist. The test on the device of
// customer 99 and the test on device 12345 are left out, so three of five tests remain.
TEST_F(ExportTest, AllTestsWithTheirDeviceAndCustomerLeavingOrphansOut) {
    only({"KundenNr", "PrueflingNr", "PruefungsNr", "Name1", "Bezeichnung", "Barcode"});
    const int k1 = addCustomer(QStringLiteral("A"));
    const int k2 = addCustomer(QStringLiteral("B"));
    const int d1 = addDevice(k1, QStringLiteral("a1"), QStringLiteral("111"));
    const int d2 = addDevice(k2, QStringLiteral("b1"));
    const int orphanDevice = addDevice(99, QStringLiteral("niemandes"));
    const int t1 = addTest(d1);
    const int t2 = addTest(d2);
    addTest(orphanDevice);
    addTest(12345); // device gone
    const int t3 = addTest(d1);
    // No ExportFile is set, so the all-tests export asks through the save dialog. The answer names
    // 'alle' without an extension, and the file is read back as alle.csv, so the default extension
    // is added.
    saveAnswer = {true, dir.filePath(QStringLiteral("alle"))};
    browser->show();
    browser->BitBtn5->click();
    ASSERT_EQ(saveRequests.size(), 1u);
    const platform::SaveFileRequest& r = saveRequests[0];
    EXPECT_EQ(r.Title, QStringLiteral("Exportdatei"));
    EXPECT_EQ(r.DefaultExtension, QStringLiteral("csv"));
    EXPECT_EQ(r.Filter, QStringLiteral("CSV-Dateien (*.csv)|*.csv|alle Dateien (*.*)|*.*"));
    EXPECT_EQ(r.Options,
              unsigned(platform::fdHideReadOnly | platform::fdPathMustExist | platform::fdEnableSizing));

    QFile f(dir.filePath(QStringLiteral("alle.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting on LF leaves each CR at its line's end and an empty piece after the final CR LF.
    // So the five pieces are the header, three rows and an empty tail.
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5); // header, three tests, nothing after the last CR LF
    EXPECT_EQ(lines[0],
              "\"KundenNr\";\"PrueflingNr\";\"PruefungsNr\";\"Name1\";\"Bezeichnung\";\"Barcode\"\r");
    QStringList rows;
    for (int i = 1; i < 4; ++i)
        rows << QString::fromLatin1(lines[i]);
    // Both sides are sorted because this test does not fix the order of tests; the byte-for-byte
    // test below does.
    rows.sort();
    // Builds one expected line with the trailing CR that the split leaves. Device d2 has no
    // barcode, so its last field is empty quotes.
    const auto row = [](int k, int d, int t, const char* name, const char* dev, const char* bc) {
        return QStringLiteral("\"%1\";\"%2\";\"%3\";\"%4\";\"%5\";\"%6\"\r")
            .arg(k)
            .arg(d)
            .arg(t)
            .arg(QString::fromLatin1(name), QString::fromLatin1(dev), QString::fromLatin1(bc));
    };
    QStringList expected{row(k1, d1, t1, "A", "a1", "111"), row(k2, d2, t2, "B", "b1", ""),
                         row(k1, d1, t3, "A", "a1", "111")};
    expected.sort();
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(lines[4].isEmpty());
}

// Every column of every test of a small database, byte for byte: texts beyond ASCII, quotes,
// separators and line breaks, empty fields, values out of range or not measured, and the
// flags that change other values. Tests come in the order of their customers and devices,
// which any way of joining the tables delivers.
TEST_F(ExportTest, AllTestsAreWrittenByteForByteInEveryColumn) {
    Globals::ExportColumns.fill(true);
    // Customer 1 carries umlauts, a sharp s, double quotes, a semicolon, a null and an empty text.
    // Customer 2 has characters outside Windows-1252 and nulls in every address field.
    db->Execute(QStringLiteral(
        "insert into \"Kunden.db\" (KundenNr, Name1, Name2, Name3, KdStr, KdLKZ, KdPLZ, KdOrt, Telefon, Fax) "
        "values (1, 'Müller & Söhne \"Elektro\"', 'Abt. Prüfung; Labor', null, 'Hauptstraße 1', 'D', "
        "'50667', 'Köln', '0221 123', ''), "
        "(2, 'Zoë €uro™', '日本', 'a\"b', null, null, null, null, null, null)"));
    // Device 4 belongs to customer 99, which does not exist. Device 2 has nulls and device 3 has
    // empty texts, and both give empty fields.
    db->Execute(QStringLiteral(
        "insert into \"Prueflng.db\" (PrueflingNr, KundenNr, Bezeichnung, Typ, Inventarnummer, "
        "Fabrikationsnummer, Seriennummer, Barcode) values "
        "(1, 1, 'Bohrmaschine', 'BM 2', 'INV-1', 'F1', 'S1', '4711'), "
        "(2, 1, 'Säge', null, null, null, null, null), (3, 2, 'Lampe', '', '', '', '', ''), "
        "(4, 99, 'niemandes', null, null, null, null, '9')"));
    const char* columns =
        "(PruefungsNr, PrueflingNr, Datum, \"GT-Seriennummer\", Grenzwertflags, Menueflags, Schutzklasse, "
        "Messablauf, Schutzleiterwid, Isolationswid, Ableitstrom, SchutzlStromL1N, SchutzlStromNL1, "
        "BeruehrungsstromL1N, BeruehrungsstromNL1, GrwSchutzleiterwid, GrwIsolationswid, GrwAbleitstrom, "
        "GrwSchutzleiterstrom, GrwBeruehrungsstrom, GrwSchnellabschaltung, Pruefungsergebnis, Notiz, "
        "Pruefer, Sichtpruef)";
    // Six tests: 1 to 4 sit on devices 1, 1, 2 and 3. Test 5 is on the orphan device and test 6 on
    // a device that does not exist, so neither appears in the file.
    db->Execute(QStringLiteral("insert into \"Pruefung.db\" %1 values "
                               "(1, 1, '2024-03-05', '0123456789', 1, 6, 1, 64, 150, 2500, 30, 40, 41, 5, "
                               "6, 300, 1000, 350, 50, 25, 1000, 1, 'Stecker \"lose\"; neu\r\nlöten', "
                               "'Meier', 1), "
                               "(2, 1, null, null, 127, 93, 2, 9, 1001, 25000, 2001, 40, 41, 5, 6, -1, -1, "
                               "-1, -1, -1, -1, 1, null, null, -1), "
                               "(3, 2, '1999-12-31', '', 0, 16, 3, 4, 0, 199, 0, 1000, 1001, 0, 0, 1000, "
                               "200, 2000, 1000, 1000, 1000, 0, ' ', 'Schmidt', 0), "
                               "(4, 3, '2000-01-01', 'X', 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                               "0, 0, '', '', 7), "
                               "(5, 4, '2024-01-01', '', 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                               "0, 1, 'verwaist', '', 1), "
                               "(6, 12345, '2024-01-01', '', 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                               "0, 0, 1, 'ohne Gerät', '', 1)")
                    .arg(QLatin1String(columns)));
    toFile();
    browser->show();
    browser->BitBtn5->click();
    EXPECT_TRUE(messages.empty());

    // Measured values are compared through the export's own Format functions, converted to
    // Latin-1. This checks which value lands in which column without fixing the number formats.
    const auto f = [](const QString& formatted) { return formatted.toLatin1(); };
    // Mirrors the writer's rule: each item in double quotes, a semicolon before every item but the
    // first, and CR LF at the end. The items given here are already in their final bytes.
    const auto line = [](std::initializer_list<QByteArray> items) {
        QByteArray out;
        for (const QByteArray& item : items)
            out += (out.isEmpty() ? "\"" : ";\"") + item + "\"";
        return out + "\r\n";
    };
    // All 56 columns in table order, as written with every switch on.
    const QByteArray header = line({"KundenNr",
                                    "PrueflingNr",
                                    "PruefungsNr",
                                    "Name1",
                                    "Name2",
                                    "Name3",
                                    "KdStr",
                                    "KdLKZ",
                                    "KdPLZ",
                                    "KdOrt",
                                    "Telefon",
                                    "Fax",
                                    "Bezeichnung",
                                    "Typ",
                                    "Inventarnummer",
                                    "Fabrikationsnummer",
                                    "Seriennummer",
                                    "Barcode",
                                    "Datum",
                                    "GTSeriennummer",
                                    "Grenzwertflags",
                                    "Menueflags",
                                    "Schutzklasse",
                                    "SichtpruefungBestanden",
                                    "Messablauf",
                                    "Schutzleiterwid",
                                    "Isolationswid",
                                    "Ableitstrom",
                                    "SchutzlStromL1N",
                                    "SchutzlStromNL1",
                                    "BeruehrungsstromL1N",
                                    "BeruehrungsstromNL1",
                                    "GrwSchutzleiterwid",
                                    "GrwIsolationswid",
                                    "GrwAbleitstrom",
                                    "GrwSchutzleiterstrom",
                                    "GrwBeruehrungsstrom",
                                    "GrwSchnellabschaltung",
                                    "Pruefungsergebnis",
                                    "Notiz",
                                    "Pruefer",
                                    "SchutzleiterwidLimit",
                                    "IsolationswidLimit",
                                    "AbleitstromLimit",
                                    "SchutzlStromL1NLimit",
                                    "SchutzlStromNL1Limit",
                                    "BeruehrungsstromL1NLimit",
                                    "BeruehrungsstromNL1Limit",
                                    "Schnellabschaltung",
                                    "automatisch",
                                    "DINVDE",
                                    "mitIsol",
                                    "manuGrenz",
                                    "mitBeruehr",
                                    "abgebrochen",
                                    "Enables"});
    // Test 1 on device 1 of customer 1. Name3 and Fax are empty whether they hold null or empty
    // text, the ISO date becomes 05.03.2024, Sichtpruef 1 gives ja, and the note keeps its CR LF
    // inside the quotes.
    const QByteArray row1 = line({"1",
                                  "1",
                                  "1",
                                  "M\xFCller & S\xF6hne 'Elektro'",
                                  "Abt. Pr\xFC"
                                  "fung; Labor",
                                  "",
                                  "Hauptstra\xDF"
                                  "e 1",
                                  "D",
                                  "50667",
                                  "K\xF6ln",
                                  "0221 123",
                                  "",
                                  "Bohrmaschine",
                                  "BM 2",
                                  "INV-1",
                                  "F1",
                                  "S1",
                                  "4711",
                                  "05.03.2024",
                                  "0123456789",
                                  "1",
                                  "6",
                                  "1",
                                  "ja",
                                  "64",
                                  f(FormatSchutzleiterwid(150)),
                                  f(FormatIsolationswid(2500, 0)),
                                  f(FormatAbleitstrom(30)),
                                  f(FormatStrom(40)),
                                  f(FormatStrom(41)),
                                  f(FormatStrom(5)),
                                  f(FormatStrom(6)),
                                  f(FormatSchutzleiterwid(300)),
                                  f(FormatIsolationswid(1000, 0)),
                                  f(FormatAbleitstrom(350)),
                                  f(FormatStrom(50)),
                                  f(FormatStrom(25)),
                                  f(FormatStrom(1000)),
                                  "ja",
                                  "Stecker 'lose'; neu\r\nl\xF6ten",
                                  "Meier",
                                  "ja",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "0702",
                                  "ja",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "7"});
    // Test 2 shows the flags changing other values: its stored currents 40, 41, 5 and 6 are
    // written as FormatStrom(-1), and its stored result 1 as nein. Its null date, serial number,
    // note and tester give empty fields, and Sichtpruef -1 gives ---.
    const QByteArray row2 = line({"1",
                                  "1",
                                  "2",
                                  "M\xFCller & S\xF6hne 'Elektro'",
                                  "Abt. Pr\xFC"
                                  "fung; Labor",
                                  "",
                                  "Hauptstra\xDF"
                                  "e 1",
                                  "D",
                                  "50667",
                                  "K\xF6ln",
                                  "0221 123",
                                  "",
                                  "Bohrmaschine",
                                  "BM 2",
                                  "INV-1",
                                  "F1",
                                  "S1",
                                  "4711",
                                  "",
                                  "",
                                  "127",
                                  "93",
                                  "2",
                                  "---",
                                  "9",
                                  f(FormatSchutzleiterwid(1001)),
                                  f(FormatIsolationswid(25000, 0)),
                                  f(FormatAbleitstrom(2001)),
                                  f(FormatStrom(-1)),
                                  f(FormatStrom(-1)),
                                  f(FormatStrom(-1)),
                                  f(FormatStrom(-1)),
                                  f(FormatSchutzleiterwid(-1)),
                                  f(FormatIsolationswid(-1, 0)),
                                  f(FormatAbleitstrom(-1)),
                                  f(FormatStrom(-1)),
                                  f(FormatStrom(-1)),
                                  f(FormatStrom(-1)),
                                  "nein",
                                  "",
                                  "",
                                  "ja",
                                  "ja",
                                  "ja",
                                  "ja",
                                  "ja",
                                  "ja",
                                  "ja",
                                  "nein",
                                  "ja",
                                  "0701",
                                  "Iso+Diff",
                                  "ja",
                                  "ja",
                                  "ja",
                                  "98"});
    // Test 3 on device 2, whose null type and numbers give empty fields. The date 1999-12-31
    // becomes 31.12.1999, and a note of one blank keeps its blank.
    const QByteArray row3 = line({"1",
                                  "2",
                                  "3",
                                  "M\xFCller & S\xF6hne 'Elektro'",
                                  "Abt. Pr\xFC"
                                  "fung; Labor",
                                  "",
                                  "Hauptstra\xDF"
                                  "e 1",
                                  "D",
                                  "50667",
                                  "K\xF6ln",
                                  "0221 123",
                                  "",
                                  "S\xE4ge",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "31.12.1999",
                                  "",
                                  "0",
                                  "16",
                                  "3",
                                  "nein",
                                  "4",
                                  f(FormatSchutzleiterwid(0)),
                                  f(FormatIsolationswid(199, 0)),
                                  f(FormatAbleitstrom(0)),
                                  f(FormatStrom(1000)),
                                  f(FormatStrom(1001)),
                                  f(FormatStrom(0)),
                                  f(FormatStrom(0)),
                                  f(FormatSchutzleiterwid(1000)),
                                  f(FormatIsolationswid(200, 0)),
                                  f(FormatAbleitstrom(2000)),
                                  f(FormatStrom(1000)),
                                  f(FormatStrom(1000)),
                                  f(FormatStrom(1000)),
                                  "nein",
                                  " ",
                                  "Schmidt",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "ja",
                                  "nein",
                                  "0701",
                                  "nein",
                                  "nein",
                                  "ja",
                                  "nein",
                                  "0"});
    // Test 4 on device 3 of customer 2. Characters that have a Windows-1252 byte are written as
    // that byte, the two outside it as question marks, and the double quote in Name3 as a single
    // quote. A Sichtpruef of 7 gives ---.
    const QByteArray row4 = line({"2",
                                  "3",
                                  "4",
                                  "Zo\xEB \x80uro\x99",
                                  "??",
                                  "a'b",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "Lampe",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "01.01.2000",
                                  "X",
                                  "0",
                                  "0",
                                  "0",
                                  "---",
                                  "32",
                                  f(FormatSchutzleiterwid(0)),
                                  f(FormatIsolationswid(0, 0)),
                                  f(FormatAbleitstrom(0)),
                                  f(FormatStrom(0)),
                                  f(FormatStrom(0)),
                                  f(FormatStrom(0)),
                                  f(FormatStrom(0)),
                                  f(FormatSchutzleiterwid(0)),
                                  f(FormatIsolationswid(0, 0)),
                                  f(FormatAbleitstrom(0)),
                                  f(FormatStrom(0)),
                                  f(FormatStrom(0)),
                                  f(FormatStrom(0)),
                                  "nein",
                                  "",
                                  "",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "0701",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "nein",
                                  "0"});
    // Customer 1's three tests come before customer 2's, in device order, and nothing follows
    // row4.
    EXPECT_EQ(written(), header + row1 + row2 + row3 + row4);
}

// The all-tests export reads the join once, row by row, whatever form its values are in, and
// gives the bytes that exporting each shown test gives, one by one through the browser's own
// queries.
TEST_F(ExportTest, AllTestsReadInOneRunOfTheJoinGiveTheBytesOfEachShownTest) {
    Globals::ExportColumns.fill(true);
    // Customer 2 holds only nulls. Customer 3 has an SQL-escaped quote, characters beyond the code
    // page and a phone number in double quotes.
    db->Execute(QStringLiteral(
        "insert into \"Kunden.db\" (KundenNr, Name1, Name2, Name3, KdStr, KdLKZ, KdPLZ, KdOrt, Telefon, Fax) "
        "values (1, 'Müller & Söhne \"Elektro\"', 'Abt. Prüfung; Labor', null, 'Hauptstraße 1', 'D', "
        "'50667', 'Köln', '0221 123', ''), (2, null, null, null, null, null, null, null, null, null), "
        "(3, 'Zoë €uro™ ''Spezial''', '日本', 'a\"b;c', 'Weg 2', null, '', 'Öhringen', null, '+49 \"0\"')"));
    // Device 2 is all nulls, and device 5 of customer 3 has no test, so it adds no line to either
    // export.
    db->Execute(QStringLiteral(
        "insert into \"Prueflng.db\" (PrueflingNr, KundenNr, Bezeichnung, Typ, Inventarnummer, "
        "Fabrikationsnummer, Seriennummer, Barcode) values "
        "(1, 1, 'Bohrmaschine \"BM\"', 'BM; 2', 'INV-1', 'F1', 'S1', '4711'), "
        "(2, 1, null, null, null, null, null, null), (3, 2, 'Säge', '', '', '', '', ''), "
        "(4, 3, 'Lampe € 5', 'Typ \"X\"', null, null, null, '0815'), (5, 3, 'ohne Prüfung', '', '', '', '', "
        "'')"));
    // Test 2 is null in every column but its keys. Test 3 has an empty date and a note with a lone
    // LF and a lone CR. Tests 4 to 6 carry negative, zero and large measured values.
    db->Execute(QStringLiteral(
        "insert into \"Pruefung.db\" (PruefungsNr, PrueflingNr, Datum, \"GT-Seriennummer\", Grenzwertflags, "
        "Menueflags, Schutzklasse, Messablauf, Schutzleiterwid, Isolationswid, Ableitstrom, SchutzlStromL1N, "
        "SchutzlStromNL1, BeruehrungsstromL1N, BeruehrungsstromNL1, GrwSchutzleiterwid, GrwIsolationswid, "
        "GrwAbleitstrom, GrwSchutzleiterstrom, GrwBeruehrungsstrom, GrwSchnellabschaltung, "
        "Pruefungsergebnis, "
        "Notiz, Pruefer, Sichtpruef) values "
        "(1, 1, '2024-03-05', '0123456789', 1, 6, 1, 64, 150, 2500, 30, 40, 41, 5, 6, 300, 1000, 350, 50, "
        "25, "
        "1000, 1, 'Stecker \"lose\"; neu\r\nlöten', 'Meier', 1), "
        "(2, 1, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, "
        "null, "
        "null, null, null, null, null, null, null), "
        "(3, 2, '', '', 127, 93, 2, 9, 1001, 25000, 2001, 40, 41, 5, 6, -1, -1, -1, -1, -1, -1, 0, "
        "'Zeile 1\nZeile 2\rZeile 3;\"€\"', 'Prüfer Ä', -1), "
        "(4, 3, '1999-12-31', 'X', 0, 16, 3, 12, 0, 199, 0, 5000, 99999, 0, 0, 1000, 200, 2000, 1000, 1000, "
        "1000, 0, ' ', 'Schmidt', 0), "
        "(5, 4, '2000-02-29', '€', 0, 127, 0, 32, -5, 0, 4096, 4095, -2, 0, 0, 0, 0, 0, 0, 0, 0, 1, '', '', "
        "7), "
        "(6, 4, '2024-01-01', ';', 64, 66, 2, 2, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 1, "
        "'\"\"', '''', 1)"));
    // Counted by the trace callback below and checked after each all-tests export.
    int joins = 0; // runs of the all-tests join
    // Counts every statement whose SQL contains 'as M', the mark of the all-tests join. With
    // SQLITE_TRACE_STMT the prepared statement arrives as the third argument, and the callback's
    // return value is ignored.
    sqlite3_trace_v2(
        db->Handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* count, void* stmt, void*) {
            if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).contains("as M"))
                ++*static_cast<int*>(count);
            return 0;
        },
        &joins);
    toFile();
    browser->show();
    browser->BitBtn5->click();
    const QByteArray all = written();
    // The all-tests export runs the join exactly once for all six tests, not once per customer or
    // test.
    EXPECT_EQ(joins, 1);

    // The header is the first line up to and including its CR LF; no header name contains a line
    // break.
    const QByteArray header = all.left(all.indexOf("\r\n") + 2);
    QByteArray oneByOne = header;
    // Clicks first and then next on the navigator, once per record the query reports, and calls
    // body after each step. A query with no records, as for device 5, never calls body.
    const auto each = [](TDBNavigator* navigator, platform::TQuery* q, const std::function<void()>& body) {
        for (int i = 0; i < q->RecordCount(); ++i) {
            navigator->Button(i == 0 ? TNavigateBtn::nbFirst : TNavigateBtn::nbNext)->click();
            body();
        }
    };
    // The nesting walks every customer, each device shown for it and each test shown for that
    // device, exporting every test as the shown one.
    each(browser->DBNavigator1, browser->Query1, [&] {
        each(browser->DBNavigator2, browser->Query2, [&] {
            each(browser->DBNavigator3, browser->Query3, [&] {
                browser->BitBtn3->click();
                const QByteArray shown = written();
                EXPECT_TRUE(shown.startsWith(header));
                // Every shown export starts with the same header, so only its data lines are
                // appended.
                oneByOne += shown.mid(header.size());
            });
        });
    });
    EXPECT_EQ(all, oneByOne);
    EXPECT_EQ(all.count("\r\n"), 1 + 6 + 1); // the header, six tests and the line break of a note

    // A date with a blank before it is not in its own form.
    db->Execute(QStringLiteral("update \"Pruefung.db\" set Datum = ' ' || Datum where PruefungsNr = 6"));
    // The blank before test 6's date does not change the bytes, and the join runs once more,
    // bringing the count to 2.
    browser->BitBtn5->click();
    EXPECT_EQ(joins, 2);
    EXPECT_EQ(written(), all);
    EXPECT_TRUE(messages.empty());
    // Clears the trace before joins goes out of scope, since the callback writes through a pointer
    // to it.
    sqlite3_trace_v2(db->Handle(), 0, nullptr, nullptr);
}

// A file of another origin may declare a customer's text as a date: the all-tests export reads it
// as the browser does, and a date the browser cannot read ends both exports with the same words.
TEST_F(ExportTest, AllTestsReadAFileOfAnotherOriginAsTheBrowserReadsIt) {
    only({"Name1", "Name2", "Datum"});
    QString script = ProgramDatabaseSchema().script;
    // The replacement must hit exactly one declaration, so that the new database differs from the
    // program's own schema in Name1 alone.
    ASSERT_EQ(script.count(QStringLiteral("\"Name1\" VARCHAR(25)")), 1);
    script.replace(QStringLiteral("\"Name1\" VARCHAR(25)"), QStringLiteral("\"Name1\" DATE"));
    // The altered schema opens as a new database in the test folder and is made current. Assigning
    // db also sends the test's own statements to it.
    db = std::make_unique<platform::Database>(dir.filePath(QStringLiteral("Fremd.sqlite")),
                                              platform::TDatabaseSchema{1, script});
    platform::Database::SetCurrent(db.get());
    const int t = addTest(addDevice(addCustomer(QString()), QStringLiteral("D")));
    // Name1 now holds ISO text in a DATE column. Both exports write it as 06.03.2024, the same way
    // as the test date.
    db->Execute(QStringLiteral("update \"Kunden.db\" set Name1 = '2024-03-06', Name2 = 'Müller'"));
    toFile();
    browser->show();
    browser->BitBtn5->click();
    const QByteArray all = written();
    browser->BitBtn3->click();
    EXPECT_EQ(written(), all);
    EXPECT_EQ(all, "\"Name1\";\"Name2\";\"Datum\"\r\n\"06.03.2024\";\"M\xFCller\";\"05.03.2024\"\r\n");
    EXPECT_TRUE(messages.empty());

    // None of these texts is a valid date: a year with a leading minus, February 30, and year
    // zero.
    for (const char* date : {"-024-03-05", "2024-02-30", "0000-01-01"}) {
        db->Execute(QStringLiteral("update \"Pruefung.db\" set Datum = '%1' where PruefungsNr = %2")
                        .arg(QLatin1String(date))
                        .arg(t));
        // The browser is reopened, so the exports meet the changed date.
        browser->hide();
        browser->show();
        messages.clear();
        browser->BitBtn5->click();
        browser->BitBtn3->click();
        const QString refused =
            QStringLiteral("'%1' ist kein gültiges Datum für Feld 'Datum'.").arg(QLatin1String(date));
        // Both exports stop with the same refusal, and the file from the good export stays byte
        // for byte.
        EXPECT_EQ(messages, (std::vector<QString>{refused, refused}));
        EXPECT_EQ(written(), all);
    }
}

// Files beyond a size cannot grow, as on a full disk, while it lives. The program's application
// object keeps the signal of such a write from ending the program.
class FileSizeLimit {
public:
    // Lowers only the soft limit and leaves the hard limit as it was, so the destructor can raise
    // the soft limit back without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limits read in the constructor. Copying is deleted so that only one object
    // restores them, once.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
};

// An export that ends early, on a value it cannot read or on a write that fails after many
// lines, leaves an earlier file of the name byte for byte as it was, and no file of its own
// in the folder; without an earlier file it leaves none.
TEST_F(ExportTest, AnExportThatFailsHalfwayLeavesTheEarlierFileAsItWasAndNoFileOfItsOwn) {
    // PruefungsNr, Datum and Notiz are the columns the failing exports write.
    only({"PruefungsNr", "Datum", "Notiz"});
    const int d = addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D"));
    // Adds 3000 tests whose notes each hold a number zero-padded to 100 digits. The all-tests file
    // therefore runs far past 10000 bytes, and its write fails only after many lines.
    db->Execute(
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                       "insert into \"Pruefung.db\" (PrueflingNr, Datum, Notiz) "
                       "select %1, '2024-03-05', printf('Notiz %0100d', i) from n")
            .arg(d));
    // A folder of its own, so entries() sees every file the exports leave, hidden ones included.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("aus")));
    const QDir folder(dir.filePath(QStringLiteral("aus")));
    const QString target = folder.filePath(QStringLiteral("export.csv"));
    const QByteArray earlier = "\"alter\";\"Inhalt \xE4\"\r\n";
    // Gives a marker text when the target is missing, so a failed comparison shows that the file
    // is gone rather than empty.
    const auto contents = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(keine Datei)");
    };
    const auto entries = [&] {
        return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The earlier file is written and closed in this block, before any export runs.
        f.write(earlier);
    }
    Globals::ExportFile = 1;
    Globals::ExportFileName = target;
    browser->show();

    // A write fails after the first lines of either export have gone out.
    {
        // Each limit holds only inside its block. 10000 bytes lets the all-tests export write many
        // lines first, and 10 bytes stops the shown export within its header.
        FileSizeLimit full(10000);
        browser->BitBtn5->click();
    }
    {
        FileSizeLimit full(10);
        browser->BitBtn3->click();
    }
    // Both failures give the same text: the file's name, the size reason, and the note that the
    // earlier file is unchanged.
    ASSERT_EQ(messages.size(), 2u);
    for (const QString& m : messages)
        EXPECT_EQ(m, QStringLiteral("Fehler beim Schreiben der Datei \"") + target +
                         QStringLiteral("\": Die Datei überschreitet die zulässige Größe. "
                                        "Die bisherige Datei ist unverändert erhalten."))
            << m.toStdString();
    EXPECT_EQ(contents(), earlier);
    // Only the earlier file remains; neither export leaves a file of its own beside it.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("export.csv")});

    // Another program wrote the shown test's date as text of its own.
    db->Execute(QStringLiteral("update \"Pruefung.db\" set Datum = '09.12.2026' where PruefungsNr = "
                               "(select max(PruefungsNr) from \"Pruefung.db\")"));
    // The browser is reopened so both exports read the changed date.
    browser->hide();
    browser->show();
    messages.clear();
    browser->BitBtn5->click();
    browser->BitBtn3->click();
    ASSERT_EQ(messages.size(), 2u);
    for (const QString& m : messages)
        EXPECT_EQ(m, QStringLiteral("'09.12.2026' ist kein gültiges Datum für Feld 'Datum'."));
    EXPECT_EQ(contents(), earlier);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("export.csv")});

    // Without an earlier file, both exports still fail and leave the folder empty. The messages
    // are not cleared, so two more make four.
    ASSERT_TRUE(QFile::remove(target));
    browser->BitBtn5->click();
    browser->BitBtn3->click();
    EXPECT_EQ(messages.size(), 4u);
    EXPECT_TRUE(entries().isEmpty()) << entries().join(u' ').toStdString();
}

// A link is followed: the file it points to gets the export and keeps its permissions.
TEST_F(ExportTest, AnExportThroughALinkReplacesTheFileItPointsToAndKeepsItsPermissions) {
    // A one-column export so that the target's new bytes are short and easy to compare.
    only({"Name1"});
    addTest(addDevice(addCustomer(QStringLiteral("Kö")), QStringLiteral("D")));
    const QString real = dir.filePath(QStringLiteral("ziel.csv"));
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alter Inhalt, viel länger als der neue\r\n");
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    }
    // export.csv becomes a link with the relative target ziel.csv, which resolves in the link's
    // own folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("ziel.csv"), file()));
    toFile();
    browser->show();
    browser->BitBtn3->click();
    EXPECT_TRUE(messages.empty());
    // The link is still a link, so the export wrote through it rather than replacing it.
    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    QFile f(real);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The new content fully replaces the longer old content, with no old bytes left at its end.
    EXPECT_EQ(f.readAll(), "\"Name1\"\r\n\"K\xF6\"\r\n");
    // The User bits are masked out because Qt reports them for the current user, who owns the file
    // here. The owner and group bits must stay as set before.
    EXPECT_EQ(f.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Listing with System includes dangling links, so this also shows that no temporary file with
    // .csv in its name was left.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.csv*")}, QDir::AllEntries | QDir::System),
              (QStringList{QStringLiteral("export.csv"), QStringLiteral("ziel.csv")}));
}

// The database file and the files the engine keeps beside it are never an export's target, under
// no name and through no link: the export is refused and the database stays as it was.
TEST_F(ExportTest, AnExportOntoADatabaseFileOfTheProgramIsRefusedUnderEveryName) {
    only({"Name1"});
    addTest(addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D")));
    const QDir folder(dir.path());
    const QString database = folder.filePath(QStringLiteral("Pruefdaten.sqlite"));
    ASSERT_TRUE(folder.mkdir(QStringLiteral("unter")));
    // hart.csv is a hard link, the same file as the database under another name.
    ASSERT_EQ(::link(QFile::encodeName(database).constData(),
                     QFile::encodeName(folder.filePath(QStringLiteral("hart.csv"))).constData()),
              0);
    // weich.csv links to the database by absolute path, and j.csv links to the journal by relative
    // name, which need not exist.
    ASSERT_TRUE(QFile::link(database, folder.filePath(QStringLiteral("weich.csv"))));
    ASSERT_TRUE(
        QFile::link(QStringLiteral("Pruefdaten.sqlite-journal"), folder.filePath(QStringLiteral("j.csv"))));
    // The database and its -wal file are concatenated with a separator, so any change to either
    // shows. Both files are expected to exist.
    const auto bytes = [&] {
        QByteArray all;
        for (const char* companion : {"", "-wal"}) {
            QFile f(database + QLatin1String(companion));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << companion;
            all += f.readAll() + '|';
        }
        return all;
    };
    const QByteArray before = bytes();
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    toFile();
    browser->show();
    // The names reach the program's files by absolute and relative path, by a path through ..,
    // through a hard link and a symbolic link, as the -wal, -shm and -journal companions, and
    // through a link to the journal.
    for (const QString& name :
         {database, QDir::current().relativeFilePath(database),
          folder.filePath(QStringLiteral("unter/../Pruefdaten.sqlite")),
          folder.filePath(QStringLiteral("hart.csv")), folder.filePath(QStringLiteral("weich.csv")),
          database + QStringLiteral("-wal"), database + QStringLiteral("-shm"),
          database + QStringLiteral("-journal"), folder.filePath(QStringLiteral("j.csv"))}) {
        // Cleared per name, so each name must give exactly two refusals, one from each export.
        messages.clear();
        Globals::ExportFileName = name;
        browser->BitBtn5->click();
        browser->BitBtn3->click();
        const QString refusal =
            QStringLiteral("Die Datei \"") + name +
            QStringLiteral("\" gehört zur Datenbank des Programms und wird nicht als "
                           "Exportdatei überschrieben. Bitte wählen Sie einen anderen Dateinamen.");
        EXPECT_EQ(messages, std::vector<QString>({refusal, refusal})) << name.toStdString();
    }
    // Neither the database bytes nor the folder's entries changed under any of the names.
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), entries);
    // The program's own file in the working folder counts before it is open.
    EXPECT_TRUE(IsProgramDatabaseFile(QDir::current().filePath(QStringLiteral("Pruefdaten.sqlite-journal"))));
    // The database is still readable and holds its one customer.
    EXPECT_EQ(live("Kunden.db")->RecordCount(), 1);

    // The name alone in another folder is an ordinary file.
    messages.clear();
    // Same base name, but in another folder, so the shown export writes it normally.
    Globals::ExportFileName = folder.filePath(QStringLiteral("unter/Pruefdaten.sqlite"));
    browser->BitBtn3->click();
    EXPECT_TRUE(messages.empty());
    QFile f(Globals::ExportFileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "\"Name1\"\r\n\"K\"\r\n");
}

TEST_F(ExportTest, AFailedWriteIsReported) {
    only({"Name1", "Notiz"});
    const int d = addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D"));
    for (int i = 0; i < 3; ++i)
        addTest(d);
    Globals::ExportFile = 1;
    Globals::ExportFileName = QStringLiteral("/dev/full"); // takes no byte
    browser->show();
    // Both the all-tests and the shown export write to the device and report a failed write.
    browser->BitBtn5->click();
    browser->BitBtn3->click();
    ASSERT_EQ(messages.size(), 2u);
    for (const QString& m : messages)
        EXPECT_TRUE(m.startsWith(QStringLiteral("Fehler beim Schreiben der Datei \"/dev/full\"")))
            << m.toStdString();
    // A device is written, never replaced.
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile());
}

// Each way an export fails leaves one line in the program log with the text the user read: a file
// that cannot be made, a write that fails, a value the database cannot give.
TEST_F(ExportTest, EveryFailedExportIsInTheProgramLog) {
    only({"PruefungsNr", "Schutzklasse"});
    const int t = addTest(addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D")));
    std::vector<std::string> log;
    // setLogSink returns the previous sink. It is restored before the checks, so the lambda
    // capturing log never outlives it.
    const auto before = platform::setLogSink([&](const std::string& text) { log.push_back(text); });
    browser->show();
    Globals::ExportFile = 1;
    // Three failures in turn: a folder that does not exist, a device that takes no byte, and a
    // Schutzklasse that is no number.
    Globals::ExportFileName = dir.filePath(QStringLiteral("fehlt/export.csv"));
    browser->BitBtn5->click();
    Globals::ExportFileName = QStringLiteral("/dev/full");
    browser->BitBtn5->click();
    // Points the export back at the normal file, so the third failure comes only from the value.
    toFile();
    db->Execute(
        QStringLiteral("update \"Pruefung.db\" set Schutzklasse = 'II' where PruefungsNr = %1").arg(t));
    browser->BitBtn5->click();
    platform::setLogSink(before);

    ASSERT_EQ(messages.size(), 3u);
    ASSERT_EQ(log.size(), 3u);
    // Each log line is 'Fehlermeldung: ' followed by the user's message with its line breaks
    // turned into blanks, in the same order as the messages.
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i],
                  "Fehlermeldung: " + messages[i].replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
}

// Values stored in another form than their field's are read as the database layer reads them:
// a number stored as text is that number, a text that is no number ends the export with the
// engine's message, and the file of the export before stays as it was.
TEST_F(ExportTest, ValuesStoredInAnotherFormAreReadAsTheDatabaseReadsThem) {
    only({"PruefungsNr", "Schutzklasse", "Pruefungsergebnis"});
    const int d = addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D"));
    const int t1 = addTest(d);
    const int t2 = addTest(d);
    // Numbers stored as text with a leading blank: ' 2' is read as 2 and ' 0' as 0, so the result
    // column reads nein.
    db->Execute(QStringLiteral("update \"Pruefung.db\" set Schutzklasse = ' 2', Pruefungsergebnis = ' 0' "
                               "where PruefungsNr = %1")
                    .arg(t1));
    toFile();
    browser->show();
    browser->BitBtn5->click();
    EXPECT_TRUE(messages.empty());
    // t2 keeps what addTest stored, written as Schutzklasse 1 and result ja.
    const QByteArray before = "\"PruefungsNr\";\"Schutzklasse\";\"Pruefungsergebnis\"\r\n\"" +
                              QByteArray::number(t1) + "\";\"2\";\"nein\"\r\n\"" + QByteArray::number(t2) +
                              "\";\"1\";\"ja\"\r\n";
    EXPECT_EQ(written(), before);

    // 'II' is no number. The export stops with a message naming the value and leaves the previous
    // file as it was.
    db->Execute(
        QStringLiteral("update \"Pruefung.db\" set Schutzklasse = 'II' where PruefungsNr = %1").arg(t2));
    browser->BitBtn5->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("II"))) << messages[0].toStdString();
    EXPECT_EQ(written(), before);
}

// With no customers, devices or tests, the all-tests export still writes the header line.
TEST_F(ExportTest, EmptyDatabaseGivesTheHeaderOnly) {
    only({"Name1", "Notiz"});
    toFile();
    browser->show();
    browser->BitBtn5->click();
    EXPECT_EQ(written(), "\"Name1\";\"Notiz\"\r\n");
}

TEST_F(ExportTest, CancelledDialogOrEmptyConfiguredNameExportsNothingAndSaysNothing) {
    only({"Name1"});
    addTest(addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D")));
    browser->show();
    // A cancelled dialog ends both exports after they have asked: one request each, no file, no
    // message.
    saveAnswer = {false, QString()};
    browser->BitBtn5->click();
    browser->BitBtn3->click();
    EXPECT_EQ(saveRequests.size(), 2u);
    // With ExportFile set and no name configured, the shown export neither asks, so the count
    // stays 2, nor reports anything.
    Globals::ExportFile = 1;
    browser->BitBtn3->click();
    EXPECT_EQ(saveRequests.size(), 2u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.csv")}).isEmpty());
}

TEST_F(ExportTest, ConfiguredFileIsReplacedAndAFileThatCannotBeCreatedIsReported) {
    only({"Name1"});
    addTest(addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D")));
    toFile();
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The old content is longer than the new, so the expected bytes show a full replacement
        // rather than an overwrite in place.
        f.write("alter Inhalt, viel länger als der neue\r\n");
    }
    browser->show();
    browser->BitBtn3->click();
    EXPECT_EQ(written(), "\"Name1\"\r\n\"K\"\r\n");

    // A path in a missing folder and the path of a folder each fail when the file is created. Each
    // message's second line gives its own reason and advice.
    const QString bad = dir.filePath(QStringLiteral("fehlt/export.csv"));
    Globals::ExportFileName = bad;
    browser->BitBtn5->click();
    Globals::ExportFileName = dir.path();
    browser->BitBtn3->click();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], QStringLiteral("Die Datei \"") + bad +
                               QStringLiteral("\" kann nicht angelegt werden.\nDer Ordner existiert nicht. "
                                              "Bitte wählen Sie einen vorhandenen Ordner."));
    EXPECT_EQ(messages[1],
              QStringLiteral("Die Datei \"") + dir.path() +
                  QStringLiteral("\" kann nicht angelegt werden.\nDer Name ist der eines Ordners. "
                                 "Bitte geben Sie einen Dateinamen an."));
}

// In a folder the user may not write, the message says so and what to do, for a new file and for
// one there already. Root acts as user nobody in a child process.
TEST_F(ExportTest, AnExportIntoAFolderTheUserMayNotWriteSaysWhyAndWhatToDo) {
    const QString folder = dir.filePath(QStringLiteral("fremd"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("fremd")));
    const QString there = folder + QStringLiteral("/da.csv");
    {
        QFile f(there);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The existing file is read-only and its folder allows only reading and searching, so neither
    // a new file nor a write to da.csv is possible. The temporary folder is opened to 0755 so the
    // child can reach it.
    ASSERT_EQ(::chmod(QFile::encodeName(there).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // Calls TCsvExportFile::Create directly and returns its error text, or an empty string when
    // creation succeeds.
    const auto createError = [](const QString& name) {
        TCsvExportFile file;
        return file.Create(name) ? QString() : file.CreateErrorText();
    };
    // Root passes permission checks, so as root the call runs in a forked child that first drops
    // to an unprivileged group and user. The group goes first because after setuid the child could
    // no longer change it.
    const auto asUser = [&](const QString& name) {
        if (::geteuid() != 0)
            return createError(name);
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(1);
            // The child sends the text through the pipe and leaves with _exit, skipping the
            // destructors and exit handlers it shares with the parent. Exit code 1 marks a failed
            // drop or a short write.
            const QByteArray text = createError(name).toUtf8();
            ::_exit(::write(out[1], text.constData(), size_t(text.size())) == text.size() ? 0 : 1);
        }
        ::close(out[1]);
        // The parent has closed its write end, so read returns zero once the child has exited.
        QByteArray text;
        char block[512];
        for (ssize_t n; (n = ::read(out[0], block, sizeof block)) > 0;)
            text.append(block, n);
        ::close(out[0]);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        // A nonzero exit status means the text may be missing or incomplete.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return QString::fromUtf8(text);
    };
    const QString fresh = folder + QStringLiteral("/neu.csv");
    EXPECT_EQ(asUser(fresh),
              QStringLiteral("Die Datei \"") + fresh +
                  QStringLiteral("\" kann nicht angelegt werden.\nSie haben keine Schreibrechte für "
                                 "den Ordner. Bitte wählen Sie einen anderen Ordner oder lassen "
                                 "Sie sich Schreibrechte für den Ordner geben."));
    EXPECT_EQ(asUser(there),
              QStringLiteral("Die Datei \"") + there +
                  QStringLiteral("\" kann nicht angelegt werden.\nSie haben keine Schreibrechte für "
                                 "die vorhandene Datei. Bitte wählen Sie einen anderen Dateinamen "
                                 "oder lassen Sie sich Schreibrechte für die Datei geben."));
    // The folder is made writable again so the temporary folder can be removed afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
}

// The export's messages stand over the browser, also when another window has the focus, as when
// the save dialog has just closed and the window manager has not yet made the browser active.
TEST_F(ExportTest, TheExportsMessagesStandOverTheBrowser) {
    only({"Name1"});
    addTest(addDevice(addCustomer(QStringLiteral("K")), QStringLiteral("D")));
    browser->show();
    // Another window is activated, and events are processed for up to 100 rounds of 10 ms until it
    // is active. The exports then start while the browser is not the active window.
    QWidget other;
    other.setGeometry(600, 400, 100, 80);
    other.show();
    other.activateWindow();
    for (int i = 0; i < 100 && QApplication::activeWindow() != &other; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // An empty handler makes the export show real message boxes. The former handler is put back
    // afterwards.
    const auto before = platform::setMessageBoxHandler({});
    std::vector<QWidget*> owners;
    // The zero timer is queued before the click and fires inside the box's own event loop. It
    // records the box's parent and accepts the box so that the click returns.
    const auto ownerOfTheBox = [&](const std::function<void()>& click) {
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                owners.push_back(box->parentWidget());
                box->accept();
            }
        });
        click();
    };
    Globals::ExportFile = 1;
    Globals::ExportFileName = dir.filePath(QStringLiteral("fehlt/export.csv"));
    // A missing folder and a write to /dev/full give one box each, from the all-tests and the
    // shown export.
    ownerOfTheBox([&] { browser->BitBtn5->click(); });
    Globals::ExportFileName = QStringLiteral("/dev/full");
    ownerOfTheBox([&] { browser->BitBtn3->click(); });
    platform::setMessageBoxHandler(before);
    // Both boxes must have the browser as their parent, not the other window that was active.
    EXPECT_EQ(owners, (std::vector<QWidget*>{browser.get(), browser.get()}));
}

} // namespace
