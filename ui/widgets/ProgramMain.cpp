#include "ui/widgets/ProgramMain.h"

#include "ui/widgets/ExceptionDisplay.h"
#include "ui/widgets/Prompter.h"
#include "ui/widgets/QtTranslation.h"

#include <QApplication>

int RunProgram(QApplication& application, const std::function<void(Prompter&)>& showAndRun)
{
    LoadQtTranslation(application);
    QtPrompter prompter;
    RunGuarded(prompter, nullptr, [&prompter, &showAndRun] { showAndRun(prompter); });
    return 0;
}
