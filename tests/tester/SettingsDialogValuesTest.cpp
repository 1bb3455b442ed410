/*
 * Tests the values the settings dialog moves to and from Globals, along with its input helpers.
 * SettingsDialogValuesFromGlobals collects the globals into a TSettingsDialogValues.
 * StoreSettingsDialogValues writes them back and applies the rules for the export file choice. The
 * fixture gives each global a distinct value before each test. The free tests cover parsing and
 * range checks for the service interval, counting line breaks in the protocol memo, and placing
 * and captioning the 56 export check boxes.
 */
#include "tester/SettingsDialogValues.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct SettingsDialogValuesTest : ::testing::Test {
    // Each protocol line gets a different text, so a swapped or shifted index shows up. Every
    // export column starts switched on.
    void SetUp() override {
        for (int k = 1; k <= 5; ++k) {
            Globals::TopLine[k] = QStringLiteral("oben %1").arg(k);
            Globals::BottomLine[k] = QStringLiteral("unten %1").arg(k);
        }
        Globals::Operator = QStringLiteral("Meier");
        Globals::ServiceInterv = 365;
        Globals::Preview = false;
        Globals::ExportFile = 1;
        Globals::ExportFileName = QStringLiteral("/tmp/export.csv");
        Globals::ExportColumns.fill(true);
    }
};

TEST_F(SettingsDialogValuesTest, RoundTripKeepsEveryValue) {
    // Reading the globals into dialog values and storing them again unchanged must leave every
    // global as it was.
    StoreSettingsDialogValues(SettingsDialogValuesFromGlobals());
    EXPECT_EQ(Globals::TopLine[5], "oben 5");
    EXPECT_EQ(Globals::BottomLine[1], "unten 1");
    EXPECT_EQ(Globals::Operator, "Meier");
    EXPECT_EQ(Globals::ServiceInterv, 365);
    EXPECT_EQ(Globals::ExportFile, 1);
    EXPECT_EQ(Globals::ExportFileName, "/tmp/export.csv");
}

TEST_F(SettingsDialogValuesTest, EmptyFileNameMakesTheExportAsk) {
    TSettingsDialogValues v = SettingsDialogValuesFromGlobals();
    // An empty file name makes StoreSettingsDialogValues set ExportFile to 0, the asking mode,
    // even though the item said 1.
    v.ExportFileName.clear();
    StoreSettingsDialogValues(v);
    EXPECT_EQ(Globals::ExportFile, 0);
    EXPECT_TRUE(Globals::ExportFileName.isEmpty());
}

TEST_F(SettingsDialogValuesTest, FileNameWithAskingKeepsAsking) {
    TSettingsDialogValues v = SettingsDialogValuesFromGlobals();
    // Item 0 means asking. The typed name is still stored, but it does not switch the export to
    // that file.
    v.ExportFileItem = 0;
    v.ExportFileName = QStringLiteral("/tmp/neu.csv");
    StoreSettingsDialogValues(v);
    EXPECT_EQ(Globals::ExportFile, 0);
    EXPECT_EQ(Globals::ExportFileName, "/tmp/neu.csv");
}

TEST_F(SettingsDialogValuesTest, ExportFileValuesOutsideTheItemsShowTheNearestOrNone) {
    // Negative values map to no item (-1), and values above 1 map to the last item. For example, 2
    // gives 1.
    EXPECT_EQ(ExportFileItemOf(-5), -1);
    EXPECT_EQ(ExportFileItemOf(0), 0);
    EXPECT_EQ(ExportFileItemOf(1), 1);
    EXPECT_EQ(ExportFileItemOf(2), 1);
    // No item selected stays -1 after OK.
    Globals::ExportFile = -1;
    StoreSettingsDialogValues(SettingsDialogValuesFromGlobals());
    EXPECT_EQ(Globals::ExportFile, -1);
}

TEST_F(SettingsDialogValuesTest, ProtocolLinesAreFiveWhateverTheMemoHolds) {
    // TFiveLines is indexed from 1 to 5. Missing memo lines become empty, and lines after the
    // fifth are dropped.
    TFiveLines lines;
    TakeFiveLines(lines, {QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(lines[1], "a");
    EXPECT_EQ(lines[2], "b");
    EXPECT_TRUE(lines[3].isEmpty() && lines[4].isEmpty() && lines[5].isEmpty());
    // Seven lines come in, and only "1" to "5" are kept.
    TakeFiveLines(lines, QStringLiteral("1\n2\n3\n4\n5\n6\n7").split(u'\n'));
    EXPECT_EQ(lines[5], "5");
    // An empty list also clears lines left over from the previous call.
    TakeFiveLines(lines, QStringList());
    EXPECT_TRUE(lines[1].isEmpty());
    // Five empty lines come back as five empty lines.
    EXPECT_EQ(LinesOf(lines), QStringList(5, QString()));
}

TEST(ServiceInterval, ReadsTheNumberWithinTheTextAsTheIntegerEditDoes) {
    EXPECT_EQ(ParseServiceInterval(QStringLiteral("365")), 365);
    // Surrounding spaces and a leading sign are accepted. Text after the number, such as " Tage"
    // or "a", is ignored.
    EXPECT_EQ(ParseServiceInterval(QStringLiteral(" -7 ")), -7);
    EXPECT_EQ(ParseServiceInterval(QStringLiteral("0")), 0);
    EXPECT_EQ(ParseServiceInterval(QStringLiteral("+12")), 12);
    // The whole 32-bit signed range can be read. 2147483648 is one past the maximum, so it gives
    // no value.
    EXPECT_EQ(ParseServiceInterval(QStringLiteral("2147483647")), 2147483647);
    EXPECT_EQ(ParseServiceInterval(QStringLiteral("-2147483648")), INT32_MIN);
    EXPECT_EQ(ParseServiceInterval(QStringLiteral("12 Tage")), 12);
    EXPECT_EQ(ParseServiceInterval(QStringLiteral("12a")), 12);
    EXPECT_EQ(ParseServiceInterval(QStringLiteral("-30 Tage")), -30);
    // No number, or none that can be read: the dialog says so.
    for (const char* bad : {"", " ", "-", "abc", "ein Jahr", "1-2", "2147483648", "99999999999999999999"})
        EXPECT_FALSE(ParseServiceInterval(QString::fromLatin1(bad))) << bad;
}

TEST(ServiceInterval, OkTakesWholeDaysFromNoneToTenYears) {
    // Whole days from 0 to 3650 pass, and the empty string means no problem.
    for (const char* good : {"0", "1", "365", "3650", " 3650 ", "30 Tage"})
        EXPECT_EQ(ServiceIntervalProblem(QString::fromLatin1(good)), QString()) << good;
    // A readable number outside the range gets the range message. That includes "-30 Tage", which
    // is read as -30.
    for (const char* far : {"-5", "-1", "3651", "999999", "-30 Tage", "2147483647", "-2147483648"})
        EXPECT_EQ(ServiceIntervalProblem(QString::fromLatin1(far)), ServiceIntervalRangeMessage) << far;
    // Text that gives no number, including numbers too large for 32 bits, gets the general message
    // instead of the range message.
    for (const char* bad : {"", "ein Jahr", "2147483648"})
        EXPECT_EQ(ServiceIntervalProblem(QString::fromLatin1(bad)), ServiceIntervalMessage) << bad;
    EXPECT_EQ(
        ServiceIntervalRangeMessage,
        QStringLiteral("Das Wartungsintervall muss zwischen 0 und 3650 Tagen (zehn Jahren) liegen. Bei 0 "
                       "druckt das Prüfprotokoll keinen Termin für die nächste Prüfung."));
}

TEST(ProtocolLines, LineBreaksCountAsTheMemoMakesThem) {
    EXPECT_EQ(LineBreakCount(QString()), 0);
    // "\r\n" counts as one break and a lone "\r" as one more, so "a\nb\r\nc\rd" has 3.
    EXPECT_EQ(LineBreakCount(QStringLiteral("a\nb\r\nc\rd")), 3);
    EXPECT_EQ(
        LineBreakCount(QStringLiteral("a") + QChar(QChar::ParagraphSeparator) + QChar(QChar::LineSeparator)),
        2);
}

TEST(ExportCheckBoxes, EachColumnHasItsOwnBoxInTheDesignedGrid) {
    std::set<int> numbers;
    std::set<std::pair<int, int>> places;
    // Across all 56 columns, the box numbers must be distinct and run from 2 to 57. The positions
    // must also be distinct, and every top must lie between 192 and 368.
    for (int i = 0; i < ExportColumnCount; ++i) {
        const TExportCheckBoxPlace p = ExportCheckBoxPlace(i);
        numbers.insert(p.Number);
        places.insert({p.Left, p.Top});
        EXPECT_GE(p.Top, 192);
        EXPECT_LE(p.Top, 368);
    }
    EXPECT_EQ(numbers.size(), 56u);
    EXPECT_EQ(*numbers.begin(), 2);
    EXPECT_EQ(*numbers.rbegin(), 57);
    EXPECT_EQ(places.size(), 56u);

    // Column 23 takes box 57, so column 22 keeps 24 and column 24 goes on with 25. The numbers are
    // not a plain index plus 2.
    const TExportCheckBoxPlace sicht = ExportCheckBoxPlace(23);
    EXPECT_EQ(sicht.Number, 57);
    EXPECT_EQ(sicht.Left, 96);
    EXPECT_EQ(sicht.Top, 368);
    EXPECT_EQ(ExportCheckBoxPlace(22).Number, 24);
    EXPECT_EQ(ExportCheckBoxPlace(24).Number, 25);
    EXPECT_EQ(ExportCheckBoxPlace(24).Top, 192);
    // Columns 44 and 45 have different widths, so the width is part of each place and is not
    // shared by all boxes.
    EXPECT_EQ(ExportCheckBoxPlace(44).Width, 137); // CheckBox45
    EXPECT_EQ(ExportCheckBoxPlace(45).Width, 145); // CheckBox46
    EXPECT_EQ(ExportCheckBoxPlace(55).Number, 56);
    EXPECT_EQ(ExportCheckBoxPlace(55).Top, 304);
}

TEST(ExportCheckBoxes, CaptionsAreTheKeysButSichtpruefung) {
    // The caption is the column's INI key. Column 23 is the only one whose caption differs from
    // its key.
    EXPECT_EQ(ExportColumnCaption(0), "KundenNr");
    EXPECT_EQ(ExportColumnCaption(23), "Sichtprüfung");
    EXPECT_EQ(ExportColumnCaption(55), "Enables");
}

} // namespace
