#include "ui/widgets/ProgramMain.h"

#include "platform/firebird/FbWorkingCopy.h"
#include "ui/widgets/ExceptionDisplay.h"
#include "ui/widgets/JapaneseTexts.h"
#include "ui/widgets/Prompter.h"

#include <QApplication>

int RunProgram(QApplication& application, const std::function<void(Prompter&)>& showAndRun)
{
    // What runs killed before left behind; nothing of a run still going.
    fb::ReclaimDeadWorkingCopies();
    UseJapanese(application);
    QtPrompter prompter;
    RunGuarded(prompter, nullptr, [&prompter, &showAndRun] { showAndRun(prompter); });
    return 0;
}
