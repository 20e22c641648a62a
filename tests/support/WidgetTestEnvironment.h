#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace testsupport {

// A widget application, and a temporary folder and a settings folder of this test program's own, so
// that the private temporary files can be counted and no user's settings are read (header only: for
// the test programs of the windows).
class WidgetTestEnvironment : public ::testing::Environment
{
public:
    WidgetTestEnvironment(const char* programName, QString displayName)
        : m_name(programName)
        , m_displayName(std::move(displayName))
    { }

    void SetUp() override
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_tmp->isValid());
        ::setenv("TMPDIR", QFile::encodeName(m_tmp->path()).constData(), 1);
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()).constData(), 1);
        if (QApplication::instance() == nullptr)
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
        if (!m_displayName.isEmpty())
            QApplication::setApplicationDisplayName(m_displayName);
    }
    void TearDown() override
    {
        m_app.reset();
        m_tmp.reset();
    }

    static QString configFolder() { return QDir::tempPath() + QStringLiteral("/config"); }

private:
    std::string m_name;
    QString m_displayName;
    int m_argc = 1;
    char* m_argv[2] = {m_name.data(), nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<QTemporaryDir> m_tmp;
};

} // namespace testsupport
