#pragma once

#include <QString>

#include <functional>

class ConverterPrompter;
class QWidget;

// The text of the application's error display: a "." is added when the last character comes after "."
// in code order (so also after a Japanese full stop).
QString ExceptionDisplayText(const QString& message);

// Runs a handler so that no exception crosses the event loop: Exception shows its message in the error
// box, std::exception its what() text, anything else an empty message.
void RunGuarded(ConverterPrompter& prompter, QWidget* parent, const std::function<void()>& handler);
