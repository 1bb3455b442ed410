// The retrieval dialog of a second program on a database file (the first argument): it reads the
// list, says "bereit", takes the rows over when a line arrives on its input, writes each message
// it shows on a line of its own and ends with "fertig".
#include "platform/database.h"
#include "platform/message_box.h"
#include "records/DatenabrufDlg.h"
#include "records/ProgramDatabase.h"
#include "tests/support/FakeTesterLink.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    platform::Database db(QString::fromLocal8Bit(argv[1]), ProgramDatabaseSchema());
    platform::Database::SetCurrent(&db);
    platform::setMessageBoxHandler([](const QString& text, platform::MessageButtons buttons,
                                      platform::MessageIcon) {
        if (buttons == platform::MessageButtons::YesNo)
            return platform::MessageResult::Yes;
        std::printf("%s\n", QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8().constData());
        return platform::MessageResult::Ok;
    });
    FakeTesterLink link;
    link.connected = false;
    TDatenabrufDlg dlg(link, QString());
    dlg.setModal(true);
    dlg.show();
    QApplication::processEvents();
    std::printf("bereit %d\n", dlg.Query1->RecordCount());
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    dlg.BitBtn4->click();
    std::printf("fertig\n");
    std::fflush(stdout);
    dlg.done(0);
    return 0;
}
