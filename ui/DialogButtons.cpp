/*
 * Creates the OK and Cancel push buttons that the small dialogs share, each named by the caller
 * and owned by its parent.
 */
#include "ui/DialogButtons.h"

#include "ui/widgets/DrawnImages.h"

#include <QPushButton>
#include <QStyle>

using namespace Qt::Literals::StringLiterals;

QPushButton* MakeOkButton(QWidget* parent, const QString& name)
{
    auto* button = new QPushButton(images::Ok(), u"OK"_s, parent);
    button->setObjectName(name);
    button->setDefault(true);
    return button;
}

QPushButton* MakeCancelButton(QWidget* parent, const QString& name)
{
    // The icon comes from the parent's style, so parent must not be null.
    auto* button
        = new QPushButton(parent->style()->standardIcon(QStyle::SP_DialogCancelButton), u"キャンセル"_s, parent);
    button->setObjectName(name);
    return button;
}
