#include "ui/UnitFormMain.h"
#include "ui/widgets/CloseOnSignal.h"
#include "ui/widgets/ProgramMain.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The caption, the settings path and the user agent follow the title; the arguments are ignored.
    QApplication::setApplicationName(u"ブログ目次作成ソフト Kestrix"_s);
    QApplication::setApplicationDisplayName(u"ブログ目次作成ソフト Kestrix"_s);
    return RunProgram(application, [](Prompter& prompter) {
        TFormMain form(prompter);
        // A logout or a kill ends the program as the close box does: the working copy goes too.
        CloseOnTerminationSignal(form);
        form.show();
        QApplication::exec();
    });
}
