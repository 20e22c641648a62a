#include "ui/widgets/Tcursorhourglass.h"

#include <QCursor>
#include <QGuiApplication>

// The override cursors form a stack: the pop puts back whatever was shown before.
TCursorHourGlass::TCursorHourGlass()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TCursorHourGlass::~TCursorHourGlass()
{
    QGuiApplication::restoreOverrideCursor();
}
