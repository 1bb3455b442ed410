/*
 * Drives platform::messageBox against real QMessageBox dialogs. messageBox blocks in the dialog's
 * own event loop, so each test first queues a zero-delay timer. The timer fires inside that loop,
 * inspects the box that is then the active modal widget, and closes it. The tests check the German
 * captions loaded by loadQtTranslation, the title, how pressed buttons map to MessageResult, which
 * widget becomes the box's parent, and that a handler set with setMessageBoxHandler replaces the
 * dialog and can query messageBoxOwner.
 */
#include "platform/message_box.h"
#include "platform/translation.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

namespace {

// What the timer saw of the box while it was open.
struct Seen {
    QString title;
    QStringList buttons;
};

// Shows a real box, reads it while it is open and presses the button captioned press.
platform::MessageResult answer(platform::MessageButtons buttons, const QString& press, Seen& seen) {
    // The by-reference captures stay valid because messageBox does not return before the box
    // closes, and the timer runs before that. A failing ASSERT_NE only leaves the lambda.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons << b->text();
            if (b->text() == press)
                target = b;
        }
        // When no caption matches press, reject() closes the box the way Escape would, so
        // messageBox still returns.
        if (target)
            target->click();
        else
            box->reject();
    });
    return platform::messageBox(QStringLiteral("Frage?"), buttons, platform::MessageIcon::Question);
}

} // namespace

TEST(MessageBoxTest, ButtonsSpeakQtsGermanAndAnswerAsPressed) {
    // The captions compared below come from the loaded Qt translation. "&Nein" and "&Ja" include
    // the mnemonic ampersand.
    ASSERT_TRUE(platform::loadQtTranslation());
    Seen yesNo;
    EXPECT_EQ(answer(platform::MessageButtons::YesNo, QStringLiteral("&Nein"), yesNo),
              platform::MessageResult::No);
    EXPECT_EQ(yesNo.title, QStringLiteral("Gerätetester"));
    EXPECT_TRUE(yesNo.buttons.contains(QStringLiteral("&Ja")));
    EXPECT_TRUE(yesNo.buttons.contains(QStringLiteral("&Nein")));

    Seen yes;
    EXPECT_EQ(answer(platform::MessageButtons::YesNo, QStringLiteral("&Ja"), yes),
              platform::MessageResult::Yes);

    Seen okCancel;
    EXPECT_EQ(answer(platform::MessageButtons::OkCancel, QStringLiteral("Abbrechen"), okCancel),
              platform::MessageResult::Cancel);
    EXPECT_TRUE(okCancel.buttons.contains(QStringLiteral("OK")));
}

TEST(MessageBoxTest, WithoutTheTranslationBoxesStillAnswer) {
    // Loading from a missing directory fails. The empty press matches no caption, so reject()
    // answers, and a box with only an OK button is expected to report Ok.
    EXPECT_FALSE(platform::loadQtTranslation(QStringLiteral("/nonexistent/translations")));
    Seen ok;
    EXPECT_EQ(answer(platform::MessageButtons::Ok, QString(), ok), platform::MessageResult::Ok);
    EXPECT_EQ(ok.buttons.size(), 1);
}

// A box stands over the window it belongs to: its owner's, else the modal window on top, which
// is the sure one while no window is active yet (after a dialog closed), else the active one.
TEST(MessageBoxTest, ABoxStandsOverItsOwnersWindowOrTheModalWindowOnTop) {
    // The parent is the top-level window of a given widget (inner leads to owner). With no widget
    // given and no active window, it is the application-modal dialog on top.
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.setGeometry(40, 40, 300, 200);
    QWidget owner;
    auto* inner = new QWidget(&owner);
    owner.setGeometry(400, 300, 200, 100);
    const auto ownerOfABox = [](QWidget* given) {
        QWidget* parent = nullptr;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                parent = box->parentWidget();
                box->accept();
            }
        });
        platform::messageBox(QStringLiteral("Hinweis"), platform::MessageButtons::Ok,
                             platform::MessageIcon::None, given);
        return parent;
    };
    EXPECT_EQ(ownerOfABox(inner), &owner);
    modal.show();
    // Clearing the active window reproduces the moment after a dialog has closed.
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(ownerOfABox(nullptr), &modal);
}

// A message stands over the window it belongs to, whichever is active, also over one that has
// just been hidden (the main window at the program's end); handlers learn that window too.
TEST(MessageBoxTest, BoxStandsOverItsOwner) {
    QWidget owner;
    owner.setGeometry(20, 30, 400, 260);
    QWidget other;
    other.setGeometry(500, 400, 200, 100);
    owner.show();
    other.show();
    other.activateWindow();
    // The second pass hides owner. The box must still take owner as its parent and be centred
    // inside owner's geometry, although other is the active window.
    for (const bool hidden : {false, true}) {
        owner.setVisible(!hidden);
        QRect box;
        QWidget* parent = nullptr;
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            box = shown->frameGeometry();
            parent = shown->parentWidget();
            shown->accept();
        });
        platform::messageBox(&owner, QStringLiteral("Meldung"), platform::MessageButtons::Ok,
                             platform::MessageIcon::None);
        EXPECT_EQ(parent, &owner) << hidden;
        EXPECT_TRUE(owner.geometry().contains(box.center())) << hidden;
    }

    QWidget* seen = nullptr;
    // setMessageBoxHandler returns the previous handler, which is restored after the call. While
    // the handler runs, messageBoxOwner reports the owner that was passed to messageBox.
    const auto before =
        platform::setMessageBoxHandler([&](const QString&, platform::MessageButtons, platform::MessageIcon) {
            seen = platform::messageBoxOwner();
            return platform::MessageResult::Ok;
        });
    platform::messageBox(&owner, QStringLiteral("Meldung"), platform::MessageButtons::Ok,
                         platform::MessageIcon::None);
    platform::setMessageBoxHandler(before);
    EXPECT_EQ(seen, &owner);
}
