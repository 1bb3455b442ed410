/*
 * Checks what SetUpApplication sets up for a locale: bare window titles, German texts on Qt's
 * standard buttons, and the decimal separator in Globals. Also checks that
 * StartBesideAnotherProgram goes on only when the user answers Yes. Each test restores the global
 * state it changes.
 */
#include "app/EinstellungenDlg.h"
#include "app/Windows.h"
#include "platform/message_box.h"
#include "tester/Globals.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QWindow>

TEST(ApplicationTest, WindowTitlesAreTheirCaptionsAlone) {
    SetUpApplication(QLocale(QLocale::German, QLocale::Germany));
    TEinstellungenDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Einstellungen"));
    // The native window's title is checked too, since that is the title the window system shows.
    EXPECT_EQ(dialog.windowHandle()->title(), QStringLiteral("Einstellungen"));
    // Qt appends a display name of the program's own to every title it shows; with none set
    // the display name is the plain application name.
    const QString name = QCoreApplication::applicationName();
    // The test renames the application to show that the display name follows the name. It then
    // puts the old name back for later tests.
    QCoreApplication::setApplicationName(QStringLiteral("Probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Probe"));
    QCoreApplication::setApplicationName(name);
}

TEST(ApplicationTest, QtsDialogsSpeakGerman) {
    SetUpApplication(QLocale(QLocale::German, QLocale::Germany));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("&Nein"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Abbrechen"));
}

TEST(ApplicationTest, DecimalSeparatorComesFromTheLocale) {
    const QChar before = Globals::DecimalSeparator;
    SetUpApplication(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // FormatStrom shows 125 as 1.25 with the locale's separator: a point for the UK, a comma for
    // Austria.
    EXPECT_EQ(Globals::DecimalSeparator, u'.');
    EXPECT_EQ(FormatStrom(125), QStringLiteral("1.25"));
    SetUpApplication(QLocale(QLocale::German, QLocale::Austria));
    EXPECT_EQ(Globals::DecimalSeparator, u',');
    EXPECT_EQ(FormatStrom(125), QStringLiteral("1,25"));
    Globals::DecimalSeparator = before;
}

TEST(ApplicationTest, ASecondStartOnTheSameDatabaseGoesOnOnlyWhenTheUserSaysYes) {
    QString asked;
    platform::MessageResult answer = platform::MessageResult::No;
    // The handler records the question and returns the test's answer without showing a box. The
    // previous handler is put back at the end.
    const auto before = platform::setMessageBoxHandler(
        [&](const QString& text, platform::MessageButtons, platform::MessageIcon) {
            asked = text;
            return answer;
        });
    EXPECT_FALSE(StartBesideAnotherProgram(QStringLiteral("Pruefdaten.sqlite")));
    // The question names the database by its full path in the current directory.
    EXPECT_TRUE(asked.contains(QDir::current().filePath(QStringLiteral("Pruefdaten.sqlite"))));
    answer = platform::MessageResult::Yes;
    EXPECT_TRUE(StartBesideAnotherProgram(QStringLiteral("Pruefdaten.sqlite")));
    platform::setMessageBoxHandler(before);
}
