#include "converter/UnitMainKestrixDb.h"
#include "ui/widgets/ExceptionDisplay.h"
#include "ui/widgets/Prompter.h"
#include "ui/widgets/QtTranslation.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The boxes' caption; the arguments are ignored.
    QApplication::setApplicationDisplayName(u"Kestrixデータ変換"_s);
    LoadQtTranslation(application);
    QtPrompter prompter;
    RunGuarded(prompter, nullptr, [&prompter] {
        TFormMainKestrixDb form(prompter);
        form.show();
        QApplication::exec();
    });
    return 0;
}
