#pragma once

class QPushButton;

// Enter (either key) on the focused button clicks it, as on every push button of the class library. Qt
// does that only for a dialog's auto-default buttons, and those make Qt pick a default button of its
// own, which Enter in any other control of the dialog would then press.
void PressedByEnter(QPushButton* button);
