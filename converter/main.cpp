#include "converter/UnitMainKestrixDb.h"
#include "ui/widgets/ProgramMain.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The boxes' caption; the arguments are ignored.
    QApplication::setApplicationDisplayName(u"Kestrixデータ変換"_s);
    return RunProgram(application, [](Prompter& prompter) {
        TFormMainKestrixDb form(prompter);
        form.show();
        QApplication::exec();
    });
}
