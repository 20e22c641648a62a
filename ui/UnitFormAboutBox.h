#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The program's picture, name, file version and rights notice. There is no cancel button: Esc does not
// close it.
class TFormAboutBox : public QDialog
{
    Q_OBJECT

public:
    // Raises what the version reader raises; then no dialog exists.
    explicit TFormAboutBox(QWidget* owner);
    ~TFormAboutBox() override = default;

    // The program's 32 x 32 picture.
    static QPixmap ProgramPicture();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QPushButton* OKButton = nullptr;
};
