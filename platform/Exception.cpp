/*
 * Keeps the message together with its UTF-8 form, which what() returns.
 */
#include "platform/Exception.h"

#include <utility>

Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toStdString())
{ }

const char* Exception::what() const noexcept
{
    return m_utf8.c_str();
}
