/*
 * Builds the fixed-size version box: a sunken panel with a drawn program picture, three plain-text
 * lines filled from TAppConfig and TkAppInfo, and an OK button. The box is centred on the primary
 * screen, Esc does nothing, and OK or the close box end it.
 */
#include "ui/UnitFormAboutBox.h"

#include "engine/Tappconfig.h"
#include "engine/Tkappinfo.h"
#include "ui/widgets/WindowBorder.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr unsigned kFileVersion = 3;
constexpr unsigned kLegalCopyright = 5;

QLabel* OneLineLabel(QWidget* parent, const QString& name, const QString& designText)
{
    auto* label = new QLabel(designText, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    // With a fixed policy each label keeps its text's width, and the dialog's size is worked out
    // from the labels.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

} // namespace

TFormAboutBox::TFormAboutBox(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(u"FormAboutBox"_s);
    setWindowTitle(u"バージョン情報"_s);
    setWindowFlags(BorderFlags(TWindowBorder::Dialog));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(u"ProgramIcon"_s);
    ProgramIcon->setFixedSize(65, 57);
    // The 32-pixel picture is stretched to the label's 65x57.
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(ProgramPicture());
    ProductName = OneLineLabel(Panel1, u"ProductName"_s, u"プロダクト名"_s);
    Version = OneLineLabel(Panel1, u"Version"_s, u"バージョン番号"_s);
    Copyright = OneLineLabel(Panel1, u"Copyright"_s, u"著作権表記"_s);
    OKButton = new QPushButton(u"OK"_s, this);
    OKButton->setObjectName(u"OKButton"_s);
    // Default, so Enter presses it.
    OKButton->setDefault(true);
    OKButton->setFixedSize(75, 25);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(ProductName);
    texts->addWidget(Version);
    texts->addWidget(Copyright);
    texts->addStretch();
    auto* panel = new QHBoxLayout(Panel1);
    panel->addWidget(ProgramIcon, 0, Qt::AlignTop);
    panel->addSpacing(8);
    panel->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);

    const TkAppInfo info;
    ProductName->setText(TAppConfig::MainProgramTitle.toString());
    Version->setText(info.GetValue(kFileVersion));
    Copyright->setText(info.GetValue(kLegalCopyright));

    // At least 298x159, larger when the texts need it; equal minimum and maximum make it a
    // fixed-size dialog border.
    setFixedSize(qMax(298, sizeHint().width()), qMax(159, sizeHint().height()));
    // Centred on the screen, not on the main window.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormAboutBox::keyPressEvent(QKeyEvent* event)
{
    // Nothing has the cancel role here.
    if (event->key() == Qt::Key_Escape) {
        // Accepted here, so QDialog never sees Esc and does not reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QPixmap TFormAboutBox::ProgramPicture()
{
    // A page with a table of contents: a few lines, each with a dot.
    QPixmap picture(32, 32);
    // Filled transparent first, so the area around the page shows the background.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QColor(0, 0, 128));
    painter.setBrush(Qt::white);
    painter.drawRect(5, 2, 21, 27);
    painter.fillRect(8, 5, 15, 3, QColor(0, 128, 128));
    // Four rows, at y 11, 15, 19 and 23.
    for (int y = 11; y <= 23; y += 4) {
        painter.fillRect(8, y, 2, 2, QColor(128, 0, 0));
        painter.fillRect(12, y, 11, 2, QColor(0, 0, 128));
    }
    return picture;
}
