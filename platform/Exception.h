#pragma once

#include <QString>

#include <exception>
#include <string>

// The one error type of the system: a message text, mostly Japanese, shown as it stands.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);

    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override;

private:
    QString m_message;
    std::string m_utf8;
};
