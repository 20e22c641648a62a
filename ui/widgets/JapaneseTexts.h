#pragma once

class QCoreApplication;

// Both programs speak Japanese whatever the machine's locale: Qt's own texts (standard buttons, file
// dialogs) from its Japanese translation, where installed, and the Japanese locale for what Qt writes
// from it (dates, sizes, file types).
void UseJapanese(QCoreApplication& application);
