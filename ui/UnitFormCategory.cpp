/*
 * A dialog for one category's name and URL. The caller fills and reads the two public edits. OK
 * closes the dialog only after BtnOkClick's checks pass, while Cancel rejects at once.
 */
#include "ui/UnitFormCategory.h"

#include "engine/Tldbdb.h"
#include "ui/DialogButtons.h"
#include "ui/widgets/ExceptionDisplay.h"
#include "ui/widgets/Prompter.h"
#include "ui/widgets/WindowBorder.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TFormCategory::TFormCategory(Prompter& prompter, QWidget* owner)
    : QDialog(owner)
    , m_prompter(prompter)
{
    setObjectName(u"FormCategory"_s);
    setWindowTitle(u"カテゴリの編集"_s);
    setWindowFlags(BorderFlags(TWindowBorder::Dialog));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EditName = new QLineEdit(this);
    EditName->setObjectName(u"EditName"_s);
    EditUrl = new QLineEdit(this);
    EditUrl->setObjectName(u"EditUrl"_s);
    EditUrl->setAttribute(Qt::WA_InputMethodEnabled, false);
    form->addRow(u"カテゴリ名(&N)"_s, EditName);
    form->addRow(u"URL(U)"_s, EditUrl);
    layout->addLayout(form);

    BtnOk = MakeOkButton(this, u"BtnOk"_s);
    BitBtn2 = MakeCancelButton(this, u"BitBtn2"_s);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(BtnOk, QDialogButtonBox::ActionRole);
    buttons->addButton(BitBtn2, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    ConnectGuarded(BtnOk, &QPushButton::clicked, this, m_prompter, [this] { BtnOkClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(EditName, EditUrl);
    setTabOrder(EditUrl, BtnOk);
    setTabOrder(BtnOk, BitBtn2);
    // The size is fixed at 428 by 121 unless the layout needs more, so a larger font grows the
    // dialog instead of clipping it.
    setFixedSize(qMax(428, sizeHint().width()), qMax(121, sizeHint().height()));
}

TFormCategory::~TFormCategory() = default;

void TFormCategory::BtnOkClick()
{
    // Each refusal shows its message, puts focus on the edit at fault and returns without accept.
    // The dialog stays open with the text as typed.
    const auto refuse = [this](QLineEdit* edit, const QString& text) {
        m_prompter.Confirmation(this, text, false);
        edit->setFocus();
    };
    // Empty edits are checked before lengths, and the name before the URL, so focus always goes to
    // the first edit that fails.
    if (EditName->text().isEmpty())
        return refuse(EditName, u"カテゴリ名が入力されていません。"_s);
    if (EditUrl->text().isEmpty())
        return refuse(EditUrl, u"URLが入力されていません。"_s);
    // The name is measured in UTF-16 units, so a character outside the basic plane, such as an
    // emoji, counts as two, as the message says.
    if (EditName->text().size() > TColumnSize::kNameUnits)
        return refuse(
            EditName,
            u"カテゴリ名が長すぎます。255文字以内で入力してください（絵文字などは1文字を2文字と数えます）。"_s);
    // The URL is measured in code points through toUcs4, so every character counts as one.
    if (EditUrl->text().toUcs4().size() > TColumnSize::kUrlCharacters)
        return refuse(EditUrl, u"URLが長すぎます。1000文字以内で入力してください。"_s);
    accept();
}
