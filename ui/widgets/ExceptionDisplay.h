#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

class Prompter;
class QWidget;

// The text of the application's error display: a "." is added when the last character comes after "."
// in code order (so also after a Japanese full stop).
QString ExceptionDisplayText(const QString& message);

// Runs a handler so that no exception crosses the event loop: Exception shows its message in the error
// box, std::exception its what() text, anything else an empty message.
void RunGuarded(Prompter& prompter, QWidget* parent, const std::function<void()>& handler);

// Connects a signal to a handler that runs through the guard; the signal's arguments are dropped.
template <typename Sender, typename Signal>
QMetaObject::Connection ConnectGuarded(Sender* sender, Signal signal, QWidget* window, Prompter& prompter,
                                       std::function<void()> handler)
{
    return QObject::connect(sender, signal, window, [&prompter, window, handler = std::move(handler)] {
        RunGuarded(prompter, window, handler);
    });
}
