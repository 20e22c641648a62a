#pragma once

#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestEnvironment.h"
#include "ui/UrlOpener.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

// Shared by the desktop program's test programs (header only).
namespace uitest {

using namespace Qt::Literals::StringLiterals;

class UiEnvironment : public testsupport::WidgetTestEnvironment
{
public:
    UiEnvironment()
        : WidgetTestEnvironment("kestrix", QString())
    { }
};

inline ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// Records the URLs handed to the browser.
class RecordingUrlOpener : public TUrlOpener
{
public:
    void Open(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

// A template program (a shell script) that writes its working folder and its arguments, one "[...]"
// line each, into <its folder>/record once it has run.
inline void writeRecordingProgram(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    testsupport::writeFile(path,
                           "#!/bin/sh\n"
                           "{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > record.tmp\n"
                           "mv record.tmp record\n");
    ::chmod(QFile::encodeName(path).constData(), 0700);
}

// Waits for a file that a detached program writes; empty when it never comes.
inline QByteArray waitForFile(const QString& path, int milliseconds = 20000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!QFileInfo::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    return QFileInfo::exists(path) ? testsupport::readFile(path) : QByteArray();
}

} // namespace uitest
