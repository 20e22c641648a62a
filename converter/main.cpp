#include "converter/ConverterPrompter.h"
#include "converter/ExceptionDisplay.h"
#include "converter/UnitMainKestrixDb.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The boxes' caption; the arguments are ignored.
    QApplication::setApplicationDisplayName(u"Kestrixデータ変換"_s);
    QtConverterPrompter prompter;
    RunGuarded(prompter, nullptr, [&prompter] {
        TFormMainKestrixDb form(prompter);
        form.show();
        QApplication::exec();
    });
    return 0;
}
