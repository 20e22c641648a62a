/*
 * Turns readability of the termination-signal pipe into closing the window: each wakeup reads the
 * pipe, then closes any popup or modal dialog and retries every 50 ms until only the outermost
 * loop runs, then closes the window.
 */
#include "ui/widgets/CloseOnSignal.h"

#include "platform/firebird/FbSignals.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace {

// Ms between tries while a nested event loop still runs.
constexpr int kRetryMs = 50;

void closeWhenOutermost(const QPointer<QWidget>& window)
{
    if (window.isNull())
        return;
    // Above level 1 a nested exec is still running, so the window has to wait for it to return.
    if (QThread::currentThread()->loopLevel() > 1) {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        else if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        QTimer::singleShot(kRetryMs, window, [window] { closeWhenOutermost(window); });
        return;
    }
    window->close();
}

} // namespace

void CloseOnTerminationSignal(QWidget& window)
{
    const int fd = fb::TerminationSignalPipe();
    // A negative descriptor means there is no pipe, so nothing is watched.
    if (fd < 0)
        return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [fd, target = QPointer<QWidget>(&window)] {
        char bytes[16];
        while (::read(fd, bytes, sizeof bytes) > 0) { }
        closeWhenOutermost(target);
    });
}
