#include "platform/error_report.h"

#include "platform/log_sink.h"
#include "platform/message_box.h"

namespace platform {

void reportError(const std::exception& error, QWidget* owner) {
    reportError(errorText(error), owner);
}

void reportError(const QString& text, QWidget* owner) {
    logShownFailure(text.toStdString());
    messageBox(text, MessageButtons::Ok, MessageIcon::Stop, owner);
}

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
