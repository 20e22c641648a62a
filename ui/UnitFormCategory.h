#pragma once

#include <QDialog>

class Prompter;
class QLineEdit;
class QPushButton;

// The dialog for one category's name and URL; the caller reads the edits after OK.
class TFormCategory : public QDialog
{
    Q_OBJECT

public:
    TFormCategory(Prompter& prompter, QWidget* owner);
    ~TFormCategory() override;

    // The check behind OK: closes with OK only when both edits hold a text that a project and its export can keep.
    void BtnOkClick();

    QLineEdit* EditName = nullptr;
    QLineEdit* EditUrl = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BitBtn2 = nullptr;

private:
    Prompter& m_prompter;
};
