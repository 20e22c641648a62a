#include "converter/UnitMainKestrixDb.h"
#include "platform/HelperChild.h"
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
    // The boxes' caption; the arguments are ignored.
    QApplication::setApplicationDisplayName(u"Kestrixデータ変換"_s);
    return RunProgram(application, [](Prompter& prompter) {
        TFormMainKestrixDb form(prompter);
        form.show();
        QApplication::exec();
    });
}
