#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

// The script engine needs an application object, and the tests' main makes none.
namespace scripttest {

class CoreApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (QCoreApplication::instance() == nullptr)
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[8] = "kestrix";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

inline ::testing::Environment* const g_coreApplication
    = ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace scripttest
