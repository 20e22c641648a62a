/*
 * A dialog that shows one entry's URL as a clickable link label and its title as plain text, and
 * edits its comment. SetComment turns every kind of line break into LF for the editor. GetComment
 * turns the editor's paragraph and line separators back into CR LF, which the caller reads after
 * accept. Each time the dialog shows, focus goes to the comment.
 */
#include "ui/UnitFormComment.h"

#include "ui/DialogButtons.h"
#include "ui/UrlOpener.h"
#include "ui/widgets/ExceptionDisplay.h"
#include "ui/widgets/WindowBorder.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TLinkLabel::TLinkLabel(QWidget* parent)
    : QLabel(parent)
{
    // Plain text, so a URL containing markup characters is shown as it is instead of being
    // rendered.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette palette = this->palette();
    // The text takes the palette's link colour, which together with the underline makes the label
    // look like a hyperlink.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
    setPalette(palette);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Only a left-button release inside the label counts, so pressing on the label and dragging
    // off it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TFormComment::TFormComment(Prompter& prompter, TUrlOpener& opener, QWidget* owner)
    : QDialog(owner, BorderFlags(TWindowBorder::Sizeable))
    , m_prompter(prompter)
    , m_opener(opener)
{
    setObjectName(u"FormComment"_s);
    setWindowTitle(u"コメントの編集"_s);
    resize(426, 293);

    LabelUrl = new TLinkLabel(this);
    LabelUrl->setObjectName(u"LabelUrl"_s);
    LabelUrl->setText(u"LabelUrl"_s);
    LabelTitle = new QLabel(this);
    LabelTitle->setObjectName(u"LabelTitle"_s);
    LabelTitle->setTextFormat(Qt::PlainText);
    LabelTitle->setText(u"LabelTitle"_s);
    Label1 = new QLabel(u"コメント(&C)"_s, this);
    Label1->setObjectName(u"Label1"_s);
    MemoComment = new QPlainTextEdit(this);
    MemoComment->setObjectName(u"MemoComment"_s);
    MemoComment->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoComment->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves focus on to OK instead of inserting a tab character.
    MemoComment->setTabChangesFocus(true);
    MemoComment->setPlainText(u"MemoComment"_s);
    Label1->setBuddy(MemoComment);

    BitBtn1 = MakeOkButton(this, u"BitBtn1"_s);
    BitBtn2 = MakeCancelButton(this, u"BitBtn2"_s);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelUrl);
    layout->addWidget(LabelTitle);
    layout->addWidget(Label1);
    layout->addWidget(MemoComment, 1);
    layout->addLayout(buttons);

    // A long URL or title is cut at the dialog's edge instead of widening it.
    LabelUrl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LabelTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTabOrder(MemoComment, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    ConnectGuarded(LabelUrl, &TLinkLabel::clicked, this, m_prompter, [this] { LabelUrlClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormComment::SetUrl(const QString& url)
{
    LabelUrl->setText(url);
}

void TFormComment::SetTitle(const QString& title)
{
    LabelTitle->setText(title);
}

void TFormComment::SetComment(const QString& comment)
{
    QString lines = comment;
    // CR LF is replaced before lone CR; the other order would turn each CR LF into two breaks. For
    // example "a\r\nb\rc" becomes "a\nb\nc".
    lines.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    MemoComment->setPlainText(lines);
}

QString TFormComment::GetComment() const
{
    // The raw text keeps what toPlainText would change (a no-break space would turn into a blank).
    QString text = MemoComment->document()->toRawText();
    // toRawText separates blocks with the paragraph separator. Typing "a", Enter, "b" gives "a",
    // U+2029, "b", which becomes "a\r\nb".
    text.replace(QChar::ParagraphSeparator, u"\r\n"_s);
    // Shift+Enter puts a line separator where Enter puts a paragraph: both start a line.
    text.replace(QChar::LineSeparator, u"\r\n"_s);
    return text;
}

void TFormComment::FormShow()
{
    MemoComment->setFocus();
}

void TFormComment::LabelUrlClick()
{
    OpenWebUrl(m_opener, LabelUrl->text());
}

void TFormComment::showEvent(QShowEvent* event)
{
    // Focus is set after the base handler has shown the dialog, so the edit is already visible
    // when it takes focus.
    QDialog::showEvent(event);
    FormShow();
}
