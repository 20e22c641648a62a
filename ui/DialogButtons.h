#pragma once

#include <QString>

class QPushButton;
class QWidget;

// The buttons that the small dialogs share.

// "OK" with its picture; the default button (Enter).
QPushButton* MakeOkButton(QWidget* parent, const QString& name);
// "キャンセル" with its picture; Enter presses it while it has the focus, as it does any focused button.
QPushButton* MakeCancelButton(QWidget* parent, const QString& name);
