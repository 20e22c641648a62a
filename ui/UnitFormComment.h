#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>

class QPlainTextEdit;
class Prompter;
class QPushButton;
class TUrlOpener;

// A label that reports a click, drawn as a link.
class TLinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TLinkLabel(QWidget* parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The comment of one entry: its URL (a click opens it), its title and the comment to edit.
class TFormComment : public QDialog
{
    Q_OBJECT

public:
    TFormComment(Prompter& prompter, TUrlOpener& opener, QWidget* owner);
    ~TFormComment() override = default;

    // The URL and title are downloaded text: shown as plain text.
    void SetUrl(const QString& url);
    void SetTitle(const QString& title);
    // Line breaks are CR LF in the project; any of CR LF, CR and LF starts a line here.
    void SetComment(const QString& comment);
    // The lines joined by CR LF, as typed: not trimmed, may be empty.
    QString GetComment() const;

    void FormShow();
    void LabelUrlClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Prompter& m_prompter;
    TUrlOpener& m_opener;

    TLinkLabel* LabelUrl = nullptr;
    QLabel* LabelTitle = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* MemoComment = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
};
