#pragma once

#include <QString>
#include <stdexcept>

// The error type of every operation that can fail. Shown to the user as "Exception: " + message.
class LockwrenError : public std::runtime_error {
public:
    explicit LockwrenError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString& message() const { return m_message; }
    QString shown() const { return QStringLiteral("Exception: ") + m_message; }

private:
    QString m_message;
};

// The message of any exception, for console lines and toasts.
inline QString errorText(const std::exception& e) {
    if (auto* own = dynamic_cast<const LockwrenError*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}
