/*
 * Tests IniFile, the settings-file reader and writer, and iniPathForProgram. Each fixture test
 * gets a fresh temporary directory with a path named prog.INI in it. A test seeds that path with
 * raw bytes, builds IniFile objects on it, reads and writes through them, and then compares the
 * file's exact bytes. Writes are staged in the object and reach disk through commit() or, as
 * several tests rely on, when the object is destroyed. The tests pin down defaults for missing or
 * malformed values, name matching, byte-for-byte keeping of untouched lines, encoding, and failure
 * reporting that leaves the existing file as it was.
 */
#include "platform/ini_file.h"
#include "tests/support/bound_user.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace platform;

namespace {

// Returns the file's raw bytes so tests can compare exactly what is on disk, line ends and
// encoding included.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Truncates any earlier content so each test controls the exact bytes. ASSERT_TRUE in a void
// helper only returns from this helper when it fails.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// QTemporaryDir deletes its directory with everything in it when the fixture is destroyed, so no
// prog.INI exists at the start of a test. dir must be declared before path, because path is
// initialised from it.
struct IniFileTest : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath("prog.INI");
};

} // namespace

// The last extension of the file name is replaced by .INI, and .INI is appended when the name has
// none. A dot inside a directory name (v1.2) or a leading dot of the name (.prog) is not treated
// as an extension.
TEST(IniPath, ReplacesTheProgramsExtension) {
    EXPECT_EQ(iniPathForProgram("build/geraetetester"), "build/geraetetester.INI");
    EXPECT_EQ(iniPathForProgram("/opt/gt/prog.exe"), "/opt/gt/prog.INI");
    EXPECT_EQ(iniPathForProgram("/opt/v1.2/prog"), "/opt/v1.2/prog.INI");
    EXPECT_EQ(iniPathForProgram("/opt/.prog"), "/opt/.prog.INI");
}

// parseInteger returns an optional. Surrounding blanks and one sign are accepted. Hex notations,
// trailing characters, fractions, a lone sign and anything outside the 32-bit range give no value
// rather than a clamped or wrapped one; for example, 2147483648 is INT32_MAX + 1 and is rejected.
TEST(IniParse, AcceptsOnlyDecimalIntegersInRange) {
    EXPECT_EQ(IniFile::parseInteger("365"), 365);
    EXPECT_EQ(IniFile::parseInteger(" -1 "), -1);
    EXPECT_EQ(IniFile::parseInteger("+7"), 7);
    EXPECT_EQ(IniFile::parseInteger("-2147483648"), INT32_MIN);
    EXPECT_EQ(IniFile::parseInteger("2147483647"), INT32_MAX);
    for (const char* bad : {"", "-", "+", "abc", "12abc", "0x10", "$1F", "1.5", "2147483648", "-2147483649",
                            "99999999999999999999"})
        EXPECT_FALSE(IniFile::parseInteger(bad).has_value()) << bad;
}

TEST_F(IniFileTest, MissingFileSectionKeyAndBadNumbersGiveDefaults) {
    {
        IniFile ini(path);
        EXPECT_EQ(ini.readString("Interface", "BusLog", "def"), "def");
        EXPECT_EQ(ini.readInteger("Timing", "CharTimeOut", 100), 100);
        EXPECT_TRUE(ini.readBool("Configuration", "ShowHints", true));
        // With no pending writes, commit succeeds without creating the file, as the check after
        // the block shows.
        EXPECT_TRUE(ini.commit()); // nothing written, nothing created
    }
    EXPECT_FALSE(QFileInfo::exists(path));

    // Each Timing value here fails parseInteger: letters, trailing letters, an empty value, and
    // Big, which is above INT32_MAX. So each readInteger below falls back to its default.
    writeBytes(path, "[Timing]\nCharTimeOut=abc\nDlgDelay=12abc\nEmpty=\nBig=99999999999\n"
                     "[Configuration]\nPreview=5\nShowHints=0\nOff=x\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger("Timing", "CharTimeOut", 100), 100);
    EXPECT_EQ(ini.readInteger("Timing", "DlgDelay", 50), 50);
    EXPECT_EQ(ini.readInteger("Timing", "Empty", 7), 7);
    EXPECT_EQ(ini.readInteger("Timing", "Big", 8), 8);
    EXPECT_EQ(ini.readString("Timing", "Empty", "def"), ""); // present but empty is no default
    EXPECT_EQ(ini.readInteger("Timing", "Missing", 9), 9);
    EXPECT_EQ(ini.readInteger("Nowhere", "CharTimeOut", 10), 10);
    // readBool reads any integer other than 0 as true (Preview=5) and 0 as false. A non-number
    // falls back to the default, so Off=x gives true only because the default passed is true.
    EXPECT_TRUE(ini.readBool("Configuration", "Preview", false));
    EXPECT_FALSE(ini.readBool("Configuration", "ShowHints", true));
    EXPECT_TRUE(ini.readBool("Configuration", "Off", true));
}

// Section and key names match without regard to case or surrounding blanks. An unquoted value is
// trimmed at both ends. Only the first '=' separates key from value, so Name1=a=b gives "a=b".
// Lines starting with ';' and CRLF line ends are read.
TEST_F(IniFileTest, NamesIgnoreCaseAndBlanksAndBothLineEndsRead) {
    writeBytes(path, "; comment\r\n  [ position ]  \r\n  LEFT  =  12  \r\ntop=-3\r\n\r\n[Interface]\r\n"
                     "BusLog = bus log.txt \r\nName1=a=b\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger("Position", "Left", 0), 12);
    EXPECT_EQ(ini.readInteger("POSITION", "Top", 0), -3);
    EXPECT_EQ(ini.readString("interface", "buslog", ""), "bus log.txt");
    EXPECT_EQ(ini.readString("Interface", "Name1", ""), "a=b");

    // A last line with no line end is still parsed.
    writeBytes(path, "[Position]\nLeft=5"); // no final line end
    IniFile lf(path);
    EXPECT_EQ(lf.readInteger("Position", "Left", 0), 5);
}

// The expected bytes set the write rules. A changed key is rewritten in its own line, keeping its
// indentation and the file's spelling ("LEFT", "[position]"). Writing a value that did not change
// leaves the line alone. A new key goes straight after the section's last key, ahead of the
// trailing comment and blank line. A new section is appended after one blank line. Added lines use
// the file's CRLF ends.
TEST_F(IniFileTest, WriteKeepsWhatItDidNotChange) {
    const QByteArray before = "; Einstellungen\r\n"
                              "[Fremd]\r\n"
                              "Wert = 1\r\n"
                              "\r\n"
                              "[position]\r\n"
                              "  LEFT = 10\r\n"
                              "Top=20\r\n"
                              "; unten\r\n"
                              "\r\n"
                              "[Andere]\r\n"
                              "x=y\r\n";
    writeBytes(path, before);
    {
        IniFile ini(path);
        ini.writeInteger("Position", "Left", 33);               // in place, spelling kept
        ini.writeInteger("Position", "Top", 20);                // unchanged
        ini.writeInteger("Position", "Width", 99);              // new: after the section's last key
        ini.writeString("Timing", "Neu", "v");                  // new section at the end
        EXPECT_EQ(ini.readInteger("Position", "Width", 0), 99); // own writes are seen before the commit
        EXPECT_TRUE(ini.commit()) << ini.errorText().toStdString();
    }
    EXPECT_EQ(readBytes(path), QByteArray("; Einstellungen\r\n"
                                          "[Fremd]\r\n"
                                          "Wert = 1\r\n"
                                          "\r\n"
                                          "[position]\r\n"
                                          "  LEFT = 33\r\n"
                                          "Top=20\r\n"
                                          "Width=99\r\n"
                                          "; unten\r\n"
                                          "\r\n"
                                          "[Andere]\r\n"
                                          "x=y\r\n"
                                          "\r\n"
                                          "[Timing]\r\n"
                                          "Neu=v\r\n"));
}

// first reads the file before second exists. second's write reaches the disk when second is
// destroyed. The check then expects first's commit to keep MessmodLeft, a key written after first
// read the file, while adding its own Left.
TEST_F(IniFileTest, ObjectsWritingInTurnKeepEachOthersKeys) {
    IniFile first(path);
    EXPECT_EQ(first.readInteger("Position", "Left", 1), 1); // reads the file before the other writes
    {
        IniFile second(path);
        second.writeInteger("Position", "MessmodLeft", 7);
    } // released: in the file now
    first.writeInteger("Position", "Left", 2);
    ASSERT_TRUE(first.commit());
    IniFile check(path);
    EXPECT_EQ(check.readInteger("Position", "MessmodLeft", 0), 7);
    EXPECT_EQ(check.readInteger("Position", "Left", 0), 2);
}

// Each CR and LF inside a value is written as a blank, so "\r\n" becomes two blanks. The embedded
// "[Timing]" therefore never starts a section, and MessageTimeOut keeps its default. writeBool
// stores true as "1". Both writes reach the file through the destructor.
TEST_F(IniFileTest, ValuesCannotBreakTheFile) {
    {
        IniFile ini(path);
        ini.writeString("Configuration", "TopLine1", "Firma\r\n[Timing]\nMessageTimeOut=-5");
        ini.writeBool("Configuration", "Preview", true);
    }
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Configuration", "TopLine1", ""), "Firma  [Timing] MessageTimeOut=-5");
    EXPECT_EQ(ini.readInteger("Timing", "MessageTimeOut", 500), 500);
    EXPECT_EQ(ini.readString("Configuration", "Preview", ""), "1");
}

// A file without a byte-order mark, written in Windows-1252, is decoded as such. Any write
// re-encodes the whole file as UTF-8 and keeps its LF line ends. A file that begins with the UTF-8
// byte-order mark is read as UTF-8.
TEST_F(IniFileTest, Windows1252IsReadAndUtf8Written) {
    writeBytes(path, "[Configuration]\nOperator=M\xFC"
                     "ller \x80 \x84x\x93\n");
    {
        IniFile ini(path);
        EXPECT_EQ(ini.readString("Configuration", "Operator", ""), QString::fromUtf8("Müller € „x“"));
        ini.writeInteger("Configuration", "ServiceInterv", 365);
    }
    EXPECT_EQ(readBytes(path),
              QByteArray("[Configuration]\nOperator=M\xC3\xBCller \xE2\x82\xAC \xE2\x80\x9Ex\xE2\x80\x9C\n"
                         "ServiceInterv=365\n"));

    writeBytes(path, "\xEF\xBB\xBF[Configuration]\nOperator=\xC3\xBC\n");
    IniFile utf8(path);
    EXPECT_EQ(utf8.readString("Configuration", "Operator", ""), QString::fromUtf8("ü"));
}

TEST_F(IniFileTest, FailedWriteIsReportedAndLeavesTheOldFile) {
    // The parent directory "fehlt" does not exist, so the file cannot be created there.
    const QString missingDir = dir.filePath("fehlt/prog.INI");
    IniFile nowhere(missingDir);
    nowhere.writeInteger("Position", "Left", 1);
    EXPECT_FALSE(nowhere.commit());
    // The error text names the absolute path even though the object was given a path inside the
    // temporary directory.
    EXPECT_EQ(nowhere.errorText(),
              "In " + QFileInfo(missingDir).absoluteFilePath() + " kann nicht geschrieben werden");
    // A failed commit keeps the staged writes as pending.
    EXPECT_TRUE(nowhere.hasPendingWrites());

    // A folder in the file's place can be neither read nor replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir("prog.INI"));
    IniFile folder(path);
    folder.writeInteger("Position", "Left", 1);
    EXPECT_FALSE(folder.commit());
    // The directory standing at the file's path is still there after the failed commit.
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// A file its user may not write is not replaced, even where the folder would let a new file take
// its name: that would change what the file is (its owner, its mode).
TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced) {
    writeBytes(path, "[Position]\nLeft=1\n");
    // The file becomes read-only for everyone, while the directory is writable and searchable for
    // everyone. The directory would therefore let a replacement file be created under the same
    // name.
    const auto all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path, all));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), all | QFile::WriteOwner | QFile::WriteGroup |
                                                      QFile::WriteOther | QFile::ExeOwner | QFile::ExeGroup |
                                                      QFile::ExeOther));
    bool readable = false;
    bool committed = true;
    QString error;
    // asBoundUser runs the lambda as another user and returns false when there is none, in which
    // case the test is skipped. Results are copied out through the captured references.
    const bool ran = asBoundUser([&] {
        readable = QFile(path).open(QIODevice::ReadOnly);
        IniFile ini(path);
        ini.writeInteger("Position", "Left", 2);
        committed = ini.commit();
        error = ini.errorText();
    });
    if (!ran)
        GTEST_SKIP() << "no other user to act as";
    // The other user can open the file, so the failed commit is down to write permission alone.
    ASSERT_TRUE(readable) << "the other user must reach the file";
    EXPECT_FALSE(committed);
    EXPECT_EQ(error, "In " + QFileInfo(path).absoluteFilePath() + " kann nicht geschrieben werden");
    // The file's bytes are unchanged after the refused commit.
    EXPECT_EQ(readBytes(path), QByteArray("[Position]\nLeft=1\n"));
}

namespace {

// Loads every value of the keys named, writes each back as it was read and saves: what the
// program does at each start and end.
void loadAndSave(const QString& path, const std::vector<std::pair<QString, QString>>& keys) {
    IniFile ini(path);
    std::vector<QString> values;
    for (const auto& [section, key] : keys)
        values.push_back(ini.readString(section, key, QString()));
    for (size_t i = 0; i < keys.size(); ++i)
        ini.writeString(keys[i].first, keys[i].second, values[i]);
    ASSERT_TRUE(ini.commit()) << ini.errorText().toStdString();
}

} // namespace

// Values with leading or trailing blanks, quotes, or nothing but blanks must read back exactly as
// written. Three further load-and-save cycles must not change a single byte of the file. The first
// block's writes reach the file through the destructor.
TEST_F(IniFileTest, ValueStartingWithBlanksKeepsThemAndSavingAgainChangesNoByte) {
    {
        IniFile ini(path);
        ini.writeString("Configuration", "TopLine1", "   eingerückt");
        ini.writeString("Configuration", "TopLine2", "hinten  ");
        ini.writeString("Configuration", "TopLine3", "\"in Anführungszeichen\"");
        ini.writeString("Configuration", "TopLine4", "  ");
    }
    const std::vector<std::pair<QString, QString>> keys{{"Configuration", "TopLine1"},
                                                        {"Configuration", "TopLine2"},
                                                        {"Configuration", "TopLine3"},
                                                        {"Configuration", "TopLine4"}};
    const QByteArray first = readBytes(path);
    for (int save = 1; save <= 3; ++save) {
        loadAndSave(path, keys);
        EXPECT_EQ(readBytes(path), first) << "save " << save;
    }
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Configuration", "TopLine1", ""), "   eingerückt");
    EXPECT_EQ(ini.readString("Configuration", "TopLine2", ""), "hinten  ");
    EXPECT_EQ(ini.readString("Configuration", "TopLine3", ""), "\"in Anführungszeichen\"");
    EXPECT_EQ(ini.readString("Configuration", "TopLine4", ""), "  ");
}

// Files with stray CRs before a line end (\r\r\n, \r\r\r\n) or with LF and CRLF lines mixed are
// saved with every value written back unchanged. The first save must equal the original bytes and
// a second save must equal the first. Top=20\r\r\n must still parse as 20.
TEST_F(IniFileTest, SavingTwiceKeepsStrayCarriageReturnsAndMixedLineEnds) {
    const std::vector<std::pair<QString, QString>> keys{
        {"Position", "Left"}, {"Position", "Top"}, {"Configuration", "Operator"}};
    const QByteArray lfWithStrayCr = "[Position]\nLeft=10\r\nTop=20\r\r\n; Notiz\r\r\r\n"
                                     "[Configuration]\nOperator=Hans\n";
    const QByteArray mixed = "[Position]\r\nLeft=10\nTop=20\r\n\r\n[Configuration]\n"
                             "Operator=  Hans Prüfer\r\r\n; Ende\n";
    for (const QByteArray& before : {lfWithStrayCr, mixed}) {
        writeBytes(path, before);
        loadAndSave(path, keys);
        const QByteArray once = readBytes(path);
        loadAndSave(path, keys);
        EXPECT_EQ(readBytes(path), once) << before.toStdString();
        EXPECT_EQ(once, before) << before.toStdString(); // nothing was changed, so nothing moves
        IniFile ini(path);
        EXPECT_EQ(ini.readInteger("Position", "Top", 0), 20);
    }
}
