#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

class QWidget;

namespace platform {

// A failure whose text is meant for the user: a German sentence, shown as it is. Defined in
// the header, so that the layers below the error box (the database) throw it without the box.
// The detail (another component's own words, in English) is for the program log alone; what()
// holds both.
class EUserError : public std::runtime_error {
public:
    explicit EUserError(const QString& message, const QString& detail = QString())
        : std::runtime_error(withDetail(message, detail).toStdString()), message_(message), detail_(detail) {}
    QString Message() const { return message_; }
    QString Detail() const { return detail_; }

private:
    static QString withDetail(const QString& message, const QString& detail) {
        return detail.isEmpty() ? message : message + QLatin1Char('\n') + detail;
    }

    QString message_;
    QString detail_;
};

// The text a failure gives the user: a user error's message, else what().
inline QString errorText(const std::exception& error) {
    const auto* user = dynamic_cast<const EUserError*>(&error);
    return user ? user->Message() : QString::fromUtf8(error.what());
}

// What the user is not shown of a failure: a user error's detail, else nothing.
inline QString detailOf(const std::exception& error) {
    const auto* user = dynamic_cast<const EUserError*>(&error);
    return user ? user->Detail() : QString();
}

// What the program log keeps of a failure: its text for the user and the detail besides.
inline QString logText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Shows a failure the user must know of: the program's error box with errorText(error), over
// owner's window (see messageBox). The program log keeps it as one line, with the detail.
void reportError(const std::exception& error, QWidget* owner = nullptr);
// The same with next (what became of the user's input, what to do) after the failure's text.
void reportError(const std::exception& error, QWidget* owner, const QString& next);
// The same for a failure known by its text alone.
void reportError(const QString& text, QWidget* owner = nullptr);

// Runs body so that no exception leaves it: one that does is shown by reportError. False then.
bool guarded(const std::function<void()>& body);

} // namespace platform
