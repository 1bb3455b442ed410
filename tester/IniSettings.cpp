/*
 * Loads and saves the program's configuration file: the main window's values and the program-wide
 * Globals in one set of keys, and the dialogs' window positions in another. Each function opens
 * its own platform::IniFile on the given name. The load functions report nothing about errors. The
 * save functions write every key and then return the result of commit, with its error text,
 * through finish. LoadIniSettings and SaveIniSettings name the same sections and keys in the same
 * order, so a value loaded and left unchanged is written back as it was held after loading,
 * including any narrowing done on load.
 */
#include "tester/IniSettings.h"

#include "platform/ini_file.h"
#include "tester/Globals.h"

#include <QCoreApplication>

namespace {

// Section names shared by the load and save functions, so both spell each section the same way.
const QString kPosition = QStringLiteral("Position");
const QString kInterface = QStringLiteral("Interface");
const QString kConfiguration = QStringLiteral("Configuration");
const QString kTiming = QStringLiteral("Timing");
const QString kExport = QStringLiteral("Export");

QString lineKey(const char* prefix, int line) {
    return QLatin1String(prefix) + QString::number(line);
}

// Commits the writes made to ini and returns commit's result. errorText, when given, receives the
// IniFile's error text whether or not the commit succeeded, so callers must test the return value
// rather than the text.
bool finish(platform::IniFile& ini, QString* errorText) {
    const bool ok = ini.commit();
    if (errorText)
        *errorText = ini.errorText();
    return ok;
}

} // namespace

// The platform layer derives the name from the executable's path as QCoreApplication reports it.
QString ProgramIniFileName() {
    return platform::iniPathForProgram(QCoreApplication::applicationFilePath());
}

// The file is written whole or not at all: every key a session can change is lost. The log files'
// names and the timings are only read, and the file keeps them.
QString SettingsNotSavedText(const QString& errorText) {
    // The file's own message comes first, then the fixed German explanation, joined by a point and
    // a line break.
    return errorText +
           QStringLiteral(
               ".\nNicht gespeichert sind die Änderungen dieser Sitzung an den Positionen der Fenster, "
               "der gewählten Schnittstelle, \"Hinweise ein/aus\", den Einstellungen (Prüfer, Zeilen "
               "des Prüfprotokolls, Wartungsintervall, Druckvorschau, Exportdatei und Exportfelder) "
               "und der zuletzt angezeigten Prüfung. Beim nächsten Start gelten die bisherigen "
               "Werte.\nAbhilfe: Geben Sie Ihrem Benutzer Schreibrechte für die Datei und ihren "
               "Ordner, und sorgen Sie für freien Platz auf dem Datenträger.");
}

// Port 3 gives "COM3".
QString PortPanelText(uint8_t port) {
    return QStringLiteral("COM") + QString::number(port);
}

// Each read hands the IniFile a default: the window's position keeps its current value, and the
// other values get fixed defaults such as port 1, hints on and a 365-day service interval.
void LoadIniSettings(const QString& iniFileName, MainWindowSettings& window) {
    using namespace Globals;
    const platform::IniFile ini(iniFileName);

    window.Left = ini.readInteger(kPosition, QStringLiteral("Left"), window.Left);
    window.Top = ini.readInteger(kPosition, QStringLiteral("Top"), window.Top);

    // The field is 8 bits wide; a larger number keeps its low byte.
    window.Port = static_cast<uint8_t>(ini.readInteger(kInterface, QStringLiteral("Port"), 1));
    window.BusLog = ini.readString(kInterface, QStringLiteral("BusLog"), QString());
    window.COMLog = ini.readString(kInterface, QStringLiteral("COMLog"), QString());
    window.PgmLog = ini.readString(kInterface, QStringLiteral("PgmLog"), QString());

    window.ShowHints = ini.readBool(kConfiguration, QStringLiteral("ShowHints"), true);
    Operator = ini.readString(kConfiguration, QStringLiteral("Operator"), QString());
    for (int i = TFiveLines::First; i <= TFiveLines::Last; ++i)
        TopLine[i] = ini.readString(kConfiguration, lineKey("TopLine", i), QString());
    for (int i = TFiveLines::First; i <= TFiveLines::Last; ++i)
        BottomLine[i] = ini.readString(kConfiguration, lineKey("BottomLine", i), QString());
    // A value outside 0 to MaxServiceInterv becomes 0. A file holding 4000 therefore loads as no
    // next test, and a later save writes 0.
    ServiceInterv =
        ServiceIntervalDays(ini.readInteger(kConfiguration, QStringLiteral("ServiceInterv"), 365));
    aktCheckNumber = ini.readInteger(kConfiguration, QStringLiteral("aktCheckNumber"), 0);
    Preview = ini.readBool(kConfiguration, QStringLiteral("Preview"), false);
    ExportFile = ini.readInteger(kConfiguration, QStringLiteral("ExportFile"), 0);
    ExportFileName = ini.readString(kConfiguration, QStringLiteral("ExportFileName"), QString());

    // The timings are stored exactly as read; Globals' accessor functions bound them where they
    // are used. For example, a negative MessageTimeOut reads as 0 through BusMsgTimeOut.
    MessageAnswerRAM = ini.readInteger(kTiming, QStringLiteral("MessageAnswerRAM"), 300);
    MessageAnswerReadEEPROM = ini.readInteger(kTiming, QStringLiteral("MessageAnswerReadEEPROM"), 800);
    MessageAnswerWriteEEPROM = ini.readInteger(kTiming, QStringLiteral("MessageAnswerWriteEEPROM"), 1200);
    MessageTimeOut = ini.readInteger(kTiming, QStringLiteral("MessageTimeOut"), 500);
    CharTimeOut = ini.readInteger(kTiming, QStringLiteral("CharTimeOut"), 100);
    RefreshTime = ini.readInteger(kTiming, QStringLiteral("RefreshTime"), 100);
    InActiveTime = ini.readInteger(kTiming, QStringLiteral("InActiveTime"), 15);
    window.SettingDelay = ini.readInteger(kTiming, QStringLiteral("SettingDelay"), 3);
    window.DlgDelay = ini.readInteger(kTiming, QStringLiteral("DlgDelay"), 50);

    // Each export column takes its key and default from ExportColumnTable at the same index, so
    // the table's order fixes which flag lands in which ExportColumns slot.
    for (int i = 0; i < ExportColumnCount; ++i) {
        const TExportColumn& column = ExportColumnTable[static_cast<size_t>(i)];
        ExportColumns[static_cast<size_t>(i)] =
            ini.readBool(kExport, QLatin1String(column.Key), column.Default);
    }
}

// Writes every key without condition. This includes the timings and log names, which go back with
// the values currently held in Globals and window.
bool SaveIniSettings(const QString& iniFileName, const MainWindowSettings& window, QString* errorText) {
    using namespace Globals;
    platform::IniFile ini(iniFileName);

    ini.writeInteger(kPosition, QStringLiteral("Left"), window.Left);
    ini.writeInteger(kPosition, QStringLiteral("Top"), window.Top);

    // Port is written as the 8-bit value held. A file entry of 257 is loaded as 1 and is saved as
    // 1.
    ini.writeInteger(kInterface, QStringLiteral("Port"), window.Port);
    ini.writeString(kInterface, QStringLiteral("BusLog"), window.BusLog);
    ini.writeString(kInterface, QStringLiteral("COMLog"), window.COMLog);
    ini.writeString(kInterface, QStringLiteral("PgmLog"), window.PgmLog);

    ini.writeBool(kConfiguration, QStringLiteral("ShowHints"), window.ShowHints);
    ini.writeString(kConfiguration, QStringLiteral("Operator"), Operator);
    for (int i = TFiveLines::First; i <= TFiveLines::Last; ++i)
        ini.writeString(kConfiguration, lineKey("TopLine", i), TopLine[i]);
    for (int i = TFiveLines::First; i <= TFiveLines::Last; ++i)
        ini.writeString(kConfiguration, lineKey("BottomLine", i), BottomLine[i]);
    ini.writeInteger(kConfiguration, QStringLiteral("ServiceInterv"), ServiceInterv);
    ini.writeInteger(kConfiguration, QStringLiteral("aktCheckNumber"), aktCheckNumber);
    ini.writeBool(kConfiguration, QStringLiteral("Preview"), Preview);
    ini.writeInteger(kConfiguration, QStringLiteral("ExportFile"), ExportFile);
    ini.writeString(kConfiguration, QStringLiteral("ExportFileName"), ExportFileName);

    ini.writeInteger(kTiming, QStringLiteral("MessageAnswerRAM"), MessageAnswerRAM);
    ini.writeInteger(kTiming, QStringLiteral("MessageAnswerReadEEPROM"), MessageAnswerReadEEPROM);
    ini.writeInteger(kTiming, QStringLiteral("MessageAnswerWriteEEPROM"), MessageAnswerWriteEEPROM);
    ini.writeInteger(kTiming, QStringLiteral("MessageTimeOut"), MessageTimeOut);
    ini.writeInteger(kTiming, QStringLiteral("CharTimeOut"), CharTimeOut);
    ini.writeInteger(kTiming, QStringLiteral("RefreshTime"), RefreshTime);
    ini.writeInteger(kTiming, QStringLiteral("InActiveTime"), InActiveTime);
    ini.writeInteger(kTiming, QStringLiteral("SettingDelay"), window.SettingDelay);
    ini.writeInteger(kTiming, QStringLiteral("DlgDelay"), window.DlgDelay);

    // Same table order as the load loop, so each flag returns to the key it came from.
    for (int i = 0; i < ExportColumnCount; ++i)
        ini.writeBool(kExport, QLatin1String(ExportColumnTable[static_cast<size_t>(i)].Key),
                      ExportColumns[static_cast<size_t>(i)]);

    return finish(ini, errorText);
}

// Only non-null keys are read, and each one keeps position's current value as its default. For
// PositionSections::Pruefling this reads Left, Top and Height from the section SelDevicePosition
// and leaves Width untouched. The section name itself is always used.
void LoadPosition(const QString& iniFileName, const PositionKeys& keys, WindowPosition& position) {
    const platform::IniFile ini(iniFileName);
    const QString section = QLatin1String(keys.Section);
    if (keys.Left)
        position.Left = ini.readInteger(section, QLatin1String(keys.Left), position.Left);
    if (keys.Top)
        position.Top = ini.readInteger(section, QLatin1String(keys.Top), position.Top);
    if (keys.Width)
        position.Width = ini.readInteger(section, QLatin1String(keys.Width), position.Width);
    if (keys.Height)
        position.Height = ini.readInteger(section, QLatin1String(keys.Height), position.Height);
}

// Writes only the non-null keys, so a dialog gets exactly the keys LoadPosition reads. The result
// and error text come from finish, as in SaveIniSettings.
bool SavePosition(const QString& iniFileName, const PositionKeys& keys, const WindowPosition& position,
                  QString* errorText) {
    platform::IniFile ini(iniFileName);
    const QString section = QLatin1String(keys.Section);
    if (keys.Left)
        ini.writeInteger(section, QLatin1String(keys.Left), position.Left);
    if (keys.Top)
        ini.writeInteger(section, QLatin1String(keys.Top), position.Top);
    if (keys.Width)
        ini.writeInteger(section, QLatin1String(keys.Width), position.Width);
    if (keys.Height)
        ini.writeInteger(section, QLatin1String(keys.Height), position.Height);
    return finish(ini, errorText);
}
