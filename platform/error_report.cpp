/*
 * Shows failures in the program's error box after logging each one; guarded turns an exception
 * leaving its body into such a report.
 */
#include "platform/error_report.h"

#include "platform/log_sink.h"
#include "platform/message_box.h"

namespace platform {

void reportError(const std::exception& error, QWidget* owner) {
    reportError(error, owner, QString());
}

void reportError(const std::exception& error, QWidget* owner, const QString& next) {
    // An empty next adds nothing; otherwise it follows on its own line, in both log and box.
    const QString after = next.isEmpty() ? QString() : QLatin1Char('\n') + next;
    logShownFailure((logText(error) + after).toStdString());
    messageBox(owner, errorText(error) + after, MessageButtons::Ok, MessageIcon::Stop);
}

void reportError(const QString& text, QWidget* owner) {
    logShownFailure(text.toStdString());
    messageBox(text, MessageButtons::Ok, MessageIcon::Stop, owner);
}

// Only std::exception and its subclasses are caught; anything else leaves guarded.
bool guarded(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
}

} // namespace platform
