#pragma once

#include <functional>

class Prompter;
class QApplication;

// The body of both programs' main: the working copies of dead runs reclaimed, Japanese texts and locale, the real
// prompter, and the one catch-all around building the window and running the event loop (an error shows in the error
// box). Returns 0.
int RunProgram(QApplication& application, const std::function<void(Prompter&)>& showAndRun);
