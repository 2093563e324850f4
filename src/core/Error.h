#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The base of every error the system throws: it carries the text the user sees.
class Error : public std::exception {
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Raised when a running operation was cancelled through its CancelToken.
class CancelledError : public Error {
public:
    CancelledError() : Error(QStringLiteral("Cancelled.")) {}
};
