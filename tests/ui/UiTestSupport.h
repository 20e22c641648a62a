#pragma once

#include "engine/Tldbdb.h"
#include "platform/shell/ProgramFolder.h"
#include "tests/support/RecordingPrompter.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestEnvironment.h"
#include "ui/UnitFormMain.h"
#include "ui/UrlOpener.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Failures show texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Shared by the main program's test programs (header only).
namespace uitest {

using namespace Qt::Literals::StringLiterals;
using testsupport::Box;
using testsupport::RecordingPrompter;

inline const QString kTitle = u"ブログ目次作成ソフト Kestrix"_s;

// A widget application titled as the program, with a temporary folder and settings of its own.
class UiEnvironment : public testsupport::WidgetTestEnvironment
{
public:
    UiEnvironment()
        : WidgetTestEnvironment("kestrix", kTitle)
    { }
    void SetUp() override
    {
        WidgetTestEnvironment::SetUp();
        QApplication::setApplicationName(kTitle);
    }
};

inline ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

inline QByteArray blogTypeIni(const QString& name, const QString& simpleText, const QString& help)
{
    return (u"[CONFIG]\nname="_s + name + u"\nhelp="_s + help + u"\nsimpletext="_s + simpleText
            + u"\n\n[SCRIPT]\nfile=x.js\n"_s)
        .toUtf8();
}

inline QByteArray templateIni(const QString& name, const QString& help, const QStringList& settings)
{
    QString text = u"[TEMPLATE]\nname="_s + name + u"\nexe=prog\nhelp="_s + help + u"\n\n[CONFIG]\n"_s;
    // The setting names are the values of the CONFIG section.
    for (qsizetype i = 0; i < settings.size(); ++i)
        text += u"item"_s + QString::number(i) + u'=' + settings[i] + u'\n';
    return text.toUtf8();
}

// Runs work on the next modal dialog once it is open (inside its own event loop).
template <typename Dialog>
void onNextDialog(std::function<void(Dialog&)> work)
{
    QTimer::singleShot(0, [work = std::move(work)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        work(*dialog);
    });
}

// A program folder of the test's own (db/KESTRIX.FDB from the build, two blog types, two templates)
// and the main window on it, started up through its event loop.
class MainWindowFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(u"program/db"_s);
        ASSERT_TRUE(
            QFile::copy(testsupport::programDir() + QStringLiteral("/db/KESTRIX.FDB"), program(u"db/KESTRIX.FDB"_s)));
        writeProgramFile(u"blog/a.ini"_s, blogTypeIni(u"ブログA"_s, u"Aの説明"_s, u"a.html"_s));
        writeProgramFile(u"blog/a.html"_s, "<html><body><p>help A</p><a href=\"b.html\">B</a></body></html>");
        writeProgramFile(u"blog/b.ini"_s, blogTypeIni(u"ブログB"_s, QString(), u"b.html"_s));
        writeProgramFile(u"blog/b.html"_s, "<html><body><p>help B</p></body></html>");
        writeProgramFile(u"template/t1.ini"_s, templateIni(u"テンプレート1"_s, u"t1.html"_s, {u"title"_s, u"color"_s}));
        writeProgramFile(u"template/t1.html"_s, "<html><body>template help 1</body></html>");
        writeProgramFile(u"template/t2.ini"_s, templateIni(u"テンプレート2"_s, u"t2.html"_s, {u"width"_s}));
        shell::SetProgramFolder(m_dir.filePath(u"program"_s));
    }
    void TearDown() override
    {
        form.reset();
        shell::SetProgramFolder(QString());
    }

    QString program(const QString& name) const { return m_dir.filePath(u"program/"_s + name); }

protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void writeProgramFile(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(program(name)).path());
        testsupport::writeFile(program(name), bytes);
    }

    // Builds the window and lets its start-up run.
    void startUp()
    {
        form = std::make_unique<TFormMain>(prompter);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Shows the window as the active one, where the keyboard reaches it.
    void showActive()
    {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    template <typename T>
    T* child(const char* name) const
    {
        T* found = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void trigger(const char* action) const { child<QAction>(action)->trigger(); }
    QStringList comboItems(const char* name) const
    {
        QStringList items;
        const auto* combo = child<QComboBox>(name);
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    // The category rows as "name|url".
    QStringList categoryRows() const
    {
        QStringList rows;
        const auto* list = child<QTreeWidget>("ListViewCategory");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1);
        return rows;
    }
    QStringList errors() const { return prompter.texts(u"error"_s); }
    // Triggers the action and closes its dialog once the run has ended; gives the dialog's log.
    template <typename Dialog>
    QStringList RunDownload(const char* action)
    {
        QStringList log;
        bool ownedByWindow = false;
        onNextDialog<Dialog>([&](Dialog& dialog) {
            ownedByWindow = dialog.parentWidget() == form.get();
            auto* poll = new QTimer(&dialog);
            QObject::connect(poll, &QTimer::timeout, &dialog, [&dialog, &log, poll] {
                auto* close = dialog.template findChild<QPushButton*>(u"BtnClose"_s);
                if (!close->isEnabled())
                    return;
                poll->stop();
                log = dialog.template findChild<QPlainTextEdit*>(u"Memo1"_s)->toPlainText().split(u'\n');
                close->click();
            });
            poll->start(10);
        });
        trigger(action);
        EXPECT_TRUE(ownedByWindow);
        return log;
    }

    QTemporaryDir m_dir;
    RecordingPrompter prompter;
    std::unique_ptr<TFormMain> form;
};

} // namespace uitest

namespace uitest {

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

// Puts the empty export database and the shipped one-page template (its file and its program) into the
// fixture's program folder; call before the window starts.
inline void installOnePageTemplate(const MainWindowFixture& fixture)
{
    const QString shipped = testsupport::programDir();
    QDir().mkpath(fixture.program(u"template/onepage"_s));
    for (const QString& name : {u"db/html.mdb"_s, u"template/onepage.ini"_s, u"template/onepage/kestrix-onepage"_s})
        ASSERT_TRUE(QFile::copy(shipped + u'/' + name, fixture.program(name))) << name.toStdString();
}

// Puts the shipped test blog type (its file and its script) into the fixture's program folder; call
// before the window starts.
inline void installTestBlogType(const MainWindowFixture& fixture)
{
    QDir().mkpath(fixture.program(u"blog"_s));
    for (const QString& name : {u"blog/test-blog.ini"_s, u"blog/test-blog.js"_s})
        ASSERT_TRUE(QFile::copy(testsupport::programDir() + u'/' + name, fixture.program(name))) << name.toStdString();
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
