#pragma once

#include "engine/Tappconfig.h"
#include "tests/support/HttpTestServer.h"

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The widgets need an application object, and the tests' main makes none.
namespace downloadtest {

class ApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (QApplication::instance() == nullptr)
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
        QApplication::setApplicationName(QStringLiteral("ブログ目次作成ソフト Kestrix"));
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[8] = "kestrix";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

inline ::testing::Environment* const g_application = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Runs action on the GUI thread the next time it processes its messages, as a user's click would;
// callable from the test server's thread while the GUI thread waits for a page.
inline void PostToGui(QWidget* target, std::function<void()> action)
{
    QMetaObject::invokeMethod(
        target,
        [target = QPointer<QWidget>(target), action = std::move(action)] {
            if (target)
                action();
        },
        Qt::QueuedConnection);
}

// Calls check every few milliseconds while a modal loop runs, until it returns true.
class Poll
{
public:
    explicit Poll(std::function<bool()> check)
        : m_check(std::move(check))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_check())
                m_timer.stop();
        });
        m_timer.start(10);
    }

private:
    std::function<bool()> m_check;
    QTimer m_timer;
};

template <typename T>
T* Child(QWidget& form, const char* name)
{
    T* child = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

inline QStringList LogLines(QWidget& form)
{
    return Child<QPlainTextEdit>(form, "Memo1")->toPlainText().split(u'\n');
}

// Shows the dialog modally and presses its close button once the run has ended; atEnd runs just before.
inline int ExecUntilEnded(QDialog& form, const std::function<void()>& atEnd = {})
{
    auto* close = Child<QPushButton>(form, "BtnClose");
    Poll closeWhenDone([&] {
        if (!close->isEnabled())
            return false;
        if (atEnd)
            atEnd();
        close->click();
        return true;
    });
    return form.exec();
}

// Turns the settings' proxy on, at the test server on 127.0.0.1 at port.
inline void UseProxyAt(quint16 port)
{
    TAppConfig* config = TAppConfig::GetInstance();
    config->SetUseProxy(true);
    config->SetProxyServer(QStringLiteral("127.0.0.1"));
    config->SetProxyPort(port);
}

// The targets of the requests that a server received, in order.
inline QStringList Targets(const testsupport::HttpTestServer& server)
{
    QStringList targets;
    for (const testsupport::RecordedRequest& request : server.requests())
        targets << QString::fromUtf8(request.target);
    return targets;
}

} // namespace downloadtest
