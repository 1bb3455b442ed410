/*
 * Shows modal message boxes and plays the warning sound, each of which a handler can replace; the
 * handlers and the current owner live in function-local statics made on first use. messageBox
 * picks the window, records it as the current owner for exactly the length of the call, then asks
 * the handler if one is set, else builds a real QMessageBox. Nested calls stack correctly because
 * each call restores the owner it found.
 */
#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>

#include <utility>

namespace platform {

namespace {

MessageBoxHandler& handler() {
    static MessageBoxHandler h;
    return h;
}

QPointer<QWidget>& currentOwner() {
    static QPointer<QWidget> owner;
    return owner;
}

BeepHandler& beepHandler() {
    static BeepHandler h;
    return h;
}

MessageResult showReal(QWidget* owner, const QString& text, MessageButtons buttons, MessageIcon icon) {
    QMessageBox box(owner);
    box.setWindowTitle(messageCaption());
    box.setText(text);
    switch (icon) {
    case MessageIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MessageIcon::Warning:
    case MessageIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    switch (buttons) {
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MessageButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return MessageResult::Ok;
    case QMessageBox::Yes:
        return MessageResult::Yes;
    case QMessageBox::No:
        return MessageResult::No;
    default:
        // Reached when the box closed without a standard button, e.g. through the window's close
        // button: YesNo gives No, Ok gives Ok, OkCancel gives Cancel.
        return buttons == MessageButtons::YesNo
                   ? MessageResult::No
                   : (buttons == MessageButtons::Ok ? MessageResult::Ok : MessageResult::Cancel);
    }
}

} // namespace

MessageResult messageBox(const QString& text, MessageButtons buttons, MessageIcon icon) {
    return messageBox(nullptr, text, buttons, icon);
}

MessageResult messageBox(QWidget* owner, const QString& text, MessageButtons buttons, MessageIcon icon) {
    // activeWindow may be null, in which case the box has no parent and messageBoxOwner reports
    // null.
    QWidget* over = owner ? owner : QApplication::activeWindow();
    // A box shown from within another's handler stands over its own window.
    QPointer<QWidget>& current = currentOwner();
    // The owner found on entry is kept so that the guard can put it back on every exit, also when
    // the handler throws.
    const QPointer<QWidget> before = current;
    current = over;
    const auto restore = qScopeGuard([&] { current = before; });
    if (handler())
        return handler()(text, buttons, icon);
    return showReal(over, text, buttons, icon);
}

QWidget* messageBoxOwner() {
    return currentOwner();
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler h) {
    // The old handler is moved out before the new one goes in, so the caller gets the previous one
    // back (possibly empty) and can restore it later.
    MessageBoxHandler before = std::move(handler());
    handler() = std::move(h);
    return before;
}

void beep() {
    // An empty std::function tests false, so clearing the handler brings QApplication::beep back.
    if (beepHandler())
        beepHandler()();
    else
        QApplication::beep();
}

BeepHandler setBeepHandler(BeepHandler h) {
    BeepHandler before = std::move(beepHandler());
    beepHandler() = std::move(h);
    return before;
}

} // namespace platform
