#pragma once

#include <QString>
#include <Qt>

class QPushButton;
class QWidget;

// The buttons and border that the small dialogs share.

// "OK" with its picture; the default button (Enter).
QPushButton* MakeOkButton(QWidget* parent, const QString& name);
// "キャンセル" with its picture; Enter presses it while it has the focus, as it does any focused button.
QPushButton* MakeCancelButton(QWidget* parent, const QString& name);
// A dialog border: title and close box, no minimise or maximise box.
Qt::WindowFlags FixedDialogFlags();
