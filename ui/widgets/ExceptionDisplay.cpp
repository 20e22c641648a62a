/*
 * Turns a handler's exception into a message for the prompter's error box, adding a final period
 * when one is needed.
 */
#include "ui/widgets/ExceptionDisplay.h"

#include "platform/Exception.h"
#include "ui/widgets/Prompter.h"

#include <exception>

QString ExceptionDisplayText(const QString& message)
{
    // For "Saved", the last letter 's' is above '.', so the text becomes "Saved."; a message
    // ending in "." or "!" is kept as it is.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void RunGuarded(Prompter& prompter, QWidget* parent, const std::function<void()>& handler)
{
    QString message;
    try {
        handler();
        return;
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) { }
    try {
        prompter.Error(parent, ExceptionDisplayText(message));
    } catch (...) {
        // The box itself failed; there is nowhere left to show it.
    }
}
