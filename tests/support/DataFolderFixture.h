#pragma once

#include "platform/shell/ProgramFolder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

// A temporary program folder with one data folder (blog/, template/) that the program folder points to while the
// test runs (header only: used by test programs).
class DataFolderFixture : public ::testing::Test
{
protected:
    explicit DataFolderFixture(const char* folder)
        : m_name(QString::fromLatin1(folder))
    { }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(m_name);
        ASSERT_TRUE(QDir().mkdir(m_folder));
        shell::SetProgramFolder(m_dir.path());
    }
    void TearDown() override { shell::SetProgramFolder(QString()); }
    QString At(const QString& name) const { return m_folder + u'/' + name; }
    // Writes a file below the data folder, making its folders.
    void Write(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(At(name)).path());
        writeFile(At(name), bytes);
    }
    template <typename List>
    static QStringList Names(const List& items)
    {
        QStringList names;
        for (const auto& item : items)
            names.append(item.GetName());
        return names;
    }

    QTemporaryDir m_dir;
    QString m_name;
    QString m_folder;
};

} // namespace testsupport
