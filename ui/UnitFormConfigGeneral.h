#pragma once

#include <QDialog>

class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QWidget;

// The general settings (proxy, pause after each page) of the one settings instance. OK writes the
// instance; the caller saves the file.
class TFormConfigGeneral : public QDialog
{
    Q_OBJECT

public:
    TFormConfigGeneral(Prompter& prompter, QWidget* owner);
    ~TFormConfigGeneral() override = default;

    void RadioButtonUseProxy1Click();
    void BtnOKClick();

private:
    Prompter& m_prompter;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QRadioButton* RadioButtonUseProxy1 = nullptr;
    QRadioButton* RadioButtonUseProxy2 = nullptr;
    QLabel* LabelProxyServer = nullptr;
    QLineEdit* EditProxyServer = nullptr;
    QLabel* LabelProxyPort = nullptr;
    QLineEdit* EditProxyPort = nullptr;
    QLabel* LabelSleepTime = nullptr;
    QLineEdit* EditSleepTime = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    QStatusBar* StatusBar1 = nullptr;
};
