#pragma once

class QCoreApplication;

// Installs Qt's own Japanese texts (standard buttons, file dialogs) on the application, so that they
// speak the same language as the windows. Without the translation files Qt's English stays.
void LoadQtTranslation(QCoreApplication& application);
