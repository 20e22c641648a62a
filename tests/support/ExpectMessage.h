#pragma once

#include "platform/Exception.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

// Expects action to raise Exception with exactly message (header only: used by test programs).
inline void expectMessage(const std::function<void()>& action, const QString& message)
{
    try {
        action();
        ADD_FAILURE() << "no error, expected " << message.toStdString();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().toStdString(), message.toStdString());
    }
}

} // namespace testsupport
