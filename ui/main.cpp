#include "platform/HelperChild.h"
#include "ui/UnitFormMain.h"
#include "ui/widgets/CloseOnSignal.h"
#include "ui/widgets/ProgramMain.h"

#include <QApplication>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char* argv[])
{
    // Started as one of its own children, the program runs that child's job and ends here.
    helper::RunChildIfAsked(argc, argv);
    // A write past the file size limit fails with its own error instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    // The caption, the boxes' caption, the settings path and the user agent follow the title; the
    // arguments are ignored. No display name of its own: X11 would append it to every window's caption.
    QApplication::setApplicationName(u"ブログ目次作成ソフト Kestrix"_s);
    return RunProgram(application, [](Prompter& prompter) {
        TFormMain form(prompter);
        // A logout or a kill ends the program as the close box does: the working copy goes too.
        CloseOnTerminationSignal(form);
        form.show();
        QApplication::exec();
    });
}
